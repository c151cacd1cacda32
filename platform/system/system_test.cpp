/*
 * Checks the cycle-rate arithmetic, the clock measurement, processor identification, release
 * parsing and the live system queries. The arithmetic and parsing run from tables of exact
 * results, while the measurement runs on replaced time sources so its outcome does not depend on
 * the host's speed. The identification and system queries ask the real machine, so they assert
 * only loose bounds or facts that hold on any supported host.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/system/cpu.h"
#include "platform/system/system_info.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

TEST(PlatCpuClock, RateFromCountsUsesTheWholeDifference) {
    struct Case {
        uint64_t c0;
        uint64_t c1;
        uint64_t ns;
        uint32_t mhz;
    };
    // Half the interval is added before dividing, so 1800.5 goes up to 1801 and anything just
    // below it stays at 1800. The row that crosses 2^32 divides 4805000000 ticks by 1.001 seconds,
    // about 4800.2, which also shows that the real interval is used and not a nominal second.
    const std::vector<Case> cases = {
        {0, 1800000000ull, 1000000000ull, 1800},
        {0, 1800499999ull, 1000000000ull, 1800}, // rounds to nearest
        {0, 1800500000ull, 1000000000ull, 1801},
        {0, 45012500ull, 25000000ull, 1801}, // a 25 ms window: 1800.5 ticks per microsecond
        {0, 45012499ull, 25000000ull, 1800},
        // 5 GHz over one second: 5e9 ticks, more than 2^32; a 32-bit difference would read 705 MHz.
        {0, 5000000000ull, 1000000000ull, 5000},
        // The counter crosses 2^32 during the interval.
        {0xFFFFFF00ull, 0xFFFFFF00ull + 4805000000ull, 1001000000ull, 4800},
        {123, 123, 1000000000ull, 0},
        {0, 1000, 0, 0}, // no interval: no rate rather than a division by zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlatCpuClockMHzFromCounts(c.c0, c.c1, c.ns), c.mhz) << c.c0 << " " << c.c1 << " " << c.ns;
    }
}

TEST(PlatCpuClock, MeasuresAFiveGigahertzCounterWithinAFewMillisecondsWithoutSleeping) {
    // Start-up waits for this: the window is short and is not slept through.
    TsFakeTimeSource clock(0, 5000000000ull, 0xFFFFFF00ull);
    // With 1000 ns per reading, the 1 ms window fills after about a thousand readings, far below
    // the limit of a million that ends the wait on a stuck clock.
    clock.SetStepPerRead(1000);
    EXPECT_EQ(PlatMeasureCpuClockMHz(), 5000u);
    EXPECT_EQ(clock.SleptMs(), 0u);
    // The bounds are loose around the 1 ms window, so its length can be tuned a little without
    // touching this test.
    EXPECT_GE(clock.Nanoseconds(), 500000u);
    EXPECT_LE(clock.Nanoseconds(), 5000000u);
}

TEST(PlatCpuClock, TheTimeSpentReadingTheClocksIsPartOfTheWindow) {
    // Each clock reading costs 1 ms: the window then spans the sleep and one reading.
    TsFakeTimeSource clock(0, 2400000000ull);
    clock.SetStepPerRead(1000000);
    EXPECT_EQ(PlatMeasureCpuClockMHz(), 2400u);
}

TEST(PlatCpuClock, AClockThatDoesNotMoveGivesNoRate) {
    PlatTimeSource stuck;
    // The start and end readings are both 7, so the measurement runs through all its permitted
    // readings and returns 0 before dividing by an empty interval. `cycles` stays null, so the
    // cycle counter is still the real one.
    stuck.nanoseconds = [](void*) -> uint64_t { return 7; };
    stuck.sleep = [](uint32_t, void*) {};
    const PlatTimeSource previous = PlatSetTimeSource(stuck);
    EXPECT_EQ(PlatMeasureCpuClockMHz(), 0u);
    // The source is global, so it must be put back or later tests would run on the stuck clock.
    PlatSetTimeSource(previous);
}

TEST(PlatCpuid, ReportsAVendorOnX86) {
    PlatCpuidRegisters regs;
#if defined(__x86_64__) || defined(__i386__)
    ASSERT_TRUE(PlatCpuid(0, regs));
    char vendor[13] = {};
    // The vendor text of function 0 lies in EBX, EDX, ECX, in that order, not in register-name
    // order. The thirteenth byte stays zero and ends the string for strlen.
    std::memcpy(vendor, &regs.ebx, 4);
    std::memcpy(vendor + 4, &regs.edx, 4);
    std::memcpy(vendor + 8, &regs.ecx, 4);
    EXPECT_EQ(std::strlen(vendor), 12u);
    EXPECT_GT(regs.eax, 0u);
    EXPECT_TRUE(PlatCpuSseUsable());
#else
    EXPECT_FALSE(PlatCpuid(0, regs));
#endif
}

TEST(PlatOsRelease, SplitsTheKernelRelease) {
    struct Case {
        const char* release;
        int major, minor, build;
        const char* extra;
    };
    // Missing numbers stay 0, as in "4.19" and "3". A release that starts with no digit goes whole
    // into `extra`, and a fourth number belongs there as well.
    const std::vector<Case> cases = {
        {"6.1.0-18-amd64", 6, 1, 0, "18-amd64"},
        {"6.18.44-fc-v1782", 6, 18, 44, "fc-v1782"},
        {"5.15.0", 5, 15, 0, ""},
        {"4.19", 4, 19, 0, ""},
        {"3", 3, 0, 0, ""},
        {"weird", 0, 0, 0, "weird"},
        {"", 0, 0, 0, ""},
        {"2.6.32.71+deb6", 2, 6, 32, "71+deb6"},
    };
    for (const Case& c : cases) {
        PlatOsVersion v = PlatParseOsRelease("Linux", c.release);
        EXPECT_EQ(v.name, "Linux");
        EXPECT_EQ(v.major, c.major) << c.release;
        EXPECT_EQ(v.minor, c.minor) << c.release;
        EXPECT_EQ(v.build, c.build) << c.release;
        EXPECT_EQ(v.extra, c.extra) << c.release;
    }
    // Null arguments are read as empty strings, not dereferenced.
    EXPECT_EQ(PlatParseOsRelease(nullptr, nullptr).name, "");
}

TEST(PlatSystemInfo, ThisMachineAnswersEveryQuery) {
    EXPECT_GT(PlatGetPhysicalMemoryBytes(), 1ull << 20);
    uint64_t inUse = PlatGetVirtualMemoryInUse();
    EXPECT_GT(inUse, 1ull << 20);
    std::vector<char> grow(64u << 20, 1); // a fresh 64 MB mapping shows in the virtual size
    // Half of the 64 MB is enough to pass, which leaves room for other memory being given back
    // between the two readings.
    EXPECT_GE(PlatGetVirtualMemoryInUse(), inUse + (32u << 20));
    EXPECT_GE(PlatGetProcessorCount(), 1);
    std::string exe = PlatGetExecutablePath();
    EXPECT_NE(exe.find("tess_platform_tests"), std::string::npos) << exe;
    PlatOsVersion os;
    std::string error;
    ASSERT_TRUE(PlatGetOsVersion(os, error));
    EXPECT_EQ(os.name, "Linux");
    EXPECT_GT(os.major, 0);
}

} // namespace
