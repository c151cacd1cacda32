/*
 * Runs the screen shown after a single-player mission: it evaluates the mission once, shows the
 * outcome and sends the player on. A mission result arriving by message marks an evaluation as
 * due; the next SetVisible(true) carries it out, filling the panels and then starting a movie or
 * music. Control activations arrive in ProcessMessage, which leads to Accept, LoadAgain or the
 * replay functions. The flags tie these together: FillResultPanel must run before anything that
 * reads the win, the music or the pending progress, and the open quit question changes what Accept
 * does.
 */
#include "ui/screens/sp_after_action.h"

#include <cstdio>
#include <string>

#include "data/files/campaign_file.h"
#include "data/files/campaign_state_file.h"
#include "data/mission/mission_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "state/default_state_mgr.h"
#include "state/game_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "ui/framework/framed_container.h"
#include "ui/screens/intro_movie.h"
#include "ui/screens/loading_screen.h"
#include "ui/screens/mission_stats.h"

namespace {

// The lock request of a mission, as the rules manager takes it.
constexpr uint16_t kAfterActionLockMission = 384;
// These codes become the top byte of the game-state word through StateWithCode; the lower three
// bytes keep their current value.
constexpr uint32_t kShellState = 3;
constexpr uint32_t kMissionLoadingState = 5;
constexpr uint32_t kMissionState = 6;
// Back leaves for the single-player shell whatever the word was.
constexpr uint32_t kSinglePlayerShellWord = 0x03010000u;
constexpr const char* kQuitChoices = "DIALOG_AAYESNOCANCEL_LCD";

KvWString AfterActionText(uint32_t id) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

// A table's entry past its first by a value the rules or the state give; none for a negative one.
KvWString AfterActionIndexed(uint32_t first, int32_t index) {
    // The sign is tested before the cast, so a negative index cannot wrap round to some unrelated
    // entry.
    return index < 0 ? KvWString() : AfterActionText(first + static_cast<uint32_t>(index));
}

KvWString AfterActionFormat(uint32_t id, const KvWString& a0, const KvWString& a1 = KvWString()) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->FormatString(text, id, a0.Units(), a1.Units());
    }
    return text;
}

// Works on a copy, so the label passed in stays unchanged.
KvWString AfterActionJoined(const KvWString& label, const KvWString& value) {
    KvWString text = label;
    text.AppendString(value);
    return text;
}

const char* AfterActionChars(const KvString& text) {
    return text.Chars() ? text.Chars() : "";
}

} // namespace

// The registered handlers hold a pointer to this object, so they must be gone before it is. Inside
// a destructor the call reaches this class's own version.
SPAfterAction::~SPAfterAction() {
    UnregisterHandlers();
}

void SPAfterAction::RegisterHandlers() {
    UIScreen::RegisterHandlers();
    // The flag keeps a second call from registering the handlers twice. It stays 0 when there is
    // no message manager, so a later call can still register them.
    if (mRegistered || !gKvGameMessageMgr) {
        return;
    }
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_MissionResult, new KvGameMessageHandler<SPAfterAction>(this, &SPAfterAction::OnMissionResult),
        0, 1);
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_RemoveSlot61, new KvGameMessageHandler<SPAfterAction>(this, &SPAfterAction::OnGameEnded), 0,
        1);
    mRegistered = 1;
}

void SPAfterAction::UnregisterHandlers() {
    if (mRegistered && gKvGameMessageMgr) {
        gKvGameMessageMgr->UnregisterProcessor(kMsgID_MissionResult, this);
        gKvGameMessageMgr->UnregisterProcessor(kMsgID_RemoveSlot61, this);
    }
    // Cleared even without a manager, which makes a repeated call harmless, such as the
    // destructor's after an earlier explicit one.
    mRegistered = 0;
    UIScreen::UnregisterHandlers();
}

void SPAfterAction::OnMissionResult(KvGameMessage* message) {
    // The end of the replay being watched is no new mission: the panels, the awards and the
    // replay stay as they were.
    if (mViewingReplay) {
        return;
    }
    // A new mission's replay is not the last one's: it is available once its journal is closed.
    mEvaluationDue = 1;
    mReplayAvailable = 0;
    MPPCMissionStats::OnMissionResult(message);
}

void SPAfterAction::OnGameEnded(KvGameMessage* message) {
    (void)message;
    if (gKvGameStateMgr && gKvGameStateMgr->Level2Is1()) {
        mReplayAvailable = 1;
    }
}

void SPAfterAction::CreateGraphics() {
    UIScreen::CreateGraphics();
    mStatusBox = FindChild(u"STATUS_BOX");
    mInfoBox = FindChild(u"INFO_BOX");
    mSaveButton = FindChild(u"SAVE");
    mViewButton = FindChild(u"VIEW");
    mStatsToggle = FindChildPath(u"SOLDIER_BOX", u"STATS_TOGGLE");
    // Row 2, for example, is the pair "OBJS2" and "OBJSTATE2" inside the status box. The pointers
    // are looked up once here and reused by FillObjectives.
    for (int32_t i = 0; i < kObjectiveRows; ++i) {
        const KvWString text(("OBJS" + std::to_string(i)).c_str());
        const KvWString state(("OBJSTATE" + std::to_string(i)).c_str());
        mObjectiveTexts[i] = FindChildPath(u"STATUS_BOX", text.Units());
        mObjectiveStates[i] = FindChildPath(u"STATUS_BOX", state.Units());
    }
    FindSoldierControls();
}

void SPAfterAction::SetVisible(bool show) {
    // A call that changes nothing ends here, so neither the evaluation nor the saving of best
    // times runs again for a screen already in the wanted state.
    if (HasState(kVisible) == show) {
        return;
    }
    UIScreen::SetVisible(show);
    if (!show) {
        mMissionWon = 0;
        // FillResultPanel only records a new best time with the data manager; hiding the screen is
        // what has it saved, and just when one was set.
        if (mBestTimesDirty) {
            mBestTimesDirty = 0;
            gIOruDataMgr->SaveBestTimes();
        }
        return;
    }
    mMission = gIOruDataMgr->GetCurrentMission();
    // The marker is read here and reset to 0 further down. In the other order a return from the
    // replay would look like an ordinary showing, and without the reset the next showing would
    // still count as a return.
    const bool fromReplay = gOruRulesMgr && gOruRulesMgr->GetReturnMarker() == kReturnFromReplay;
    if (fromReplay) {
        mViewingReplay = 0;
        gOruRulesMgr->RestoreTriples();
    } else if (!mPdaReturn && mEvaluationDue) {
        // A new mission's replay is its journal, not yet saved. A later showing of the same
        // mission keeps the name it was saved under: the journal is gone by then.
        mReplaySaved = 0;
        mViewingReplay = 0;
        mReplayName = gKvGameStateMgr ? gKvGameStateMgr->GetJournalFileName() : KvFileName("");
    }
    if (gOruRulesMgr) {
        gOruRulesMgr->SetReturnMarker(0);
    }
    if (mSaveButton) {
        // Saving is offered once for each replay, while viewing stays possible after the save.
        mSaveButton->SetState(kEnabled, mReplayAvailable && !mReplaySaved);
    }
    if (mViewButton) {
        mViewButton->SetState(kEnabled, mReplayAvailable != 0);
    }
    // A mission is evaluated once: the statistics, the awards and the best time are taken from
    // the first showing after it ended, and every later showing keeps the panels as they are.
    if (!fromReplay && !mPdaReturn && mEvaluationDue) {
        mEvaluationDue = 0;
        FillObjectives();
        gIOruDataMgr->GatherShooterStatistics();
        gIOruSimulationMgr->AwardMissionResults();
        // Cleared before FillResultPanel, which sets it for a new best time; clearing it
        // afterwards would lose that save.
        mBestTimesDirty = 0;
        FillResultPanel();
        KvComponent* next = FindChild(u"CONTINUE");
        const bool campaign = gIOruDataMgr->IsCampaignActive();
        if (next) {
            // A campaign goes on only after a win, while a quick mission can always be left this
            // way. The win flag is fresh because FillResultPanel has just set it.
            next->SetState(kEnabled, !campaign || mMissionWon);
        }
        if (mStatsToggle) {
            mStatsToggle->SetState(kVisible, campaign);
            mStatsToggle->SetState(kEnabled, campaign);
        }
        mCareerView = 0;
        mExtraMembersLogged = 0;
        FillSoldierPanel();
        if (mMissionWon) {
            PlayOutro();
        } else {
            PlayResultMusic();
        }
    }
    // Reset only after both tests above have read it, so it covers a single showing.
    mPdaReturn = 0;
    // Every showing, an unchanged one too, leaves the report of the mission as it now stands.
    WriteReport();
}

void SPAfterAction::FillObjectives() {
    const int32_t count = gOruRulesMgr ? static_cast<int32_t>(gOruRulesMgr->GetObjectiveCount()) : 0;
    // The status box has four rows: the objectives past the fourth are not shown.
    for (int32_t i = 0; i < kObjectiveRows; ++i) {
        // Without a rules manager the count is 0, so no row is listed and the null pointer is
        // never used. With two objectives, rows 2 and 3 are set to empty text, which removes what
        // an earlier mission left there.
        const bool listed = i < count;
        SetControlText(mObjectiveTexts[i], listed ? gOruRulesMgr->GetObjectiveText(i) : KvWString());
        SetControlText(mObjectiveStates[i],
                       listed ? AfterActionIndexed(kObjectiveStates, gOruRulesMgr->GetObjectiveStateAt(i))
                              : KvWString());
    }
}

KvWString SPAfterAction::TimeText(float seconds) {
    // A time out of the integers' range is no time the clock gave: it shows as none.
    const int32_t whole = seconds >= 0.0f && seconds < 2147483520.0f ? static_cast<int32_t>(seconds) : 0;
    const int32_t hours = whole / 3600;
    const int32_t minutes = whole / 60 % 60;
    const int32_t rest = whole % 60;
    char text[32];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%d:%02d:%02d", hours, minutes, rest);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d", minutes, rest);
    }
    return KvWString(text);
}

void SPAfterAction::FillResultPanel() {
    // Without a rules manager the code is -1, which falls to the default case below: the text for
    // other results, no win and no music.
    const int32_t result = gOruRulesMgr ? gOruRulesMgr->GetMissionResultCode() : -1;
    const float elapsed =
        gOruRulesMgr ? gOruRulesMgr->GetMissionEndTime() - gOruRulesMgr->GetTimeLimitStart() : 0.0f;
    const KvWString elapsedText = TimeText(elapsed);
    mMissionWon = 0;
    mCampaignComplete = 0;

    // With a game type the heading names the map; otherwise it names the mission itself.
    const bool typed = gOruRulesMgr && gOruRulesMgr->HasGameType();
    KvWString missionName = AfterActionText(typed ? kMapLabel : kMissionLabel);
    if (mMission) {
        missionName.AppendString(typed ? mMission->GetMapName() : mMission->GetName());
    }
    const KvWString gameType = AfterActionJoined(
        AfterActionText(kGameTypeLabel), gOruRulesMgr ? gOruRulesMgr->GetGameTypeName() : KvWString());
    const KvWString elapsedLine = AfterActionJoined(AfterActionText(kElapsedLabel), elapsedText);
    KvWString bestLine = AfterActionText(kBestTimeLabel);
    KvWString fastestLine = AfterActionText(kFastestLabel);
    const KvWString saveCount = AfterActionFormat(
        kSaveCountLine, KvWString::FromInt(static_cast<int32_t>(gIOruStateMgr->GetSaveCount())),
        KvWString::FromInt(static_cast<int32_t>(gIOruStateMgr->GetLoadCount())));
    // By its bare name: the path of the game's folder is no part of the mission, and a best time
    // kept under it would be lost once the game is moved.
    const KvString missionFile = mMission ? mMission->mFileName.GetFileName() : KvString("");
    KvString player("");
    if (const OruOptions* options = gIOruStateMgr->GetOruOptions()) {
        options->GetPlayerName(player);
    }

    uint32_t resultText = kResultOther;
    // Cleared for each evaluation along with the music, so nothing of the previous mission's
    // outcome remains; the cases below set only what applies to them.
    mProgressPending = 0;
    mMusicFile = nullptr;
    switch (result) {
    case 0:
        resultText = kResultNone;
        break;
    case 1:
        if (gIOruDataMgr->IsCampaignActive()) {
            const CampaignFile* campaign = gIOruDataMgr->GetCampaignFile();
            const CampaignStateFile* state = gIOruDataMgr->GetCurrentCampaignState();
            // Compares the index of the last mission with the state's current one: in a campaign
            // of 10 missions this holds at index 9. It is worked out here, before Accept commits
            // the progress, and Accept relies on the stored answer.
            mCampaignComplete = campaign && state && campaign->GetMissionCount() - 1 == state->mMissionIndex;
            if (mMission) {
                gIOruDataMgr->UnlockMission(KvFileName(mMission->mFileName.GetFileName()));
                for (int32_t i = 0; i < mMission->mAvailableOutfits.GetCount(); ++i) {
                    gIOruDataMgr->UnlockOutfit(mMission->mAvailableOutfits[i]);
                }
            }
            // The win is not committed yet: that is left to Accept. Until then the quit question
            // uses its other wording.
            mProgressPending = 1;
        }
        resultText = mCampaignComplete ? kResultCampaignComplete : kResultWon;
        mMissionWon = 1;
        mMusicFile = kVictoryMusic;
        break;
    case 2:
        resultText = kResultLost;
        mMusicFile = kLossMusic;
        break;
    default:
        break;
    }

    // Only a win sets a best time, and only one strictly faster than the one held; a mission
    // without a file to name it keeps none.
    BestTimeRecord best;
    const bool held = mMission && gIOruDataMgr->GetBestTime(missionFile, best);
    // An elapsed time of 300 against a held 300 leaves the record alone, while 299.5 replaces it.
    // The test for a held record comes first, so that the comparison does not read a record that
    // was never filled.
    if (mMission && mMissionWon && (!held || elapsed < best.mTime)) {
        gIOruDataMgr->SetBestTime(missionFile, BestTimeRecord{missionFile, player, elapsed});
        fastestLine.AppendString(KvWString(player));
        bestLine.AppendString(elapsedText);
        mBestTimesDirty = 1;
    } else if (held) {
        fastestLine.AppendString(KvWString(best.mPlayer));
        bestLine.AppendString(TimeText(best.mTime));
    }

    // The level picks a name, which is then placed into the difficulty line: level 2 reads entry
    // 201 + 2 = 203 of table 38.
    const KvWString difficulty = AfterActionFormat(
        kDifficultyLine,
        AfterActionIndexed(kDifficultyNames, gOruRulesMgr ? gOruRulesMgr->GetDifficultyLevel() : 0));
    auto* info = dynamic_cast<KvContainer*>(mInfoBox);
    auto* status = dynamic_cast<KvContainer*>(mStatusBox);
    SetControlText(info ? info->FindChild(u"MISSIONDIFF") : nullptr, difficulty);
    SetControlText(info ? info->FindChild(u"GAMETYPE") : nullptr, gameType);
    SetControlText(info ? info->FindChild(u"ELAPSEDTIME") : nullptr, elapsedLine);
    SetControlText(FindChild(u"MISSIONNAME"), missionName);
    SetControlText(info ? info->FindChild(u"BESTELAPSEDTIME") : nullptr, bestLine);
    SetControlText(info ? info->FindChild(u"FASTESTPLAYER") : nullptr, fastestLine);
    SetControlText(status ? status->FindChild(u"WINSTATUS") : nullptr, AfterActionText(resultText));
    SetControlText(info ? info->FindChild(u"SAVECOUNT") : nullptr, saveCount);
}

void SPAfterAction::PlayResultMusic() {
    // Only a win or a loss sets a file in FillResultPanel, so that must have run first; other
    // results get the menu music.
    if (mMusicFile) {
        gIOruSoundMgr->PlayMusic(mMusicFile, 0, true);
    } else {
        gIOruSoundMgr->PlayMenuMusic();
    }
}

void SPAfterAction::PlayOutro() {
    KvFileName movie;
    if (gIOruDataMgr->IsCampaignActive()) {
        // The movie the rules name comes first, and the campaign's own outro stands in only when
        // there is none and the campaign is complete. Outside a campaign the name stays empty and
        // no movie plays.
        movie = gOruRulesMgr ? gOruRulesMgr->GetAfterActionMovie() : KvFileName("");
        if (movie.IsEmpty() && mCampaignComplete) {
            movie = KvFileName(kCampaignOutro);
        }
    }
    auto* intro = movie.IsEmpty() || !GetParent()
                      ? nullptr
                      : dynamic_cast<UIIntroMovie*>(GetParent()->FindChildA("INTRO_MOVIE"));
    if (intro) {
        intro->SetMovie(movie);
        // A movie file that is missing gives the music at once.
        if (intro->GetMovie().Exists()) {
            intro->SetSequenceDone(true);
            OpenScreenA("INTRO_MOVIE", true);
            mMoviePlaying = 1;
        }
    }
    // Either the music starts now, or the flag leaves it to OnMovieFinished, so it does not play
    // under the movie.
    if (!mMoviePlaying) {
        PlayResultMusic();
    }
}

void SPAfterAction::OnMovieFinished() {
    // The flag makes a call without a running movie start no music. Clearing it also lets Update
    // work again.
    if (mMoviePlaying) {
        PlayResultMusic();
    }
    mMoviePlaying = 0;
}

void SPAfterAction::Update() {
    if (!mMoviePlaying) {
        UIScreen::Update();
    }
}

void SPAfterAction::ProcessMessage(KvGameMessage* message) {
    KvComponent* control =
        message && message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    // Other messages, and activations that carry no control, go to the base class untouched.
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"QUIT")) {
        OpenQuitChoices();
    } else if (name.EqualsUnits(u"CONTINUE")) {
        Accept();
    } else if (name.EqualsUnits(u"STATS_TOGGLE")) {
        mCareerView = mCareerView ? 0 : 1;
        FillSoldierPanel();
    } else if (name.EqualsUnits(u"SAVE")) {
        AskReplayName();
    } else if (name.EqualsUnits(u"VIEW")) {
        ViewReplay();
    } else if (name.EqualsUnits(u"YES")) {
        // Both replay questions answer with a control named "YES", so the pending flag tells them
        // apart: set, it replaces the old replay; clear, it saves under the typed name.
        if (mOverwritePending) {
            OverwriteReplay();
        } else {
            SaveReplay();
        }
    } else if (name.EqualsUnits(u"NO")) {
        // The control's name does not tell which question was refused, so both dialogs lose their
        // keep-open mark and both pending states are dropped.
        for (const char* question : {kReplayNameDialog, kReplayOverwriteDialog}) {
            if (UIDialogBox* dialog = Sibling(question)) {
                dialog->SetKeepOpen(false);
            }
        }
        mOverwritePending = 0;
        mQuitDialogOpen = 0;
    } else if (name.EqualsUnits(u"RESTARTACTION")) {
        LoadAgain(true);
    } else if (name.EqualsUnits(u"REPICKTEAM")) {
        // Accept reads the open question: it leads back to the same mission's briefing.
        Accept();
        mQuitDialogOpen = 0;
    } else if (name.EqualsUnits(u"LOADLASTSAVE")) {
        LoadAgain(false);
    } else if (name.EqualsUnits(u"PDA_CENTER")) {
        // Set before the base class handles the control, so that the next showing neither
        // evaluates the mission nor takes a new replay name.
        mPdaReturn = 1;
        UIScreen::ProcessMessage(message);
    } else {
        UIScreen::ProcessMessage(message);
    }
}

void SPAfterAction::OpenQuitChoices() {
    if (auto* dialog =
            dynamic_cast<UIDialogBox*>(GetParent() ? GetParent()->FindChildA(kQuitChoices) : nullptr)) {
        // The wording is set before the dialog opens, and it differs while a won campaign mission
        // is still uncommitted.
        dialog->SetTexts(AfterActionText(mProgressPending ? kQuitQuestionUncommitted : kQuitQuestion),
                         KvWString(), KvWString());
    }
    OpenScreenA(kQuitChoices, true);
    // Accept reads this flag: while it is set, a won campaign mission is requested again instead
    // of being committed.
    mQuitDialogOpen = 1;
}

uint32_t SPAfterAction::StateWithCode(uint32_t code) {
    const uint32_t word = gKvGameStateMgr ? gKvGameStateMgr->GetState() : 0;
    // Keeps the low 24 bits and replaces the top byte: 0x05010203 with code 3 gives 0x03010203.
    // Without a state manager the low bits are 0.
    return (word & 0x00FFFFFFu) | (code << 24);
}

void SPAfterAction::PostState(uint32_t word) {
    KvGameMessage* change = KvGameMessage::Create(kMsgID_StateChangeRequest);
    change->AddULong(word);
    PostToLocalPlayer(change);
}

void SPAfterAction::RequestMission(const KvString& missionFile, bool withGameType) {
    KvGameMessage* lock = KvGameMessage::Create(kAfterActionLockMission);
    lock->AddStr(AfterActionChars(missionFile));
    lock->AddBool(withGameType);
    // The game type's file follows the flag in the message only when the flag is true. The rules
    // manager must exist in that case; Accept tests for it before passing true.
    if (withGameType) {
        lock->AddStr(AfterActionChars(gOruRulesMgr->GetGameTypeFileName()));
    }
    lock->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, lock, 0);
    }
    lock->RemoveRef();
}

void SPAfterAction::Accept() {
    gIOruSoundMgr->StopMusic(true);
    // Both a replay of the same mission and a campaign with no listed next mission fall back to
    // this name.
    const KvString sameMission = mMission ? KvString(mMission->mFileName) : KvString("");
    const char* next = "SINGLE_BRIEFING";
    if (gIOruDataMgr->IsCampaignActive()) {
        const int32_t result = gOruRulesMgr ? gOruRulesMgr->GetMissionResultCode() : -1;
        // Progress is committed only for a win left through CONTINUE. With the quit question open,
        // or after any other result, the same mission is requested and the campaign stays where it
        // was.
        if (!mQuitDialogOpen && result == 1) {
            // The commit comes before the state's index is read below, so the mission requested
            // follows from the committed progress. A completed campaign requests no mission and
            // goes to the credits.
            CommitCampaignProgress();
            if (mCampaignComplete) {
                next = "CREDITS";
            } else {
                const CampaignFile* campaign = gIOruDataMgr->GetCampaignFile();
                const CampaignStateFile* state = gIOruDataMgr->GetCurrentCampaignState();
                const int32_t index = state ? state->mMissionIndex : -1;
                // A state whose index is past its campaign's missions names no next mission.
                const bool listed = campaign && index >= 0 && index < campaign->GetMissionCount();
                RequestMission(listed ? KvString(campaign->GetMission(index).mFileName) : sameMission, false);
            }
        } else {
            RequestMission(sameMission, false);
        }
    } else if (!mQuitDialogOpen) {
        // Leaving a quick mission without the quit question requests nothing, since the player
        // chooses a mission on the next screen. With the question open, the same mission is
        // requested together with its game type, if it has one.
        next = "QUICK_MISSION";
    } else {
        RequestMission(sameMission, gOruRulesMgr && gOruRulesMgr->HasGameType());
    }

    KvGameMessage* ended = KvGameMessage::Create(kMsgID_ResetManagers);
    ended->AddBool(false);
    ended->SetRecipientsMode0(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(ended, 0);
    }
    ended->RemoveRef();
    PostState(StateWithCode(kShellState));
    if (gKvGameStateMgr) {
        gKvGameStateMgr->SendStateToGroup(1, true, false, false, false);
    }
    // All screens are told to close before the next one is opened; in the reverse order the new
    // screen could be closed with the rest.
    PostCloseAllScreens();
    OpenScreenA(next, true);
}

// Unlike Accept, this neither commits a won campaign mission nor requests one. It resets the
// managers, posts a fixed state word and returns to the screen where a mission is chosen.
void SPAfterAction::Back() {
    gIOruSoundMgr->StopMusic(true);
    KvGameMessage* ended = KvGameMessage::Create(kMsgID_ResetManagers);
    ended->AddBool(false);
    ended->SetRecipientsMode1(1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(1, ended, 0);
    }
    ended->RemoveRef();
    PostState(kSinglePlayerShellWord);
    PostCloseAllScreens();
    OpenScreenA(gIOruDataMgr->IsCampaignActive() ? "CAMPAIGN_MISSION" : "QUICK_MISSION", true);
}

void SPAfterAction::LoadAgain(bool fromCheckpoint) {
    CloseSelf();
    PostCloseAllScreens();
    OpenScreenA("LOADING", true);
    // The loading state is posted ahead of the load request and the mission state after it, so the
    // messages go out in the order loading, load, mission.
    PostState(StateWithCode(kMissionLoadingState));
    if (fromCheckpoint) {
        const OruConstants* constants = gIOruStateMgr->GetConstants();
        KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadGame);
        // The constants give the checkpoint's file name; the literal is used only when there are
        // no constants.
        load->AddStr(constants ? AfterActionChars(constants->mCheckpointFileName) : "checkpoint.sav");
        PostToLocalPlayer(load);
    } else {
        KvGameMessage* load = KvGameMessage::Create(kMsgID_QuickLoad);
        load->AddBool(true);
        PostToLocalPlayer(load);
    }
    PostState(StateWithCode(kMissionState));
    // The question has been answered by the load, so a later Accept must not take it as still
    // open.
    mQuitDialogOpen = 0;
}
