#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/maths/matrix44.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "render/images/color.h"

class KvCamera;
class KvLayeredMaterial;

// One piece of foliage as its model gave it: plain 24-byte vertices (position, colour, u, v)
// and 16-bit indices counted from its first vertex.
struct FoliagePart {
    float mCumulativeWeight = 0.0f;
    uint32_t mVertexCount = 0;
    std::vector<uint8_t> mVertices;
    std::vector<uint16_t> mIndices;
};

// A place on the floor around the viewer and the piece that stands there; none where the floor
// grows nothing.
struct FoliageInstance {
    const FoliagePart* mPart = nullptr;
    KvVector3 mPosition{FLT_MAX, FLT_MAX, FLT_MAX};
    KvMatrix44 mTransform;
    float mSortKey = 0.0f;
    KvVector3 mNormal{0.0f, 0.0f, 1.0f};
};

// Tufts of grass and small plants on the floors of one surface kind in a disc around the viewer
// that follows him as the weather does. Pieces fade out toward the disc's rim and are drawn far
// to near with one indexed call, since they blend without writing depth.
class DynamicFoliage {
public:
    static constexpr float kRadius = 17.5f;
    static constexpr float kFadeStart = 14.5f;
    static constexpr uint32_t kSurfaceKind = 8;
    static constexpr float kProbeHeight = 10000.0f;
    static constexpr uint32_t kVertexBytes = 24;
    // The map helper that asks for foliage, and what its name holds.
    static constexpr const char* kHelperPrefix = "foliagesetup";
    struct HelperSetup {
        int32_t mType = 2;
        std::vector<std::pair<std::string, float>> mParts;
    };
    // "foliagesetup(T)(M1)(W1)(M2)(W2)...": the density type T (clamped to 0 to 2), then model and
    // weight pairs up to the first group that is missing. False, logged, without any group.
    static bool ParseHelperName(const KvString& name, HelperSetup& out);

    DynamicFoliage();
    ~DynamicFoliage();
    DynamicFoliage(const DynamicFoliage&) = delete;
    DynamicFoliage& operator=(const DynamicFoliage&) = delete;

    void Setup(int32_t type, const KvColor& colour);
    // A model that does not load, or whose first drawable is not of plain vertices, adds nothing.
    bool AddPart(const KvString& modelFile, float weight);
    // 0 off; 1 half the pieces; more, all of them. Every change scatters anew.
    void SetDetail(int32_t detail);
    void UpdateAndDraw(const KvVector3& viewPosition, KvCamera* camera);
    void ReleaseDeviceObjects();
    void RestoreDeviceObjects();

    // A part at random by weight; null without parts.
    const FoliagePart* PickPart() const;
    void PlaceAll(float x, float y);
    // The alpha of a piece at a squared distance: opaque inside the fade, none at the rim.
    static uint8_t FadeAlpha(float squaredDistance);

    uint32_t mEnabled = 1;
    uint32_t mType = 2;
    KvColor mColor{1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t mPlaced = 0;
    float mTotalWeight = 0.0f;
    KvVector3 mViewCentre;
    float mPreviousX = 0.0f;
    float mPreviousY = 0.0f;
    std::vector<std::unique_ptr<FoliagePart>> mParts;
    int32_t mInstanceLimit = 0;
    std::vector<FoliageInstance> mInstances;
    std::vector<FoliageInstance*> mSortList;
    int32_t mVertexCapacity = 0;
    int32_t mVertexCount = 0;
    int32_t mIndexCapacity = 0;
    int32_t mIndexCount = 0;
    uint32_t mVertexBuffer = 0;
    uint32_t mIndexBuffer = 0;
    std::vector<uint8_t> mVertices;
    std::vector<uint16_t> mIndices;

private:
    void Init();
    // Where the floor of the column grows foliage, a piece on it; otherwise none.
    void Place(FoliageInstance& instance, float x, float y);

    std::unique_ptr<KvLayeredMaterial> mMaterial;
};
