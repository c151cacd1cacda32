#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/crash/crash_handler.h"
#include "platform/crash/crash_queries.h"

// "Crash.log": the text report of the fatal fault that ends the process, written once per
// process. Everything here may run inside a fatal-signal handler, so it formats into static
// buffers and writes with plain system calls; nothing allocates or locks.

// What the report's caller hands back to the platform: let the fault go on to the system.
constexpr int kCrashContinueSearch = 0;

// Writes the report for `info` into `reportName`, which lies beside the executable unless it is
// an absolute path; `where` names the guarded thread. Only the first call in a process writes
// anything. Always returns kCrashContinueSearch.
int WriteCrashReport(const PlatCrashInfo& info, const char* where, const char* reportName);

// Installs the process's crash guard: faults on the calling (main) thread write the report with
// the given place text and file name. Start-up calls it first thing.
bool InstallCrashGuard(const char* where = "Main Thread", const char* reportName = "Crash.log");

// The report's parts, in the order the report uses them.
struct CodeAddressInfo {
    uintptr_t address;
    char module[66];  // module file name (63 characters at most) and "! "
    char symbol[128]; // 127 characters at most
    char file[255];
    char line[32];
};

// Formats (see PlatSafeFormat) at most 1024 characters and writes them; a negative fd writes
// nothing.
void WriteReportText(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The exception code of a platform cause, in the code space of the exception-name table.
uint32_t GetExceptionCode(PlatCrashCause cause);
const char* GetExceptionName(uint32_t code);
// The part of a path after its last separator ('/' or '\'); the whole path when it has none.
const char* GetFilePart(const char* path);
// "month/day/year hh:mm:ss" in local time, seconds rounded down to even; empty and false for a
// time before 1980 or after 2107.
bool FormatFileTime(char* out, size_t cap, int64_t unixSeconds);
void WriteSystemSummary(int fd);
void WriteStackTrace(int fd, const PlatCrashInfo& info);
void DescribeCodeAddress(uintptr_t address, CodeAddressInfo& record);
void WriteModuleList(int fd);
void WriteModuleLine(int fd, const PlatModuleRecord& module);
