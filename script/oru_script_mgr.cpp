#include "script/oru_script_mgr.h"

#include <algorithm>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "script/compiled/compiled_script_text.h"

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

OruScriptMgr::OruScriptMgr() {
    RegisterConsoleCommands();
}

OruScriptMgr::~OruScriptMgr() {
    OruScriptMgr::Reset();
}

int32_t OruScriptMgr::ParamCountOf(int32_t eventType) {
    return eventType >= 0 && eventType < kEventTypeCount ? kParamCounts[eventType] : 0;
}

void OruScriptMgr::Reset(uint8_t quick) {
    KvScriptMgr::Reset(quick);
    mStarted = 0;
}

void OruScriptMgr::Reset() {
    // The blocks go with the script; nothing may keep pointing at them.
    ClearRegistrations();
    mNextTimerId = -1;
    mScriptTime = 0.0f;
    mBoolVariables.clear();
    mIntVariables.clear();
    mObjectIds.clear();
    mUnitAddresses.clear();
    mLocationAliases.clear();
    mNextSecondCheck = 1.0f;
    std::fill(std::begin(mActionFlags), std::end(mActionFlags), uint8_t{0});
    mEndCountdownActive = 0;
    mEndCountdown = 0.0f;
    mResultCode = 0;
    mResultDetail = -1;
    mResultText = KvString("");
    mStarted = 0;
    mFirstUpdateDone = 0;
    mMissionOver = 0;
    mAutoLoss = 1;
    mAutoWin = 1;
    mStringResources.clear();
    mNextTempHandle = kFirstTempId;
    mNextTempString = kFirstTempId;
    // The queue goes with the blocks: the next mission's first loop run must not take a soldier
    // of this one, nor a loop name a freed block.
    mIterationBlock = nullptr;
    mEventData.clear();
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

void OruScriptMgr::StartScripts() {
    if (mStarted) {
        return;
    }
    BindDependencies();
    QueueAll(std::vector<Block*>(mStartBlocks));
    RunQueue();
    mStarted = 1;
}
