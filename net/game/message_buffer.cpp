/*
 * Keeps the buffer as a zero-filled function-local static, handed out by reference.
 */
#include "net/game/message_buffer.h"

std::array<uint8_t, kKvMessageBufferBytes>& KvGetMessageBuffer() {
    static std::array<uint8_t, kKvMessageBufferBytes> buffer{};
    return buffer;
}
