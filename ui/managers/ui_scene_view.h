#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "animation/controllers/float_controller.h"
#include "animation/keys/animation_key.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

class KvGeometryObject;
class KvTransformObject;
class KvWorldCamera;
class KvWorldRoom;
class KvWorldScene;
class KvSubMesh;

// The camera of the 3D scene behind a menu: a keyed path of positions and orientations, or one of
// two fixed presets, drawn into a fixed rectangle of the 640 x 480 screen through the display's
// scene camera, whose settings it borrows for the one draw. The controller's first flag says
// the path is playing; its kind 0 stops it at its end.
class UISceneView : public FloatController {
public:
    // (302 - 71) x pi/4 / 640 and (205 - 37) x pi/4 / 640: the width of each rectangle at the
    // field of view of the whole screen.
    static constexpr float kNormalFieldOfView = 0.28348f;
    static constexpr float kSmallFieldOfView = 0.20617f;

    struct Rect {
        float mLeft, mRight, mTop, mBottom;
    };
    // Left, right, top, bottom in 640 x 480 screen units.
    static constexpr Rect kNormalRect{71.0f, 302.0f, 150.0f, 380.0f};
    static constexpr Rect kSmallRect{37.0f, 205.0f, 95.0f, 276.0f};

    UISceneView() = default;
    ~UISceneView() override = default;

    // The position and field of view of the preset `mSmallView` selects; the orientation stays.
    void SetCameraPreset();
    // Keys go at the end in the order given; the range of the controller widens to hold them.
    void AddPositionKey(float time, const KvVector3& position);
    void AddRotationKey(float time, const KvQuaternion& rotation);
    void ClearKeys();
    void UpdatePositionKeyRange();
    void UpdateRotationKeyRange();
    // The controller's time for `time`, then the pose of both paths at it.
    void EvaluateKeys(float time);
    void Apply(float time) override { EvaluateKeys(time); }
    // Starts the path at the clock's real time now.
    void Start(float duration, bool reverse);

    // Draws the scene from the view through the camera; nothing without a camera or a scene.
    // The camera's viewport, field of view, aspect, position, view direction and scene come back
    // as they were; its rotation keeps the view's orientation.
    void Render();

    // The value of a path at t: the first key before it, the last after it, a key's own value on
    // its time, else the key before t towards the next. Keys are taken in the order they were
    // added, so a path added out of time order is read as the scan meets it.
    static KvVector3 EvaluatePositions(const std::vector<std::unique_ptr<PositionKey>>& keys, float t,
                                       uint32_t& index);
    static KvQuaternion EvaluateRotations(const std::vector<std::unique_ptr<RotationKey>>& keys, float t,
                                          uint32_t& index);

    bool IsAnimating() const { return userFlagA != 0; }
    void SetAnimating(bool on) { userFlagA = on ? 1 : 0; }

    KvWorldCamera* mCamera = nullptr;
    KvWorldScene* mScene = nullptr;
    // The room the camera stands in while drawing, which the menu soldiers join.
    KvWorldRoom* mSceneHandle = nullptr;
    uint8_t mReverse = 0;
    float mStartTime = 0.0f;
    float mDuration = 0.0f;
    uint32_t mPositionKeyIndex = 0;
    std::vector<std::unique_ptr<PositionKey>> mPositionKeys;
    uint32_t mRotationKeyIndex = 0;
    std::vector<std::unique_ptr<RotationKey>> mRotationKeys;
    float mFieldOfView = kNormalFieldOfView;
    KvVector3 mPosition;
    KvQuaternion mOrientation;
    uint8_t mSmallView = 0;
};

// A model file a menu shows, loaded once into a scene of its own and shared by count.
class UIModelEntry {
public:
    UIModelEntry(const KvString& name, std::unique_ptr<KvWorldScene> scene);
    ~UIModelEntry();
    UIModelEntry(const UIModelEntry&) = delete;
    UIModelEntry& operator=(const UIModelEntry&) = delete;

    // The first room geometry of the scene with a material of that name (its texture's file name),
    // or null.
    KvGeometryObject* FindObjectWithMaterial(const KvString& name) const;
    // The material of that name: room by room, its geometry first, then the nodes placed in it,
    // depth first; null when none matches.
    KvSubMesh* FindMaterialSlot(const KvString& name) const;

    uint32_t mRefCount = 0;
    KvString mName;
    std::unique_ptr<KvWorldScene> mScene;
};
