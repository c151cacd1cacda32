#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "foundation/strings/string.h"
#include "platform/sockets/udp_socket.h"

class KvCommBuffer;

// One end point of the network library: the kind of connection, the host (a name or a dotted
// number) and the port. The host stays text until something needs the IP; Resolve keeps it.
class KvAddress {
public:
    static constexpr int32_t kUninitialised = 0;
    static constexpr int32_t kTcpIp = 1;
    static constexpr int32_t kUdp = 2;

    KvAddress() = default;
    KvAddress(int32_t kind, const char* host, uint16_t port) { Set(kind, host, port); }
    KvAddress(const KvAddress& other) { CopyFrom(other); }
    KvAddress& operator=(const KvAddress& other);
    virtual ~KvAddress() = default;

    // Only kinds 1 and 2 with a host; anything else leaves the address uninitialised.
    bool Set(int32_t kind, const char* host, uint16_t port);
    bool CopyFrom(const KvAddress& other);
    void Clear();
    int IsValid() const { return mKind == kTcpIp || mKind == kUdp ? 1 : 0; }

    int32_t GetKind() const { return mKind; }
    uint16_t GetPort() const { return mPort; }
    bool IsResolved() const { return mResolved; }
    // The display text when there is one, else the host; null when uninitialised.
    const char* GetHostText() const;
    // The dotted IP; empty when the address is invalid or does not resolve.
    KvString GetIPText() const;

    // The IP in network byte order. A host read from a peer resolves only as a dotted number:
    // a name it chose would stall the frame in a look-up.
    bool GetIP(uint32_t& ip) const;
    // Keeps the IP once found. True for an invalid address, which has nothing to resolve.
    bool Resolve();

    bool SetFromSockAddr(int32_t kind, const PlatInetAddress& address);
    bool ToSockAddr(PlatInetAddress& out) const;
    // As ToSockAddr, and keeps the IP it found.
    bool ToSockAddrCaching(PlatInetAddress& out);

    // A zero port matches any port.
    bool operator==(const KvAddress& other) const;
    bool operator!=(const KvAddress& other) const { return !(*this == other); }
    bool operator<(const KvAddress& other) const;
    bool operator>(const KvAddress& other) const { return other < *this; }
    // The same machine, whatever the kinds and ports.
    static bool SameHost(const KvAddress& a, const KvAddress& b);

    void ToString(KvString& out) const;

    bool Write(KvCommBuffer& out) const;
    // Any failure leaves the address cleared.
    bool Read(KvCommBuffer& in);

private:
    const char* HostChars() const;

    int32_t mKind = kUninitialised;
    KvString mHost;
    KvString mDisplay;
    bool mHasDisplay = false;
    bool mResolved = false;
    bool mIpKnown = false;
    // The host came from a peer.
    bool mPeerHost = false;
    uint16_t mPort = 0;
    uint32_t mIp = 0;
};

std::ostream& operator<<(std::ostream& out, const KvAddress& address);

// "host:port" of a peer, for the lines it causes.
std::string KvPeerText(const KvAddress& address);
// The host of a peer alone: what its budgets of lines, joins and tries are kept by, since a peer
// can take a new port whenever it likes.
std::string KvPeerHost(const KvAddress& address);
