// The pregame's information box: the map page (server, mode and game type, map, time limit,
// picture, objectives) and the briefing page, and above them the auto start's countdown. All of
// it is read from the lobby's settings, the rules and the data manager; nothing is sent.
#include <cstdio>

#include "data/files/game_type_file.h"
#include "data/mission/mission_file.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/objects/clock.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "ui/controls/image_box.h"
#include "ui/controls/text_box.h"
#include "ui/screens/client_join_screen.h"
#include "ui/screens/mp_pregame.h"
#include "ui/screens/mp_server_setup.h"

namespace {

constexpr uint32_t kInfoServerText = 0x026001F7u;
constexpr uint32_t kInfoModeAndType = 0x02600142u;
// Base of a run of text ids indexed by mode: mode 3 reads 0x0260012F.
constexpr uint32_t kInfoFirstMode = 0x0260012Cu;
constexpr uint32_t kInfoTimeLimitText = 0x026000F2u;
constexpr uint32_t kInfoCountdownSuffix = 0x02600111u;
constexpr uint32_t kInfoVoteRunning = 0x02600212u;
// Mission id that stands for no mission chosen; ShowMissionInfo stops at it before using the id as
// an index.
constexpr uint16_t kInfoNone = 0xFFFF;
// Modes are small numbers; one from a damaged record names no text rather than another table's.
constexpr int32_t kInfoModeCount = 16;

// Without a string manager the result is an empty string, so labels built from it still show their
// other half.
KvWString InfoText(uint32_t id) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

// The state manager must exist by now; the record itself may be null, so callers test it before
// reading.
const OruGameInfo* InfoRecord() {
    return gIOruStateMgr->GetOruGameInfo();
}

// A null parent gives null, so a page that was not found needs no test at each lookup.
KvComponent* InfoChild(KvContainer* parent, const char16_t* name) {
    return parent ? parent->FindChild(name) : nullptr;
}

// Without a rules manager this counts as no game type, and ShowMissionInfo falls back to the
// mission's own name and briefing.
bool InfoHasGameType() {
    return gOruRulesMgr && gOruRulesMgr->HasGameType();
}

KvWString InfoGameTypeName() {
    return gOruRulesMgr ? gOruRulesMgr->GetGameTypeName() : KvWString();
}

// Seconds from the server, in whole seconds; what is no time at all counts as none.
int32_t InfoWholeSeconds(float seconds) {
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends up
    // as 0.
    if (!(seconds > 0.0f)) {
        return 0;
    }
    // Converting a float beyond the int32_t range is undefined, so large values stop at 2000000000
    // first. Fractions are dropped: 59.9 gives 59.
    return seconds >= 2.0e9f ? 2000000000 : static_cast<int32_t>(seconds);
}

} // namespace

// Rounds down to whole seconds: 65000 gives "01:05" and 5999 gives "00:05". Minutes wrap at 60
// because no hours are shown, so a full hour reads "00:00".
KvWString MPPCPregame::CountdownTime(int32_t remainingMs) {
    const int32_t s = remainingMs > 0 ? remainingMs / 1000 : 0;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", (s / 60) % 60, s % 60);
    return KvWString(text);
}

// Tab 0 is the map page and tab 1 the briefing; another value hides both.
void MPPCPregame::ShowInfoTab(uint32_t tab) {
    if (mMapInfoView) {
        mMapInfoView->SetVisible(tab == 0);
    }
    if (mBriefingView) {
        mBriefingView->SetVisible(tab == 1);
    }
}

// Order matters here: the server, mode and map names are written before the test for a chosen
// mission, while picture, time limit and briefing come after it and keep their last contents when
// there is none.
void MPPCPregame::ShowMissionInfo() {
    const OruGameInfo* info = InfoRecord();
    if (!info) {
        return;
    }
    const bool withType = InfoHasGameType();
    const KvWString typeName = InfoGameTypeName();
    SetControlText(InfoChild(mMapInfoView, u"INF_TEXT0"),
                   InfoText(kInfoServerText) +
                       MPPCClientJoin::PeerText(info->mGameName, MPPCClientJoin::kServerNameLength));
    if (KvComponent* modeLine = InfoChild(mMapInfoView, u"INF_TEXT1")) {
        const int32_t mode = info->mLobbyConfig;
        const KvWString modeName = mode >= 0 && mode < kInfoModeCount
                                       ? InfoText(kInfoFirstMode + static_cast<uint32_t>(mode))
                                       : KvWString();
        KvWString line;
        if (const KvStrMgr* strings = GetStrMgr()) {
            // The formatter takes raw pointers, and an empty string may have none, so u"" takes
            // its place.
            strings->FormatString2(line, kInfoModeAndType, modeName.Units() ? modeName.Units() : u"",
                                   typeName.Units() ? typeName.Units() : u"");
        }
        SetControlText(modeLine, line);
    }
    SetControlText(InfoChild(mBriefingView, u"GAMETYPETXT"), typeName);
    MissionFile* current = gIOruDataMgr->GetCurrentMission();
    // With a game type the map's name is shown, otherwise the mission's own.
    const KvWString mapName = !current ? KvWString() : withType ? current->GetMapName() : current->GetName();
    SetControlText(InfoChild(mMapInfoView, u"INF_TEXT2"), mapName);
    SetControlText(InfoChild(mBriefingView, u"MAPNAMETXT"), mapName);
    if (info->mMissionId == kInfoNone) {
        return;
    }
    // The picture follows the mission id in the lobby record, not the current mission used for the
    // names; the id is checked against the count before the lookup.
    if (info->mMissionId < gIOruDataMgr->GetMissionCount() && mMapShots) {
        if (const MissionFile* mission = gIOruDataMgr->GetMission(info->mMissionId)) {
            mMapShots->SetImageFile(KvWString(mission->mMapShots.GetFileName()));
        }
    }
    const KvWString time = MPPCClientJoin::FormatTime(InfoWholeSeconds(info->mGameTimeLimit));
    SetControlText(InfoChild(mMapInfoView, u"INF_TEXT3"), InfoText(kInfoTimeLimitText) + time);
    SetControlText(InfoChild(mBriefingView, u"TIMELIMITTXT"), time);
    KvWString briefing;
    if (withType) {
        const GameTypeFile* type = gIOruDataMgr->GetGameType(info->mGameTypeId);
        briefing = type ? type->GetComment() : KvWString();
    } else if (current) {
        briefing = current->GetBriefing();
    }
    // Only a changed briefing is set, since setting it goes back to the first page and a refresh
    // would lose the player's place.
    if (mBriefingText && !briefing.EqualsString(mBriefingText->GetText())) {
        mBriefingText->SetText(briefing);
        mBriefingText->FirstPage();
        mBriefingText->ShowPage(mBriefingPrev, mBriefingNext);
    }
}

void MPPCPregame::ShowObjectives() {
    if (!mMapInfoView || mFirstObjective < 0) {
        return;
    }
    const MissionFile* current = gIOruDataMgr->GetCurrentMission();
    const bool loaded = current && current->mLoaded;
    const int32_t count = gOruRulesMgr ? static_cast<int32_t>(gOruRulesMgr->GetObjectiveCount()) : 0;
    // Runs over all the lines, not just the existing objectives, so leftover lines are blanked. A
    // count above zero implies a rules manager, which makes the call below valid.
    for (int32_t i = 0; i < kObjectiveTexts; ++i) {
        KvComponent* line = mMapInfoView->GetChild(mFirstObjective + i);
        if (line) {
            SetControlText(line, loaded && i < count ? gOruRulesMgr->GetObjectiveText(i) : KvWString());
        }
    }
}

void MPPCPregame::UpdateCountdown() {
    if (!mServerSetupScreen || !mCountdownText) {
        return;
    }
    const uint32_t now = gKvClock ? gKvClock->GetNow() : 0u;
    // The counter wraps; the difference of the two stays right across it.
    int32_t remaining = static_cast<int32_t>(mServerSetupScreen->GetCountdownDeadline() - now);
    // A deadline already passed comes out negative and is held at 0.
    remaining = remaining > 0 ? remaining : 0;
    if (remaining == mShownCountdownMs) {
        return;
    }
    mShownCountdownMs = remaining;
    const OruGameInfo* info = InfoRecord();
    // The vote's text replaces the time only at zero; before that the countdown shows even during
    // a vote.
    if (remaining == 0 && info && info->mVoteKickActive) {
        SetControlText(mCountdownText, InfoText(kInfoVoteRunning));
    } else {
        SetControlText(mCountdownText, CountdownTime(remaining) + InfoText(kInfoCountdownSuffix));
    }
    // Strictly below the limit: a remainder equal to it is not highlighted yet, one millisecond
    // less is.
    mCountdownText->SetState(kHighlighted, remaining < kCountdownWarningMs);
}
