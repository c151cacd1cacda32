#pragma once

#include "foundation/maths/vector.h"
#include "platform/audio/audio_device.h"

// Engine axes (x forward, y left, z up) in the mixer's right-handed ones (x right, y up, z back).
inline PlatAudioVec KvToAudioAxes(const KvVector3& v) {
    return {-v.y, v.z, -v.x};
}
