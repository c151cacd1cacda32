#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "framework/managers/manager.h"
#include "framework/messages/message_ids.h"
#include "net/address.h"

// The game servers a player can join and the one chosen last. Least form: it selects a server
// from a typed address and remembers it; the host lists, pings and responders come with the
// network library. The network manager initialises it and drives it as its child.
class KvGameInfoMgr : public KvManager {
public:
    static constexpr uint16_t kClassId = 47;
    static constexpr uint16_t kDefaultGamePort = 2346;
    static constexpr uint16_t kDatagramPort = 2348;
    static constexpr uint16_t kThirdPort = 2349;
    // ParseHostText's port when the text names none.
    static constexpr uint16_t kNoPort = 0xFFFF;

    KvGameInfoMgr() = default;
    ~KvGameInfoMgr() override;

    // Splits "host[:port]" at its first colon. False when a port is given that is not a decimal
    // number from 1 to 65535; the port is kNoPort then, as it is when none is given.
    static bool ParseHostText(const char* text, KvString& host, uint16_t& port);

    // Makes the server of `text` the selected host, hands its addresses to the network manager
    // and queues message 102. A bad port is logged and the default one used; a text without a
    // host selects nothing and returns false.
    bool SelectHost(const char* text);
    const KvHostAddressSet& GetLastHost() const { return mLastHost; }

    void SetLanSearchOff(bool off) { mLanSearchOff = off ? 1 : 0; }
    bool IsLanSearchOff() const { return mLanSearchOff != 0; }

    const char* GetClassName() const override { return "Info"; }
    uint16_t GetClassId() const override { return kClassId; }

private:
    uint8_t mLanSearchOff = 0;
    KvHostAddressSet mLastHost;
};

extern KvGameInfoMgr* gKvGameInfoMgr;
