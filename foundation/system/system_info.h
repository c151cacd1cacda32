#pragma once

#include <cstdint>
#include <string>

#include "platform/system/system_info.h"

class KvCPUInfo;

// The five texts of the system configuration that start-up writes to the game log.
class KvSystemInfo {
public:
    // Built on the first call from the processor record, the physical memory and the system
    // version; logs when the version cannot be read.
    static const KvSystemInfo& GetInstance();

    KvSystemInfo(const KvCPUInfo& cpu, uint64_t physicalMemoryBytes, const PlatOsVersion& os);

    // Writes the "***** User's system configuration ***** " block, one message per line.
    void LogConfiguration() const;

    std::string mProcessor;       // vendor text
    std::string mModel;           // model name
    std::string mClock;           // "1800 MHz"
    std::string mMemory;          // "512 MB"
    std::string mOperatingSystem; // "Linux 6.1 18-amd64 build 0"
};
