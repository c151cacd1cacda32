#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

class KvGameInfo;

// What a table of servers reads of the two lists a player picks a server from: the servers found
// on the local network (`book` false) and the addresses the player typed into the address book.
class IKvServerList {
public:
    virtual int32_t GetEntryCount(bool book) const = 0;
    virtual bool HasAnswered(int32_t index, bool book) const = 0;
    // The entry's last answer; null while it has not answered.
    virtual const KvGameInfo* GetGameInfo(int32_t index, bool book) const = 0;
    // The address as a player types it: the host, and the game port unless it is the usual one.
    // False for an entry not in use.
    virtual bool GetEntryAddress(int32_t index, KvString& address, bool book) const = 0;

protected:
    ~IKvServerList() = default;
};
