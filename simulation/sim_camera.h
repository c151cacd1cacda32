#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

class KvSimRoom;
class KvSimScene;
class OruSimController;

// True while the camera flies in its chase or ghost mode: the player's soldier then leaves the
// movement keys to it.
inline bool gFreeCameraActive = false;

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
    // Below 2 the camera looks through the followed soldier's eyes; 2 and from 3 on it has a
    // place of its own.
    int32_t GetMode() const { return mMode; }
    void SetMode(int32_t mode) { mMode = mode; }
    // The room the camera stands in, null for none.
    KvSimRoom* GetRoom() const { return mRoom; }
    void SetRoom(KvSimRoom* room) { mRoom = room; }
    // The observer's own view flag, for when nobody's eyes are used.
    uint8_t GetViewFlag() const { return mViewFlag; }
    void SetViewFlag(uint8_t flag) { mViewFlag = flag; }

private:
    int32_t mMode = 0;
    uint8_t mViewFlag = 0;
    KvVector3 mPosition;
    KvSimScene* mScene = nullptr;
    KvSimRoom* mRoom = nullptr;
    OruSimController* mFollowed = nullptr;
    int32_t mUpdateCount = 0;
};
