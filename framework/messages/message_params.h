#pragma once

#include <cstdint>
#include <initializer_list>

class KvGameMessage;

// True when the message carries at least the given parameters, in order and of the given
// classes. Otherwise one line "<origin>: message <id> lacks its parameters, dropped" goes to the
// log: a message from another machine or an old journal may be short or of another shape, and
// its handler must not read values that are not there.
bool KvHasParams(const KvGameMessage* message, std::initializer_list<uint16_t> classIds, const char* origin);

// True for a player slot that a recipient mask can name (0 to 63); otherwise one line
// "<origin>: message <id> names the bad player slot <slot>, dropped" goes to the log.
bool KvIsValidSlotParam(const KvGameMessage* message, int32_t slot, const char* origin);
