#pragma once

#include <cstdint>

class KvBinaryReader;
class KvBinaryWriter;
class KvFloat2;
class KvFloat3;
class KvGameMessage;

// The small forms the compact packets give their parameters: an unsigned integer in 1 to 5
// bytes, a position in 16-bit fixed point at 1/64 or 1/512 unit, a unit vector in two floats
// and an angle in one byte over a full turn, a half turn or a half turn centred on 0. Each
// writer takes parameter `index` of the message; each reader appends one pooled value. A reader
// returns false when the bytes ran short or the value is not finite, and appends nothing then.
// Conversions truncate toward zero and keep the low bits: out-of-range values wrap, never clamp.

inline constexpr float kCompactPi = 3.1415927f;
inline constexpr float kCompactHalfPi = 1.5707964f;
inline constexpr float kCompactTwoPi = 6.2831855f;
inline constexpr float kCompactOneOver255 = 0.003921569f;

// A flags byte (bit i: byte i of the value is not 0, bit 3 for any value above 0xFFFFFF),
// then the flagged bytes, lowest first.
void WriteCompactUInt(KvBinaryWriter& out, uint32_t value);
bool ReadCompactUInt(KvBinaryReader& in, uint32_t& value);

void QuantizePosition64(const float* position, uint16_t* steps);
void QuantizePosition512(const float* position, uint16_t* steps);
void DequantizePosition64(const int16_t* steps, float* position);
void DequantizePosition512(const int16_t* steps, float* position);
void WritePosition64(KvBinaryWriter& out, const KvGameMessage& message, int32_t index);
void WritePosition512(KvBinaryWriter& out, const KvGameMessage& message, int32_t index);
bool ReadPosition64(KvBinaryReader& in, KvGameMessage& message);
bool ReadPosition512(KvBinaryReader& in, KvGameMessage& message);

// The sign of z rides on which of x and y carries an offset of 10; z is rebuilt from the other
// two, so only unit vectors come back as they went, and z = 0 comes back positive.
void PackUnitVector(const KvFloat3& vector, KvFloat2& packed);
void UnpackUnitVector(const KvFloat2& packed, KvFloat3& vector);
void WriteUnitVector(KvBinaryWriter& out, const KvGameMessage& message, int32_t index);
bool ReadUnitVector(KvBinaryReader& in, KvGameMessage& message);

uint8_t QuantizeAngleFull(float angle);
uint8_t QuantizeAngleHalf(float angle);
uint8_t QuantizeAngleCentred(float angle);
float DequantizeAngleFull(uint8_t step);
float DequantizeAngleHalf(uint8_t step);
float DequantizeAngleCentred(uint8_t step);
void WriteAngleFull(KvBinaryWriter& out, const KvGameMessage& message, int32_t index);
void WriteAngleHalf(KvBinaryWriter& out, const KvGameMessage& message, int32_t index);
void WriteAngleCentred(KvBinaryWriter& out, const KvGameMessage& message, int32_t index);
bool ReadAngleFull(KvBinaryReader& in, KvGameMessage& message);
bool ReadAngleHalf(KvBinaryReader& in, KvGameMessage& message);
bool ReadAngleCentred(KvBinaryReader& in, KvGameMessage& message);
