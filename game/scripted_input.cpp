#include "game/scripted_input.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "foundation/diagnostics/log_stream.h"
#include "framework/managers/game_state_view.h"
#include "framework/managers/input_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "platform/files/read_file.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"

namespace {

struct ScriptedControl {
    const char* mName;
    uint32_t mAction;
    bool mSoldier;
};

constexpr ScriptedControl kScriptedControls[] = {
    {"forward", kMsgID_MoveForward, true},
    {"backward", kMsgID_MoveBackward, true},
    {"left", kMsgID_SidestepLeft, true},
    {"right", kMsgID_SidestepRight, true},
    {"use", kMsgID_UseItem, true},
    {"run", kMsgID_Run, true},
    {"shuffle", kMsgID_Shuffle, true},
    {"peekleft", kMsgID_PeekLeft, true},
    {"peekright", kMsgID_PeekRight, true},
    {"action", kMsgID_PerformAction, true},
    {"stance", kMsgID_ToggleStance, true},
    {"item0", kMsgID_SelectItem0, true},
    {"item1", kMsgID_SelectItem1, true},
    {"item2", kMsgID_SelectItem2, true},
    {"item3", kMsgID_SelectItem3, true},
    {"item4", kMsgID_SelectItem4, true},
    {"reload", kMsgID_ChangeMagazine, true},
    // Leaves the server and ends the game, as closing the window does.
    {"quit", kMsgID_QuitGame, false},
};

// A step is far in the future at most a day of game time away.
constexpr float kScriptedLatestSecond = 86400.0f;

float ScriptedNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

const char* ScriptedControlName(uint32_t action) {
    for (const ScriptedControl& control : kScriptedControls) {
        if (control.mAction == action) {
            return control.mName;
        }
    }
    return "?";
}

} // namespace

uint32_t OruScriptedInput::FindControl(const std::string& name) {
    for (const ScriptedControl& control : kScriptedControls) {
        if (name == control.mName) {
            return control.mAction;
        }
    }
    return 0;
}

bool OruScriptedInput::LoadText(const std::string& text, const std::string& source) {
    mSteps.clear();
    mNext = 0;
    mSoldier = -1;
    std::istringstream lines(text);
    std::string line;
    int32_t number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        std::string seconds;
        std::string name;
        std::string pressed;
        std::string extra;
        if (!(words >> seconds)) {
            continue;
        }
        words >> name;
        if (name == "look") {
            pressed = "1";
        } else {
            words >> pressed;
        }
        float at = -1.0f;
        const auto parsed = std::from_chars(seconds.data(), seconds.data() + seconds.size(), at);
        const bool timeOk = parsed.ec == std::errc() && parsed.ptr == seconds.data() + seconds.size() &&
                            std::isfinite(at) && at >= 0.0f && at <= kScriptedLatestSecond;
        const bool look = name == "look";
        const uint32_t action = look ? 0 : FindControl(name);
        if (!timeOk || (action == 0 && !look) || (pressed != "0" && pressed != "1") || (words >> extra)) {
            KvLog("OruScriptedInput: ", source, " line ", number,
                  " is not '<seconds> <control> <1 or 0>' nor '<seconds> look', skipped");
            continue;
        }
        if (mSteps.size() >= kMaxSteps) {
            KvLog("OruScriptedInput: ", source, " has more than ", static_cast<int32_t>(kMaxSteps),
                  " steps, the rest skipped");
            break;
        }
        bool soldier = true;
        for (const ScriptedControl& control : kScriptedControls) {
            if (control.mAction == action) {
                soldier = control.mSoldier;
            }
        }
        mSteps.push_back(Step{at, action, pressed == "1", soldier && !look, look});
    }
    // Played in time order whatever order the lines were written in; equal times keep theirs.
    for (size_t i = 1; i < mSteps.size(); ++i) {
        for (size_t j = i; j > 0 && mSteps[j].mSeconds < mSteps[j - 1].mSeconds; --j) {
            std::swap(mSteps[j], mSteps[j - 1]);
        }
    }
    return !mSteps.empty();
}

bool OruScriptedInput::LoadFile(const std::string& hostPath) {
    std::string text;
    const PlatReadOpen outcome = PlatReadHostFileText(hostPath, kMaxFileBytes, text);
    if (outcome != PlatReadOpen::kOpened) {
        KvLog("OruScriptedInput: ", hostPath, " ", PlatReadOpenText(outcome), ", no scripted controls");
        mSteps.clear();
        return false;
    }
    return LoadText(text, hostPath);
}

int32_t OruScriptedInput::Initialize(void* window) {
    (void)window;
    return 0;
}

void OruScriptedInput::Update() {
    mEvents.clear();
    if (!KvIsInMission()) {
        mPlaying = false;
        return;
    }
    const int32_t soldier = KvControlledObjectId();
    const float now = ScriptedNow();
    if (!mPlaying || soldier != mSoldier) {
        mPlaying = true;
        mSoldier = soldier;
        mStart = now;
        mNext = 0;
    }
    for (; mNext < mSteps.size() && mSteps[mNext].mSeconds <= now - mStart; ++mNext) {
        const Step& step = mSteps[mNext];
        if (step.mLook) {
            LogSoldiers();
            continue;
        }
        if (step.mSoldier && soldier < 0) {
            continue;
        }
        KvInputEvent event;
        event.mAction = step.mAction;
        event.mValue = step.mPressed ? 1 : 0;
        event.mFlags = KvInputMgr::kFlagPressed | (step.mSoldier ? KvInputMgr::kFlagControlledObject : 0u);
        mEvents.push_back(event);
        KvLog("OruScriptedInput: ", ScriptedControlName(step.mAction),
              step.mPressed ? " pressed" : " released", " for object ", soldier);
    }
}

void OruScriptedInput::LogSoldiers() {
    if (!gOruSimulationMgr) {
        return;
    }
    OruSimController* const tail = gOruSimulationMgr->GetControllerListTail();
    for (OruSimController* c = gOruSimulationMgr->GetControllerListHead()->mNext; c && c != tail;
         c = c->mNext) {
        if (!c->IsHuman()) {
            continue;
        }
        const KvVector3 at = c->GetWorldPosition();
        const KvVector3 aim = c->GetAimDirection();
        char place[128];
        std::snprintf(place, sizeof place, "%.2f %.2f %.2f aiming %.2f %.2f %.2f", static_cast<double>(at.x),
                      static_cast<double>(at.y), static_cast<double>(at.z), static_cast<double>(aim.x),
                      static_cast<double>(aim.y), static_cast<double>(aim.z));
        KvLog("OruScriptedInput: soldier ", c->GetId(), " of slot ", static_cast<int32_t>(c->GetOwner()),
              " at ", place, c->IsDead() ? ", dead" : (c->IsWounded() ? ", wounded" : ", unhurt"));
    }
}

const KvInputEvent* OruScriptedInput::GetEvents(int32_t& count) const {
    count = static_cast<int32_t>(mEvents.size());
    return mEvents.empty() ? nullptr : mEvents.data();
}

void OruScriptedInput::GetCursorPosition(int32_t& x, int32_t& y) const {
    x = mCursorX;
    y = mCursorY;
}

void OruScriptedInput::SetCursorPosition(int32_t x, int32_t y) {
    mCursorX = x;
    mCursorY = y;
}
