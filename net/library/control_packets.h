#pragma once

#include <cstdint>
#include <memory>

#include "foundation/strings/string.h"
#include "net/library/address.h"
#include "net/library/packet.h"
#include "net/library/version.h"

class KvCommBuffer;
class KvPacketDispatcher;

// The network library's own packet types; part of the wire format.
inline constexpr uint16_t kPacketType_DatagramAnnounce = 13;
inline constexpr uint16_t kPacketType_Welcome = 14;
inline constexpr uint16_t kPacketType_LanQuery = 1001;
inline constexpr uint16_t kPacketType_LanAnnounce = 1002;
inline constexpr uint16_t kPacketType_LanWithdraw = 1003;
inline constexpr uint16_t kPacketType_Version = 1008;
inline constexpr uint16_t kPacketType_ServerInfo = 1012;
inline constexpr uint16_t kPacketType_Ping = 1013;

// What arrives on the wrong channel never reaches a class: a stream packet that came as a
// datagram could carry any claim from anyone, and a datagram packet on a stream has no sender.
template <class Packet>
std::unique_ptr<KvPacket> KvStreamPacketFactory(uint8_t kind, std::unique_ptr<KvAddress> source,
                                                KvCommBuffer* content) {
    if (kind == kKvPacketDatagram || source) {
        return nullptr;
    }
    return std::make_unique<Packet>(kind, content);
}

template <class Packet>
std::unique_ptr<KvPacket> KvDatagramPacketFactory(uint8_t kind, std::unique_ptr<KvAddress> source,
                                                  KvCommBuffer* content) {
    if (kind != kKvPacketDatagram || !source) {
        return nullptr;
    }
    return std::make_unique<Packet>(std::move(source), content);
}

// A welcomed client tells the server the address its datagrams come from.
class KvDatagramAnnouncePacket : public KvPacket {
public:
    explicit KvDatagramAnnouncePacket(int8_t clientId);
    KvDatagramAnnouncePacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content);

    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);

    int8_t mClientId = 0;
};

// A server's first packet to a client it accepted: the client's id and whether it may use
// datagrams.
class KvWelcomePacket : public KvPacket {
public:
    KvWelcomePacket(int8_t clientId, bool datagramsAllowed);
    KvWelcomePacket(uint8_t kind, KvCommBuffer* content);

    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);

    int8_t mClientId = 0;
    uint8_t mDatagramsAllowed = 0;
};

// A browser asks the servers of a game id (0: of every game) to describe themselves.
class KvLanQueryPacket : public KvPacket {
public:
    explicit KvLanQueryPacket(uint8_t gameId);
    KvLanQueryPacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content);

    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);

    uint8_t mGameId = 255;
};

// A server's description of itself: its game id, name and three ways in.
class KvLanAnnouncePacket : public KvPacket {
public:
    static constexpr uint16_t kFormat = 2;

    KvLanAnnouncePacket(uint8_t gameId, const KvString& name, const KvAddress& first, const KvAddress& second,
                        const KvAddress& third);
    // Any format but 2 leaves the packet invalid.
    KvLanAnnouncePacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content);

    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);

    uint16_t mFormat = kFormat;
    uint8_t mGameId = 255;
    KvString mName{""};
    KvAddress mAddresses[3];
};

// A server that closes takes its description back.
class KvLanWithdrawPacket : public KvPacket {
public:
    KvLanWithdrawPacket();
    KvLanWithdrawPacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content);

    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);
};

// The server's version and the lowest it accepts; the game checks them.
class KvVersionPacket : public KvPacket {
public:
    KvVersionPacket(const KvVersion& version, const KvVersion& lowest);
    KvVersionPacket(uint8_t kind, KvCommBuffer* content);

    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher*) override {}
    static void Register(KvPacketDispatcher& endPoint);

    KvVersion mVersion;
    KvVersion mLowest;
};

// A server's answer to a ping: its game id, versions and the ping's time echoed. The game's
// reply adds its game record.
class KvServerInfoPacket : public KvPacket {
public:
    // Game id 0 names no game: such a packet is invalid.
    KvServerInfoPacket(uint8_t gameId, const KvVersion& version, const KvVersion& lowest, uint32_t time);
    KvServerInfoPacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content);

    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher*) override {}

    uint8_t mGameId = 0;
    KvVersion mVersion;
    KvVersion mLowest;
    uint8_t mFlag = 0;
    uint32_t mTime = 0;
};

// A time-stamped probe of a server's query port.
class KvPingPacket : public KvPacket {
public:
    explicit KvPingPacket(uint32_t time);
    KvPingPacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content);

    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);

    uint32_t mTime = 0;
};
