#pragma once

#include <cstdint>
#include <memory>

#include "net/library/address.h"

// A family of addresses the network library can reach. Every address maker writes the one
// scratch address and returns it; the next call overwrites it, so callers copy the result.
class KvNetProtocol {
public:
    KvNetProtocol() = default;
    KvNetProtocol(const KvNetProtocol&) = default;
    KvNetProtocol& operator=(const KvNetProtocol&) = default;
    virtual ~KvNetProtocol() = default;

    virtual std::unique_ptr<KvNetProtocol> Clone() const = 0;
    bool SameProtocol(const KvNetProtocol& other) const { return GetProtocolId() == other.GetProtocolId(); }
    virtual int32_t GetProtocolId() const = 0;
    virtual bool HasGroupChannel() const { return false; }
    virtual bool GetUserFlag() const { return false; }

    virtual KvAddress* MakeLocalTcpAddress() { return &mScratch; }
    virtual KvAddress* MakeLocalUdpAddress() { return &mScratch; }
    virtual KvAddress* MakeTcpAddressOf(const KvAddress&) { return &mScratch; }
    virtual KvAddress* MakeUdpAddressOf(const KvAddress&) { return &mScratch; }
    virtual KvAddress* MakeTcpAddressAndPortOf(const KvAddress&) { return &mScratch; }
    virtual KvAddress* MakeUdpAddressAndPortOf(const KvAddress&) { return &mScratch; }
    KvAddress* GetAddress() { return &mScratch; }
    virtual KvAddress* GetDefaultServerAddress() { return &mScratch; }

protected:
    KvAddress mScratch;
};
