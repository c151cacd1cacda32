// The script's hand on the mission's goals and map and on a few game-wide settings: objectives,
// zone markers, placed effects and weather, company counters, ammunition, fog, sight, follow
// requests, console lines and the end movie.
#include <cmath>
#include <string>

#include "data/mission/mission_file.h"
#include "data/mission/script_data.h"
#include "data/mission/setup_file.h"
#include "foundation/strings/wide_string.h"
#include "foundation/text/str_mgr.h"
#include "framework/console/console.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "script/oru_script_mgr.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// Goes in a status line's id field when there is no localised string to name.
constexpr uint32_t kNoText = 0xFFFFFFFFu;
// Table 38: the captions of a completed and of a failed objective.
constexpr uint32_t kCaptionCompleted = 0x2600184u;
constexpr uint32_t kCaptionFailed = 0x26001A9u;
constexpr const char* kMarkerEffect = "general_type48(1000000)";

void PostIntMessage(uint16_t id, int32_t value, uint64_t recipients) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddInt(value);
    OruScriptMgr::PostToRecipients(message, recipients);
}

// The message holds type, position, direction and room, in that order. A string without characters
// is sent as an empty one.
void PostEffect(const KvString& type, const KvVector3& at, const KvVector3& direction, uint16_t room) {
    KvGameMessage* effect = KvGameMessage::Create(kMsgID_StartEffect);
    effect->AddStr(type.Chars() ? type.Chars() : "");
    effect->AddFloat3(at.x, at.y, at.z);
    effect->AddFloat3(direction.x, direction.y, direction.z);
    effect->AddUShort(room);
    OruScriptMgr::PostToRecipients(effect, OruScriptMgr::EveryoneMask());
}

// The setup still belongs to the mission, and callers only borrow it. Null means there is no
// current mission or it has no setup.
const SetupFile* SettingSetup() {
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    return mission ? mission->mSetup.get() : nullptr;
}

// An id counts as localised only if its string has at least one character, so an empty entry is
// treated like a missing one, as is every id when there is no string manager.
bool HasLocalisedText(uint32_t id) {
    const KvStrMgr* strings = GetStrMgr();
    KvWString text;
    return strings && strings->GetString(text, id).Length() != 0;
}

// The value is the counter's new total and not a change to it, so callers do the adding or
// subtracting first.
void PostCounter(uint32_t company, int32_t value) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_SetCompanyValue);
    message->AddULong(company);
    message->AddInt(value);
    OruScriptMgr::PostToRecipients(message, OruScriptMgr::EveryoneMask());
}

} // namespace

KvVector3 ScriptLocation::GetCentre() const {
    // A box's centre is halfway between its corners: (0, 0, 0) and (10, 4, 2) give (5, 2, 1).
    // Every other kind returns its stored centre.
    if (mKind == kBox) {
        return (mBox.mMin + mBox.mMax) * 0.5f;
    }
    return mCentre;
}

// The result points into the mission's own list and must not outlive it. If an id occurs twice,
// the first entry wins.
const ScriptObjective* OruScriptMgr::FindObjective(int32_t objectiveId) const {
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    const ScriptData* script = mission ? mission->mScript.get() : nullptr;
    for (int32_t i = 0; script && i < script->mObjectives.GetCount(); ++i) {
        if (script->mObjectives[i].mScriptId == objectiveId) {
            return &script->mObjectives[i];
        }
    }
    return nullptr;
}

void OruScriptMgr::ObjectiveState(int32_t action, int32_t objectiveId, uint64_t recipients) {
    static constexpr uint16_t kStates[] = {kMsgID_AddObjective, kMsgID_RemoveObjective,
                                           kMsgID_ObjectiveStateOne, kMsgID_ObjectiveStateTwo};
    // Both action ranges fall onto the table's four entries: 54 to 57 and 120 to 123 each become 0
    // to 3, so 56 and 122 both give 2. The table's order must therefore follow the action numbers.
    const int32_t which = (action >= 120 ? action - 120 : action - 54) & 3;
    PostIntMessage(kStates[which], objectiveId, recipients);
    // Adding or removing an objective ends here. Only the two outcomes, 2 and 3, go on to the
    // signal and the status line.
    if (which < 2) {
        return;
    }
    // Posted before the lookup, so the signal goes out even if the mission does not list the
    // objective.
    OruScriptMgr::PostSignal(recipients);
    const ScriptObjective* objective = FindObjective(objectiveId);
    if (!objective) {
        return;
    }
    KvGameMessage* line = KvGameMessage::Create(kMsgID_StatusLine);
    // An id of -1 means the objective carries its own text. Otherwise the text is not used, even
    // when the id has no localised string: then neither is sent.
    if (objective->mStringId != -1) {
        const auto id = static_cast<uint32_t>(objective->mStringId);
        line->AddUInt(HasLocalisedText(id) ? id : kNoText);
        line->AddStr("");
    } else {
        line->AddUInt(kNoText);
        line->AddStr(objective->mText.Chars() ? objective->mText.Chars() : "");
    }
    line->AddFloat(3.0f);
    line->AddBool(false);
    line->AddBool(true);
    // Only the outcomes get this far, so anything but 2 is 3, the failed one.
    line->AddUInt(which == 2 ? kCaptionCompleted : kCaptionFailed);
    line->AddStr("");
    OruScriptMgr::PostToRecipients(line, recipients);
}

const SetupFileZoneEntry* OruScriptMgr::FindMarkedZone(int32_t zoneId) const {
    // An alias replaces the id once and is not followed further: if 5 stands for 9, only script id
    // 9 is searched for.
    const auto alias = mLocationAliases.find(zoneId);
    const int32_t id = alias != mLocationAliases.end() ? alias->second : zoneId;
    const SetupFile* setup = SettingSetup();
    for (int32_t i = 0; setup && i < setup->mZones.GetCount(); ++i) {
        const SetupFileZoneEntry& zone = setup->mZones[i];
        if (zone.mScriptId == id) {
            // The first zone with the id settles it. One without a map point gives null, and later
            // zones are not tried.
            return zone.mPoint != -1 ? &zone : nullptr;
        }
    }
    return nullptr;
}

// Operands come off in a fixed order: the unit for 136 and 138, then the number for 139 or the
// effect flag for 135 and 136, and the zone last. Changing the order of these reads would mix them
// up.
void OruScriptMgr::ZoneMarker(int32_t action) {
    uint32_t unit = 0;
    const bool toUnit = action == 136 || action == 138;
    if (toUnit && !BoundUnit(PopInt(), unit)) {
        // The rest of its operands go all the same.
        for (int32_t n = OperandCountOf(action) - 1; n > 0; --n) {
            // The unit is already gone, hence the count less one. For 136 the flag and the zone
            // remain, and left on the stack they would be read as operands by whatever runs next.
            PopOperand();
        }
        return;
    }
    int32_t number = 0;
    bool withEffect = false;
    if (action == 139) {
        // The script's number goes out one higher, so its 0 is sent as 1 and differs from the
        // plain 0 of the unnumbered markers.
        number = PopInt() + 1;
    } else if (action == 135 || action == 136) {
        withEffect = PopBool();
    }
    const SetupFileZoneEntry* zone = FindMarkedZone(PopInt());
    if (!zone) {
        return;
    }
    // The top byte of the address is the company, so a unit that is only a platoon or a fire team
    // still gives the marker to its whole company.
    const uint64_t recipients = toUnit ? OruScriptMgr::CompanyMask(unit >> 24) : OruScriptMgr::EveryoneMask();
    const auto marker = static_cast<uint32_t>(zone->mPoint);
    if (action == 137 || action == 138) {
        KvGameMessage* hide = KvGameMessage::Create(kMsgID_RemoveMapMarker);
        hide->AddULong(marker);
        OruScriptMgr::PostToRecipients(hide, recipients);
        return;
    }
    KvGameMessage* show = KvGameMessage::Create(kMsgID_AddMapMarker);
    show->AddULong(marker);
    show->AddBool(withEffect);
    show->AddULong(static_cast<uint32_t>(number));
    OruScriptMgr::PostToRecipients(show, recipients);
    // The map marker has been posted by now; a zone of another type merely goes without the
    // effect.
    if (!withEffect || (zone->mType != 0 && zone->mType != 1)) {
        return;
    }
    // Type 1 uses its first position as it is. Type 0 takes the middle of its two: (0, 0, 0) and
    // (10, 20, 0) give (5, 10, 0).
    const KvVector3 at = zone->mType == 1 ? zone->mPos0 : (zone->mPos0 + zone->mPos1) * 0.5f;
    // The room is looked up 3 units above the spot, while the effect itself is placed at the spot.
    const int16_t room = gIOruSimulationMgr->GetRoomIdAt(at + KvVector3(0.0f, 0.0f, 3.0f));
    // The id is signed, so 0xFFFF arrives as -1. Without the cast it would be compared as -1
    // against 65535 and never match.
    if (static_cast<uint16_t>(room) == 0xFFFFu) {
        return;
    }
    PostEffect(KvString(kMarkerEffect), at, KvVector3(1.0f, 0.0f, 0.0f), static_cast<uint16_t>(room));
}

void OruScriptMgr::StartMissionEffect(int32_t effectId) {
    const SetupFile* setup = SettingSetup();
    for (int32_t i = 0; setup && i < setup->mEffects.GetCount(); ++i) {
        const SetupFileEffectEntry& effect = setup->mEffects[i];
        if (effect.mScriptId != effectId) {
            continue;
        }
        // Rooms are found by name, and the name is the room number written in decimal: room 12 is
        // looked up as "12".
        const KvSimRoom* room =
            gKvSimScene ? gKvSimScene->FindRoom(KvString(std::to_string(effect.mRoom).c_str())) : nullptr;
        if (room) {
            // The facing is an angle in radians, turned into a level direction of length one: 0
            // gives (1, 0, 0), and a quarter turn gives (0, 1, 0).
            PostEffect(effect.mType, effect.mPos,
                       KvVector3(std::cos(effect.mFacing), std::sin(effect.mFacing), 0.0f), room->mId);
        }
        // The search ends at the first entry with the id, whether or not its room was found.
        return;
    }
}

void OruScriptMgr::RunConsoleLine(int32_t stringId) {
    KvConsole* console = KvConsole::Get();
    if (!console) {
        return;
    }
    KvString line("");
    GetScriptString(stringId, line);
    // A mission file may come from anyone: its line runs as a line, never as a format, and only
    // the commands the console grants remote users.
    console->SetKeepHistory(false);
    console->ExecuteText(true, line.Chars() ? line.Chars() : "");
    // The only early return comes before history is switched off, so a line that has run always
    // reaches this.
    console->SetKeepHistory(true);
}

// The return value is true for every action; whether the action belonged here is told by handled
// alone.
bool OruScriptMgr::RunSettingAction(int32_t action, bool& handled) {
    handled = true;
    switch (action) {
    case 54:
    case 55:
    case 56:
    case 57:
        ObjectiveState(action, PopInt(), OruScriptMgr::EveryoneMask());
        return true;
    case 120:
    case 121:
    case 122:
    case 123: {
        uint32_t unit = 0;
        const bool bound = BoundUnit(PopInt(), unit);
        // Popped before the unit is checked, so that an unbound unit does not leave the objective
        // on the stack.
        const int32_t objective = PopInt();
        if (bound) {
            ObjectiveState(action, objective, OruScriptMgr::CompanyMask(unit >> 24));
        }
        return true;
    }
    case 135:
    case 136:
    case 137:
    case 138:
    case 139:
        ZoneMarker(action);
        return true;
    case 98:
        StartMissionEffect(PopInt());
        return true;
    case 101: {
        KvGameMessage* weather = KvGameMessage::Create(kMsgID_Weather);
        weather->AddInt(PopInt());
        weather->AddFloat(0.5f);
        weather->AddFloat(0.5f);
        OruScriptMgr::PostToRecipients(weather, OruScriptMgr::EveryoneMask());
        return true;
    }
    case 45: {
        // The new value lies on top of the unit, so it has to be read first.
        const int32_t value = PopInt();
        uint32_t unit = 0;
        if (BoundUnit(PopInt(), unit)) {
            PostCounter(unit >> 24, value);
        }
        return true;
    }
    case 46:
    case 47: {
        uint32_t unit = 0;
        const MPCompanyRecord* company = BoundUnit(PopInt(), unit) ? CompanyOf(unit) : nullptr;
        if (company) {
            // The present count is read from the company's record and the new total is posted:
            // from 4, action 46 sends 5 and action 47 sends 3.
            const auto counter = static_cast<int32_t>(company->mValueB);
            PostCounter(unit >> 24, action == 46 ? counter + 1 : counter - 1);
        }
        return true;
    }
    case 78:
    case 79: {
        const bool on = action == 78;
        // Posted only when it changes something, so repeating the same action sends no further
        // message.
        if (gOruRulesMgr && gOruRulesMgr->IsUnlimitedAmmo() != on) {
            KvGameMessage* ammo = KvGameMessage::Create(kMsgID_SetUnlimitedAmmo);
            ammo->AddBool(on);
            OruScriptMgr::PostToRecipients(ammo, OruScriptMgr::EveryoneMask());
        }
        return true;
    }
    case 91:
    case 92: {
        float end = 0.0f;
        float start = 0.0f;
        uint32_t rgb[3] = {};
        // Only action 91 has operands. Action 92 pops nothing and sends the same fields filled
        // with zeros.
        if (action == 91) {
            end = PopFloat();
            start = PopFloat();
            // Operands come off last first, so the colour is filled from the back: 10, 20, 30
            // pushed in that order end up as rgb[0] to rgb[2].
            for (int32_t c = 2; c >= 0; --c) {
                rgb[c] = PopOperand();
            }
        }
        KvGameMessage* fog = KvGameMessage::Create(kMsgID_Fog);
        fog->AddBool(action == 91);
        for (const uint32_t component : rgb) {
            fog->AddUInt(component);
        }
        fog->AddFloat(start);
        fog->AddFloat(end);
        OruScriptMgr::PostToRecipients(fog, OruScriptMgr::EveryoneMask());
        return true;
    }
    case 93:
    case 94:
        // Set directly on the simulation manager, while most settings here go out as messages.
        gIOruSimulationMgr->SetSwitchingEnabled(action == 93);
        return true;
    case 102: {
        KvGameMessage* sight = KvGameMessage::Create(kMsgID_SpottingDistance);
        sight->AddFloat(PopFloat());
        OruScriptMgr::PostToRecipients(sight, OruScriptMgr::EveryoneMask());
        return true;
    }
    case 117:
        RunConsoleLine(PopInt());
        return true;
    case 130: {
        KvString file("");
        GetScriptString(PopInt(), file);
        KvGameMessage* movie = KvGameMessage::Create(kMsgID_ScriptFileName);
        movie->AddStr(file.Chars() ? file.Chars() : "");
        OruScriptMgr::PostToRecipients(movie, OruScriptMgr::EveryoneMask());
        return true;
    }
    default:
        // No operand has been popped at this point, so the stack is just as the action left it for
        // whoever handles it.
        handled = false;
        return true;
    }
}
