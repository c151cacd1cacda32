/*
 * Writes a text report about a crash: cause, system facts, registers, code bytes, stack trace and
 * loaded modules. InstallCrashGuard stores the labels and registers a callback, which passes the
 * crash information on to WriteCrashReport. That function claims a process-wide flag, builds the
 * report path, opens the file and calls the section writers in order, each of which sends its text
 * through WriteReportText. Text, path, program name and module records live in static buffers
 * shared by these functions, so the flag must be claimed before they are filled.
 */
#include "foundation/diagnostics/crash_report.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "platform/crash/safe_format.h"
#include "platform/debug/debug_output.h"

namespace {

// Set by the first report and never reset, so a second crash, on another thread or inside the
// handler, writes nothing.
std::atomic<int> gCrashReportWritten{0};
// These hold the caller's pointers, not copies, so strings given to InstallCrashGuard must stay
// valid until a crash may be reported.
const char* gCrashGuardWhere = "Main Thread";
const char* gCrashGuardReportName = "Crash.log";

// Static storage keeps the large buffers off the stack, which may be almost used up when a stack
// overflow is reported. The text buffer holds one formatted piece at a time, so writers must not
// run concurrently.
char gReportTextBuffer[1025];
char gReportPath[4096 + 256];
char gProgramName[256];
constexpr int kMaxReportModules = 512;
PlatModuleRecord gReportModules[kMaxReportModules];

// The names carry their own article because the report puts them straight after "caused".
struct ExceptionNameRow {
    uint32_t code;
    const char* name;
};

constexpr ExceptionNameRow kExceptionNames[] = {
    {0x40010005, "a Control-C"},
    {0x40010008, "a Control-Break"},
    {0x80000002, "a Datatype Misalignment"},
    {0x80000003, "a Breakpoint"},
    {0xC0000005, "an Access Violation"},
    {0xC0000006, "an In Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Noncontinuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "a KvArray Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failed"},
    {0xE06D7363, "a Microsoft C++ Exception"},
};

constexpr uint32_t kAccessViolationCode = 0xC0000005;

// Copies at most `limit` characters of `text` into `dst` (room for limit + 1).
void CopyReportText(char* dst, const char* text, size_t limit) {
    // Null text counts as empty, and the result is terminated in each case; longer text is cut
    // without notice.
    size_t n = 0;
    while (text && text[n] && n < limit) {
        dst[n] = text[n];
        ++n;
    }
    dst[n] = '\0';
}

// An absolute report name is used as it is; otherwise the report goes beside the executable.
// "/opt/game/run" with "Crash.log" has a folder part of 10 characters and gives
// "/opt/game/Crash.log". exePath must not be null, since the folder length is a pointer difference
// within it.
void BuildReportPath(const char* exePath, const char* reportName) {
    if (reportName[0] == '/') {
        CopyReportText(gReportPath, reportName, sizeof gReportPath - 1);
        return;
    }
    size_t folder = static_cast<size_t>(GetFilePart(exePath) - exePath);
    // A folder of up to 4096 characters, 254 of name and the terminator fit in the 4352 bytes. A
    // longer folder is dropped, which leaves a path relative to the working directory.
    if (folder > sizeof gReportPath - 256) {
        folder = 0;
    }
    std::memcpy(gReportPath, exePath, folder);
    CopyReportText(gReportPath + folder, reportName, 254);
}

void BuildProgramName(const char* exePath) {
    CopyReportText(gProgramName, GetFilePart(exePath), sizeof gProgramName - 1);
    // Only the last extension goes: "game.x86.exe" becomes "game.x86", and a name without a dot
    // stays whole.
    char* dot = std::strrchr(gProgramName, '.');
    if (dot) {
        *dot = '\0';
    }
}

void CrashGuardCallback(const PlatCrashInfo& info) {
    WriteCrashReport(info, gCrashGuardWhere, gCrashGuardReportName);
}

} // namespace

void WriteReportText(int fd, const char* format, ...) {
    // A negative descriptor makes the call a no-op, so the section writers need no check of their
    // own.
    if (fd < 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    size_t n = PlatSafeFormatV(gReportTextBuffer, sizeof gReportTextBuffer, format, args);
    va_end(args);
    PlatSafeWrite(fd, gReportTextBuffer, n);
}

// Translates the platform's crash cause to the Windows-style code that kExceptionNames is keyed
// by. An unknown cause gives 0, which has no row there, so GetExceptionName answers with its
// fallback text.
uint32_t GetExceptionCode(PlatCrashCause cause) {
    switch (cause) {
    case PlatCrashCause::kAccessViolation:
        return 0xC0000005;
    case PlatCrashCause::kInPageError:
        return 0xC0000006;
    case PlatCrashCause::kMisalignment:
        return 0x80000002;
    case PlatCrashCause::kStackOverflow:
        return 0xC00000FD;
    case PlatCrashCause::kIllegalInstruction:
        return 0xC000001D;
    case PlatCrashCause::kPrivilegedInstruction:
        return 0xC0000096;
    case PlatCrashCause::kIntegerDivideByZero:
        return 0xC0000094;
    case PlatCrashCause::kIntegerOverflow:
        return 0xC0000095;
    case PlatCrashCause::kFloatDivideByZero:
        return 0xC000008E;
    case PlatCrashCause::kFloatOverflow:
        return 0xC0000091;
    case PlatCrashCause::kFloatUnderflow:
        return 0xC0000093;
    case PlatCrashCause::kFloatInexact:
        return 0xC000008F;
    case PlatCrashCause::kFloatInvalid:
        return 0xC0000090;
    case PlatCrashCause::kFloatSubscript:
        return 0xC000008C;
    case PlatCrashCause::kBreakpoint:
        return 0x80000003;
    case PlatCrashCause::kAbort:
        // The runtime gave up (failed assertion, corrupted heap): nothing can continue.
        return 0xC0000025;
    case PlatCrashCause::kUncaughtException:
        return 0xE06D7363;
    case PlatCrashCause::kUnknown:
        break;
    }
    return 0;
}

const char* GetExceptionName(uint32_t code) {
    for (const ExceptionNameRow& row : kExceptionNames) {
        if (row.code == code) {
            return row.name;
        }
    }
    return "Unknown exception type";
}

// Both slash styles separate folders. The result points into path itself, which lets
// BuildReportPath subtract the two; a path ending in a separator gives an empty name.
const char* GetFilePart(const char* path) {
    if (!path) {
        return "";
    }
    const char* part = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') {
            part = p + 1;
        }
    }
    return part;
}

bool FormatFileTime(char* out, size_t cap, int64_t unixSeconds) {
    // Emptied first, so a caller that ignores a false result, as WriteSystemSummary does, prints
    // an empty string and not stray bytes.
    if (cap > 0) {
        out[0] = '\0';
    }
    PlatCivilTime t = PlatCivilFromSeconds(unixSeconds + PlatGetCrashFacts().utcOffsetSeconds);
    // The report keeps the packed date form: years 1980 to 2107, seconds in steps of two.
    if (t.year < 1980 || t.year > 2107) {
        return false;
    }
    // Clearing the lowest bit rounds the seconds down to an even number, so 14:05:37 prints as
    // 14:05:36.
    PlatSafeFormat(out, cap, "%d/%d/%d %02d:%02d:%02d", t.month, t.day, t.year, t.hour, t.minute,
                   t.second & ~1);
    return true;
}

void WriteSystemSummary(int fd) {
    const PlatCrashFacts& facts = PlatGetCrashFacts();
    char when[64];
    FormatFileTime(when, sizeof when, PlatSafeNow());
    WriteReportText(fd, "Error occurred at %s.\r\n", when);
    WriteReportText(fd, "%s, run by %s.\r\n", facts.executablePath[0] ? facts.executablePath : "Unknown",
                    facts.userName[0] ? facts.userName : "Unknown");
    WriteReportText(fd, "%d processor(s), type %d.\r\n", facts.processorCount, facts.processorType);
    // Rounds up to whole units of 2^20 bytes: exactly 512 of them prints 512, and one byte more
    // prints 513.
    WriteReportText(fd, "%llu MBytes physical memory.\r\n",
                    static_cast<unsigned long long>((facts.physicalMemoryBytes + 0xFFFFF) >> 20));
}

// Fills all the text fields whatever is found, so the caller can print them unchecked. The fields
// need room for the limits used here plus a terminator.
void DescribeCodeAddress(uintptr_t address, CodeAddressInfo& record) {
    std::memset(&record, 0, sizeof record);
    record.address = address;
    PlatAddressInfo info;
    bool known = PlatSafeDescribeAddress(address, info);
    if (known && info.modulePath) {
        CopyReportText(record.module, GetFilePart(info.modulePath), 63);
        // The separator is added after the cut at 63 characters, so module must hold at least 66
        // bytes with the terminator.
        std::strcat(record.module, "! ");
    } else {
        CopyReportText(record.module, "<no module>", 63);
    }
    CopyReportText(record.symbol, known && info.symbolName ? info.symbolName : "<no symbol>", 127);
    // Line tables are not read here: the symbol and module are what a crash handler can find safely.
    CopyReportText(record.file, "<no file>", 254);
    CopyReportText(record.line, "<no line>", 31);
}

void WriteStackTrace(int fd, const PlatCrashInfo& info) {
    WriteReportText(fd, "\r\n\r\nStack trace:\r\n");
    // A negative count or a null frame array means that no trace was taken. A count of zero is
    // different: just the heading is written.
    if (info.frameCount < 0 || !info.frames) {
        WriteReportText(fd, "Could not initialize symbol engine!\r\n");
        return;
    }
    int count = info.frameCount < kPlatCrashMaxFrames ? info.frameCount : kPlatCrashMaxFrames;
    CodeAddressInfo record;
    for (int i = 0; i < count; ++i) {
        uintptr_t pc = info.frames[i];
        // Outer frames hold return addresses, which may already lie past the calling function.
        DescribeCodeAddress(i > 0 && pc > 0 ? pc - 1 : pc, record);
        // Prints the frame's address as captured; only the lookup used the address one lower. This
        // matters when a call is the last instruction of a function, as its return address then
        // belongs to whatever follows.
        WriteReportText(fd, "%8.8lX: %s%s, %s, %s\r\n", static_cast<unsigned long>(pc), record.module,
                        record.symbol, record.file, record.line);
    }
}

void WriteModuleLine(int fd, const PlatModuleRecord& module) {
    if (!module.path || !module.path[0]) {
        return;
    }
    unsigned char magic[4];
    // Reading through the platform call lets an unreadable base skip the module instead of
    // faulting again. The literal is split because "\x7fELF" in one piece would take the E as
    // another hex digit.
    if (!PlatSafeReadMemory(module.base, magic, sizeof magic) || std::memcmp(magic,
                                                                             "\x7f"
                                                                             "ELF",
                                                                             4) != 0) {
        return;
    }
    uint64_t size = 0;
    int64_t modified = 0;
    char date[96] = "";
    if (PlatSafeFileInfo(module.path, size, modified)) {
        char when[64];
        if (FormatFileTime(when, sizeof when, modified)) {
            PlatSafeFormat(date, sizeof date, " - file date is %s", when);
        }
    } else {
        // Drops whatever the failed call may have left in size; the line is still written, with 0
        // bytes and no date.
        size = 0;
    }
    WriteReportText(fd, "%s, loaded at 0x%08lx - %llu bytes - %08x%s\r\n", module.path,
                    static_cast<unsigned long>(module.base), static_cast<unsigned long long>(size),
                    module.stamp, date);
}

void WriteModuleList(int fd) {
    WriteReportText(fd, "\r\n\tModule list: names, addresses, sizes, time stamps and file times:\r\n");
    // The fixed array bounds the list, so modules beyond kMaxReportModules do not appear in the
    // report.
    int count = PlatSafeListModules(gReportModules, kMaxReportModules);
    for (int i = 0; i < count; ++i) {
        WriteModuleLine(fd, gReportModules[i]);
    }
}

// Each path returns kCrashContinueSearch, so writing a report never claims to have handled the
// crash.
int WriteCrashReport(const PlatCrashInfo& info, const char* where, const char* reportName) {
    if (gCrashReportWritten.exchange(1) != 0) {
        return kCrashContinueSearch;
    }
    const PlatCrashFacts& facts = PlatGetCrashFacts();
    BuildProgramName(facts.executablePath);
    BuildReportPath(facts.executablePath, reportName ? reportName : "Crash.log");

    int fd = PlatSafeCreateFile(gReportPath);
    // The flag stays set after this failure, so a later crash does not try again.
    if (fd < 0) {
        PlatDebugOutput("Error creating exception report\n");
        return kCrashContinueSearch;
    }

    const PlatCrashRegisters& r = info.registers;
    uint32_t code = GetExceptionCode(info.cause);
    const char* faultModule = "Unknown";
    PlatAddressInfo faultAt;
    if (PlatSafeDescribeAddress(info.instructionAddress, faultAt) && faultAt.modulePath) {
        faultModule = GetFilePart(faultAt.modulePath);
    }
    WriteReportText(fd, "%s caused %s in module %s at %04x:%08lx.\r\n", gProgramName, GetExceptionName(code),
                    faultModule, r.cs, static_cast<unsigned long>(info.instructionAddress));
    WriteReportText(fd, "Exception handler called in %s.\r\n", where ? where : "");
    WriteSystemSummary(fd);
    // The address line needs both the matching code and hasAccess, since other causes have no
    // access address to show.
    if (code == kAccessViolationCode && info.hasAccess) {
        WriteReportText(fd, "%s location %08lx caused an access violation.\r\n",
                        info.accessWrite ? "Write to" : "Read from",
                        static_cast<unsigned long>(info.accessAddress));
    }
    WriteReportText(fd, "\r\n");

    WriteReportText(fd, "Registers:\r\n");
    WriteReportText(fd, "EAX=%08lx CS=%04x EIP=%08lx EFLGS=%08lx\r\n", static_cast<unsigned long>(r.ax), r.cs,
                    static_cast<unsigned long>(r.ip), static_cast<unsigned long>(r.flags));
    WriteReportText(fd, "EBX=%08lx SS=%04x ESP=%08lx EBP=%08lx\r\n", static_cast<unsigned long>(r.bx), r.ss,
                    static_cast<unsigned long>(r.sp), static_cast<unsigned long>(r.bp));
    WriteReportText(fd, "ECX=%08lx DS=%04x ESI=%08lx FS=%04x\r\n", static_cast<unsigned long>(r.cx), r.ds,
                    static_cast<unsigned long>(r.si), r.fs);
    WriteReportText(fd, "EDX=%08lx ES=%04x EDI=%08lx GS=%04x\r\n", static_cast<unsigned long>(r.dx), r.es,
                    static_cast<unsigned long>(r.di), r.gs);

    WriteReportText(fd, "Bytes at CS:EIP:\r\n");
    for (uintptr_t i = 0; i < 16; ++i) {
        unsigned char byte = 0;
        if (PlatSafeReadMemory(info.instructionAddress + i, &byte, 1)) {
            WriteReportText(fd, "%02x ", byte);
        } else {
            WriteReportText(fd, "?? ");
        }
    }

    WriteStackTrace(fd, info);
    WriteModuleList(fd);
    PlatSafeClose(fd);
    return kCrashContinueSearch;
}

// Null arguments select the defaults. The labels are stored before the handler is registered, so a
// crash straight afterwards already sees them. A later call replaces both labels but does not
// allow a second report.
bool InstallCrashGuard(const char* where, const char* reportName) {
    gCrashGuardWhere = where ? where : "Main Thread";
    gCrashGuardReportName = reportName ? reportName : "Crash.log";
    return PlatInstallCrashHandler(&CrashGuardCallback);
}
