// The effects manager's section of a saved game: the owner-id counter, the weather, the
// catalogue's instances, the cracks, the rooms' effect state (no rooms here), the debris and the
// noise time, read over a manager whose resources are loaded; debris of the model "rock.qob" loads,
// any other stays inactive and is not written again. A damaged section fails the reader;
// one that read whole writes bytes that read back whole into a fresh manager and write the same
// bytes again.
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_layer_renderer.h"
#include "fuzz/fuzz_support.h"
#include "render/materials/layered_material.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    FzLayerRenderer renderer;
    gKvRenderer = &renderer;
    FzAddCubeModel(renderer, "rock.qob");
    OruEffectsMgr effects;
    effects.GetEffectManager().RegisterAll();
    effects.LoadResources();
    KvBinaryReader in(data, size, "fuzz.effects_save");
    effects.Read(in);
    if (const WeatherEffect* weather = effects.GetWeatherEffect()) {
        FzCheck(weather->GetKind() == WeatherEffect::kRain || weather->GetKind() == WeatherEffect::kSnow,
                "only rain or snow is read");
    }
    effects.Update(nullptr);
    effects.DrawWorldEffects(nullptr);
    effects.DrawWeatherAndHalos(nullptr);
    if (in.Ok()) {
        KvBinaryWriter out;
        effects.Write(out);
        OruEffectsMgr again;
        again.GetEffectManager().RegisterAll();
        again.LoadResources();
        KvBinaryReader back(out.Data(), out.Size(), "written.effects_save");
        again.Read(back);
        FzCheck(back.Ok() && back.AtEnd(), "a written effects section reads back whole");
        KvBinaryWriter outAgain;
        again.Write(outAgain);
        FzCheck(outAgain.Bytes() == out.Bytes(), "an effects section writes back to the same bytes");
    }
    effects.Reset(false, true);
    gKvRenderer = nullptr;
    gKvMakeSceneMaterial = nullptr;
    return 0;
}
