#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "animation/controllers/float_controller.h"
#include "animation/keys/animation_key.h"
#include "scene/objects/node.h"

// A scene node moved by a position track and a rotation track, sampled at the time its
// controller makes of the time it is applied at.
class AnimatedNode : public KvNode {
public:
    static constexpr uint32_t kTypeCode = 7;
    // Keys one track may hold; the bytes left bound it first.
    static constexpr uint32_t kMaxKeys = 1u << 20;

    using KeyList = std::vector<std::unique_ptr<AnimationKey>>;

    // The controller's hook samples the node's tracks.
    class Controller : public FloatController {
    public:
        explicit Controller(AnimatedNode& owner) : mOwner(owner) {}
        void Apply(float time) override { mOwner.ApplyAt(time); }

    private:
        AnimatedNode& mOwner;
    };

    AnimatedNode();
    ~AnimatedNode() override;

    // Take over the keys (in ascending time) and widen the controller's range to their span.
    void SetPositionKeys(KeyList keys);
    void SetRotationKeys(KeyList keys);
    uint32_t GetPositionKeyCount() const { return static_cast<uint32_t>(positionKeys.size()); }
    uint32_t GetRotationKeyCount() const { return static_cast<uint32_t>(rotationKeys.size()); }
    const KeyList& GetPositionKeys() const { return positionKeys; }
    const KeyList& GetRotationKeys() const { return rotationKeys; }

    // The tracks at v; false, with out untouched, for an empty track.
    bool SamplePosition(float v, KvVector3& out);
    bool SampleRotation(float v, KvQuaternion& out);

    // The node stream, the controller's full form, then each track as its index, its count and
    // its keys (u32 kind and the key's stream each). A kind the track does not take fails the
    // read and leaves both tracks empty.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    // The model files' forms: the placement record, the controller's compact form and the two
    // tracks as count and keys; ReadAnimation is the same without the placement.
    bool ReadPlacement(KvBinaryReader& in, uint32_t a, uint32_t b) override;
    bool ReadAnimation(KvBinaryReader& in);
    bool WriteAnimation(KvBinaryWriter& out) const;
    bool WritePlacement(KvBinaryWriter& out) const override;
    uint32_t GetNodeKind() const override { return kTypeCode; }
    uint32_t GetModelRecordId() const override { return 50; }
    // An animation file's record is the compact animation form whatever its version.
    bool ReadAnimationRecord(KvBinaryReader& in, uint32_t /*version*/) override { return ReadAnimation(in); }
    bool WriteAnimationRecord(KvBinaryWriter& out) const override { return WriteAnimation(out); }
    // What the model readers make for an animated node record.
    static std::unique_ptr<KvNode> Make() { return std::make_unique<AnimatedNode>(); }

    void SetControllerFlag(uint8_t value) override;
    void SetControllerFlagB(uint8_t value, uint8_t recursive) override;
    void RestartControllers(uint8_t recursive) override;
    void SetControllerRestartMode(uint32_t mode, uint8_t recursive) override;
    void RequestControllerRestart(uint8_t value, uint8_t recursive) override;
    void ClearAnimation() override;

    Controller controller{*this};
    uint32_t positionKeyIndex = 0;
    uint32_t rotationKeyIndex = 0;

private:
    void ApplyAt(float time);
    bool ReadTracks(KvBinaryReader& in, bool withIndices);
    void WidenRange(KeyList& keys);

    KeyList positionKeys;
    KeyList rotationKeys;
};
