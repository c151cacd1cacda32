#pragma once

#include <cstdint>

// Class ids of the foundation's streamable classes. Objects are streamed as a u16 class id and a
// body, and the class factory creates them by this number, so every id is part of the save and
// network formats. Higher layers keep their ids in their own headers.
inline constexpr uint16_t kClassId_KvBool = 1;
inline constexpr uint16_t kClassId_KvChar = 4;
inline constexpr uint16_t kClassId_KvUChar = 5;
inline constexpr uint16_t kClassId_KvShort = 6;
inline constexpr uint16_t kClassId_KvUShort = 7;
inline constexpr uint16_t kClassId_KvInt = 8;
inline constexpr uint16_t kClassId_KvUInt = 9;
inline constexpr uint16_t kClassId_KvLong = 10;
inline constexpr uint16_t kClassId_KvULong = 11;
inline constexpr uint16_t kClassId_KvFloat = 12;
inline constexpr uint16_t kClassId_KvFloat2 = 13;
inline constexpr uint16_t kClassId_KvFloat3 = 14;
inline constexpr uint16_t kClassId_KvFloat4 = 15;
inline constexpr uint16_t kClassId_KvDouble = 16;
inline constexpr uint16_t kClassId_KvStr = 17;
inline constexpr uint16_t kClassId_KvInt64 = 18;
inline constexpr uint16_t kClassId_KvVoidPtr = 19;
inline constexpr uint16_t kClassId_KvUIStr = 55;
