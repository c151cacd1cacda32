#pragma once

// Header-only: it answers for world objects, so only tests that link the world library include it.

#include <array>
#include <memory>
#include <vector>

#include "foundation/maths/intersection.h"
#include "world/render/world_interface.h"
#include "world/scene/sim_scene.h"

// A render world that knows only the openings of a scene's portals: rays and moving spheres
// pass a portal where their line crosses its quad. Installed as the world interface for its
// lifetime.
class TsPortalWorld final : public IKvWorldInterface {
public:
    explicit TsPortalWorld(KvSimScene& scene) : mPrevious(gKvWorldInterface) {
        for (KvSimPortal* portal : scene.mPortals) {
            auto quad = std::make_unique<Quad>();
            for (int32_t i = 0; i < 4; ++i) {
                portal->mOutline->GetCorner(i, quad->mCorners[static_cast<size_t>(i)]);
            }
            quad->mPlane = portal->mPlane;
            portal->mRenderPortal = reinterpret_cast<KvRenderPortal*>(quad.get());
            mQuads.push_back(std::move(quad));
        }
        gKvWorldInterface = this;
    }
    ~TsPortalWorld() { gKvWorldInterface = mPrevious; }
    TsPortalWorld(const TsPortalWorld&) = delete;
    TsPortalWorld& operator=(const TsPortalWorld&) = delete;

    void DestroyWorldObject(IKvWorldObject*) override {}
    uint32_t GetRoomValue(const KvRenderRoom*) const override { return 0; }
    bool PortalRayTest(const KvRenderPortal* portal, const KvRay& ray, KvVector3& point,
                       float& t) const override {
        const Quad* quad = Find(portal);
        return quad && IntersectRayPlane(ray, quad->mPlane, point, t) && t >= 0.0f && quad->Holds(point);
    }
    bool PortalSweepTest(const KvRenderPortal* portal, const KvVector3& start, const KvVector3& end, float,
                         float, KvVector3& point, float& t) const override {
        const Quad* quad = Find(portal);
        if (!quad) {
            return false;
        }
        const float ds = quad->mPlane.SignedDistance(start);
        const float de = quad->mPlane.SignedDistance(end);
        if ((ds > 0.0f) == (de > 0.0f) || ds == de) {
            return false;
        }
        t = ds / (ds - de);
        point = start + (end - start) * t;
        return quad->Holds(point);
    }
    void UnloadRoom(KvRenderRoom*, uint8_t) override {}

private:
    struct Quad {
        std::array<KvVector3, 4> mCorners;
        KvPlane mPlane;
        bool Holds(const KvVector3& p) const {
            const KvVector3 n = mPlane.Normal();
            return PointInTriangle(p, mCorners[0], mCorners[1], mCorners[2], n) ||
                   PointInTriangle(p, mCorners[0], mCorners[2], mCorners[3], n);
        }
    };

    // Every handle this world sees is one it gave out, so it is its own quad.
    static const Quad* Find(const KvRenderPortal* portal) { return reinterpret_cast<const Quad*>(portal); }

    std::vector<std::unique_ptr<Quad>> mQuads;
    IKvWorldInterface* mPrevious = nullptr;
};
