#pragma once

#include <cstdint>
#include <memory>

#include "net/library/port.h"
#include "net/library/tcp_port.h"
#include "platform/sockets/tcp_socket.h"

// Listens for TCP connections and holds one accepted socket until it is taken.
class KvTcpListenPort : public KvPort {
public:
    static constexpr int kBacklog = 5;

    // `local` is a TCP/IP address; port 0 takes any free port.
    explicit KvTcpListenPort(const KvAddress& local);

    void Update() override;
    // Hands the waiting connection to a new TCP port with buffers of the given sizes.
    bool Accept(std::unique_ptr<KvTcpPort>* out, uint16_t receiveSize, uint16_t sendSize);

    int32_t GetState() const { return mState; }
    int32_t GetStatus() const { return mStatus; }
    bool IsPending() const { return mPending; }

private:
    bool Open(const KvAddress& local);

    int32_t mState = kKvPortCreated;
    int32_t mStatus = kKvPortOk;
    bool mPending = false;
    PlatTcpListener mListener;
    PlatTcpSocket mAccepted;
};
