#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "animation/controllers/float_controller.h"
#include "effects/particles/spline_weight_key.h"
#include "foundation/maths/sphere.h"
#include "foundation/maths/vector.h"
#include "render/objects/geometry_object.h"

// Geometry whose positions are blended from morph targets, each a full copy of the positions.
// Its keys say which targets blend at which value of the animation parameter, and the
// controller it carries turns time into that parameter: each evaluation recomputes the
// positions, the triangle planes and the bounds.
class KvMorphGeometryObject : public KvGeometryObject {
public:
    static constexpr uint32_t kTypeCode = 4;
    enum BlendMode : uint32_t { kBlendSum = 0, kBlendOverFirst = 1 };
    // What a stream may name; the bytes left bound it first.
    static constexpr uint32_t kMaxKeys = 1u << 16;
    static constexpr uint32_t kMaxTargets = 1024;

    // The controller's evaluation hook animates its owner.
    class Controller : public FloatController {
    public:
        explicit Controller(KvMorphGeometryObject& owner) : mOwner(owner) {}
        void Apply(float time) override { mOwner.Animate(time); }
        KvMorphGeometryObject& GetOwner() const { return mOwner; }

    private:
        KvMorphGeometryObject& mOwner;
    };

    KvMorphGeometryObject();
    ~KvMorphGeometryObject() override = default;

    uint32_t GetGeometryKind() const override { return kTypeCode; }
    // A node stream's child of this class: counted once, bounded, its targets sized; null when
    // the body does not read.
    static std::unique_ptr<KvTransformObject> ReadNodeChild(KvBinaryReader& in);

    // The geometry, the controller's full form, the blend mode, the keys, the weights and every
    // target's positions. A key naming a target or more weights than there are, or a count
    // beyond the bytes left, is logged and fails the read with no keys kept: the object then
    // keeps its streamed positions.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    // The target spheres are sized, not copied: ComputeTargetBounds fills them.
    void CopyFrom(const KvMorphGeometryObject& source);
    // A morph source is copied whole and its target spheres computed.
    void CopyAsChild(const KvGeometryObject& source) override;
    // What the model cache makes morph geometry with.
    static std::unique_ptr<KvGeometryObject> Make() { return std::make_unique<KvMorphGeometryObject>(); }
    void ComputeTargetBounds();

    // Blends the positions for parameter t. Fewer than two keys, or an interval of two keys of
    // one time, change nothing.
    void Apply(float t);
    // The controller's value at the time, blended, then the planes and bounds follow.
    void Animate(float time);

    FloatController& GetController() { return mController; }

    Controller mController{*this};
    uint32_t mBlendMode = kBlendSum;
    uint32_t mLastKey = 0;
    std::vector<std::unique_ptr<KvSplineWeightKey>> mKeys;
    std::vector<float> mWeights;
    std::vector<std::vector<KvVector3>> mTargets{1};
    std::vector<KvSphere> mTargetSpheres{1};

private:
    bool ReadMorph(KvBinaryReader& in);
};
