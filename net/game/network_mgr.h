#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "foundation/strings/string.h"
#include "framework/managers/manager.h"
#include "framework/messages/network_hand_off.h"
#include "framework/objects/network_status.h"
#include "net/game/host_address_set.h"
#include "net/game/user_connection.h"
#include "net/library/version.h"
#include "state/records/game_records.h"

class KvBinaryReader;
class KvGamePacket;
class KvJournalOutputStream;
class KvPacketPlayer;
class KvPacketRecorder;
class KvTcpIpProtocol;
class OruPlayerInfo;

// Where recorded traffic goes. The recorder plugs one in; without it nothing is journalled.
class IKvJournalWriter {
public:
    virtual ~IKvJournalWriter() = default;
    virtual void WritePacket(uint16_t classId, const KvGamePacket& packet) = 0;
};

// The journal streams the state manager holds; a test gives its own.
struct KvJournalStreams {
    KvJournalOutputStream* (*mOutput)() = nullptr;
    void (*mCloseOutput)() = nullptr;
    KvBinaryReader* (*mInput)() = nullptr;
    void (*mCloseInput)() = nullptr;
};

// The network manager's framework part: the only way game messages reach other machines. It
// keeps 64 player slots with their kinds, turns each message handed to it into the packet of its
// id's class and sends it through the connection object of the current network mode, and relays
// chat lines. The engine layer registers the packet and connection classes.
class KvNetworkMgr : public IKvNetworkHandOff, public IKvNetworkStatus, public KvManager {
public:
    static constexpr uint16_t kClassId = 31;
    static constexpr int32_t kSlotCount = 64;
    static constexpr uint16_t kSlotUnused = 0xFFFF;
    static constexpr int32_t kMaxConnectionClasses = 8;
    static constexpr uint16_t kDefaultJoinPort = 2346;
    static constexpr uint16_t kDefaultAnnouncePort = 2347;
    static constexpr uint16_t kDefaultInfoPort = 2348;
    static constexpr uint16_t kDefaultHostPort = 2349;

    using ConnectionCreator = std::unique_ptr<KvUserConnection> (*)(const char* hostName,
                                                                    uint8_t behindFirewall);
    struct ConnectionClassRec {
        uint8_t mMode = 0;
        ConnectionCreator mCreator = nullptr;
        uint16_t mFirstId = 0;
        uint16_t mSecondId = 0;
    };
    using PacketCreator = std::unique_ptr<KvGamePacket> (*)();

    KvNetworkMgr();
    // Clears the pointers the engine's creator filled.
    ~KvNetworkMgr() override;

    uint16_t GetClassId() const override { return kClassId; }
    const char* GetClassName() const override { return "Network"; }

    // The manager's steps, the packet class table, the registrations and the local host; the
    // game information manager is the engine layer's to start.
    int32_t Initialize() override;
    int32_t RegisterBaseCreators() override;
    int32_t RegisterBaseHandlers() override;
    // Deletes a connection marked as closing, then updates the connection and the children.
    void Update() override;
    void Terminate() override;
    void OnGameStateChanging(KvGameMessage* message) override;
    void OnGameStateChanged(KvGameMessage* message) override;
    void OnMessage125(KvGameMessage* message) override;

    uint16_t GetDefaultJoinPort() const { return kDefaultJoinPort; }
    uint16_t GetDefaultInfoPort() const { return kDefaultInfoPort; }
    uint16_t GetDefaultAnnouncePort() const { return kDefaultAnnouncePort; }
    uint16_t GetDefaultHostPort() const { return kDefaultHostPort; }
    // Where a hosting machine listens for players.
    virtual KvAddress GetJoinAddress() const;

    void FlushConnection();
    // Never dispatches locally: the message manager does that for the local player.
    // On the server a message under a client's slot is one relayed for that client: it keeps its
    // sender on the way to each player.
    void SendGameMessage(KvGameMessage* message, uint8_t flush) override;
    // A client is joining or has joined a server.
    bool IsConnectionStarted() const { return mNetworkSet && mNetworkSet->IsStarted(); }
    bool IsLinking() const override { return mNetworkSet && mNetworkSet->IsLinking(); }
    // The local player's own connection: a client's or host's connection while it runs, and in
    // single player the journal that records the mission, which message 51 closes.
    bool HasLocalConnection() const { return (mNetworkSet && mNetworkSet->IsRunning()) || IsRecording(); }
    KvString GetPlayerName(int8_t slot) const override;

    void SetOptionFlag(uint8_t flag) { mOptionFlag = flag; }
    uint8_t GetOptionFlag() const { return mOptionFlag; }
    void SetLocalByte(uint8_t value) { mLocalByte = value; }
    uint8_t GetLocalByte() const { return mLocalByte; }

    bool IsRecording() const { return mRecording != 0; }
    bool IsPlayingBack() const { return mPlayingBack != 0; }
    uint8_t GetRecordingSlot() const { return mRecordingSlot; }
    uint8_t GetPlaybackSlot() const { return mPlaybackSlot; }
    // Null stops recording.
    void SetJournalWriter(IKvJournalWriter* writer);
    // Messages 50 and 51 record, 55 plays back, 57 and 58 end playback.
    virtual void HandleJournal(KvGameMessage* message);
    void StartRecording();
    void StopRecording();
    void StartPlayback();
    void StopPlayback();
    void SetJournalStreams(const KvJournalStreams& streams) { mJournalStreams = streams; }
    static KvJournalStreams StateMgrJournalStreams();
    const KvPacketPlayer* GetPacketPlayer() const { return mPlayer.get(); }
    // Null when the class has no creator.
    std::unique_ptr<KvGamePacket> CreatePacket(uint16_t classId) const;
    // False for the membership and state ids that a journal's own start rebuilds.
    virtual bool ShouldJournal(const KvGameMessage* message) const;

    // The player slots; a slot outside 0 to 63 is never filled.
    int32_t GetHighestFilledSlot() const;
    int32_t CountFilledSlots() const;
    bool IsSlotFilled(int32_t slot) const;
    bool HasPlayer(int8_t id) const;
    KvPlayerInfo* GetSlotPlayerInfo(int32_t slot) const;
    // The first of a player's status values, 0 while the player is active. No peer sends them to
    // this manager yet, so every player counts as active.
    uint8_t GetSlotStatus(int32_t slot) const {
        (void)slot;
        return 0;
    }
    KvPlayerInfo* FindPlayerInfo(int8_t id) const;
    KvString GetSlotUserName(int32_t slot) const;
    int32_t GetSlotValue(int32_t slot) const;
    const KvPlayerSlot* GetPlayerSlot(int32_t slot) const;
    uint16_t GetSlotKind(int32_t slot) const;
    // Posts 140 for a slot in use; an unused one posts nothing.
    void DisconnectSlot(int32_t slot);

    // Forwarded to the connection; without one, false, 0 or nothing.
    bool IsConnected(int8_t slot) const;
    bool IsConnecting(int8_t slot) const;
    bool IsDisconnecting(int8_t slot) const;
    float GetStateTime(int8_t slot) const;
    using KvManager::GetState;
    uint16_t GetState(int8_t slot) const;
    virtual void SetConnectionState(int8_t slot, uint16_t state, KvObject* reason);
    virtual void Disconnect(int8_t slot, uint16_t reason);
    virtual void CountOffence(int8_t slot);

    virtual void RegisterMessagePackets() {}
    virtual void RegisterConnectionClasses() {}
    // Replaces the record of the same mode; false when the table is full.
    bool RegisterConnectionClass(uint8_t mode, ConnectionCreator creator, uint16_t firstId,
                                 uint16_t secondId);
    int32_t FindConnectionClass(uint8_t mode) const;
    int32_t GetConnectionClassCount() const { return static_cast<int32_t>(mConnectionClasses.size()); }
    // Ids past the table are ignored.
    void SetPacketClass(uint16_t id, uint16_t classId);
    uint16_t GetPacketClass(uint16_t id) const;
    void RegisterPacketCreator(uint16_t classId, PacketCreator creator);
    bool HasPacketCreator(uint16_t classId) const { return mPacketCreators.count(classId) != 0; }
    KvUserConnection* GetConnection() const { return mNetworkSet.get(); }
    // Installs a connection as a mode change would; the old one is closed first.
    void AdoptConnection(std::unique_ptr<KvUserConnection> connection);
    uint8_t GetNetworkMode() const { return mNetworkMode; }

    // Handlers of the slot and chat messages.
    virtual void HandleSlotNote(KvGameMessage* message);
    virtual void HandleSlotDropped(KvGameMessage* message);
    virtual void HandleChatRequest(KvGameMessage* message);
    virtual void HandleChatRelay(KvGameMessage* message);
    virtual void OnPlayerJoined(KvGameMessage* message);
    virtual void OnPlayerLeft(KvGameMessage* message);
    virtual void OnSlotKind(KvGameMessage* message);
    virtual void OnSlotDisconnected(KvGameMessage* message);
    virtual void OnSlotValue(KvGameMessage* message);

    // The server the next connection goes to.
    void SetHostAddresses(const KvString& name, const KvAddress& game, const KvAddress& datagram,
                          const KvAddress& third);
    const KvHostAddressSet& GetHostAddresses() const { return mHostAddresses; }
    void SetBehindFirewall(uint8_t flag);
    uint8_t IsBehindFirewall() const { return mBehindFirewall; }
    // The descriptor new connections are built on: the library's own local host name, or the
    // preferred address.
    const KvTcpIpProtocol* GetLocalHostSpec() const { return mLocalHost.get(); }
    // How many descriptors were built: a rebuilt one may take the old one's address.
    uint32_t GetLocalHostBuilds() const { return mLocalHostBuilds; }
    uint8_t UsesDefaultLocalHost() const { return mUseDefaultLocalHost; }
    const KvString& GetPreferredAddress() const { return mPreferredAddress; }
    // The dotted IPv4 address of every interface that is up, loopback included, in `addresses`
    // (emptied first); their count, 0 when the interfaces cannot be listed.
    int32_t GetLocalAddresses(std::set<KvString>& addresses) const;
    // Where the addresses come from; null puts back the machine's own interfaces. A test gives a
    // machine of its own making.
    using LocalAddressSource = int32_t (*)(std::set<KvString>* addresses);
    static void SetLocalAddressSource(LocalAddressSource source);

    // This game's protocol version and the lowest it accepts from a peer: the game record's
    // version for both until set.
    void SetVersions(const KvVersion& own, const KvVersion& lowest);
    KvVersion GetVersion() const;
    KvVersion GetLowestVersion() const;

    // Waiting for every member of a recipient group to answer (94 opens, 95 asks, 96 answers,
    // 97 reports); one point per group.
    static constexpr int32_t kSynchGroups = 6;
    struct SynchPoint {
        uint32_t mId = 0;
        uint64_t mPending = 0;
        float mDeadline = 0.0f;
        uint8_t mActive = 0;
        // Who was asked, and who has had a late reply logged already.
        uint64_t mAsked = 0;
        uint64_t mLateLogged = 0;
    };
    virtual void HandleSynch(KvGameMessage* message);
    const SynchPoint& GetSynchPoint(int32_t group) const { return mSynchPoints[static_cast<size_t>(group)]; }
    bool IsSynchPending() const { return mSynchPending != 0; }
    // The game clock unless a test gives another.
    using TimeSource = float (*)();
    void SetTimeSource(TimeSource source) { mTimeSource = source; }
    float GetTimeNow() const;

    // Slots, kinds, host and local byte back to their start; recording ends.
    using KvManager::Reset;
    void Reset();

protected:
    // Marks the connection for deletion at the next update after one last update of its own.
    void CloseConnection();
    void DeleteClosingConnection();
    void ClearSlots();
    // False (logged) for a membership message a peer other than the server sent.
    bool FromServerOnly(const KvGameMessage* message, const char* handler) const;
    void BuildLocalHost();
    // Takes effect with the next BuildLocalHost.
    void SetLocalAddressChoice(uint8_t useDefault, const KvString& preferred) {
        mUseDefaultLocalHost = useDefault;
        mPreferredAddress = preferred;
    }

private:
    KvHostAddressSet mHostAddresses;
    KvVersion mVersion;
    KvVersion mLowestVersion;
    bool mVersionsSet = false;
    uint8_t mOptionFlag = 0;
    std::vector<ConnectionClassRec> mConnectionClasses;
    std::vector<uint16_t> mPacketClasses;
    std::map<uint16_t, PacketCreator> mPacketCreators;
    std::unique_ptr<KvUserConnection> mNetworkSet;
    std::unique_ptr<KvTcpIpProtocol> mLocalHost;
    uint32_t mLocalHostBuilds = 0;
    uint8_t mBehindFirewall = 0;
    uint8_t mUseDefaultLocalHost = 1;
    KvString mPreferredAddress;
    uint8_t mNetworkMode = 0;
    std::array<uint16_t, kSlotCount> mSlotKinds{};
    std::array<KvPlayerSlot, kSlotCount> mSlots;
    uint8_t mRecording = 0;
    uint8_t mRecordingSlot = 0xFF;
    IKvJournalWriter* mJournalWriter = nullptr;
    uint8_t mPlayingBack = 0;
    uint8_t mPlaybackSlot = 0xFF;
    uint8_t mConnectionClosing = 0;
    uint8_t mLocalByte = 0xFF;
    std::array<SynchPoint, kSynchGroups> mSynchPoints{};
    uint8_t mSynchPending = 0;
    TimeSource mTimeSource = nullptr;
    KvJournalStreams mJournalStreams = StateMgrJournalStreams();
    std::unique_ptr<KvPacketRecorder> mRecorder;
    std::unique_ptr<KvPacketPlayer> mPlayer;
    // A player stopped from inside its own update lives until the next one.
    std::unique_ptr<KvPacketPlayer> mRetiredPlayer;
    void EndJournals();
    void RelayFor(int8_t sender, KvGameMessage* message, KvEndPoint& endPoint);

    void OpenSynch(KvGameMessage* message);
    void AnswerSynch(KvGameMessage* message);
    void HearSynchReply(KvGameMessage* message);
    void ExpireSynchPoints();
    void ClearSynchPoints();
};

extern KvNetworkMgr* gKvNetworkMgr;
