#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

class KvSimScene;
class OruSimController;

// The simulation camera. Stand-in: it keeps the scene it was given and counts its steps until
// the camera itself is built.
class SimCamera {
public:
    void Initialize() {}
    void Unregister() {}
    void Update() { ++mUpdateCount; }
    void PreDraw() {}
    void PostDraw() {}
    void PostDrawLate() {}
    // False without a scene.
    bool SetScene(KvSimScene* scene) {
        mScene = scene;
        return scene != nullptr;
    }

    const KvVector3& GetPosition() const { return mPosition; }
    void SetPosition(const KvVector3& position) { mPosition = position; }
    int32_t GetUpdateCount() const { return mUpdateCount; }
    // The controller the camera follows, null for none.
    OruSimController* GetFollowed() const { return mFollowed; }
    void SetFollowed(OruSimController* controller) { mFollowed = controller; }

private:
    KvVector3 mPosition;
    KvSimScene* mScene = nullptr;
    OruSimController* mFollowed = nullptr;
    int32_t mUpdateCount = 0;
};
