/*
 * Turns a text of timed control lines into input events, so the game can be driven without a
 * keyboard. LoadText parses the lines into mSteps, sorted by time. Update then walks that one list
 * on two timelines, game time in a mission and real time in a joined lobby, and each timeline
 * passes over the steps that belong to the other. A due step goes through Play, which queues an
 * event, posts a ready message or logs the soldiers. GetEvents hands over what Update queued, so
 * it belongs after Update.
 */
#include "game/scripted_input.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "foundation/diagnostics/log_stream.h"
#include "framework/managers/game_state_view.h"
#include "framework/managers/input_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "platform/files/read_file.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"

namespace {

struct ScriptedControl {
    const char* mName;
    uint32_t mAction;
    OruScriptedInput::Kind mKind;
};

using Kind = OruScriptedInput::Kind;

// Names are matched exactly, and LoadText splits a line at blanks and cuts it at '#', so a name
// here can hold neither. No action may be 0, which FindControl returns for an unknown name.
constexpr ScriptedControl kScriptedControls[] = {
    {"forward", kMsgID_MoveForward, Kind::kSoldier},
    {"backward", kMsgID_MoveBackward, Kind::kSoldier},
    {"left", kMsgID_SidestepLeft, Kind::kSoldier},
    {"right", kMsgID_SidestepRight, Kind::kSoldier},
    {"use", kMsgID_UseItem, Kind::kSoldier},
    {"run", kMsgID_Run, Kind::kSoldier},
    {"shuffle", kMsgID_Shuffle, Kind::kSoldier},
    {"peekleft", kMsgID_PeekLeft, Kind::kSoldier},
    {"peekright", kMsgID_PeekRight, Kind::kSoldier},
    {"action", kMsgID_PerformAction, Kind::kSoldier},
    {"stance", kMsgID_ToggleStance, Kind::kSoldier},
    {"item0", kMsgID_SelectItem0, Kind::kSoldier},
    {"item1", kMsgID_SelectItem1, Kind::kSoldier},
    {"item2", kMsgID_SelectItem2, Kind::kSoldier},
    {"item3", kMsgID_SelectItem3, Kind::kSoldier},
    {"item4", kMsgID_SelectItem4, Kind::kSoldier},
    {"reload", kMsgID_ChangeMagazine, Kind::kSoldier},
    // Leaves the server and ends the game, as closing the window does.
    {"quit", kMsgID_QuitGame, Kind::kGame},
};

const ScriptedControl* ScriptedFind(const std::string& name) {
    for (const ScriptedControl& control : kScriptedControls) {
        if (name == control.mName) {
            return &control;
        }
    }
    return nullptr;
}

const char* ScriptedControlName(uint32_t action) {
    for (const ScriptedControl& control : kScriptedControls) {
        if (control.mAction == action) {
            return control.mName;
        }
    }
    return "?";
}

// The mission's steps keep game time; the lobby's the real time, which runs there.
float ScriptedGameNow() {
    // Without a clock the time stays 0, so only steps timed at 0 seconds come due.
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float ScriptedRealNow() {
    return gKvClock ? gKvClock->GetRealTime() : 0.0f;
}

bool ScriptedInLobby(Kind kind) {
    return kind == Kind::kReady;
}

// A client's own slot: what a server gives a player that joined it.
bool ScriptedJoined() {
    // Slots 1 to 63 count, except the owner of group 1: with slot 0 as owner, slot 3 has joined
    // and slot 0 has not.
    const int8_t slot = KvLocalPlayerSlot();
    return slot >= 1 && slot < 64 && slot != KvGroupOwner(1);
}

} // namespace

uint32_t OruScriptedInput::FindControl(const std::string& name) {
    const ScriptedControl* control = ScriptedFind(name);
    return control ? control->mAction : 0;
}

bool OruScriptedInput::LoadText(const std::string& text, const std::string& source) {
    // Both timelines start over with the new list, as their mNext would otherwise be an index into
    // the old one.
    mSteps.clear();
    mMission = Timeline();
    mLobby = Timeline();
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
        Step step;
        const ScriptedControl* control = ScriptedFind(name);
        if (name == "look" || name == "ready") {
            step.mKind = name == "look" ? Kind::kLook : Kind::kReady;
            // Neither takes a value, so a 1 is filled in to pass the check below. A written value,
            // as in '1 look 1', is then left over as an extra word and the line is refused.
            pressed.assign(1, '1');
        } else if (control) {
            step.mKind = control->mKind;
            step.mAction = control->mAction;
            words >> pressed;
        }
        // The end pointer must reach the end of the word, or '1x' would count as 1. from_chars
        // also reads 'nan' and 'inf', hence the isfinite test.
        const auto parsed = std::from_chars(seconds.data(), seconds.data() + seconds.size(), step.mSeconds);
        const bool timeOk = parsed.ec == std::errc() && parsed.ptr == seconds.data() + seconds.size() &&
                            std::isfinite(step.mSeconds) && step.mSeconds >= 0.0f &&
                            step.mSeconds <= kLatestSecond;
        const bool known = control || step.mKind == Kind::kLook || step.mKind == Kind::kReady;
        if (!timeOk || !known || (pressed != "0" && pressed != "1") || (words >> extra)) {
            KvLog("OruScriptedInput: ", source, " line ", number,
                  " is not '<seconds> <control> <1 or 0>', '<seconds> look' nor '<seconds> ready', skipped");
            continue;
        }
        // Bad lines were passed over above and take no place in the limit. The cut comes before
        // the sort, so the first 1024 good lines stay, not the earliest 1024.
        if (mSteps.size() >= kMaxSteps) {
            KvLog("OruScriptedInput: ", source, " has more than ", static_cast<int32_t>(kMaxSteps),
                  " steps, the rest skipped");
            break;
        }
        step.mPressed = pressed == "1";
        mSteps.push_back(step);
    }
    // Played in time order whatever order the lines were written in; equal times keep theirs.
    for (size_t i = 1; i < mSteps.size(); ++i) {
        // An insertion sort whose strict comparison stops at an equal time. Times 0.3, 0.1, 0.2
        // become 0.1, 0.3, 0.2 after the first pass and 0.1, 0.2, 0.3 after the second.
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
        // An empty list is enough to stop both timelines, since their loops end when mNext is not
        // below its size.
        mSteps.clear();
        return false;
    }
    return LoadText(text, hostPath);
}

bool OruScriptedInput::Initialize(void* window) {
    (void)window;
    return true;
}

bool OruScriptedInput::SetBinding(int32_t key, int32_t action, uint32_t flags, int32_t releaseAction) {
    (void)key;
    (void)action;
    (void)flags;
    (void)releaseAction;
    return false;
}

const char* OruScriptedInput::GetKeyName(int32_t key) const {
    (void)key;
    return "";
}

void OruScriptedInput::Update() {
    PlayMission();
    PlayLobby();
}

void OruScriptedInput::PlayMission() {
    if (!KvIsInMission()) {
        mMission.mPlaying = false;
        return;
    }
    const int32_t soldier = KvControlledObjectId();
    const float now = ScriptedGameNow();
    // A changed object id restarts the list from 0 seconds even in mid-mission, so steps that
    // already played, a quit or a look among them, come round again.
    if (!mMission.mPlaying || soldier != mSoldier) {
        mMission = Timeline{true, now, 0};
        mSoldier = soldier;
    }
    // A long frame can make several steps due at once; they play here in order. mNext moves past
    // ready steps too, which are left to PlayLobby.
    for (; mMission.mNext < mSteps.size() && mSteps[mMission.mNext].mSeconds <= now - mMission.mStart;
         ++mMission.mNext) {
        if (!ScriptedInLobby(mSteps[mMission.mNext].mKind)) {
            Play(mSteps[mMission.mNext], soldier);
        }
    }
}

void OruScriptedInput::PlayLobby() {
    // Entering a mission or losing the slot ends this timeline, so the next lobby counts from 0
    // seconds and sends its ready again.
    if (KvIsInMission() || !ScriptedJoined()) {
        mLobby.mPlaying = false;
        return;
    }
    const float now = ScriptedRealNow();
    if (!mLobby.mPlaying) {
        mLobby = Timeline{true, now, 0};
    }
    for (; mLobby.mNext < mSteps.size() && mSteps[mLobby.mNext].mSeconds <= now - mLobby.mStart;
         ++mLobby.mNext) {
        if (ScriptedInLobby(mSteps[mLobby.mNext].mKind)) {
            Play(mSteps[mLobby.mNext], -1);
        }
    }
}

void OruScriptedInput::Play(const Step& step, int32_t soldier) {
    switch (step.mKind) {
    case Kind::kLook:
        LogSoldiers();
        return;
    case Kind::kReady: {
        const int8_t slot = KvLocalPlayerSlot();
        KvGameMessage* ready = KvGameMessage::Create(kMsgID_PlayerReadyRequest);
        ready->AddChar(slot);
        ready->AddBool(true);
        ready->SetRecipient(KvGroupOwner(1));
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(ready, 0);
        }
        // Gives up the reference held here since Create, whether or not there was a manager to
        // post to.
        ready->RemoveRef();
        KvLog("OruScriptedInput: ready for slot ", static_cast<int32_t>(slot));
        return;
    }
    case Kind::kSoldier:
        // Without a soldier the step is lost, not put off, as PlayMission moves past it right
        // after this call.
        if (soldier < 0) {
            return;
        }
        break;
    case Kind::kGame:
        break;
    }
    KvInputEvent event;
    event.mAction = step.mAction;
    event.mValue = step.mPressed ? 1 : 0;
    // A release carries kFlagPressed as well; mValue 0 tells it from a press. The flag for the
    // controlled object sets a soldier's control apart from quit.
    event.mFlags =
        KvInputMgr::kFlagPressed | (step.mKind == Kind::kSoldier ? KvInputMgr::kFlagControlledObject : 0u);
    mEvents.push_back(event);
    KvLog("OruScriptedInput: ", ScriptedControlName(step.mAction), step.mPressed ? " pressed" : " released",
          " for object ", soldier);
}

void OruScriptedInput::LogSoldiers() {
    if (!gOruSimulationMgr) {
        return;
    }
    OruSimController* const tail = gOruSimulationMgr->GetControllerListTail();
    // Walks strictly between head and tail, so neither end of the list is read as a soldier.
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

const KvInputEvent* OruScriptedInput::GetEvents(int32_t& count) {
    // The caller's pointer goes into mHandedOut, which Update leaves alone, so it holds until the
    // next GetEvents. The swap also gives mEvents the old buffer to refill.
    mHandedOut.swap(mEvents);
    mEvents.clear();
    count = static_cast<int32_t>(mHandedOut.size());
    return mHandedOut.empty() ? nullptr : mHandedOut.data();
}

void OruScriptedInput::GetCursorPosition(int32_t& x, int32_t& y) const {
    x = mCursorX;
    y = mCursorY;
}

void OruScriptedInput::SetCursorPosition(int32_t x, int32_t y) {
    mCursorX = x;
    mCursorY = y;
}
