#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/diagnostics/log_limiter.h"
#include "foundation/strings/string.h"
#include "net/host_address_set.h"
#include "platform/sockets/udp_socket.h"
#include "state/records/game_records.h"

// Packet types of the server probe; part of the wire format.
inline constexpr uint16_t kPacketType_ServerInfo = 1012;
inline constexpr uint16_t kPacketType_Ping = 1013;

// A protocol version: major, minor and a letter.
struct KvVersion {
    uint8_t mMajor = 0;
    uint8_t mMinor = 0;
    int8_t mLetter = 0;

    // "%.3u.%.2u%c": 1, 2, 'a' give "001.02a".
    KvString ToString() const;
};

struct KvGameInfoRelease {
    void operator()(KvGameInfo* info) const { info->RemoveRef(); }
};
using KvGameInfoPtr = std::unique_ptr<KvGameInfo, KvGameInfoRelease>;

// A server's answer to a ping: the type-1012 body, then the server's game record as a blob
// (u16 size, the record's u16 class id and its body).
struct KvGameInfoReply {
    // Largest blob a reply may carry: the size of the buffer the server writes it from.
    static constexpr size_t kMaxBlob = 16384;
    // Longest text of the record a reply may carry; the host list shows them, and nothing a
    // server writes comes near it.
    static constexpr uint32_t kMaxText = 256;

    uint8_t mGameId = 255;
    KvVersion mVersion;
    KvVersion mLowestVersion;
    uint8_t mFlag = 0;
    uint32_t mTime = 0;
    KvGameInfoPtr mInfo;
};

// Ping datagram: u16 type, u32 sender's millisecond clock.
std::vector<uint8_t> KvWritePing(uint32_t time);
// False for anything but a whole ping.
bool KvReadPing(const uint8_t* data, size_t size, uint32_t& time);

std::vector<uint8_t> KvWriteGameInfoReply(uint8_t gameId, const KvVersion& version, const KvVersion& lowest,
                                          uint32_t time, const KvGameInfo& info);
// Reads a reply from `peer` (for the log line). A damaged or oversized reply, a record of another
// class or a text past kMaxText fails with one line naming the peer, through `limiter` when one
// is given; a reply of another game id is read without its record, as one from an older or
// foreign server.
bool KvReadGameInfoReply(const uint8_t* data, size_t size, const std::string& peer, uint8_t gameId,
                         KvGameInfoReply& out, KvLogLimiter* limiter = nullptr);

// The client's probe: sends time-stamped pings and takes the replies that answer them. A reply
// is taken only from the address a ping went to, echoing that ping's time, once: anyone can
// send a datagram, and nothing else may reach the host list.
class KvServerQuery {
public:
    // The host text the ping went to, and the server's record (null for a server of another
    // game id). The record is the callback's to keep or drop.
    using ReplyCallback = std::function<void(const KvString& host, KvGameInfoPtr info)>;

    // Pings waiting for their reply; the oldest goes when another is sent.
    static constexpr size_t kMaxPendingPings = 64;
    // A reply later than this answers nothing.
    static constexpr uint32_t kPingLifetimeMs = 10000;
    // Datagrams read in one update, so a flood cannot hold the frame; what is left waits for the
    // next one.
    static constexpr int32_t kMaxDatagramsPerUpdate = 1024;

    KvServerQuery(const PlatInetAddress& bind, uint8_t gameId, ReplyCallback callback);
    bool IsOpen() const { return mSocket.IsOpen(); }
    PlatInetAddress GetLocalAddress() const { return mSocket.GetLocalAddress(); }

    // False when closed or when the host names no IPv4 address.
    bool SendPing(const KvAddress& to);
    // Reads what has arrived, waiting at most waitMs for the first datagram; the number of
    // datagrams taken.
    int32_t Update(int32_t waitMs = 0);
    // One datagram's bytes as they came from `from`.
    void HandleDatagram(const PlatInetAddress& from, const uint8_t* data, size_t size);
    size_t GetPendingCount() const { return mPending.size(); }

private:
    struct Pending {
        PlatInetAddress mTo;
        KvString mHost;
        uint32_t mTime = 0;
    };

    PlatUdpSocket mSocket;
    uint8_t mGameId;
    ReplyCallback mCallback;
    std::vector<Pending> mPending;
    // Kept between updates: the room for any datagram.
    std::vector<uint8_t> mBuffer;
    KvLogLimiter mLogLimiter{"KvServerQuery"};
};

// The host's side: answers every ping with the reply the callback makes from the ping's time. A
// reply is many times the size of a ping, so each sender gets a few replies a second and no more:
// a forged sender address cannot turn this port into an amplifier.
class KvServerQueryResponder {
public:
    using ReplyMaker = std::function<std::vector<uint8_t>(uint32_t time)>;
    static constexpr int32_t kMaxDatagramsPerUpdate = 1024;
    static constexpr uint32_t kMaxRepliesPerSenderPerSecond = 5;
    // Senders whose second is counted; when all are busy, a new sender gets no reply that second.
    static constexpr size_t kMaxSenders = 256;

    KvServerQueryResponder(const PlatInetAddress& bind, ReplyMaker maker);
    bool IsOpen() const { return mSocket.IsOpen(); }
    PlatInetAddress GetLocalAddress() const { return mSocket.GetLocalAddress(); }
    // Answers what has arrived, waiting at most waitMs for the first datagram; the number of
    // datagrams taken.
    int32_t Update(int32_t waitMs = 0);
    // One datagram's bytes as they came from `from`; true when a reply went back.
    bool HandleDatagram(const PlatInetAddress& from, const uint8_t* data, size_t size);

private:
    struct Sender {
        uint32_t mHost = 0;
        uint32_t mSecondStart = 0;
        uint32_t mReplies = 0;
    };

    enum class ReplyGrant : uint8_t { Granted, OverRate, TooManySenders };
    // Whether `host` may have one more reply this second; a granted one is counted.
    ReplyGrant TakeReply(uint32_t host, uint32_t now);

    PlatUdpSocket mSocket;
    ReplyMaker mMaker;
    std::vector<Sender> mSenders;
    KvLogLimiter mLogLimiter{"KvServerQueryResponder"};
};
