#include "isolation/helper/decode_sandbox.h"

#include <fcntl.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace isolation {
namespace {

bool SetLimit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
}

bool ApplyResourceLimits(const SandboxLimits& limits)
{
    // A crashing decoder must not leave core files of the user's pictures.
    if (!SetLimit(RLIMIT_CORE, 0)) return false;
    if (limits.addressSpaceBytes && !SetLimit(RLIMIT_AS, limits.addressSpaceBytes)) return false;
    // Writes into the result's memory file are not address space; cap them
    // too so a runaway decoder cannot fill the machine's memory.
    if (limits.outputBytes && !SetLimit(RLIMIT_FSIZE, limits.outputBytes)) return false;
    // A spinning decoder dies on its own even if the program waiting for it
    // is gone.
    if (limits.cpuSeconds && !SetLimit(RLIMIT_CPU, limits.cpuSeconds)) return false;
    return true;
}

// The C library's fstat() is newfstatat with an empty name and
// AT_EMPTY_PATH, and libraries ask it of their descriptors; but a filter
// sees only the name's address, not the name, so allowing that form let a
// decoder look up any path. Every newfstatat traps here instead and never
// reaches the kernel: the empty-name form is answered with the plain fstat
// call on the descriptor, which takes no name; any name is refused. Where
// the registers are not known here, the form with AT_EMPTY_PATH is allowed
// as before.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool kStatAnsweredHere = true;

long& Argument(ucontext_t& context, int index)
{
#if defined(__x86_64__)
    constexpr int kRegisters[] = {REG_RDI, REG_RSI, REG_RDX, REG_R10};
    return reinterpret_cast<long&>(context.uc_mcontext.gregs[kRegisters[index]]);
#else
    return reinterpret_cast<long&>(context.uc_mcontext.regs[index]);
#endif
}

long& Result(ucontext_t& context)
{
#if defined(__x86_64__)
    return reinterpret_cast<long&>(context.uc_mcontext.gregs[REG_RAX]);
#else
    return reinterpret_cast<long&>(context.uc_mcontext.regs[0]);
#endif
}

void AnswerStat(int, siginfo_t* info, void* raw)
{
    auto& context = *static_cast<ucontext_t*>(raw);
    if (info->si_syscall != __NR_newfstatat) {
        Result(context) = -ENOSYS;
        return;
    }
    const auto* name = reinterpret_cast<const char*>(Argument(context, 1));
    const bool emptyName = name && name[0] == '\0' && (Argument(context, 3) & AT_EMPTY_PATH);
    if (!emptyName) {
        Result(context) = -EACCES;
        return;
    }
    const int saved = errno;
    const long answer = syscall(SYS_fstat, int(Argument(context, 0)), Argument(context, 2));
    Result(context) = answer < 0 ? -errno : answer;
    errno = saved;
}

bool AnswerStatHere()
{
    struct sigaction action {};
    action.sa_sigaction = AnswerStat;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGSYS, &action, nullptr) == 0;
}
#else
constexpr bool kStatAnsweredHere = false;

bool AnswerStatHere()
{
    return true;
}
#endif

bool InstallFilter(InputArrival arrival)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter) return false;
    // What decoding from descriptors opened beforehand needs, and no more.
    constexpr std::array plain = {
        SCMP_SYS(read),         SCMP_SYS(pread64),        SCMP_SYS(readv),        SCMP_SYS(write),
        SCMP_SYS(writev),       SCMP_SYS(lseek),          SCMP_SYS(fstat),        SCMP_SYS(close),
        SCMP_SYS(munmap),       SCMP_SYS(mremap),         SCMP_SYS(brk),          SCMP_SYS(madvise),
        SCMP_SYS(ftruncate),    SCMP_SYS(futex),          SCMP_SYS(exit),         SCMP_SYS(exit_group),
        SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(getpid),       SCMP_SYS(gettid),
        SCMP_SYS(sched_yield),  SCMP_SYS(clock_gettime),  SCMP_SYS(gettimeofday), SCMP_SYS(getrandom),
        SCMP_SYS(sysinfo),  // libtiff sizes its buffers by the machine's memory
    };
    bool ok = true;
    for (int call : plain) ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    // No executable memory: a decoder cannot be turned into a loader of code.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1,
                                SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1,
                                SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) == 0;
    // fstat() on an open descriptor, never a look-up by name (AnswerStat).
    ok = ok && AnswerStatHere();
    if (kStatAnsweredHere)
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_TRAP, SCMP_SYS(newfstatat), 0) == 0;
    else
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1,
                                    SCMP_A3(SCMP_CMP_EQ, AT_EMPTY_PATH)) == 0;
    if (arrival == InputArrival::kByMessage) {
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(recvmsg), 0) == 0;
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 1,
                                    SCMP_A1(SCMP_CMP_EQ, F_GETFL)) == 0;
    }
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

}  // namespace

bool EnterDecodeSandbox(const SandboxLimits& limits, InputArrival arrival)
{
    if (!ApplyResourceLimits(limits)) return false;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return InstallFilter(arrival);
}

}  // namespace isolation
