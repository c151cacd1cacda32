#include "net/server_query.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "platform/time/time.h"
#include "state/state_class_ids.h"

namespace {

// Room for any datagram; a reply is a blob of at most 16384 bytes and a small head.
constexpr size_t kQueryDatagramBytes = 65536;

void QueryWriteVersion(KvBinaryWriter& out, const KvVersion& version) {
    out.WriteU8(version.mMajor);
    out.WriteU8(version.mMinor);
    out.WriteI8(version.mLetter);
}

KvVersion QueryReadVersion(KvBinaryReader& in) {
    KvVersion version;
    version.mMajor = in.ReadU8();
    version.mMinor = in.ReadU8();
    version.mLetter = in.ReadI8();
    return version;
}

bool QueryTextFits(const KvString& text) {
    return !text.Chars() || std::char_traits<char>::length(text.Chars()) <= KvGameInfoReply::kMaxText;
}

// Every text of the record that the host list or the lobby may show.
bool QueryTextsFit(const OruGameInfo& info) {
    const KvString* texts[] = {
        &info.mGameName,    &info.mMapName,   &info.mMissionName,   &info.mMultiplayerGameType,
        &info.mHostMessage, &info.mActiveMod, &info.mKitRestriction};
    for (const KvString* text : texts) {
        if (!QueryTextFits(*text)) {
            return false;
        }
    }
    for (uint32_t i = 0; i < kMaxListedPlayers; ++i) {
        if (!QueryTextFits(info.mPlayerName[i]) || !QueryTextFits(info.mObserverName[i])) {
            return false;
        }
    }
    return true;
}

std::string QueryPeerText(const PlatInetAddress& from) {
    return PlatFormatIPv4(from.mHost) + ":" + std::to_string(from.mPort);
}

// A line a peer caused: through the limiter when there is one.
template <typename... Parts>
void QueryPeerLog(KvLogLimiter* limiter, const std::string& peer, const char* kind, const Parts&... parts) {
    if (!limiter || limiter->Admit(peer, kind)) {
        KvLog(parts...);
    }
}

} // namespace

KvString KvVersion::ToString() const {
    char text[32];
    std::snprintf(text, sizeof text, "%.3u.%.2u%c", static_cast<unsigned>(mMajor),
                  static_cast<unsigned>(mMinor), static_cast<char>(mLetter));
    return KvString(text);
}

std::vector<uint8_t> KvWritePing(uint32_t time) {
    KvBinaryWriter out;
    out.WriteU16(kPacketType_Ping);
    out.WriteU32(time);
    return out.Take();
}

bool KvReadPing(const uint8_t* data, size_t size, uint32_t& time) {
    KvBinaryReader in(data, size, "ping");
    const uint16_t type = in.ReadU16();
    time = in.ReadU32();
    return in.Ok() && in.AtEnd() && type == kPacketType_Ping;
}

std::vector<uint8_t> KvWriteGameInfoReply(uint8_t gameId, const KvVersion& version, const KvVersion& lowest,
                                          uint32_t time, const KvGameInfo& info) {
    KvBinaryWriter record;
    record.WriteU16(info.GetClassId());
    info.Write(record);
    KvBinaryWriter out;
    out.WriteU16(kPacketType_ServerInfo);
    out.WriteU8(gameId);
    QueryWriteVersion(out, version);
    QueryWriteVersion(out, lowest);
    out.WriteU8(0);
    out.WriteU32(time);
    // A record that does not fit the blob goes as none: a cut one would read as damage.
    const size_t size = record.Size() <= KvGameInfoReply::kMaxBlob ? record.Size() : 0;
    out.WriteU16(static_cast<uint16_t>(size));
    out.WriteBytes(record.Data(), size);
    return out.Take();
}

bool KvReadGameInfoReply(const uint8_t* data, size_t size, const std::string& peer, uint8_t gameId,
                         KvGameInfoReply& out, KvLogLimiter* limiter) {
    KvBinaryReader in(data, size, peer);
    const uint16_t type = in.ReadU16();
    out.mGameId = in.ReadU8();
    out.mVersion = QueryReadVersion(in);
    out.mLowestVersion = QueryReadVersion(in);
    out.mFlag = in.ReadU8() != 0 ? 1 : 0;
    out.mTime = in.ReadU32();
    if (in.Failed() || type != kPacketType_ServerInfo) {
        QueryPeerLog(limiter, peer, "no server information", "KvServerQuery: reply from ", peer,
                     " is no server information, dropped");
        return false;
    }
    out.mInfo.reset();
    if (out.mGameId != gameId) {
        return true;
    }
    const uint16_t blob = in.ReadU16();
    if (in.Failed() || blob > KvGameInfoReply::kMaxBlob || blob != in.Remaining()) {
        QueryPeerLog(limiter, peer, "record size", "KvServerQuery: reply from ", peer,
                     " carries a record of ", blob, " bytes in ", in.Remaining(), ", dropped");
        return false;
    }
    KvBinaryReader record(in.ReadView(blob), blob, peer);
    const uint16_t classId = record.ReadU16();
    if (record.Failed() || classId != kClassId_OruGameInfo) {
        QueryPeerLog(limiter, peer, "record class", "KvServerQuery: reply from ", peer, " carries class ",
                     classId, ", not a game record, dropped");
        return false;
    }
    KvGameInfoPtr info(new OruGameInfo());
    info->Read(record);
    if (record.Failed() || !QueryTextsFit(static_cast<const OruGameInfo&>(*info))) {
        QueryPeerLog(limiter, peer, "damaged record", "KvServerQuery: reply from ", peer,
                     " carries a damaged game record at offset ", record.Position(), ", dropped");
        return false;
    }
    out.mInfo = std::move(info);
    return true;
}

KvServerQuery::KvServerQuery(const PlatInetAddress& bind, uint8_t gameId, ReplyCallback callback)
    : mGameId(gameId), mCallback(std::move(callback)) {
    if (!mSocket.Open(bind)) {
        KvLog("KvServerQuery: could not open ", PlatFormatIPv4(bind.mHost), ":", bind.mPort);
    }
}

bool KvServerQuery::SendPing(const KvAddress& to) {
    PlatInetAddress address;
    if (!IsOpen() || !to.ToSockAddr(address)) {
        return false;
    }
    const uint32_t now = PlatGetMilliseconds();
    const std::vector<uint8_t> ping = KvWritePing(now);
    if (!mSocket.SendTo(address, ping.data(), ping.size())) {
        return false;
    }
    if (mPending.size() >= kMaxPendingPings) {
        mPending.erase(mPending.begin());
    }
    mPending.push_back(Pending{address, KvString(to.GetHostText()), now});
    return true;
}

int32_t KvServerQuery::Update(int32_t waitMs) {
    if (!IsOpen()) {
        return 0;
    }
    mLogLimiter.Update();
    const uint32_t now = PlatGetMilliseconds();
    std::erase_if(mPending, [now](const Pending& p) { return now - p.mTime > kPingLifetimeMs; });
    mBuffer.resize(kQueryDatagramBytes);
    int32_t taken = 0;
    while (taken < kMaxDatagramsPerUpdate) {
        PlatInetAddress from;
        const PlatUdpReceive got =
            mSocket.ReceiveFrom(mBuffer.data(), mBuffer.size(), from, taken == 0 ? waitMs : 0);
        if (got.mKind == PlatUdpReceive::Kind::Nothing || got.mKind == PlatUdpReceive::Kind::Error) {
            break;
        }
        ++taken;
        if (got.mKind == PlatUdpReceive::Kind::Cut) {
            const std::string peer = QueryPeerText(from);
            mLogLimiter.Log(peer, "oversized", "KvServerQuery: datagram of ", got.mSize, " bytes from ", peer,
                            " is larger than any reply, dropped");
            continue;
        }
        HandleDatagram(from, mBuffer.data(), got.mSize);
    }
    return taken;
}

void KvServerQuery::HandleDatagram(const PlatInetAddress& from, const uint8_t* data, size_t size) {
    const std::string peer = QueryPeerText(from);
    KvGameInfoReply reply;
    if (!KvReadGameInfoReply(data, size, peer, mGameId, reply, &mLogLimiter)) {
        return;
    }
    const auto answered = std::find_if(mPending.begin(), mPending.end(), [&](const Pending& p) {
        return p.mTo == from && p.mTime == reply.mTime;
    });
    if (answered == mPending.end()) {
        mLogLimiter.Log(peer, "answers no ping", "KvServerQuery: reply from ", peer,
                        " answers no ping sent, ignored");
        return;
    }
    const KvString host = answered->mHost;
    mPending.erase(answered);
    if (reply.mInfo) {
        // The round trip on this machine's clock, whatever the server's says.
        reply.mInfo->mPingTime = PlatGetMilliseconds() - reply.mTime;
        reply.mInfo->mVersion = reply.mVersion.ToString();
        reply.mInfo->mRequiredVersion = reply.mLowestVersion.ToString();
        reply.mInfo->mReserved = reply.mFlag;
    }
    if (mCallback) {
        mCallback(host, std::move(reply.mInfo));
    }
}

KvServerQueryResponder::KvServerQueryResponder(const PlatInetAddress& bind, ReplyMaker maker)
    : mMaker(std::move(maker)) {
    if (!mSocket.Open(bind)) {
        KvLog("KvServerQueryResponder: could not open ", PlatFormatIPv4(bind.mHost), ":", bind.mPort);
    }
}

int32_t KvServerQueryResponder::Update(int32_t waitMs) {
    if (!IsOpen()) {
        return 0;
    }
    mLogLimiter.Update();
    // One byte more than a ping, so anything longer is reported cut rather than read in part.
    uint8_t buffer[64];
    int32_t taken = 0;
    while (taken < kMaxDatagramsPerUpdate) {
        PlatInetAddress from;
        const PlatUdpReceive got = mSocket.ReceiveFrom(buffer, sizeof buffer, from, taken == 0 ? waitMs : 0);
        if (got.mKind == PlatUdpReceive::Kind::Nothing || got.mKind == PlatUdpReceive::Kind::Error) {
            break;
        }
        ++taken;
        if (got.mKind == PlatUdpReceive::Kind::Cut) {
            const std::string peer = QueryPeerText(from);
            mLogLimiter.Log(peer, "oversized", "KvServerQueryResponder: datagram of ", got.mSize,
                            " bytes from ", peer, " is larger than any ping, dropped");
            continue;
        }
        HandleDatagram(from, buffer, got.mSize);
    }
    return taken;
}

bool KvServerQueryResponder::HandleDatagram(const PlatInetAddress& from, const uint8_t* data, size_t size) {
    uint32_t time = 0;
    if (!KvReadPing(data, size, time)) {
        const std::string peer = QueryPeerText(from);
        mLogLimiter.Log(peer, "no ping", "KvServerQueryResponder: datagram of ", size, " bytes from ", peer,
                        " is no ping, dropped");
        return false;
    }
    if (!mMaker) {
        return false;
    }
    const ReplyGrant grant = TakeReply(from.mHost, PlatGetMilliseconds());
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
    const std::vector<uint8_t> reply = mMaker(time);
    return mSocket.SendTo(from, reply.data(), reply.size());
}

KvServerQueryResponder::ReplyGrant KvServerQueryResponder::TakeReply(uint32_t host, uint32_t now) {
    constexpr uint32_t kSecondMs = 1000;
    auto sender =
        std::find_if(mSenders.begin(), mSenders.end(), [host](const Sender& s) { return s.mHost == host; });
    if (sender == mSenders.end()) {
        if (mSenders.size() >= kMaxSenders) {
            std::erase_if(mSenders, [now](const Sender& s) { return now - s.mSecondStart >= kSecondMs; });
        }
        if (mSenders.size() >= kMaxSenders) {
            return ReplyGrant::TooManySenders;
        }
        mSenders.push_back(Sender{host, now, 0});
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
