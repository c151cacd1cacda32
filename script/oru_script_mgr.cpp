#include "script/oru_script_mgr.h"

#include <vector>

#include "foundation/streams/binary_reader.h"
#include "script/compiled_script_text.h"

OruScriptMgr* gOruScriptMgr = nullptr;

namespace {

// Parameter words of each event type's block record.
constexpr int8_t kParamCounts[OruScriptMgr::kEventTypeCount] = {
    0, 1, 1, 0, 3, 3, 3, 3, 1, 1, // 0 to 9
    1, 1, 1, 1, 1, 2, 3, 1, 1, 1, // 10 to 19
    0, 0, 0, 0, 0, 0, 1, 1, 1, 1, // 20 to 29
    1, 1, 1, 0, 1, 1, 1, 1, 0, 0, // 30 to 39
    1, 1,                         // 40, 41
};

} // namespace

OruScriptMgr::OruScriptMgr() = default;

OruScriptMgr::~OruScriptMgr() {
    OruScriptMgr::Reset();
}

int32_t OruScriptMgr::ParamCountOf(int32_t eventType) {
    return eventType >= 0 && eventType < kEventTypeCount ? kParamCounts[eventType] : 0;
}

void OruScriptMgr::Reset(uint8_t quick) {
    KvScriptMgr::Reset(quick);
    mStarted = false;
}

void OruScriptMgr::Reset() {
    // The blocks go with the script; nothing may keep pointing at them.
    ClearRegistrations();
    mNextTimerId = -1;
    mScriptTime = 0.0f;
    mObjectIds.clear();
    mUnitAddresses.clear();
    mLocationAliases.clear();
    mStringResources.clear();
    mNextTempHandle = kFirstTempId;
    mNextTempString = kFirstTempId;
    mStarted = false;
    KvScriptMgr::Reset();
}

bool OruScriptMgr::LoadCompiledScript(const char* text) {
    const std::vector<uint8_t> bytes = OruDecodeScriptText(text);
    KvBinaryReader in(bytes.data(), bytes.size(), "ScriptCompiled");
    const bool loaded = Load(in);
    NumberLocalisedStrings();
    return loaded;
}

void OruScriptMgr::LoadCompiledScript(const KvString& compiled) {
    LoadCompiledScript(compiled.Chars() ? compiled.Chars() : "");
}

void OruScriptMgr::SetNoScript() {
    Reset();
}

void OruScriptMgr::StartMissionScript() {
    if (mStarted) {
        return;
    }
    BindDependencies();
    QueueAll(std::vector<Block*>(mStartBlocks));
    RunQueue();
    mStarted = true;
}
