#pragma once

#include <cstdint>
#include <memory>

#include "foundation/strings/string.h"
#include "net/library/control_packets.h"
#include "net/library/packet.h"
#include "net/library/version.h"

class KvCommBuffer;
class KvObject;
class KvPacketDispatcher;

// Why a peer was let go; part of the wire format.
inline constexpr uint16_t kDisconnectReason_Record = 0;
inline constexpr uint16_t kDisconnectReason_Version = 2;
inline constexpr uint16_t kDisconnectReason_PeerVersion = 3;
inline constexpr uint16_t kDisconnectReason_Password = 4;
inline constexpr uint16_t kDisconnectReason_Full = 12;

// The base of the handshake packets: their handlers act only in the connect state the
// handshake has reached, and anything else is one line and an offence.
class KvHandshakePacket : public KvPacket {
public:
    using KvPacket::KvPacket;

protected:
    // -1 for the server on a client, else the client's id.
    int8_t PeerId() const;
    bool InState(uint16_t state, const char* name) const;
};

// A client's game id and version, sent as it enters the info state.
class KvClientInfoPacket : public KvHandshakePacket {
public:
    KvClientInfoPacket(uint8_t gameId, const KvVersion& version);
    KvClientInfoPacket(uint8_t kind, KvCommBuffer* content);

    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);

    uint8_t mGameId = 255;
    KvVersion mVersion;
};

// A client's player record, sent once it was given its slot.
class KvEntryPacket : public KvHandshakePacket {
public:
    // Takes a reference to `record`.
    explicit KvEntryPacket(KvObject* record);
    KvEntryPacket(uint8_t kind, KvCommBuffer* content);
    KvEntryPacket(const KvEntryPacket& other);
    ~KvEntryPacket() override;

    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);

    KvObject* GetRecord() const { return mRecord; }

private:
    KvObject* mRecord = nullptr;
};

// The server's answer to an entry: the slot given to the client.
class KvEntryGrantedPacket : public KvHandshakePacket {
public:
    explicit KvEntryGrantedPacket(int8_t slot);
    KvEntryGrantedPacket(uint8_t kind, KvCommBuffer* content);

    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);

    int8_t mSlot = -6;
};

// The reason a server lets a client go; its low byte travels, sign-extended on arrival.
class KvDisconnectPacket : public KvHandshakePacket {
public:
    explicit KvDisconnectPacket(uint16_t reason);
    KvDisconnectPacket(uint8_t kind, KvCommBuffer* content);

    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);

    uint16_t mReason = 0xFFFF;
};

// A client's password of a kind.
class KvPasswordPacket : public KvHandshakePacket {
public:
    KvPasswordPacket(int8_t kind, const KvString& password);
    KvPasswordPacket(uint8_t kind, KvCommBuffer* content);

    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    // Checked against the joining password whatever kind the client names.
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);

    int8_t mPasswordKind = -1;
    KvString mPassword{""};
};

// The server asks a joining client for a password.
class KvPasswordRequestPacket : public KvHandshakePacket {
public:
    explicit KvPasswordRequestPacket(int8_t passwordKind);
    KvPasswordRequestPacket(uint8_t kind, KvCommBuffer* content);

    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    // A client answers only the joining password's request.
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);

    int8_t mPasswordKind = -1;
};

// The server's versions as the game's client checks them.
class KvGameVersionPacket : public KvVersionPacket {
public:
    using KvVersionPacket::KvVersionPacket;

    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);
};

// What each side of the game takes.
void KvRegisterGameServerPackets(KvPacketDispatcher& endPoint);
void KvRegisterGameClientPackets(KvPacketDispatcher& endPoint);
