#pragma once

#include <cstdint>
#include <memory>

#include "animation/controllers/float_controller.h"
#include "scene/objects/scene_object.h"

class KvBinaryReader;
class KvBinaryWriter;

// A particle emitter of the scene graph, with the controller that times it. What it emits comes
// with the effects work; until then it keeps its placement and timing, and draws nothing.
class ParticleSystem : public KvTransformObject {
public:
    static constexpr uint32_t kTypeCode = 5;

    ParticleSystem();
    ~ParticleSystem() override = default;
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // The transform object's form, then the controller's full form.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    void CopyFrom(const ParticleSystem& source);
    bool IsDrawable() const override { return false; }

    // A model file's particle record at the list and record versions; null, logged, when it
    // does not read.
    static std::unique_ptr<KvTransformObject> ReadRecord(KvBinaryReader& in, uint32_t listVersion,
                                                         uint32_t recordVersion);
    // A node stream's child of this class.
    static std::unique_ptr<KvTransformObject> ReadNodeChild(KvBinaryReader& in);

    FloatController mController;
};
