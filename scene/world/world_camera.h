#pragma once

#include "render/camera/camera.h"

class KvWorldRoom;
class KvWorldScene;

// The camera the display shows the world scene through: it knows the room it stands in, where
// the visibility pass starts.
class KvWorldCamera : public KvCamera {
public:
    static constexpr float kNearClip = 0.1f;
    static constexpr float kFarClip = 1000.0f;
    static constexpr float kFieldOfView = 0.7853982f;

    KvWorldCamera() = default;
    ~KvWorldCamera() override = default;

    // The camera's view to the renderer, then the scene drawn through it.
    void Render();
    void VisibilityPass();

    KvWorldRoom* mCurrentRoom = nullptr;
    KvWorldScene* mScene = nullptr;
};
