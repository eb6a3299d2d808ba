// Runs a command and measures the peak memory of its whole process tree, the program and the
// reader processes it starts: every 20 ms, each process's proportional set size (Pss, from
// /proc/PID/smaps_rollup, which shares the pages two processes map between them) is summed over
// the command and all its descendants. Prints the peak sum, the wall time and the command's exit
// status on standard error, after what the command printed.
//   tree_peak COMMAND [ARGUMENT...]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The parent of every process now running.
std::map<pid_t, pid_t> parents() {
    std::map<pid_t, pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        found[pid] = parent;
    }
    ::closedir(proc);
    return found;
}

// Pss of one process in kilobytes; 0 when it is gone.
long long pss(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.rfind("Pss:", 0) == 0)
            return std::atoll(line.c_str() + 4);
    return 0;
}

// The summed Pss of `root` and every process descended from it, in kilobytes.
long long treePss(pid_t root) {
    const auto all = parents();
    std::set<pid_t> tree{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : all)
            if (tree.count(parent) && tree.insert(pid).second)
                grew = true;
    }
    long long sum = 0;
    for (const pid_t pid : tree)
        sum += pss(pid);
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tree_peak COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        std::perror("tree_peak: exec");
        ::_exit(127);
    }
    if (child < 0)
        return 2;
    long long peak = 0;
    int status = 0;
    for (;;) {
        peak = std::max(peak, treePss(child));
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "tree_peak: %.1f MB Pss at most (%.1f MiB), %.2f s, %s %d\n",
                 double(peak) * 1024 / 1e6, double(peak) / 1024, seconds,
                 WIFEXITED(status) ? "exit" : "signal",
                 WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
