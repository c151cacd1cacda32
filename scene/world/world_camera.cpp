/*
 * Passes drawing and visibility on to the scene; without one, Render only applies the view.
 */
#include "scene/world/world_camera.h"

#include "scene/world/world_scene.h"

void KvWorldCamera::Render() {
    ApplyToRenderer();
    if (mScene) {
        mScene->Render(this);
    }
}

void KvWorldCamera::VisibilityPass() {
    if (mScene) {
        mScene->VisibilityPass(*this);
    }
}
