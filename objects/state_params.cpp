/*
 * Checks what a state message from another machine holds before it is used, and reads and writes
 * vectors in streams. StateParamsMatch proves the number and classes of a run of parameters; the
 * vector, level and angle helpers then judge the values themselves.
 */
#include "objects/state_params.h"

#include <cmath>

#include "foundation/maths/maths.h"
#include "foundation/memory/class_ids.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "world/scene/sim_scene.h"

bool StateParamsMatch(const KvGameMessage& message, int32_t first, const uint16_t* layout, size_t count) {
    // The count is tested before any parameter is fetched, since the loop uses each one without a
    // null test. Further parameters after the run are accepted.
    if (first < 0 || message.GetParamCount() < first + static_cast<int32_t>(count)) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (message.GetParam(first + static_cast<int32_t>(i))->GetClassId() != layout[i]) {
            return false;
        }
    }
    return true;
}

bool StateParamVector(const KvGameMessage& message, int32_t index, KvVector3& out) {
    const KvObject* param = message.GetParam(index);
    const float* values = param && param->GetClassId() == kClassId_KvFloat3 ? param->GetFloat3() : nullptr;
    if (!values || !std::isfinite(values[0]) || !std::isfinite(values[1]) || !std::isfinite(values[2])) {
        return false;
    }
    // Written only after all three values pass, so on false the caller's vector is unchanged.
    out = KvVector3(values[0], values[1], values[2]);
    return true;
}

bool StateLevelIsKnown(uint16_t level) {
    if (!gKvSimScene || gKvSimScene->mRooms.GetCount() == 0) {
        return true;
    }
    return gKvSimScene->FindLevelById(level) != nullptr;
}

KvVector3 ReadStateVector(KvBinaryReader& in) {
    // Separate statements fix the order x, y, z; as constructor arguments the reads could run in
    // any order.
    const float x = in.ReadF32();
    const float y = in.ReadF32();
    const float z = in.ReadF32();
    return KvVector3(x, y, z);
}

void WriteStateVector(KvBinaryWriter& out, const KvVector3& v) {
    out.WriteF32(v.x);
    out.WriteF32(v.y);
    out.WriteF32(v.z);
}

float StateWrapAngle(float angle) {
    // A stepwise wrap never ends on a huge or broken value.
    if (!std::isfinite(angle)) {
        return 0.0f;
    }
    if (angle >= 0.0f && angle < kTwoPi) {
        return angle;
    }
    // fmod keeps the sign: -7 gives about -0.717, and the added turn makes it 5.566.
    float wrapped = std::fmod(angle, kTwoPi);
    if (wrapped < 0.0f) {
        wrapped += kTwoPi;
    }
    // A tiny negative such as -1e-9 can round up to a full turn when it is added, which the range
    // excludes.
    return wrapped >= kTwoPi ? 0.0f : wrapped;
}
