#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sockets/udp_socket.h"

// What one operation on a TCP socket came to. Nothing here waits unless asked to.
enum class PlatTcpResult : uint8_t {
    Done,       // the bytes moved (or the socket was accepted)
    WouldBlock, // nothing can move now; try again later
    InProgress, // the connection is still being made
    Connected,  // the connection is made
    Refused,    // nobody listens there, or the peer could not be reached
    Closed,     // the peer closed or reset the connection
    Error,      // the socket is not open or failed otherwise
};

struct PlatTcpTransfer {
    PlatTcpResult mResult = PlatTcpResult::Error;
    size_t mBytes = 0;
};

// A non-blocking TCP connection, Nagle off: the game's packets are small and go at once.
class PlatTcpSocket {
public:
    PlatTcpSocket() = default;
    ~PlatTcpSocket();
    PlatTcpSocket(const PlatTcpSocket&) = delete;
    PlatTcpSocket& operator=(const PlatTcpSocket&) = delete;
    PlatTcpSocket(PlatTcpSocket&& other) noexcept;
    PlatTcpSocket& operator=(PlatTcpSocket&& other) noexcept;

    // Starts a connection: InProgress, Connected at once, Refused or Error.
    PlatTcpResult Connect(const PlatInetAddress& to);
    // A socket of its own, bound to `bind` before it connects; says which step failed.
    PlatSocketFailure OpenBound(const PlatInetAddress& bind);
    // Connect on a socket made by OpenBound; a failure leaves it open for the caller to close.
    PlatTcpResult StartConnect(const PlatInetAddress& to);
    // How a connection started by Connect stands, waiting at most waitMs (0: only looks).
    PlatTcpResult CheckConnect(int32_t waitMs);
    void Close();
    bool IsOpen() const { return mFd >= 0; }

    // As much of the bytes as the socket takes now. A peer that has gone is Closed, never a
    // signal.
    PlatTcpTransfer Send(const uint8_t* data, size_t size);
    // What has arrived, waiting at most waitMs (0: only looks). Closed once the peer has closed.
    PlatTcpTransfer Receive(uint8_t* buffer, size_t capacity, int32_t waitMs);

    PlatInetAddress GetLocalAddress() const;
    PlatInetAddress GetPeerAddress() const;

    // Marks which sockets have bytes, an end or a failure waiting, in one look for all of them:
    // a server with many quiet connections then pays one system call a frame, not one each. A
    // closed socket, or every socket when the look fails, counts as readable, so its next read
    // finds out.
    static void LookReadable(const PlatTcpSocket* const* sockets, size_t count, bool* readable);

private:
    friend class PlatTcpListener;
    explicit PlatTcpSocket(int fd) : mFd(fd) {}

    int mFd = -1;
};

// A non-blocking listening TCP socket.
class PlatTcpListener {
public:
    PlatTcpListener() = default;
    ~PlatTcpListener();
    PlatTcpListener(const PlatTcpListener&) = delete;
    PlatTcpListener& operator=(const PlatTcpListener&) = delete;

    // Port 0 takes any free port. False when the socket could not be made, bound or listen.
    bool Open(const PlatInetAddress& bind);
    // As Open with the given backlog; says which step failed.
    PlatSocketFailure OpenListening(const PlatInetAddress& bind, int backlog);
    void Close();
    bool IsOpen() const { return mFd >= 0; }
    PlatInetAddress GetLocalAddress() const;

    // One waiting connection into `out` (Done), WouldBlock when none waits, or Error. Waits at
    // most waitMs (0: only looks).
    PlatTcpResult Accept(PlatTcpSocket& out, int32_t waitMs);

private:
    int mFd = -1;
};
