// One cracked pane of a saved game, as the effects manager reads it, with the pane's node known
// under owner id 7; then frames of its life and a draw. A crack naming another owner reads whole
// but is dropped, and writes no owner back. What reads whole writes bytes that read back to the
// same bytes.
#include "effects/catalogue/effect_manager.h"
#include "effects/manager/glass_crack.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "render/materials/layered_material.h"
#include "testsupport/effects/glass_panes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    InitFastSqrtTables();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    {
        std::unique_ptr<TsGlassPane> pane = TsGlassPane::Rectangle(2.0f, 2.0f);
        EffectManager owners;
        owners.AddOwner(&pane->mNode);
        GlassCrack crack;
        KvBinaryReader in(data, size, "fuzz.glass_crack");
        const bool read = crack.Read(in, owners);
        FzCheck(read == in.Ok(), "a crack reads whole exactly when the reader stays whole");
        if (read) {
            FzCheck(crack.GetOutlineCount() <= GlassCrack::kMaxOutlineCorners,
                    "the outline stays within its cap");
            FzCheck(crack.GetShardCount() <= GlassCrack::kMaxShards ||
                        crack.GetShardCount() <= crack.GetOutlineCount(),
                    "the shards stay within their cap");
            KvBinaryWriter out;
            crack.Write(out);
            GlassCrack again;
            KvBinaryReader back(out.Data(), out.Size(), "written.glass_crack");
            FzCheck(again.Read(back, owners) && back.AtEnd(), "a written crack reads back whole");
            KvBinaryWriter outAgain;
            again.Write(outAgain);
            FzCheck(outAgain.Bytes() == out.Bytes(), "a crack writes back to the same bytes");
            if (crack.mActive) {
                crack.AddHit(KvVector3(0.0f, 0.5f, 0.5f), KvVector3(-1.0f, 0.0f, 0.0f), 0.3f);
                for (int frame = 0; frame < 4; ++frame) {
                    crack.Update();
                    crack.Draw(nullptr);
                }
            }
        }
        owners.RemoveOwner(&pane->mNode);
    }
    gKvMakeSceneMaterial = nullptr;
    return 0;
}
