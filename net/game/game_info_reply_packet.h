#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/diagnostics/log_limiter.h"
#include "foundation/strings/string.h"
#include "net/game/server_query.h"
#include "net/library/control_packets.h"

// The game's answer to a ping: the server-information body, then the server's game record as a
// blob (u16 size, the record's u16 class id and its body).
class KvGameInfoReplyPacket : public KvServerInfoPacket {
public:
    // Largest blob a reply may carry: the shared message buffer it passes through.
    static constexpr size_t kMaxBlob = 16384;
    // Longest text of the record a reply may carry; the host list shows them, and nothing a
    // server writes comes near it.
    static constexpr uint32_t kMaxText = 256;

    // Written with `info`, or the state manager's current record when it is null.
    KvGameInfoReplyPacket(uint8_t gameId, const KvVersion& version, const KvVersion& lowest, uint32_t time,
                          KvGameInfoPtr info = nullptr);
    // The record is read only from a server of `gameId`; a damaged or oversized one, one of
    // another class or a text past kMaxText leaves the packet invalid, with one line naming the
    // peer.
    KvGameInfoReplyPacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content, uint8_t gameId);
    KvGameInfoReplyPacket(const KvGameInfoReplyPacket& other);

    // The responder's reply maker: this game's id and versions, the ping's time.
    static std::unique_ptr<KvPacket> MakeReply(uint32_t time);
    // Datagrams only; decodes with this game's id.
    static std::unique_ptr<KvPacket> Create(uint8_t kind, std::unique_ptr<KvAddress> source,
                                            KvCommBuffer* content);
    // This game's id: the rules manager's, 255 without one.
    static uint8_t CurrentGameId();
    // Where the lines about replies peers sent go; the query updates it.
    static KvLogLimiter& GetLogLimiter();

    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    // Hands the record to the query that decoded it.
    void Handle(KvPacketDispatcher* receiver) override;

    const KvString& GetHost() const { return mHost; }
    const KvGameInfo* GetInfo() const { return mInfo.get(); }

private:
    bool ReadInfo(const KvAddress& source, KvCommBuffer& content);

    KvString mHost{""};
    KvGameInfoPtr mInfo;
};
