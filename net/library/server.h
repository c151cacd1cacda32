#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "net/library/address.h"
#include "net/library/connection.h"
#include "net/library/end_point.h"
#include "net/library/tcp_listen_port.h"

// The end point of the machine that hosts a game: listens on one stream address, takes clients
// into 48 numbered slots and welcomes each with its id, pumps every client once per pass in a
// rotating order, and sends to one client or a set of them over its stream or, once the client
// told its datagram address, as a datagram. A stream from a host that may not have a slot yet
// waits in a short line, unwelcomed and unread, until its host may.
class KvServer : public KvEndPoint {
public:
    static constexpr int32_t kMaxSlots = 48;
    // The waiting line: how many streams, how many of one host, and for how long.
    static constexpr size_t kMaxWaiting = 16;
    static constexpr size_t kMaxWaitingPerHost = 4;
    static constexpr uint32_t kMaxWaitMs = 20000;

    struct Slot {
        bool mInUse = false;
        std::unique_ptr<KvConnection> mConnection;
        KvAddress mDatagramAddress;
        bool mHasDatagramAddress = false;
    };

    KvServer(const KvNetProtocol& protocol, uint32_t owner);
    ~KvServer() override;

    // Takes the address to listen on and opens the datagram connection; no stream yet.
    bool Start(const KvAddress& address);
    void StartListening();
    // Clients stay.
    void StopListening();
    // While paused the port stays bound and newcomers wait in the kernel's backlog.
    void SetAcceptPaused(bool paused) { mAcceptPaused = paused; }
    bool IsAcceptPaused() const { return mAcceptPaused; }
    // Ids 1 to GetMaxClients only.
    void DisconnectClient(int8_t id);
    // Takes an accepted stream into the lowest free slot and welcomes it; a stream that finds no
    // free slot is closed at once. The client id, or 0 when none was given.
    int8_t AcceptPort(std::unique_ptr<KvDataPort> port);
    // An accepted stream: into a slot when its host may have one now, else to the end of the
    // waiting line, or closed when the line has no room for it or its host.
    void TakeStream(std::unique_ptr<KvDataPort> port);
    size_t GetWaitingCount() const { return mWaiting.size(); }

    void Close() override;
    void Update() override;
    bool IsOpen() override;
    void Poll() override;
    // The handler of a datagram announcement: taken only from the client's own host.
    void SetClientDatagramAddress(int8_t id, const KvAddress& address) override;
    KvEndPoint* MoveTo(KvEndPoint* target) override;
    // Id 0 is the host's own player: nothing travels, and the send succeeds.
    bool Send(const KvPacket* packet, int8_t id) override;
    bool SendUnreliable(const KvPacket* packet, int8_t id) override;
    // In ascending order, to every id: a player who has just gone must not keep the message from
    // those after him. False when any send failed.
    bool SendToSet(const KvPacket* packet, const KvClientIdSet& ids) override;
    bool SendToSetUnreliable(const KvPacket* packet, const KvClientIdSet& ids) override;
    int8_t GetLocalId() const override { return kKvClientServer; }

    virtual uint16_t GetMaxClients() const { return kMaxSlots; }
    // The client connection's text, or "Non-Client ID".
    virtual std::string GetClientText(int8_t id) const;

    uint16_t GetClientCount() const { return mClientCount; }
    uint16_t GetNextSlot() const { return mNextSlot; }
    bool IsStarted() const { return mStarted; }
    bool IsListening() const { return mListenPort != nullptr; }
    // Where the listening port is bound; uninitialised when it does not listen.
    KvAddress GetListenAddress() const;
    KvConnection* GetUnreliable() const { return mUnreliable.get(); }
    const Slot& GetSlot(int32_t index) const { return mClients[static_cast<size_t>(index)]; }

protected:
    // Whether a stream from `host` (as KvPeerHost writes it) may have a slot now.
    virtual bool MayTakeFrom(const std::string& host) const;

private:
    struct Waiting {
        std::unique_ptr<KvDataPort> mPort;
        std::string mHost;
        uint32_t mSinceMs = 0;
    };

    // Takes the longest-waiting stream whose host may now have a slot; false when none may.
    bool TakeWaiting();
    // Closes the streams that waited too long.
    void ExpireWaiting();
    // The slot of a connected client, or null.
    Slot* ConnectedSlot(int8_t id);
    const Slot* ConnectedSlot(int8_t id) const;
    int32_t SlotLimit() const;
    void Accept();
    // One look at every client's stream, so that the quiet ones are not read this update.
    void LookForInput();
    // Clears a slot; one in use leaves the count.
    void ClearSlot(Slot& slot);
    bool SendTo(const KvPacket* packet, int8_t id, bool unreliable);

    KvAddress mAddress;
    std::unique_ptr<KvTcpListenPort> mListenPort;
    std::unique_ptr<KvConnection> mUnreliable;
    std::array<Slot, kMaxSlots> mClients;
    std::deque<Waiting> mWaiting;
    uint16_t mClientCount = 0;
    uint16_t mNextSlot = 0;
    bool mStarted = false;
    bool mAcceptPaused = false;
};
