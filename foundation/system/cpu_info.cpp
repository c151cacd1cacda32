/*
 * Identifies the processor, its features and its clock rate from numbered identification
 * functions, all reached through a probe of function pointers, so the same logic runs on real
 * registers or on prepared tables. The constructor does the whole job: function 0 gives the vendor
 * and the highest standard function, and that number decides which further functions are asked.
 * The vendor then picks one of three mapping helpers, which turn family and model into an index
 * into the name table. The clock comes last, because it is measured only once a time stamp counter
 * has been found.
 */
#include "foundation/system/cpu_info.h"

#include <cstring>

#include "platform/time/time.h"

namespace {

// The order is a contract: the mapping helpers return bare indices into this table, so inserting
// an entry renames every later code unless the helpers and the bound in GetCPUModelName change
// with it.
const char* const kCPUModelNames[26] = {
    "Unknown Processor",
    "Unknown Intel",
    "Intel 486",
    "Pentium",
    "Pentium Overdrive",
    "Pentium w/ MMX",
    "Pentium Overdrive w/ MMX",
    "Pentium Pro",
    "Pentium II",
    "Pentium II Overdrive",
    "Pentium III",
    "Pentium III Coppermine",
    "Recent Intel",
    "Celeron",
    "Unknown AMD",
    "AMD K5",
    "AMD K6",
    "AMD K6-2",
    "AMD K6-III",
    "Athlon",
    "Recent AMD",
    "Unknown Cyrix",
    "Cyrix 6x86",
    "Cyrix M II",
    "MediaGX",
    "MediaGX w/ MMX",
};

constexpr uint32_t kCpuidBit4 = 1u << 4;
constexpr uint32_t kCpuidBit22 = 1u << 22;
constexpr uint32_t kCpuidBit23 = 1u << 23;
constexpr uint32_t kCpuidBit25 = 1u << 25;
constexpr uint32_t kCpuidBit30 = 1u << 30;
constexpr uint32_t kCpuidBit31 = 1u << 31;
constexpr uint8_t kNoSecondLevelCacheDescriptor = 0x40;

// Tests the bytes from firstByte up to byte 3, counting from the least significant. With 0x40
// wanted, 0x00004001 matches at byte 1, while 0x00000040 does not match when the scan starts at 1.
bool HasByte(uint32_t value, uint8_t wanted, int firstByte) {
    for (int i = firstByte; i < 4; ++i) {
        if (static_cast<uint8_t>(value >> (8 * i)) == wanted) {
            return true;
        }
    }
    return false;
}

int32_t IntelModelCode(uint32_t family, uint32_t model, uint32_t type, uint32_t extendedModel, bool noL2) {
    if (family < 4) {
        return 1;
    }
    if (family == 4) {
        return 2;
    }
    if (family == 5) {
        if (model == 1 || model == 2) {
            return type == 1 ? 4 : 3;
        }
        if (model == 4) {
            return type == 1 ? 6 : 5;
        }
        return 3;
    }
    if (family == 6) {
        // Family 6 came back with the extended model numbers; its low model bits then repeat the
        // old Pentium numbers and would name a current processor after one of them.
        if (extendedModel != 0) {
            return 12;
        }
        switch (model) {
        case 1:
            return 7;
        case 3:
            return 8;
        case 5:
            // Type is tested first, so a type 1 part gets code 9 whatever its cache; only the
            // others are split by the missing second-level cache into 13 or 8.
            return type == 1 ? 9 : (noL2 ? 13 : 8);
        case 6:
            return 13;
        case 7:
            return 10;
        case 8:
            return 11;
        default:
            return 12;
        }
    }
    // Families above 6 end here, for example family 15.
    return 12;
}

int32_t AmdModelCode(uint32_t family, uint32_t model) {
    if (family < 5) {
        return 14;
    }
    if (family == 5) {
        if (model <= 3) {
            return 15;
        }
        if (model == 6 || model == 7) {
            return 16;
        }
        if (model == 8) {
            return 17;
        }
        if (model == 9) {
            return 18;
        }
        return 15;
    }
    return family == 6 ? 19 : 20;
}

int32_t CyrixModelCode(uint32_t family, uint32_t model) {
    if (family == 5 && model == 2) {
        return 22;
    }
    if (family == 6 && model == 0) {
        return 23;
    }
    if (family == 4 && model == 4) {
        return 24;
    }
    if (family == 5 && model == 4) {
        return 25;
    }
    return 21;
}

// The platform calls need no state, so these three adapters ignore the context pointer that the
// probe's signatures carry, and MachineProbe passes null for it.
bool MachineCpuid(uint32_t function, PlatCpuidRegisters& out, void*) {
    return PlatCpuid(function, out);
}
bool MachineSseUsable(void*) {
    return PlatCpuSseUsable();
}
uint32_t MachineClockMHz(void*) {
    return PlatMeasureCpuClockMHz();
}

} // namespace

KvCPUProbe KvCPUInfo::MachineProbe() {
    return KvCPUProbe{&MachineCpuid, &MachineSseUsable, &MachineClockMHz, nullptr};
}

const KvCPUInfo& KvCPUInfo::GetInstance() {
    static const KvCPUInfo instance(MachineProbe());
    return instance;
}

KvCPUInfo::KvCPUInfo(const KvCPUProbe& probe) {
    // Twelve characters and the terminator, the same length as a real vendor string. It remains in
    // place when the processor cannot be identified.
    std::memcpy(mVendor, "UnknownVendr", 13);
    PlatCpuidRegisters regs;
    if (!probe.cpuid || !probe.cpuid(0, regs, probe.context)) {
        return;
    }
    mHasCPUID = true;
    // The vendor text is spread over EBX, EDX, ECX in that order: "Genu", "ineI", "ntel". Copying
    // in register order would scramble it and no comparison below would match.
    char vendor[13];
    std::memcpy(vendor, &regs.ebx, 4);
    std::memcpy(vendor + 4, &regs.edx, 4);
    std::memcpy(vendor + 8, &regs.ecx, 4);
    vendor[12] = '\0';
    // Saved now because the later calls reuse regs.
    const uint32_t highestStandard = regs.eax;
    const bool amd = std::memcmp(vendor, "AuthenticAMD", 12) == 0;
    const bool intel = std::memcmp(vendor, "GenuineIntel", 12) == 0;
    const bool cyrix = std::memcmp(vendor, "CyrixInstead", 12) == 0;

    uint32_t signature = 0;
    bool ssePending = false;
    if (highestStandard > 0) {
        mHasStandardFunctions = true;
        probe.cpuid(1, regs, probe.context);
        signature = regs.eax;
        mHasTimeStampCounter = (regs.edx & kCpuidBit4) != 0;
        mHasMMX = (regs.edx & kCpuidBit23) != 0;
        // The processor's claim is held back until the probe confirms that SSE is usable. The
        // combined flag follows the claim alone, so it can be true while mHasSSE is false.
        ssePending = (regs.edx & kCpuidBit25) != 0;
        mHasSSEOrMMXExtensions = ssePending;

        probe.cpuid(0x80000000u, regs, probe.context);
        // A maximum equal to 0x80000000 means there is nothing above the base function, so
        // 0x80000001 is not asked.
        if (regs.eax > 0x80000000u) {
            mHasExtendedFunctions = true;
            probe.cpuid(0x80000001u, regs, probe.context);
            mHas3DNow = (regs.edx & kCpuidBit31) != 0;
            // Bits 30 and 22 are interpreted for AMD only; on another vendor they leave the flags
            // unchanged.
            if (amd) {
                mHas3DNowExtensions = (regs.edx & kCpuidBit30) != 0;
                if (!mHasSSEOrMMXExtensions) {
                    mHasSSEOrMMXExtensions = (regs.edx & kCpuidBit22) != 0;
                }
            }
        }
        // The cache descriptors do not depend on the extended functions, which the processors
        // that need this test (family 6 model 5) do not have.
        if (intel && highestStandard >= 2) {
            probe.cpuid(2, regs, probe.context);
            // The low byte of EAX is the repeat count, not a descriptor.
            mNoSecondLevelCache = HasByte(regs.eax, kNoSecondLevelCacheDescriptor, 1) ||
                                  HasByte(regs.ebx, kNoSecondLevelCacheDescriptor, 0) ||
                                  HasByte(regs.ecx, kNoSecondLevelCacheDescriptor, 0) ||
                                  HasByte(regs.edx, kNoSecondLevelCacheDescriptor, 0);
        }
    }
    if (ssePending) {
        mHasSSE = probe.sseUsable && probe.sseUsable(probe.context);
    }
    std::memcpy(mVendor, vendor, 13);

    // A signature of 0xF29 splits into family 15 and model 2. Without function 1 the signature
    // stays 0, so family 0 leads to each known vendor's "Unknown" entry. Other vendors keep code
    // 0.
    uint32_t family = (signature >> 8) & 0xF;
    uint32_t model = (signature >> 4) & 0xF;
    uint32_t type = (signature >> 12) & 0x3;
    uint32_t extendedModel = (signature >> 16) & 0xF;
    if (intel) {
        mModelCode = IntelModelCode(family, model, type, extendedModel, mNoSecondLevelCache);
    } else if (amd) {
        mModelCode = AmdModelCode(family, model);
    } else if (cyrix) {
        mModelCode = CyrixModelCode(family, model);
    }

    if (mHasTimeStampCounter && probe.measureClockMHz) {
        mClockMHz = SnapClockMHz(probe.measureClockMHz(probe.context));
    }
}

// Works on the last digit alone: 864 becomes 863, 865 becomes 866 and 998 becomes 1000. Digits 0,
// 3 and 6 pass through unchanged.
uint32_t KvCPUInfo::SnapClockMHz(uint32_t mhz) {
    switch (mhz % 10) {
    case 1:
    case 4:
    case 7:
        return mhz - 1;
    case 2:
    case 5:
    case 9:
        return mhz + 1;
    case 8:
        return mhz + 2;
    default:
        return mhz;
    }
}

const char* GetCPUModelName(int32_t code) {
    if (code < 0 || code > 25) {
        return nullptr;
    }
    return kCPUModelNames[code];
}

uint64_t ReadTimeStampCounter() {
    return PlatReadCycleCounter();
}
