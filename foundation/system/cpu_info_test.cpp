/*
 * Checks processor detection against made-up processors, each a table of register values served
 * through the same probe interface the real machine uses. MakeCpu and Signature build a table, its
 * Probe is handed to the constructor, and the resulting fields are compared with the expected
 * ones. The cases cover model names, the missing-cache test, feature flags, absent functions and
 * clock snapping. The last test uses the real identification registers but replaces the time
 * source, so its result does not depend on the machine's speed.
 */
#include "foundation/system/cpu_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testsupport/platform/fake_time_source.h"

namespace {

// A processor described by its identification registers.
struct CpuTable {
    // When false, every identification call fails, as on a processor without the instruction.
    bool present = true;
    bool sseUsable = true;
    uint32_t clockMHz = 0;
    // Counts the calls, so a test can tell a clock that was never measured from one that was
    // measured as 0.
    int clockMeasurements = 0;
    std::map<uint32_t, PlatCpuidRegisters> leaves;

    // The probe holds plain function pointers, so these callbacks are static and get their table
    // back through the context pointer.
    static bool Cpuid(uint32_t function, PlatCpuidRegisters& out, void* self) {
        auto* table = static_cast<CpuTable*>(self);
        if (!table->present) {
            return false;
        }
        auto it = table->leaves.find(function);
        // A function missing from the table still succeeds and reads as zeros. Tests therefore
        // list only the registers they care about.
        out = it == table->leaves.end() ? PlatCpuidRegisters{} : it->second;
        return true;
    }
    static bool Sse(void* self) { return static_cast<CpuTable*>(self)->sseUsable; }
    static uint32_t Clock(void* self) {
        auto* table = static_cast<CpuTable*>(self);
        ++table->clockMeasurements;
        return table->clockMHz;
    }
    // The probe points at this very table, so the table must outlive it, and the measurement count
    // appears in this object, not in a copy.
    KvCPUProbe Probe() { return KvCPUProbe{&Cpuid, &Sse, &Clock, this}; }
};

// The feature bits are spelled out again because the detection code keeps its own constants in an
// unnamed namespace.
constexpr uint32_t kTsc = 1u << 4;
constexpr uint32_t kMmx = 1u << 23;
constexpr uint32_t kSse = 1u << 25;

// Builds the functions that the detection reads for most cases; function 2 is added by the test
// that needs it. The vendor must have at least twelve characters, and it is split over EBX, EDX
// and ECX just as the constructor joins it.
CpuTable MakeCpu(const char* vendor, uint32_t highestStandard, uint32_t signature, uint32_t edx1,
                 uint32_t highestExtended = 0, uint32_t edxExtended = 0) {
    CpuTable t;
    PlatCpuidRegisters leaf0;
    leaf0.eax = highestStandard;
    std::memcpy(&leaf0.ebx, vendor, 4);
    std::memcpy(&leaf0.edx, vendor + 4, 4);
    std::memcpy(&leaf0.ecx, vendor + 8, 4);
    t.leaves[0] = leaf0;
    t.leaves[1] = PlatCpuidRegisters{signature, 0, 0, edx1};
    t.leaves[0x80000000u] = PlatCpuidRegisters{highestExtended, 0, 0, 0};
    t.leaves[0x80000001u] = PlatCpuidRegisters{0, 0, 0, edxExtended};
    return t;
}

// The inverse of the shifts in the constructor: Signature(6, 7, 0, 9) gives 0x90670. Nothing is
// masked, so family, model and extended model must stay within 15 and type within 3, or they spill
// into the neighbouring field.
uint32_t Signature(uint32_t family, uint32_t model, uint32_t type = 0, uint32_t extendedModel = 0) {
    return (extendedModel << 16) | (type << 12) | (family << 8) | (model << 4);
}

TEST(CPUInfo, ModelNamesFromVendorFamilyModelAndType) {
    struct Case {
        const char* vendor;
        uint32_t signature;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"GenuineIntel", Signature(3, 0), "Unknown Intel"},
        {"GenuineIntel", Signature(4, 8), "Intel 486"},
        {"GenuineIntel", Signature(5, 1), "Pentium"},
        {"GenuineIntel", Signature(5, 2, 1), "Pentium Overdrive"},
        {"GenuineIntel", Signature(5, 4), "Pentium w/ MMX"},
        {"GenuineIntel", Signature(5, 4, 1), "Pentium Overdrive w/ MMX"},
        {"GenuineIntel", Signature(5, 7), "Pentium"},
        {"GenuineIntel", Signature(6, 1), "Pentium Pro"},
        {"GenuineIntel", Signature(6, 3), "Pentium II"},
        {"GenuineIntel", Signature(6, 5, 1), "Pentium II Overdrive"},
        {"GenuineIntel", Signature(6, 5), "Pentium II"},
        {"GenuineIntel", Signature(6, 6), "Celeron"},
        {"GenuineIntel", Signature(6, 7), "Pentium III"},
        {"GenuineIntel", Signature(6, 8), "Pentium III Coppermine"},
        {"GenuineIntel", Signature(6, 11), "Recent Intel"},
        {"GenuineIntel", Signature(15, 2), "Recent Intel"},
        // A current family-6 part whose low model bits happen to read 7 (model 0x97).
        {"GenuineIntel", Signature(6, 7, 0, 9), "Recent Intel"},
        {"GenuineIntel", Signature(6, 6, 0, 8), "Recent Intel"},
        {"AuthenticAMD", Signature(4, 3), "Unknown AMD"},
        {"AuthenticAMD", Signature(5, 0), "AMD K5"},
        {"AuthenticAMD", Signature(5, 3), "AMD K5"},
        {"AuthenticAMD", Signature(5, 6), "AMD K6"},
        {"AuthenticAMD", Signature(5, 7), "AMD K6"},
        {"AuthenticAMD", Signature(5, 8), "AMD K6-2"},
        {"AuthenticAMD", Signature(5, 9), "AMD K6-III"},
        {"AuthenticAMD", Signature(5, 13), "AMD K5"},
        {"AuthenticAMD", Signature(6, 4), "Athlon"},
        {"AuthenticAMD", Signature(15, 1), "Recent AMD"},
        {"CyrixInstead", Signature(5, 2), "Cyrix 6x86"},
        {"CyrixInstead", Signature(6, 0), "Cyrix M II"},
        {"CyrixInstead", Signature(4, 4), "MediaGX"},
        {"CyrixInstead", Signature(5, 4), "MediaGX w/ MMX"},
        {"CyrixInstead", Signature(6, 5), "Unknown Cyrix"},
        {"CentaurHauls", Signature(6, 9), "Unknown Processor"},
    };
    for (const Case& c : cases) {
        // A highest function of 1 keeps function 2 from being asked, so family 6 model 5 is named
        // "Pentium II" here and not "Celeron". The empty feature word also means no clock is
        // measured.
        CpuTable table = MakeCpu(c.vendor, 1, c.signature, 0);
        KvCPUInfo info(table.Probe());
        EXPECT_STREQ(GetCPUModelName(info.mModelCode), c.name) << c.vendor << " " << std::hex << c.signature;
        EXPECT_STREQ(info.mVendor, c.vendor); // every vendor is kept as read
    }
}

TEST(CPUInfo, CeleronIsTheFamily6Model5WithoutSecondLevelCache) {
    struct Case {
        PlatCpuidRegisters leaf2;
        uint32_t highestStandard;
        const char* name;
    };
    // The first three rows put the 0x40 byte in EBX byte 2, EDX byte 3 and EAX byte 1. The fourth
    // holds a near miss, 0x43, which must not count.
    const std::vector<Case> cases = {
        {{0x00000001, 0x00400000, 0, 0}, 2, "Celeron"}, {{0x00000001, 0, 0, 0x40000000}, 2, "Celeron"},
        {{0x00004001, 0, 0, 0}, 2, "Celeron"},          {{0x01020301, 0x0c040843, 0, 0}, 2, "Pentium II"},
        {{0x00000040, 0, 0, 0}, 2, "Pentium II"}, // the low byte of EAX is the repeat count
        {{0x00400001, 0, 0, 0}, 1, "Pentium II"}, // no function 2 to ask
    };
    for (const Case& c : cases) {
        // These processors have no extended functions; the descriptors are read all the same.
        CpuTable table = MakeCpu("GenuineIntel", c.highestStandard, Signature(6, 5), kTsc | kMmx);
        // Set in every row, including the one whose highest function is 1; there the constructor
        // must leave it unread.
        table.leaves[2] = c.leaf2;
        KvCPUInfo info(table.Probe());
        EXPECT_STREQ(GetCPUModelName(info.mModelCode), c.name)
            << std::hex << c.leaf2.eax << " " << c.leaf2.ebx;
        EXPECT_FALSE(info.mHasExtendedFunctions);
    }
}

TEST(CPUInfo, FeatureFlagsFromTheFeatureWords) {
    struct Case {
        const char* label;
        CpuTable table;
        bool sseUsable;
        // tsc, mmx, sse, sse-or-mmx-extensions, 3dnow, 3dnow-extensions, extended functions
        bool flags[7];
    };
    // The rows separate rules that are easy to merge. The Athlon row reports no SSE, yet bit 22
    // sets the combined flag. The Intel row carries the same three extended bits, but only 3DNow
    // is accepted. In the last row bit 31 is present in the table, yet the maximum of 0x80000000
    // keeps it from being read.
    std::vector<Case> cases = {
        {"intel p4",
         MakeCpu("GenuineIntel", 2, Signature(15, 2), kTsc | kMmx | kSse, 0x80000004u, 0),
         true,
         {true, true, true, true, false, false, true}},
        {"sse refused by the system",
         MakeCpu("GenuineIntel", 2, Signature(6, 7), kTsc | kMmx | kSse),
         false,
         {true, true, false, true, false, false, false}},
        {"athlon",
         MakeCpu("AuthenticAMD", 1, Signature(6, 4), kTsc | kMmx, 0x80000001u,
                 (1u << 31) | (1u << 30) | (1u << 22)),
         true,
         {true, true, false, true, true, true, true}},
        {"k6-2",
         MakeCpu("AuthenticAMD", 1, Signature(5, 8), kTsc | kMmx, 0x80000001u, 1u << 31),
         true,
         {true, true, false, false, true, false, true}},
        {"intel with bits 30 and 22",
         MakeCpu("GenuineIntel", 1, Signature(6, 8), kTsc, 0x80000001u, (1u << 31) | (1u << 30) | (1u << 22)),
         true,
         {true, false, false, false, true, false, true}},
        {"extended maximum not above its base",
         MakeCpu("AuthenticAMD", 1, Signature(6, 4), kTsc, 0x80000000u, 1u << 31),
         true,
         {true, false, false, false, false, false, false}},
    };
    for (Case& c : cases) {
        // MakeCpu leaves SSE usable by default, so the row's own answer has to be stored before
        // the probe is used.
        c.table.sseUsable = c.sseUsable;
        KvCPUInfo info(c.table.Probe());
        EXPECT_TRUE(info.mHasCPUID) << c.label;
        EXPECT_TRUE(info.mHasStandardFunctions) << c.label;
        // The order must match the flags column of the table, since the two are compared by
        // position.
        const bool got[7] = {info.mHasTimeStampCounter,   info.mHasMMX,   info.mHasSSE,
                             info.mHasSSEOrMMXExtensions, info.mHas3DNow, info.mHas3DNowExtensions,
                             info.mHasExtendedFunctions};
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(got[i], c.flags[i]) << c.label << " flag " << i;
        }
    }
}

TEST(CPUInfo, WithoutIdentificationOrStandardFunctions) {
    // With no identification at all, the constructor returns early and the default field values
    // are what is checked.
    CpuTable absent;
    absent.present = false;
    KvCPUInfo none(absent.Probe());
    EXPECT_STREQ(none.mVendor, "UnknownVendr");
    EXPECT_STREQ(GetCPUModelName(none.mModelCode), "Unknown Processor");
    EXPECT_EQ(none.mClockMHz, 0u);
    EXPECT_FALSE(none.mHasCPUID);
    EXPECT_FALSE(none.mHasMMX);

    // Function 1 and the extended maximum are filled in on purpose although the highest standard
    // function is 0. Any flag that came out true would show that the detection had asked beyond
    // the reported limit.
    CpuTable bare = MakeCpu("GenuineIntel", 0, Signature(6, 8), kTsc | kMmx, 0x80000004u);
    bare.clockMHz = 500;
    KvCPUInfo old(bare.Probe());
    EXPECT_TRUE(old.mHasCPUID);
    EXPECT_STREQ(old.mVendor, "GenuineIntel");
    EXPECT_FALSE(old.mHasStandardFunctions);
    EXPECT_FALSE(old.mHasTimeStampCounter); // function 1 was never asked
    EXPECT_FALSE(old.mHasExtendedFunctions);
    // The signature is never read and stays 0; family 0 is below 4, which gives code 1.
    EXPECT_STREQ(GetCPUModelName(old.mModelCode), "Unknown Intel");
    EXPECT_EQ(old.mClockMHz, 0u);
    EXPECT_EQ(bare.clockMeasurements, 0);
}

TEST(CPUInfo, ClockIsMeasuredOnlyWithATimeStampCounterAndSnapped) {
    CpuTable withTsc = MakeCpu("GenuineIntel", 1, Signature(15, 2), kTsc);
    withTsc.clockMHz = 1801;
    // 1801 ends in 1, so it snaps down to 1800; this shows that the constructor applies the
    // snapping itself.
    EXPECT_EQ(KvCPUInfo(withTsc.Probe()).mClockMHz, 1800u);
    EXPECT_EQ(withTsc.clockMeasurements, 1);

    // Has MMX but no time stamp counter, so the 1801 on offer must be neither fetched nor stored.
    CpuTable withoutTsc = MakeCpu("GenuineIntel", 1, Signature(5, 2), kMmx);
    withoutTsc.clockMHz = 1801;
    EXPECT_EQ(KvCPUInfo(withoutTsc.Probe()).mClockMHz, 0u);
    EXPECT_EQ(withoutTsc.clockMeasurements, 0);

    struct Case {
        uint32_t measured;
        uint32_t snapped;
    };
    // Rounding up can carry into higher digits, as in 4999 to 5000, and 0 must stay 0.
    const Case cases[] = {{1001, 1000}, {1002, 1003}, {998, 1000}, {999, 1000},  {1000, 1000}, {864, 863},
                          {865, 866},   {867, 866},   {933, 933},  {5000, 5000}, {4999, 5000}, {0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(KvCPUInfo::SnapClockMHz(c.measured), c.snapped) << c.measured;
    }
}

TEST(CPUInfo, ModelNameTableBounds) {
    EXPECT_STREQ(GetCPUModelName(0), "Unknown Processor");
    EXPECT_STREQ(GetCPUModelName(25), "MediaGX w/ MMX");
    // The nearest codes outside each end of the table.
    EXPECT_EQ(GetCPUModelName(-1), nullptr);
    EXPECT_EQ(GetCPUModelName(26), nullptr);
}

TEST(CPUInfo, ThisMachineWithAnInjectedClock) {
    // The real identification registers; the clock measurement runs on a fake 4.8 GHz counter
    // (above 2^32 ticks a second), so the test takes no time.
    TsFakeTimeSource clock(0, 4800000000ull, 0xFFFF0000ull);
    clock.SetStepPerRead(1000000);
    KvCPUInfo info(KvCPUInfo::MachineProbe());
    PlatCpuidRegisters leaf0;
    // The machine running the test may lack identification; the placeholder vendor is then all
    // there is to check.
    if (!PlatCpuid(0, leaf0)) {
        EXPECT_STREQ(info.mVendor, "UnknownVendr");
        return;
    }
    EXPECT_TRUE(info.mHasCPUID);
    EXPECT_EQ(std::strlen(info.mVendor), 12u);
    // Stops the test here on failure, because without the counter no clock would have been
    // measured.
    ASSERT_TRUE(info.mHasTimeStampCounter);
    // 4,800,000,000 ticks a second are 4800 MHz, and the final 0 is left alone by the snapping.
    EXPECT_EQ(info.mClockMHz, 4800u);
    EXPECT_NE(GetCPUModelName(info.mModelCode), nullptr);
    EXPECT_EQ(ReadTimeStampCounter(), clock.Cycles());
}

} // namespace
