#include "platform/reader/ReaderSandbox.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace ReaderSandbox {
namespace {

// The calls decoding needs, allowed whatever their arguments: reading and writing what is held,
// memory, threads' waits and wake-ups (Qt's scaling threads make an event descriptor each), time,
// signals of its own, and the answers' memory files.
constexpr const char* allowed[] = {
    "read",
    "readv",
    "pread64",
    "preadv",
    "preadv2",
    "write",
    "writev",
    "pwrite64",
    "lseek",
    "close",
    "fstat",
    "newfstatat",
    "statx",
    "munmap",
    "mremap",
    "madvise",
    "brk",
    "mincore",
    "membarrier",
    "futex",
    "futex_waitv",
    "set_robust_list",
    "get_robust_list",
    "rseq",
    "set_tid_address",
    "sched_getaffinity",
    "sched_yield",
    "sched_getparam",
    "sched_getscheduler",
    "sched_get_priority_max",
    "sched_get_priority_min",
    "getpid",
    "gettid",
    "getppid",
    "getuid",
    "geteuid",
    "getgid",
    "getegid",
    "getrandom",
    "getrusage",
    "getrlimit",
    "sysinfo",
    "uname",
    "clock_gettime",
    "clock_getres",
    "clock_nanosleep",
    "nanosleep",
    "gettimeofday",
    "time",
    "rt_sigaction",
    "rt_sigprocmask",
    "rt_sigreturn",
    "sigaltstack",
    "restart_syscall",
    "exit",
    "exit_group",
    "sendmsg",
    "sendto",
    "recvmsg",
    "recvfrom",
    "poll",
    "ppoll",
    "eventfd2",
    "pipe2",
    "memfd_create",
    "ftruncate",
    "fcntl",
    "dup",
};

// The calls that only a reader gone wrong would make: it is ended on the spot.
constexpr const char* fatal[] = {
    "execve",
    "execveat",
    "fork",
    "vfork",
    "socket",
    "socketpair",
    "connect",
    "bind",
    "listen",
    "accept",
    "accept4",
    "ptrace",
    "process_vm_readv",
    "process_vm_writev",
    "setrlimit",
    "open_by_handle_at",
    "name_to_handle_at",
    "mount",
    "umount2",
    "pivot_root",
    "chroot",
    "unshare",
    "setns",
    "bpf",
    "perf_event_open",
    "userfaultfd",
    "keyctl",
    "add_key",
    "request_key",
    "personality",
    "kexec_load",
};

struct Filter {
    scmp_filter_ctx context;
    ~Filter() { seccomp_release(context); }
};

// Adds `action` for the call named `name` under `conditions`; a call this system does not know is
// passed over (it cannot be made either).
int add(scmp_filter_ctx context, uint32_t action, const char* name,
        std::initializer_list<scmp_arg_cmp> conditions = {}) {
    const int call = seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR)
        return 0;
    return seccomp_rule_add_array(context, action, call, unsigned(conditions.size()), conditions.begin());
}

} // namespace

Entered enter() {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return {false, QStringLiteral("no new privileges refused: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)))};
    // Anything else is refused as a call that is not there, which libraries take as such.
    const Filter filter{seccomp_init(SCMP_ACT_ERRNO(EPERM))};
    if (!filter.context)
        return {false, QStringLiteral("no filter could be made")};
    int result = 0;
    for (const char* name : allowed)
        result = result < 0 ? result : add(filter.context, SCMP_ACT_ALLOW, name);
    for (const char* name : fatal)
        result = result < 0 ? result : add(filter.context, SCMP_ACT_KILL_PROCESS, name);
    const auto also = [&](const char* name, std::initializer_list<scmp_arg_cmp> conditions) {
        result = result < 0 ? result : add(filter.context, SCMP_ACT_ALLOW, name, conditions);
    };
    // Memory that can be made executable would let a decoder gone wrong run code of its own making.
    also("mmap", {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
    also("mprotect", {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
    also("pkey_mprotect", {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
    // Threads, never processes; the C library falls back from clone3, whose flags a filter cannot read.
    also("clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
    if (result >= 0)
        result = add(filter.context, SCMP_ACT_ERRNO(ENOSYS), "clone3");
    // Signals to itself alone (abort); its limits read, never set.
    also("tgkill", {SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(::getpid()))});
    also("prlimit64", {SCMP_A2(SCMP_CMP_EQ, 0)});
    // Naming its threads.
    also("prctl", {SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)});
    also("prctl", {SCMP_A0(SCMP_CMP_EQ, PR_GET_NAME)});
    if (result < 0)
        return {false,
                QStringLiteral("filter not made: %1").arg(QString::fromLocal8Bit(std::strerror(-result)))};
    if (const int loaded = seccomp_load(filter.context); loaded < 0)
        return {false, QStringLiteral("the kernel refused the filter: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(-loaded)))};
    return {true, {}};
}

} // namespace ReaderSandbox
