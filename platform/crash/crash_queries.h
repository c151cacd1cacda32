#pragma once

#include <cstddef>
#include <cstdint>

// What a crash report asks of the system, answered without allocating memory or taking the
// locks that a crashed thread may hold. The facts that need either are gathered beforehand by
// PlatPrepareCrashQueries, which the crash handler's installation calls.

struct PlatCrashFacts {
    char executablePath[4096]; // empty when unreadable
    char userName[201];        // empty when unknown
    int processorCount;
    int processorType; // ELF machine number
    uint64_t physicalMemoryBytes;
    long utcOffsetSeconds; // local time minus UTC at preparation
    bool prepared;
};

// Gathers the facts, loads the unwinder, opens the memory probe. Call on a normal thread
// context; calling it again refreshes the facts.
void PlatPrepareCrashQueries();
const PlatCrashFacts& PlatGetCrashFacts();

// Copies n bytes from `address` of this process; false (and `out` untouched) when any of them
// cannot be read.
bool PlatSafeReadMemory(uintptr_t address, void* out, size_t n);

struct PlatAddressInfo {
    const char* modulePath; // null when no loaded module holds the address
    uintptr_t moduleBase;
    const char* symbolName; // null when the module exports no symbol there
    uintptr_t symbolAddress;
};
// Looks the address up among the loaded modules and their exported symbols.
bool PlatSafeDescribeAddress(uintptr_t address, PlatAddressInfo& info);

struct PlatModuleRecord {
    const char* path; // never null; empty for a module without a name
    uintptr_t base;   // lowest loaded address
    uint32_t stamp;   // first four bytes of the build id, 0 without one
};
// Fills up to `max` records of the loaded modules, in ascending order of base; returns the count.
int PlatSafeListModules(PlatModuleRecord* out, int max);

// Size and last-write time (seconds since 1970, UTC) of a file; false when it cannot be read.
bool PlatSafeFileInfo(const char* path, uint64_t& size, int64_t& modifiedSeconds);

// Seconds since 1970, UTC.
int64_t PlatSafeNow();

struct PlatCivilTime {
    int year, month, day, hour, minute, second;
};
// Splits seconds since 1970 into a calendar date and time of day (no time zone applied).
PlatCivilTime PlatCivilFromSeconds(int64_t seconds);

// Opens (creating or truncating) a file for writing; -1 on failure. PlatSafeClose syncs it to
// disk before closing, so the text survives the process's end.
int PlatSafeCreateFile(const char* path);
void PlatSafeClose(int fd);
