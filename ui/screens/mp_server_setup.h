#pragma once

#include <cstdint>
#include <vector>

#include "foundation/strings/wide_string.h"
#include "ui/screens/ui_screen.h"

class KvFileName;
class UISelector;
class UITextBox;
class UITextField;

// The lobby settings screen (UI type 58, "MULTI_SERVER_SETUP"). It never writes the settings
// record itself: it shows the record, lets the player who holds server access edit a copy in its
// controls, and on "OK" asks the server for each setting in a fixed order; the server's answers
// update the record on every machine. Opened in information mode it is a read-only summary.
// It also keeps the server script's rotation in step with the choice, and saves and loads that
// script as settings files in the script folder.
class MPPCServerSetup : public UIScreen {
public:
    static constexpr uint16_t kUIType = 58;
    static constexpr uint16_t kSettingsNotice = 306;
    // Character limits of the two typed fields; what goes to the server is cut to them too.
    static constexpr int32_t kPasswordLimit = 15;
    static constexpr int32_t kServerNameLimit = 20;
    // The countdown is drawn highlighted below this many milliseconds.
    static constexpr int32_t kCountdownWarningMs = 6000;
    // What "OK" does.
    static constexpr int32_t kOkApplies = 1;
    static constexpr int32_t kOkLeaves = 2;
    // A typed settings name is at most this long.
    static constexpr int32_t kSettingsNameLimit = 64;

    // The option tables.
    static constexpr int32_t kSetupSeconds[8] = {30, 45, 60, 90, 120, 180, 300, 0};
    static constexpr int32_t kAfterActionSeconds[6] = {15, 30, 45, 60, 90, 120};
    static constexpr int32_t kRespawnCounts = 20;
    static constexpr int32_t kTimeLimitSeconds[9] = {0, 300, 600, 900, 1200, 1500, 1800, 2700, 3600};
    static constexpr int32_t kMinPlayers = 2;
    static constexpr int32_t kMaxPlayers = 36;
    static constexpr int32_t kMaxMapRepetitions = 10;

    MPPCServerSetup() = default;
    ~MPPCServerSetup() override;

    void RegisterHandlers() override;
    void UnregisterHandlers() override;
    void CreateGraphics() override;
    // Hidden screens hit nothing; in information mode only "CANCEL" and the chat's "EDIT" do.
    KvComponent* HitTest(int32_t x, int32_t y) override;
    // The countdown, rewritten only when its value changed.
    void Draw() override;
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;
    // "OK": every setting asked for, then the server's access given back.
    void Accept() override { ApplySettings(); }
    void Back() override { LeaveSetup(); }

    void SetInformationMode() { mInformationMode = 1; }
    bool IsInformationMode() const { return mInformationMode != 0; }
    // Who opened the screen; nothing it does depends on it.
    void SetOpenedFromPregame(bool on) { mOpenedFromPregame = on ? 1 : 0; }
    bool IsOpenedFromPregame() const { return mOpenedFromPregame != 0; }

    void ApplySettings();
    void LeaveSetup();
    void MarkModified();
    void CloseInfoDialog();
    // The end moves to the clock's milliseconds now plus the lobby's remaining setup time; a
    // time that is none at all, or past any countdown, ends it now or at the longest one.
    void StartCountdown();
    uint32_t GetCountdownDeadline() const { return mCountdownDeadline; }

    // 302 {KvChar slot, KvBool has reason, [KvInt reason]}.
    void HandleTakeServerAccess(KvGameMessage* message);
    // 307 {KvChar slot}.
    void HandleKickPlayer(KvGameMessage* message);
    // 317.
    void HandleSettingsCommitted(KvGameMessage* message);
    // 280, 281 and 306; only 306 refreshes.
    void HandleSettingsNotice(KvGameMessage* message);

    // ---- the options and the requests ----
    void RefreshFromSettings();
    void RefreshSummary();
    void ApplyMode(int32_t mode);
    void ApplyRespawnType(int32_t type);
    void SetTeamColour(int32_t team);
    void ShowTimeLimit(int32_t seconds);
    void ShowKitRestriction(int32_t index);
    void SendAllSettings();
    void SendGameplaySettings();
    void SendServerSettings();
    void SendMode();
    void SendSetupTime();
    void SendAfterActionTime();
    int32_t GetMode() const;

    // ---- the game type and mission lists ----
    void BuildGameTypeList();
    void BuildMissionList();
    // The mission list's position: its page's first entry plus its cursor.
    int32_t GetListPosition() const;

    // ---- the settings files ----
    void ShowLoadDialog();
    void LoadSettingsFile();
    void SaveSettingsFile();
    // The typed name as a file of the script folder, or false (logged) for a name that would
    // leave it or name no file.
    static bool SettingsFileName(const KvWString& typed, KvFileName* file);

    int32_t GetMaxPlayers() const { return mMaxPlayers; }
    int32_t GetMapRepetitions() const { return mMapRepetitions; }
    int32_t GetRespawnCountIndex() const { return mRespawnCountIndex; }
    int32_t GetIFFIndex() const { return mIFFIndex; }
    int32_t GetKitRestrictionIndex() const { return mKitRestrictionIndex; }
    int32_t GetTimeLimitIndex() const { return mTimeLimitIndex; }
    int32_t GetPendingOkAction() const { return mPendingOkAction; }
    int32_t GetGameTypeIndex() const { return mGameTypeIndex; }
    int32_t GetSelectedMission() const { return mSelectedMission; }
    const std::vector<int32_t>& GetGameTypeIds() const { return mGameTypeIds; }
    const std::vector<int32_t>& GetMissionIndexes() const { return mMissionIndexes; }
    bool IsModified() const { return mModified != 0; }
    bool IsBackupSaved() const { return mBackupSaved != 0; }
    bool IsOverwriteAsked() const { return mOverwriteAsked != 0; }
    int32_t GetShownCountdown() const { return mLastCountdownShown; }
    UISelector* GetMissionList() const { return mMissionList; }

private:
    void HandleActivation(KvComponent& control);
    // An option control's activation; false for a name that is none of them.
    bool HandleOption(KvComponent& control);
    bool HandleListActivation(KvComponent& control);
    bool HandleFileActivation(KvComponent& control);
    void ShowView(uint32_t view);
    void OpenFromSetup(const char* name);
    // A view's child, or null.
    KvComponent* In(KvContainer* view, const char16_t* name) const;
    // The same control in the editing view and the summary.
    void ShowEntryIn(KvContainer* view, const char16_t* name, uint32_t entry);
    uint32_t EntryOf(KvContainer* view, const char16_t* name) const;
    void SetBox(KvContainer* view, const char16_t* name, bool ticked);
    bool IsTicked(KvContainer* view, const char16_t* name, bool mustBeEnabled) const;
    void Enable(KvContainer* view, const char16_t* name, bool on);
    void StepEntry(KvContainer* view, const char16_t* name, uint32_t first, uint32_t count, int32_t step,
                   bool summaryToo);
    void ShowMaxPlayers();
    void ShowMapRepetitions();
    void ShowRespawnCount();
    void ShowSquare(int32_t team, uint32_t reference);
    void ShowGameTypeName();
    void ShowMissionText();
    void SelectRecordMission();
    void ShowScriptTexts(const KvWString& baseName);
    // The server script's rotation from the screen's choice or from the record, then announced.
    void RotateFromScreen();
    void RotateFromSettings();
    std::vector<int16_t> MissionIds() const;
    void SaveCurrent();
    UISelector* FileList() const;

    int32_t mMapRepetitions = 1;
    uint16_t mMaxPlayers = 16;
    int32_t mLastCountdownShown = 0;
    uint32_t mCountdownDeadline = 0;
    int32_t mRespawnCountIndex = 0;
    int32_t mIFFIndex = 0;
    int32_t mKitRestrictionIndex = 0;
    int32_t mTimeLimitIndex = 0;
    KvComponent* mInfoBox = nullptr;
    KvContainer* mGameplayView = nullptr;
    KvContainer* mSummaryView = nullptr;
    KvContainer* mServerView = nullptr;
    KvContainer* mMapView = nullptr;
    UITextField* mPasswordField = nullptr;
    UITextField* mServerNameField = nullptr;
    KvComponent* mCountdownText = nullptr;
    UISelector* mMissionList = nullptr;
    KvComponent* mScriptText1 = nullptr;
    KvComponent* mScriptText2 = nullptr;
    UITextBox* mTeamSquares[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<int32_t> mGameTypeIds;
    std::vector<int32_t> mMissionIndexes;
    int32_t mGameTypeIndex = 0;
    int32_t mSelectedMission = 0;
    uint8_t mInformationMode = 0;
    int32_t mPendingOkAction = kOkApplies;
    uint8_t mOverwriteAsked = 0;
    uint8_t mBackupSaved = 0;
    uint8_t mModified = 0;
    uint8_t mLoading = 0;
    uint8_t mOpenedFromPregame = 0;
    uint8_t mRegistered = 0;
};
