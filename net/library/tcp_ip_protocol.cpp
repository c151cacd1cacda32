/*
 * Builds TCP and UDP addresses for one host text and hands them out through a single scratch
 * address. The public makers choose a kind, a port and whether to resolve, then go through MakeOwn
 * for this object's host or MakeOf for the IP of another address. Nearly all results therefore
 * share mScratch: a returned pointer shows the newest address made, so a caller copies one before
 * asking for the next.
 */
#include "net/library/tcp_ip_protocol.h"

#include "net/library/network_startup.h"

KvTcpIpProtocol::KvTcpIpProtocol(bool userFlag) : mUserFlag(userFlag), mHost(KvGetLocalAddress()) {}

KvTcpIpProtocol::KvTcpIpProtocol(const char* host, bool userFlag)
    : mUserFlag(userFlag), mHost(host ? host : "") {}

std::unique_ptr<KvNetProtocol> KvTcpIpProtocol::Clone() const {
    return std::make_unique<KvTcpIpProtocol>(*this);
}

KvAddress* KvTcpIpProtocol::MakeOwn(int32_t kind, uint16_t port, bool resolve) {
    mScratch.Set(kind, mHost.Chars() ? mHost.Chars() : "", port);
    if (resolve) {
        mScratch.Resolve();
    }
    return &mScratch;
}

KvAddress* KvTcpIpProtocol::MakeOf(int32_t kind, const KvAddress& other, bool keepPort) {
    // The IP text and port are copied out before mScratch is written, so `other` may itself be the
    // scratch address from an earlier call.
    const KvString ip = other.GetIPText();
    const uint16_t port = keepPort ? other.GetPort() : 0;
    if (ip.IsEmpty()) {
        mScratch.Clear();
        return &mScratch;
    }
    mScratch.Set(kind, ip.Chars(), port);
    mScratch.Resolve();
    return &mScratch;
}

KvAddress* KvTcpIpProtocol::MakeLocalTcpAddress() {
    return MakeOwn(KvAddress::kTcpIp, 0, true);
}

KvAddress* KvTcpIpProtocol::MakeLocalUdpAddress() {
    return MakeOwn(KvAddress::kUdp, 0, true);
}

KvAddress* KvTcpIpProtocol::MakeTcpAddressOf(const KvAddress& other) {
    return MakeOf(KvAddress::kTcpIp, other, false);
}

KvAddress* KvTcpIpProtocol::MakeUdpAddressOf(const KvAddress& other) {
    return MakeOf(KvAddress::kUdp, other, false);
}

KvAddress* KvTcpIpProtocol::MakeTcpAddressAndPortOf(const KvAddress& other) {
    return MakeOf(KvAddress::kTcpIp, other, true);
}

KvAddress* KvTcpIpProtocol::MakeUdpAddressAndPortOf(const KvAddress& other) {
    return MakeOf(KvAddress::kUdp, other, true);
}

KvAddress* KvTcpIpProtocol::GetDefaultServerAddress() {
    return MakeOwn(KvAddress::kTcpIp, kDefaultServerPort, true);
}

KvAddress* KvTcpIpProtocol::MakeBroadcastAddress(uint16_t port) {
    // Uses the fixed broadcast address instead of mHost, so there is no name to resolve.
    mScratch.Set(KvAddress::kUdp, "255.255.255.255", port);
    return &mScratch;
}

KvAddress* KvTcpIpProtocol::MakeUdpAddress(uint16_t port) {
    return MakeOwn(KvAddress::kUdp, port, false);
}

KvAddress* KvTcpIpProtocol::MakeTcpAddressResolved(uint16_t port) {
    return MakeOwn(KvAddress::kTcpIp, port, true);
}

KvAddress* KvTcpIpProtocol::MakeUdpAddressResolved(uint16_t port) {
    return MakeOwn(KvAddress::kUdp, port, true);
}
