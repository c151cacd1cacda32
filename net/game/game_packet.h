#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/containers/set.h"
#include "foundation/streams/binary_reader.h"
#include "net/library/packet.h"

class KvBinaryWriter;
class KvCommBuffer;
class KvGameMessage;
class KvPacketDispatcher;

// Packet types of the game; part of the wire format.
inline constexpr uint16_t kPacketType_GameMessage = 3002;
inline constexpr uint16_t kPacketType_ClientInfo = 3003;
inline constexpr uint16_t kPacketType_Entry = 3005;
inline constexpr uint16_t kPacketType_EntryGranted = 3006;
inline constexpr uint16_t kPacketType_Disconnect = 3007;
inline constexpr uint16_t kPacketType_Password = 3008;
inline constexpr uint16_t kPacketType_PasswordRequest = 3009;
inline constexpr uint16_t kPacketType_RoutedMessage = 3010;

inline constexpr uint16_t kClassId_KvGameMessagePacket = 39;
inline constexpr uint16_t kClassId_KvRoutedMessagePacket = 40;

// No framed body is longer.
inline constexpr size_t kKvGamePacketMaxBody = 16384;

// Ends a framed body written in place in `out` (KvCommBuffer::OpenBlob); false, with the body
// taken out again, when it passed the cap or `out` is full.
bool KvCloseBodyBlob(KvCommBuffer& out);
// A reader over the blob of `content`, valid while the content is unchanged, or none when the
// blob is cut short or longer than the cap.
std::optional<KvBinaryReader> KvReadBlob(KvCommBuffer& content, const char* name);

// A packet that carries one counted game message. The sender slot is the packet's kind on
// arrival (a client's id on the server; the server, 255, becomes slot 0). On the server the
// recipient slots are taken from the message when it is set.
class KvGamePacket : public KvPacket {
public:
    static constexpr int32_t kMaxSlots = 36;

    explicit KvGamePacket(uint16_t type);
    KvGamePacket(uint8_t kind, KvCommBuffer* content);
    KvGamePacket(const KvGamePacket& other);
    ~KvGamePacket() override;

    // The type, then the body written by WriteBody as a blob.
    bool Write(KvCommBuffer& out) const override;
    // Delivers the message locally when the sender is connected and may send its id.
    void Handle(KvPacketDispatcher* receiver) override;

    virtual void SetMessage(KvGameMessage* message);
    virtual bool IsUnreliable() const { return false; }
    // False where the body has no time and the message is stamped when it is read.
    virtual bool CarriesTime() const { return true; }
    float GetMessageTime() const;
    KvGameMessage* GetMessage() const { return mMessage; }
    uint8_t GetSourceSlot() const { return mSourceSlot; }
    const KvSet<int8_t>& GetRecipients() const { return mRecipients ? *mRecipients : NoRecipients(); }

    // A journal holds the bodies alone; played back, a message reaches this machine only, as the
    // server's, since the peers it was meant for are not there.
    void WriteJournalBody(KvBinaryWriter& out) const { WriteBody(out); }
    bool ReadJournalBody(KvBinaryReader& in);
    void DeliverFromJournal();

protected:
    // Decoding constructors call it once the base is built.
    void ReadFramedBody(KvCommBuffer* content);
    virtual void WriteBody(KvBinaryWriter& out) const = 0;
    // Builds the message; false when the body is damaged.
    virtual bool ReadBody(KvBinaryReader& in) = 0;
    // A framed body fills its reader, so bytes left over are damage; in a journal the next
    // record follows.
    bool BodyFillsReader() const { return mReadingJournal == 0; }
    // The id the handshake speaks of: -1 for the server on a client.
    int8_t PeerId() const;
    // One line and an offence when the peer is not connected, or when `from`, the slot the
    // message comes from (0 the server), may not send its id.
    bool MayDeliver(const char* name) const;
    bool MayDeliver(const char* name, int8_t from) const;
    void DeliverLocally();

    KvGameMessage* mMessage = nullptr;
    uint8_t mSourceSlot = 0;
    // Made only where a server sets a message: a packet decoded, or set on a client, never has
    // recipients, and an empty tree cost its making and unmaking on every packet.
    std::optional<KvSet<int8_t>> mRecipients;

private:
    static const KvSet<int8_t>& NoRecipients();

    uint8_t mReadingJournal = 0;
};

// Any message in its own stream form.
class KvGameMessagePacket : public KvGamePacket {
public:
    KvGameMessagePacket();
    KvGameMessagePacket(uint8_t kind, KvCommBuffer* content);
    KvGameMessagePacket(const KvGameMessagePacket& other) = default;

    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);

protected:
    void WriteBody(KvBinaryWriter& out) const override;
    bool ReadBody(KvBinaryReader& in) override;
};

// A message for more than the server: its recipient mask travels before it, and the receiver
// delivers its own part and sends the rest on.
class KvRoutedMessagePacket : public KvGamePacket {
public:
    KvRoutedMessagePacket();
    KvRoutedMessagePacket(uint8_t kind, KvCommBuffer* content);
    KvRoutedMessagePacket(const KvRoutedMessagePacket& other) = default;

    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;
    static void Register(KvPacketDispatcher& endPoint);

protected:
    void WriteBody(KvBinaryWriter& out) const override;
    bool ReadBody(KvBinaryReader& in) override;
};
