#pragma once
// Whole-process timing for the benchmarks that are compared with another tool: one command is
// started per iteration and timed from its start to its end, start-up included. A benchmark runs
// this program's own step and the other tool's command the same way, so one run gives both
// sides, each as a median of its repetitions. Peak memory is not reported: the system carries the
// starting program's peak over into the command it starts, so the figure would be this
// benchmark's own size; /usr/bin/time -v gives the commands' real peaks.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace WholeProcess {

// This program, for the benchmarks that time one of its own steps.
inline std::string self() {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, std::size_t(length)) : std::string();
}

// True when `tool` is found on the PATH as an executable.
inline bool installed(const std::string& tool) {
    const char* path = ::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (std::size_t begin = 0; begin <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', begin), folders.size());
        if (::access((folders.substr(begin, end - begin) + "/" + tool).c_str(), X_OK) == 0)
            return true;
        begin = end + 1;
    }
    return false;
}

// Starts `command` (looked up on the PATH, its output thrown away) and waits for it. False when
// it cannot start or fails.
inline bool run(const std::vector<std::string>& command) {
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const bool started = ::posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return false;
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `command` (looked up on the PATH, its output thrown away) once per iteration, each as
// the manual time of that iteration. A run that cannot start or fails ends the benchmark with an
// error. Declare the benchmark with UseManualTime().
inline void time(benchmark::State& state, const std::vector<std::string>& command) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!run(command)) {
            state.SkipWithError("the command could not be started or failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

} // namespace WholeProcess
