#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/maths/vector.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvGameMessage;

// What the object states share to read a state message from another machine and to stream
// their vectors.

// The message holds, from parameter `first` on, values of exactly these classes.
bool StateParamsMatch(const KvGameMessage& message, int32_t first, const uint16_t* layout, size_t count);
template <size_t N>
bool StateParamsMatch(const KvGameMessage& message, int32_t first, const uint16_t (&layout)[N]) {
    return StateParamsMatch(message, first, layout, N);
}
// A KvFloat3 parameter with three finite values.
bool StateParamVector(const KvGameMessage& message, int32_t index, KvVector3& out);
// A level of the loaded map; with no map loaded there is nothing to check against.
bool StateLevelIsKnown(uint16_t level);

// Into [0, 2π); a value that is not a number becomes 0.
float StateWrapAngle(float angle);

KvVector3 ReadStateVector(KvBinaryReader& in);
void WriteStateVector(KvBinaryWriter& out, const KvVector3& v);
