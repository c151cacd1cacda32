/*
 * Turns the processor record, memory size and system version into display texts once, in the
 * constructor, and later writes them to the log. The constructor takes its inputs as arguments, so
 * the texts can be built without asking the machine.
 */
#include "foundation/system/system_info.h"

#include <cstdio>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/system/cpu_info.h"

namespace {

KvSystemInfo BuildMachineSystemInfo() {
    PlatOsVersion os;
    std::string error;
    // A failed read is logged and the build goes on; an empty name then shows as "Unknown".
    if (!PlatGetOsVersion(os, error)) {
        KvLog("KvSystemInfo: Could not get version info: ", error);
    }
    return KvSystemInfo(KvCPUInfo::GetInstance(), PlatGetPhysicalMemoryBytes(), os);
}

} // namespace

const KvSystemInfo& KvSystemInfo::GetInstance() {
    static const KvSystemInfo instance = BuildMachineSystemInfo();
    return instance;
}

KvSystemInfo::KvSystemInfo(const KvCPUInfo& cpu, uint64_t physicalMemoryBytes, const PlatOsVersion& os) {
    char text[512];
    mProcessor = cpu.mVendor;
    const char* model = GetCPUModelName(cpu.mModelCode);
    mModel = model ? model : "";
    std::snprintf(text, sizeof text, "%u MHz", cpu.mClockMHz);
    mClock = text;
    // One more than the whole megabytes: the system reports a little less than is fitted.
    std::snprintf(text, sizeof text, "%llu MB",
                  static_cast<unsigned long long>((physicalMemoryBytes >> 20) + 1));
    mMemory = text;
    // The mask keeps the low 16 bits of the build, so 70000 prints as 4464. An empty extra text
    // leaves two spaces before "build".
    std::snprintf(text, sizeof text, "%s %d.%d %s build %d", os.name.empty() ? "Unknown" : os.name.c_str(),
                  os.major, os.minor, os.extra.c_str(), os.build & 0xFFFF);
    mOperatingSystem = text;
}

void KvSystemInfo::LogConfiguration() const {
    KvLog("***** User's system configuration ***** ");
    KvLog("      CPU: ", mProcessor, " ", mClock, " ", mModel);
    KvLog("      RAM: ", mMemory);
    KvLog("      O/S: ", mOperatingSystem);
}
