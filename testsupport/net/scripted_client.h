#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "net/library/client.h"
#include "net/library/packet.h"
#include "net/library/server.h"

// A test's own packet: a u32 value, by stream or datagram. What reaches an end point that
// registered it is noted there through TsNoteValue.
class TsValuePacket : public KvPacket {
public:
    static constexpr uint16_t kType = 600;

    explicit TsValuePacket(uint32_t value);
    TsValuePacket(uint8_t kind, KvCommBuffer* content);
    TsValuePacket(std::unique_ptr<KvAddress> source, KvCommBuffer* content);

    static std::unique_ptr<KvPacket> Create(uint8_t kind, std::unique_ptr<KvAddress> source,
                                            KvCommBuffer* content);
    bool Write(KvCommBuffer& out) const override;
    std::unique_ptr<KvPacket> Clone() const override;
    void Handle(KvPacketDispatcher* receiver) override;

    uint32_t mValue = 0;
};

// What an end point heard: a value and the kind it came with.
struct TsHeardValue {
    uint32_t mValue;
    uint8_t mKind;
};

// A scripted peer for tests and benchmarks: a real client whose hooks and received values are
// recorded.
class TsScriptedClient : public KvClient {
public:
    explicit TsScriptedClient(const KvNetProtocol& protocol);

    void OnConnected(int8_t id) override { mConnected.push_back(id); }
    void OnDisconnected(int8_t id) override { mDisconnected.push_back(id); }
    bool OnConnectFailed(int32_t reason) override {
        mFailed.push_back(reason);
        return false;
    }

    std::vector<int8_t> mConnected;
    std::vector<int8_t> mDisconnected;
    std::vector<int32_t> mFailed;
    std::vector<TsHeardValue> mHeard;
};

// A server whose hooks and received values are recorded.
class TsRecordingServer : public KvServer {
public:
    explicit TsRecordingServer(const KvNetProtocol& protocol);

    void OnConnected(int8_t id) override { mConnected.push_back(id); }
    void OnDisconnected(int8_t id) override { mDisconnected.push_back(id); }

    std::vector<int8_t> mConnected;
    std::vector<int8_t> mDisconnected;
    std::vector<TsHeardValue> mHeard;
};
