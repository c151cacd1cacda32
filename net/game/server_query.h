#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/diagnostics/log_limiter.h"
#include "foundation/strings/string.h"
#include "net/library/address.h"
#include "net/library/connection.h"
#include "net/library/control_packets.h"
#include "net/library/packet_dispatcher.h"
#include "net/library/version.h"
#include "state/records/game_records.h"

struct KvGameInfoRelease {
    void operator()(KvGameInfo* info) const { info->RemoveRef(); }
};
using KvGameInfoPtr = std::unique_ptr<KvGameInfo, KvGameInfoRelease>;

// Room for the largest reply on both ends: a game record may fill the whole blob.
inline constexpr uint16_t kKvQueryBufferBytes = 16384 + 256;

// The client's probe: sends time-stamped pings and takes the replies that answer them. A reply
// is taken only from the address a ping went to, echoing that ping's time, once: anyone can
// send a datagram, and nothing else may reach the host list.
class KvServerQuery : public KvPacketDispatcher {
public:
    // The host text the ping went to, and the server's record (null for a server of another
    // game id). The record is the callback's to keep or drop.
    using ReplyCallback = std::function<void(const KvString& host, KvGameInfoPtr info)>;

    // Pings waiting for their reply; the oldest goes when another is sent.
    static constexpr size_t kMaxPendingPings = 64;
    // A reply later than this answers nothing.
    static constexpr uint32_t kPingLifetimeMs = 10000;

    // `replyFactory` makes the replies (type 1012) of the game.
    KvServerQuery(const KvAddress& bind, KvPacketFactory replyFactory, uint32_t owner,
                  ReplyCallback callback);
    // Over a datagram connection made elsewhere (a test's port without a socket).
    KvServerQuery(std::unique_ptr<KvConnection> connection, KvPacketFactory replyFactory, uint32_t owner,
                  ReplyCallback callback);

    void Close() override;
    void Update() override;
    bool IsOpen() override;

    // False when closed or when the host names no IPv4 address.
    bool SendPing(const KvAddress& to);
    // A reply's handler: counts only as the answer to a ping still pending.
    void TakeReply(const KvAddress& from, uint32_t time, KvGameInfoPtr info);
    size_t GetPendingCount() const { return mPending.size(); }
    KvAddress GetLocalAddress() const;

private:
    struct Pending {
        PlatInetAddress mTo;
        KvString mHost;
        uint32_t mTime = 0;
    };

    std::unique_ptr<KvConnection> mConnection;
    ReplyCallback mCallback;
    std::vector<Pending> mPending;
    KvLogLimiter mLogLimiter{"KvServerQuery"};
};

// The host's side: answers every ping with the reply the maker builds from the ping's time. A
// reply is many times the size of a ping, so replies are rationed: a forged sender address cannot
// turn this port into an amplifier, and a flood of new senders cannot starve the browsers that
// already use it. A sender answered before that pings again is known: it keeps its place, with
// a few replies a second of its own, until it has been quiet for a while. New senders share a
// small number of replies a second, spread evenly over the second, so that each of them has a
// fair chance whenever it pings; one is answered once until it is known.
class KvServerQueryResponder : public KvPacketDispatcher {
public:
    using ReplyMaker = std::function<std::unique_ptr<KvPacket>(uint32_t time)>;
    static constexpr uint32_t kMaxRepliesPerSenderPerSecond = 5;
    static constexpr size_t kMaxKnown = 64;
    static constexpr uint32_t kKnownQuietMs = 60000;
    static constexpr uint32_t kNewcomerRepliesPerSecond = 64;
    // New senders answered, remembered so that they are known when they ping again: at the
    // newcomers' rate, about a minute of them.
    static constexpr size_t kAnsweredMemory = 4096;

    KvServerQueryResponder(const KvAddress& bind, ReplyMaker maker);
    KvServerQueryResponder(std::unique_ptr<KvConnection> connection, ReplyMaker maker);

    void Close() override;
    void Update() override;
    bool IsOpen() override;

    // The ping's handler; true when a reply was queued.
    bool AnswerPing(const KvAddress& source, uint32_t time);
    KvAddress GetLocalAddress() const;

    size_t GetKnownCount() const { return mKnown.size(); }

private:
    struct Sender {
        uint32_t mHost = 0;
        uint32_t mSecondStart = 0;
        uint32_t mReplies = 0;
        uint32_t mLastMs = 0;
    };

    enum class ReplyGrant : uint8_t { Granted, OverRate, NewcomersBusy, AnsweredLately };
    // Whether `host` may have one more reply now; a granted one is counted.
    ReplyGrant TakeGrant(uint32_t host, uint32_t now);
    ReplyGrant TakeKnownGrant(Sender& sender, uint32_t now);
    bool WasAnswered(uint32_t host) const;
    void RememberAnswered(uint32_t host);

    std::unique_ptr<KvConnection> mConnection;
    ReplyMaker mMaker;
    std::vector<Sender> mKnown;
    // The newcomers' share: thousandths of a reply, earned at kNewcomerRepliesPerSecond.
    uint32_t mNewcomerCredit = kNewcomerRepliesPerSecond * 1000;
    uint32_t mNewcomerCreditMs = 0;
    bool mNewcomerCreditStarted = false;
    std::vector<uint32_t> mAnswered;
    size_t mAnsweredNext = 0;
    std::unordered_map<uint32_t, uint32_t> mAnsweredCounts;
    KvLogLimiter mLogLimiter{"KvServerQueryResponder"};
};
