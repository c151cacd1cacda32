/*
 * Fills the setup screen's options from the game record, changes them as arrows and boxes are
 * pressed, and turns them into requests to the server. For the mode, difficulty, respawn type,
 * next-map type and the two waiting times the shown text is itself the state, and EntryOf reads it
 * back; the player limit, repetitions, respawn count, IFF, time limit and kit restriction live in
 * members that the Show methods print. The mode must be shown before the game types are built or
 * the respawn type is applied, because GetMode reads its text. ApplyMode also locks controls, and
 * the Send methods count some locked boxes as off.
 */
#include <cstdio>

#include "data/files/game_type_file.h"
#include "data/files/kit_restriction.h"
#include "data/mission/mission_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/options/options.h"
#include "state/rules/game_rules_mgr.h"
#include "state/rules/rules_mgr.h"
#include "ui/controls/selector.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/screens/mp_server_setup.h"
#include "ui/screens/server_setup_shared.h"

// The option controls: each setting's text shows an entry of table 38 or a value, the arrows step
// through a fixed table, and nothing leaves the machine before "OK". Whatever the record holds,
// every index stays inside its table, so no arrow press reads past a list.

namespace {

// Entries of table 38.
constexpr uint32_t kOptNone = 1;
// Like the other runs below, this is the first of consecutive entries, so a setting's value is
// added to it to get its text: difficulty 2 is entry 203.
constexpr uint32_t kOptDifficulties = 201;
constexpr uint32_t kOptNextMapTypes = 264;
// Eight entries, 279 to 286, in step with the eight indexes SendSetupTime uses for kSetupSeconds.
constexpr uint32_t kOptSetupTimes = 279;
// Also the last of the setup times, at index 7. RefreshFromSettings picks it when auto start is
// off, and the arrows reach it as one more step.
constexpr uint32_t kOptNoAutoStart = 286;
constexpr uint32_t kOptAfterActionTimes = 287;
// Base for adding a lobby configuration: modes 2 to 4 give entries 302 to 304, and 302 is
// kOptFirstMode.
constexpr uint32_t kOptModes = 300;
constexpr uint32_t kOptFirstMode = 302;
constexpr uint32_t kOptRespawnTypes = 316;
// The same entry as the first respawn type: one text serves both places.
constexpr uint32_t kOptNoTimeLimit = 316;
constexpr uint32_t kOptIFF = 539;
constexpr int32_t kOptModeCount = 3;
constexpr int32_t kOptRespawnTypeCount = 4;
constexpr int32_t kOptNextMapTypeCount = 3;
constexpr int32_t kOptIFFCount = 3;
// The team squares' palette references: the record's colours 1 to 5 shown as 17 to 21.
constexpr uint32_t kOptFirstSquareColour = 17;
// As the upper end it is left out of the colours that step on by one, so a press on it goes back
// to 17.
constexpr uint32_t kOptLastSquareColour = 21;
constexpr uint32_t kOptSquareColourBase = 16;
// Shown on a team square that the mode does not use. It is sent as colour 5, being 21 - 16.
constexpr uint32_t kOptClosedSquare = 21;
// Shown on the one square mode 2 keeps, and sent as colour 2.
constexpr uint32_t kOptLeaderSquare = 18;

// Lobby requests, answered by the server's rules manager with the id + 1.
constexpr uint16_t kOptMaxPlayers = 233;
constexpr uint16_t kOptPassword = 235;
constexpr uint16_t kOptThreatIndicator = 237;
constexpr uint16_t kOptLobbyConfig = 243;
constexpr uint16_t kOptTimeLimit = 247;
constexpr uint16_t kOptRespawnType = 249;
constexpr uint16_t kOptPlatoonCompany = 251;
constexpr uint16_t kOptAutoStart = 260;
constexpr uint16_t kOptSetupTime = 262;
constexpr uint16_t kOptDifficulty = 264;
constexpr uint16_t kOptRespawnCount = 266;
constexpr uint16_t kOptRandomZones = 268;
constexpr uint16_t kOptAllowObservers = 270;
constexpr uint16_t kOptArcadeMode = 272;
constexpr uint16_t kOptAIBackup = 274;
constexpr uint16_t kOptRandomTeams = 276;
constexpr uint16_t kOptKitRestriction = 288;
constexpr uint16_t kOptIFFRequest = 290;
constexpr uint16_t kOptMapScript = 308;
constexpr uint16_t kOptAllowAutoTarget = 320;
constexpr uint16_t kOptHeartbeat = 322;
constexpr uint16_t kOptAfterActionTime = 324;
// Number put in front of the value in the server settings message to say which field follows.
constexpr uint32_t kOptGameNameField = 1;
constexpr uint16_t kOptLockMission = 384;

// The check boxes a click toggles, each kept equal in every view that shows it.
constexpr const char16_t* kOptCheckBoxes[] = {u"AIBACKUP",       u"RANDOMTEAMS",     u"RANDOMINSERTIONS",
                                              u"ALLOWOBSERVERS", u"ALLOWAUTOTARGET", u"HEARTBEATON",
                                              u"ARCADEMODE",     u"THREATINDICATOR", u"IFF"};

int32_t OptClamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

// One step through n values, wrapping; a value outside them starts again at the first.
int32_t OptWrap(int32_t index, int32_t step, int32_t n) {
    // A table without entries has only index 0 to give, and the remainder below must not be taken
    // with n at zero.
    if (n <= 0) {
        return 0;
    }
    if (index < 0 || index >= n) {
        return 0;
    }
    // The remainder keeps the sign of the left side, so n is added before it is taken again: from
    // 0 to the left with n = 4, -1 becomes 3.
    return ((index + step) % n + n) % n;
}

// Minutes are not carried over into hours: 90 gives "01:30" and 5400 gives "90:00".
KvWString OptMinutesSeconds(int32_t seconds) {
    char text[24];
    std::snprintf(text, sizeof(text), "%02d:%02d", seconds / 60, seconds % 60);
    return KvWString(text);
}

KvWString OptDecimal(int32_t value) {
    return KvWString::FromInt(value);
}

// A text exactly as long as the limit is returned whole; only longer ones lose their end.
KvWString OptCut(const KvWString& text, int32_t limit) {
    if (text.Length() <= limit) {
        return text;
    }
    KvWString cut;
    return text.Left(limit, cut);
}

// Like its siblings below, creates the request, adds one value and hands it to SrvPostToServer.
// The message is not touched or released here after that.
void OptPostInt(uint16_t id, int32_t value) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddInt(value);
    SrvPostToServer(message);
}

void OptPostBool(uint16_t id, bool value) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddBool(value);
    SrvPostToServer(message);
}

void OptPostFloat(uint16_t id, float value) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddFloat(value);
    SrvPostToServer(message);
}

void OptPostText(uint16_t id, const KvString& text) {
    KvGameMessage* message = KvGameMessage::Create(id);
    // Text without characters goes out as an empty string, so the request carries its argument
    // either way.
    message->AddStr(text.Chars() ? text.Chars() : "");
    SrvPostToServer(message);
}

int32_t OptKitCount() {
    return gIOruDataMgr->GetKitRestrictionCount();
}

// The kit restriction's name as the string keys give it, else the name itself.
KvWString OptKitText(int32_t index) {
    // The index is checked before the lookup, so a negative one or one past the table shows as an
    // empty text.
    const KitRestriction* kit =
        index >= 0 && index < OptKitCount() ? gIOruDataMgr->GetKitRestriction(index) : nullptr;
    KvWString shown;
    if (kit) {
        const KvString& name = kit->GetName();
        if (const KvStrMgr* strings = GetStrMgr()) {
            strings->FindKey(shown, name.Chars() ? name.Chars() : "");
        }
        // An empty result or one that begins with '!' counts as a key without a text.
        if (shown.Length() == 0 || shown.Units()[0] == u'!') {
            shown = KvWString(name);
        }
    }
    return shown;
}

// The first index whose seconds are at least `s`; past the table the last of its times.
template <size_t N> int32_t OptFirstAtLeast(const int32_t (&table)[N], int32_t last, int32_t s) {
    // Needs a table in rising order, and `last` is the highest index to try, not a count. For
    // times of 30, 60 and 90, a wish of 45 gives index 1: times in between are rounded up.
    for (int32_t i = 0; i <= last; ++i) {
        if (table[i] >= s) {
            return i;
        }
    }
    return last;
}

} // namespace

// ---- small helpers of the views ----

void MPPCServerSetup::ShowEntryIn(KvContainer* view, const char16_t* name, uint32_t entry) {
    SrvSetTextId(In(view, name), SrvId(entry));
}

// Reads a setting back from its text control. A text that was set as plain words, or that comes
// from another table, gives 0.
uint32_t MPPCServerSetup::EntryOf(KvContainer* view, const char16_t* name) const {
    const uint32_t id = SrvTextId(In(view, name));
    // The table number sits above bit 20 and the entry in the 20 bits below, so (38 << 20) + 302
    // gives 302.
    return id == UITextBox::kNoStringId || (id >> 20) != 38u ? 0u : (id & 0xFFFFFu);
}

// A view without this box is skipped, which lets callers loop over several views without knowing
// which of them show it.
void MPPCServerSetup::SetBox(KvContainer* view, const char16_t* name, bool ticked) {
    if (KvComponent* box = In(view, name)) {
        box->SetVariant(ticked ? UITextComponent::kSelected : UITextComponent::kNormal);
    }
}

// With mustBeEnabled a box that is ticked but locked counts as off, so a setting the mode rules
// out is not sent as on.
bool MPPCServerSetup::IsTicked(KvContainer* view, const char16_t* name, bool mustBeEnabled) const {
    const KvComponent* box = In(view, name);
    return box && box->GetVariant() == UITextComponent::kSelected &&
           (!mustBeEnabled || box->HasState(kEnabled));
}

void MPPCServerSetup::Enable(KvContainer* view, const char16_t* name, bool on) {
    if (KvComponent* control = In(view, name)) {
        control->SetState(kEnabled, on);
    }
}

// Steps a setting whose text is its state. With the mode at 304, first 302 and count 3, the right
// arrow takes index 2 to 0 and shows 302. The summary is written under the same control name, so
// summaryToo fits only settings named alike in both views.
void MPPCServerSetup::StepEntry(KvContainer* view, const char16_t* name, uint32_t first, uint32_t count,
                                int32_t step, bool summaryToo) {
    // Signed, so that a text outside the run, read as 0, gives a negative index and OptWrap starts
    // at the first entry.
    const int32_t index = static_cast<int32_t>(EntryOf(view, name)) - static_cast<int32_t>(first);
    const uint32_t entry = first + static_cast<uint32_t>(OptWrap(index, step, static_cast<int32_t>(count)));
    ShowEntryIn(view, name, entry);
    if (summaryToo) {
        ShowEntryIn(mSummaryView, name, entry);
    }
}

// Derived from the shown text, so it follows the arrows before anything is sent. With no mode
// shown it is -300, which equals none of the modes 2 to 4.
int32_t MPPCServerSetup::GetMode() const {
    return static_cast<int32_t>(EntryOf(mGameplayView, u"MODETEXT")) - static_cast<int32_t>(kOptModes);
}

void MPPCServerSetup::ShowMaxPlayers() {
    for (KvContainer* view : {mServerView, mSummaryView}) {
        SetControlText(In(view, u"MAXPLAYERSTEXT"), OptDecimal(mMaxPlayers));
    }
}

void MPPCServerSetup::ShowMapRepetitions() {
    SetControlText(In(mMapView, u"MAPREPSTEXT"), OptDecimal(mMapRepetitions));
}

void MPPCServerSetup::ShowRespawnCount() {
    // The count is written whatever the type is, so HandleOption calls this for types 1 and 2
    // only; ApplyRespawnType deals with the types that have none.
    const int32_t type =
        static_cast<int32_t>(EntryOf(mGameplayView, u"RESPAWNTEXT")) - static_cast<int32_t>(kOptRespawnTypes);
    // The member is an index from 0, the shown and sent count starts at 1.
    const int32_t count = mRespawnCountIndex + 1;
    SetControlText(In(mGameplayView, u"RESPAWNNUMBERTEXT"), OptDecimal(count));
    KvWString summary = SrvText(kOptRespawnTypes + static_cast<uint32_t>(OptClamp(type, 0, 3))) + " ";
    summary += OptDecimal(count);
    SetControlText(In(mSummaryView, u"RESPAWNTEXT"), summary);
}

void MPPCServerSetup::ShowSquare(int32_t team, uint32_t reference) {
    UITextBox* square = mTeamSquares[team];
    if (!square) {
        return;
    }
    // The reference is kept on the square as well as the colour it resolves to, because
    // SetTeamColour and SendGameplaySettings read the team's choice back from it.
    square->SetColorRef(reference);
    KvColor colour;
    square->SetNormalColor(UIColorPalette::Instance().GetColor(colour, reference));
}

// ---- filling from the record ----

void MPPCServerSetup::RefreshFromSettings() {
    // Without a record the controls keep what they show. Otherwise values are clamped to what the
    // screen offers, so it may show something nearer to its own tables than to the record.
    const OruGameInfo* r = SrvInfo();
    if (!r) {
        return;
    }
    // A configuration of no mode's is shown as the nearest mode, not as another table's text.
    const int32_t mode = OptClamp(r->mLobbyConfig, 2, 4);
    // Shown before ApplyMode and BuildGameTypeList, which reach GetMode and would otherwise work
    // with the previous mode.
    ShowEntryIn(mGameplayView, u"MODETEXT", kOptModes + static_cast<uint32_t>(mode));
    ShowEntryIn(mSummaryView, u"MODETEXT", kOptModes + static_cast<uint32_t>(mode));
    ApplyMode(mode);

    ShowEntryIn(mMapView, u"NEXTMAPTEXT",
                kOptNextMapTypes +
                    static_cast<uint32_t>(OptClamp(r->mMapScriptMods[0], 0, kOptNextMapTypeCount - 1)));
    // At least 1, since the arrow code subtracts 1 to get an index.
    mMapRepetitions = OptClamp(r->mMapScriptMods[1], 1, kMaxMapRepetitions);
    ShowMapRepetitions();

    BuildGameTypeList();
    const int32_t noGameType = gIOruDataMgr->GetGameTypeCount();
    // The record marks a game without a game type by 0xFFFF, the list by the number of game types;
    // this translates one into the other. A type the list does not offer leaves the first entry
    // chosen.
    const int32_t wanted = r->mGameTypeId == 0xFFFF ? noGameType : static_cast<int32_t>(r->mGameTypeId);
    for (size_t i = 0; i < mGameTypeIds.size(); ++i) {
        if (mGameTypeIds[i] == wanted) {
            mGameTypeIndex = static_cast<int32_t>(i);
            ShowGameTypeName();
            break;
        }
    }
    // BuildGameTypeList built the missions for its first entry, and the search above may have
    // moved the index, so they are built again before the record's mission is looked up.
    BuildMissionList();
    SelectRecordMission();
    StartCountdown();

    if (!r->mAutoStart) {
        ShowEntryIn(mServerView, u"PRETEXT", kOptNoAutoStart);
    } else {
        // The 6 ends the search before the entry for no auto start, so a long setup time shows the
        // longest offered time and does not read as switched off.
        ShowEntryIn(mServerView, u"PRETEXT",
                    kOptSetupTimes + static_cast<uint32_t>(
                                         OptFirstAtLeast(kSetupSeconds, 6, SrvWholeSeconds(r->mSetupTime))));
    }
    ShowEntryIn(mServerView, u"POSTTEXT",
                kOptAfterActionTimes + static_cast<uint32_t>(OptFirstAtLeast(
                                           kAfterActionSeconds, 5, SrvWholeSeconds(r->mAfterActionTime))));

    SetControlText(mServerNameField, OptCut(KvWString(r->mGameName), kServerNameLimit));
    // The field is filled only when the record asks for a password and the rules manager can
    // supply it; otherwise it is emptied, which SendServerSettings reports as no password.
    const KvString* password =
        r->mPlayerPasswordRequired && gOruRulesMgr ? gOruRulesMgr->GetPassword(kPasswordEntry_Join) : nullptr;
    SetControlText(mPasswordField, password ? OptCut(KvWString(*password), kPasswordLimit) : KvWString(""));

    // ApplyMode does this for mode 2 alone, so the call here covers modes 3 and 4.
    ApplyRespawnType(OptClamp(r->mRespawnType, 0, kOptRespawnTypeCount - 1));

    for (KvContainer* view : {mServerView, mSummaryView}) {
        SetBox(view, u"ALLOWOBSERVERS", r->mAllowObservers);
    }
    for (KvContainer* view : {mGameplayView, mSummaryView}) {
        SetBox(view, u"ARCADEMODE", r->mArcadeMode);
        SetBox(view, u"ALLOWAUTOTARGET", r->mAllowAutoTarget);
        SetBox(view, u"HEARTBEATON", r->mHeartbeatOn);
    }
    // Taken as an unsigned 16-bit number before clamping, so high bits cannot push it to either
    // end.
    mMaxPlayers = static_cast<uint16_t>(
        OptClamp(static_cast<int32_t>(r->mMaxPlayers & 0xFFFFu), kMinPlayers, kMaxPlayers));
    ShowMaxPlayers();

    // In game mode 1 the host's own options decide, in other modes the record does. Missing
    // options count as off.
    const bool threat =
        gIOruStateMgr->IsGameMode1()
            ? gIOruStateMgr->GetOruOptions() && gIOruStateMgr->GetOruOptions()->mThreatIndicatorEnabled
            : r->mThreatIndicator;
    for (KvContainer* view : {mGameplayView, mSummaryView}) {
        SetBox(view, u"THREATINDICATOR", threat);
    }

    mIFFIndex = OptClamp(r->mIFF, 0, kOptIFFCount - 1);
    ShowEntryIn(mGameplayView, u"IFFTEXT", kOptIFF + static_cast<uint32_t>(mIFFIndex));
    ShowEntryIn(mSummaryView, u"IFFTEXT", kOptIFF + static_cast<uint32_t>(mIFFIndex));

    // The index takes the first offered time that is not below the record's, while the text shows
    // the record's own seconds. The next arrow press steps from the index and shows a time of the
    // table.
    const int32_t limit = SrvWholeSeconds(r->mGameTimeLimit);
    mTimeLimitIndex = 0;
    for (int32_t i = 0; i < 9; ++i) {
        if (limit <= kTimeLimitSeconds[i]) {
            mTimeLimitIndex = i;
            break;
        }
    }
    ShowTimeLimit(limit);

    const int32_t kits = OptKitCount();
    int32_t kit = gIOruDataMgr->FindKitRestrictionIndex(r->mKitRestriction);
    if (kits > 0 && (kit < 0 || kit >= kits)) {
        KvLog("MPPCServerSetup::RefreshFromSettings - kit restriction ",
              r->mKitRestriction.Chars() ? r->mKitRestriction.Chars() : "",
              " is not known here, the first is shown");
        kit = 0;
    }
    // With no kit restrictions at all the index rests at 0, and OptKitText turns that into an
    // empty text.
    mKitRestrictionIndex = kits > 0 ? kit : 0;
    ShowKitRestriction(mKitRestrictionIndex);
}

// Sets and locks the controls that depend on the mode; a mode other than 2, 3 or 4 changes
// nothing. The locks reach further than the display, because SendGameplaySettings treats a locked
// AI backup, random teams, random zones or difficulty as fixed. Without a record its flags count
// as off.
void MPPCServerSetup::ApplyMode(int32_t mode) {
    const OruGameInfo* r = SrvInfo();
    const bool randomZones = r && r->mRandomZones;
    // Applies a box to the views that have it, tick and lock together, so that the copies cannot
    // disagree.
    const auto both = [this](const char16_t* name, bool ticked, bool enabled) {
        for (KvContainer* view : {mGameplayView, mMapView, mSummaryView}) {
            if (In(view, name)) {
                SetBox(view, name, ticked);
                Enable(view, name, enabled);
            }
        }
    };
    const auto difficultyControls = [this](bool enabled) {
        for (const char16_t* name : {u"DIFFICULTYTEXT", u"DIFFICULTYRIGHT", u"DIFFICULTYLEFT"}) {
            Enable(mGameplayView, name, enabled);
        }
    };
    const auto teamButton = [this](int32_t i, bool enabled) {
        const char16_t* names[] = {u"TEAMBTN0", u"TEAMBTN1", u"TEAMBTN2", u"TEAMBTN3"};
        Enable(mGameplayView, names[i], enabled);
    };
    // Mode 3 has no teams and no AI backup: the four squares are closed, their buttons are locked
    // and the difficulty is held at entry 202. Random insertions stay open to the host.
    if (mode == 3) {
        both(u"AIBACKUP", false, false);
        both(u"RANDOMTEAMS", false, false);
        for (int32_t i = 0; i < 4; ++i) {
            ShowSquare(i, kOptClosedSquare);
            if (mTeamSquares[i]) {
                mTeamSquares[i]->SetState(kEnabled, false);
            }
            teamButton(i, false);
        }
        ShowEntryIn(mGameplayView, u"DIFFICULTYTEXT", kOptDifficulties + 1);
        ShowEntryIn(mSummaryView, u"DIFFICULTYTEXT", kOptDifficulties + 1);
        difficultyControls(false);
        both(u"RANDOMINSERTIONS", randomZones, true);
    } else if (mode == 2) {
        // Starts at 1, because mode 2 keeps the square of team 0, which is set further down.
        for (int32_t i = 1; i < 4; ++i) {
            ShowSquare(i, kOptClosedSquare);
            if (mTeamSquares[i]) {
                mTeamSquares[i]->SetState(kEnabled, false);
            }
            teamButton(i, false);
        }
        both(u"RANDOMINSERTIONS", false, false);
        both(u"RANDOMTEAMS", false, false);
        both(u"AIBACKUP", r && r->mAIBackup, true);
        // Has to come after the AI backup box is filled from the record: for a respawn type other
        // than 0 it clears and locks that box, and the reverse order would open it again.
        ApplyRespawnType(r ? OptClamp(r->mRespawnType, 0, kOptRespawnTypeCount - 1) : 0);
        ShowSquare(0, kOptLeaderSquare);
        if (mTeamSquares[0]) {
            mTeamSquares[0]->SetState(kEnabled, true);
        }
        // The square is shown as active but its button is locked, so its colour cannot be stepped
        // in this mode.
        teamButton(0, false);
        const int32_t difficulty = r ? r->mDifficulty : 0;
        // Values other than 1 and 2 are shown as the first difficulty.
        const uint32_t entry = difficulty == 1 ? kOptDifficulties + 1
                                               : (difficulty == 2 ? kOptDifficulties + 2 : kOptDifficulties);
        ShowEntryIn(mGameplayView, u"DIFFICULTYTEXT", entry);
        ShowEntryIn(mSummaryView, u"DIFFICULTYTEXT", entry);
        difficultyControls(true);
    } else if (mode == 4) {
        both(u"AIBACKUP", false, false);
        ShowEntryIn(mGameplayView, u"DIFFICULTYTEXT", kOptDifficulties + 1);
        ShowEntryIn(mSummaryView, u"DIFFICULTYTEXT", kOptDifficulties + 1);
        difficultyControls(false);
        both(u"RANDOMTEAMS", r && r->mRandomTeams, true);
        // A negative team loads the four squares from the record, replacing closed ones left by
        // another mode.
        SetTeamColour(-1);
        for (int32_t i = 0; i < 4; ++i) {
            teamButton(i, true);
            if (mTeamSquares[i]) {
                mTeamSquares[i]->SetState(kEnabled, true);
            }
        }
        for (KvContainer* view : {mMapView, mSummaryView}) {
            SetBox(view, u"RANDOMINSERTIONS", randomZones);
        }
        // The map view's box is the one SendGameplaySettings reads, and it must be enabled to
        // count, so it is opened here after mode 2 may have locked it.
        Enable(mMapView, u"RANDOMINSERTIONS", true);
    }
}

// Brings the respawn texts, the count's arrows and the AI backup box in line with a type. Called
// when the record is shown, when the type is stepped and when AI backup is ticked.
void MPPCServerSetup::ApplyRespawnType(int32_t type) {
    const OruGameInfo* r = SrvInfo();
    const uint32_t entry =
        kOptRespawnTypes + static_cast<uint32_t>(OptClamp(type, 0, kOptRespawnTypeCount - 1));
    ShowEntryIn(mGameplayView, u"RESPAWNTEXT", entry);
    KvWString summary = SrvText(entry) + " ";
    // In mode 2 AI backup goes with respawn type 0 only, so another type takes the tick away and
    // locks the box. Ticking the box works the other way round and sets type 0, in HandleOption.
    if (type != 0 && GetMode() == 2) {
        for (KvContainer* view : {mGameplayView, mSummaryView}) {
            SetBox(view, u"AIBACKUP", false);
            Enable(view, u"AIBACKUP", false);
        }
    }
    // Types 1 and 2 carry a count, so its arrows are opened for them.
    if (type == 1 || type == 2) {
        Enable(mGameplayView, u"RESPAWNNUMBERLEFT", true);
        Enable(mGameplayView, u"RESPAWNNUMBERRIGHT", true);
        // The record's count is taken over only within the offered range: 3 becomes index 2 and
        // shows as 3 again. With another value the index stays as it was.
        if (r && r->mRespawnCount >= 1 && r->mRespawnCount <= kRespawnCounts) {
            mRespawnCountIndex = r->mRespawnCount - 1;
        }
        SetControlText(In(mGameplayView, u"RESPAWNNUMBERTEXT"), OptDecimal(mRespawnCountIndex + 1));
        summary += OptDecimal(mRespawnCountIndex + 1);
    } else {
        // Types without a count show entry 1 in its place, and the index goes back to 0, so a
        // later type with a count does not inherit an old one.
        ShowEntryIn(mGameplayView, u"RESPAWNNUMBERTEXT", kOptNone);
        mRespawnCountIndex = 0;
        Enable(mGameplayView, u"RESPAWNNUMBERLEFT", false);
        Enable(mGameplayView, u"RESPAWNNUMBERRIGHT", false);
    }
    SetControlText(In(mSummaryView, u"RESPAWNTEXT"), summary);
}

// Has two uses: a team from 0 to 3 moves that square to its next colour, and another number
// reloads the four squares from the record.
void MPPCServerSetup::SetTeamColour(int32_t team) {
    if (team >= 0 && team < 4) {
        const uint32_t reference = mTeamSquares[team] ? mTeamSquares[team]->GetColorRef() : 0u;
        // The last colour is outside this range on purpose: 17 becomes 18, 20 becomes 21, and 21
        // starts again at 17, as does a reference that is no square colour.
        const bool inRange = reference >= kOptFirstSquareColour && reference < kOptLastSquareColour;
        ShowSquare(team, inRange ? reference + 1 : kOptFirstSquareColour);
        return;
    }
    const OruGameInfo* r = SrvInfo();
    for (int32_t i = 0; i < 4; ++i) {
        // The record counts teams from 1, so square 0 reads element 1; colour 2 there becomes
        // reference 18.
        ShowSquare(i, static_cast<uint32_t>(r ? r->mPlatoonCompany[i + 1] : 0) + kOptSquareColourBase);
    }
}

void MPPCServerSetup::ShowTimeLimit(int32_t seconds) {
    for (KvContainer* view : {mGameplayView, mSummaryView}) {
        // The two views name this control differently, so the name is chosen per view.
        KvComponent* text = In(view, view == mGameplayView ? u"TIMETEXT" : u"TIMELIMITTEXT");
        if (seconds > 0) {
            SetControlText(text, OptMinutesSeconds(seconds));
        } else {
            SrvSetTextId(text, SrvId(kOptNoTimeLimit));
        }
    }
}

void MPPCServerSetup::ShowKitRestriction(int32_t index) {
    const KvWString shown = OptKitText(index);
    SetControlText(In(mGameplayView, u"KITTEXT"), shown);
    SetControlText(In(mSummaryView, u"KITRESTRICTIONTEXT"), shown);
}

// Draws the summary from two sources: most settings come from the record, but the player limit,
// the respawn count, the kit restriction and the chosen game type and mission come from the
// screen's members. Call it when those members are up to date.
void MPPCServerSetup::RefreshSummary() {
    const OruGameInfo* r = SrvInfo();
    if (!r || !mSummaryView) {
        return;
    }
    ShowEntryIn(mSummaryView, u"MODETEXT",
                kOptModes + static_cast<uint32_t>(OptClamp(r->mLobbyConfig, 2, 4)));
    const int32_t types = gIOruDataMgr->GetGameTypeCount();
    KvWString type = SrvText(423);
    // The game type's name is shown only if the record has a type and the chosen entry is a real
    // one. Otherwise the text for none, set above, stays.
    if (r->mGameTypeId != 0xFFFF && mGameTypeIndex >= 0 &&
        mGameTypeIndex < static_cast<int32_t>(mGameTypeIds.size()) &&
        mGameTypeIds[static_cast<size_t>(mGameTypeIndex)] < types) {
        if (const GameTypeFile* file = gIOruDataMgr->GetGameType(
                static_cast<uint16_t>(mGameTypeIds[static_cast<size_t>(mGameTypeIndex)]))) {
            type = file->GetName();
        }
    }
    SetControlText(In(mSummaryView, u"GAMETYPETEXT"), type);
    SetBox(mSummaryView, u"ALLOWOBSERVERS", r->mAllowObservers);
    SetBox(mSummaryView, u"ARCADEMODE", r->mArcadeMode);
    SetBox(mSummaryView, u"ALLOWAUTOTARGET", r->mAllowAutoTarget);
    SetBox(mSummaryView, u"HEARTBEATON", r->mHeartbeatOn);
    SetControlText(In(mSummaryView, u"MAXPLAYERSTEXT"), OptDecimal(mMaxPlayers));
    const bool threat =
        gIOruStateMgr->IsGameMode1()
            ? gIOruStateMgr->GetOruOptions() && gIOruStateMgr->GetOruOptions()->mThreatIndicatorEnabled
            : r->mThreatIndicator;
    SetBox(mSummaryView, u"THREATINDICATOR", threat);
    ShowEntryIn(mSummaryView, u"IFFTEXT",
                kOptIFF + static_cast<uint32_t>(OptClamp(r->mIFF, 0, kOptIFFCount - 1)));
    SetBox(mSummaryView, u"RANDOMINSERTIONS", r->mRandomZones);
    SetBox(mSummaryView, u"AIBACKUP", r->mAIBackup);
    SetBox(mSummaryView, u"RANDOMTEAMS", r->mRandomTeams);
    const int32_t limit = SrvWholeSeconds(r->mGameTimeLimit);
    if (limit > 0) {
        SetControlText(In(mSummaryView, u"TIMELIMITTEXT"), OptMinutesSeconds(limit));
    } else {
        SrvSetTextId(In(mSummaryView, u"TIMELIMITTEXT"), SrvId(kOptNoTimeLimit));
    }
    SetControlText(In(mSummaryView, u"KITRESTRICTIONTEXT"), OptKitText(mKitRestrictionIndex));
    const int32_t type2 = OptClamp(r->mRespawnType, 0, kOptRespawnTypeCount - 1);
    KvWString respawn = SrvText(kOptRespawnTypes + static_cast<uint32_t>(type2)) + " ";
    // Only these types have a count to add to the name.
    if (type2 == 1 || type2 == 2) {
        respawn += OptDecimal(mRespawnCountIndex + 1);
    }
    SetControlText(In(mSummaryView, u"RESPAWNTEXT"), respawn);
    const uint32_t difficulty = r->mDifficulty == 1
                                    ? kOptDifficulties + 1
                                    : (r->mDifficulty == 2 ? kOptDifficulties + 2 : kOptDifficulties);
    ShowEntryIn(mSummaryView, u"DIFFICULTYTEXT", difficulty);
    KvWString map;
    if (mSelectedMission >= 0 && mSelectedMission < static_cast<int32_t>(mMissionIndexes.size()) &&
        gIOruDataMgr) {
        if (const MissionFile* mission = gIOruDataMgr->GetMission(
                static_cast<uint16_t>(mMissionIndexes[static_cast<size_t>(mSelectedMission)]))) {
            // Here the record decides between mission name and map name, where ShowMissionText
            // goes by the chosen list entry.
            map = r->mGameTypeId == 0xFFFF ? mission->GetName() : mission->GetMapName();
        }
    }
    SetControlText(In(mSummaryView, u"MAPTEXT"), map);
}

// ---- the arrows and boxes ----

bool MPPCServerSetup::HandleOption(KvComponent& control) {
    // Returns false, with nothing changed, for a control that is none of the options, so the
    // caller can try it elsewhere. For an option it marks the screen as modified, makes the change
    // and returns true.
    const KvWString& name = control.GetName();
    const auto is = [&name](const char16_t* n) { return name.EqualsUnits(n); };
    // The arrows not named here step by -1. Boxes and team buttons get a step as well but do not
    // use it.
    const int32_t step = is(u"MODERIGHT") || is(u"DIFFICULTYRIGHT") || is(u"RESPAWNRIGHT") ||
                                 is(u"RESPAWNNUMBERRIGHT") || is(u"IFFRIGHT") || is(u"MAXPLAYERSRIGHT") ||
                                 is(u"TIMERIGHT") || is(u"PRERIGHT") || is(u"POSTRIGHT") ||
                                 is(u"KITRESTRICTIONRIGHT") || is(u"NEXTMAPRIGHT") || is(u"MAPREPSRIGHT")
                             ? 1
                             : -1;
    const auto pair = [&is](const char16_t* left, const char16_t* right) { return is(left) || is(right); };
    bool checkBox = false;
    for (const char16_t* box : kOptCheckBoxes) {
        checkBox = checkBox || is(box);
    }
    const bool teamButton = NameStartsWith(name, u"TEAMBTN");
    // A new arrow pair has to be added in three places: the list of right arrows above, this test
    // and a branch below. Missing here, its presses are passed on as unknown.
    if (!checkBox && !teamButton && !pair(u"MODELEFT", u"MODERIGHT") &&
        !pair(u"DIFFICULTYLEFT", u"DIFFICULTYRIGHT") && !pair(u"RESPAWNLEFT", u"RESPAWNRIGHT") &&
        !pair(u"RESPAWNNUMBERLEFT", u"RESPAWNNUMBERRIGHT") && !pair(u"IFFLEFT", u"IFFRIGHT") &&
        !pair(u"MAXPLAYERSLEFT", u"MAXPLAYERSRIGHT") && !pair(u"TIMELEFT", u"TIMERIGHT") &&
        !pair(u"PRELEFT", u"PRERIGHT") && !pair(u"POSTLEFT", u"POSTRIGHT") &&
        !pair(u"KITRESTRICTIONLEFT", u"KITRESTRICTIONRIGHT") && !pair(u"NEXTMAPLEFT", u"NEXTMAPRIGHT") &&
        !pair(u"MAPREPSLEFT", u"MAPREPSRIGHT")) {
        return false;
    }
    MarkModified();
    if (checkBox) {
        // Ticking AI backup sets the respawn type to 0, the type it goes with in mode 2.
        if (is(u"AIBACKUP") && control.GetVariant() == UITextComponent::kSelected) {
            ApplyRespawnType(0);
        }
        // Copies the clicked box to its namesakes. The Send methods read one particular view per
        // setting, so a click in another view would be lost without this.
        for (KvContainer* view : {mGameplayView, mSummaryView, mServerView, mMapView}) {
            if (KvComponent* box = In(view, name.Units())) {
                box->SetVariant(control.GetVariant());
            }
        }
    } else if (teamButton) {
        // The button's style value is the number of its team.
        SetTeamColour(static_cast<int32_t>(control.GetStyle()));
    } else if (pair(u"MODELEFT", u"MODERIGHT")) {
        // The new mode has to be on screen before the two calls below, because both take it from
        // the text through GetMode.
        StepEntry(mGameplayView, u"MODETEXT", kOptFirstMode, kOptModeCount, step, true);
        BuildGameTypeList();
        ApplyMode(GetMode());
    } else if (pair(u"DIFFICULTYLEFT", u"DIFFICULTYRIGHT")) {
        StepEntry(mGameplayView, u"DIFFICULTYTEXT", kOptDifficulties, 3, step, true);
    } else if (pair(u"RESPAWNLEFT", u"RESPAWNRIGHT")) {
        const int32_t type = static_cast<int32_t>(EntryOf(mGameplayView, u"RESPAWNTEXT")) -
                             static_cast<int32_t>(kOptRespawnTypes);
        ApplyRespawnType(OptWrap(type, step, kOptRespawnTypeCount));
    } else if (pair(u"RESPAWNNUMBERLEFT", u"RESPAWNNUMBERRIGHT")) {
        const int32_t type = static_cast<int32_t>(EntryOf(mGameplayView, u"RESPAWNTEXT")) -
                             static_cast<int32_t>(kOptRespawnTypes);
        // A count is stepped only for a type that has one, so the text for none is not overwritten
        // by a number.
        if (type == 1 || type == 2) {
            mRespawnCountIndex = OptWrap(mRespawnCountIndex, step, kRespawnCounts);
            ShowRespawnCount();
        }
    } else if (pair(u"IFFLEFT", u"IFFRIGHT")) {
        mIFFIndex = OptWrap(mIFFIndex, step, kOptIFFCount);
        ShowEntryIn(mGameplayView, u"IFFTEXT", kOptIFF + static_cast<uint32_t>(mIFFIndex));
        ShowEntryIn(mSummaryView, u"IFFTEXT", kOptIFF + static_cast<uint32_t>(mIFFIndex));
    } else if (pair(u"MAXPLAYERSLEFT", u"MAXPLAYERSRIGHT")) {
        // Both ends can be chosen, hence the 1. With limits of 2 and 8 the span is 7, and from 8
        // the right arrow goes index 6 to 0, which is 2.
        const int32_t span = kMaxPlayers - kMinPlayers + 1;
        mMaxPlayers = static_cast<uint16_t>(kMinPlayers + OptWrap(mMaxPlayers - kMinPlayers, step, span));
        ShowMaxPlayers();
    } else if (pair(u"TIMELEFT", u"TIMERIGHT")) {
        // Nine times, matching the bounds in RefreshFromSettings and SendGameplaySettings; the
        // three have to change together.
        mTimeLimitIndex = OptWrap(mTimeLimitIndex, step, 9);
        ShowTimeLimit(kTimeLimitSeconds[mTimeLimitIndex]);
    } else if (pair(u"PRELEFT", u"PRERIGHT")) {
        // Eight steps: seven setup times and the entry for no auto start.
        StepEntry(mServerView, u"PRETEXT", kOptSetupTimes, 8, step, false);
    } else if (pair(u"POSTLEFT", u"POSTRIGHT")) {
        StepEntry(mServerView, u"POSTTEXT", kOptAfterActionTimes, 6, step, false);
    } else if (pair(u"KITRESTRICTIONLEFT", u"KITRESTRICTIONRIGHT")) {
        // With no kit restriction there is nothing to step to.
        if (OptKitCount() > 0) {
            mKitRestrictionIndex = OptWrap(mKitRestrictionIndex, step, OptKitCount());
            ShowKitRestriction(mKitRestrictionIndex);
        }
    } else if (pair(u"NEXTMAPLEFT", u"NEXTMAPRIGHT")) {
        StepEntry(mMapView, u"NEXTMAPTEXT", kOptNextMapTypes, kOptNextMapTypeCount, step, false);
    } else if (pair(u"MAPREPSLEFT", u"MAPREPSRIGHT")) {
        // Shifted down to an index and back up, so the value stays between 1 and the maximum; left
        // from 1 gives the maximum.
        mMapRepetitions = 1 + OptWrap(mMapRepetitions - 1, step, kMaxMapRepetitions);
        ShowMapRepetitions();
    }
    return true;
}

// ---- the requests ----

void MPPCServerSetup::SendAllSettings() {
    SendGameplaySettings();
    SendServerSettings();
}

// Entry 302 is sent as 2 and 304 as 4. Everything else, including a text that cannot be read back,
// is sent as 3.
void MPPCServerSetup::SendMode() {
    const uint32_t entry = EntryOf(mGameplayView, u"MODETEXT");
    OptPostInt(kOptLobbyConfig, entry == kOptFirstMode ? 2 : (entry == kOptFirstMode + 2 ? 4 : 3));
}

// Turns the gameplay controls into separate requests, with the mode as the first. It reads the
// screen and its members, not the record, so what goes out is what the host sees.
void MPPCServerSetup::SendGameplaySettings() {
    SendMode();
    const int32_t type = OptClamp(static_cast<int32_t>(EntryOf(mGameplayView, u"RESPAWNTEXT")) -
                                      static_cast<int32_t>(kOptRespawnTypes),
                                  0, kOptRespawnTypeCount - 1);
    // The server sees the type before AI backup is switched on and after it is switched off.
    if (IsTicked(mGameplayView, u"AIBACKUP", true)) {
        OptPostInt(kOptRespawnType, type);
        OptPostBool(kOptAIBackup, true);
    } else {
        OptPostBool(kOptAIBackup, false);
        OptPostInt(kOptRespawnType, type);
    }
    // Without one of these types the server is sent no count, as the screen shows none.
    if (type == 1 || type == 2) {
        OptPostInt(kOptRespawnCount, mRespawnCountIndex + 1);
    }
    for (int32_t n = 1; n <= 4; ++n) {
        KvGameMessage* colour = KvGameMessage::Create(kOptPlatoonCompany);
        const uint32_t reference =
            mTeamSquares[n - 1] ? mTeamSquares[n - 1]->GetColorRef() : kOptClosedSquare;
        // Undoes the offset of 16: a closed square gives 5 and reference 18 gives 2. A square that
        // does not exist is sent as closed. The colour goes first in the message, then the team
        // counted from 1.
        colour->AddInt(static_cast<int32_t>(reference) - static_cast<int32_t>(kOptSquareColourBase));
        colour->AddInt(n);
        SrvPostToServer(colour);
    }
    // These two must be enabled as well as ticked, so a box the mode has locked is sent as off.
    OptPostBool(kOptRandomTeams, IsTicked(mGameplayView, u"RANDOMTEAMS", true));
    OptPostBool(kOptRandomZones, IsTicked(mMapView, u"RANDOMINSERTIONS", true));
    const KvComponent* difficulty = In(mGameplayView, u"DIFFICULTYTEXT");
    const uint32_t entry = EntryOf(mGameplayView, u"DIFFICULTYTEXT");
    // A locked difficulty is sent as 1, the value behind entry 202 that ApplyMode shows for modes
    // 3 and 4. An open one gives 1 for entry 202, 2 for 203 and 0 for others.
    OptPostInt(kOptDifficulty,
               difficulty && !difficulty->HasState(kEnabled)
                   ? 1
                   : (entry == kOptDifficulties + 1 ? 1 : (entry == kOptDifficulties + 2 ? 2 : 0)));

    // The lock names the chosen mission; with nothing to choose from there is nothing to lock.
    const int32_t types = gIOruDataMgr->GetGameTypeCount();
    const MissionFile* mission =
        mSelectedMission >= 0 && mSelectedMission < static_cast<int32_t>(mMissionIndexes.size())
            ? gIOruDataMgr->GetMission(
                  static_cast<uint16_t>(mMissionIndexes[static_cast<size_t>(mSelectedMission)]))
            : nullptr;
    const bool typeChosen = mGameTypeIndex >= 0 && mGameTypeIndex < static_cast<int32_t>(mGameTypeIds.size());
    if (mission && typeChosen) {
        const int32_t id = mGameTypeIds[static_cast<size_t>(mGameTypeIndex)];
        // The id equal to the number of game types stands for none and must not be looked up.
        const GameTypeFile* gameType =
            id < types ? gIOruDataMgr->GetGameType(static_cast<uint16_t>(id)) : nullptr;
        // Carries the mission's file, then a flag, then the game type's file if the flag is true,
        // as in ('dunes.mis', true, 'raid.gtf') or ('alps.mis', false).
        KvGameMessage* lock = KvGameMessage::Create(kOptLockMission);
        const KvString missionFile = mission->mFileName.GetFileName();
        lock->AddStr(missionFile.Chars() ? missionFile.Chars() : "");
        if (gameType) {
            const KvString typeFile = gameType->mFileName.GetFileName();
            lock->AddBool(true);
            lock->AddStr(typeFile.Chars() ? typeFile.Chars() : "");
        } else {
            lock->AddBool(false);
        }
        SrvPostToServer(lock);
    }

    // For these five the tick alone counts, whether or not the box is enabled.
    OptPostBool(kOptAllowObservers, IsTicked(mServerView, u"ALLOWOBSERVERS", false));
    OptPostBool(kOptAllowAutoTarget, IsTicked(mGameplayView, u"ALLOWAUTOTARGET", false));
    OptPostBool(kOptHeartbeat, IsTicked(mGameplayView, u"HEARTBEATON", false));
    OptPostBool(kOptArcadeMode, IsTicked(mGameplayView, u"ARCADEMODE", false));
    OptPostBool(kOptThreatIndicator, IsTicked(mGameplayView, u"THREATINDICATOR", false));
    OptPostInt(kOptIFFRequest, mIFFIndex);
    KvGameMessage* players = KvGameMessage::Create(kOptMaxPlayers);
    // This request takes an unsigned short, not the int that OptPostInt would add.
    players->AddUShort(mMaxPlayers);
    SrvPostToServer(players);
    OptPostInt(kOptTimeLimit, kTimeLimitSeconds[OptClamp(mTimeLimitIndex, 0, 8)]);
}

// The setup time and auto start are one setting on screen but two requests. The clamp keeps the
// index within the eight entries; an unreadable text gives the first.
void MPPCServerSetup::SendSetupTime() {
    const int32_t index = OptClamp(
        static_cast<int32_t>(EntryOf(mServerView, u"PRETEXT")) - static_cast<int32_t>(kOptSetupTimes), 0, 7);
    const int32_t seconds = kSetupSeconds[index];
    // Zero seconds means no auto start: only the switch is sent, without a time, and the countdown
    // is hidden.
    if (seconds == 0) {
        OptPostBool(kOptAutoStart, false);
        if (mCountdownText) {
            mCountdownText->SetVisible(false);
        }
        return;
    }
    OptPostBool(kOptAutoStart, true);
    OptPostFloat(kOptSetupTime, static_cast<float>(seconds));
    if (mCountdownText) {
        mCountdownText->SetVisible(true);
    }
}

// Sends the seconds behind the shown entry. An unreadable text falls back to the first of the six
// times.
void MPPCServerSetup::SendAfterActionTime() {
    const int32_t index = OptClamp(static_cast<int32_t>(EntryOf(mServerView, u"POSTTEXT")) -
                                       static_cast<int32_t>(kOptAfterActionTimes),
                                   0, 5);
    OptPostFloat(kOptAfterActionTime, static_cast<float>(kAfterActionSeconds[index]));
}

// Sends the settings of the server and map views: times, password, kit restriction and rotation,
// and the game's name in game mode 2.
void MPPCServerSetup::SendServerSettings() {
    SendSetupTime();
    SendAfterActionTime();
    // What the fields hold is cut to their limits, whatever was put in them.
    const KvString password = OptCut(GetControlText(mPasswordField), kPasswordLimit).ToKvString();
    KvGameMessage* passwordRequest = KvGameMessage::Create(kOptPassword);
    // An empty field is sent as false with no text after it, which asks for no password; otherwise
    // true is followed by the password.
    if (password.Length() == 0) {
        passwordRequest->AddBool(false);
    } else {
        passwordRequest->AddBool(true);
        passwordRequest->AddStr(password.Chars());
    }
    SrvPostToServer(passwordRequest);

    const KitRestriction* kit =
        OptKitCount() > 0 ? gIOruDataMgr->GetKitRestriction(mKitRestrictionIndex) : nullptr;
    const OruGameInfo* r = SrvInfo();
    // With no kit restriction to pick from, the record's own file name is sent back, so the
    // server's choice is not replaced by an empty one.
    OptPostText(kOptKitRestriction,
                kit ? kit->mFileName.GetFileName() : (r ? r->mKitRestriction : KvString("")));

    KvGameMessage* mapScript = KvGameMessage::Create(kOptMapScript);
    // The next-map type as an index from 0 to 2. A text that cannot be read back falls below 0 and
    // is sent as 0.
    mapScript->AddInt(OptClamp(static_cast<int32_t>(EntryOf(mMapView, u"NEXTMAPTEXT")) -
                                   static_cast<int32_t>(kOptNextMapTypes),
                               0, kOptNextMapTypeCount - 1));
    mapScript->AddInt(mMapRepetitions);
    SrvPostToServer(mapScript);

    // In other game modes the name field is neither stored nor sent.
    if (gIOruStateMgr->IsGameMode2()) {
        const KvString name = OptCut(GetControlText(mServerNameField), kServerNameLimit).ToKvString();
        if (OruOptions* options = gIOruStateMgr->GetOruOptions()) {
            // The name is kept in the options too, cut to the same limit as the one that is sent.
            options->mMPGameName = name;
        }
        KvGameMessage* settings = KvGameMessage::Create(kMsgID_ServerSettings);
        settings->AddUInt(kOptGameNameField);
        settings->AddStr(name.Chars() ? name.Chars() : "");
        settings->SetRecipientsMode1(kSrvServerGroup);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->PostIfGroupOwner(kSrvServerGroup, settings, 0);
        }
        // Gives up the reference held since Create, whether or not the message was posted. The
        // requests above go through SrvPostToServer and are not released here.
        settings->RemoveRef();
    }
}
