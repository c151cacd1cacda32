/*
 * Gathers the system facts a crash report needs ahead of time, keeps them in static storage, and
 * later answers questions about memory, modules, files and time through system calls, the loader's
 * tables and plain arithmetic. PlatPrepareCrashQueries has to run first: it stores the executable
 * path and base address with which the module lookups name the main program, and opens the pipe
 * that backs up the memory reads. Path and symbol pointers in the answers are not copies; they
 * point into the loader's data or the stored facts.
 */
#include "platform/crash/crash_queries.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/system/system_info.h"

namespace {

PlatCrashFacts gCrashFacts{};
// Fallback probe for kernels that refuse reading our own memory through process_vm_readv:
// write(2) from an unreadable address fails with EFAULT instead of faulting.
int gProbePipe[2] = {-1, -1};
// Where the main program is loaded; the loader names it by the command that started it, so
// lookups there answer with the full executable path instead.
uintptr_t gMainModuleBase = 0;

// `cap` must be at least 1, since cap - 1 would wrap on zero. Longer text is cut to leave room for
// the terminator: the 201-byte userName keeps at most 200 characters.
void CopyCrashText(char* dst, size_t cap, const std::string& text) {
    size_t n = text.size() < cap - 1 ? text.size() : cap - 1;
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// Each chunk is read back before the next is written, so the pipe never has to hold more than 64
// bytes; 100 bytes go as 64 and then 36.
bool ReadThroughProbePipe(uintptr_t address, void* out, size_t n) {
    if (gProbePipe[1] < 0) {
        return false;
    }
    char scratch[64];
    auto* dst = static_cast<char*>(out);
    while (n > 0) {
        size_t chunk = n < sizeof scratch ? n : sizeof scratch;
        ssize_t written = write(gProbePipe[1], reinterpret_cast<const void*>(address), chunk);
        if (written != static_cast<ssize_t>(chunk)) {
            return false;
        }
        if (read(gProbePipe[0], scratch, chunk) != static_cast<ssize_t>(chunk)) {
            return false;
        }
        std::memcpy(dst, scratch, chunk);
        dst += chunk;
        address += chunk;
        n -= chunk;
    }
    return true;
}

struct ModuleWalk {
    PlatModuleRecord* out;
    int max;
    int count;
};

// Walks the note segments as mapped in memory. Names and descriptors are padded to four bytes, so
// a length of 5 takes up 8, and an entry that would pass the segment's end stops the walk of that
// segment.
uint32_t BuildIdStamp(const dl_phdr_info* info) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) {
            continue;
        }
        uintptr_t p = info->dlpi_addr + ph.p_vaddr;
        uintptr_t end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
            uintptr_t name = p + sizeof(ElfW(Nhdr));
            uintptr_t desc = name + ((note->n_namesz + 3u) & ~3u);
            uintptr_t next = desc + ((note->n_descsz + 3u) & ~3u);
            if (next > end) {
                break;
            }
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && note->n_descsz >= 4 &&
                std::memcmp(reinterpret_cast<const void*>(name), "GNU", 4) == 0) {
                // Most significant byte first, so bytes 12 34 56 78 give 0x12345678.
                const auto* bytes = reinterpret_cast<const uint8_t*>(desc);
                return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
                       bytes[3];
            }
            p = next;
        }
    }
    return 0;
}

int CollectModule(dl_phdr_info* info, size_t, void* data) {
    auto* walk = static_cast<ModuleWalk*>(data);
    // A non-zero return ends the dl_iterate_phdr walk; zero moves on to the next module.
    if (walk->count >= walk->max) {
        return 1;
    }
    bool found = false;
    uintptr_t lowest = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (!found || ph.p_vaddr < lowest)) {
            lowest = ph.p_vaddr;
            found = true;
        }
    }
    if (!found) {
        return 0;
    }
    const char* path = info->dlpi_name ? info->dlpi_name : "";
    // The loader leaves the main program unnamed.
    if (!*path && walk->count == 0) {
        path = gCrashFacts.executablePath;
    }
    PlatModuleRecord record{path, info->dlpi_addr + lowest, BuildIdStamp(info)};
    int i = walk->count++;
    // Insertion sort by base: with 0x5000 and 0x9000 stored, 0x7000 moves 0x9000 up one slot and
    // takes its place.
    while (i > 0 && walk->out[i - 1].base > record.base) {
        walk->out[i] = walk->out[i - 1];
        --i;
    }
    walk->out[i] = record;
    return 0;
}

} // namespace

void PlatPrepareCrashQueries() {
    CopyCrashText(gCrashFacts.executablePath, sizeof gCrashFacts.executablePath, PlatGetExecutablePath());
    CopyCrashText(gCrashFacts.userName, sizeof gCrashFacts.userName, PlatGetUserName());
    gCrashFacts.processorCount = PlatGetProcessorCount();
    gCrashFacts.processorType = PlatGetProcessorArchitecture();
    gCrashFacts.physicalMemoryBytes = PlatGetPhysicalMemoryBytes();
    // localtime_r is not required to load the time zone settings itself.
    tzset();
    time_t now = time(nullptr);
    tm local{};
    gCrashFacts.utcOffsetSeconds = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
    // The first backtrace loads the unwinder library, which allocates: never let that happen
    // inside a signal handler.
    void* frames[4];
    backtrace(frames, 4);
    PlatModuleRecord first;
    // The loader reports the main program first, so a list limited to one record holds just that.
    gMainModuleBase = PlatSafeListModules(&first, 1) == 1 ? first.base : 0;
    // A pipe from an earlier call is kept. Non-blocking ends make a probe fail rather than hang.
    if (gProbePipe[0] < 0 && pipe2(gProbePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gProbePipe[0] = gProbePipe[1] = -1;
    }
    gCrashFacts.prepared = true;
}

const PlatCrashFacts& PlatGetCrashFacts() {
    return gCrashFacts;
}

bool PlatSafeReadMemory(uintptr_t address, void* out, size_t n) {
    if (n == 0) {
        return true;
    }
    iovec local{out, n};
    iovec remote{reinterpret_cast<void*>(address), n};
    ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got == static_cast<ssize_t>(n)) {
        return true;
    }
    // A short count or EFAULT is an answer about the address; other errors mean the call itself
    // did not work, and the pipe is tried instead.
    if (got >= 0 || errno == EFAULT) {
        return false;
    }
    return ReadThroughProbePipe(address, out, n);
}

bool PlatSafeDescribeAddress(uintptr_t address, PlatAddressInfo& info) {
    info = PlatAddressInfo{nullptr, 0, nullptr, 0};
    Dl_info dl{};
    if (dladdr(reinterpret_cast<void*>(address), &dl) == 0) {
        return false;
    }
    info.modulePath = dl.dli_fname;
    info.moduleBase = reinterpret_cast<uintptr_t>(dl.dli_fbase);
    info.symbolName = dl.dli_sname;
    info.symbolAddress = reinterpret_cast<uintptr_t>(dl.dli_saddr);
    if (info.modulePath && (!*info.modulePath || (gMainModuleBase && info.moduleBase == gMainModuleBase))) {
        info.modulePath = gCrashFacts.executablePath;
    }
    return true;
}

int PlatSafeListModules(PlatModuleRecord* out, int max) {
    ModuleWalk walk{out, max, 0};
    if (max > 0) {
        dl_iterate_phdr(&CollectModule, &walk);
    }
    return walk.count;
}

bool PlatSafeFileInfo(const char* path, uint64_t& size, int64_t& modifiedSeconds) {
    // On failure `size` and `modifiedSeconds` keep the values the caller had in them.
    struct stat st {};
    if (!path || !*path || stat(path, &st) != 0) {
        return false;
    }
    size = static_cast<uint64_t>(st.st_size);
    modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    return true;
}

int64_t PlatSafeNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

PlatCivilTime PlatCivilFromSeconds(int64_t seconds) {
    // Division truncates towards zero, so times before 1970 need a correction: -1 gives day 0 and
    // rest -1, which becomes day -1 and rest 86399, or 23:59:59 on 1969-12-31.
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to a proleptic Gregorian date, counted in 400-year eras from 0000-03-01.
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    // Day 0 as an example: z = 719468 lies in era 4 with doe = 135080, which gives yoe = 369, doy
    // = 306 and mp = 10, hence day 1, month 1 and year 369 + 1600 + 1 = 1970. The final 1 is there
    // because these years start in March, so January and February fall in the next calendar year.
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    PlatCivilTime t;
    t.year = static_cast<int>(year);
    t.month = static_cast<int>(month);
    t.day = static_cast<int>(day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

int PlatSafeCreateFile(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

void PlatSafeClose(int fd) {
    // A failed open can be passed straight in, as negative descriptors are ignored.
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}
