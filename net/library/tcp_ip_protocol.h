#pragma once

#include <cstdint>
#include <memory>

#include "foundation/strings/string.h"
#include "net/library/net_protocol.h"

// TCP/IP and UDP addresses of one host: this machine's local address, or a host text given.
class KvTcpIpProtocol : public KvNetProtocol {
public:
    static constexpr int32_t kProtocolId = 1;
    static constexpr uint16_t kDefaultServerPort = 2349;

    // This machine, by its local address.
    explicit KvTcpIpProtocol(bool userFlag);
    // A null host gives an empty one.
    KvTcpIpProtocol(const char* host, bool userFlag);

    std::unique_ptr<KvNetProtocol> Clone() const override;
    int32_t GetProtocolId() const override { return kProtocolId; }
    bool GetUserFlag() const override { return mUserFlag; }
    const KvString& GetHost() const { return mHost; }

    // Port 0, resolved.
    KvAddress* MakeLocalTcpAddress() override;
    KvAddress* MakeLocalUdpAddress() override;
    // The other address's IP, port 0; uninitialised when it does not resolve.
    KvAddress* MakeTcpAddressOf(const KvAddress& other) override;
    KvAddress* MakeUdpAddressOf(const KvAddress& other) override;
    // The other address's IP and port; uninitialised when it does not resolve.
    KvAddress* MakeTcpAddressAndPortOf(const KvAddress& other) override;
    KvAddress* MakeUdpAddressAndPortOf(const KvAddress& other) override;
    KvAddress* GetDefaultServerAddress() override;

    KvAddress* MakeBroadcastAddress(uint16_t port);
    KvAddress* MakeUdpAddress(uint16_t port);
    KvAddress* MakeTcpAddressResolved(uint16_t port);
    KvAddress* MakeUdpAddressResolved(uint16_t port);

private:
    KvAddress* MakeOwn(int32_t kind, uint16_t port, bool resolve);
    KvAddress* MakeOf(int32_t kind, const KvAddress& other, bool keepPort);

    bool mUserFlag;
    KvString mHost;
};
