#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "foundation/strings/string.h"
#include "framework/managers/manager.h"
#include "framework/messages/message_ids.h"
#include "net/game/host_address_set.h"
#include "net/game/server_list.h"
#include "net/game/server_query.h"
#include "net/library/lan_browser.h"

class OruOptions;

// One entry of a host list.
class KvKnownHost {
public:
    // Takes the host text of the game address as its name, marks itself valid and not responded.
    void Set(const KvString& displayName, const KvAddress& datagram, const KvAddress& game,
             const KvAddress& third);
    // The record, if any, stays allocated for the next server.
    void Reset();

    KvString mName;
    bool mValid = false;
    bool mResponded = false;
    KvHostAddressSet mAddresses;
    KvGameInfoPtr mInfo;
};

// The game servers a player can join: those found on the local network, those typed in, and the
// one chosen last. It pings them and keeps what each answers; while this machine hosts, it
// announces the game on the local network and answers other players' pings. The network manager
// initialises it and drives it as its child.
class KvGameInfoMgr : public KvManager, public IKvServerList {
public:
    static constexpr uint16_t kClassId = 47;
    static constexpr int32_t kMaxManualHosts = 12;
    static constexpr int32_t kMaxLanHosts = 16;
    static constexpr uint16_t kDefaultGamePort = 2346;
    static constexpr uint16_t kDatagramPort = 2348;
    static constexpr uint16_t kThirdPort = 2349;
    // Where browsers hear descriptions, and where announcers hear queries (UDP).
    static constexpr uint16_t kLanBrowserPort = 2347;
    static constexpr uint16_t kLanAnnouncerPort = 2349;
    // ParseHostText's port when the text names none.
    static constexpr uint16_t kNoPort = 0xFFFF;

    KvGameInfoMgr() = default;
    ~KvGameInfoMgr() override;

    // Splits "host[:port]" at its first colon. False when a port is given that is not a decimal
    // number from 1 to 65535; the port is kNoPort then, as it is when none is given.
    static bool ParseHostText(const char* text, KvString& host, uint16_t& port);

    // Makes the server of `text` the selected host, hands its addresses to the network manager
    // and queues message 102. A bad port is logged and the default one used; a text without a
    // host selects nothing and returns false.
    bool SelectHost(const char* text);
    const KvHostAddressSet& GetLastHost() const { return mLastHost; }
    // Hands the last host to the network manager again; false, logged, when there is none.
    bool SelectLastHost();

    void SetLanSearchOff(bool off) { mLanSearchOff = off ? 1 : 0; }
    bool IsLanSearchOff() const { return mLanSearchOff != 0; }

    // Lists: `manual` picks the typed-in list, else the LAN list.
    // -1 when twelve hosts are listed; the index of a listed host of the same host text (its
    // port is not taken); else the index of the new entry, which is pinged.
    int32_t AddManualHost(const char* text, const KvString& displayName);
    // The index the host had, -1 when it is not listed; the others keep their order.
    int32_t RemoveManualHost(const char* text);
    void ClearManualHosts();
    // The new count; a seventeenth server is not listed.
    int32_t AddLanHost(const KvString& displayName, const KvAddress& datagram, const KvAddress& game,
                       const KvAddress& third);
    void ClearHostList(bool manual);
    // The manual list matches the host part of the text, the LAN list the whole text.
    bool FindHost(const char* text, int32_t& index, bool manual) const;
    bool FindHostByName(bool manual, const KvString& name, int32_t& index) const;
    int32_t GetHostCount(bool manual) const { return manual ? mManualCount : mLanCount; }
    bool GetHostName(int32_t index, KvString& name, bool manual) const;
    bool IsHostResponding(int32_t index, bool manual) const;
    // Null for an empty slot.
    const KvKnownHost* GetHost(int32_t index, bool manual) const;
    // False when the client queries do not run or the slot is empty.
    bool PingHost(int32_t index, bool manual);
    const KvGameInfo* GetHostInfo(int32_t index, bool manual) const;
    const KvKnownHost* SelectHostFromList(int32_t index, bool manual);
    // A reply: every entry of both lists of that name takes the record and is responding.
    void UpdateHostInfo(const KvString& host, const KvGameInfo& info);

    void Refresh();
    void RefreshLanHosts();
    void PingManualHosts();

    // The typed-in hosts live in the options' twelve "IPAddress" entries between runs.
    void LoadManualHosts(const OruOptions& options);
    void StoreManualHosts(OruOptions& options) const;
    // The text a listed manual host was typed as: the host, and the game port unless it is the
    // default one. Empty for an empty slot.
    KvString GetManualHostText(int32_t index) const;

    // Both lists as a table of servers reads them.
    int32_t GetEntryCount(bool book) const override { return GetHostCount(book); }
    bool HasAnswered(int32_t index, bool book) const override { return IsHostResponding(index, book); }
    const KvGameInfo* GetGameInfo(int32_t index, bool book) const override;
    bool GetEntryAddress(int32_t index, KvString& address, bool book) const override;

    // Where LAN queries, descriptions and withdrawals go: a broadcast address by default. Port 0
    // binds a free port; nothing is sent to a port 0.
    void SetLanTarget(const char* host, uint16_t browserPort, uint16_t announcerPort);
    const KvString& GetLanTarget() const { return mLanTarget; }
    // Where the server's descriptions go: the LAN target, but 127.0.0.1 in place of any target
    // off the loopback while this machine's address is a loopback address.
    KvString GetLanTargetInUse() const;
    const KvLanBrowser* GetLanBrowser() const { return mBrowser.get(); }
    const KvLanAnnouncer* GetLanAnnouncer() const { return mAnnouncer.get(); }

    void StartClientQueries();
    void StopClientQueries();
    bool AreClientQueriesRunning() const { return mQuery != nullptr; }
    // Where the pings go out from; zeros while the queries do not run.
    PlatInetAddress GetQueryAddress() const;
    // The responder binds the network manager's local host and first game port.
    void StartServerResponders();
    void StopServerResponders();
    bool AreServerRespondersRunning() const { return mResponder != nullptr; }
    // Where pings are answered; zeros while the responders do not run.
    PlatInetAddress GetResponderAddress() const;

    void Update() override;
    void Terminate() override;
    int32_t RegisterHandlers() override;
    void OnGameStateChanging(KvGameMessage* message) override;

    const char* GetClassName() const override { return "Info"; }
    uint16_t GetClassId() const override { return kClassId; }

private:
    void HandleStartQueries(KvGameMessage* message);
    KvKnownHost* Slot(int32_t index, bool manual) const;
    void HandToNetwork(const KvHostAddressSet& addresses);
    // A UDP address on the network manager's local host.
    KvAddress BindAddress(uint16_t port) const;
    // Where a browser or announcer talking to `target` binds: any interface for a broadcast
    // target, whose datagrams a socket bound to one address would not hear; the target itself for
    // a loopback one, where a peer on this machine sends whatever this machine's address is;
    // otherwise the local host.
    KvAddress LanBindAddress(uint16_t port, const KvAddress& target) const;
    void TakeLanHosts();

    uint8_t mLanSearchOff = 0;
    KvHostAddressSet mLastHost;
    std::array<std::unique_ptr<KvKnownHost>, kMaxLanHosts> mLanHosts;
    int32_t mLanCount = 0;
    std::array<std::unique_ptr<KvKnownHost>, kMaxManualHosts> mManualHosts;
    int32_t mManualCount = 0;
    std::unique_ptr<KvServerQuery> mQuery;
    std::unique_ptr<KvServerQueryResponder> mResponder;
    std::unique_ptr<KvLanBrowser> mBrowser;
    std::unique_ptr<KvLanAnnouncer> mAnnouncer;
    KvString mLanTarget{"255.255.255.255"};
    uint16_t mLanBrowserPort = kLanBrowserPort;
    uint16_t mLanAnnouncerPort = kLanAnnouncerPort;
};

extern KvGameInfoMgr* gKvGameInfoMgr;
