/*
 * Holds both ends of the server query over UDP: KvServerQuery sends pings and matches replies to
 * them, KvServerQueryResponder answers pings within a set rate. Both take packets in from Update,
 * which has to be called again and again. A ping's send time ties the ends together: the responder
 * builds its reply from it, and the querying side accepts a reply only if address and time fit a
 * ping still pending. Before replying, the responder asks TakeGrant, which treats known senders,
 * returning ones and newcomers differently.
 */
#include "net/game/server_query.h"

#include <algorithm>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "net/game/game_info_reply_packet.h"
#include "platform/time/time.h"

namespace {

// Null tells the constructors that opening failed; they then mark the object as not valid instead
// of throwing.
std::unique_ptr<KvConnection> QueryOpen(const KvAddress& bind, const char* owner) {
    auto connection = std::make_unique<KvConnection>(kKvPacketDatagram);
    if (!connection->OpenUdp(bind, kKvQueryBufferBytes, kKvQueryBufferBytes)) {
        KvLog(owner, ": could not open ", KvPeerText(bind));
        return nullptr;
    }
    return connection;
}

bool QueryIsOpen(const std::unique_ptr<KvConnection>& connection) {
    return connection && connection->IsValid() && connection->HasOpenPort();
}

void QueryClose(std::unique_ptr<KvConnection>& connection) {
    if (connection && connection->IsValid()) {
        connection->Close();
        connection.reset();
    }
}

} // namespace

// ---- Query ----

KvServerQuery::KvServerQuery(const KvAddress& bind, KvPacketFactory replyFactory, uint32_t owner,
                             ReplyCallback callback)
    : KvServerQuery(QueryOpen(bind, "KvServerQuery"), replyFactory, owner, std::move(callback)) {}

KvServerQuery::KvServerQuery(std::unique_ptr<KvConnection> connection, KvPacketFactory replyFactory,
                             uint32_t owner, ReplyCallback callback)
    : KvPacketDispatcher(owner), mConnection(std::move(connection)), mCallback(std::move(callback)) {
    // Without an open connection no reply type is registered, and mValid keeps IsOpen false.
    if (!QueryIsOpen(mConnection)) {
        mValid = false;
        return;
    }
    Register(kPacketType_ServerInfo, replyFactory);
}

bool KvServerQuery::IsOpen() {
    return mValid && QueryIsOpen(mConnection);
}

void KvServerQuery::Close() {
    QueryClose(mConnection);
    mPending.clear();
}

KvAddress KvServerQuery::GetLocalAddress() const {
    return QueryIsOpen(mConnection) ? mConnection->GetPort()->GetLocalAddress() : KvAddress();
}

bool KvServerQuery::SendPing(const KvAddress& to) {
    PlatInetAddress address;
    if (!IsOpen() || !to.ToSockAddr(address)) {
        return false;
    }
    const uint32_t now = PlatGetMilliseconds();
    const KvPingPacket ping(now);
    KvAddress destination;
    destination.SetFromSockAddr(KvAddress::kUdp, address);
    if (!mConnection->SendTo(destination, &ping)) {
        return false;
    }
    // The oldest ping makes room, as new ones are added at the end; a late reply to it is then
    // ignored.
    if (mPending.size() >= kMaxPendingPings) {
        mPending.erase(mPending.begin());
    }
    // Noted only after the send worked. The host text is taken from the address the caller gave,
    // so the callback gets that and not the sender's.
    mPending.push_back(Pending{address, KvString(to.GetHostText()), now});
    return true;
}

void KvServerQuery::Update() {
    mLogLimiter.Update();
    KvGameInfoReplyPacket::GetLogLimiter().Update();
    if (!IsOpen()) {
        return;
    }
    const uint32_t now = PlatGetMilliseconds();
    // Old pings go before packets are taken in, so a reply that comes too late finds no match. The
    // unsigned difference stays right when the counter wraps.
    std::erase_if(mPending, [now](const Pending& p) { return now - p.mTime > kPingLifetimeMs; });
    DispatchIncoming(&mConnection, true);
}

void KvServerQuery::TakeReply(const KvAddress& from, uint32_t time, KvGameInfoPtr info) {
    PlatInetAddress sender;
    const bool known = from.ToSockAddr(sender);
    const auto answered = std::find_if(mPending.begin(), mPending.end(), [&](const Pending& p) {
        return known && p.mTo == sender && p.mTime == time;
    });
    if (answered == mPending.end()) {
        const std::string peer = KvPeerText(from);
        mLogLimiter.Log(peer, "answers no ping", "KvServerQuery: reply from ", peer,
                        " answers no ping sent, ignored");
        return;
    }
    // Copied because erasing ends the entry. It is erased before the callback, so a second copy of
    // the reply matches nothing and the callback may send new pings.
    const KvString host = answered->mHost;
    mPending.erase(answered);
    if (mCallback) {
        mCallback(host, std::move(info));
    }
}

// ---- Responder ----

KvServerQueryResponder::KvServerQueryResponder(const KvAddress& bind, ReplyMaker maker)
    : KvServerQueryResponder(QueryOpen(bind, "KvServerQueryResponder"), std::move(maker)) {}

KvServerQueryResponder::KvServerQueryResponder(std::unique_ptr<KvConnection> connection, ReplyMaker maker)
    : KvPacketDispatcher(0), mConnection(std::move(connection)), mMaker(std::move(maker)) {
    if (!QueryIsOpen(mConnection)) {
        mValid = false;
        return;
    }
    KvPingPacket::Register(*this);
}

bool KvServerQueryResponder::IsOpen() {
    return mValid && QueryIsOpen(mConnection);
}

void KvServerQueryResponder::Close() {
    QueryClose(mConnection);
}

void KvServerQueryResponder::Update() {
    mLogLimiter.Update();
    if (IsOpen()) {
        DispatchIncoming(&mConnection, true);
    }
}

KvAddress KvServerQueryResponder::GetLocalAddress() const {
    return QueryIsOpen(mConnection) ? mConnection->GetPort()->GetLocalAddress() : KvAddress();
}

bool KvServerQueryResponder::AnswerPing(const KvAddress& source, uint32_t time) {
    PlatInetAddress from;
    if (!IsOpen() || !mMaker || !source.ToSockAddr(from)) {
        return false;
    }
    // Only the host counts, not the port, so one machine's sockets share an allowance. The grant
    // is spent even if no reply is made or the send fails.
    const ReplyGrant grant = TakeGrant(from.mHost, PlatGetMilliseconds());
    if (grant != ReplyGrant::Granted) {
        const std::string host = PlatFormatIPv4(from.mHost);
        if (grant == ReplyGrant::OverRate) {
            mLogLimiter.Log(host, "too many pings", "KvServerQueryResponder: more than ",
                            kMaxRepliesPerSenderPerSecond, " pings a second from ", host,
                            ", the rest not answered");
        } else if (grant == ReplyGrant::NewcomersBusy) {
            mLogLimiter.Log(host, "too many senders", "KvServerQueryResponder: new senders have had their ",
                            kNewcomerRepliesPerSecond, " replies a second; the ping from ", host,
                            " is not answered");
        } else {
            mLogLimiter.Log(host, "answered lately", "KvServerQueryResponder: ", kMaxKnown,
                            " senders are known; ", host, ", answered lately, is not answered again");
        }
        return false;
    }
    const std::unique_ptr<KvPacket> reply = mMaker(time);
    return reply && mConnection->SendTo(source, reply.get());
}

bool KvServerQueryResponder::WasAnswered(uint32_t host) const {
    return mAnsweredCounts.count(host) != 0;
}

void KvServerQueryResponder::RememberAnswered(uint32_t host) {
    if (mAnswered.size() < kAnsweredMemory) {
        mAnswered.push_back(host);
    } else {
        // Once the memory is full, mAnsweredNext points at the oldest entry and goes round. The
        // counts let WasAnswered look a host up without a search through the ring.
        const uint32_t gone = mAnswered[mAnsweredNext];
        auto count = mAnsweredCounts.find(gone);
        if (count != mAnsweredCounts.end() && --count->second == 0) {
            mAnsweredCounts.erase(count);
        }
        mAnswered[mAnsweredNext] = host;
        mAnsweredNext = (mAnsweredNext + 1) % kAnsweredMemory;
    }
    ++mAnsweredCounts[host];
}

KvServerQueryResponder::ReplyGrant KvServerQueryResponder::TakeKnownGrant(Sender& sender, uint32_t now) {
    constexpr uint32_t kSecondMs = 1000;
    sender.mLastMs = now;
    // The second is fixed and starts at a ping: begun at 5000, it still holds at 5999, and a ping
    // at 6000 opens the next.
    if (now - sender.mSecondStart >= kSecondMs) {
        sender.mSecondStart = now;
        sender.mReplies = 0;
    }
    if (sender.mReplies >= kMaxRepliesPerSenderPerSecond) {
        return ReplyGrant::OverRate;
    }
    ++sender.mReplies;
    return ReplyGrant::Granted;
}

KvServerQueryResponder::ReplyGrant KvServerQueryResponder::TakeGrant(uint32_t host, uint32_t now) {
    auto known =
        std::find_if(mKnown.begin(), mKnown.end(), [host](const Sender& s) { return s.mHost == host; });
    if (known != mKnown.end()) {
        return TakeKnownGrant(*known, now);
    }
    if (WasAnswered(host)) {
        // Answered before and asking again: a browser that uses this server.
        std::erase_if(mKnown, [now](const Sender& s) { return now - s.mLastMs > kKnownQuietMs; });
        // A full table turns the sender away and drops none of those already known.
        if (mKnown.size() >= kMaxKnown) {
            return ReplyGrant::AnsweredLately;
        }
        // Its answer as a newcomer counts towards its first second.
        mKnown.push_back(Sender{host, now, 1, now});
        return TakeKnownGrant(mKnown.back(), now);
    }
    // A newcomer: the share is earned by the millisecond, at most a second's worth saved.
    constexpr uint32_t kFull = kNewcomerRepliesPerSecond * 1000;
    // Starts the count at the first newcomer, so the time before it earns nothing.
    if (!mNewcomerCreditStarted) {
        mNewcomerCreditStarted = true;
        mNewcomerCreditMs = now;
    }
    const uint32_t elapsed = std::min<uint32_t>(now - mNewcomerCreditMs, 1000);
    mNewcomerCreditMs = now;
    // A reply costs 1000 and each millisecond earns the rate: at 20 replies a second, 50 ms would
    // earn 20 * 50 = 1000, enough for one.
    mNewcomerCredit = std::min(kFull, mNewcomerCredit + elapsed * kNewcomerRepliesPerSecond);
    if (mNewcomerCredit < 1000) {
        return ReplyGrant::NewcomersBusy;
    }
    mNewcomerCredit -= 1000;
    // A newcomer is remembered only when granted, so one refused is still a newcomer at its next
    // ping.
    RememberAnswered(host);
    return ReplyGrant::Granted;
}

void KvPingPacket::Handle(KvPacketDispatcher* receiver) {
    if (mSource) {
        // The cast is not checked, so the receiver has to be a responder, as it is when a
        // responder's constructor registered this packet. A ping with no source is ignored.
        static_cast<KvServerQueryResponder*>(receiver)->AnswerPing(*mSource, mTime);
    }
}
