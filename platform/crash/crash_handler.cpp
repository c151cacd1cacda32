#include "platform/crash/crash_handler.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "platform/crash/crash_queries.h"

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr int kCrashSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
// A fault this close to the stack pointer is the stack running out.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;
// Frames of our own handler that sit above the faulting frame in a backtrace.
constexpr int kHandlerFrameSlack = 16;

PlatCrashCallback gCrashCallback = nullptr;
pid_t gMainThreadId = 0;
struct sigaction gPreviousActions[kCrashSignalCount];
std::terminate_handler gPreviousTerminate = nullptr;
bool gHandlersInstalled = false;

alignas(16) char gAlternateStack[128 * 1024];
void* gRawFrames[kPlatCrashMaxFrames + kHandlerFrameSlack];
uintptr_t gReportFrames[kPlatCrashMaxFrames];

pid_t CurrentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

int CrashSignalIndex(int signal) {
    for (int i = 0; i < kCrashSignalCount; ++i) {
        if (kCrashSignals[i] == signal) {
            return i;
        }
    }
    return -1;
}

void FillRegisters(const ucontext_t* uc, PlatCrashInfo& info) {
    PlatCrashRegisters& r = info.registers;
#if defined(__x86_64__)
    const greg_t* g = uc->uc_mcontext.gregs;
    r.ax = static_cast<uint64_t>(g[REG_RAX]);
    r.bx = static_cast<uint64_t>(g[REG_RBX]);
    r.cx = static_cast<uint64_t>(g[REG_RCX]);
    r.dx = static_cast<uint64_t>(g[REG_RDX]);
    r.si = static_cast<uint64_t>(g[REG_RSI]);
    r.di = static_cast<uint64_t>(g[REG_RDI]);
    r.bp = static_cast<uint64_t>(g[REG_RBP]);
    r.sp = static_cast<uint64_t>(g[REG_RSP]);
    r.ip = static_cast<uint64_t>(g[REG_RIP]);
    r.flags = static_cast<uint64_t>(g[REG_EFL]);
    // cs, gs, fs and (on current kernels) ss, 16 bits each; ds and es are not saved on x86-64.
    uint64_t segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    r.cs = static_cast<uint16_t>(segments);
    r.gs = static_cast<uint16_t>(segments >> 16);
    r.fs = static_cast<uint16_t>(segments >> 32);
    r.ss = static_cast<uint16_t>(segments >> 48);
    // Bit 1 of the page-fault error code tells a write from a read.
    if (info.cause == PlatCrashCause::kAccessViolation) {
        info.hasAccess = true;
        info.accessWrite = (static_cast<uint64_t>(g[REG_ERR]) & 2u) != 0;
    }
#elif defined(__aarch64__)
    r.ip = uc->uc_mcontext.pc;
    r.sp = uc->uc_mcontext.sp;
    r.bp = uc->uc_mcontext.regs[29];
    r.ax = uc->uc_mcontext.regs[0];
    r.bx = uc->uc_mcontext.regs[1];
    r.cx = uc->uc_mcontext.regs[2];
    r.dx = uc->uc_mcontext.regs[3];
    r.flags = uc->uc_mcontext.pstate;
#else
    (void)uc;
#endif
    info.instructionAddress = static_cast<uintptr_t>(r.ip);
}

// getcontext saves neither the segment registers nor the flags; read them where we stand.
void ReadOwnSegments(PlatCrashRegisters& r) {
#if defined(__x86_64__)
    uint16_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;
    uint64_t flags = 0;
    __asm__ volatile(
        "mov %%cs, %0\n\tmov %%ss, %1\n\tmov %%ds, %2\n\tmov %%es, %3\n\tmov %%fs, %4\n\tmov %%gs, %5"
        : "=r"(cs), "=r"(ss), "=r"(ds), "=r"(es), "=r"(fs), "=r"(gs));
    __asm__ volatile("pushfq\n\tpopq %0" : "=r"(flags));
    r.cs = cs;
    r.ss = ss;
    r.ds = ds;
    r.es = es;
    r.fs = fs;
    r.gs = gs;
    r.flags = flags;
#else
    (void)r;
#endif
}

// Walks the stack and keeps the frames from `firstAddress` outwards; when that address is not
// among them, everything after the `skip` innermost frames.
void CollectFrames(PlatCrashInfo& info, uintptr_t firstAddress, int skip) {
    int n = backtrace(gRawFrames, kPlatCrashMaxFrames + kHandlerFrameSlack);
    if (n <= 0) {
        info.frames = gReportFrames;
        info.frameCount = -1;
        return;
    }
    int start = -1;
    for (int i = 0; i < n && i < kHandlerFrameSlack; ++i) {
        if (reinterpret_cast<uintptr_t>(gRawFrames[i]) == firstAddress) {
            start = i;
            break;
        }
    }
    if (start < 0) {
        start = skip < n ? skip : n;
    }
    int count = 0;
    for (int i = start; i < n && count < kPlatCrashMaxFrames; ++i) {
        gReportFrames[count++] = reinterpret_cast<uintptr_t>(gRawFrames[i]);
    }
    info.frames = gReportFrames;
    info.frameCount = count;
}

void PassSignalOn(int signal, siginfo_t* si, void* context) {
    int index = CrashSignalIndex(signal);
    if (index >= 0) {
        const struct sigaction& previous = gPreviousActions[index];
        if (previous.sa_flags & SA_SIGINFO) {
            if (previous.sa_sigaction) {
                previous.sa_sigaction(signal, si, context);
                return;
            }
        } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signal);
            return;
        }
    }
    // Ignoring a fault would only repeat it; end the process as the system would have.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void OnFatalSignal(int signal, siginfo_t* si, void* context) {
    int savedErrno = errno;
    if (gCrashCallback && CurrentThreadId() == gMainThreadId) {
        const auto* uc = static_cast<const ucontext_t*>(context);
        PlatCrashInfo info;
        info.signal = signal;
        uintptr_t faultAddress = reinterpret_cast<uintptr_t>(si->si_addr);
        info.accessAddress = faultAddress;
        uintptr_t sp = 0;
#if defined(__x86_64__)
        sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
        sp = uc->uc_mcontext.sp;
#endif
        // A signal sent by a process (kill, raise, abort) has no faulting address.
        info.cause = PlatClassifySignal(signal, si->si_code, si->si_code > 0 ? faultAddress : 0, sp);
        FillRegisters(uc, info);
        if (si->si_code <= 0) {
            info.hasAccess = false;
        }
        CollectFrames(info, info.instructionAddress, 2);
        gCrashCallback(info);
    }
    errno = savedErrno;
    PassSignalOn(signal, si, context);
}

void OnTerminate() {
    if (gCrashCallback && CurrentThreadId() == gMainThreadId) {
        PlatCrashInfo info;
        info.cause = PlatCrashCause::kUncaughtException;
        ucontext_t here;
        if (getcontext(&here) == 0) {
            FillRegisters(&here, info);
        }
        ReadOwnSegments(info.registers);
        // Report from the code that let the exception escape, not from this handler.
        CollectFrames(info, 0, 1);
        if (info.frameCount > 0) {
            info.instructionAddress = info.frames[0];
            info.registers.ip = info.frames[0];
        }
        gCrashCallback(info);
    }
    if (gPreviousTerminate) {
        gPreviousTerminate();
    }
    std::abort();
}

} // namespace

PlatCrashCause PlatClassifySignal(int signal, int code, uintptr_t faultAddress, uintptr_t stackPointer) {
    switch (signal) {
    case SIGSEGV:
        if (faultAddress != 0 &&
            (faultAddress <= stackPointer ? stackPointer - faultAddress < kStackOverflowReach
                                          : faultAddress - stackPointer < 4096)) {
            return PlatCrashCause::kStackOverflow;
        }
        return PlatCrashCause::kAccessViolation;
    case SIGBUS:
        // A misaligned access, or a page of a mapped file that no longer exists.
        return code == BUS_ADRALN ? PlatCrashCause::kMisalignment : PlatCrashCause::kInPageError;
    case SIGILL:
        return code == ILL_PRVOPC || code == ILL_PRVREG ? PlatCrashCause::kPrivilegedInstruction
                                                        : PlatCrashCause::kIllegalInstruction;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV:
            return PlatCrashCause::kIntegerDivideByZero;
        case FPE_INTOVF:
            return PlatCrashCause::kIntegerOverflow;
        case FPE_FLTDIV:
            return PlatCrashCause::kFloatDivideByZero;
        case FPE_FLTOVF:
            return PlatCrashCause::kFloatOverflow;
        case FPE_FLTUND:
            return PlatCrashCause::kFloatUnderflow;
        case FPE_FLTRES:
            return PlatCrashCause::kFloatInexact;
        case FPE_FLTINV:
            return PlatCrashCause::kFloatInvalid;
        case FPE_FLTSUB:
            return PlatCrashCause::kFloatSubscript;
        default:
            return PlatCrashCause::kUnknown;
        }
    case SIGABRT:
        return PlatCrashCause::kAbort;
    case SIGTRAP:
        return PlatCrashCause::kBreakpoint;
    default:
        return PlatCrashCause::kUnknown;
    }
}

bool PlatInstallCrashHandler(PlatCrashCallback callback) {
    PlatPrepareCrashQueries();
    gCrashCallback = callback;
    gMainThreadId = CurrentThreadId();
    if (gHandlersInstalled) {
        return true;
    }
    // A stack overflow leaves no room to run the handler on the faulting stack. Keep an
    // alternate stack someone else (a sanitizer) has set up when it is big enough.
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) ||
        current.ss_size < sizeof gAlternateStack / 4) {
        stack_t ours{};
        ours.ss_sp = gAlternateStack;
        ours.ss_size = sizeof gAlternateStack;
        sigaltstack(&ours, nullptr);
    }
    bool ok = true;
    for (int i = 0; i < kCrashSignalCount; ++i) {
        struct sigaction action {};
        action.sa_sigaction = &OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        if (sigaction(kCrashSignals[i], &action, &gPreviousActions[i]) != 0) {
            ok = false;
        }
    }
    gPreviousTerminate = std::set_terminate(&OnTerminate);
    gHandlersInstalled = true;
    return ok;
}
