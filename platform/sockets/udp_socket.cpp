/*
 * Carries IPv4 datagrams over a non-blocking socket, resolves host names and formats addresses as
 * text. Addresses stay in host byte order in PlatInetAddress and are swapped only where they enter
 * or leave a system structure. A socket is opened plainly or for broadcast, then sends and
 * receives one datagram a call, telling a busy or empty socket from a failed one. The bound-socket
 * opener also serves the TCP classes, which is why type, protocol and option are its parameters.
 */
#include "platform/sockets/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in UdpSockAddr(const PlatInetAddress& address) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = htonl(address.mHost);
    out.sin_port = htons(address.mPort);
    return out;
}

PlatInetAddress UdpFromSockAddr(const sockaddr_in& in) {
    return PlatInetAddress{ntohl(in.sin_addr.s_addr), ntohs(in.sin_port)};
}

} // namespace

bool PlatResolveIPv4(const char* host, uint32_t& address) {
    if (!host || !*host) {
        return false;
    }
    in_addr numeric{};
    // A dotted address is settled here without a look-up. inet_pton takes only the full four-part
    // form, so a short one such as 127.1 goes on to getaddrinfo.
    if (inet_pton(AF_INET, host, &numeric) == 1) {
        address = ntohl(numeric.s_addr);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
        return false;
    }
    // Takes the first address found; the cast holds because the hints ask for AF_INET alone. The
    // value is copied out before the list is freed.
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

std::string PlatFormatIPv4(uint32_t address) {
    in_addr in{};
    in.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

PlatUdpSocket::~PlatUdpSocket() {
    Close();
}

bool PlatUdpSocket::Open(const PlatInetAddress& bind) {
    Close();
    mFd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (mFd < 0) {
        return false;
    }
    const sockaddr_in address = UdpSockAddr(bind);
    if (::bind(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return false;
    }
    return true;
}

// Makes, sets up and binds a socket, recording the step that failed with its errno. On failure fd
// is left at -1, so the caller owns a descriptor only on success. A descriptor fd held before is
// overwritten, not closed, so callers close theirs first. When `required` is false, a refused
// option is passed over.
PlatSocketFailure PlatOpenBoundSocket(int& fd, int type, int protocol, int level, int name, bool required,
                                      const PlatInetAddress& bind) {
    using Step = PlatSocketFailure::Step;
    fd = socket(AF_INET, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        return {Step::Create, errno};
    }
    PlatSocketFailure failure;
    const int on = 1;
    const sockaddr_in address = UdpSockAddr(bind);
    if (setsockopt(fd, level, name, &on, sizeof on) != 0 && required) {
        failure = {Step::Option, errno};
    } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        failure = {Step::NonBlocking, errno};
    } else if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        failure = {Step::Bind, errno};
    }
    // errno was already saved above, as close may change it.
    if (failure.Failed()) {
        close(fd);
        fd = -1;
    }
    return failure;
}

PlatSocketFailure PlatUdpSocket::OpenForBroadcast(const PlatInetAddress& bind) {
    Close();
    return PlatOpenBoundSocket(mFd, SOCK_DGRAM, IPPROTO_UDP, SOL_SOCKET, SO_BROADCAST, true, bind);
}

void PlatUdpSocket::Close() {
    if (mFd >= 0) {
        close(mFd);
        mFd = -1;
    }
}

PlatInetAddress PlatUdpSocket::GetLocalAddress() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (mFd < 0 || getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return PlatInetAddress{};
    }
    return UdpFromSockAddr(address);
}

bool PlatUdpSocket::SendTo(const PlatInetAddress& to, const uint8_t* data, size_t size) {
    return TrySendTo(to, data, size) == SendResult::Sent;
}

PlatUdpSocket::SendResult PlatUdpSocket::TrySendTo(const PlatInetAddress& to, const uint8_t* data,
                                                   size_t size) {
    if (mFd < 0) {
        return SendResult::Failed;
    }
    const sockaddr_in address = UdpSockAddr(to);
    ssize_t sent = -1;
    do {
        sent = sendto(mFd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                      sizeof address);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        // WouldBlock means there is no room now, and the same datagram may be tried again later.
        return errno == EAGAIN || errno == EWOULDBLOCK ? SendResult::WouldBlock : SendResult::Failed;
    }
    return static_cast<size_t>(sent) == size ? SendResult::Sent : SendResult::Failed;
}

PlatUdpReceive PlatUdpSocket::ReceiveFrom(uint8_t* buffer, size_t capacity, PlatInetAddress& from,
                                          int32_t timeoutMs) {
    using Kind = PlatUdpReceive::Kind;
    if (mFd < 0) {
        return {Kind::Error, 0};
    }
    pollfd wait{mFd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&wait, 1, timeoutMs < 0 ? 0 : timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return {Kind::Error, 0};
    }
    if (ready == 0) {
        return {Kind::Nothing, 0};
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ssize_t received = -1;
    do {
        // MSG_TRUNC reports the datagram's whole size, so a cut one can be told and dropped.
        received = recvfrom(mFd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&address), &length);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        // Linux can report a datagram as ready and then drop it for a bad checksum, so finding
        // none after the wait is Nothing, not an error.
        return {errno == EAGAIN || errno == EWOULDBLOCK ? Kind::Nothing : Kind::Error, 0};
    }
    // Set only once a datagram has come, so `from` keeps its old value otherwise.
    from = UdpFromSockAddr(address);
    const size_t size = static_cast<size_t>(received);
    // With a capacity of 100, a 140-byte datagram gives Cut and 140, though only 100 bytes were
    // written: the size is the datagram's, not the buffer's.
    return {size > capacity ? Kind::Cut : Kind::Datagram, size};
}
