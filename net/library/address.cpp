/*
 * Holds one network end point as text and turns it into an IP when one is asked for. Comparisons,
 * socket conversion and the IP text go through GetIP, which answers from the kept IP, then from a
 * dotted number, then from a name look-up. The kept IP stays in network byte order while the Plat
 * calls work in host order, so each crossing converts. An address filled by Read carries a peer
 * mark that bars the look-up and travels with copies.
 */
#include "net/library/address.h"

#include <arpa/inet.h>
#include <cstring>
#include <ostream>
#include <string>

#include "foundation/streams/binary_reader.h"
#include "net/library/comm_buffer.h"
#include "platform/sockets/host_query.h"

namespace {

constexpr uint32_t kAddressAllOnes = 0xFFFFFFFFu;

// The stored IP is in network order; on the wire its four bytes follow in dotted order.
uint32_t AddressWireValue(uint32_t ip) {
    uint8_t bytes[4];
    std::memcpy(bytes, &ip, 4);
    return KvLoadLE<uint32_t>(bytes);
}

uint32_t AddressFromWire(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    uint32_t ip = 0;
    std::memcpy(&ip, bytes, 4);
    return ip;
}

} // namespace

KvAddress& KvAddress::operator=(const KvAddress& other) {
    if (this != &other) {
        CopyFrom(other);
    }
    return *this;
}

bool KvAddress::Set(int32_t kind, const char* host, uint16_t port) {
    // Clearing first drops the old IP, display text and peer mark, which belonged to the old host.
    // The host argument must therefore not point into this object's own text.
    Clear();
    if ((kind != kTcpIp && kind != kUdp) || !host) {
        return false;
    }
    mKind = kind;
    mHost = KvString(host);
    mPort = port;
    return true;
}

bool KvAddress::CopyFrom(const KvAddress& other) {
    // Set clears this object before it reads the source, so a self-copy would lose the host.
    if (this == &other) {
        return true;
    }
    if (other.mKind == kUninitialised) {
        Clear();
        return true;
    }
    if (!Set(other.mKind, other.HostChars(), other.mPort)) {
        return false;
    }
    // These follow Set, which resets them. Without the peer mark a copy could look up a name that
    // its source may not.
    mIpKnown = other.mIpKnown;
    mIp = other.mIpKnown ? other.mIp : 0;
    mResolved = other.mResolved;
    mPeerHost = other.mPeerHost;
    if (other.mResolved && other.mHasDisplay) {
        mDisplay = other.mDisplay;
        mHasDisplay = true;
    }
    return true;
}

void KvAddress::Clear() {
    mKind = kUninitialised;
    mHost = KvString();
    mDisplay = KvString();
    mHasDisplay = false;
    mResolved = false;
    mIpKnown = false;
    mPeerHost = false;
    mPort = 0;
    mIp = 0;
}

const char* KvAddress::HostChars() const {
    return mHost.Chars() ? mHost.Chars() : "";
}

const char* KvAddress::GetHostText() const {
    if (!IsValid()) {
        return nullptr;
    }
    if (mHasDisplay) {
        return mDisplay.Chars() ? mDisplay.Chars() : "";
    }
    return HostChars();
}

KvString KvAddress::GetIPText() const {
    uint32_t ip = 0;
    if (!IsValid() || !GetIP(ip)) {
        return KvString();
    }
    return KvString(PlatFormatIPv4(ntohl(ip)).c_str());
}

bool KvAddress::GetIP(uint32_t& ip) const {
    if (!IsValid()) {
        return false;
    }
    if (mIpKnown) {
        ip = mIp;
        return true;
    }
    const char* host = HostChars();
    // The broadcast address is the one dotted number the parser's failure value hides.
    if (std::strcmp(host, "255.255.255.255") == 0) {
        ip = kAddressAllOnes;
        return true;
    }
    uint32_t found = 0;
    if (PlatParseDottedIPv4(host, found)) {
        ip = htonl(found);
        return ip != kAddressAllOnes;
    }
    // Nothing is kept here, so a name is looked up again at each call until Resolve or
    // ToSockAddrCaching stores the IP.
    if (mPeerHost || !PlatResolveIPv4(host, found)) {
        return false;
    }
    ip = htonl(found);
    return ip != kAddressAllOnes;
}

bool KvAddress::Resolve() {
    if (!IsValid()) {
        return true;
    }
    uint32_t ip = 0;
    if (!GetIP(ip)) {
        return false;
    }
    mIp = ip;
    mIpKnown = true;
    mResolved = true;
    return true;
}

bool KvAddress::SetFromSockAddr(int32_t kind, const PlatInetAddress& address) {
    if (!Set(kind, PlatFormatIPv4(address.mHost).c_str(), address.mPort)) {
        return false;
    }
    // The socket's IP is kept at once, so GetIP need not parse the text; mResolved stays false.
    mIp = htonl(address.mHost);
    mIpKnown = true;
    return true;
}

bool KvAddress::ToSockAddr(PlatInetAddress& out) const {
    uint32_t ip = 0;
    if (!GetIP(ip)) {
        return false;
    }
    out = PlatInetAddress{ntohl(ip), mPort};
    return true;
}

bool KvAddress::ToSockAddrCaching(PlatInetAddress& out) {
    if (!ToSockAddr(out)) {
        return false;
    }
    if (!mIpKnown) {
        mIp = htonl(out.mHost);
        mIpKnown = true;
    }
    return true;
}

// Compares kind, then port, then IP, and falls back to the text when either side has no IP. A name
// and a dotted number that give the same IP are equal.
bool KvAddress::operator==(const KvAddress& other) const {
    if (mKind != other.mKind) {
        return false;
    }
    if (mKind == kUninitialised) {
        return true;
    }
    if (!IsValid()) {
        return false;
    }
    if (mPort != 0 && other.mPort != 0 && mPort != other.mPort) {
        return false;
    }
    uint32_t mine = 0;
    uint32_t theirs = 0;
    if (GetIP(mine) && other.GetIP(theirs)) {
        return mine == theirs;
    }
    return std::strcmp(HostChars(), other.HostChars()) == 0;
}

// Orders by kind (uninitialised, TCP/IP, UDP), then by port when both are non-zero, then puts
// hosts with an IP before those without, then goes by IP and last by text.
bool KvAddress::operator<(const KvAddress& other) const {
    if (mKind != other.mKind) {
        if (mKind == kUninitialised) {
            return true;
        }
        return mKind == kTcpIp && other.mKind == kUdp;
    }
    if (!IsValid()) {
        return false;
    }
    if (mPort != 0 && other.mPort != 0 && mPort != other.mPort) {
        return mPort < other.mPort;
    }
    uint32_t mine = 0;
    uint32_t theirs = 0;
    const bool mineResolves = GetIP(mine);
    const bool theirsResolve = other.GetIP(theirs);
    if (!mineResolves) {
        return false;
    }
    if (!theirsResolve) {
        return true;
    }
    if (mine != theirs) {
        return mine < theirs;
    }
    return std::strcmp(HostChars(), other.HostChars()) < 0;
}

// Two uninitialised addresses are equal under == but are not the same host here.
bool KvAddress::SameHost(const KvAddress& a, const KvAddress& b) {
    if (!a.IsValid() || !b.IsValid()) {
        return false;
    }
    uint32_t first = 0;
    uint32_t second = 0;
    if (a.GetIP(first) && b.GetIP(second)) {
        return first == second;
    }
    return std::strcmp(a.HostChars(), b.HostChars()) == 0;
}

void KvAddress::ToString(KvString& out) const {
    std::string text;
    if (mKind == kTcpIp || mKind == kUdp) {
        text = mKind == kTcpIp ? "TCP/IP address of " : "UDP address of ";
        text += GetHostText();
        text += " Port ";
        text += std::to_string(mPort);
    } else if (mKind == kUninitialised) {
        text = "Uninitialized KvAddress";
    } else {
        text = "Illegal KvAddress";
    }
    out = KvString(text.c_str());
}

std::ostream& operator<<(std::ostream& out, const KvAddress& address) {
    KvString text;
    address.ToString(text);
    return out << (text.Chars() ? text.Chars() : "");
}

bool KvAddress::Write(KvCommBuffer& out) const {
    if (!out.WriteU8(static_cast<uint8_t>(mKind))) {
        return false;
    }
    if (mKind == kUninitialised) {
        return true;
    }
    if (!IsValid()) {
        return false;
    }
    // Optional fields follow a flag byte: the IP is sent when known, the display text when the
    // address is resolved and has one. The chain stops at the first failed write and does not take
    // back the earlier fields.
    const bool display = mResolved && mHasDisplay;
    return out.WriteString(HostChars()) && out.WriteU16(mPort) && out.WriteU8(mIpKnown ? 1 : 0) &&
           (!mIpKnown || out.WriteU32(AddressWireValue(mIp))) && out.WriteU8(mResolved ? 1 : 0) &&
           out.WriteU8(display ? 1 : 0) && (!display || out.WriteKvString(mDisplay));
}

bool KvAddress::Read(KvCommBuffer& in) {
    Clear();
    uint8_t kind = 0;
    if (!in.ReadU8(&kind)) {
        return false;
    }
    if (kind == kUninitialised) {
        return true;
    }
    std::string host;
    std::string display;
    uint16_t port = 0;
    uint8_t ipKnown = 0;
    uint32_t ip = 0;
    uint8_t resolved = 0;
    uint8_t hasDisplay = 0;
    // The order must match Write. The kind is tested first, so 3 or more fails before anything
    // else is read.
    const bool read = kind <= kUdp && in.ReadString(&host) && in.ReadU16(&port) && in.ReadBool(&ipKnown) &&
                      (!ipKnown || in.ReadU32(&ip)) && in.ReadBool(&resolved) && in.ReadBool(&hasDisplay) &&
                      (!hasDisplay || in.ReadString(&display));
    if (!read || !Set(kind, host.c_str(), port)) {
        Clear();
        return false;
    }
    // Set clears the mark, so it goes on afterwards. A peer's name that was sent with its IP still
    // answers GetIP, from the kept value.
    mPeerHost = true;
    mIpKnown = ipKnown != 0;
    mIp = mIpKnown ? AddressFromWire(ip) : 0;
    mResolved = resolved != 0;
    if (hasDisplay) {
        mDisplay = KvString(display.c_str());
        mHasDisplay = true;
    }
    return true;
}

std::string KvPeerHost(const KvAddress& address) {
    const char* host = address.GetHostText();
    return host ? host : "";
}

// An uninitialised address gives ":0".
std::string KvPeerText(const KvAddress& address) {
    const char* host = address.GetHostText();
    return std::string(host ? host : "") + ":" + std::to_string(address.GetPort());
}
