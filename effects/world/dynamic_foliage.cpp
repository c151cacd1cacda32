/*
 * Keeps a disc around the viewer scattered with small models wherever the floor is of one surface
 * kind, and draws them in one indexed call. Setup sizes the arrays and makes the material, so it
 * comes before AddPart, which copies model data into weighted parts and fills that material.
 * UpdateAndDraw scatters when needed, moves pieces that left the disc to its leading edge, sorts
 * those ahead of the eye and writes them out transformed. An instance points at a part that mParts
 * owns. SetDetail comes after Setup, since Init puts the limit back to the full count.
 */
#include "effects/world/dynamic_foliage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effects/world/weather_effect.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "render/camera/camera.h"
#include "render/layers/render_layer.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/renderer.h"
#include "world/primitives/collision_face.h"

namespace {

constexpr float kFoliageRadius2 = DynamicFoliage::kRadius * DynamicFoliage::kRadius;
constexpr float kFoliageFadeStart2 = DynamicFoliage::kFadeStart * DynamicFoliage::kFadeStart;

// Instances of each density type, and how many of them each detail uses.
struct FoliageDensity {
    int32_t mInstances;
    int32_t mHalfDetail;
};
// Indexed by mType, which is why Setup clamps the type to 0 to 2.
constexpr FoliageDensity kFoliageDensities[3] = {{400, 200}, {1200, 600}, {2000, 1000}};

// Null without a renderer; callers check for that, so setting up without one still fills the
// arrays on the processor's side.
IKvDrawDevice* FoliageDevice() {
    return gKvRenderer ? gKvRenderer->GetDrawDevice() : nullptr;
}

} // namespace

// Walks the name with two positions, one for "(" and one for ")", that advance together. A failed
// parse returns before out is touched, so the caller keeps whatever it held.
bool DynamicFoliage::ParseHelperName(const KvString& name, HelperSetup& out) {
    const std::string text(name.Chars());
    size_t open = text.find('(');
    size_t close = text.find(')');
    if (open == std::string::npos || close == std::string::npos) {
        KvLog("OruEffectsMgr: Dynamic Foliage helper point is in an invalid format.(", text, ")");
        return false;
    }
    // The text strictly between the two parentheses; empty when ")" does not come after "(".
    const auto group = [&text](size_t from, size_t to) {
        return to > from ? text.substr(from + 1, to - from - 1) : std::string();
    };
    // A group without digits reads as 0. Clamping happens while the value is still a long, so a
    // huge number ends at 2 instead of wrapping when narrowed.
    const long type = std::strtol(group(open, close).c_str(), nullptr, 10);
    out.mType = static_cast<int32_t>(std::clamp(type, 0L, 2L));
    out.mParts.clear();
    // Each group's "(" is the next after the last group's "(", its ")" the next after the last ")".
    const auto next = [&text, &open, &close]() {
        open = open == std::string::npos ? open : text.find('(', open + 1);
        close = close == std::string::npos ? close : text.find(')', close + 1);
        return open != std::string::npos && close != std::string::npos;
    };
    // Each round takes two groups. "(1)(a.qob)(2)(b.qob)" yields a.qob with weight 2; then b.qob
    // finds no weight group and is dropped.
    while (next()) {
        const std::string model = group(open, close);
        if (!next()) {
            break;
        }
        out.mParts.emplace_back(model, std::strtof(group(open, close).c_str(), nullptr));
    }
    return true;
}

DynamicFoliage::DynamicFoliage() = default;

DynamicFoliage::~DynamicFoliage() {
    ReleaseDeviceObjects();
}

void DynamicFoliage::Setup(int32_t type, const KvColor& colour) {
    mType = static_cast<uint32_t>(std::clamp(type, 0, 2));
    mColor = colour;
    Init();
}

// Sizes everything for four vertices and six indices per instance, one quad each. Type 0 has 400
// instances, so 1600 vertices (38400 bytes) and 2400 indices.
void DynamicFoliage::Init() {
    const FoliageDensity& density = kFoliageDensities[mType];
    mInstances.assign(static_cast<size_t>(density.mInstances), FoliageInstance());
    mInstanceLimit = density.mInstances;
    mSortList.reserve(mInstances.size());
    mVertexCapacity = density.mInstances * 4;
    mIndexCapacity = density.mInstances * 6;
    mVertices.assign(static_cast<size_t>(mVertexCapacity) * kVertexBytes, 0);
    mIndices.assign(static_cast<size_t>(mIndexCapacity), 0);
    // The old buffers must go first: RestoreDeviceObjects leaves a buffer alone while its handle
    // is not 0, and would keep one of the former size.
    ReleaseDeviceObjects();
    RestoreDeviceObjects();
    mMaterial = std::make_unique<KvLayeredMaterial>();
}

// Handles go back to 0 even when there is no device to release them on, so a second call does
// nothing and a later restore makes new buffers.
void DynamicFoliage::ReleaseDeviceObjects() {
    IKvDrawDevice* device = FoliageDevice();
    for (uint32_t* buffer : {&mVertexBuffer, &mIndexBuffer}) {
        if (device && *buffer) {
            device->ReleaseBuffer(*buffer);
        }
        *buffer = 0;
    }
}

void DynamicFoliage::RestoreDeviceObjects() {
    IKvDrawDevice* device = FoliageDevice();
    if (!device) {
        return;
    }
    // The capacities outlive a release, so the buffers come back at the size Init chose. Before
    // Setup they are 0 and nothing is created.
    if (mVertexCapacity > 0 && !mVertexBuffer) {
        mVertexBuffer = device->CreateDynamicBuffer(false, nullptr,
                                                    static_cast<uint32_t>(mVertexCapacity) * kVertexBytes);
    }
    if (mIndexCapacity > 0 && !mIndexBuffer) {
        mIndexBuffer = device->CreateDynamicBuffer(true, nullptr, static_cast<uint32_t>(mIndexCapacity) * 2);
    }
}

// Copies the model's vertex and index bytes into a part of its own and then lets the model go.
// Pieces placed while there were no parts stay empty until they leave the disc or everything is
// scattered again, so parts are best added before the first draw.
bool DynamicFoliage::AddPart(const KvString& modelFile, float weight) {
    KvModelCache* cache = gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
    KvGeometryObject* model = cache ? cache->AcquireModel(modelFile, 2) : nullptr;
    if (!model) {
        return false;
    }
    for (const auto& mesh : model->mSubMeshes) {
        // The colour goes on before the vertices are built, because drawing takes it from the
        // copied vertex data. A later change of mColor does not reach parts already added.
        mesh->SetColorAll(mColor);
        mesh->BuildVertexBuffer();
    }
    // The vertex bytes are copied raw and later read at fixed offsets, so another layout would be
    // misread.
    const bool plain =
        !model->mSubMeshes.empty() && model->mSubMeshes[0]->mVertexKind == kKvVertexKind_ColorTex1;
    if (plain) {
        auto part = std::make_unique<FoliagePart>();
        // Running sums let PickPart choose with one random number: weights 3 and 1 are stored as 3
        // and 4.
        mTotalWeight += weight;
        part->mCumulativeWeight = mTotalWeight;
        for (const auto& mesh : model->mSubMeshes) {
            part->mVertices.insert(part->mVertices.end(), mesh->mVertexData.begin(), mesh->mVertexData.end());
            part->mIndices.insert(part->mIndices.end(), mesh->mIndices.begin(), mesh->mIndices.end());
        }
        part->mVertexCount = static_cast<uint32_t>(part->mVertices.size() / kVertexBytes);
        // The first part alone fills the material. Everything goes out in one draw call with one
        // material, so later parts are drawn with the first part's texture.
        if (mParts.empty() && gKvRenderer && mMaterial) {
            KvRenderer& renderer = *gKvRenderer;
            if (KvMaterial* own = model->mSubMeshes[0]->GetMaterial()) {
                if (KvRenderLayer* texture = own->FindLayer(KvRenderLayer::kTextureC)) {
                    mMaterial->AddLayer(texture);
                }
            }
            mMaterial->AddLayer(renderer.GetColorLayer(1, KvColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f));
            mMaterial->AddLayer(renderer.GetBlendLayer(0, 2, 3));
            mMaterial->AddLayer(renderer.GetDepthLayer(1, 3, 0, 0));
            mMaterial->AddLayer(renderer.GetCullModeLayer(0));
            mMaterial->PushLayers();
            mMaterial->Snapshot();
            mMaterial->PopLayers();
        }
        // Parts are held by pointer, so those that instances refer to stay where they are when
        // this vector grows.
        mParts.push_back(std::move(part));
    }
    // Reached for rejected models too, so each acquired model is released once.
    cache->ReleaseModel(model);
    return plain;
}

// Takes the first part whose running sum reaches the random number. With sums 3 and 4, a draw of
// 2.5 gives the first part and 3.5 the second.
const FoliagePart* DynamicFoliage::PickPart() const {
    const float r = GetGlobalRandom().RangeFloat(0.0f, mTotalWeight);
    for (const auto& part : mParts) {
        if (part->mCumulativeWeight >= r) {
            return part.get();
        }
    }
    return nullptr;
}

// Turning foliage off leaves the instance limit as it was. Clearing mPlaced makes the next enabled
// UpdateAndDraw scatter around wherever the viewer is by then.
void DynamicFoliage::SetDetail(int32_t detail) {
    mEnabled = detail == 0 ? 0 : 1;
    const FoliageDensity& density = kFoliageDensities[mType];
    if (detail != 0) {
        mInstanceLimit = detail == 1 ? density.mHalfDetail : density.mInstances;
        // Before Setup there are no instances, and this keeps the limit at 0 so the loops stay
        // inside the vector.
        mInstanceLimit = std::min(mInstanceLimit, static_cast<int32_t>(mInstances.size()));
    }
    mPlaced = 0;
}

// Inside 14.5 no root is taken. Beyond it the fade falls in a straight line over the last 3 units:
// at 15.5 it is 1 - 1/3, so 170. Past the rim it would turn negative, and the clamp holds it at 0.
uint8_t DynamicFoliage::FadeAlpha(float squaredDistance) {
    const float fade =
        squaredDistance < kFoliageFadeStart2 ? 1.0f : 1.0f - (FastSqrt(squaredDistance) - kFadeStart) / 3.0f;
    return static_cast<uint8_t>(std::clamp(RoundFloatToInt(fade * 255.0f), 0, 255));
}

void DynamicFoliage::Place(FoliageInstance& instance, float x, float y) {
    // The probe starts high above the column. FindFloor takes the position by reference, so the
    // height it writes there is where the piece stands.
    instance.mPosition = KvVector3(x, y, kProbeHeight);
    // Cleared before the probe, so a reused instance that lands on other ground does not keep its
    // old piece. It still holds its place in the disc and is tried again once it falls outside.
    instance.mPart = nullptr;
    const KvMaterialRecord* surface = nullptr;
    KvVector3 normal(0.0f, 0.0f, 1.0f);
    if (!gIOruSimulationMgr->FindFloor(instance.mPosition, surface, normal) || !surface ||
        surface->mMaterialId != kSurfaceKind) {
        return;
    }
    instance.mPart = PickPart();
    instance.mNormal = normal;
    const float spin = GetGlobalRandom().RangeFloat(0.0f, 2.0f * kPi);
    const KvVector3 up(0.0f, 0.0f, 1.0f);
    // The spin about the vertical comes first, then the lean onto the floor's normal. In the other
    // order the spin would swing the leaning piece away from that normal.
    const KvQuaternion turn(up, spin);
    const KvQuaternion tilt(up, normal);
    // Rows are the turned axes: points transform as row vectors.
    const KvVector3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (int row = 0; row < 3; ++row) {
        KvVector3 turned;
        KvVector3 tilted;
        turn.RotateVector(turned, axes[row]);
        tilt.RotateVector(tilted, turned);
        instance.mTransform.m[row * 4] = tilted.x;
        instance.mTransform.m[row * 4 + 1] = tilted.y;
        instance.mTransform.m[row * 4 + 2] = tilted.z;
        instance.mTransform.m[row * 4 + 3] = 0.0f;
    }
    // The fourth row is the translation, so the model's origin lands on the floor point.
    instance.mTransform.m[12] = instance.mPosition.x;
    instance.mTransform.m[13] = instance.mPosition.y;
    instance.mTransform.m[14] = instance.mPosition.z;
    instance.mTransform.m[15] = 1.0f;
}

// Storing the viewer's point first means the movement measured later in the same frame is zero
// when the first scatter has just run.
void DynamicFoliage::PlaceAll(float x, float y) {
    mPreviousX = x;
    mPreviousY = y;
    KvRandom& random = GetGlobalRandom();
    for (int32_t i = 0; i < mInstanceLimit; ++i) {
        float dx = 0.0f;
        float dy = 0.0f;
        // Draws from the square of side 35 until the point falls in the disc, which spreads the
        // pieces evenly over its area. About 79 in 100 draws are accepted.
        do {
            dx = random.RangeFloat(0.0f, 35.0f) - kRadius;
            dy = random.RangeFloat(0.0f, 35.0f) - kRadius;
        } while (dx * dx + dy * dy > kFoliageRadius2);
        Place(mInstances[static_cast<size_t>(i)], x + dx, y + dy);
    }
}

// Rebuilds the whole vertex and index list on the processor at each call, since fade, order and
// position all depend on the viewer. The sort list holds pointers into mInstances and is refilled
// each time.
void DynamicFoliage::UpdateAndDraw(const KvVector3& viewPosition, KvCamera* camera) {
    // The stored viewer point goes stale while foliage is off, but SetDetail clears mPlaced, so
    // PlaceAll renews it before it is used again.
    if (!mEnabled) {
        return;
    }
    mViewCentre = viewPosition;
    const float lx = viewPosition.x;
    const float ly = viewPosition.y;
    if (!mPlaced) {
        PlaceAll(lx, ly);
        mPlaced = 1;
    }
    mVertexCount = 0;
    mIndexCount = 0;
    mSortList.clear();
    KvVector3 eye;
    KvVector3 forward(1.0f, 0.0f, 0.0f);
    if (camera) {
        eye = camera->mWorldPosition;
        forward = camera->mDirection;
    }
    // A view straight up or down has no direction along the floor, so +x stands in, both for
    // following the viewer and for the test of what lies ahead.
    if (forward.x == 0.0f && forward.y == 0.0f) {
        forward = KvVector3(1.0f, 0.0f, 0.0f);
    }
    const WorldEffectMotion motion = FollowViewer(lx - mPreviousX, ly - mPreviousY, forward, kRadius);
    if (motion.mJumped) {
        PlaceAll(lx, ly);
    }
    KvRandom& random = GetGlobalRandom();
    for (int32_t i = 0; i < mInstanceLimit; ++i) {
        FoliageInstance& instance = mInstances[static_cast<size_t>(i)];
        const auto keyOf = [lx, ly](const KvVector3& p) {
            return (p.x - lx) * (p.x - lx) + (p.y - ly) * (p.y - ly);
        };
        float key = keyOf(instance.mPosition);
        if (key > kFoliageRadius2) {
            // A piece that fell out comes back within a quarter turn either side of the heading,
            // in the ring the movement has just uncovered. After a move of 0.5 its distance lies
            // between 17 and 17.5, where it is nearly transparent and does not pop into view.
            const float angle = motion.mHeading + random.RangeFloat(-kHalfPi, kHalfPi);
            const float r = random.RangeFloat(kRadius - motion.mMoved, kRadius);
            Place(instance, lx + r * std::cos(angle), ly + r * std::sin(angle));
            if (instance.mPart) {
                // The old key lies beyond the rim and would give the piece alpha 0 and the wrong
                // place in the order for this frame.
                key = keyOf(instance.mPosition);
            }
        }
        const KvVector3& p = instance.mPosition;
        // The dot product drops pieces behind the plane through the eye. Those ahead but outside
        // the picture stay in the list.
        if (instance.mPart &&
            (p.x - eye.x) * forward.x + (p.y - eye.y) * forward.y + (p.z - eye.z) * forward.z >= 0.0f) {
            instance.mSortKey = key;
            mSortList.push_back(&instance);
        }
    }
    // Far to near: they blend without writing depth.
    std::sort(mSortList.begin(), mSortList.end(),
              [](const FoliageInstance* a, const FoliageInstance* b) { return a->mSortKey > b->mSortKey; });
    for (const FoliageInstance* instance : mSortList) {
        const FoliagePart& part = *instance->mPart;
        const auto partIndices = static_cast<int32_t>(part.mIndices.size());
        const auto partVertices = static_cast<int32_t>(part.mVertexCount);
        // A part that does not fit is left out this frame; the nearer ones after it may still fit.
        if (mVertexCount + partVertices >= mVertexCapacity || mIndexCount + partIndices >= mIndexCapacity) {
            // Counts stay strictly below the capacity: with 13 vertices of room and 4 per piece,
            // three pieces pass at 12 and a fourth would reach 16.
            continue;
        }
        const uint32_t alpha = FadeAlpha(instance->mSortKey);
        uint8_t* out = mVertices.data() + static_cast<size_t>(mVertexCount) * kVertexBytes;
        const uint8_t* in = part.mVertices.data();
        // One colour serves the whole piece, as AddPart tinted its meshes alike. The fade replaces
        // the top byte: alpha 170 on 0xFF33CC33 gives 0xAA33CC33.
        uint32_t firstColor = 0;
        std::memcpy(&firstColor, in + 12, 4);
        const uint32_t color = (alpha << 24) | (firstColor & 0x00FFFFFFu);
        // Positions are transformed here because the pieces share one draw call and so cannot have
        // a matrix each. Bytes 16 to 23, the texture coordinates, pass through unchanged.
        for (uint32_t v = 0; v < part.mVertexCount; ++v, in += kVertexBytes, out += kVertexBytes) {
            KvVector3 local;
            std::memcpy(&local.x, in, 4);
            std::memcpy(&local.y, in + 4, 4);
            std::memcpy(&local.z, in + 8, 4);
            KvVector3 world;
            instance->mTransform.TransformPoint(world, local);
            std::memcpy(out, &world.x, 4);
            std::memcpy(out + 4, &world.y, 4);
            std::memcpy(out + 8, &world.z, 4);
            std::memcpy(out + 12, &color, 4);
            std::memcpy(out + 16, in + 16, 8);
        }
        for (const uint16_t index : part.mIndices) {
            // Part indices count from 0, so they are shifted by the vertices already written;
            // mVertexCount may advance only after this loop. The largest type has 8000 vertices,
            // well within 16 bits.
            mIndices[static_cast<size_t>(mIndexCount++)] = static_cast<uint16_t>(index + mVertexCount);
        }
        mVertexCount += partVertices;
    }
    IKvDrawDevice* device = FoliageDevice();
    // Only the filled front of each array is uploaded: three quads make 12 vertices (288 bytes),
    // 18 indices (36 bytes) and 6 triangles.
    if (device && mVertexBuffer && mIndexBuffer && mVertexCount > 0) {
        device->UpdateBuffer(mVertexBuffer, 0, mVertices.data(),
                             static_cast<uint32_t>(mVertexCount) * kVertexBytes);
        device->UpdateBuffer(mIndexBuffer, 0, mIndices.data(), static_cast<uint32_t>(mIndexCount) * 2);
        device->BindVertices(0, mVertexBuffer);
        device->BindIndices(mIndexBuffer);
        ApplyWorldEffectMaterial(mMaterial.get());
        const auto triangles = static_cast<uint32_t>(mIndexCount / 3);
        device->DrawIndexed(KvPrimitiveType::TriangleList, 0, static_cast<uint32_t>(mVertexCount), 0,
                            triangles);
        gKvRenderer->Count(KvRenderer::kTrianglesDrawn, 2, triangles);
        gKvRenderer->Count(KvRenderer::kVerticesDrawn, 2, static_cast<uint32_t>(mVertexCount));
        gKvRenderer->Count(KvRenderer::kPrimitivesDrawn, 2, 1);
    }
    // The next call measures the viewer's movement from here.
    mPreviousX = lx;
    mPreviousY = ly;
}
