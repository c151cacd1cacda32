#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An IPv4 end point, address and port in host byte order.
struct PlatInetAddress {
    uint32_t mHost = 0;
    uint16_t mPort = 0;

    bool operator==(const PlatInetAddress& other) const {
        return mHost == other.mHost && mPort == other.mPort;
    }
};

// Which step of making a socket failed, with the system's error number, so the caller can say
// what went wrong in its own words.
struct PlatSocketFailure {
    enum class Step : uint8_t { None, Create, Option, NonBlocking, Bind, Listen };
    Step mStep = Step::None;
    int mError = 0;

    bool Failed() const { return mStep != Step::None; }
};

// Makes `fd` a non-blocking IPv4 socket of `type` with the socket option `level`/`name` on,
// bound to `bind`. A refused option is the Option step only when it is `required`; on any
// failure the socket is closed and `fd` is -1.
PlatSocketFailure PlatOpenBoundSocket(int& fd, int type, int protocol, int level, int name, bool required,
                                      const PlatInetAddress& bind);

// 127.0.0.1 in host byte order.
inline constexpr uint32_t kPlatLoopbackHost = 0x7F000001u;
// The whole 127.0.0.0/8 block, in host byte order, stays on this machine.
inline constexpr bool PlatIsLoopbackIPv4(uint32_t address) {
    return (address >> 24) == 127;
}

// Dotted text or a host name to its first IPv4 address; false when it names none. A name may
// take a lookup: callers resolve once per address, not per datagram.
bool PlatResolveIPv4(const char* host, uint32_t& address);
// "a.b.c.d".
std::string PlatFormatIPv4(uint32_t address);

// What one receive took. An empty datagram is a datagram: only Nothing means the queue is empty,
// so a reader drains until it sees Nothing or Error.
struct PlatUdpReceive {
    enum class Kind : uint8_t {
        Nothing,  // no datagram waited
        Datagram, // mSize bytes are in the buffer; 0 for an empty datagram
        Cut,      // a datagram larger than the buffer was taken and dropped; mSize is its whole size
        Error,    // the socket is closed or failed
    };
    Kind mKind = Kind::Nothing;
    size_t mSize = 0;
};

// A non-blocking UDP socket: whole datagrams in and out, never a part of one.
class PlatUdpSocket {
public:
    PlatUdpSocket() = default;
    ~PlatUdpSocket();
    PlatUdpSocket(const PlatUdpSocket&) = delete;
    PlatUdpSocket& operator=(const PlatUdpSocket&) = delete;

    // Port 0 takes any free port. False when the socket could not be made or bound.
    bool Open(const PlatInetAddress& bind);
    // As Open, with broadcasts allowed; says which step failed.
    PlatSocketFailure OpenForBroadcast(const PlatInetAddress& bind);
    void Close();
    bool IsOpen() const { return mFd >= 0; }
    // Where it is bound, port included; zeros when closed.
    PlatInetAddress GetLocalAddress() const;

    enum class SendResult : uint8_t { Sent, WouldBlock, Failed };
    // False when the datagram did not leave whole.
    bool SendTo(const PlatInetAddress& to, const uint8_t* data, size_t size);
    // As SendTo, telling a full socket (try the same datagram later) from a failure.
    SendResult TrySendTo(const PlatInetAddress& to, const uint8_t* data, size_t size);
    // Waits at most timeoutMs (0: only looks) for one datagram and takes it. `from` is its
    // sender for a Datagram and for a Cut one. A datagram larger than the buffer is reported Cut,
    // never handed on in part: its tail would read as something else.
    PlatUdpReceive ReceiveFrom(uint8_t* buffer, size_t capacity, PlatInetAddress& from, int32_t timeoutMs);

private:
    int mFd = -1;
};
