// A camera as node streams store it: the placement, then its own values. What reads writes back
// to bytes that read again and write the same; the camera then updates, culls and projects with
// finite planes or keeps its previous frame.
#include <cmath>
#include <cstdint>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    KvBinaryReader in(data, size, "fuzz.camera");
    KvCamera camera;
    if (camera.Read(in)) {
        KvBinaryWriter out;
        camera.Write(out);
        KvBinaryReader back(out.Data(), out.Size(), "written.camera");
        KvCamera again;
        FzCheck(again.Read(back) && back.AtEnd(), "a written camera reads back whole");
        KvBinaryWriter outAgain;
        again.Write(outAgain);
        FzCheck(outAgain.Bytes() == out.Bytes(), "a camera writes back to the same bytes");
        FzCheck(camera.mFarClip != camera.mNearClip && camera.mFarClip != 1.0f && camera.mAspect != 0.0f &&
                    camera.mFieldOfView != 0.0f,
                "no clip value read divides by zero");
        camera.UpdateTransform();
        uint8_t retired[KvCamera::kMaxPlanes] = {};
        camera.CullSphereRetiring(KvSphere(KvVector3(10.0f, 0.0f, 0.0f), 1.0f), retired);
        camera.RestoreClipPlanes(retired);
        FzCheck(camera.mActivePlaneCount == 6, "restoring gives back every plane");
        float screen[4];
        camera.ProjectToScreen(KvVector3(5.0f, 1.0f, 1.0f), screen);
        FzCheck(screen[3] == 1.0f, "a projection ends in 1");
    }
    gKvRenderStateDefaults.Reset();
    return 0;
}
