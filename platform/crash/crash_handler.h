#pragma once

#include <cstdint>

// The process's last line of defence: fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
// SIGTRAP) and uncaught C++ exceptions on the main thread are handed to one callback, which
// writes the crash report. The callback runs in a signal handler on an alternate stack, so it
// may only do what is safe there. Afterwards the signal goes on to the handler that was
// installed before ours, or, when there was none, the default action is restored and the
// signal raised again, so the process ends as it would have.

enum class PlatCrashCause : uint8_t {
    kUnknown,
    kAccessViolation,
    kInPageError,
    kMisalignment,
    kStackOverflow,
    kIllegalInstruction,
    kPrivilegedInstruction,
    kIntegerDivideByZero,
    kIntegerOverflow,
    kFloatDivideByZero,
    kFloatOverflow,
    kFloatUnderflow,
    kFloatInexact,
    kFloatInvalid,
    kFloatSubscript,
    kBreakpoint,
    kAbort,
    kUncaughtException,
};

struct PlatCrashRegisters {
    uint64_t ax, bx, cx, dx, si, di, bp, sp, ip, flags;
    uint16_t cs, ss, ds, es, fs, gs;
};

struct PlatCrashInfo {
    PlatCrashCause cause = PlatCrashCause::kUnknown;
    int signal = 0; // 0 for an uncaught exception
    uintptr_t instructionAddress = 0;
    // The data access that faulted, when the processor tells.
    bool hasAccess = false;
    bool accessWrite = false;
    uintptr_t accessAddress = 0;
    PlatCrashRegisters registers{};
    // Return addresses from the faulting frame outwards; frameCount < 0 when the stack could not
    // be walked.
    const uintptr_t* frames = nullptr;
    int frameCount = -1;
};

using PlatCrashCallback = void (*)(const PlatCrashInfo& info);

// Installs the handlers; call on the main thread, which is the only one reported. Also prepares
// the crash queries. Installing again replaces the callback.
bool PlatInstallCrashHandler(PlatCrashCallback callback);

// Most frames a report lists.
constexpr int kPlatCrashMaxFrames = 1024;

// The cause of a fatal signal from its number, its si_code, the faulting data address and the
// stack pointer at the fault.
PlatCrashCause PlatClassifySignal(int signal, int code, uintptr_t faultAddress, uintptr_t stackPointer);
