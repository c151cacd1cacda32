/*
 * Answers questions about the machine and the running process from Linux calls and /proc. The
 * queries are independent of one another and report failure through their return value: zero, an
 * empty string or, for the processor count, one. Only the OS version query also hands back an
 * error text; it passes what uname reports to a separate parser, which can therefore be tested
 * with made-up releases.
 */
#include "platform/system/system_info.h"

#include <elf.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

uint64_t PlatGetPhysicalMemoryBytes() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) {
        return 0;
    }
    // totalram counts units of mem_unit bytes, so 4194304 units of 4096 make 16 GiB. Widening
    // before the multiplication keeps the product whole where long is 32 bits, and a unit of 0
    // counts as single bytes.
    return static_cast<uint64_t>(info.totalram) * (info.mem_unit ? info.mem_unit : 1u);
}

uint64_t PlatGetVirtualMemoryInUse() {
    // The memory log asks before and after every file a load reads: the status stays open, and
    // each reading is one call.
    static const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    // The static keeps a failed open too, so every later call then returns 0 without trying again.
    if (fd < 0) {
        return 0;
    }
    // The status text is a few kilobytes; VmSize stands near its start.
    char text[4096];
    // Reading at offset 0 makes the kernel produce current text each time without a seek; one byte
    // is held back for the terminator strstr needs.
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) {
        return 0;
    }
    text[n] = '\0';
    const char* line = strstr(text, "VmSize:");
    if (!line) {
        return 0;
    }
    const char* at = line + 7;
    while (*at == ' ' || *at == '\t') {
        ++at;
    }
    uint64_t kilobytes = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        kilobytes = kilobytes * 10 + static_cast<uint64_t>(*at - '0');
    }
    // The line is in units of 1024 bytes: "VmSize: 10240 kB" gives 10485760.
    return kilobytes * 1024;
}

int PlatGetProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int PlatGetProcessorArchitecture() {
#if defined(__x86_64__)
    return EM_X86_64;
#elif defined(__i386__)
    return EM_386;
#elif defined(__aarch64__)
    return EM_AARCH64;
#else
    return 0;
#endif
}

std::string PlatGetExecutablePath() {
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) {
        return std::string();
    }
    // readlink writes no terminator, so the length has to come from its result.
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string PlatGetUserName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with `found` null, so both are checked. The name points into
    // `buffer` and is copied out by the return.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
        return found->pw_name;
    }
    const char* env = std::getenv("USER");
    return env ? env : "";
}

PlatOsVersion PlatParseOsRelease(const char* name, const char* release) {
    PlatOsVersion version;
    version.name = name ? name : "";
    const char* p = release ? release : "";
    int* fields[3] = {&version.major, &version.minor, &version.build};
    for (int i = 0; i < 3; ++i) {
        if (*p < '0' || *p > '9') {
            break;
        }
        long value = 0;
        while (*p >= '0' && *p <= '9') {
            // Stops growing at nine digits, so the value fits an int; further digits are still
            // consumed and do not leak into `extra`.
            if (value < 100000000) {
                value = value * 10 + (*p - '0');
            }
            ++p;
        }
        *fields[i] = static_cast<int>(value);
        if (i < 2 && *p == '.') {
            ++p;
        } else {
            break;
        }
    }
    while (*p == '-' || *p == '+' || *p == '.' || *p == '_') {
        ++p;
    }
    version.extra = p;
    return version;
}

bool PlatGetOsVersion(PlatOsVersion& out, std::string& errorText) {
    utsname names{};
    if (uname(&names) != 0) {
        // errno is read before anything else can change it.
        errorText = std::strerror(errno);
        out = PlatOsVersion{};
        return false;
    }
    out = PlatParseOsRelease(names.sysname, names.release);
    return true;
}
