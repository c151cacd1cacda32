#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/strings/wide_string.h"
#include "framework/interfaces/data_records.h"
#include "ui/screens/ui_screen.h"

class ISimHuman;
class UIDialogBox;
class UIPipRows;
class UIStatsChart;
class KvGameMessage;

// The after-action screen of a multiplayer mission (UI type 60, "MPAFTER_ACTION"): who won and
// how long it took, with its music; one team's soldiers at a time with their shooting, deaths,
// status and score (or the last one who hit them) and the totals; and the report file
// "missionstats.htm" written on every showing. On the server the recorded replay is saved under
// a typed name and the players are sent back to the pregame, by hand or once the after-action
// time has passed.
class MPPCMissionStats : public UIScreen {
public:
    static constexpr uint8_t kUIType = 60;
    // The soldier box's rows: a team's fill stops after the ninth soldier.
    static constexpr int32_t kRows = 9;
    static constexpr int32_t kColumns = 10;
    static constexpr int32_t kTotals = 5;
    static constexpr int32_t kTabs = 4;
    static constexpr const char* kReportFile = "missionstats.htm";
    static constexpr const char* kReplayExtension = "rpf";
    static constexpr const char* kVictoryMusic = "afteract_vic.wav";
    static constexpr const char* kLossMusic = "afteract_loss.wav";
    // A score this high shows as a word.
    static constexpr int32_t kScoreShownAsText = 1000000;

    // The texts of table 38.
    static constexpr uint32_t kReplayNamePrompt = (38u << 20) | 25u;
    static constexpr uint32_t kStatusUnhurt = (38u << 20) | 96u;
    static constexpr uint32_t kStatusWounded = (38u << 20) | 97u;
    static constexpr uint32_t kStatusDead = (38u << 20) | 98u;
    static constexpr uint32_t kReplayReplaceQuestion = (38u << 20) | 356u;
    static constexpr uint32_t kReplayNameRefused = (38u << 20) | 357u;
    static constexpr uint32_t kReplayMissing = (38u << 20) | 358u;
    static constexpr uint32_t kReplayNameTaken = (38u << 20) | 359u;
    static constexpr uint32_t kTotalKills = (38u << 20) | 418u;
    static constexpr uint32_t kTotalShots = (38u << 20) | 419u;
    static constexpr uint32_t kTotalHits = (38u << 20) | 420u;
    static constexpr uint32_t kTotalHitPercent = (38u << 20) | 421u;
    static constexpr uint32_t kTotalScore = (38u << 20) | 422u;
    static constexpr uint32_t kResultNone = (38u << 20) | 434u;
    static constexpr uint32_t kResultLabel = (38u << 20) | 435u;
    static constexpr uint32_t kElapsedLabel = (38u << 20) | 436u;
    static constexpr uint32_t kSoloWinnerSuffix = (38u << 20) | 437u;
    static constexpr uint32_t kSoloWon = (38u << 20) | 438u;
    static constexpr uint32_t kCoopWon = (38u << 20) | 440u;
    static constexpr uint32_t kCoopLost = (38u << 20) | 441u;
    static constexpr uint32_t kTeamWon = (38u << 20) | 442u;
    static constexpr uint32_t kTeamWinners = (38u << 20) | 443u;
    static constexpr uint32_t kTeamWinnersOther = (38u << 20) | 447u;
    static constexpr uint32_t kScoreMaximum = (38u << 20) | 452u;
    static constexpr uint32_t kShowHitBy = (38u << 20) | 535u;
    static constexpr uint32_t kShowStatus = (38u << 20) | 536u;

    // The lobby's configurations the screen tells apart.
    static constexpr int32_t kCoop = 2;
    static constexpr int32_t kSolo = 3;
    static constexpr int32_t kTeams = 4;

    // One soldier as the report and the rows read him.
    struct Soldier {
        int32_t mObjectId = 0;
        bool mHasActorData = false;
        KvWString mName;
        int32_t mCompany = 0;
        bool mDead = false;
        bool mWounded = false;
        int32_t mDeaths = 0;
    };

    MPPCMissionStats() = default;
    ~MPPCMissionStats() override;
    MPPCMissionStats(const MPPCMissionStats&) = delete;
    MPPCMissionStats& operator=(const MPPCMissionStats&) = delete;

    void CreateGraphics() override;
    void SetVisible(bool show) override;
    void Draw() override;
    void ProcessMessage(KvGameMessage* message) override;
    // CONTINUE, the automatic continue and the accept key: every player back to the pregame.
    void Accept() override;
    // QUIT and the cancel key: the game left for the menus.
    void Back() override;
    // 212, 51, 137, 138 and 508, heard from the start, shown or not.
    void RegisterHandlers() override;
    void UnregisterHandlers() override;

    // Message 212 of a game that is not multiplayer: the mission that ended closes the local
    // player's own connection (message 51 to the local player alone), so that its journal is
    // whole for the replay; nothing without one. The single-player screen's end runs this; a
    // multiplayer game's end is this screen's own.
    static void OnMissionResult(KvGameMessage* message);

    void HandleMissionResult(KvGameMessage* message);
    void HandleJournalStop(KvGameMessage* message);
    void HandlePlayerState(KvGameMessage* message);
    void HandleAutoContinue(KvGameMessage* message);

    void ShowWinStatus();
    void SetupTeamTabs();
    void FillSoldierBox();
    void ShowHitBy(bool on);
    void UpdateBackButton();
    void SaveReplay();
    // "missionstats.htm" in the current folder, replaced whole: a full disk or a folder that
    // cannot be written leaves the previous report as it was.
    void WriteReport();
    void WriteReportAt(std::time_t now);

    // The report's bytes: every soldier with actor data in the given order, with his shooting,
    // the report's number and the map's name; lines end in carriage return and line feed.
    static std::string ReportText(const std::vector<Soldier>& soldiers,
                                  const std::vector<ShooterRecord>& shooting, int32_t reportNumber,
                                  const KvWString& mapName, const std::string& date);
    // The local time as 24 characters and a line break, as "Mon Jan  2 15:04:05 2006\n".
    static std::string ReportDate(std::time_t now);
    // The soldier's facts as the statistics read them.
    static Soldier Describe(ISimHuman& human);
    // 8-bit text of a wide one, as UTF-8, with the characters that would open markup written as
    // entities: names come from other players.
    static std::string HtmlText(const KvWString& text);
    // "%d:%02d:%02d" with hours, else "%02d:%02d", of whole seconds cut toward zero.
    static KvWString ElapsedText(float seconds);
    // One decimal, at most 100: 3 of 4 give 75.0, 5 of 4 100.0, none of none 0.0.
    static KvWString HitPercentText(uint32_t hits, uint32_t shots);
    // Reports written since the game started; raised only for a report whose file opened.
    static int32_t GetReportCount() { return sReportCount; }

    int32_t GetPage() const { return mPage; }
    bool IsReplaySaveAllowed() const { return mReplaySaveAllowed != 0; }
    // The server setup and pregame screens clear it each time they show: a replay is saved from
    // the statistics of the mission just played only.
    void ClearReplaySaveAllowed() { mReplaySaveAllowed = 0; }
    bool IsOverwriteAsked() const { return mOverwriteAsked != 0; }
    float GetAutoContinueTimer() const { return mAutoContinueTimer; }
    // The row cell of a column, null past the rows; columns in the order below.
    enum Column : int32_t {
        kDeaths,
        kFriendly,
        kNames,
        kHitBy,
        kStatus,
        kKills,
        kShots,
        kHits,
        kHitPercent,
        kScore
    };
    KvComponent* GetCell(int32_t column, int32_t row) const;
    KvComponent* GetTotal(int32_t index) const;
    // The optional chart ("CHART"), its panel below it, and the pips ("PIPS" in "STATS_PANEL"),
    // one for each soldier the box shows.
    UIStatsChart* GetChart() const { return mChart; }
    UIPipRows* GetPips() const { return mPips; }

private:
    void AddFireTeamRows(int32_t company, int32_t platoon, int32_t fireTeam, int32_t& row);
    void AddSoldierRow(ISimHuman* human, int32_t row);
    void PlayResultMusic(int32_t music);
    UIDialogBox* RootDialog(const char* name) const;
    // A dialog of the root given its three texts and opened over this screen.
    void OpenDialog(const char* name, uint32_t text);
    void PostState(uint32_t word);

    int32_t mPage = 1;
    int32_t mTotalHits = 0;
    int32_t mTotalKills = 0;
    int32_t mTotalShots = 0;
    int32_t mScore = 0;
    KvContainer* mStatusBox = nullptr;
    KvContainer* mSoldierBox = nullptr;
    KvComponent* mSaveButton = nullptr;
    KvComponent* mCells[kColumns][kRows] = {};
    KvComponent* mTotalsCells[kTotals] = {};
    UIStatsChart* mChart = nullptr;
    UIPipRows* mPips = nullptr;
    uint8_t mOverwriteAsked = 0;
    uint8_t mReplaySaveAllowed = 0;
    float mAutoContinueTimer = 0.0f;
    uint8_t mRegistered = 0;

    static int32_t sReportCount;
};
