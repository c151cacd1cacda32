/*
 * Makes the reply a server gives to a ping, and on the asking side decodes it and hands it to the
 * query. MakeReply builds a packet without a record, and Write then takes one from the live state
 * at the moment of sending. On arrival the base constructor reads the server information first,
 * then ReadInfo checks the blob step by step and stores mInfo last, so a refused reply holds no
 * record. Handle gives the record up by move, so it is meant to be called once per packet.
 */
#include "net/game/game_info_reply_packet.h"

#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "net/game/message_buffer.h"
#include "net/library/comm_buffer.h"
#include "platform/time/time.h"
#include "state/default_state_mgr.h"
#include "state/rules/game_rules_mgr.h"
#include "state/state_class_ids.h"

namespace {

// A text with null characters fits, and testing that first keeps length() off a null pointer.
// Exactly 256 characters pass, 257 do not.
bool ReplyTextFits(const KvString& text) {
    return !text.Chars() || std::char_traits<char>::length(text.Chars()) <= KvGameInfoReplyPacket::kMaxText;
}

// Every text of the record that the host list or the lobby may show.
bool ReplyTextsFit(const OruGameInfo& info) {
    const KvString* texts[] = {
        &info.mGameName,    &info.mMapName,   &info.mMissionName,   &info.mMultiplayerGameType,
        &info.mHostMessage, &info.mActiveMod, &info.mKitRestriction};
    for (const KvString* text : texts) {
        if (!ReplyTextFits(*text)) {
            return false;
        }
    }
    for (uint32_t i = 0; i < kMaxListedPlayers; ++i) {
        if (!ReplyTextFits(info.mPlayerName[i]) || !ReplyTextFits(info.mObserverName[i])) {
            return false;
        }
    }
    return true;
}

// A copy that writes what the original writes: the record's CopyFrom takes only what a host
// list keeps.
KvGameInfoPtr ReplyCopy(const KvGameInfo* info) {
    // Null stays null, so a copy of a reply without a record still writes the live state when it
    // is sent.
    if (!info) {
        return nullptr;
    }
    if (info->GetClassId() == kClassId_OruGameInfo) {
        // The record goes through its own stream form in memory, so the copy holds what Write puts
        // out and Read takes in.
        KvBinaryWriter bytes;
        info->Write(bytes);
        KvBinaryReader in(bytes.Data(), bytes.Size(), "game record");
        KvGameInfoPtr copy(new OruGameInfo());
        copy->Read(in);
        return copy;
    }
    KvGameInfoPtr copy(info->Clone());
    copy->CopyFrom(*info);
    return copy;
}

} // namespace

KvGameInfoReplyPacket::KvGameInfoReplyPacket(uint8_t gameId, const KvVersion& version,
                                             const KvVersion& lowest, uint32_t time, KvGameInfoPtr info)
    : KvServerInfoPacket(gameId, version, lowest, time), mInfo(std::move(info)) {}

KvGameInfoReplyPacket::KvGameInfoReplyPacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content,
                                             uint8_t gameId)
    : KvServerInfoPacket(std::move(source), content) {
    // A reply with another game id keeps the validity the base gave it and has no record; the blob
    // behind it is left unread. For a matching id the result of ReadInfo becomes the packet's
    // validity.
    if (mValid && mGameId == gameId && mSource) {
        mValid = ReadInfo(*mSource, *content);
    }
}

KvGameInfoReplyPacket::KvGameInfoReplyPacket(const KvGameInfoReplyPacket& other)
    : KvServerInfoPacket(other), mHost(other.mHost), mInfo(ReplyCopy(other.mInfo.get())) {}

KvLogLimiter& KvGameInfoReplyPacket::GetLogLimiter() {
    // One limiter serves all replies. ReadInfo passes it the peer and a short name for the kind of
    // damage, apart from the full line.
    static KvLogLimiter limiter("KvServerQuery");
    return limiter;
}

uint8_t KvGameInfoReplyPacket::CurrentGameId() {
    // The same value stamps outgoing replies and filters incoming ones, so two machines without a
    // rules manager still match on 255.
    return gKvGameRulesMgr ? gKvGameRulesMgr->GetGameId() : uint8_t{0xFF};
}

std::unique_ptr<KvPacket> KvGameInfoReplyPacket::MakeReply(uint32_t time) {
    const OruGameInfoEnvironment& env = OruGameInfo::Environment();
    const KvVersion version{env.mVersionMajor, env.mVersionMinor, static_cast<int8_t>(env.mVersionLetter)};
    // The one version goes in both as the server's own and as the lowest it names. Leaving the
    // record out is what makes Write look up the live one.
    return std::make_unique<KvGameInfoReplyPacket>(CurrentGameId(), version, version, time);
}

std::unique_ptr<KvPacket> KvGameInfoReplyPacket::Create(uint8_t kind, std::unique_ptr<KvAddress> source,
                                                        KvCommBuffer* content) {
    if (kind != kKvPacketDatagram || !source) {
        return nullptr;
    }
    return std::make_unique<KvGameInfoReplyPacket>(std::move(source), content, CurrentGameId());
}

bool KvGameInfoReplyPacket::Write(KvCommBuffer& out) const {
    if (!KvServerInfoPacket::Write(out)) {
        return false;
    }
    const KvGameInfo* info = mInfo.get();
    // Declared outside the branch because info may point at it until the record has been written.
    // Without a live record it goes out as constructed, with the password flag still filled in.
    OruGameInfo own;
    if (!info) {
        if (const OruGameInfo* live = gIOruStateMgr->GetOruGameInfo()) {
            own.CopyFrom(*live);
        }
        // The answer says what joining will ask: a host started with a password asks for it
        // whether or not its lobby settings have been sent round yet.
        own.mPlayerPasswordRequired =
            own.mPlayerPasswordRequired ||
            (gKvGameRulesMgr && gKvGameRulesMgr->IsPasswordRequired(kPasswordEntry_Join));
        info = &own;
    }
    // Written apart from the packet, since the size decides what goes into the blob. The class id
    // counts too: a body of 16382 bytes makes 16384 and fits, one byte more does not.
    KvBinaryWriter record;
    record.WriteU16(info->GetClassId());
    info->Write(record);
    // A record that does not fit the blob goes as none: a cut one would read as damage.
    const size_t size = record.Size() <= kMaxBlob ? record.Size() : 0;
    return out.WriteBlob(record.Data(), static_cast<uint32_t>(size));
}

std::unique_ptr<KvPacket> KvGameInfoReplyPacket::Clone() const {
    return std::make_unique<KvGameInfoReplyPacket>(*this);
}

bool KvGameInfoReplyPacket::ReadInfo(const KvAddress& source, KvCommBuffer& content) {
    const std::string peer = KvPeerText(source);
    KvLogLimiter& limiter = GetLogLimiter();
    // Set before the checks, so a refused reply still tells which host it came from. A null host
    // text becomes an empty one.
    mHost = KvString(source.IsValid() && source.GetHostText() ? source.GetHostText() : "");
    // The buffer is shared and merely borrowed here: the record has to be fully read before
    // anything else fills it.
    std::array<uint8_t, kKvMessageBufferBytes>& buffer = KvGetMessageBuffer();
    uint16_t size = 0;
    if (!content.ReadBlob(buffer.data(), static_cast<uint16_t>(buffer.size()), &size)) {
        limiter.Log(peer, "record size", "KvServerQuery: reply from ", peer,
                    " carries a record that is cut short or past ", kMaxBlob, " bytes, dropped");
        return false;
    }
    // The blob must end the datagram; bytes after it mean that the sender's layout is not this
    // one.
    if (content.Cursor() != content.Length()) {
        limiter.Log(peer, "record size", "KvServerQuery: reply from ", peer, " carries ",
                    content.Length() - content.Cursor(), " bytes after its record, dropped");
        return false;
    }
    KvBinaryReader record(buffer.data(), size, peer);
    // A failed read leaves the id without meaning, so Failed is asked first. The class is settled
    // before an object is made to read the body.
    const uint16_t classId = record.ReadU16();
    if (record.Failed() || classId != kClassId_OruGameInfo) {
        limiter.Log(peer, "record class", "KvServerQuery: reply from ", peer, " carries class ", classId,
                    ", not a game record, dropped");
        return false;
    }
    KvGameInfoPtr info(new OruGameInfo());
    info->Read(record);
    // The texts are looked at only after a whole read. The cast holds because the object was made
    // as an OruGameInfo just above.
    if (record.Failed() || !ReplyTextsFit(static_cast<const OruGameInfo&>(*info))) {
        limiter.Log(peer, "damaged record", "KvServerQuery: reply from ", peer,
                    " carries a damaged game record at offset ", record.Position(), ", dropped");
        return false;
    }
    // The round trip on this machine's clock, whatever the server's says.
    info->mPingTime = PlatGetMilliseconds() - mTime;
    // Set after Read, so the values from the server-information body replace whatever the record
    // brought for these fields.
    info->mVersion = mVersion.ToString();
    info->mRequiredVersion = mLowest.ToString();
    info->mReserved = mFlag;
    mInfo = std::move(info);
    return true;
}

void KvGameInfoReplyPacket::Handle(KvPacketDispatcher* receiver) {
    if (mSource) {
        // The cast is unchecked, so the receiver has to be a KvServerQuery. A reply from another
        // game passes a null record.
        static_cast<KvServerQuery*>(receiver)->TakeReply(*mSource, mTime, std::move(mInfo));
    }
}
