#pragma once

#include <cstdint>

#include "foundation/files/file_name.h"
#include "foundation/strings/wide_string.h"
#include "ui/screens/ui_screen.h"

class MissionFile;
class UIDialogBox;

// The after-action screen of a single-player mission (UI type 37, "AFTER_ACTION"), a campaign's
// or a quick one's. The first showing after a mission evaluates it: the result, the time against
// the best time, the objectives and the awards; it plays the result's music and leads on, to the
// choice of mission, the same mission's briefing, the campaign's next briefing or the credits.
class SPAfterAction : public UIScreen {
public:
    static constexpr uint8_t kUIType = 37;
    static constexpr int32_t kObjectiveRows = 4;
    // The rules' return marker of a showing that comes back from watching the replay.
    static constexpr int32_t kReturnFromReplay = 27;
    static constexpr const char* kVictoryMusic = "afteract_vic.wav";
    static constexpr const char* kLossMusic = "afteract_loss.wav";

    // The panel's texts of table 38.
    static constexpr uint32_t kDifficultyLine = (38u << 20) | 63u;
    static constexpr uint32_t kDifficultyNames = (38u << 20) | 201u;
    static constexpr uint32_t kMapLabel = (38u << 20) | 239u;
    static constexpr uint32_t kGameTypeLabel = (38u << 20) | 241u;
    static constexpr uint32_t kObjectiveStates = (38u << 20) | 375u;
    static constexpr uint32_t kResultOther = (38u << 20) | 435u;
    static constexpr uint32_t kElapsedLabel = (38u << 20) | 436u;
    static constexpr uint32_t kMissionLabel = (38u << 20) | 448u;
    static constexpr uint32_t kBestTimeLabel = (38u << 20) | 449u;
    static constexpr uint32_t kFastestLabel = (38u << 20) | 450u;
    static constexpr uint32_t kResultCampaignComplete = (38u << 20) | 498u;
    static constexpr uint32_t kSaveCountLine = (38u << 20) | 592u;
    static constexpr uint32_t kResultWon = (38u << 20) | 595u;
    static constexpr uint32_t kResultLost = (38u << 20) | 596u;
    static constexpr uint32_t kResultNone = (38u << 20) | 597u;
    // The quit choices' question, and its form while a won campaign mission is not yet committed.
    static constexpr uint32_t kQuitQuestion = (38u << 20) | 26u;
    static constexpr uint32_t kQuitQuestionUncommitted = (38u << 20) | 27u;
    // The replay's name question, whether to replace a replay of that name, and the two names
    // the folder will not take: one it rejects and one that finds no journal to move.
    static constexpr uint32_t kReplayNameQuestion = (38u << 20) | 25u;
    static constexpr uint32_t kReplayOverwriteQuestion = (38u << 20) | 356u;
    static constexpr uint32_t kReplayNameRejected = (38u << 20) | 357u;
    static constexpr uint32_t kReplayNameMissing = (38u << 20) | 358u;
    // A replay's name has 14 characters at most, as many as the name field then takes.
    static constexpr int32_t kReplayNameLimit = 14;
    static constexpr const char* kReplayExtension = "rpf";
    // The root's questions of the replay's saving: its name, and whether to replace one.
    static constexpr const char* kReplayNameDialog = "DIALOG_EDIT_LCD_SHORT";
    static constexpr const char* kReplayOverwriteDialog = "DIALOG_YESNO_LCD";
    // The movie a won campaign's last mission plays when its mission names none.
    static constexpr const char* kCampaignOutro = "outro.avi";

    SPAfterAction() = default;
    ~SPAfterAction() override;
    SPAfterAction(const SPAfterAction&) = delete;
    SPAfterAction& operator=(const SPAfterAction&) = delete;

    void CreateGraphics() override;
    // Nothing while the after-action movie plays over the screen.
    void Update() override;
    void SetVisible(bool show) override;
    void ProcessMessage(KvGameMessage* message) override;
    // CONTINUE: the next briefing, the credits or the choice of mission.
    void Accept() override;
    // The cancel key: back to the campaign's missions or the quick mission.
    void Back() override;
    // 212 and 51, heard from the start, shown or not.
    void RegisterHandlers() override;
    void UnregisterHandlers() override;

    // The objectives and their states into the status box's four rows.
    void FillObjectives();
    // The result, the mission's facts and the best time; records a new best time and, for a won
    // campaign mission, its unlocks.
    void FillResultPanel();
    // Leaves the campaign's progress committed.
    void CommitCampaignProgress();

    // SAVE: the name question. YES on it: the mission's journal takes the typed name, as a
    // replay of the replay folder; a name taken asks whether to replace it.
    void AskReplayName();
    void SaveReplay();
    // YES on the question whether to replace: the old replay goes, then the save again.
    void OverwriteReplay();
    // VIEW: the replay plays through the loading screen, and the screen comes back after it
    // as it was.
    void ViewReplay();
    // The intro screen ended the after-action movie: the result's music begins.
    void OnMovieFinished();

    // 212: the mission is over, so the next showing evaluates it.
    void OnMissionResult(KvGameMessage* message);
    // 51: in single player the mission's replay can now be saved and watched.
    void OnGameEnded(KvGameMessage* message);

    // Whole seconds, cut: "m:ss" as "%02d:%02d" below an hour, else "%d:%02d:%02d".
    static KvWString TimeText(float seconds);

    bool IsMissionWon() const { return mMissionWon != 0; }
    bool IsCampaignComplete() const { return mCampaignComplete != 0; }
    bool IsProgressPending() const { return mProgressPending != 0; }
    // Set while the player left this screen for the escape menu; its next showing is no new one.
    bool IsPdaReturn() const { return mPdaReturn != 0; }
    void ClearPdaReturn() { mPdaReturn = 0; }
    bool AreBestTimesDirty() const { return mBestTimesDirty != 0; }
    bool IsReplayAvailable() const { return mReplayAvailable != 0; }
    bool IsReplaySaved() const { return mReplaySaved != 0; }
    bool IsViewingReplay() const { return mViewingReplay != 0; }
    bool IsMoviePlaying() const { return mMoviePlaying != 0; }
    // The journal of the mission until it is saved, then the replay's bare name.
    const KvFileName& GetReplayName() const { return mReplayName; }
    // Null when the result has no music.
    const char* GetMusicFile() const { return mMusicFile; }

private:
    void PlayResultMusic();
    // A won mission's movie when it has one, else the result's music at once.
    void PlayOutro();
    // The name typed into the name question, lower case, with the replays' extension; false
    // for an empty one.
    bool TypedReplayName(KvFileName* name, KvString* typed) const;
    // A question of the name dialog again, kept open for the next name.
    void AskAgain(uint32_t question);
    // The root's dialog of that name beside this screen; null without one.
    UIDialogBox* Sibling(const char* name) const;
    void OpenQuitChoices();
    // RESTARTACTION and LOADLASTSAVE: the screens go, the loading screen shows the load.
    void LoadAgain(bool fromCheckpoint);
    // 384 for the mission file, with the game type when one is given.
    void RequestMission(const KvString& missionFile, bool withGameType);
    // The current game-state word with its top byte replaced.
    static uint32_t StateWithCode(uint32_t code);
    static void PostState(uint32_t word);

    KvComponent* mStatusBox = nullptr;
    KvComponent* mInfoBox = nullptr;
    KvComponent* mSaveButton = nullptr;
    KvComponent* mViewButton = nullptr;
    KvComponent* mStatsToggle = nullptr;
    KvComponent* mObjectiveTexts[kObjectiveRows] = {};
    KvComponent* mObjectiveStates[kObjectiveRows] = {};
    MissionFile* mMission = nullptr;
    const char* mMusicFile = nullptr;
    KvFileName mReplayName;
    uint8_t mBestTimesDirty = 0;
    uint8_t mOverwritePending = 0;
    uint8_t mReplayAvailable = 0;
    uint8_t mViewingReplay = 0;
    uint8_t mReplaySaved = 0;
    uint8_t mMoviePlaying = 0;
    uint8_t mQuitDialogOpen = 0;
    uint8_t mMissionWon = 0;
    uint8_t mCampaignComplete = 0;
    uint8_t mPdaReturn = 0;
    uint8_t mProgressPending = 1;
    // A mission has ended since the last evaluation: the statistics and awards are taken once.
    uint8_t mEvaluationDue = 1;
    uint8_t mRegistered = 0;
};
