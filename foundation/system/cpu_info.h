#pragma once

#include <cstdint>

#include "platform/system/cpu.h"

// What processor detection asks of the machine. The real one answers from the processor;
// tests answer from tables.
struct KvCPUProbe {
    // Registers of one identification function; false when the processor has no such
    // instruction.
    bool (*cpuid)(uint32_t function, PlatCpuidRegisters& out, void* context);
    bool (*sseUsable)(void* context);
    // The cycle counter's rate in MHz before the last digit is snapped.
    uint32_t (*measureClockMHz)(void* context);
    void* context;
};

// The processor: vendor, a model code naming it, feature flags and the clock rate. Built once
// per process; the options choose their detail defaults from the clock.
class KvCPUInfo {
public:
    // Runs the whole detection, which sleeps about 25 ms to measure the clock.
    static const KvCPUInfo& GetInstance();
    // The probe of this machine.
    static KvCPUProbe MachineProbe();

    explicit KvCPUInfo(const KvCPUProbe& probe);
    virtual ~KvCPUInfo() = default;

    // Rounds the last decimal digit to 0, 3 or 6, the digits rated clock speeds end in.
    static uint32_t SnapClockMHz(uint32_t mhz);

    char mVendor[13];
    int32_t mModelCode = 0;
    uint32_t mClockMHz = 0;
    bool mHasCPUID = false;
    bool mHasStandardFunctions = false;
    bool mHasExtendedFunctions = false;
    bool mHasTimeStampCounter = false;
    bool mHasMMX = false;
    bool mHasSSE = false; // present and usable
    bool mHas3DNow = false;
    bool mHas3DNowExtensions = false;
    bool mHasSSEOrMMXExtensions = false;
    bool mNoSecondLevelCache = false;
};

// The name of a model code, or null for a code outside 0 to 25.
const char* GetCPUModelName(int32_t code);

// The 64-bit cycle counter.
uint64_t ReadTimeStampCounter();
