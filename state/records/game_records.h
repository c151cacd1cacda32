#pragma once

#include <cstdint>
#include <iosfwd>

#include "foundation/files/file_name.h"
#include "foundation/memory/object.h"
#include "foundation/strings/string.h"
#include "state/state_class_ids.h"

class KvGameMessage;

// The records of a multiplayer game and the people in it. They travel between machines and into
// save games, so every streamed field keeps its width and order; all are shared by reference
// count (copy with CopyFrom, never by value).

// Names a game record lists: players and observers alike.
inline constexpr uint32_t kMaxListedPlayers = 36;

// One player as the network knows it.
class KvPlayerInfo : public KvObject {
public:
    KvPlayerInfo() = default;
    KvPlayerInfo(const KvPlayerInfo&) = delete;
    KvPlayerInfo& operator=(const KvPlayerInfo&) = delete;

    uint16_t GetClassId() const override { return kClassId_KvPlayerInfo; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    virtual void Dump(std::ostream& out) const;
    virtual void Reset();
    virtual void CopyFrom(const KvPlayerInfo& other);

    int8_t mSystemId = -1; // the player's slot on the network
    KvString mUserName;
};

// A player with its place in the organisation and its lobby choices.
class OruPlayerInfo : public KvPlayerInfo {
public:
    // Written after the base part; a reader that finds another text stops there.
    static constexpr const char* kVersionText = "OruPlayerInfo Development: 1.5";

    OruPlayerInfo();
    // The class factory's creator: a record with its construction defaults.
    static KvObject* CreateObject() { return new OruPlayerInfo(); }

    uint16_t GetClassId() const override { return kClassId_OruPlayerInfo; }
    // Another version text logs, leaves every later field as it was and fails the reader: the
    // bytes behind it belong to a layout this build cannot place.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    void Reset() override;
    void CopyFrom(const KvPlayerInfo& other) override;

    int32_t mPlatoon = 0;
    int32_t mFireTeam = 0;
    int32_t mPosition = 0;
    bool mAssigned = false;
    bool mObserver = false;
    int8_t mPlatoonLeaderVote = -1;
    bool mReady = false;
    // Kept as stored: a peer's names are not lower-cased on the way in.
    KvFileName mKitFile;
    KvFileName mActorFile;
    bool mEligible = false;
    int32_t mVote = 2;
};

// What a game record takes from the running build: the network manager gives the version and
// its port when it starts, the options their two ports, the state manager tells while a saved
// game loads.
struct OruGameInfoEnvironment {
    uint8_t mVersionMajor = 0;
    uint8_t mVersionMinor = 0;
    char mVersionLetter = '\0'; // none
    uint16_t mOptionsFirstPort = 2346;
    uint16_t mOptionsSecondPort = 2347;
    uint16_t mNetworkFirstPort = 2348;
    bool mLoadingSavedGame = false;
};

// The multiplayer game as the lobby and the host list show it.
class KvGameInfo : public KvObject {
public:
    KvGameInfo();
    KvGameInfo(const KvGameInfo&) = delete;
    KvGameInfo& operator=(const KvGameInfo&) = delete;

    uint16_t GetClassId() const override { return kClassId_KvGameInfo; }
    // A player or observer count above the list size is damage: the reader fails and the list
    // is left empty.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    virtual void Dump(std::ostream& out) const;
    // A new record of the same class with its construction defaults, one reference held by the
    // caller.
    virtual KvGameInfo* Clone() const = 0;
    // The defaults, except the two version texts and the ports.
    virtual void Reset();
    virtual void CopyFrom(const KvGameInfo& other);

    // False when the list is full.
    bool AddPlayer(const KvString& name);
    void ClearPlayers();

    KvString mVersion;
    KvString mRequiredVersion{"[unknown]"};
    uint8_t mReserved = 0;
    uint32_t mPingTime = 0;
    bool mInGame = false;
    KvString mGameName{"[unnamed game]"};
    KvString mMapName{"[unnamed map]"};
    KvString mMissionName{"[unnamed mission]"};
    KvString mMultiplayerGameType{"[unnamed type]"};
    bool mPlayerPasswordRequired = false;
    uint32_t mMaxPlayers = 16;
    uint32_t mNumPlayers = 0;
    KvString mPlayerName[kMaxListedPlayers];
    bool mObserverPasswordRequired = false;
    uint32_t mMaxObservers = 0;
    uint32_t mNumObservers = 0;
    KvString mObserverName[kMaxListedPlayers];
    uint16_t mPorts[4] = {0, 0, 0, 0};

protected:
    void ReadBase(KvBinaryReader& in);
    void ResetBase();
};

// The game record with every lobby setting.
class OruGameInfo : public KvGameInfo {
public:
    OruGameInfo();
    // The class factory's creator: a record with its construction defaults.
    static KvObject* CreateObject() { return new OruGameInfo(); }

    uint16_t GetClassId() const override { return kClassId_OruGameInfo; }
    // Another version text (outside a saved-game load) clears mVersionCompatible and reads no
    // further; the reader itself stays good, so the caller can still show the record.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    KvGameInfo* Clone() const override;
    // Everything but mPlatoonValue; three of the four ports come from the environment.
    void Reset() override;
    // Everything but mPlatoonValue.
    void CopyFrom(const KvGameInfo& other) override;

    // False when the list is full; company and flag go to the new player's index.
    bool AddPlayer(const KvString& name, uint32_t company, uint8_t flag);
    // Empties the player list, names, companies and flags alike.
    void ResetPlayerExtras();

    // Base-2 major, ".", base-2 minor, then the letter: 1, 2, 'b' gives "1.10b".
    static KvString BuildVersionText(uint8_t major, uint8_t minor, char letter);
    static KvString CurrentVersionText();
    static OruGameInfoEnvironment& Environment();

    // The setup timer: with auto start on, the setup time runs before each mission and starts
    // again after the end of play (message 263 carries it).
    bool IsTimerOn() const { return mAutoStart; }
    float GetTimerValue() const { return mSetupTime; }

    bool mDedicatedServer = false;
    float mElapsedGameTime = 0.0f;
    float mGameTimeLimit = 900.0f;
    KvString mHostMessage;
    int32_t mRespawnType = 0;
    KvString mActiveMod;
    int32_t mLobbyConfig = 4;
    int32_t mServerStatus = 0;
    uint32_t mPlayerCompany[kMaxListedPlayers] = {};
    uint8_t mPlayerFlags[kMaxListedPlayers] = {};
    int32_t mPlatoonCompany[5] = {5, 2, 4, 5, 5};
    int32_t mPlatoonValue[5] = {0, 0, 0, 0, 0};
    bool mAutoStart = false;
    float mSetupTime = 0.0f;
    float mSetupTimeRemaining = 0.0f;
    float mAfterActionTime = 0.0f;
    int32_t mDifficulty = 1;
    int32_t mRespawnCount = 1;
    bool mRandomZones = false;
    bool mAllowObservers = true;
    bool mAllowAutoTarget = false;
    bool mHeartbeatOn = false;
    bool mArcadeMode = false;
    bool mAIBackup = false;
    bool mRandomTeams = false;
    bool mPlayerVoting = false;
    KvString mKitRestriction{"no_restrictions.kil"};
    uint16_t mGameTypeId = 0xFFFF; // a plain mission
    uint16_t mMissionId = 0xFFFF;
    int32_t mIFF = 1;
    bool mThreatIndicator = true;
    bool mServerAccessPasswordRequired = false;
    bool mVoteKickActive = false;
    int8_t mVoteKickTarget = -1;
    int8_t mServerAccessHolder = -1;
    int32_t mMapScriptMods[2] = {0, 1}; // next map type, repeat count
    int32_t mMapNameId = -1;
    int32_t mMissionNameId = -1;
    int32_t mGameTypeNameId = -1;
    bool mStartCountdownActive = false;
    bool mVersionCompatible = true;

private:
    void ResetOwn();
};

// The small per-slot record: the state manager's initial player record and the base of the
// rules manager's per-player record. Never streamed.
class KvSlotRecord : public KvObject {
public:
    static constexpr uint16_t kNoSlot = 0xFFFF;

    KvSlotRecord() = default;
    KvSlotRecord(const KvSlotRecord&) = delete;
    KvSlotRecord& operator=(const KvSlotRecord&) = delete;

    uint16_t GetClassId() const override { return kClassId_KvSlotRecord; }

    virtual void Reset();

    uint16_t GetSlot() const { return mSlot; }
    void SetSlot(uint16_t slot) { mSlot = slot; }
    // The machine's player slot on the network.
    uint8_t GetMachineSlot() const { return mMachineSlot; }
    void SetMachineSlot(uint8_t slot) { mMachineSlot = slot; }
    // The player's index among the players of its machine.
    bool HasLocalIndex() const { return mLocalIndex > 0; }
    bool IsFirstLocalPlayer() const { return mLocalIndex == 0; }
    uint8_t GetLocalIndex() const { return mLocalIndex; }
    void SetLocalIndex(uint8_t index) { mLocalIndex = index; }

    const KvString& GetFirstText() const { return mFirstText; }
    void SetFirstText(const KvString& text) { mFirstText = text; }
    const KvString& GetSecondText() const { return mSecondText; }
    void SetSecondText(const KvString& text) { mSecondText = text; }
    const float* GetPosition() const { return mPosition; }
    void SetPosition(float x, float y, float z);

    // Applies messages 134 (first text), 135 (second text) and 136 (position); others are
    // ignored.
    virtual void HandleMessage(KvGameMessage* message);
    // Texts and position only: slot and bytes stay.
    virtual void CopyFrom(const KvSlotRecord& other);

private:
    uint16_t mSlot = kNoSlot;
    uint8_t mMachineSlot = 0;
    uint8_t mLocalIndex = 0;
    KvString mFirstText;
    KvString mSecondText;
    float mPosition[3] = {0.0f, 0.0f, 0.0f};
};

// One player slot of the network manager, holding a counted reference to the slot's player.
class KvPlayerSlot {
public:
    static constexpr uint8_t kEmpty = 255;

    KvPlayerSlot() = default;
    KvPlayerSlot(const KvPlayerSlot&) = delete;
    KvPlayerSlot& operator=(const KvPlayerSlot&) = delete;
    virtual ~KvPlayerSlot();

    virtual bool IsOccupied() const { return mSlot != kEmpty && mPlayer != nullptr; }
    // Drops the player (released with its last reference), empties the slot.
    virtual void Clear();

    // With a player attached, copies the record into it; otherwise attaches it.
    void SetPlayer(KvPlayerInfo* record);
    KvPlayerInfo* GetPlayer() const { return mPlayer; }
    const KvString& GetUserName() const;

    uint8_t GetSlot() const { return mSlot; }
    void SetSlot(uint8_t slot) { mSlot = slot; }
    int32_t GetValue() const { return mValue; }
    void SetValue(int32_t value) { mValue = value; }

private:
    uint8_t mSlot = kEmpty;
    KvPlayerInfo* mPlayer = nullptr;
    int32_t mValue = -1;
};
