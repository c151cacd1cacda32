#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/interfaces/network_mgr_interface.h"
#include "net/game/network_mgr.h"
#include "net/library/server.h"

// The engine's network manager: it initialises and drives the game information manager,
// registers the game's connection and packet classes, reads the multiplayer options, turns a
// kick into a disconnection, hands the player's password to the client connection, keeps the
// reason of the last disconnection for the menus and writes a chat line when a player joins or
// leaves. Without a server connection class it runs a bare server end point of its own. Lower
// layers read the player slots through it.
class OruNetworkMgr : public KvNetworkMgr, public OruDefaultNetworkMgr {
public:
    // What follows a player's name in the lobby's chat when he joins or leaves (table << 20 |
    // entry). Entries 92 and 93 of the screens' table are the menus' delete and confirm texts;
    // a notice reading them would tell the lobby "<name>Delete this replay?".
    static constexpr uint32_t kPlayerJoinedText = (38u << 20) | 94u;
    static constexpr uint32_t kPlayerLeftText = (38u << 20) | 95u;

    // The network library starts with the manager and is cleaned up with it.
    OruNetworkMgr();
    ~OruNetworkMgr() override;

    bool IsLocalGame() const override { return !IsConnectionStarted(); }
    bool IsNetworkGame() const override { return IsConnectionStarted(); }
    int32_t GetHighestPosition() const override { return GetHighestFilledSlot(); }
    OruPlayerInfo* GetPlayerAt(int32_t position) const override;
    OruPlayerInfo* GetPlayerBySlot(int8_t slot) const override;
    bool IsJournalPlaybackActive() const override { return IsPlayingBack(); }
    bool IsJournalRecordingActive() const override { return IsRecording(); }
    bool HasLocalConnection() const override { return KvNetworkMgr::HasLocalConnection(); }
    int32_t GetHighestOccupiedSlot() const override { return GetHighestFilledSlot(); }
    using KvNetworkMgr::GetSlotUserName;
    bool GetSlotUserName(int32_t slot, KvString& name) const override;
    bool IsSlotOccupied(int32_t slot) const override { return IsSlotFilled(slot); }
    int32_t GetOccupiedSlotCount() const override { return CountFilledSlots(); }
    KvPlayerInfo* GetSlotPlayerInfo(int32_t slot) const override {
        return KvNetworkMgr::GetSlotPlayerInfo(slot);
    }
    KvPlayerInfo* FindPlayerInfo(int8_t id) const override { return KvNetworkMgr::FindPlayerInfo(id); }
    uint8_t GetSlotStatus(int32_t slot) const override { return KvNetworkMgr::GetSlotStatus(slot); }

    // The game information manager first (logged when it fails), then the multiplayer options,
    // then the network manager itself.
    int32_t Initialize() override;
    int32_t AddChildren() override;
    int32_t RegisterHandlers() override;
    int32_t RegisterCreators() override;

    void ClearDisconnectReason() override;
    bool HasDisconnectReason() const override { return mDisconnectReasonSet != 0; }
    uint16_t GetDisconnectReason() const override { return mDisconnectReason; }
    // Logged and ignored while a network game runs; otherwise the ports and the address choice
    // are read again, and the local host descriptor is rebuilt only when the choice changed.
    void UpdateNetworkSettings() override;
    int32_t GetLocalAddresses(std::set<KvString>& addresses) const override {
        return KvNetworkMgr::GetLocalAddresses(addresses);
    }
    uint16_t GetInfoPort() const { return mInfoPort; }
    uint16_t GetAnnouncePort() const { return mAnnouncePort; }

    // The server admits a slot reaching 5 with its data synch (101, remote slots only) and the
    // lobby settings (259); a slot reaching 7 keeps its reason.
    void SetConnectionState(int8_t slot, uint16_t state, KvObject* reason) override;
    void Disconnect(int8_t slot, uint16_t reason) override;
    // Only on a server: 259 with the lobby settings, to the slot alone.
    void SendLobbySettings(int8_t slot);
    void RegisterMessagePackets() override;
    // The per-frame traffic that a journal's own start rebuilds stays out too.
    bool ShouldJournal(const KvGameMessage* message) const override;
    void OnPlayerJoined(KvGameMessage* message) override;
    void OnPlayerLeft(KvGameMessage* message) override;
    void OnMessage125(KvGameMessage* message) override;

    // 100: only the local player's answer, and only while the server asks for the password.
    void HandlePasswordReply(KvGameMessage* message);
    // 307: the server drops the slot.
    void HandleKickPlayer(KvGameMessage* message);
    // 149: the reason the game was left with.
    void HandleDisconnectReason(KvGameMessage* message);

    // Where this machine's sockets bind: the host given here, else the options' "PreferredIP"
    // when it is a dotted number, else the first interface address off loopback; and the game's
    // own ports until set otherwise. Port 0 takes a free one.
    void SetLocalBinding(uint32_t host, uint16_t firstPort, uint16_t secondPort);
    uint32_t GetLocalHost() const;
    // The stream port players join on: the options' "JoinPort" unless set here (0 takes a free
    // one).
    void SetJoinPort(uint16_t port);
    uint16_t GetJoinPort() const;
    KvAddress GetJoinAddress() const override;

    // The line a server logs once it is ready: the address it is bound to (every address of the
    // machine, or one), each port it listens on, and the mission it runs.
    std::string DescribeServer() const override;
    // Listens for players on the local host and the join port, datagrams on the same port. False,
    // logged, when it cannot; true when it runs already.
    bool StartServer();
    void StopServer();
    bool IsServerRunning() const;
    // The hosting connection's end point when there is one, else the manager's own.
    KvServer* GetServer() const;
    // Modes 3 and 2 get the game's connections.
    void RegisterConnectionClasses() override;

    // Without a connection object, a client that keeps sending what its connect state does
    // not allow is let go.
    void CountOffence(int8_t id) override;

    // Pumps the server, then the children.
    void Update() override;
    void Terminate() override;
    uint16_t GetFirstGamePort() const override { return mFirstGamePort; }
    uint16_t GetSecondGamePort() const override { return mSecondGamePort; }

private:
    // Reads "BehindFirewall", the ports and "PreferredIP"; true when the address choice changed.
    bool ReadNetworkOptions();
    void RecordDisconnectReason(uint16_t reason);
    // The chat line 89 with the player's name and one of the join or leave texts.
    KvGameMessage* PlayerChatLine(int8_t slot, uint32_t textId) const;
    // The server's log line of a player joining or leaving: the name and the slot.
    void LogPlayer(int8_t slot, const char* what) const;
    // Empty for a slot without a record or a name.
    const char* PlayerName(int8_t slot) const;

    uint16_t mDisconnectReason = 0xFFFF;
    uint8_t mDisconnectReasonSet = 0;
    uint16_t mInfoPort = kDefaultInfoPort;
    uint16_t mAnnouncePort = kDefaultAnnouncePort;
    uint16_t mOptionJoinPort = kDefaultJoinPort;
    bool mOptionsRead = false;
    uint32_t mLocalHost = 0;
    bool mLocalHostGiven = false;
    uint16_t mJoinPort = 0;
    bool mJoinPortGiven = false;
    std::unique_ptr<KvServer> mServer;
    uint16_t mFirstGamePort = kDefaultFirstGamePort;
    uint16_t mSecondGamePort = kDefaultSecondGamePort;
};

extern OruNetworkMgr* gOruNetworkMgr;
