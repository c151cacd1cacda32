/*
 * Implements both ends of the server probe over UDP. The query sends pings stamped with its
 * millisecond clock, remembers each in mPending and hands a reply to the callback only if its
 * sender and echoed time match an entry. The responder answers pings through its maker, within a
 * reply budget kept for each sending host. Both do their receiving in Update, which dispatches
 * incoming packets to their handlers, so neither end makes progress unless it is called regularly.
 */
#include "net/server_query.h"

#include <algorithm>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "net/game_info_reply_packet.h"
#include "platform/time/time.h"

namespace {

// Returns null when the socket cannot be opened; the constructors detect that through QueryIsOpen.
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
    // A missing or closed connection leaves the object constructed but invalid, with no reply type
    // registered; IsOpen then stays false.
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
    // Forgetting the pings means a reply handed in after closing matches nothing.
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
    // The destination is rebuilt as a UDP address from the resolved one, whatever kind of address
    // the caller passed.
    destination.SetFromSockAddr(KvAddress::kUdp, address);
    if (!mConnection->SendTo(destination, &ping)) {
        return false;
    }
    // Entries are appended, so the first is the oldest. With 64 waiting, the next ping pushes it
    // out and its reply will be ignored.
    if (mPending.size() >= kMaxPendingPings) {
        mPending.erase(mPending.begin());
    }
    // Recorded only after a successful send: the resolved address and time to match the reply, and
    // the caller's host text for the callback.
    mPending.push_back(Pending{address, KvString(to.GetHostText()), now});
    return true;
}

void KvServerQuery::Update() {
    // The limiters are updated even when the query is closed.
    mLogLimiter.Update();
    KvGameInfoReplyPacket::GetLogLimiter().Update();
    if (!IsOpen()) {
        return;
    }
    const uint32_t now = PlatGetMilliseconds();
    // Unsigned subtraction survives the clock's wrap: sent at 0xFFFFFFFB and now 5 gives an age of
    // 10 ms. An age of exactly 10000 is kept, 10001 is dropped. This runs before the dispatch so
    // that an overdue ping cannot be answered in the same update.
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
    // The text is copied out because it lives in the entry about to be erased. Erasing before the
    // callback makes a repeated reply match nothing, and lets the callback send new pings without
    // disturbing the iterator.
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
    // The budget is keyed by host alone, so pings from different ports of one machine share it.
    const ReplyGrant grant = TakeGrant(from.mHost, PlatGetMilliseconds());
    if (grant != ReplyGrant::Granted) {
        const std::string host = PlatFormatIPv4(from.mHost);
        if (grant == ReplyGrant::OverRate) {
            mLogLimiter.Log(host, "too many pings", "KvServerQueryResponder: more than ",
                            kMaxRepliesPerSenderPerSecond, " pings a second from ", host,
                            ", the rest not answered");
        } else {
            mLogLimiter.Log(host, "too many senders", "KvServerQueryResponder: more than ", kMaxSenders,
                            " senders this second; the ping from ", host, " is not answered");
        }
        return false;
    }
    // The grant is already spent here, even if the maker returns null or the send fails.
    const std::unique_ptr<KvPacket> reply = mMaker(time);
    return reply && mConnection->SendTo(source, reply.get());
}

// Counts replies in a one-second window that opens with a host's first ping. With five replies
// allowed and a window opened at 1000, a sixth ping at 1999 is OverRate, while one at 2000 opens a
// new window and is granted.
KvServerQueryResponder::ReplyGrant KvServerQueryResponder::TakeGrant(uint32_t host, uint32_t now) {
    constexpr uint32_t kSecondMs = 1000;
    auto sender =
        std::find_if(mSenders.begin(), mSenders.end(), [host](const Sender& s) { return s.mHost == host; });
    if (sender == mSenders.end()) {
        // Expired senders are cleared out only when the table is full. If all 256 are still within
        // their second, the newcomer is refused and not recorded.
        if (mSenders.size() >= kMaxSenders) {
            std::erase_if(mSenders, [now](const Sender& s) { return now - s.mSecondStart >= kSecondMs; });
        }
        if (mSenders.size() >= kMaxSenders) {
            return ReplyGrant::TooManySenders;
        }
        mSenders.push_back(Sender{host, now, 0});
        // Taken again because push_back may move the elements; the new entry then goes through the
        // same counting below.
        sender = mSenders.end() - 1;
    }
    if (now - sender->mSecondStart >= kSecondMs) {
        sender->mSecondStart = now;
        sender->mReplies = 0;
    }
    if (sender->mReplies >= kMaxRepliesPerSenderPerSecond) {
        return ReplyGrant::OverRate;
    }
    ++sender->mReplies;
    return ReplyGrant::Granted;
}

void KvPingPacket::Handle(KvPacketDispatcher* receiver) {
    if (mSource) {
        // The cast is unchecked, so this packet may be registered only with a
        // KvServerQueryResponder, as that class's constructor does.
        static_cast<KvServerQueryResponder*>(receiver)->AnswerPing(*mSource, mTime);
    }
}
