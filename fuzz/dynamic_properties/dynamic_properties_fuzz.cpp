// The property lines of a map node tagged "<dyn>": the object is set up from them (sound strings
// included), steps twice, takes a bullet, a blast and its own destruction, and is reset. Nothing
// is written back, so there is no round trip to check; the hit points and flags must be the
// table's.
#include <string>

#include "data/files/explosion_data.h"
#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/object_factory.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_values.h"
#include "objects/scenery/sim_dynamic.h"

namespace {

class FuzzDynamicNode final : public IKvNode {
public:
    explicit FuzzDynamicNode(std::string text) : mText(std::move(text)) {}
    KvVector3 GetLocalPosition() const override { return {}; }
    KvQuaternion GetLocalOrientation() const override { return {}; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
    KvString GetName() const override { return KvString("fuzz<dyn>"); }
    KvString GetPropertyText() const override { return KvString(mText.c_str()); }
    bool GetBoundingBox(KvBoundingBox& box) const override {
        box = KvBoundingBox(KvVector3(-1.0f, -1.0f, 0.0f), KvVector3(1.0f, 1.0f, 2.0f));
        return true;
    }
    std::string mText;
};

bool FuzzTableHitPoints(float points) {
    return points == 1.0f || points == 10.0f || points == 30.0f || points == 60.0f || points == 100.0f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    FzObjectFactory factory;
    // The text ends at its first NUL, as a node's property text does.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    FuzzDynamicNode node(text);

    SimDynamic object;
    object.SetId(1);
    KvGameMessage* init = KvGameMessage::Create(kMsgID_InitTaggedObject);
    init->AddParam(KvVoidPtr::CreateWith(nullptr));
    init->AddParam(KvVoidPtr::CreateWith(&node));
    init->AddParam(KvVoidPtr::CreateWith(nullptr));
    init->AddBool(true);
    object.Initialize(init);
    init->RemoveRef();
    FzCheck(FuzzTableHitPoints(object.mHitPoints), "the hit points are the category's");
    FzCheck((object.mCollisionTypeBits & ~0x880u) == 0x08u, "the collision flags are 8, 0x88 and 0x800");

    object.Update();
    object.Update();
    float energy = 1.0f;
    object.ApplyShotHit(nullptr, 0, 0, 5.0f, KvVector3(), KvVector3(1.0f, 0.0f, 0.0f), KvVector3(),
                        KvVector3(1.0f, 0.0f, 0.0f), energy);
    ExplosionData blast;
    blast.mBlastRadius = 6.0f;
    object.ApplyBlastDamage(nullptr, blast, 0, false, false, true, true, nullptr, 1.0f, KvVector3(),
                            KvVector3(0.0f, 0.0f, 1.0f), true);
    object.Destroy(0x03, KvVector3(), KvVector3(1.0f, 0.0f, 0.0f), KvVector3(1.0f, 0.0f, 0.0f));
    FzCheck(object.IsDestroyed(), "a destroy destroys");
    object.ResetForMission();
    FzCheck(!object.IsDestroyed() && FuzzTableHitPoints(object.mHitPoints), "a reset restores the object");
    return 0;
}
