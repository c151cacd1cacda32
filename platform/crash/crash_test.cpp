/*
 * Checks the formatter, the signal classifier and the crash queries directly in the test process,
 * and the installed handler with real faults. Each real fault runs in a forked child, because the
 * handler lets the signal end the process once the callback is done. In the child the callback
 * writes a fixed-size record to a pipe; the parent reads it, then collects the wait status, and
 * the tests compare both with what the fault should produce.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/crash/crash_handler.h"
#include "platform/crash/crash_queries.h"
#include "platform/crash/safe_format.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// Volatile, so the compiler cannot know at build time that the %s argument is null.
const char* volatile gSafeFormatNoText = nullptr;

// The attribute has the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not accept it in this place on a definition.
std::string SafeFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string SafeFormatted(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    size_t n = PlatSafeFormatV(buffer, sizeof buffer, format, args);
    va_end(args);
    // Checked on each call: the returned length counts the characters before the terminator.
    EXPECT_EQ(n, std::strlen(buffer));
    return std::string(buffer, n);
}

TEST(PlatSafeFormat, MatchesPrintfForTheConversionsReportsUse) {
    struct Case {
        std::string got;
        const char* want;
    };
    // Less obvious rules among these: a precision of 8 pads a number with zeros to eight digits,
    // zero padding goes after the sign and counts it in the width (-42 in five columns is -0042),
    // and a precision on %s limits how many characters are taken.
    const Case cases[] = {
        {SafeFormatted("plain text"), "plain text"},
        {SafeFormatted("%s caused %s.", "game", "an Access Violation"), "game caused an Access Violation."},
        {SafeFormatted("%d %d %d", 0, -42, INT_MIN), "0 -42 -2147483648"},
        {SafeFormatted("%u", 4294967295u), "4294967295"},
        {SafeFormatted("%04x:%08x", 0x33u, 0x401000u), "0033:00401000"},
        {SafeFormatted("%08lx", 0x7ffd12345678ul), "7ffd12345678"}, // wider than its width: never cut
        {SafeFormatted("%8.8lX: ", 0xabcul), "00000ABC: "},
        {SafeFormatted("%02x %02x ", 0x5u, 0xe5u), "05 e5 "},
        {SafeFormatted("%02d:%02d:%02d", 7, 5, 58), "07:05:58"},
        {SafeFormatted("[%5d|%-5d|%05d]", 42, 42, -42), "[   42|42   |-0042]"},
        {SafeFormatted("[%-6s|%6s|%.3s]", "ab", "ab", "abcdef"), "[ab    |    ab|abc]"},
        {SafeFormatted("%c%c%%", 'o', 'k'), "ok%"},
        {SafeFormatted("%llu bytes", 18446744073709551615ull), "18446744073709551615 bytes"},
        {SafeFormatted("%zu", static_cast<size_t>(12)), "12"},
        {SafeFormatted("%s", gSafeFormatNoText), "(null)"},
        {SafeFormatted("%p", reinterpret_cast<void*>(0x1234)), "0x1234"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(PlatSafeFormat, CutsAtTheBufferAndAlwaysEndsWithNul) {
    char small[8];
    // Filled with a visible character so that a missing terminator would show.
    std::memset(small, 'x', sizeof small);
    // The full text abcdef-12345 has 12 characters, but eight bytes hold seven and the terminator.
    // The result is the length actually stored, where snprintf would return 12.
    EXPECT_EQ(PlatSafeFormat(small, sizeof small, "%s-%d", "abcdef", 12345), 7u);
    EXPECT_STREQ(small, "abcdef-");
    // A one-byte buffer has room for the terminator alone.
    char one[1] = {'x'};
    EXPECT_EQ(PlatSafeFormat(one, 1, "abc"), 0u);
    EXPECT_EQ(one[0], '\0');
}

TEST(PlatCrashClassify, NamesEachFatalSignal) {
    // A made-up stack pointer; the SIGSEGV cases below are placed relative to it.
    const uintptr_t sp = 0x7ffd00100000u;
    struct Case {
        int signal;
        int code;
        uintptr_t address;
        PlatCrashCause cause;
    };
    // The distance from sp decides the SIGSEGV cases: 8 bytes below is within the 64 KiB reach and
    // 0x118 (280) bytes above is under 4096, so both are stack overflows, while 0x200000 (2 MiB)
    // below is an ordinary access violation. Address 0 stands for no known address and is never
    // taken for an overflow.
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, PlatCrashCause::kAccessViolation},
        {SIGSEGV, SEGV_ACCERR, 0x401000, PlatCrashCause::kAccessViolation},
        {SIGSEGV, SEGV_MAPERR, sp - 8, PlatCrashCause::kStackOverflow},
        {SIGSEGV, SEGV_MAPERR, sp + 0x118, PlatCrashCause::kStackOverflow},
        {SIGSEGV, SEGV_MAPERR, sp - 0x200000, PlatCrashCause::kAccessViolation},
        {SIGBUS, BUS_ADRALN, 0x1001, PlatCrashCause::kMisalignment},
        {SIGBUS, BUS_ADRERR, 0x7f0000000000, PlatCrashCause::kInPageError},
        {SIGILL, ILL_ILLOPN, 0, PlatCrashCause::kIllegalInstruction},
        {SIGILL, ILL_PRVOPC, 0, PlatCrashCause::kPrivilegedInstruction},
        {SIGFPE, FPE_INTDIV, 0, PlatCrashCause::kIntegerDivideByZero},
        {SIGFPE, FPE_INTOVF, 0, PlatCrashCause::kIntegerOverflow},
        {SIGFPE, FPE_FLTDIV, 0, PlatCrashCause::kFloatDivideByZero},
        {SIGFPE, FPE_FLTOVF, 0, PlatCrashCause::kFloatOverflow},
        {SIGFPE, FPE_FLTUND, 0, PlatCrashCause::kFloatUnderflow},
        {SIGFPE, FPE_FLTRES, 0, PlatCrashCause::kFloatInexact},
        {SIGFPE, FPE_FLTINV, 0, PlatCrashCause::kFloatInvalid},
        {SIGFPE, FPE_FLTSUB, 0, PlatCrashCause::kFloatSubscript},
        {SIGABRT, SI_TKILL, 0, PlatCrashCause::kAbort},
        {SIGTRAP, SI_KERNEL, 0, PlatCrashCause::kBreakpoint},
        {SIGUSR1, SI_USER, 0, PlatCrashCause::kUnknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlatClassifySignal(c.signal, c.code, c.address, sp), c.cause)
            << "signal " << c.signal << " code " << c.code << " address " << std::hex << c.address;
    }
}

TEST(PlatCrashQueries, ReadsOnlyReadableMemory) {
    long page = sysconf(_SC_PAGESIZE);
    auto* area = static_cast<unsigned char*>(mmap(
        nullptr, static_cast<size_t>(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    // The second page becomes a guard, so the first page's end is an exact border between readable
    // and unreadable memory.
    ASSERT_EQ(mprotect(area + page, static_cast<size_t>(page), PROT_NONE), 0);
    // Two bytes from here end exactly at the border; four bytes cross it.
    unsigned char* lastTwo = area + page - 2;
    lastTwo[0] = 0xAB;
    lastTwo[1] = 0xCD;

    unsigned char got[4] = {0, 0, 0, 0};
    EXPECT_TRUE(PlatSafeReadMemory(reinterpret_cast<uintptr_t>(lastTwo), got, 2));
    EXPECT_EQ(got[0], 0xAB);
    EXPECT_EQ(got[1], 0xCD);
    unsigned char untouched[4] = {1, 2, 3, 4};
    EXPECT_FALSE(
        PlatSafeReadMemory(reinterpret_cast<uintptr_t>(lastTwo), untouched, 4)); // runs into the guard
    // Address 16 lies in the lowest page, which is not mapped.
    EXPECT_FALSE(PlatSafeReadMemory(16, untouched, 1));
    EXPECT_EQ(untouched[3], 4);
    munmap(area, static_cast<size_t>(page) * 2);
}

// Has internal linkage, so it serves as an address inside the executable that is not an exported
// symbol. Keeping it out of line gives it a body of its own.
__attribute__((noinline)) int CrashQueriesLocalFunction(int x) {
    return x * 3 + 1;
}

TEST(PlatCrashQueries, FindsModulesAndExportedSymbols) {
    // Needed before the lookups: without the stored path and base, the executable could not be
    // reported by its full path.
    PlatPrepareCrashQueries();
    PlatAddressInfo info;
    // getpid: a C library export no sanitizer intercepts.
    ASSERT_TRUE(PlatSafeDescribeAddress(reinterpret_cast<uintptr_t>(&getpid), info));
    ASSERT_NE(info.modulePath, nullptr);
    // A substring match, since the path carries a directory and a version suffix, as in libc.so.6.
    EXPECT_NE(std::string(info.modulePath).find("libc.so"), std::string::npos) << info.modulePath;
    ASSERT_NE(info.symbolName, nullptr);
    // One address can have several exported names, so a variant such as __getpid passes as well.
    EXPECT_NE(std::string(info.symbolName).find("getpid"), std::string::npos) << info.symbolName;

    ASSERT_TRUE(PlatSafeDescribeAddress(reinterpret_cast<uintptr_t>(&CrashQueriesLocalFunction), info));
    EXPECT_STREQ(info.modulePath, PlatGetCrashFacts().executablePath);
    EXPECT_FALSE(PlatSafeDescribeAddress(16, info));

    PlatModuleRecord modules[512];
    int count = PlatSafeListModules(modules, 512);
    // At least the executable and the C library are loaded.
    ASSERT_GE(count, 2);
    bool sawExecutable = false;
    bool sawStamp = false;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            // Strictly ascending, so this also rules out a module listed twice.
            EXPECT_LT(modules[i - 1].base, modules[i].base);
        }
        sawExecutable |= std::strcmp(modules[i].path, PlatGetCrashFacts().executablePath) == 0;
        // One module with a build id is enough, as a module may be built without one.
        sawStamp |= modules[i].stamp != 0;
    }
    EXPECT_TRUE(sawExecutable);
    EXPECT_TRUE(sawStamp);
    // More modules are loaded than fit, and the count stops at the limit.
    EXPECT_EQ(PlatSafeListModules(modules, 1), 1);
}

TEST(PlatCrashQueries, CalendarFromSeconds) {
    struct Case {
        int64_t seconds;
        PlatCivilTime want;
    };
    // Picked for the edges: -1 needs the correction for negative remainders, 951782400 is the leap
    // day of a century year divisible by 400, 1709251199 is the last second of a leap day, and
    // 4102444800 does not fit in a signed 32-bit integer.
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59}},
        {315532800, {1980, 1, 1, 0, 0, 0}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
        {1709251199, {2024, 2, 29, 23, 59, 59}},
        {4102444800, {2100, 1, 1, 0, 0, 0}},
        {1234567890, {2009, 2, 13, 23, 31, 30}},
    };
    for (const Case& c : cases) {
        PlatCivilTime t = PlatCivilFromSeconds(c.seconds);
        EXPECT_EQ(t.year, c.want.year) << c.seconds;
        EXPECT_EQ(t.month, c.want.month) << c.seconds;
        EXPECT_EQ(t.day, c.want.day) << c.seconds;
        EXPECT_EQ(t.hour, c.want.hour) << c.seconds;
        EXPECT_EQ(t.minute, c.want.minute) << c.seconds;
        EXPECT_EQ(t.second, c.want.second) << c.seconds;
    }
}

TEST(PlatCrashQueries, FileInfoAndSyncedFiles) {
    TsTempDir dir;
    std::string path = dir.File("report.txt");
    int fd = PlatSafeCreateFile(path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(PlatSafeWrite(fd, "hello", 5));
    PlatSafeClose(fd);
    uint64_t size = 0;
    int64_t modified = 0;
    ASSERT_TRUE(PlatSafeFileInfo(path.c_str(), size, modified));
    EXPECT_EQ(size, 5u);
    // A loose bound in mid-2017, enough to show that the value is in seconds since 1970 and was
    // filled in.
    EXPECT_GT(modified, 1500000000);
    EXPECT_FALSE(PlatSafeFileInfo(dir.File("missing").c_str(), size, modified));
    EXPECT_FALSE(PlatSafeFileInfo("", size, modified));
    // O_CREAT creates the file but not the folders leading to it.
    EXPECT_LT(PlatSafeCreateFile(dir.File("no/such/folder/x").c_str()), 0);
    EXPECT_FALSE(PlatSafeWrite(-1, "x", 1));
}

// --- Real faults, each in a child process -----------------------------------------------------

int gCrashInfoPipe = -1;

// Holds plain values only, since a pointer such as PlatCrashInfo::frames would mean nothing in the
// parent; the first frame's address is copied out instead. Both processes run the same program
// image, so the layout matches on either end of the pipe.
struct RecordedCrash {
    PlatCrashCause cause;
    int signal;
    bool hasAccess;
    bool accessWrite;
    uintptr_t accessAddress;
    uintptr_t instructionAddress;
    uintptr_t firstFrame;
    int frameCount;
};

// Runs inside the signal handler, so it does no more than fill a local struct and call write,
// which is allowed there.
void RecordCrashToPipe(const PlatCrashInfo& info) {
    RecordedCrash r{info.cause,
                    info.signal,
                    info.hasAccess,
                    info.accessWrite,
                    info.accessAddress,
                    info.instructionAddress,
                    info.frameCount > 0 ? info.frames[0] : 0,
                    info.frameCount};
    ssize_t n = write(gCrashInfoPipe, &r, sizeof r);
    (void)n;
}

// Volatile, like the divisor below, so that the compiler has to perform the access and cannot
// reason from the known value and drop or replace the fault.
int* volatile gPlatCrashTarget = nullptr;
volatile int gPlatCrashZero = 0;

// Kept out of line so that the faulting instruction lies within this function, which a later test
// checks by address. Sanitizer checks are off so that the plain store faults rather than a check
// reporting it first.
__attribute__((noinline, no_sanitize("address", "undefined"))) void CrashByNullWrite() {
    *gPlatCrashTarget = 1;
}
__attribute__((noinline, no_sanitize("address", "undefined"))) void CrashByRead() {
    // Reads four ints past null, which is address 16 with 4-byte ints, so the reported address
    // differs from the null write's.
    volatile int x = *(gPlatCrashTarget + 4);
    (void)x;
}
__attribute__((noinline, no_sanitize("address", "undefined"))) void CrashByDivide() {
    volatile int x = 7 / gPlatCrashZero;
    (void)x;
}
void CrashByAbort() {
    abort();
}
void CrashByTrap() {
    __builtin_trap();
}
#if defined(__x86_64__)
void CrashByBreakpoint() {
    __asm__ volatile("int3");
}
#endif
// The volatile array makes each frame at least 512 bytes, and using it after the call keeps the
// call from becoming a tail jump that needs no stack. The depth limit gives the function a way to
// end, but an 8 MiB stack has room for fewer than 16384 such frames.
__attribute__((noinline, no_sanitize("address", "undefined"))) int CrashByRecursion(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (depth > 1 << 30) {
        return 0;
    }
    return CrashByRecursion(depth + 1) + pad[0];
}
void CrashByStackOverflow() {
    rlimit limit{8u << 20, 8u << 20}; // a bounded stack, whatever the parent allowed
    setrlimit(RLIMIT_STACK, &limit);
    CrashByRecursion(0);
}

// Runs `crash` in a child whose only fatal-signal handler is ours; returns the wait status.
int RunPlatCrashChild(void (*crash)(), RecordedCrash& recorded, bool& gotRecord) {
    // The caller must look at `gotRecord` before using `recorded`, which is filled only when the
    // child's callback ran and wrote it.
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        gCrashInfoPipe = fds[1];
        // Drop the sanitizer's handlers so that ours is the first and the default comes after it.
        for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP}) {
            signal(s, SIG_DFL);
        }
        // Has to happen in the child: the handler reports only the thread that installed it, and
        // the child has a thread id of its own.
        PlatInstallCrashHandler(&RecordCrashToPipe);
        crash();
        // Reached only when `crash` returns. The child leaves at once, without running the rest of
        // the test program, and the parent sees a normal exit instead of a signal.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies without a record makes the read below
    // return 0 instead of blocking.
    close(fds[1]);
    gotRecord = read(fds[0], &recorded, sizeof recorded) == static_cast<ssize_t>(sizeof recorded);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(PlatCrashHandler, EachFaultReachesTheCallbackAndThenEndsTheProcess) {
    struct Case {
        const char* name;
        void (*crash)();
        int signal;
        PlatCrashCause cause;
    };
    std::vector<Case> cases = {
        {"null write", &CrashByNullWrite, SIGSEGV, PlatCrashCause::kAccessViolation},
        {"bad read", &CrashByRead, SIGSEGV, PlatCrashCause::kAccessViolation},
        {"divide by zero", &CrashByDivide, SIGFPE, PlatCrashCause::kIntegerDivideByZero},
        {"abort", &CrashByAbort, SIGABRT, PlatCrashCause::kAbort},
        {"trap", &CrashByTrap, SIGILL, PlatCrashCause::kIllegalInstruction},
        {"stack overflow", &CrashByStackOverflow, SIGSEGV, PlatCrashCause::kStackOverflow},
#if defined(__x86_64__)
        {"breakpoint", &CrashByBreakpoint, SIGTRAP, PlatCrashCause::kBreakpoint},
#endif
    };
    // The wait status shows the same signal as the record because the handler finds the default
    // action as the previous one, restores it and raises the signal again.
    for (const Case& c : cases) {
        RecordedCrash r{};
        bool got = false;
        int status = RunPlatCrashChild(c.crash, r, got);
        // Without a record the fields compared below would just be zeros.
        ASSERT_TRUE(got) << c.name;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name << " status " << status;
        EXPECT_EQ(r.signal, c.signal) << c.name;
        EXPECT_EQ(r.cause, c.cause) << c.name;
        EXPECT_GT(r.frameCount, 0) << c.name;
    }
}

TEST(PlatCrashHandler, AccessFaultsTellReadFromWriteAndStartTheStackAtTheFault) {
    RecordedCrash r{};
    bool got = false;
    RunPlatCrashChild(&CrashByNullWrite, r, got);
    ASSERT_TRUE(got);
    EXPECT_TRUE(r.hasAccess);
    EXPECT_TRUE(r.accessWrite);
    EXPECT_EQ(r.accessAddress, 0u);
    // The walk also sees the handler's own frames; they are dropped by starting the list at the
    // faulting instruction.
    EXPECT_EQ(r.firstFrame, r.instructionAddress);
    uintptr_t function = reinterpret_cast<uintptr_t>(&CrashByNullWrite);
    EXPECT_GE(r.instructionAddress, function);
    // The function is a single store, so 64 bytes are ample for its code.
    EXPECT_LT(r.instructionAddress, function + 64);

    RunPlatCrashChild(&CrashByRead, r, got);
    ASSERT_TRUE(got);
    EXPECT_TRUE(r.hasAccess);
    EXPECT_FALSE(r.accessWrite);
    // The offset of four ints from null, 16 with 4-byte ints.
    EXPECT_EQ(r.accessAddress, 4 * sizeof(int));

    RunPlatCrashChild(&CrashByAbort, r, got);
    ASSERT_TRUE(got);
    EXPECT_FALSE(r.hasAccess); // a signal sent by the process itself has no faulting address
}

} // namespace
