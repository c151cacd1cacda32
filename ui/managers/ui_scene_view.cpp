/*
 * Works out a camera pose from keys or a preset and draws a scene from it into a menu rectangle,
 * using a camera that belongs to someone else. Start stamps the clock and raises the playing flag;
 * while it is up, Render turns elapsed time into a pose through EvaluateKeys, lends that pose to
 * the camera, draws, and puts the saved settings back. Preset and path both write mPosition, so a
 * playing path with position keys replaces the preset. The model entry methods search a scene's
 * rooms by texture name.
 */
#include "ui/managers/ui_scene_view.h"

#include <algorithm>

#include "display/model_textures.h"
#include "foundation/maths/matrix33.h"
#include "framework/objects/clock.h"
#include "render/camera/camera.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/objects/node.h"
#include "scene/world/world_camera.h"
#include "scene/world/world_object.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"

namespace {

// Without a clock Start and Render both read 0, so a path with a positive duration never reaches
// its end.
float ViewClockNow() {
    return gKvClock ? gKvClock->GetRealTime() : 0.0f;
}

// One scan for both kinds of path: the keys are read in their order, whatever their times.
template <typename Value, typename Key>
Value EvaluatePath(const std::vector<std::unique_ptr<Key>>& keys, float t, uint32_t& index) {
    Value value;
    if (keys.empty()) {
        return value;
    }
    const size_t last = keys.size() - 1;
    // A single key before t, or t exactly on the first key, ends here. Both end returns leave
    // index as the caller had it; only the scan below writes it.
    if (keys[0]->keyTime >= t) {
        keys[0]->GetValue(value);
        return value;
    }
    if (keys[last]->keyTime <= t) {
        keys[last]->GetValue(value);
        return value;
    }
    // With keys at 0, 0.5, 0.2 and 2 and t = 1, the first two pairs fail and the pair 0.2 to 2
    // holds t: index becomes 2 and the blend is 0.8 / 1.8, about 0.44.
    for (size_t i = 0; i < last; ++i) {
        const float from = keys[i]->keyTime;
        const float to = keys[i + 1]->keyTime;
        if (from == t) {
            index = static_cast<uint32_t>(i);
            keys[i]->GetValue(value);
            return value;
        }
        // Both comparisons are strict, so the divisor is above zero even when two neighbours share
        // a time.
        if (from < t && t < to) {
            index = static_cast<uint32_t>(i);
            keys[i]->Interpolate(value, (t - from) / (to - from), *keys[i + 1]);
            return value;
        }
    }
    // Out of order, no pair of neighbours holds t: the pose stays where the last key put it.
    keys[last]->GetValue(value);
    return value;
}

// Looking at the two end keys is enough because the Add methods call this after each append, while
// the new key is the last one. The range only grows.
template <typename Key> void WidenRange(UISceneView& view, const std::vector<std::unique_ptr<Key>>& keys) {
    if (keys.empty()) {
        return;
    }
    view.minimum = std::min(view.minimum, keys.front()->keyTime);
    view.maximum = std::max(view.maximum, keys.back()->keyTime);
}

} // namespace

void UISceneView::SetCameraPreset() {
    if (mSmallView) {
        mFieldOfView = kSmallFieldOfView;
        mPosition = KvVector3(-9.24f, 0.0f, 0.912f);
    } else {
        mFieldOfView = kNormalFieldOfView;
        mPosition = KvVector3(-4.8f, 0.0f, 0.912f);
    }
}

void UISceneView::AddPositionKey(float time, const KvVector3& position) {
    auto key = std::make_unique<PositionKey>();
    key->keyTime = time;
    key->value = position;
    mPositionKeys.push_back(std::move(key));
    UpdatePositionKeyRange();
}

void UISceneView::AddRotationKey(float time, const KvQuaternion& rotation) {
    auto key = std::make_unique<RotationKey>();
    key->keyTime = time;
    key->rotation = rotation;
    mRotationKeys.push_back(std::move(key));
    UpdateRotationKeyRange();
}

// The controller's range and the current pose stay as they were; only the keys and their indices
// go.
void UISceneView::ClearKeys() {
    mPositionKeys.clear();
    mRotationKeys.clear();
    mPositionKeyIndex = 0;
    mRotationKeyIndex = 0;
}

void UISceneView::UpdatePositionKeyRange() {
    if (!mPositionKeys.empty()) {
        mPositionKeyIndex = 0;
        WidenRange(*this, mPositionKeys);
    }
}

void UISceneView::UpdateRotationKeyRange() {
    if (!mRotationKeys.empty()) {
        mRotationKeyIndex = 0;
        WidenRange(*this, mRotationKeys);
    }
}

KvVector3 UISceneView::EvaluatePositions(const std::vector<std::unique_ptr<PositionKey>>& keys, float t,
                                         uint32_t& index) {
    return EvaluatePath<KvVector3>(keys, t, index);
}

KvQuaternion UISceneView::EvaluateRotations(const std::vector<std::unique_ptr<RotationKey>>& keys, float t,
                                            uint32_t& index) {
    return EvaluatePath<KvQuaternion>(keys, t, index);
}

void UISceneView::EvaluateKeys(float time) {
    if (mPositionKeys.empty() && mRotationKeys.empty()) {
        return;
    }
    // Both paths are read at the one time the controller gives, which keeps position and
    // orientation in step.
    const float t = Evaluate(time);
    if (!mRotationKeys.empty()) {
        mOrientation = EvaluateRotations(mRotationKeys, t, mRotationKeyIndex);
    }
    // A path of rotation keys alone leaves mPosition untouched, so it can turn the camera at a
    // preset's position.
    if (!mPositionKeys.empty()) {
        mPosition = EvaluatePositions(mPositionKeys, t, mPositionKeyIndex);
    }
}

// The duration does not stretch the keys: it only sets when a linear path ends and where a
// reversed one begins.
void UISceneView::Start(float duration, bool reverse) {
    mStartTime = ViewClockNow();
    mDuration = duration;
    mReverse = reverse ? 1 : 0;
    SetAnimating(true);
}

void UISceneView::Render() {
    if (!mCamera || !mScene) {
        return;
    }
    if (IsAnimating()) {
        const float now = ViewClockNow();
        float t = now - mStartTime;
        // A reversed path counts down: with a duration of 2, half a second in gives t = 1.5.
        if (mReverse) {
            t = mDuration - t;
        }
        EvaluateKeys(t);
        // The pose is set before the flag drops, so the frame that ends the path still draws its
        // last pose.
        if (kind == kKindLinear && mStartTime + mDuration <= now) {
            SetAnimating(false);
        }
    }
    KvWorldCamera& camera = *mCamera;
    // Copies of the fields overwritten below, all but mLocalRotation. Another field borrowed for
    // the draw must be saved here and restored at the end.
    const KvRect viewport = camera.mViewport;
    const float fieldOfView = camera.mFieldOfView;
    const float aspect = camera.mAspect;
    const KvVector3 position = camera.mLocalPosition;
    const KvVector3 forward = camera.mLocalForward;
    const KvVector3 up = camera.mLocalUp;
    KvWorldScene* scene = camera.mScene;
    KvWorldRoom* room = camera.mCurrentRoom;

    // The rectangles are laid out on the 640 x 480 screen; a larger display scales them.
    const Rect& rect = mSmallView ? kSmallRect : kNormalRect;
    // No renderer, or a size of 0, means no scaling. At 1280 x 960 both factors are 2, and the
    // normal rectangle becomes 142 to 604 across and 300 to 760 down.
    const float sx =
        gKvRenderer && gKvRenderer->GetWidth() ? static_cast<float>(gKvRenderer->GetWidth()) / 640.0f : 1.0f;
    const float sy = gKvRenderer && gKvRenderer->GetHeight()
                         ? static_cast<float>(gKvRenderer->GetHeight()) / 480.0f
                         : 1.0f;
    camera.mFieldOfView = mFieldOfView;
    camera.mViewport = KvRect{rect.mLeft * sx, rect.mRight * sx, rect.mTop * sy, rect.mBottom * sy};
    // Taken from the unscaled rectangle, 231 / 230 for the normal view, so on a display that is
    // not 4:3 the picture stretches along with its rectangle.
    camera.mAspect = (rect.mRight - rect.mLeft) / (rect.mBottom - rect.mTop);
    camera.mLocalPosition = mPosition;
    KvMatrix33 rotation;
    rotation.SetFromQuaternion(mOrientation);
    rotation.Transpose();
    camera.mLocalRotation = rotation;
    // The scene stands on z up like the world, whatever the camera was last pointed with.
    camera.mLocalForward = KvVector3(1.0f, 0.0f, 0.0f);
    camera.mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
    camera.mScene = mScene;
    camera.mCurrentRoom = mSceneHandle;
    camera.UpdateTransform();
    camera.ApplyToRenderer();

    mScene->VisibilityPass(camera);
    // The sorted queue is emptied before the scene fills it and flushed before the settings come
    // back, so what it holds is drawn with this view's camera.
    camera.ResetSortedQueue();
    mScene->Render(&camera);
    camera.FlushSortedQueue();

    camera.mViewport = viewport;
    camera.mFieldOfView = fieldOfView;
    camera.mAspect = aspect;
    camera.mLocalPosition = position;
    camera.mLocalForward = forward;
    camera.mLocalUp = up;
    camera.mScene = scene;
    camera.mCurrentRoom = room;
    // Restoring the fields is not enough: the transform and the renderer still hold the menu view
    // until both calls run again.
    camera.UpdateTransform();
    camera.ApplyToRenderer();
}

UIModelEntry::UIModelEntry(const KvString& name, std::unique_ptr<KvWorldScene> scene)
    : mName(name), mScene(std::move(scene)) {}

UIModelEntry::~UIModelEntry() = default;

// Only room geometry is searched, so this can return null for a name that FindMaterialSlot finds
// on a placed node.
KvGeometryObject* UIModelEntry::FindObjectWithMaterial(const KvString& name) const {
    if (!mScene) {
        return nullptr;
    }
    for (KvWorldRoom* room : mScene->mRooms) {
        if (room && room->mGeometry && OruFindTexturedSubMesh(*room->mGeometry, name)) {
            return room->mGeometry;
        }
    }
    return nullptr;
}

KvSubMesh* UIModelEntry::FindMaterialSlot(const KvString& name) const {
    if (!mScene) {
        return nullptr;
    }
    for (KvWorldRoom* room : mScene->mRooms) {
        if (!room) {
            continue;
        }
        if (room->mGeometry) {
            if (KvSubMesh* mesh = OruFindTexturedSubMesh(*room->mGeometry, name)) {
                return mesh;
            }
        }
        if (KvSubMesh* mesh = OruFindTexturedSubMesh(room->mNode, name)) {
            return mesh;
        }
        for (KvWorldObject* object : room->mObjects) {
            if (object && object->mNode) {
                if (KvSubMesh* mesh = OruFindTexturedSubMesh(*object->mNode, name)) {
                    return mesh;
                }
            }
        }
    }
    return nullptr;
}
