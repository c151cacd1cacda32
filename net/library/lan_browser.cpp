/*
 * Lets servers on a local network be found by datagrams. An announcer sends its description to the
 * target at start and to the sender of each matching query; a browser sends queries and keeps the
 * descriptions under the address they came from. Both do their work in Update, where
 * DispatchIncoming leads to the packets' Handle methods at the end of each half, and those call
 * back into the browser or announcer. Closing an announcer sends a withdrawal, which makes
 * browsers drop the entry.
 */
#include "net/library/lan_browser.h"

#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "net/library/control_packets.h"
#include "platform/sockets/host_query.h"

namespace {

// The address as a dotted number and nothing a peer chose beside it; false when its host is no
// dotted number.
bool LanDotted(const KvAddress& given, KvAddress& out) {
    uint32_t ip = 0;
    const char* host = given.GetHostText();
    // The host text must parse as a dotted number before GetIPText is asked, so a host name is
    // turned away here.
    if (!given.IsValid() || !host || !PlatParseDottedIPv4(host, ip)) {
        return false;
    }
    const KvString dotted = given.GetIPText();
    return !dotted.IsEmpty() && out.Set(given.GetKind(), dotted.Chars(), given.GetPort());
}

std::unique_ptr<KvConnection> LanOpen(const KvAddress& bind) {
    auto connection = std::make_unique<KvConnection>(kKvPacketDatagram);
    if (!connection->OpenUdp(bind)) {
        KvLog("KvLanBrowser: could not open ", KvPeerText(bind));
        return nullptr;
    }
    return connection;
}

// Tells whether the connection may be used. It tests for null first, so it also covers a failed
// LanOpen(bind) and a connection that Close has reset.
bool LanOpen(const std::unique_ptr<KvConnection>& connection) {
    return connection && connection->IsValid() && connection->HasOpenPort();
}

KvAddress LanLocal(const std::unique_ptr<KvConnection>& connection) {
    return LanOpen(connection) ? connection->GetPort()->GetLocalAddress() : KvAddress();
}

} // namespace

bool KvIsBroadcastTarget(const KvAddress& target) {
    uint32_t ip = 0;
    const KvString dotted = target.GetIPText();
    return !dotted.IsEmpty() && PlatParseDottedIPv4(dotted.Chars(), ip) && (ip & 0xFFu) == 0xFFu;
}

// ---- Browser ----

KvLanBrowser::KvLanBrowser(uint8_t gameId, const KvAddress& target, const KvAddress& bind, bool sendQuery)
    : KvPacketDispatcher(0), mGameId(gameId), mConnection(LanOpen(bind)), mTarget(target) {
    if (!LanOpen(mConnection)) {
        mValid = false;
        return;
    }
    // The Handle methods of these two cast their receiver to KvLanBrowser without a check, so
    // register them with nothing else.
    KvLanAnnouncePacket::Register(*this);
    KvLanWithdrawPacket::Register(*this);
    if (sendQuery) {
        BroadcastQuery();
    }
}

bool KvLanBrowser::IsOpen() {
    return mValid && LanOpen(mConnection);
}

void KvLanBrowser::Update() {
    mLogLimiter.Update();
    if (IsOpen()) {
        DispatchIncoming(&mConnection, true);
    }
}

void KvLanBrowser::Close() {
    if (mConnection) {
        mConnection->Close();
        mConnection.reset();
    }
    mHosts.Clear();
}

bool KvLanBrowser::SendQuery(const KvAddress& to) {
    if (!IsOpen()) {
        return false;
    }
    const KvLanQueryPacket query(mGameId);
    return mConnection->SendTo(to, &query);
}

// Every check comes before the table is touched, so a refused description leaves the sender's
// earlier entry as it was. `addresses` must point to three addresses.
bool KvLanBrowser::AddHost(const KvAddress& source, uint8_t gameId, const KvString& name,
                           const KvAddress* addresses) {
    const std::string peer = KvPeerText(source);
    // A default-built iterator stands for "not found". The cap applies to new senders only: with
    // 16 listed, a 17th is refused but a listed one may still change its entry.
    if (mHosts.Find(source) == KvMap<KvAddress, KvLanHost>::Iterator() && mHosts.GetCount() >= kMaxHosts) {
        mLogLimiter.Log(peer, "table full", "KvLanBrowser: ", kMaxHosts, " servers are listed; ", peer,
                        " is not");
        return false;
    }
    if (name.Length() > kMaxNameLength) {
        mLogLimiter.Log(peer, "name", "KvLanBrowser: ", peer, " describes itself with a name of ",
                        name.Length(), " characters, dropped");
        return false;
    }
    KvLanHost host;
    host.mGameId = gameId;
    host.mName = name;
    for (int i = 0; i < 3; ++i) {
        if (!LanDotted(addresses[i], host.mAddresses[i])) {
            mLogLimiter.Log(peer, "address", "KvLanBrowser: ", peer, " describes itself with address ", i + 1,
                            " that is no dotted number, dropped");
            return false;
        }
    }
    if (mHosts.Find(source) == KvMap<KvAddress, KvLanHost>::Iterator()) {
        mHosts.Insert(source, host);
    } else {
        mHosts.Get(source) = host;
    }
    // Set for a repeated description too, even if nothing in it differs.
    mChanged = true;
    return true;
}

void KvLanBrowser::RemoveHost(const KvAddress& source) {
    if (mHosts.Find(source) == KvMap<KvAddress, KvLanHost>::Iterator()) {
        return;
    }
    mHosts.Remove(source);
    mChanged = true;
}

// Marks a change only if there was something to clear.
void KvLanBrowser::ClearHosts() {
    if (!mHosts.IsEmpty()) {
        mChanged = true;
    }
    mHosts.Clear();
}

KvAddress KvLanBrowser::GetLocalAddress() const {
    return LanLocal(mConnection);
}

// Game id 0 on the browser's side accepts all: a browser of game 9 ignores a description of game
// 4, a browser of game 0 keeps it. Without a sender there is no key to keep it under.
void KvLanAnnouncePacket::Handle(KvPacketDispatcher* receiver) {
    auto* browser = static_cast<KvLanBrowser*>(receiver);
    if (mSource && (browser->GetGameId() == 0 || browser->GetGameId() == mGameId)) {
        browser->AddHost(*mSource, mGameId, mName, mAddresses);
    }
}

void KvLanWithdrawPacket::Handle(KvPacketDispatcher* receiver) {
    if (mSource) {
        static_cast<KvLanBrowser*>(receiver)->RemoveHost(*mSource);
    }
}

// ---- Announcer ----

KvLanAnnouncer::KvLanAnnouncer(uint8_t gameId, const KvString& name, const KvAddress& first,
                               const KvAddress& second, const KvAddress& third, const KvAddress& target,
                               const KvAddress& bind)
    : KvPacketDispatcher(0), mGameId(gameId), mName(name), mTarget(target) {
    mAddresses[0] = first;
    mAddresses[1] = second;
    mAddresses[2] = third;
    // Tested before the port is opened, since 0 means every game in a query and cannot name one
    // here.
    if (gameId == 0) {
        mValid = false;
        return;
    }
    mConnection = LanOpen(bind);
    if (!LanOpen(mConnection)) {
        mValid = false;
        return;
    }
    KvLanQueryPacket::Register(*this);
    SendDescription(mTarget);
}

// After an explicit Close the connection is gone, so this second call does nothing.
KvLanAnnouncer::~KvLanAnnouncer() {
    Close();
}

bool KvLanAnnouncer::IsOpen() {
    return mValid && LanOpen(mConnection);
}

void KvLanAnnouncer::Update() {
    if (IsOpen()) {
        DispatchIncoming(&mConnection, true);
    }
}

// Uses mConnection unchecked: callers make sure that the port is open.
bool KvLanAnnouncer::SendDescription(const KvAddress& to) {
    const KvLanAnnouncePacket description(mGameId, mName, mAddresses[0], mAddresses[1], mAddresses[2]);
    return mConnection->SendTo(to, &description);
}

bool KvLanAnnouncer::AnswerQuery(const KvAddress& to) {
    return IsOpen() && SendDescription(to);
}

// Stops input and drops what is waiting, so the updates below answer no more queries and the
// outgoing data can only shrink. The withdrawal then gets up to kMaxCloseUpdates updates to leave
// before the port is closed.
void KvLanAnnouncer::Close() {
    if (IsOpen()) {
        mConnection->SetOutputAllowed(true);
        mConnection->SetInputAllowed(false);
        mConnection->ClearIncoming();
        const KvLanWithdrawPacket withdrawal;
        mConnection->SendTo(mTarget, &withdrawal);
        mCloseUpdates = 0;
        // Data may wait in the connection or in its port, so both must be empty. LanOpen is asked
        // again each time because GetPort is used right after it and an update may have closed the
        // port.
        while (mCloseUpdates < kMaxCloseUpdates && LanOpen(mConnection) &&
               (mConnection->GetOutgoingCount() > 0 || mConnection->GetPort()->GetPendingSendCount() > 0)) {
            ++mCloseUpdates;
            Update();
        }
    }
    if (mConnection) {
        mConnection->Close();
        mConnection.reset();
    }
}

KvAddress KvLanAnnouncer::GetLocalAddress() const {
    return LanLocal(mConnection);
}

// Here the 0 that matches every game is in the packet. The answer goes to the asker alone, not to
// the target.
void KvLanQueryPacket::Handle(KvPacketDispatcher* receiver) {
    auto* announcer = static_cast<KvLanAnnouncer*>(receiver);
    if (mSource && (mGameId == 0 || mGameId == announcer->GetGameId())) {
        announcer->AnswerQuery(*mSource);
    }
}
