/*
 * Lets flat drawables reach the renderer through an abstract host interface, with the calls going
 * to the one renderer given at construction.
 */
#pragma once

#include "render/objects/color_vertex.h"

class KvRenderer;

// The renderer as the colour meshes and line lists reach it.
class KvRendererFlatDrawHost : public IKvFlatDrawHost {
public:
    explicit KvRendererFlatDrawHost(KvRenderer* renderer) : mRenderer(renderer) {}

    void GetViewValues(float values[5]) const override;
    void GetViewDirections(KvVector3* direction, KvVector3* up) const override;
    float GetAspect() const override;
    void AddCategoryCount(int32_t category, uint32_t bytes) override;
    void SubtractCategoryCount(int32_t category, uint32_t bytes) override;
    void DrawColorMesh(KvColorMesh& mesh, int32_t category) override;
    void DrawLineList(KvLineList& lines, int32_t category) override;
    void DrawPointList(KvPointList& points, int32_t category) override;
    void DrawEffectMesh(KvEffectMesh& mesh, int32_t category) override;

private:
    // Borrowed: the host never deletes it and does not test it for null, so it must be set and
    // outlive the host.
    KvRenderer* mRenderer;
};
