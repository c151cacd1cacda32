#pragma once

#include <cstdint>

// Who may send a message of each id to another machine. It is decided here once for every id:
// each game packet asks it of the message a peer sent, and a client asks it of each message it
// would send, so an honest client never sends what the server refuses.
enum class KvMessageSenders : uint8_t {
    // Any player, to anyone. The server relays it under the slot of the player who sent it, and
    // the handlers judge that sender.
    kAnyPlayer,
    // A player's request to the server: it is never relayed to the other players.
    kToServer,
    // The server alone: its decisions and announcements, and what a machine posts only to itself
    // (its screens, cameras, saves, loads and its own connection).
    kServerOnly,
};

KvMessageSenders KvWhoMaySend(uint16_t id);
