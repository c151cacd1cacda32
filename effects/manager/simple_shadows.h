#pragma once

#include <cstdint>
#include <memory>

#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"

class IKvNode;
class KvCamera;
class KvGeometryObject;
class KvRenderRoom;
class ProjectileLightInstance;

// A soldier's foot shadows for this frame.
struct SimpleShadowRequest {
    IKvNode* mNode = nullptr;
    KvVector3 mGroundPoint;
    KvVector3 mGroundNormal;
    KvVector3 mLeftFoot;
    KvVector3 mRightFoot;
};

// A vehicle's shadow projected on the ground for this frame.
struct ProjectedShadowRequest {
    KvVector3 mCentre;
    KvQuaternion mRotation;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    KvRenderRoom* mRoom = nullptr;
};

// Draws the frame's shadow requests: one small geometry of three quads, moved under each soldier
// in turn and filled with a dark strip from his feet' middle out to each foot, and the manager's
// shadow projector moved over each vehicle in turn, pointed down from it.
class SimpleShadowRenderer {
public:
    static constexpr const char* kTexture = "simpleshadow_01.kvb";
    static constexpr uint32_t kVertexCount = 12;

    SimpleShadowRenderer();
    ~SimpleShadowRenderer();
    SimpleShadowRenderer(const SimpleShadowRenderer&) = delete;
    SimpleShadowRenderer& operator=(const SimpleShadowRenderer&) = delete;

    // Until the first hidden soldier: he and the soldiers after him go without this frame.
    void DrawSimple(KvCamera* camera, const SimpleShadowRequest* requests, int32_t count);
    void DrawProjected(KvCamera* camera, ProjectileLightInstance* projector,
                       const ProjectedShadowRequest* requests, int32_t count);

    KvGeometryObject* GetGeometry() const { return mGeometry.get(); }

private:
    // The corners of one foot's strip, from the soldier at `centre` out to the foot.
    void FillFoot(uint32_t first, const KvVector3& centre, const KvVector3& foot);

    std::unique_ptr<KvGeometryObject> mGeometry;
};
