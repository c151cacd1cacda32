/*
 * Checks the crash report's formatting helpers directly, and whole reports through forked
 * children, since a process can write only one report. A report test forks a child that either
 * passes a synthetic fault to WriteCrashReport or installs the guard and really faults; the parent
 * then examines the wait status and reads the file. Children that skip InstallCrashGuard call
 * PlatPrepareCrashQueries first. After the fork the two processes share no variables, so a child's
 * findings come back through its exit code, its fatal signal and the files it leaves.
 */
#include "foundation/diagnostics/crash_report.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/debug/debug_output.h"
#include "platform/system/system_info.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// --- Pure parts ---------------------------------------------------------------------------------

TEST(CrashReportNames, ExceptionNamesByCodeAndCause) {
    struct Case {
        uint32_t code;
        const char* name;
    };
    // The names carry their article because the report's first line puts them straight after
    // "caused". The last two rows are codes without a name and must give the fallback text.
    const Case cases[] = {
        {0x40010005, "a Control-C"},
        {0x80000003, "a Breakpoint"},
        {0xC0000005, "an Access Violation"},
        {0xC000008C, "a KvArray Bounds Exceeded"},
        {0xC0000094, "an Integer Divide by Zero"},
        {0xC00000FD, "a Stack Overflow"},
        {0xC0000142, "a DLL Initialization Failed"},
        {0xE06D7363, "a Microsoft C++ Exception"},
        {0x12345678, "Unknown exception type"},
        {0, "Unknown exception type"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(GetExceptionName(c.code), c.name) << std::hex << c.code;
    }

    struct CauseCase {
        PlatCrashCause cause;
        const char* name;
    };
    // Each cause goes through both functions, cause to code and code to name, so a wrong code
    // shows up as a wrong name. An abort is reported as "a Noncontinuable Exception", and kUnknown
    // must end at the fallback text.
    const CauseCase causes[] = {
        {PlatCrashCause::kAccessViolation, "an Access Violation"},
        {PlatCrashCause::kInPageError, "an In Page Error"},
        {PlatCrashCause::kMisalignment, "a Datatype Misalignment"},
        {PlatCrashCause::kStackOverflow, "a Stack Overflow"},
        {PlatCrashCause::kIllegalInstruction, "an Illegal Instruction"},
        {PlatCrashCause::kPrivilegedInstruction, "a Privileged Instruction"},
        {PlatCrashCause::kIntegerDivideByZero, "an Integer Divide by Zero"},
        {PlatCrashCause::kIntegerOverflow, "an Integer Overflow"},
        {PlatCrashCause::kFloatDivideByZero, "a Float Divide by Zero"},
        {PlatCrashCause::kFloatOverflow, "a Float Overflow"},
        {PlatCrashCause::kFloatUnderflow, "a Float Underflow"},
        {PlatCrashCause::kFloatInexact, "a Float Inexact Result"},
        {PlatCrashCause::kFloatInvalid, "a Float Invalid Operation"},
        {PlatCrashCause::kFloatSubscript, "a KvArray Bounds Exceeded"},
        {PlatCrashCause::kBreakpoint, "a Breakpoint"},
        {PlatCrashCause::kAbort, "a Noncontinuable Exception"},
        {PlatCrashCause::kUncaughtException, "a Microsoft C++ Exception"},
        {PlatCrashCause::kUnknown, "Unknown exception type"},
    };
    for (const CauseCase& c : causes) {
        EXPECT_STREQ(GetExceptionName(GetExceptionCode(c.cause)), c.name) << static_cast<int>(c.cause);
    }
}

TEST(CrashReportNames, FilePartAfterEitherSeparator) {
    // The last separator of either kind wins, so "mixed/dir\file.txt" is cut at the backslash. A
    // path that ends in a separator has an empty file part.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/game/tessaryne", "tessaryne"},
        {"C:\\Games\\Tess\\tess.exe", "tess.exe"},
        {"mixed/dir\\file.txt", "file.txt"},
        {"plain", "plain"},
        {"ends/", ""},
        {"", ""},
    };
    for (const auto& [path, part] : cases) {
        EXPECT_STREQ(GetFilePart(path), part) << path;
    }
    // Null gives an empty string, not null.
    EXPECT_STREQ(GetFilePart(nullptr), "");
}

TEST(CrashReportNames, FileTimeInLocalTimeWithEvenSeconds) {
    // The table holds local times. Subtracting the machine's UTC offset gives the Unix time that
    // reads so locally, which keeps the test independent of the time zone: with an offset of 3600,
    // 1234567890 goes in as 1234564290 and must still come out as 23:31:30.
    const long offset = PlatGetCrashFacts().utcOffsetSeconds;
    struct Case {
        int64_t localSeconds;
        const char* text;
    };
    // 315532800 is the first second of 1980 and is accepted, while one second less is refused.
    // 4354819200 is the first second of 2108, just past the upper limit.
    const Case cases[] = {
        {1234567890, "2/13/2009 23:31:30"},
        {1234567891, "2/13/2009 23:31:30"}, // odd seconds round down
        {951825599, "2/29/2000 11:59:58"},
        {315532800, "1/1/1980 00:00:00"},
        {315532799, ""},  // before the first representable day
        {4354819200, ""}, // 2108
    };
    for (const Case& c : cases) {
        // The buffer starts with junk so that a refused time must be seen to empty it; returning
        // false and leaving the old text would fail.
        char text[64] = "junk";
        bool ok = FormatFileTime(text, sizeof text, c.localSeconds - offset);
        EXPECT_EQ(ok, c.text[0] != '\0') << c.localSeconds;
        EXPECT_STREQ(text, c.text) << c.localSeconds;
    }
}

TEST(CrashReportNames, CodeAddressOfAnExportAndOfNothing) {
    PlatPrepareCrashQueries();
    CodeAddressInfo record;
    DescribeCodeAddress(reinterpret_cast<uintptr_t>(&getpid), record);
    EXPECT_EQ(std::string(record.module).rfind("libc.so", 0), 0u) << record.module;
    EXPECT_EQ(std::string(record.module).substr(std::strlen(record.module) - 2), "! ");
    // The C library may export the same address under an alias such as __getpid, so the name only
    // has to contain "getpid".
    EXPECT_NE(std::string(record.symbol).find("getpid"), std::string::npos) << record.symbol;
    EXPECT_STREQ(record.file, "<no file>");
    EXPECT_STREQ(record.line, "<no line>");

    // Address 16 lies in no module. The record is used again on purpose: the texts of the first
    // lookup must be replaced by the placeholders.
    DescribeCodeAddress(16, record);
    EXPECT_EQ(record.address, 16u);
    EXPECT_STREQ(record.module, "<no module>");
    EXPECT_STREQ(record.symbol, "<no symbol>");
}

// --- Reports, each written by a child process (a report is written once per process) ------------

std::string ReadCrashLog(const std::string& path) {
    // Binary mode leaves the CR LF pairs as they were written. A file that cannot be opened gives
    // an empty string, so a missing report reads as an empty one.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits at CR LF only, so a lone LF stays inside its line and spoils an exact comparison. The
// piece after the last CR LF is kept: "a\r\nb\r\n" gives "a", "b" and "", and an empty text gives
// one empty line.
std::vector<std::string> CrashLogLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

// Forks, runs `body` in the child and returns the wait status. The child ends with body's value.
template <typename Body> int RunCrashReportChild(Body body) {
    pid_t child = fork();
    if (child == 0) {
        // The child inherits the parent's signal handlers, for example a sanitizer's. With the
        // default actions back, a fault that the guard passes on kills the child with its own
        // signal, which is what KilledBy looks for.
        for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP}) {
            signal(s, SIG_DFL);
        }
        // _exit skips the exit handlers and the flushing of output buffers copied from the parent,
        // so nothing is printed twice and the child never goes on to run other tests. Only the low
        // eight bits of the value reach the parent.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// The exit code has a meaning only after a normal exit, so that is checked first; a child killed
// by a signal must not pass for one that returned 0.
bool ExitedWith(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}
bool KilledBy(int status, int signal) {
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// The synthetic fault has its instruction address here. The array is as long as the report's code
// dump, so the dump does not depend on neighbouring memory, and it must stay inside the test
// binary because the head line takes its module name from this address.
const unsigned char kCrashReportCodeBytes[16] = {0x55, 0x48, 0x89, 0xe5, 0xc7, 0x04, 0x25, 0x00,
                                                 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xc3};

// The general registers all differ, so two swapped ones would show in the exact comparison. The
// value of cx is wider than 32 bits to prove that eight digits are a minimum and not a cut. The
// stack frames are left to the test that wants them.
PlatCrashInfo SyntheticCrash() {
    PlatCrashInfo info;
    info.cause = PlatCrashCause::kAccessViolation;
    info.signal = SIGSEGV;
    info.instructionAddress = reinterpret_cast<uintptr_t>(kCrashReportCodeBytes);
    info.hasAccess = true;
    info.accessWrite = false;
    info.accessAddress = 0x1234;
    PlatCrashRegisters& r = info.registers;
    r.ax = 0xdeadbeef;
    r.bx = 1;
    r.cx = 0x7ffd00112233ull;
    r.dx = 3;
    r.si = 4;
    r.di = 5;
    r.bp = 0xbbbb;
    r.sp = 0xcccc;
    r.ip = info.instructionAddress;
    r.flags = 0x10246;
    r.cs = 0x33;
    r.ss = 0x2b;
    r.ds = 0;
    r.es = 0;
    r.fs = 0x63;
    r.gs = 0x6b;
    return info;
}

// The width is a minimum, as in the report: Hex(0x10, 8) gives "00000010", while a longer address
// keeps all its digits.
std::string Hex(uint64_t v, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llx", width, static_cast<unsigned long long>(v));
    return text;
}

TEST(CrashReport, SyntheticFaultWritesTheHeadRegistersAndCodeBytesExactly) {
    TsTempDir dir;
    std::string path = dir.File("Crash.log");
    // Both addresses lie in no module, so their trace lines consist of placeholders and can be
    // compared exactly.
    static const uintptr_t frames[] = {0x10, 0x20};
    int status = RunCrashReportChild([&] {
        PlatPrepareCrashQueries();
        PlatCrashInfo info = SyntheticCrash();
        info.frames = frames;
        info.frameCount = 2;
        return WriteCrashReport(info, "Main Thread", path.c_str()) == kCrashContinueSearch ? 0 : 1;
    });
    ASSERT_TRUE(ExitedWith(status, 0)) << status;
    std::vector<std::string> lines = CrashLogLines(ReadCrashLog(path));
    ASSERT_GE(lines.size(), 24u);

    std::string exe = PlatGetExecutablePath();
    std::string ip = Hex(reinterpret_cast<uintptr_t>(kCrashReportCodeBytes), 8);
    EXPECT_EQ(lines[0],
              "tess_foundation_tests caused an Access Violation in module tess_foundation_tests at 0033:" +
                  ip + ".");
    EXPECT_EQ(lines[1], "Exception handler called in Main Thread.");
    // Time, user, processors and memory differ between machines, so for these lines mainly the
    // shape is checked.
    EXPECT_TRUE(
        std::regex_match(lines[2], std::regex(R"(Error occurred at \d{1,2}/\d{1,2}/\d{4} \d\d:\d\d:\d\d\.)")))
        << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(".+, run by .+\\."))) << lines[3];
    EXPECT_EQ(lines[3].rfind(exe + ", run by ", 0), 0u) << lines[3];
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(\d+ processor\(s\), type \d+\.)"))) << lines[4];
    EXPECT_TRUE(std::regex_match(lines[5], std::regex(R"(\d+ MBytes physical memory\.)"))) << lines[5];
    EXPECT_EQ(lines[6], "Read from location 00001234 caused an access violation.");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "Registers:");
    EXPECT_EQ(lines[9], "EAX=deadbeef CS=0033 EIP=" + ip + " EFLGS=00010246");
    EXPECT_EQ(lines[10], "EBX=00000001 SS=002b ESP=0000cccc EBP=0000bbbb");
    EXPECT_EQ(lines[11], "ECX=7ffd00112233 DS=0000 ESI=00000004 FS=0063");
    EXPECT_EQ(lines[12], "EDX=00000003 ES=0000 EDI=00000005 GS=006b");
    EXPECT_EQ(lines[13], "Bytes at CS:EIP:");
    EXPECT_EQ(lines[14], "55 48 89 e5 c7 04 25 00 00 00 00 01 00 00 00 c3 ");
    EXPECT_EQ(lines[15], "");
    EXPECT_EQ(lines[16], "Stack trace:");
    EXPECT_EQ(lines[17], "00000010: <no module><no symbol>, <no file>, <no line>");
    EXPECT_EQ(lines[18], "00000020: <no module><no symbol>, <no file>, <no line>");
    EXPECT_EQ(lines[19], "");
    EXPECT_EQ(lines[20], "\tModule list: names, addresses, sizes, time stamps and file times:");
    // The first group captures the module's path, which is searched for the executable below. The
    // file date at the end may be absent.
    const std::regex moduleLine(
        R"((.+), loaded at 0x[0-9a-f]{8,} - \d+ bytes - [0-9a-f]{8}( - file date is \d{1,2}/\d{1,2}/\d{4} \d\d:\d\d:\d\d)?)");
    bool sawExecutable = false;
    // The loop stops one element early because the last one is the empty piece after the final CR
    // LF, not a module.
    for (size_t i = 21; i + 1 < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, moduleLine)) << lines[i];
        sawExecutable |= m[1] == exe;
    }
    EXPECT_TRUE(sawExecutable);
    EXPECT_EQ(lines.back(), ""); // the last line ends with CR LF too
}

TEST(CrashReport, UnreadableCodeAndNoStackWalk) {
    TsTempDir dir;
    std::string path = dir.File("Crash.log");
    int status = RunCrashReportChild([&] {
        PlatPrepareCrashQueries();
        PlatCrashInfo info = SyntheticCrash();
        // hasAccess stays true from SyntheticCrash, so the missing location line is due to the
        // cause alone.
        info.cause = PlatCrashCause::kBreakpoint;
        info.instructionAddress = 16;
        // A negative count stands for a stack that could not be walked, which gives a message in
        // place of the frames; the module list must still follow.
        info.frameCount = -1;
        WriteCrashReport(info, "Main Thread", path.c_str());
        return 0;
    });
    ASSERT_TRUE(ExitedWith(status, 0));
    std::string text = ReadCrashLog(path);
    EXPECT_NE(text.find("tess_foundation_tests caused a Breakpoint in module Unknown at 0033:00000010.\r\n"),
              std::string::npos);
    EXPECT_EQ(text.find("access violation"), std::string::npos); // only access violations say where
    std::string sixteenUnknown;
    for (int i = 0; i < 16; ++i) {
        sixteenUnknown += "?? ";
    }
    EXPECT_NE(text.find("Bytes at CS:EIP:\r\n" + sixteenUnknown +
                        "\r\n\r\nStack trace:\r\nCould not initialize symbol engine!\r\n"
                        "\r\n\tModule list: names, addresses, sizes, time stamps and file times:\r\n"),
              std::string::npos)
        << text;
}

TEST(CrashReport, OnlyTheFirstCallWritesAndAFailedCreateUsesItUp) {
    TsTempDir dir;
    std::string first = dir.File("first.log");
    std::string second = dir.File("second.log");
    // Both calls have to be in the same child, because the one report is counted per process and
    // another fork would start with a fresh count.
    int status = RunCrashReportChild([&] {
        PlatPrepareCrashQueries();
        WriteCrashReport(SyntheticCrash(), "Main Thread", first.c_str());
        WriteCrashReport(SyntheticCrash(), "Main Thread", second.c_str());
        return 0;
    });
    ASSERT_TRUE(ExitedWith(status, 0));
    EXPECT_FALSE(ReadCrashLog(first).empty());
    EXPECT_TRUE(access(second.c_str(), F_OK) != 0);

    // The folder does not exist, so the report cannot be created. The attempt still uses up the
    // process's one report, and the later call with a good path writes nothing.
    std::string unwritable = dir.File("no/such/folder/Crash.log");
    std::string later = dir.File("later.log");
    // Static so that the sink, a lambda without captures, can reach it. The child fills its own
    // copy, so the comparison has to be made there too.
    static std::string debugText;
    status = RunCrashReportChild([&] {
        PlatPrepareCrashQueries();
        PlatSetDebugSink([](std::string_view text, void*) { debugText += text; }, nullptr);
        WriteCrashReport(SyntheticCrash(), "Main Thread", unwritable.c_str());
        WriteCrashReport(SyntheticCrash(), "Main Thread", later.c_str());
        // The sink appends, so equality also proves that the second call printed no further
        // message.
        return debugText == "Error creating exception report\n" ? 0 : 1;
    });
    EXPECT_TRUE(ExitedWith(status, 0)) << status;
    EXPECT_TRUE(access(later.c_str(), F_OK) != 0);
}

TEST(CrashReport, RelativeReportNameLiesBesideTheExecutable) {
    // Written by a child whose executable folder we know: the test binary's own.
    std::string exe = PlatGetExecutablePath();
    // The slash is kept, so "/a/b/tests" gives "/a/b/" and the report name can simply be appended.
    std::string folder = exe.substr(0, exe.rfind('/') + 1);
    // The process id keeps test runs at the same time from sharing a file. It is taken before the
    // fork, so parent and child agree on the name.
    std::string name = "CrashReportTest-" + std::to_string(getpid()) + ".log";
    int status = RunCrashReportChild([&] {
        PlatPrepareCrashQueries();
        WriteCrashReport(SyntheticCrash(), "Main Thread", name.c_str());
        return 0;
    });
    ASSERT_TRUE(ExitedWith(status, 0));
    std::string text = ReadCrashLog(folder + name);
    // This report lies beside the executable and not in a temporary folder, so the test has to
    // delete it itself.
    std::remove((folder + name).c_str());
    EXPECT_EQ(text.find("tess_foundation_tests caused an Access Violation"), 0u);
}

// --- Real faults through the installed guard ------------------------------------------------------

int* volatile gCrashReportTarget = nullptr;

// The pointer itself is volatile, so the compiler has to load it and cannot assume that it is null
// and drop the store. Sanitizer checks are off so that the hardware raises the fault, and the
// function is not inlined so that it has a stack frame of its own.
__attribute__((noinline, no_sanitize("address", "undefined"))) void CrashReportNullWrite() {
    *gCrashReportTarget = 1;
}

// Index 4 of four-byte integers reads address 16, and as a read it can be told from the null write
// in the report. Storing the value in a volatile keeps the load from being removed.
__attribute__((noinline, no_sanitize("address", "undefined"))) void CrashReportBadRead() {
    volatile int x = gCrashReportTarget[4];
    (void)x;
}

__attribute__((noinline)) int CrashReportDeepStack(int depth) {
    volatile int keep = depth; // read after the call, so the optimizer cannot turn this into a loop
    if (depth == 0) {
        CrashReportNullWrite();
        return 0;
    }
    int below = CrashReportDeepStack(depth - 1);
    return below + keep;
}

void CrashReportThrow() {
    throw std::runtime_error("escaped");
}
// An exception that reaches a noexcept function ends in std::terminate. Without this barrier it
// could travel up the stack copied from the parent and be caught by the test framework there, and
// the guard would have nothing to report.
__attribute__((noinline)) void CrashReportThrowThroughNoexcept(void (*f)()) noexcept {
    f();
}

void* CrashReportThreadBody(void*) {
    CrashReportNullWrite();
    return nullptr;
}

TEST(CrashReport, NullWriteInAChildWritesOneReportWithItsSectionsInOrder) {
    TsTempDir dir;
    std::string path = dir.File("Crash.log");
    int status = RunCrashReportChild([&] {
        // The guard has to be installed inside the child: RunCrashReportChild resets the signal
        // handlers first and would undo an earlier installation.
        InstallCrashGuard("Main Thread", path.c_str());
        CrashReportNullWrite();
        return 0;
    });
    EXPECT_TRUE(KilledBy(status, SIGSEGV)) << status; // the process still dies of its fault

    std::string text = ReadCrashLog(path);
    std::vector<std::string> lines = CrashLogLines(text);
    ASSERT_GT(lines.size(), 22u) << text;
    std::smatch head;
    ASSERT_TRUE(std::regex_match(lines[0], head,
                                 std::regex("tess_foundation_tests caused an Access Violation in module "
                                            "tess_foundation_tests at ([0-9a-f]{4}):([0-9a-f]{8,})\\.")))
        << lines[0];
    // The segment and instruction pointer of the head line must come back in the register lines,
    // and the pointer again in the first stack frame, which ties the sections to the same fault.
    const std::string ip = head[2];
    EXPECT_EQ(lines[1], "Exception handler called in Main Thread.");
    EXPECT_EQ(lines[2].rfind("Error occurred at ", 0), 0u);
    EXPECT_NE(lines[3].find(", run by "), std::string::npos);
    EXPECT_NE(lines[4].find(" processor(s), type "), std::string::npos);
    EXPECT_NE(lines[5].find(" MBytes physical memory."), std::string::npos);
    EXPECT_EQ(lines[6], "Write to location 00000000 caused an access violation.");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "Registers:");
    EXPECT_TRUE(std::regex_match(lines[9], std::regex("EAX=[0-9a-f]{8,} CS=" + std::string(head[1]) +
                                                      " EIP=" + ip + " EFLGS=[0-9a-f]{8}")))
        << lines[9];
    EXPECT_TRUE(std::regex_match(
        lines[10], std::regex("EBX=[0-9a-f]{8,} SS=[0-9a-f]{4} ESP=[0-9a-f]{8,} EBP=[0-9a-f]{8,}")));
    EXPECT_TRUE(std::regex_match(
        lines[11], std::regex("ECX=[0-9a-f]{8,} DS=[0-9a-f]{4} ESI=[0-9a-f]{8,} FS=[0-9a-f]{4}")));
    EXPECT_TRUE(std::regex_match(
        lines[12], std::regex("EDX=[0-9a-f]{8,} ES=[0-9a-f]{4} EDI=[0-9a-f]{8,} GS=[0-9a-f]{4}")));
    EXPECT_EQ(lines[13], "Bytes at CS:EIP:");
    EXPECT_TRUE(std::regex_match(lines[14], std::regex("([0-9a-f]{2} ){16}"))) << lines[14];
    EXPECT_EQ(lines[15], "");
    EXPECT_EQ(lines[16], "Stack trace:");

    // The stack starts at the faulting instruction, inside the test binary.
    std::string upperIp = ip;
    // The stack trace prints addresses with capital hex digits, the head line with small ones, so
    // the address is converted before the two are compared.
    for (char& c : upperIp) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(lines[17].rfind(upperIp + ": tess_foundation_tests! ", 0), 0u) << lines[17];
    const std::regex frameLine("[0-9A-F]{8,}: .*, <no file>, <no line>");
    // Walks the frame lines up to the empty line that ends the section. i stops on that line, so
    // the module heading is at i + 1, and i above 18 means at least two frames: the faulting
    // function and a caller.
    size_t i = 17;
    while (i < lines.size() && !lines[i].empty()) {
        EXPECT_TRUE(std::regex_match(lines[i], frameLine)) << lines[i];
        ++i;
    }
    EXPECT_GT(i, 18u);
    ASSERT_LT(i + 1, lines.size());
    EXPECT_EQ(lines[i + 1], "\tModule list: names, addresses, sizes, time stamps and file times:");
    EXPECT_NE(text.find(PlatGetExecutablePath() + ", loaded at 0x"), std::string::npos);
    EXPECT_EQ(text.find("Exception handler called", text.find("Exception handler called") + 1),
              std::string::npos); // one report only
}

TEST(CrashReport, SecondFaultInTheSameProcessWritesNothingMore) {
    // A handler installed before the guard stands for whatever came first (a sanitizer, a
    // debugger aid): the guard passes each fault on to it, and this one resumes the test.
    TsTempDir dir;
    std::string path = dir.File("Crash.log");
    // Both are static because a signal handler is a plain function and cannot capture locals.
    static sigjmp_buf resume;
    static int passedOn = 0;
    int status = RunCrashReportChild([&] {
        struct sigaction earlier {};
        earlier.sa_handler = [](int) {
            ++passedOn;
            // Returning would run the faulting instruction again, so the handler jumps out. The
            // jump also restores the signal mask that sigsetjmp saved; with SIGSEGV still blocked,
            // the second fault would kill the child at once.
            siglongjmp(resume, 1);
        };
        sigemptyset(&earlier.sa_mask);
        // Must come before InstallCrashGuard, which would otherwise not find this handler to pass
        // faults on to.
        sigaction(SIGSEGV, &earlier, nullptr);
        InstallCrashGuard("Main Thread", path.c_str());
        // sigsetjmp returns 0 at first and 1 when the handler jumps back, so the fault is raised
        // once and the test goes on after the block.
        if (sigsetjmp(resume, 1) == 0) {
            CrashReportNullWrite();
        }
        std::string afterFirst = ReadCrashLog(path);
        if (sigsetjmp(resume, 1) == 0) {
            CrashReportBadRead();
        }
        // Two faults passed on prove that the second one happened as well; the unchanged file
        // proves that it added nothing.
        return passedOn == 2 && !afterFirst.empty() && ReadCrashLog(path) == afterFirst ? 0 : 1;
    });
    EXPECT_TRUE(ExitedWith(status, 0)) << status;
    std::string text = ReadCrashLog(path);
    EXPECT_NE(text.find("Write to location 00000000 caused an access violation."), std::string::npos);
    EXPECT_EQ(text.find("Read from"), std::string::npos);
}

TEST(CrashReport, DeepStackIsCutAfter1024Frames) {
    TsTempDir dir;
    std::string path = dir.File("Crash.log");
    int status = RunCrashReportChild([&] {
        InstallCrashGuard("Main Thread", path.c_str());
        // Depths 1200 down to 0 put 1201 frames of this function on the stack before the null
        // write, more than the 1024 that the report keeps.
        return CrashReportDeepStack(1200);
    });
    EXPECT_TRUE(KilledBy(status, SIGSEGV)) << status;
    std::vector<std::string> lines = CrashLogLines(ReadCrashLog(path));
    // Counts the lines between the heading and the next empty line. If the heading is missing, the
    // count comes out as 0 and the test fails.
    size_t start = 0;
    while (start < lines.size() && lines[start] != "Stack trace:") {
        ++start;
    }
    size_t end = start + 1;
    while (end < lines.size() && !lines[end].empty()) {
        ++end;
    }
    EXPECT_EQ(end - start - 1, 1024u);
}

TEST(CrashReport, UncaughtExceptionIsReportedOnceThenTheProcessAborts) {
    TsTempDir dir;
    std::string path = dir.File("Crash.log");
    int status = RunCrashReportChild([&] {
        InstallCrashGuard("Main Thread", path.c_str());
        CrashReportThrowThroughNoexcept(&CrashReportThrow);
        return 0;
    });
    EXPECT_TRUE(KilledBy(status, SIGABRT)) << status;
    std::string text = ReadCrashLog(path);
    EXPECT_NE(text.find("tess_foundation_tests caused a Microsoft C++ Exception in module "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Exception handler called", text.find("Exception handler called") + 1),
              std::string::npos); // the abort that follows adds nothing
    // An abort would be named "a Noncontinuable Exception", so the absence of that word shows that
    // the report came from the exception and not from the SIGABRT after it.
    EXPECT_EQ(text.find("Noncontinuable"), std::string::npos);
}

TEST(CrashReport, FaultOnAnotherThreadWritesNoReport) {
    TsTempDir dir;
    std::string path = dir.File("Crash.log");
    int status = RunCrashReportChild([&] {
        InstallCrashGuard("Main Thread", path.c_str());
        pthread_t thread;
        pthread_create(&thread, nullptr, &CrashReportThreadBody, nullptr);
        // The join is not expected to return: an unhandled SIGSEGV on one thread ends the whole
        // process. Exit code 0 would mean that the fault was lost.
        pthread_join(thread, nullptr);
        return 0;
    });
    EXPECT_TRUE(KilledBy(status, SIGSEGV)) << status;
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

} // namespace
