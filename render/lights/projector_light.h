#pragma once

#include <cstdint>

#include "foundation/maths/matrix33.h"
#include "foundation/maths/plane.h"
#include "foundation/maths/vector.h"
#include "render/lights/light.h"

// A light that casts a texture rectangle instead of lighting vertices: the rectangle seen from an
// eye point and bounded by near and far distances. It culls spheres by that volume and gives the
// texture coordinates with which effect and decal geometry shows the projected texture.
class KvProjectorLight : public KvLight {
public:
    enum Mode : uint32_t { kPerspective = 0, kParallel = 1, kRadial = 2 };
    static constexpr uint32_t kPlaneCount = 6;
    // The form after the light's own: nine words.
    static constexpr size_t kStreamBytesAfterLight = 9 * 4;

    KvProjectorLight();
    ~KvProjectorLight() override = default;

    // The light's form, then the projector's nine words. A short stream is logged and fails.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    // The light's update, then the world frame and the six planes of the volume.
    void UpdateWorld() override;
    // Modes 0 and 2 fall off with distance, mode 1 not; other modes give 0.
    float AttenuationAt(const KvVector3& point) const override;
    // The light's model record, seven words and a string that is not used.
    bool ReadModelLight(KvBinaryReader& in, uint32_t unused1, uint32_t unused2) override;
    bool ReadModelLightFrom(KvBinaryReader& in, KvModelCache* cache);
    bool WriteModelLight(KvBinaryWriter& out) const override;

    // Carries the world frame into the receiving object's space (its position, rotation and
    // scale); needed before TexCoordAt and PrepareTriangle are asked for its points.
    virtual void PrepareForObject(const KvVector3& position, const KvMatrix33& rotation, float scale);
    // A sphere counts as outside only when it lies its diameter beyond a plane (modes 0 and 1),
    // or outside the shell between the inner and outer radius (mode 2).
    bool IsSphereOutside(const KvVector3& center, float radius) const;
    // The texture coordinates of an object-space point; (0, 0) in a mode without a projection.
    KvVector2 TexCoordAt(const KvVector3& point) const;
    // Radial mode: the projection frame of one triangle; true when the triangle is skipped
    // (facing away, or too far with the distance limit on). Other modes do nothing.
    bool PrepareTriangle(const KvVector3& normal, const KvVector3& v0, const KvVector3& v1,
                         const KvVector3& v2);

    uint32_t mMode = kPerspective;
    // In radial mode 1 skips triangles facing away from the eye; in the other modes the
    // projected-texture builder keeps only triangles facing the projector.
    uint32_t mCullBackFaces = 0;
    uint32_t mUnusedWords[2] = {0, 0};
    // In radial mode 1 skips triangles beyond half the width; in the other modes the builder
    // keeps only what lies in the volume and on the texture square.
    uint32_t mLimitDistance = 0;
    uint32_t mStreamFlag = 1;
    // Set-up words of the effect code that uses the light.
    int32_t mSetupWords[5] = {0, 3, 3, 1, -1};
    uint8_t mSetupByte = 1;
    // The builder's facing threshold is mFacingThreshold when set, else its own -0.05.
    uint8_t mOwnFacingThreshold = 0;
    float mFacingThreshold = -0.05f;
    KvVector3 mWorldY{0.0f, 1.0f, 0.0f};
    KvVector3 mWorldZ{0.0f, 0.0f, 1.0f};
    KvVector3 mLocalOrigin{1.0f, 0.0f, 0.0f};
    KvVector3 mLocalProjectionDirection{1.0f, 0.0f, 0.0f};
    KvVector3 mLocalUp{0.0f, 1.0f, 0.0f};
    KvVector3 mLocalRight{0.0f, 0.0f, 1.0f};
    KvVector3 mWorldOrigin{1.0f, 0.0f, 0.0f};
    KvVector3 mWorldProjectionDirection{1.0f, 0.0f, 0.0f};
    KvVector3 mWorldUp{0.0f, 1.0f, 0.0f};
    KvVector3 mWorldRight{0.0f, 0.0f, 1.0f};
    KvVector3 mObjectOrigin;
    KvVector3 mObjectProjectionDirection;
    KvVector3 mObjectUp;
    KvVector3 mObjectRight;
    KvVector3 mObjectY;
    KvVector3 mObjectZ;
    KvVector3 mObjectEye;
    KvVector3 mLocalEye;
    KvVector3 mWorldEye;
    float mReserved = 0.0f;
    // In radial mode the inner and the outer radius.
    float mWidth = 1.0f;
    float mHeight = 1.0f;
    float mObjectWidth = 1.0f;
    float mObjectHeight = 1.0f;
    float mNearDistance = 0.01f;
    float mFarDistance = 100.0f;
    KvPlane mPlanes[kPlaneCount];
    // The radial frame of the last triangle prepared.
    KvVector3 mRadialPoint;
    KvVector3 mRadialAxis;
    KvVector3 mRadialSideA;
    KvVector3 mRadialSideB;

private:
    void RebuildPlanes();
};
