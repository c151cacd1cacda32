// A morph geometry's stream form: the geometry, its controller, the blend mode, the keys, the
// weights and the targets. What reads is animated across its keys and beyond them, and a read
// that succeeded writes bytes that read back whole and write the same bytes again. A failed read
// keeps no keys, so it cannot animate.
#include <cmath>

#include "effects/particles/morph_geometry.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "render/materials/layered_material.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    KvBinaryReader in(data, size, "fuzz.morph");
    KvMorphGeometryObject morph;
    const bool ok = morph.Read(in);
    FzCheck(ok || morph.mKeys.empty(), "a failed read keeps no keys");
    for (const auto& key : morph.mKeys) {
        FzCheck(key->mWeightIndex < morph.mTargets.size() && key->mWeightCount <= morph.mTargets.size(),
                "every key names a target and weights the object has");
    }
    for (const auto& target : morph.mTargets) {
        FzCheck(target.size() == morph.mPositions.size() || !ok, "every target holds each position");
    }
    morph.UpdateBounds();
    morph.ComputeTargetBounds();
    const float first = morph.mKeys.empty() ? 0.0f : morph.mKeys.front()->mTime;
    const float last = morph.mKeys.empty() ? 0.0f : morph.mKeys.back()->mTime;
    for (float t : {first - 1.0f, first, (first + last) / 2.0f, last, last + 1.0f}) {
        if (std::isfinite(t)) {
            morph.Apply(t);
        }
    }
    morph.mController.Apply(1.0f);
    if (!ok) {
        return 0;
    }
    KvBinaryWriter out;
    morph.Write(out);
    KvBinaryReader back(out.Data(), out.Size(), "written.morph");
    KvMorphGeometryObject again;
    FzCheck(again.Read(back) && back.AtEnd(), "a written morph geometry reads back whole");
    KvBinaryWriter outAgain;
    again.Write(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a morph geometry writes back to the same bytes");
    return 0;
}
