/*
 * Answers queries about render models from plain tables that a test fills in directly. A model id
 * is looked up in a map, and the mesh queries then go through one shared helper that checks both
 * the id and the mesh index. A lookup that finds nothing yields false or zero, and the caller's
 * output arguments stay as they were. Requests to destroy world objects are only noted, in the
 * order they arrive.
 */
#pragma once

// Header-only: a world interface whose render models are given by hand, installed for its
// lifetime.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "world/render/world_interface.h"

struct TsRenderMesh {
    uint32_t mSurface = 0;
    std::vector<std::array<uint16_t, 3>> mTriangles;
    std::vector<KvPlane> mPlanes;
    // While this is false the mesh's sphere query fails, whatever centre and radius hold.
    bool mHasSphere = false;
    KvVector3 mCentre;
    float mRadius = 0.0f;
};

struct TsRenderModel {
    std::vector<KvVector3> mVertices;
    std::vector<TsRenderMesh> mMeshes;
    // Separate from the meshes' own spheres: neither is worked out from the other or from the
    // vertices, so a test sets each one it needs.
    bool mHasSphere = false;
    KvVector3 mCentre;
    float mRadius = 0.0f;
};

class TsModelWorld final : public IKvWorldInterface {
public:
    // Remembers the interface in place before, so worlds may nest; they must then go in reverse
    // order, or the global ends up pointing at one already gone.
    TsModelWorld() : mPrevious(gKvWorldInterface) { gKvWorldInterface = this; }
    ~TsModelWorld() { gKvWorldInterface = mPrevious; }
    TsModelWorld(const TsModelWorld&) = delete;
    TsModelWorld& operator=(const TsModelWorld&) = delete;

    // Keeps the pointer without deleting the object, so ownership stays outside this class; an
    // object passed twice is listed twice.
    void DestroyWorldObject(IKvWorldObject* object) override { mDestroyed.push_back(object); }

    uint32_t GetModelMeshSurface(uint32_t model, int32_t mesh) const override {
        const TsRenderMesh* m = Mesh(model, mesh);
        // A missing mesh gives 0, which is also a mesh's default surface, so the result alone
        // can't tell the two apart.
        return m ? m->mSurface : 0;
    }
    int32_t GetModelTriangleCount(uint32_t model, int32_t mesh) const override {
        const TsRenderMesh* m = Mesh(model, mesh);
        return m ? static_cast<int32_t>(m->mTriangles.size()) : 0;
    }
    bool GetModelTriangle(uint32_t model, int32_t mesh, int32_t triangle,
                          uint16_t corners[3]) const override {
        const TsRenderMesh* m = Mesh(model, mesh);
        // With two triangles, 0 and 1 pass while -1 and 2 fail before corners is written.
        if (!m || triangle < 0 || static_cast<size_t>(triangle) >= m->mTriangles.size()) {
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            corners[k] = m->mTriangles[static_cast<size_t>(triangle)][static_cast<size_t>(k)];
        }
        return true;
    }
    bool GetModelPlane(uint32_t model, int32_t mesh, int32_t plane, KvPlane& out) const override {
        const TsRenderMesh* m = Mesh(model, mesh);
        if (!m || plane < 0 || static_cast<size_t>(plane) >= m->mPlanes.size()) {
            return false;
        }
        out = m->mPlanes[static_cast<size_t>(plane)];
        return true;
    }
    bool GetModelVertex(uint32_t model, int32_t index, KvVector3& out) const override {
        auto it = mModels.find(model);
        if (it == mModels.end() || index < 0 || static_cast<size_t>(index) >= it->second.mVertices.size()) {
            return false;
        }
        out = it->second.mVertices[static_cast<size_t>(index)];
        return true;
    }
    bool GetModelBoundingSphere(uint32_t model, KvVector3& centre, float& radius) const override {
        auto it = mModels.find(model);
        if (it == mModels.end() || !it->second.mHasSphere) {
            return false;
        }
        centre = it->second.mCentre;
        radius = it->second.mRadius;
        return true;
    }
    bool GetModelMeshBoundingSphere(uint32_t model, int32_t mesh, KvVector3& centre,
                                    float& radius) const override {
        const TsRenderMesh* m = Mesh(model, mesh);
        if (!m || !m->mHasSphere) {
            return false;
        }
        centre = m->mCentre;
        radius = m->mRadius;
        return true;
    }

    std::map<uint32_t, TsRenderModel> mModels;
    std::vector<IKvWorldObject*> mDestroyed;

private:
    // Returns null for an unknown model or an index outside its meshes. The pointer goes straight
    // into mModels, so it holds only until that model's mesh list is resized or the model is
    // removed.
    const TsRenderMesh* Mesh(uint32_t model, int32_t mesh) const {
        auto it = mModels.find(model);
        if (it == mModels.end() || mesh < 0 || static_cast<size_t>(mesh) >= it->second.mMeshes.size()) {
            return nullptr;
        }
        return &it->second.mMeshes[static_cast<size_t>(mesh)];
    }
    IKvWorldInterface* mPrevious;
};
