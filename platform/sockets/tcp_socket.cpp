/*
 * Runs IPv4 TCP connections and listeners on non-blocking descriptors. An outgoing connection is
 * started, then checked until it is made or refused; an incoming one is taken by the listener and
 * handed over as a socket that owns its descriptor. Sends and reads then report moved bytes, a
 * full or empty socket, or a gone peer through one result type. Waiting is left to poll, with a
 * limit given by the caller. A descriptor of -1 means closed throughout.
 */
#include "platform/sockets/tcp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in TcpSockAddr(const PlatInetAddress& address) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = htonl(address.mHost);
    out.sin_port = htons(address.mPort);
    return out;
}

// Asks the system for one end of the connection; a closed descriptor or a failed call, such as
// asking for the peer before there is one, gives a default address.
PlatInetAddress TcpName(int fd, bool peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    sockaddr* name = reinterpret_cast<sockaddr*>(&address);
    if (fd < 0 || (peer ? getpeername(fd, name, &length) : getsockname(fd, name, &length)) != 0) {
        return PlatInetAddress{};
    }
    return PlatInetAddress{ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

// 0 when nothing is ready within waitMs, below 0 on failure.
int TcpWait(int fd, short events, int32_t waitMs, short& revents) {
    pollfd wait{fd, events, 0};
    int ready = 0;
    do {
        // A negative wait would make poll wait without end, so it is taken as 0. After a signal
        // the full wait starts again, so signals can stretch the total beyond waitMs.
        ready = poll(&wait, 1, waitMs < 0 ? 0 : waitMs);
    } while (ready < 0 && errno == EINTR);
    revents = wait.revents;
    return ready;
}

// Errors that mean the connection is over rather than that the call failed. ENOTCONN is among
// them, so a read on an open socket that never connected is Closed too.
bool TcpIsGone(int error) {
    return error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == ESHUTDOWN;
}

bool TcpIsRefused(int error) {
    return error == ECONNREFUSED || error == ENETUNREACH || error == EHOSTUNREACH || error == ETIMEDOUT;
}

void TcpNoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

PlatTcpSocket::~PlatTcpSocket() {
    Close();
}

// The source gives up its descriptor, or both destructors would close the same number, which may
// by then belong to something else.
PlatTcpSocket::PlatTcpSocket(PlatTcpSocket&& other) noexcept : mFd(other.mFd) {
    other.mFd = -1;
}

PlatTcpSocket& PlatTcpSocket::operator=(PlatTcpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        mFd = other.mFd;
        other.mFd = -1;
    }
    return *this;
}

PlatTcpResult PlatTcpSocket::Connect(const PlatInetAddress& to) {
    Close();
    mFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (mFd < 0) {
        return PlatTcpResult::Error;
    }
    TcpNoDelay(mFd);
    const PlatTcpResult result = StartConnect(to);
    // A failed start leaves the socket closed, unlike StartConnect by itself; InProgress keeps it
    // open for CheckConnect.
    if (result == PlatTcpResult::Refused || result == PlatTcpResult::Error) {
        Close();
    }
    return result;
}

PlatSocketFailure PlatTcpSocket::OpenBound(const PlatInetAddress& bind) {
    Close();
    // TCP_NODELAY is required here, so failing to set it fails the open, whereas Connect ignores
    // that failure.
    return PlatOpenBoundSocket(mFd, SOCK_STREAM, IPPROTO_TCP, IPPROTO_TCP, TCP_NODELAY, true, bind);
}

PlatTcpResult PlatTcpSocket::StartConnect(const PlatInetAddress& to) {
    if (mFd < 0) {
        return PlatTcpResult::Error;
    }
    const sockaddr_in address = TcpSockAddr(to);
    int result = 0;
    do {
        result = connect(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return PlatTcpResult::Connected;
    }
    if (errno == EINPROGRESS) {
        return PlatTcpResult::InProgress;
    }
    return TcpIsRefused(errno) ? PlatTcpResult::Refused : PlatTcpResult::Error;
}

PlatTcpResult PlatTcpSocket::CheckConnect(int32_t waitMs) {
    if (mFd < 0) {
        return PlatTcpResult::Error;
    }
    short revents = 0;
    // A socket becomes writable when the attempt ends, whether it succeeded or failed, so the
    // outcome has to be read from SO_ERROR afterwards.
    const int ready = TcpWait(mFd, POLLOUT, waitMs, revents);
    if (ready < 0) {
        return PlatTcpResult::Error;
    }
    if (ready == 0) {
        return PlatTcpResult::InProgress;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a refusal is told once and the caller must act on that
    // answer.
    if (getsockopt(mFd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return PlatTcpResult::Error;
    }
    if (error == 0) {
        return PlatTcpResult::Connected;
    }
    return TcpIsRefused(error) ? PlatTcpResult::Refused : PlatTcpResult::Error;
}

void PlatTcpSocket::Close() {
    if (mFd >= 0) {
        close(mFd);
        // Reset so that closing again, or the destructor, does nothing.
        mFd = -1;
    }
}

PlatTcpTransfer PlatTcpSocket::Send(const uint8_t* data, size_t size) {
    if (mFd < 0) {
        return {PlatTcpResult::Error, 0};
    }
    ssize_t sent = -1;
    do {
        // A peer that has closed must not raise SIGPIPE and end the game.
        sent = send(mFd, data, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0) {
        // The count may be less than size; the caller still has to send the rest, from data +
        // mBytes on.
        return {PlatTcpResult::Done, static_cast<size_t>(sent)};
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        return {PlatTcpResult::WouldBlock, 0};
    }
    return {TcpIsGone(errno) ? PlatTcpResult::Closed : PlatTcpResult::Error, 0};
}

void PlatTcpSocket::LookReadable(const PlatTcpSocket* const* sockets, size_t count, bool* readable) {
    // Works in batches on the stack, without allocating: 130 sockets take three polls, of 64, 64
    // and 2.
    constexpr size_t kBatch = 64;
    for (size_t first = 0; first < count; first += kBatch) {
        const size_t n = count - first < kBatch ? count - first : kBatch;
        pollfd waits[kBatch];
        for (size_t i = 0; i < n; ++i) {
            // poll skips a negative descriptor, so null and closed sockets keep their place in the
            // array without disturbing the others.
            waits[i] = pollfd{sockets[first + i] ? sockets[first + i]->mFd : -1, POLLIN, 0};
        }
        int ready = 0;
        do {
            ready = poll(waits, static_cast<nfds_t>(n), 0);
        } while (ready < 0 && errno == EINTR);
        for (size_t i = 0; i < n; ++i) {
            // revents also carries hang-ups and errors that were not asked for, so any bit counts,
            // not just POLLIN.
            readable[first + i] = ready < 0 || waits[i].fd < 0 || waits[i].revents != 0;
        }
    }
}

PlatTcpTransfer PlatTcpSocket::Receive(uint8_t* buffer, size_t capacity, int32_t waitMs) {
    if (mFd < 0) {
        return {PlatTcpResult::Error, 0};
    }
    // The socket does not block, so a read that only looks is the read itself: a look first cost
    // a second system call for every read that found bytes. An empty read still looks first, as
    // recv of nothing answers 0 whether bytes wait or not.
    if (waitMs > 0 || capacity == 0) {
        short revents = 0;
        const int ready = TcpWait(mFd, POLLIN, waitMs, revents);
        if (ready < 0) {
            return {PlatTcpResult::Error, 0};
        }
        if (ready == 0) {
            return {PlatTcpResult::WouldBlock, 0};
        }
    }
    ssize_t received = -1;
    do {
        received = recv(mFd, buffer, capacity, 0);
    } while (received < 0 && errno == EINTR);
    if (received > 0) {
        return {PlatTcpResult::Done, static_cast<size_t>(received)};
    }
    if (received == 0) {
        // Reading 0 bytes into real space is the peer's orderly end; with no capacity it says
        // nothing about the peer.
        return {capacity == 0 ? PlatTcpResult::Done : PlatTcpResult::Closed, 0};
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        return {PlatTcpResult::WouldBlock, 0};
    }
    return {TcpIsGone(errno) ? PlatTcpResult::Closed : PlatTcpResult::Error, 0};
}

PlatInetAddress PlatTcpSocket::GetLocalAddress() const {
    return TcpName(mFd, false);
}

PlatInetAddress PlatTcpSocket::GetPeerAddress() const {
    return TcpName(mFd, true);
}

PlatTcpListener::~PlatTcpListener() {
    Close();
}

bool PlatTcpListener::Open(const PlatInetAddress& bind) {
    Close();
    mFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (mFd < 0) {
        return false;
    }
    // A restarted server takes its port back while old connections linger in TIME_WAIT.
    const int on = 1;
    setsockopt(mFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = TcpSockAddr(bind);
    if (::bind(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(mFd, SOMAXCONN) != 0) {
        Close();
        return false;
    }
    return true;
}

// Reports the step and errno of the failure. Reuse of the port is passed as not required, so
// failing to set it does not stop the open.
PlatSocketFailure PlatTcpListener::OpenListening(const PlatInetAddress& bind, int backlog) {
    Close();
    // A restarted server takes its port back while old connections linger in TIME_WAIT.
    PlatSocketFailure failure =
        PlatOpenBoundSocket(mFd, SOCK_STREAM, IPPROTO_TCP, SOL_SOCKET, SO_REUSEADDR, false, bind);
    if (!failure.Failed() && listen(mFd, backlog) != 0) {
        // errno is saved before Close, which may change it.
        failure = {PlatSocketFailure::Step::Listen, errno};
        Close();
    }
    return failure;
}

void PlatTcpListener::Close() {
    if (mFd >= 0) {
        close(mFd);
        mFd = -1;
    }
}

PlatInetAddress PlatTcpListener::GetLocalAddress() const {
    return TcpName(mFd, false);
}

PlatTcpResult PlatTcpListener::Accept(PlatTcpSocket& out, int32_t waitMs) {
    if (mFd < 0) {
        return PlatTcpResult::Error;
    }
    short revents = 0;
    const int ready = TcpWait(mFd, POLLIN, waitMs, revents);
    if (ready < 0) {
        return PlatTcpResult::Error;
    }
    if (ready == 0) {
        return PlatTcpResult::WouldBlock;
    }
    int fd = -1;
    do {
        // The flags are given again because on Linux an accepted socket does not inherit
        // non-blocking mode from its listener.
        fd = accept4(mFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A connection reset before it was taken leaves nothing to accept.
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED ? PlatTcpResult::WouldBlock
                                                                                : PlatTcpResult::Error;
    }
    TcpNoDelay(fd);
    // The move assignment closes any connection `out` still held.
    out = PlatTcpSocket(fd);
    return PlatTcpResult::Done;
}
