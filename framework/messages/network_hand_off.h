#pragma once

#include <cstdint>

class KvGameMessage;

// Where the message manager hands the messages that have recipients on other machines. The
// network manager fills gKvNetworkHandOff when it is created; without one, nothing leaves the
// machine.
class IKvNetworkHandOff {
public:
    // The message's mask holds only remote players by now. A non-zero flush asks the server to
    // push its outgoing data out at once.
    virtual void SendGameMessage(KvGameMessage* message, uint8_t flush) = 0;

protected:
    ~IKvNetworkHandOff() = default;
};

extern IKvNetworkHandOff* gKvNetworkHandOff;
