/*
 * Builds configuration texts from made-up processors, memory sizes and system versions, and
 * compares the logged block line by line. A small record stands in for the processor by answering
 * the identification calls, so the results do not depend on the host. The last test uses the real
 * machine with a fake clock and checks what can be known in advance.
 */
#include "foundation/system/system_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/system/cpu_info.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

// Acts as both the data and the context of the probe callbacks. Build passes its own address, so
// the record has to be alive while KvCPUInfo is asking it.
struct SystemInfoCpu {
    const char* vendor; // null: no identification instruction
    uint32_t signature;
    uint32_t clockMHz;

    static bool Cpuid(uint32_t function, PlatCpuidRegisters& out, void* self) {
        auto* cpu = static_cast<SystemInfoCpu*>(self);
        out = PlatCpuidRegisters{};
        if (!cpu->vendor) {
            return false;
        }
        // Function 0 gives the highest function supported, here 1, and the vendor's twelve
        // characters in the register order ebx, edx, ecx. Another order would scramble the name.
        if (function == 0) {
            out.eax = 1;
            std::memcpy(&out.ebx, cpu->vendor, 4);
            std::memcpy(&out.edx, cpu->vendor + 4, 4);
            std::memcpy(&out.ecx, cpu->vendor + 8, 4);
        } else if (function == 1) {
            out.eax = cpu->signature;
            // Bit 4 of edx is the processor's flag for a time stamp counter.
            out.edx = 1u << 4;
        }
        return true;
    }
    static uint32_t Clock(void* self) { return static_cast<SystemInfoCpu*>(self)->clockMHz; }
    KvCPUInfo Build() { return KvCPUInfo(KvCPUProbe{&Cpuid, nullptr, &Clock, this}); }
};

TEST(SystemInfo, ConfigurationBlockFromTabledRecords) {
    struct Case {
        SystemInfoCpu cpu;
        uint64_t memoryBytes;
        PlatOsVersion os;
        std::vector<std::string> lines;
    };
    const uint64_t mb = 1u << 20;
    // The clock text need not equal the injected figure: 1801 shows as 1800 and 1202 as 1203,
    // while 2000 stays. Memory is whole megabytes plus one, so 511.9 MB gives 511 + 1 = 512 and
    // zero bytes gives 1.
    std::vector<Case> cases = {
        {{"GenuineIntel", 0xF27, 1801},
         512 * mb, // exactly 512 MB reads one more
         {"Linux", 6, 1, "18-amd64", 0},
         {"***** User's system configuration ***** \n", "      CPU: GenuineIntel 1800 MHz Recent Intel\n",
          "      RAM: 513 MB\n", "      O/S: Linux 6.1 18-amd64 build 0\n"}},
        {{"AuthenticAMD", 0x642, 1202},
         512 * mb - mb / 10, // 511.9 MB
         {"Linux", 5, 15, "", 131},
         {"***** User's system configuration ***** \n", "      CPU: AuthenticAMD 1203 MHz Athlon\n",
          "      RAM: 512 MB\n", "      O/S: Linux 5.15  build 131\n"}},
        {{nullptr, 0, 0},
         24ull * 1024 * mb,
         {"Linux", 6, 18, "fc-v1782", 70000}, // the build keeps its low 16 bits
         {"***** User's system configuration ***** \n", "      CPU: UnknownVendr 0 MHz Unknown Processor\n",
          "      RAM: 24577 MB\n", "      O/S: Linux 6.18 fc-v1782 build 4464\n"}},
        {{"CentaurHauls", 0x6A0, 2000},
         0,
         PlatOsVersion{}, // the version could not be read
         {"***** User's system configuration ***** \n",
          "      CPU: CentaurHauls 2000 MHz Unknown Processor\n", "      RAM: 1 MB\n",
          "      O/S: Unknown 0.0  build 0\n"}},
    };
    for (Case& c : cases) {
        KvCPUInfo cpu = c.cpu.Build();
        KvSystemInfo info(cpu, c.memoryBytes, c.os);
        // Capturing starts after the records are built, so the comparison sees just the lines
        // LogConfiguration writes.
        TsLogCapture capture;
        info.LogConfiguration();
        EXPECT_EQ(capture.Messages(), c.lines);
    }
}

TEST(SystemInfo, NothingIsWrittenWithoutALog) {
    SystemInfoCpu source{"GenuineIntel", 0xF27, 1800};
    KvCPUInfo cpu = source.Build();
    KvSystemInfo info(cpu, 1u << 30, PlatOsVersion{"Linux", 6, 1, "", 0});
    info.LogConfiguration(); // no log exists: dropped, no crash
    EXPECT_EQ(info.mClock, "1800 MHz");
    EXPECT_EQ(info.mMemory, "1025 MB");
}

// The instance is built once per process, so the fake clock and the log capture both have to exist
// before the first GetInstance call here. The clock then decides the 3000 MHz, and a failed
// version read would show up in the capture.
TEST(SystemInfo, ThisMachineWithAnInjectedClock) {
    TsFakeTimeSource clock(0, 3000000000ull);
    clock.SetStepPerRead(1000000);
    TsLogCapture capture;
    const KvSystemInfo& info = KvSystemInfo::GetInstance();
    EXPECT_EQ(&info, &KvSystemInfo::GetInstance());
    EXPECT_EQ(info.mProcessor, KvCPUInfo::GetInstance().mVendor);
    if (KvCPUInfo::GetInstance().mHasTimeStampCounter) {
        EXPECT_EQ(info.mClock, "3000 MHz");
    }
    EXPECT_EQ(info.mMemory, std::to_string((PlatGetPhysicalMemoryBytes() >> 20) + 1) + " MB");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(info.mOperatingSystem.rfind("Linux ", 0), 0u) << info.mOperatingSystem;
    EXPECT_FALSE(capture.Contains("Could not get version info"));
}

} // namespace
