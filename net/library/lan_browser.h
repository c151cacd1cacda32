#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/map.h"
#include "foundation/diagnostics/log_limiter.h"
#include "foundation/strings/string.h"
#include "net/library/address.h"
#include "net/library/connection.h"
#include "net/library/packet_dispatcher.h"

// A server found on the local network, as it described itself.
struct KvLanHost {
    uint8_t mGameId = 0;
    KvString mName{""};
    KvAddress mAddresses[3];
};

// Whether datagrams to `target` are broadcasts. A socket bound to one address hears no
// broadcasts, so such a browser or announcer binds the any-address.
bool KvIsBroadcastTarget(const KvAddress& target);

// Finds the servers of a game on the local network: a query goes to the target (a broadcast
// address) and every description that comes back is kept under its sender. Anyone can send a
// datagram, so the table is capped, names are bounded and addresses are kept only as dotted
// numbers, never looked up.
class KvLanBrowser : public KvPacketDispatcher {
public:
    static constexpr int32_t kMaxHosts = 16;
    static constexpr uint32_t kMaxNameLength = 256;

    // Game id 0 keeps servers of every game.
    KvLanBrowser(uint8_t gameId, const KvAddress& target, const KvAddress& bind, bool sendQuery);

    void Close() override;
    void Update() override;
    bool IsOpen() override;

    bool SendQuery(const KvAddress& to);
    bool BroadcastQuery() { return SendQuery(mTarget); }
    // Replaces what the sender said before. False, with a line naming the sender, for a new
    // sender when the table is full, a name too long or an address that is not a dotted number.
    bool AddHost(const KvAddress& source, uint8_t gameId, const KvString& name, const KvAddress* addresses);
    void RemoveHost(const KvAddress& source);
    void ClearHosts();

    const KvMap<KvAddress, KvLanHost>& GetHosts() const { return mHosts; }
    bool HasChanged() const { return mChanged; }
    void ClearChanged() { mChanged = false; }
    uint8_t GetGameId() const { return mGameId; }
    // Where the port is bound; uninitialised when it is not open.
    KvAddress GetLocalAddress() const;

private:
    uint8_t mGameId;
    KvMap<KvAddress, KvLanHost> mHosts;
    bool mChanged = false;
    std::unique_ptr<KvConnection> mConnection;
    KvAddress mTarget;
    KvLogLimiter mLogLimiter{"KvLanBrowser"};
};

// A server's presence on the local network: describes itself to the target when it starts,
// answers queries of its game id (or of every game), and takes the description back on Close.
class KvLanAnnouncer : public KvPacketDispatcher {
public:
    // Updates Close runs at most while the withdrawal waits to leave.
    static constexpr int32_t kMaxCloseUpdates = 100;

    // Game id 0 names no game: such an announcer is invalid and never sends.
    KvLanAnnouncer(uint8_t gameId, const KvString& name, const KvAddress& first, const KvAddress& second,
                   const KvAddress& third, const KvAddress& target, const KvAddress& bind);
    ~KvLanAnnouncer() override;

    void Close() override;
    void Update() override;
    bool IsOpen() override;

    bool AnswerQuery(const KvAddress& to);
    uint8_t GetGameId() const { return mGameId; }
    KvAddress GetLocalAddress() const;
    // Where the first description and the withdrawal go.
    const KvAddress& GetTarget() const { return mTarget; }
    // The updates the last Close ran.
    int32_t GetCloseUpdates() const { return mCloseUpdates; }

private:
    bool SendDescription(const KvAddress& to);

    uint8_t mGameId;
    KvString mName;
    KvAddress mAddresses[3];
    std::unique_ptr<KvConnection> mConnection;
    KvAddress mTarget;
    int32_t mCloseUpdates = 0;
};
