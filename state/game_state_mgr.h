#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/array.h"
#include "foundation/files/file_name.h"
#include "framework/managers/manager.h"
#include "state/saves/save_game.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvDirectories;
class KvGameInfo;
class KvGameMessage;
class KvManager;
class KvOptions;
class KvPlayerInfo;
class KvSlotRecord;
class OruConstants;

// What every subsystem asks of the game state manager: the state word of four one-byte levels
// (level 3 in the top byte), the state stack, the mode flags of the command line, the pause, the
// controlled and observed characters and the game records. Levels are returned and compared as
// bytes.
class IKvGameStateMgr {
public:
    virtual int32_t Initialize(uint32_t value, const char* commandLine) = 0;
    virtual KvManager* AsManager() = 0;
    virtual OruConstants* GetConstants() const = 0;
    virtual KvOptions* GetOptions() const = 0;
    virtual KvDirectories* GetDirectories() const = 0;
    virtual void ParseCommandLine() = 0;
    // True when any of the bits is set.
    virtual bool IsModeFlagSet(uint32_t bits) const = 0;
    virtual void SetModeFlag(uint32_t bits, bool on) = 0;
    virtual void SetCommandLinePresent(bool on) = 0;
    virtual bool IsCommandLinePresent() const = 0;
    virtual void SetCommandLineParsed(bool on) = 0;
    virtual bool IsCommandLineParsed() const = 0;

    virtual uint32_t GetPreviousState() const = 0;
    virtual uint32_t GetState() const = 0;
    virtual bool HasStateChanged() const = 0;
    virtual bool StatesDiffer(uint32_t a, uint32_t b) const = 0;
    virtual uint8_t GetPreviousLevel3() const = 0;
    virtual uint8_t GetLevel3() const = 0;
    virtual bool HasLevel3Changed() const = 0;
    virtual bool Level3ValuesDiffer(uint8_t a, uint8_t b) const = 0;
    virtual bool StateLevel3Is(uint32_t state, uint8_t value) const = 0;
    virtual bool Level3Is1() const = 0;
    virtual bool Level3Is3() const = 0;
    virtual bool Level3Is4() const = 0;
    virtual bool Level3Is5() const = 0;
    virtual bool Level3Is6() const = 0;
    virtual bool Level3Is7() const = 0;
    virtual bool Level3Is8() const = 0;
    virtual uint8_t GetPreviousLevel2() const = 0;
    virtual uint8_t GetLevel2() const = 0;
    virtual bool HasLevel2Changed() const = 0;
    virtual bool Level2ValuesDiffer(uint8_t a, uint8_t b) const = 0;
    virtual bool StateLevel2Is(uint32_t state, uint8_t value) const = 0;
    virtual bool Level2Is1() const = 0;
    virtual bool Level2Is2() const = 0;
    virtual bool Level2Is3() const = 0;
    virtual bool Level2Is2Or3() const = 0;
    virtual bool IsPaused() const = 0;
    virtual bool IsSpareFlagSet() const = 0;
    virtual uint8_t GetPreviousLevel1() const = 0;
    virtual uint8_t GetLevel1() const = 0;
    virtual bool HasLevel1Changed() const = 0;
    virtual bool Level1ValuesDiffer(uint8_t a, uint8_t b) const = 0;
    virtual bool StateLevel1Is(uint32_t state, uint8_t value) const = 0;
    virtual uint8_t GetPreviousLevel0() const = 0;
    virtual uint8_t GetLevel0() const = 0;
    virtual bool HasLevel0Changed() const = 0;
    virtual bool Level0ValuesDiffer(uint8_t a, uint8_t b) const = 0;
    virtual bool LevelValuesEqual(uint8_t a, uint8_t b) const = 0;

    virtual void ClearStateStack() = 0;
    virtual void PushState() = 0;
    // The top word, removed; the current state when the stack is empty.
    virtual uint32_t PopState() = 0;
    // Depth 1 is the top; 0 for depth 0 or deeper than the stack.
    virtual uint32_t PeekState(uint32_t depth) const = 0;
    virtual void SendStateToGroup(uint32_t group, bool level3, bool level2, bool level1, bool level0) = 0;

    virtual uint32_t GetControlledObjectId() const = 0;
    virtual uint32_t GetObservedObjectId() const = 0;
    virtual void SetReplayFileName(const KvFileName& name) = 0;
    virtual const KvFileName& GetReplayFileName() const = 0;
    virtual void SetJournalFileName(const KvFileName& name) = 0;
    virtual const KvFileName& GetJournalFileName() const = 0;
    virtual const KvFileName& GetDefaultReplayFileName() const = 0;
    virtual float GetLoadedSaveVersion() const = 0;
    virtual float GetSaveVersion() const = 0;
    virtual bool IsLoading() const = 0;
    virtual bool IsJournalLoad() const = 0;
    virtual bool IsSaving() const = 0;
    virtual bool SaveGame(const KvFileName& name) = 0;
    virtual const KvFileName& GetMapName() const = 0;
    virtual void ClearMapName() = 0;
    virtual KvGameInfo* GetGameInfo() const = 0;
    // Refreshed from the options and the rules manager first.
    virtual KvPlayerInfo* GetLocalPlayerInfo() = 0;
    virtual KvSlotRecord* GetInitialPlayerInfo() const = 0;
    virtual bool AlwaysTrue() const = 0;
    virtual bool IsPauseAllowed() const = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual uint8_t IsQuickSaveLocked() const = 0;
    virtual void SetQuickSaveLocked(uint8_t value) = 0;

protected:
    ~IKvGameStateMgr() = default;
};

// IKvGameStateMgr and KvRunnable both name GetState, IsPaused, Pause and Resume: the game's state
// word and pause on one side, the manager's run state on the other. The game's ones pass through
// here under names of their own, so that pausing the manager tree neither pauses the game nor
// announces it, and each side keeps its meaning.
class KvGameStateView : public virtual IKvGameStateMgr {
public:
    uint32_t GetState() const final { return GetStateWord(); }
    bool IsPaused() const final { return IsGamePaused(); }
    void Pause() final { PauseGame(); }
    void Resume() final { ResumeGame(); }

protected:
    ~KvGameStateView() = default;
    virtual uint32_t GetStateWord() const = 0;
    virtual bool IsGamePaused() const = 0;
    virtual void PauseGame() = 0;
    virtual void ResumeGame() = 0;
};

// The framework's game state manager: it moves the state word only on a state change request
// (message 37), announcing the change before (38, posted) and after it (39, queued), and lets the
// owner of a recipient group make the other members copy levels of its state (message 36).
class KvGameStateMgr : public KvGameStateView, public KvManager {
public:
    static constexpr uint32_t kCommandLineChars = 254;
    static constexpr uint32_t kNoObject = 0xFFFFFFFF;

    KvGameStateMgr();
    ~KvGameStateMgr() override;

    // The game's, not the run state's (KvGameStateView).
    using KvGameStateView::GetState;
    using KvGameStateView::IsPaused;
    using KvGameStateView::Pause;
    using KvGameStateView::Resume;
    using KvManager::Initialize;

    int32_t Initialize(uint32_t value, const char* commandLine) override;
    KvManager* AsManager() override { return this; }
    OruConstants* GetConstants() const override { return mConstants; }
    KvOptions* GetOptions() const override { return mOptions.get(); }
    KvDirectories* GetDirectories() const override { return mDirectories.get(); }
    void ParseCommandLine() override {}
    bool IsModeFlagSet(uint32_t bits) const override { return (mModeFlags & bits) != 0; }
    void SetModeFlag(uint32_t bits, bool on) override;
    void SetCommandLinePresent(bool on) override { mCommandLinePresent = on ? 1 : 0; }
    bool IsCommandLinePresent() const override { return mCommandLinePresent != 0; }
    void SetCommandLineParsed(bool on) override { mCommandLineParsed = on ? 1 : 0; }
    bool IsCommandLineParsed() const override { return mCommandLineParsed != 0; }
    const char* GetCommandLine() const { return mCommandLine; }

    uint32_t GetPreviousState() const override { return mPreviousState; }
    bool HasStateChanged() const override { return StatesDiffer(mCurrentState, mPreviousState); }
    bool StatesDiffer(uint32_t a, uint32_t b) const override { return a != b; }
    uint8_t GetPreviousLevel3() const override { return Level(mPreviousState, 3); }
    uint8_t GetLevel3() const override { return Level(mCurrentState, 3); }
    bool HasLevel3Changed() const override { return Level3ValuesDiffer(GetLevel3(), GetPreviousLevel3()); }
    bool Level3ValuesDiffer(uint8_t a, uint8_t b) const override { return a != b; }
    bool StateLevel3Is(uint32_t state, uint8_t value) const override { return Level(state, 3) == value; }
    bool Level3Is1() const override { return StateLevel3Is(mCurrentState, 1); }
    bool Level3Is3() const override { return StateLevel3Is(mCurrentState, 3); }
    bool Level3Is4() const override { return StateLevel3Is(mCurrentState, 4); }
    bool Level3Is5() const override { return StateLevel3Is(mCurrentState, 5); }
    bool Level3Is6() const override { return StateLevel3Is(mCurrentState, 6); }
    bool Level3Is7() const override { return StateLevel3Is(mCurrentState, 7); }
    bool Level3Is8() const override { return StateLevel3Is(mCurrentState, 8); }
    uint8_t GetPreviousLevel2() const override { return Level(mPreviousState, 2); }
    uint8_t GetLevel2() const override { return Level(mCurrentState, 2); }
    bool HasLevel2Changed() const override { return Level2ValuesDiffer(GetLevel2(), GetPreviousLevel2()); }
    bool Level2ValuesDiffer(uint8_t a, uint8_t b) const override { return a != b; }
    bool StateLevel2Is(uint32_t state, uint8_t value) const override { return Level(state, 2) == value; }
    bool Level2Is1() const override { return StateLevel2Is(mCurrentState, 1); }
    bool Level2Is2() const override { return StateLevel2Is(mCurrentState, 2); }
    bool Level2Is3() const override { return StateLevel2Is(mCurrentState, 3); }
    bool Level2Is2Or3() const override { return Level2Is2() || Level2Is3(); }
    bool IsSpareFlagSet() const override { return mSpareFlag != 0; }
    uint8_t GetPreviousLevel1() const override { return Level(mPreviousState, 1); }
    uint8_t GetLevel1() const override { return Level(mCurrentState, 1); }
    bool HasLevel1Changed() const override { return Level1ValuesDiffer(GetLevel1(), GetPreviousLevel1()); }
    bool Level1ValuesDiffer(uint8_t a, uint8_t b) const override { return a != b; }
    bool StateLevel1Is(uint32_t state, uint8_t value) const override { return Level(state, 1) == value; }
    uint8_t GetPreviousLevel0() const override { return Level(mPreviousState, 0); }
    uint8_t GetLevel0() const override { return Level(mCurrentState, 0); }
    bool HasLevel0Changed() const override { return Level0ValuesDiffer(GetLevel0(), GetPreviousLevel0()); }
    bool Level0ValuesDiffer(uint8_t a, uint8_t b) const override { return a != b; }
    bool LevelValuesEqual(uint8_t a, uint8_t b) const override { return a == b; }

    void ClearStateStack() override;
    void PushState() override;
    uint32_t PopState() override;
    uint32_t PeekState(uint32_t depth) const override;
    int32_t GetStateStackCount() const { return mStateStack.GetCount(); }
    int32_t GetStateStackCapacity() const { return mStateStack.GetCapacity(); }
    void SendStateToGroup(uint32_t group, bool level3, bool level2, bool level1, bool level0) override;

    uint32_t GetControlledObjectId() const override { return mControlledObjectId; }
    uint32_t GetObservedObjectId() const override { return mObservedObjectId; }
    void SetReplayFileName(const KvFileName& name) override { mReplayFileName = name; }
    const KvFileName& GetReplayFileName() const override { return mReplayFileName; }
    void SetJournalFileName(const KvFileName& name) override { mJournalFileName = name; }
    const KvFileName& GetJournalFileName() const override { return mJournalFileName; }
    const KvFileName& GetDefaultReplayFileName() const override { return mDefaultReplayFileName; }
    float GetLoadedSaveVersion() const override { return mLoadedSaveVersion; }
    float GetSaveVersion() const override { return 1.06f; }
    bool IsLoading() const override { return mLoading != 0; }
    bool IsJournalLoad() const override { return mJournalLoad != 0; }
    bool IsSaving() const override { return mSaving != 0; }
    // Writes the save game under the bare name in the save-game folder. The old file is replaced
    // only once the new one is whole on the disk.
    bool SaveGame(const KvFileName& name) override;
    // The body into memory; journal true marks a journal snapshot.
    virtual bool SaveGame(KvBinaryWriter& out, bool journal);
    // A bare name in the save-game folder. A damaged file fails the load and changes nothing.
    virtual bool LoadGame(const KvFileName& name);
    virtual bool LoadGameFromStream(KvBinaryReader& in, bool journal);
    const KvFileName& GetLastSaveName() const { return mLastSaveName; }
    KvString GetSaveFolder() const;
    KvString GetReplayFolder() const;

    // The body of a save game. Read takes nothing unless the whole body reads; the reader is
    // left failed otherwise.
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;

    bool OpenJournalInputStream();
    KvJournalInputStream* GetJournalInputStream() { return mJournalInput.get(); }
    void CloseJournalInputStream();
    bool OpenJournalOutputStream();
    KvJournalOutputStream& GetJournalOutputStream() { return mJournalOutput; }
    void CloseJournalOutputStream();
    const KvFileName& GetMapName() const override { return mMapName; }
    void ClearMapName() override { mMapName = KvFileName(""); }
    const KvFileName& GetEnvironmentName() const { return mEnvironmentName; }
    KvGameInfo* GetGameInfo() const override { return mGameInfo; }
    KvPlayerInfo* GetLocalPlayerInfo() override;
    KvSlotRecord* GetInitialPlayerInfo() const override { return mInitialPlayerInfo; }
    bool AlwaysTrue() const override { return true; }
    bool IsPauseAllowed() const override { return !Level2Is2Or3(); }
    uint8_t IsQuickSaveLocked() const override { return mQuickSaveLock; }
    void SetQuickSaveLocked(uint8_t value) override { mQuickSaveLock = value; }

    // The manager's own steps.
    virtual int32_t CreateConstants(uint32_t value);
    virtual int32_t CreateDirectories();
    virtual int32_t CreateOptions();
    virtual int32_t CreateGameRecords();
    virtual void OnGameRead() {}
    virtual void ResetGameInfo();
    // Moves the word without announcing it; only ProcessMessage announces.
    virtual void ChangeState(uint32_t state);
    virtual void HandleGroupStateRequest(KvGameMessage* message);
    virtual void HandleControlledObject(KvGameMessage* message);
    virtual void HandleObservedObject(KvGameMessage* message);
    // The handler of message 37. It is also what the manager's message receiver gets.
    void ProcessMessage(KvGameMessage* message) override;
    virtual void HandlePauseToggle(KvGameMessage* message);
    virtual void HandleLoadMap(KvGameMessage* message);
    virtual void HandleLoadEnvironment(KvGameMessage* message);
    virtual void HandleSaveGameMessage(KvGameMessage* message);
    virtual void HandleLoadGameMessage(KvGameMessage* message);
    virtual void HandleQuickSave(KvGameMessage* message);
    virtual void HandleQuickLoad(KvGameMessage* message);
    virtual void HandleStartJournalRecording(KvGameMessage* message);
    virtual void HandleToggleJournalRecording(KvGameMessage* message);
    virtual void HandleStartJournalPlayback(KvGameMessage* message);

    void Update() override;
    void Reset(uint8_t quick) override;
    void Terminate() override;
    const char* GetClassName() const override { return "Game State"; }
    void Setup() override;
    int32_t RegisterBaseHandlers() override;
    uint16_t GetClassId() const override;

    static uint8_t Level(uint32_t state, int level) { return static_cast<uint8_t>(state >> (8 * level)); }

protected:
    uint32_t GetStateWord() const override { return mCurrentState; }
    bool IsGamePaused() const override { return mPaused != 0; }
    void PauseGame() override;
    void ResumeGame() override;

    // Message to the local player, posted (dispatched at once) or queued for the next update.
    static void PostToLocalPlayer(KvGameMessage* message);
    static void QueueToLocalPlayer(KvGameMessage* message);

    // The engine's rows around the framework's part of the body. Each read checks the bytes
    // only unless `apply` is set.
    virtual void WriteBodyHead(KvBinaryWriter& out) const { (void)out; }
    virtual void WriteBodyTail(KvBinaryWriter& out) const { (void)out; }
    virtual bool ReadBodyHead(KvBinaryReader& in, bool apply);
    virtual bool ReadBodyTail(KvBinaryReader& in, bool apply);
    // Starts the recording that is open: the save game, then message 50.
    void BeginJournalRecording();

    OruConstants* mConstants = nullptr;
    std::unique_ptr<KvOptions> mOptions;
    std::unique_ptr<KvDirectories> mDirectories;
    uint32_t mModeFlags = 0;
    char mCommandLine[kCommandLineChars + 1] = {};
    uint8_t mCommandLinePresent = 0;
    uint8_t mCommandLineParsed = 0;
    uint32_t mPreviousState = 1;
    uint32_t mCurrentState = 1;
    KvArray<uint32_t> mStateStack{1};
    uint8_t mPaused = 0;
    uint8_t mSpareFlag = 0;
    uint8_t mQuickSaveLock = 0;
    uint32_t mControlledObjectId = kNoObject;
    uint32_t mObservedObjectId = kNoObject;
    KvFileName mReplayFileName{"defaultReplay.rpf"};
    KvFileName mJournalFileName{"defaultReplay.rpf"};
    KvFileName mDefaultReplayFileName{"defaultReplay.rpf"};
    uint8_t mJournalSave = 0;
    uint8_t mJournalLoad = 0;
    KvFileName mLastSaveName{"none.sav"};
    float mLoadedSaveVersion = 0.0f;
    KvFileName mMapName;
    KvFileName mEnvironmentName;
    // Shared records: each holds one reference here.
    KvGameInfo* mGameInfo = nullptr;
    KvPlayerInfo* mLocalPlayerInfo = nullptr;
    KvSlotRecord* mInitialPlayerInfo = nullptr;
    uint8_t mSaving = 0;
    uint8_t mLoading = 0;
    std::unique_ptr<KvJournalInputStream> mJournalInput;
    KvJournalOutputStream mJournalOutput;
};

// The framework's view of the one state manager; set by the engine's creating function.
extern KvGameStateMgr* gKvGameStateMgr;
