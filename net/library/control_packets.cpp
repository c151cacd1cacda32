/*
 * Builds, reads and writes the bodies of the library's packets. A packet starts either from a
 * local constructor with known values or from a reading constructor, which the registered factory
 * calls once the channel fits. Reading is one chain on mValid that stops at the first field that
 * fails, and Write begins with the same flag, so a half-read packet is not written. The reading
 * constructor and Write of a class must list the fields in the same order, since nothing on the
 * wire names them.
 */
#include "net/library/control_packets.h"

#include "net/library/comm_buffer.h"
#include "net/library/packet_dispatcher.h"

// ---- 13 ----

KvDatagramAnnouncePacket::KvDatagramAnnouncePacket(int8_t clientId)
    : KvPacket(kPacketType_DatagramAnnounce, kKvPacketLocal), mClientId(clientId) {}

// The source address moves into the base, which also sees the content first; the fields below
// continue from where it left the read position.
KvDatagramAnnouncePacket::KvDatagramAnnouncePacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content)
    : KvPacket(std::move(source), content) {
    // Starts from the validity the base constructor left, so a packet already rejected there reads
    // nothing more.
    mValid = mValid && content->ReadS8(&mClientId);
}

bool KvDatagramAnnouncePacket::Write(KvCommBuffer& out) const {
    // The id goes out as its raw byte: -1 becomes 0xFF, and ReadS8 turns that back into -1.
    return mValid && KvPacket::Write(out) && out.WriteU8(static_cast<uint8_t>(mClientId));
}

std::unique_ptr<KvPacket> KvDatagramAnnouncePacket::Clone() const {
    // Copies under the exact type, so a caller that holds only a KvPacket still gets the derived
    // fields.
    return std::make_unique<KvDatagramAnnouncePacket>(*this);
}

void KvDatagramAnnouncePacket::Register(KvPacketDispatcher& endPoint) {
    // The choice of factory fixes the channel: this one turns away a packet from a stream or
    // without a source address.
    endPoint.Register(kPacketType_DatagramAnnounce, &KvDatagramPacketFactory<KvDatagramAnnouncePacket>);
}

// ---- 14 ----

KvWelcomePacket::KvWelcomePacket(int8_t clientId, bool datagramsAllowed)
    : KvPacket(kPacketType_Welcome, kKvPacketLocal), mClientId(clientId),
      mDatagramsAllowed(datagramsAllowed ? 1 : 0) {}

KvWelcomePacket::KvWelcomePacket(uint8_t kind, KvCommBuffer* content) : KvPacket(kind, content) {
    // ReadBool stores 0 or 1 whatever nonzero byte came in, so a flag byte of 5 is written again
    // as 1.
    mValid = mValid && content->ReadS8(&mClientId) && content->ReadBool(&mDatagramsAllowed);
}

bool KvWelcomePacket::Write(KvCommBuffer& out) const {
    return mValid && KvPacket::Write(out) && out.WriteU8(static_cast<uint8_t>(mClientId)) &&
           out.WriteU8(mDatagramsAllowed);
}

std::unique_ptr<KvPacket> KvWelcomePacket::Clone() const {
    return std::make_unique<KvWelcomePacket>(*this);
}

void KvWelcomePacket::Register(KvPacketDispatcher& endPoint) {
    // The stream factory refuses a datagram, so a welcome is accepted from a connection only.
    endPoint.Register(kPacketType_Welcome, &KvStreamPacketFactory<KvWelcomePacket>);
}

// ---- 1001 ----

KvLanQueryPacket::KvLanQueryPacket(uint8_t gameId)
    : KvPacket(kPacketType_LanQuery, kKvPacketLocal), mGameId(gameId) {}

KvLanQueryPacket::KvLanQueryPacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content)
    : KvPacket(std::move(source), content) {
    mValid = mValid && content->ReadU8(&mGameId);
}

bool KvLanQueryPacket::Write(KvCommBuffer& out) const {
    // Game id 0 is a valid value here, as it asks every game; KvServerInfoPacket's local
    // constructor rejects it.
    return mValid && KvPacket::Write(out) && out.WriteU8(mGameId);
}

std::unique_ptr<KvPacket> KvLanQueryPacket::Clone() const {
    return std::make_unique<KvLanQueryPacket>(*this);
}

void KvLanQueryPacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_LanQuery, &KvDatagramPacketFactory<KvLanQueryPacket>);
}

// ---- 1002 ----

KvLanAnnouncePacket::KvLanAnnouncePacket(uint8_t gameId, const KvString& name, const KvAddress& first,
                                         const KvAddress& second, const KvAddress& third)
    : KvPacket(kPacketType_LanAnnounce, kKvPacketLocal), mGameId(gameId), mName(name) {
    // No index goes on the wire: the position in the array is the position in the body, so the
    // order must stay.
    mAddresses[0] = first;
    mAddresses[1] = second;
    mAddresses[2] = third;
}

KvLanAnnouncePacket::KvLanAnnouncePacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content)
    : KvPacket(std::move(source), content) {
    // The format is compared before anything behind it is read. A body of format 3 stops after
    // those two bytes, and none of its remaining bytes are taken for a name or an address.
    mValid = mValid && content->ReadU16(&mFormat) && mFormat == kFormat && content->ReadU8(&mGameId) &&
             content->ReadKvString(&mName) && mAddresses[0].Read(*content) && mAddresses[1].Read(*content) &&
             mAddresses[2].Read(*content);
}

bool KvLanAnnouncePacket::Write(KvCommBuffer& out) const {
    return mValid && KvPacket::Write(out) && out.WriteU16(mFormat) && out.WriteU8(mGameId) &&
           out.WriteKvString(mName) && mAddresses[0].Write(out) && mAddresses[1].Write(out) &&
           mAddresses[2].Write(out);
}

std::unique_ptr<KvPacket> KvLanAnnouncePacket::Clone() const {
    return std::make_unique<KvLanAnnouncePacket>(*this);
}

void KvLanAnnouncePacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_LanAnnounce, &KvDatagramPacketFactory<KvLanAnnouncePacket>);
}

// ---- 1003 ----

KvLanWithdrawPacket::KvLanWithdrawPacket() : KvPacket(kPacketType_LanWithdraw, kKvPacketLocal) {}

// There is no body, so validity is what the base makes it, and the inherited Write gives the whole
// packet: EB 03.
KvLanWithdrawPacket::KvLanWithdrawPacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content)
    : KvPacket(std::move(source), content) {}

std::unique_ptr<KvPacket> KvLanWithdrawPacket::Clone() const {
    return std::make_unique<KvLanWithdrawPacket>(*this);
}

void KvLanWithdrawPacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_LanWithdraw, &KvDatagramPacketFactory<KvLanWithdrawPacket>);
}

// ---- 1008 ----

KvVersionPacket::KvVersionPacket(const KvVersion& version, const KvVersion& lowest)
    : KvPacket(kPacketType_Version, kKvPacketLocal), mVersion(version), mLowest(lowest) {}

KvVersionPacket::KvVersionPacket(uint8_t kind, KvCommBuffer* content) : KvPacket(kind, content) {
    // Both versions have the same three-byte shape, so swapping them here but not in Write would
    // still read without failure and exchange their meaning.
    mValid = mValid && mVersion.Read(*content) && mLowest.Read(*content);
}

bool KvVersionPacket::Write(KvCommBuffer& out) const {
    return mValid && KvPacket::Write(out) && mVersion.Write(out) && mLowest.Write(out);
}

std::unique_ptr<KvPacket> KvVersionPacket::Clone() const {
    return std::make_unique<KvVersionPacket>(*this);
}

void KvVersionPacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_Version, &KvStreamPacketFactory<KvVersionPacket>);
}

// ---- 1012 ----

KvServerInfoPacket::KvServerInfoPacket(uint8_t gameId, const KvVersion& version, const KvVersion& lowest,
                                       uint32_t time)
    : KvPacket(kPacketType_ServerInfo, kKvPacketLocal), mGameId(gameId), mVersion(version), mLowest(lowest),
      mTime(time) {
    // Write tests this flag first, so a packet for game id 0 fails before it puts out a byte.
    mValid = gameId != 0;
}

KvServerInfoPacket::KvServerInfoPacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content)
    : KvPacket(std::move(source), content) {
    // The body takes 12 bytes: id 1, two versions of 3, flag 1 and time 4.
    mValid = mValid && content->ReadU8(&mGameId) && mVersion.Read(*content) && mLowest.Read(*content) &&
             content->ReadBool(&mFlag) && content->ReadU32(&mTime);
}

bool KvServerInfoPacket::Write(KvCommBuffer& out) const {
    // The local constructor leaves mFlag at its default, so a packet built there carries 0 unless
    // the field is set afterwards.
    return mValid && KvPacket::Write(out) && out.WriteU8(mGameId) && mVersion.Write(out) &&
           mLowest.Write(out) && out.WriteU8(mFlag) && out.WriteU32(mTime);
}

std::unique_ptr<KvPacket> KvServerInfoPacket::Clone() const {
    return std::make_unique<KvServerInfoPacket>(*this);
}

// ---- 1013 ----

KvPingPacket::KvPingPacket(uint32_t time) : KvPacket(kPacketType_Ping, kKvPacketLocal), mTime(time) {}

KvPingPacket::KvPingPacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content)
    : KvPacket(std::move(source), content) {
    // Needs all four bytes, low byte first: 0D 0C 0B 0A reads as 0x0A0B0C0D, while 0D 0C alone
    // leaves the packet invalid.
    mValid = mValid && content->ReadU32(&mTime);
}

bool KvPingPacket::Write(KvCommBuffer& out) const {
    return mValid && KvPacket::Write(out) && out.WriteU32(mTime);
}

std::unique_ptr<KvPacket> KvPingPacket::Clone() const {
    return std::make_unique<KvPingPacket>(*this);
}

void KvPingPacket::Register(KvPacketDispatcher& endPoint) {
    endPoint.Register(kPacketType_Ping, &KvDatagramPacketFactory<KvPingPacket>);
}
