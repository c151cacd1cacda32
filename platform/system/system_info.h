#pragma once

#include <cstdint>
#include <string>

// Total physical memory in bytes; 0 when the system does not say.
uint64_t PlatGetPhysicalMemoryBytes();

// Bytes of the process's address space in use (its virtual size); 0 when unreadable.
// Safe to call from a signal handler: it reads /proc with plain system calls only.
uint64_t PlatGetVirtualMemoryInUse();

// Online processors; at least 1.
int PlatGetProcessorCount();

// The processor architecture as its ELF machine number (62 on x86-64); 0 when unknown.
int PlatGetProcessorArchitecture();

// Full path of the running executable; empty when it cannot be read.
std::string PlatGetExecutablePath();

// The name of the user the process runs as; empty when unknown.
std::string PlatGetUserName();

struct PlatOsVersion {
    std::string name; // kernel name, "Linux"
    int major = 0;
    int minor = 0;
    std::string extra; // the release text after its version numbers, e.g. "18-amd64"
    int build = 0;     // the third version number
};

// Splits a kernel name and release ("Linux", "6.1.0-18-amd64") into a version record.
PlatOsVersion PlatParseOsRelease(const char* name, const char* release);

// False with the system's error text when the version cannot be read; `out` is then cleared.
bool PlatGetOsVersion(PlatOsVersion& out, std::string& errorText);
