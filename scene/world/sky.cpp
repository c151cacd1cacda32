/*
 * Loads a sky model and runs what moves in it: a cloud layer that turns or scrolls, a sun or moon,
 * the sun's flare, lightning flashes and a coloured band. LoadModel must succeed first; it finds
 * the parts by tags in node and mount point names and hangs the quads it builds below the model.
 * Update then moves the clouds, samples their texture where the sun stands behind them, lets the
 * flare follow that value and steps the flashes started by TriggerLightning. Draw centres the
 * model on the camera and draws the parts in a fixed order, while the flare has its own call.
 */
#include "scene/world/sky.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/ray_query.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "scene/files/pob_loader.h"

namespace {

// This is 5.5 degrees per unit of frame time, since 0.030555556 x 180 = 5.5, or a full turn in
// about 65.5 units.
constexpr float kSkyFlareSpinRate = kPi * 0.030555556f;
// One part in 255, so that a channel of 255 becomes 1.
constexpr float kSkyColorScale = 0.003921569f;
const KvColor kSkyWhite(1.0f, 1.0f, 1.0f, 1.0f);

struct SkyFlashTiming {
    float mRise;
    float mHold;
    float mFall;
    float mTotal;
};
// Indexed by the kind of flash. Kind 0 has no hold and fades in 0.5; kind 1 stays at full
// brightness for 0.4 and fades in 1.0.
constexpr SkyFlashTiming kSkyFlashTimings[2] = {{0.25f, 0.0f, 0.5f, 0.75f}, {0.25f, 0.4f, 1.0f, 1.65f}};

const char* const kSkyBoxKey = "<skybox>";
const char* const kSkyTurningKey = "<cloudlayertype1>";
const char* const kSkyScrollingKey = "<cloudlayertype2>";

// A cache in hand also means there is a renderer. SkyBuildQuad and BuildBand rely on that when
// they fetch layers without checking gKvRenderer again.
KvModelCache* SkyCache() {
    return gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
}

const char* SkyText(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

// The text after the first `key` in `name`; empty when the key is not there.
const char* SkyAfter(const KvString& name, const char* key) {
    const char* text = SkyText(name);
    const char* at = std::strstr(text, key);
    return at ? at + std::strlen(key) : "";
}

void SkyDepthOff(KvGeometryObject& geometry) {
    if (KvMaterial* material = geometry.GetMaterial(); material && gKvRenderer) {
        material->AddLayer(gKvRenderer->GetDepthLayer(0, 3, 0, 0));
    }
}

// Besides the colours it raises the flags on each sub-mesh and on the geometry. Update calls it
// only when a colour may have changed.
void SkyColorAll(KvGeometryObject& geometry, const KvColor& color) {
    for (const auto& mesh : geometry.mSubMeshes) {
        mesh->SetColorAll(color);
        mesh->mColorsDirty = 1;
        mesh->mDirty = 1;
    }
    geometry.mGeometryDirty = 1;
}

// Alpha is scaled with the other channels, so a factor of 0 gives black with no opacity.
KvColor SkyTimes(const KvColor& c, float f) {
    return KvColor(c.r * f, c.g * f, c.b * f, c.a * f);
}

// The colour fields at `first`, ..., as many as there are: each channel 0 to 255.
void SkyReadColor(const std::vector<std::string>& fields, size_t first, KvColor& color) {
    // A channel without a field keeps the value passed in, and alpha is not touched, so the caller
    // has to put a default colour in first.
    float* channels[3] = {&color.r, &color.g, &color.b};
    for (size_t i = 0; i < 3 && first + i < fields.size(); ++i) {
        *channels[i] = static_cast<float>(KvSky::FieldInt(fields[first + i])) * kSkyColorScale;
    }
}

// The rotation that turns a quad at `point` so that its +x normal faces the centre, its second
// axis in the vertical plane; with `roll` turned half about its normal or not, at random. A
// point straight above or below the centre turns from the x axis.
KvMatrix33 SkyTowardsCentre(const KvVector3& point, bool roll) {
    KvVector3 a(-point.x, -point.y, 0.0f);
    // The horizontal direction from the point to the centre, scaled to length 1: the point (3, 4,
    // 12) gives (-0.6, -0.8, 0). A zero length is caught before the division.
    const float flat = a.x * a.x + a.y * a.y;
    a = flat > 0.0f ? KvVector3::Scale(1.0f / std::sqrt(flat), a) : KvVector3(1.0f, 0.0f, 0.0f);
    // Two turns instead of one: q1 swings the normal round the vertical to the right compass
    // direction, then q2 tilts it up or down to the centre. A single turn from +x straight to the
    // centre would lean the quad sideways.
    KvQuaternion q1(KvVector3(1.0f, 0.0f, 0.0f), a);
    KvQuaternion q2(a, KvVector3::Scale(-1.0f, point));
    KvQuaternion q3;
    // The random generator is asked only when a roll is wanted, so placing the sun or moon does
    // not advance its sequence.
    if (roll && GetGlobalRandom().NextBool()) {
        q3 = KvQuaternion(KvVector3(1.0f, 0.0f, 0.0f), kPi);
    }
    KvQuaternion turn;
    QuaternionMultiply(turn, q2, q1);
    KvQuaternion rolled;
    // The right-hand factor acts first: the roll turns the quad about its own normal while that is
    // still +x, and the two placing turns follow.
    QuaternionMultiply(rolled, turn, q3);
    KvMatrix33 m;
    m.SetFromQuaternion(rolled);
    // Wherever this code makes a matrix from a quaternion it transposes it before use; without
    // that the rotation would go the opposite way.
    m.Transpose();
    return m;
}

// A textured quad of half-extents w and h in the plane across `axis`, facing along it.
KvGeometryObject* SkyBuildQuad(float w, float h, int axis, const char* texture, const KvColor& color) {
    KvModelCache* cache = SkyCache();
    if (!cache) {
        return nullptr;
    }
    KvGeometryObject* quad = cache->CreateGeometry();
    const float corners[4][2] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
    // The texture's v runs downwards, so the lower corners take v = 1 and the upper ones v = 0.
    const float uv[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    KvVector3 normal;
    quad->mPositions.resize(4);
    for (int k = 0; k < 4; ++k) {
        const float a = corners[k][0];
        const float b = corners[k][1];
        quad->mPositions[k] = axis == 0   ? KvVector3(0.0f, a, b)
                              : axis == 1 ? KvVector3(a, 0.0f, b)
                                          : KvVector3(a, b, 0.0f);
    }
    normal = axis == 0   ? KvVector3(1.0f, 0.0f, 0.0f)
             : axis == 1 ? KvVector3(0.0f, 1.0f, 0.0f)
                         : KvVector3(0.0f, 0.0f, 1.0f);
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->mTexCoordSetCount = 1;
    mesh->SetCornerCount(4);
    for (uint32_t k = 0; k < 4; ++k) {
        mesh->SetVertexIndex(k, k);
        mesh->SetNormal(k, normal);
        mesh->SetTexCoord(k, uv[k][0], uv[k][1], 0);
    }
    // Corners reach their positions by pointer, so the positions have to be filled before this
    // call.
    quad->PointCorners(*mesh);
    mesh->AddTriangle(0, 1, 2);
    mesh->AddTriangle(0, 2, 3);
    mesh->SetColorAll(color);
    KvSubMesh::RecomputeTrianglePlanes(*mesh);
    quad->mSubMeshes.push_back(std::move(mesh));
    quad->UpdateBounds();
    if (KvMaterial* material = quad->GetMaterial()) {
        material->AddLayer(gKvRenderer->GetColorLayer(1, kSkyWhite, 1.0f));
        material->AddLayer(gKvRenderer->GetCullModeLayer(0));
        KvTextureMgr* textures = gKvRenderer->GetTextureMgr();
        // Without a surface the quad is still returned, with its colour but without a texture or
        // blend layer.
        if (KvSurface* surface = textures ? textures->AcquireSurface(KvFileName(texture), 2, 1) : nullptr) {
            material->AddLayer(gKvRenderer->GetTextureCLayer(surface, 4, 0, 1));
            // The blend factors come from the texture's own properties, so the texture decides how
            // the quad mixes with what was drawn before it.
            if (!surface->mImages.empty() && surface->mImages.front().mProperties.mAlphaBlend) {
                const KvTextureProperties& properties = surface->mImages.front().mProperties;
                material->AddLayer(
                    gKvRenderer->GetBlendLayer(0, properties.mSrcBlend, properties.mDestBlend));
            }
            textures->ReleaseSurface(surface);
        }
    }
    SkyDepthOff(*quad);
    quad->UpdateTransform();
    return quad;
}

// Null in gives null out, so Update can pass a cloud node that was never found.
KvGeometryObject* SkyFirstGeometry(KvNode* node) {
    return node ? node->FindFirstDrawable(0) : nullptr;
}

} // namespace

// Collects the text between each pair of square brackets and skips what lies outside:
// "[0.5][glow.kvb] x[7" gives "0.5" and "glow.kvb", as the last bracket is not closed. An empty
// pair gives an empty field, which matters to callers that test the number of fields.
std::vector<std::string> KvSky::ReadFields(const char* text) {
    std::vector<std::string> fields;
    const std::string s(text ? text : "");
    size_t from = 0;
    while (true) {
        const size_t open = s.find('[', from);
        if (open == std::string::npos) {
            break;
        }
        const size_t close = s.find(']', open + 1);
        if (close == std::string::npos) {
            break;
        }
        fields.push_back(s.substr(open + 1, close - open - 1));
        from = close;
    }
    return fields;
}

// Reads leading spaces, one sign and digits, and stops at the first other character: " -12px"
// gives -12, and a field without digits gives 0.
int32_t KvSky::FieldInt(const std::string& field) {
    size_t i = 0;
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
        // Limiting after each digit keeps the product far inside 64 bits however long the field
        // is. Results lie between -2147483647 and 2147483647.
        value = std::min<int64_t>(value * 10 + (field[i] - '0'), int64_t{INT32_MAX});
    }
    return static_cast<int32_t>(negative ? -value : value);
}

float KvSky::FieldReal(const std::string& field) {
    size_t i = 0;
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) {
        ++i;
    }
    // Only a decimal prefix: digits, a point, digits and an exponent.
    size_t end = i;
    if (end < field.size() && (field[end] == '+' || field[end] == '-')) {
        ++end;
    }
    auto digits = [&]() {
        const size_t start = end;
        while (end < field.size() && std::isdigit(static_cast<unsigned char>(field[end]))) {
            ++end;
        }
        return end > start;
    };
    bool any = digits();
    if (end < field.size() && field[end] == '.') {
        ++end;
        // Digits on either side of the point are enough: "5." and ".5" are numbers, a lone "." is
        // not and gives 0.
        any = digits() || any;
    }
    if (!any) {
        return 0.0f;
    }
    if (end < field.size() && (field[end] == 'e' || field[end] == 'E')) {
        // An exponent mark without digits is handed back, so "2em" is read as 2.
        const size_t mark = end;
        ++end;
        if (end < field.size() && (field[end] == '+' || field[end] == '-')) {
            ++end;
        }
        if (!digits()) {
            end = mark;
        }
    }
    // strtof sees only the checked prefix, so its other forms such as "inf", "nan" or hexadecimal
    // never reach it; "0x10" gives 0. A number too large for a float comes back infinite and is
    // turned into 0 as well.
    const float value = std::strtof(field.substr(i, end - i).c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0f;
}

KvSky::KvSky() = default;

KvSky::~KvSky() {
    // The parts hang below the model and go with it.
    mModel.reset();
}

// Reads in the order Write stores. The rotation is present only when there is a cloud node, so the
// sky must already be loaded with clouds, or without them, as it was when written; otherwise the
// later values are read from the wrong place.
bool KvSky::Read(KvBinaryReader& in) {
    if (mCloudNode) {
        KvMatrix33 rotation;
        for (float& f : rotation.m) {
            f = in.ReadF32();
        }
        mCloudNode->SetLocalRotation(rotation);
    }
    mSunVisibility = in.ReadF32();
    mFlareAlpha = in.ReadF32();
    mFlareTarget = in.ReadF32();
    mFlareAngle = in.ReadF32();
    return true;
}

bool KvSky::Write(KvBinaryWriter& out) const {
    if (mCloudNode) {
        for (float f : mCloudNode->mLocalRotation.m) {
            out.WriteF32(f);
        }
    }
    out.WriteF32(mSunVisibility);
    out.WriteF32(mFlareAlpha);
    out.WriteF32(mFlareTarget);
    out.WriteF32(mFlareAngle);
    return true;
}

// Applies the box's rotation, then its scale, then its position. Mount points are given relative
// to the box, while the quads placed at them are children of the model.
KvVector3 KvSky::InModelSpace(const KvGeometryObject& boxGeometry, const KvVector3& point) const {
    KvVector3 turned;
    Matrix33TimesVector3(turned, boxGeometry.mLocalRotation, point);
    return KvVector3::Add(KvVector3::Scale(boxGeometry.mLocalScale, turned), boxGeometry.mLocalPosition);
}

bool KvSky::Load(const KvString& name, uint8_t buildBand, int32_t red, int32_t green, int32_t blue,
                 float bandRadius, float bandHalfHeight) {
    POBLoader reader;
    std::unique_ptr<KvNode> model = reader.Load(KvFileName(name), 0, 0);
    if (!model) {
        KvLog("KvSky: Couldn't load file [", SkyText(name), "]");
        return false;
    }
    return LoadModel(std::move(model), name, buildBand, red, green, blue, bandRadius, bandHalfHeight);
}

bool KvSky::LoadModel(std::unique_ptr<KvNode> model, const KvString& name, uint8_t buildBand, int32_t red,
                      int32_t green, int32_t blue, float bandRadius, float bandHalfHeight) {
    // A sky takes one model in its life: a second call is refused and leaves the first in place.
    if (!model || mModel) {
        return false;
    }
    // The box is looked for while the model still belongs to the local pointer. On failure the
    // model is destroyed and the sky stays empty, so another load can be tried.
    KvNode* skyBox = model->FindNodeContaining(KvString(kSkyBoxKey));
    KvGeometryObject* boxGeometry = SkyFirstGeometry(skyBox);
    if (!boxGeometry) {
        KvLog("KvSky: file [", SkyText(name), "] has no ", kSkyBoxKey, " with a model");
        return false;
    }
    mModel = std::move(model);
    mSkyBox = skyBox;
    SkyDepthOff(*boxGeometry);
    // A box tagged <vc> keeps the vertex colours of its model; any other is painted white.
    if (!mSkyBox->mName.Contains("<vc>")) {
        SkyColorAll(*boxGeometry, kSkyWhite);
    }
    boxGeometry->SetSorted(0, 1);
    boxGeometry->UpdateTransform();

    LoadBody(*boxGeometry);
    LoadClouds(red, green, blue);
    LoadLightning(*boxGeometry);
    mFlashes.assign(kFlashSlots, KvSkyFlash());
    for (KvSkyFlash& flash : mFlashes) {
        // A quad that could not be built stays null. Its slot still runs through its states, and
        // the code that colours, places or draws flashes checks for it.
        flash.mQuad = SkyBuildQuad(1.0f, 1.0f, 0, "lightning_flash.kvb", kSkyWhite);
        if (flash.mQuad) {
            mModel->AddChild(static_cast<KvTransformObject*>(flash.mQuad));
        }
    }
    if (buildBand) {
        // BuildBand takes its measures and colour from the members, so they are stored before the
        // call, and SetBandRadius can rebuild from them later.
        mBandRadius = bandRadius;
        mBandHalfHeight = bandHalfHeight;
        mBandColor =
            KvColor(static_cast<float>(red) * kSkyColorScale, static_cast<float>(green) * kSkyColorScale,
                    static_cast<float>(blue) * kSkyColorScale, 1.0f);
        mBand = BuildBand();
        if (mBand) {
            mModel->AddChild(static_cast<KvTransformObject*>(mBand));
        }
    }
    if (gKvRenderer) {
        gKvRenderer->mClearColorTarget = 0;
    }
    return true;
}

void KvSky::LoadBody(KvGeometryObject& boxGeometry) {
    const KvMountPoint* point = nullptr;
    for (const char* key : {"sun", "moon"}) {
        uint32_t index = 0;
        // The search accepts the key anywhere in a name, hence the second test that the name
        // begins with it. The sun is tried first, so a model with both gets the sun.
        if (boxGeometry.FindMountPointContaining(KvString(key), index) &&
            boxGeometry.mMountPoints[index].mName.StartsWith(key)) {
            point = &boxGeometry.mMountPoints[index];
            mBody = key[0] == 's' ? kSun : kMoon;
            break;
        }
    }
    if (!point) {
        return;
    }
    const KvVector3 p = InModelSpace(boxGeometry, point->mPosition);
    // The unit direction from the centre to the body. Update casts its ray along it and turns the
    // flare against it.
    mBodyDirection = KvVector3::Scale(FastInvSqrt(KvVector3::Dot(p, p)), p);
    const KvMatrix33 facing = SkyTowardsCentre(p, false);

    const std::vector<std::string> fields =
        ReadFields(SkyAfter(point->mName, mBody == kSun ? "sun" : "moon"));
    SkyReadColor(fields, 3, mBodyColor);
    float size = 0.5f;
    std::string under = "glow.kvb";
    std::string over = "sun.kvb";
    // Size and textures are taken only from a full set of six fields, such as
    // "sun[0.5][glow.kvb][sun.kvb][255][240][200]". The colour above is read from field 3 onwards
    // whatever the count.
    if (fields.size() == 6) {
        size = FieldReal(fields[0]);
        under = fields[1];
        over = fields[2];
    }
    auto place = [&](KvGeometryObject* quad) {
        if (quad) {
            quad->mLocalPosition = p;
            quad->mLocalRotation = facing;
            mModel->AddChild(static_cast<KvTransformObject*>(quad));
        }
        return quad;
    };
    mUnderCloudQuad = place(SkyBuildQuad(size, size, 0, under.c_str(), mBodyColor));
    // Half-extents grow from quad to quad: a size of 0.5 gives 0.5 below the clouds, 1 above them
    // and 3 for the flare.
    mOverCloudQuad = place(SkyBuildQuad(2.0f * size, 2.0f * size, 0, over.c_str(), mBodyColor));
    if (mUnderCloudQuad) {
        mUnderCloudQuads.push_back(mUnderCloudQuad);
    }
    if (mOverCloudQuad) {
        mOverCloudQuads.push_back(mOverCloudQuad);
    }
    if (mBody == kSun) {
        // The flare joins neither quad list, so Draw leaves it out and DrawLensFlare draws it.
        mFlare = SkyBuildQuad(6.0f * size, 6.0f * size, 0, "lensflare.kvb", mBodyColor);
        if (mFlare) {
            SkyDepthOff(*mFlare);
            mFlare->UpdateTransform();
        }
        place(mFlare);
    }
}

void KvSky::LoadClouds(int32_t red, int32_t green, int32_t blue) {
    KvColor color = kSkyWhite;
    // The assignments inside the conditions are meant: the turning tag wins over the scrolling
    // one, and with neither present mCloudNode ends up null.
    if ((mCloudNode = mModel->FindNodeContaining(KvString(kSkyTurningKey)))) {
        mCloudKind = kTurningClouds;
        const std::vector<std::string> fields = ReadFields(SkyAfter(mCloudNode->mName, kSkyTurningKey));
        SkyReadColor(fields, 1, color);
        // The four fields are a rate in degrees and a colour: "[2][255][255][255]" turns 2 degrees
        // per unit of frame time. With any other count the rate is 5 degrees.
        mCloudTurnRate = fields.size() == 4 ? FieldReal(fields[0]) * (kPi / 180.0f) : kPi / 36.0f;
    } else if ((mCloudNode = mModel->FindNodeContaining(KvString(kSkyScrollingKey)))) {
        mCloudKind = kScrollingClouds;
        SkyReadColor(ReadFields(SkyAfter(mCloudNode->mName, kSkyScrollingKey)), 0, color);
    } else {
        return;
    }
    KvGeometryObject* clouds = SkyFirstGeometry(mCloudNode);
    if (!clouds) {
        return;
    }
    if (!clouds->mSubMeshes.empty()) {
        const KvMaterial* material = clouds->mSubMeshes.front()->GetMaterial();
        const KvRenderLayer* layer = material ? material->FindLayer(KvRenderLayer::kTextureC) : nullptr;
        // Borrowed from the layer of the first sub-mesh; SampleCloudCover reads it to find how
        // much of the sun is covered.
        mCloudTexture = layer ? static_cast<const KvTextureCLayer*>(layer)->mValues.mSurface : nullptr;
    }
    if (mCloudKind == kScrollingClouds && mCloudTexture && !mCloudTexture->mImages.empty() &&
        mCloudTexture->mImages.front().mProperties.mUvAnimation) {
        mCloudScrollU = mCloudTexture->mImages.front().mProperties.mUvPeriods[0];
        mCloudScrollV = mCloudTexture->mImages.front().mProperties.mUvPeriods[1];
    }
    SkyDepthOff(*clouds);
    // The whole layer is coloured first, because the rim below overwrites only its outer corners
    // and relies on the flags raised here.
    SkyColorAll(*clouds, color);
    if (mCloudKind == kScrollingClouds) {
        // The rim fades into the band colour's transparency towards the edge of the layer.
        const float r = clouds->mLocalSphere.mRadius;
        // The rim is the outer fifth. With a radius of 100 it starts at 80, where the factor is 1;
        // a corner at 90 gets 0.5 and one at 100 or beyond gets 0.
        const float r0 = r - 0.2f * r;
        const KvColor base(static_cast<float>(red) * kSkyColorScale,
                           static_cast<float>(green) * kSkyColorScale,
                           static_cast<float>(blue) * kSkyColorScale, 1.0f);
        for (const auto& mesh : clouds->mSubMeshes) {
            for (KvMeshCorner& corner : mesh->mCorners) {
                if (!corner.mPosition) {
                    continue;
                }
                const float d = std::sqrt(corner.mPosition->x * corner.mPosition->x +
                                          corner.mPosition->y * corner.mPosition->y);
                // A layer of radius 0 would make r and r0 equal and the division below one by
                // zero.
                if (d >= r0 && r > r0) {
                    corner.mColor = SkyTimes(base, std::clamp(1.0f - (d - r0) / (r - r0), 0.0f, 1.0f));
                    // The packed colour is a second copy of the corner's colour and has to change
                    // with it.
                    corner.mPackedColor = KvPackColor(corner.mColor);
                }
            }
        }
    }
    clouds->SetSorted(0, 1);
    clouds->UpdateTransform();
}

void KvSky::LoadLightning(KvGeometryObject& boxGeometry) {
    for (const KvMountPoint& point : boxGeometry.mMountPoints) {
        if (!point.mName.StartsWith("lightning")) {
            continue;
        }
        const std::vector<std::string> fields = ReadFields(SkyAfter(point.mName, "lightning"));
        KvSkyLightning source = mDefaultSource;
        // Of seven fields, 1 is the cone in degrees, 2 the scale of the flash and 4 to 6 the
        // colour. With any other count the source is a copy of the default with only its position
        // replaced.
        if (fields.size() == 7) {
            source.mCone = FieldReal(fields[1]) * (kPi / 180.0f);
            source.mFlashScale = FieldReal(fields[2]);
            source.mColor = kSkyWhite;
            SkyReadColor(fields, 4, source.mColor);
        }
        source.mPosition = InModelSpace(boxGeometry, point.mPosition);
        mLightningSources.push_back(source);
    }
}

KvGeometryObject* KvSky::BuildBand() {
    KvModelCache* cache = SkyCache();
    if (!cache) {
        return nullptr;
    }
    KvGeometryObject* band = cache->CreateGeometry();
    const float r = mBandRadius;
    const float h = mBandHalfHeight;
    // Twelve columns of nine points, one column every 30 degrees. The height goes from -h to h in
    // steps of h / 4, so row 4 lies at the middle.
    band->mPositions.resize(108);
    for (int c = 0; c < 12; ++c) {
        const float angle = static_cast<float>(c) * (kPi / 6.0f);
        for (int k = 0; k < 9; ++k) {
            band->mPositions[9 * c + k] =
                KvVector3(r * std::cos(angle), r * std::sin(angle), -h + static_cast<float>(k) * h / 4.0f);
        }
    }
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->mTexCoordSetCount = 0;
    mesh->SetCornerCount(117);
    for (uint32_t i = 0; i < 117; ++i) {
        // The 117 corners are thirteen columns over twelve columns of positions: the last nine
        // wrap back to the first column and close the ring. As 108 is a multiple of 9, the row
        // stays right across the wrap.
        const uint32_t position = i % 108;
        const uint32_t row = i % 9;
        mesh->SetVertexIndex(i, position);
        const KvVector3& p = band->mPositions[position];
        const float flat = std::sqrt(p.x * p.x + p.y * p.y);
        // The normals point inwards to the axis, where the eye is when the sky is drawn.
        mesh->SetNormal(i, flat > 0.0f ? KvVector3(-p.x / flat, -p.y / flat, 0.0f) : KvVector3());
        // The band is nearly opaque over its lower half and fades near the top: row 4 gets
        // tanh(3), about 0.995, row 7 about 0.64 and row 8 exactly 0.
        const float alpha = row == 0 ? 1.0f : std::tanh(6.0f * (1.0f - static_cast<float>(row) / 8.0f));
        mesh->SetColor(i, KvColor(mBandColor.r, mBandColor.g, mBandColor.b, alpha));
    }
    band->PointCorners(*mesh);
    for (uint32_t c = 0; c < 12; ++c) {
        for (uint32_t k = 0; k < 8; ++k) {
            const uint32_t i = 9 * c + k;
            // Each cell between two columns gives two triangles. The largest i is 106, so i + 10
            // reaches 116, the last corner.
            mesh->AddTriangle(i, i + 1, i + 9);
            mesh->AddTriangle(i + 1, i + 10, i + 9);
        }
    }
    KvSubMesh::RecomputeTrianglePlanes(*mesh);
    band->mSubMeshes.push_back(std::move(mesh));
    band->UpdateBounds();
    if (KvMaterial* material = band->GetMaterial()) {
        material->AddLayer(gKvRenderer->GetColorLayer(1, kSkyWhite, 1.0f));
        // Held, so the state the band leaves stays for what is drawn after the sky.
        KvRenderLayer* depth = gKvRenderer->GetDepthLayer(1, 3, 0, 0);
        if (depth) {
            depth->mLock = 1;
        }
        material->AddLayer(depth);
        material->AddLayer(gKvRenderer->GetBlendLayer(0, 2, 3));
    }
    band->UpdateTransform();
    return band;
}

void KvSky::SetBandRadius(float radius) {
    if (!mBand || radius == mBandRadius || !mModel) {
        return;
    }
    // The band leaves the model before it is released, so the model does not keep a pointer to a
    // released child.
    mModel->RemoveChild(mBand);
    if (KvModelCache* cache = SkyCache()) {
        cache->ReleaseModel(mBand);
    }
    mBand = nullptr;
    mBandRadius = radius;
    mBand = BuildBand();
    if (mBand) {
        mModel->AddChild(static_cast<KvTransformObject*>(mBand));
    }
}

// An amount of 0 leaves the sun free and 1 hides the flare. The snap request waits until Update
// next finds the flare away from its target, is used there once and is then cleared.
void KvSky::SetSunOcclusion(float amount, uint8_t snap) {
    mSunOcclusion = amount;
    mFlareSnap = snap;
}

// Returns how much cloud lies at a texture position, taking the nearest lower texel centre;
// without a usable texture there is no cover.
float KvSky::SampleCloudCover(float u, float v) const {
    if (!mCloudTexture || mCloudTexture->mWidth == 0 || mCloudTexture->mHeight == 0) {
        return 0.0f;
    }
    auto texel = [](float t, uint32_t size) {
        // Scrolling lets the coordinates grow without limit, so they are first wrapped into one
        // tile.
        t -= std::floor(t);
        const float half = 0.5f / static_cast<float>(size);
        // Before the first texel centre the answer is the last texel of the previous tile: with 4
        // texels the first centre is at 0.125, so 0.1 gives texel 3 and 0.3 gives texel 0. Written
        // as a negation, the test also catches a NaN before the cast below.
        if (!(t >= half)) {
            return size - 1;
        }
        return std::min(static_cast<uint32_t>(std::floor((t - half) * static_cast<float>(size))), size - 1);
    };
    KvColor color;
    mCloudTexture->GetPixelColor(texel(u, mCloudTexture->mWidth), texel(v, mCloudTexture->mHeight), color);
    // A texture without alpha bits is judged by its blue channel instead.
    const bool alpha = !mCloudTexture->mImages.empty() && mCloudTexture->mImages.front().mAlphaBits > 0;
    return alpha ? color.a : color.b;
}

void KvSky::UpdateWithHook(uint32_t arg) {
    // The frame time comes as the bits of a float.
    Update(std::bit_cast<float>(arg));
}

// The order of the steps counts: the clouds move first, the sun is then tested against their new
// place, and the flare follows the visibility found in this same call.
void KvSky::Update(float dt) {
    if (!mModel) {
        return;
    }
    KvGeometryObject* clouds = SkyFirstGeometry(mCloudNode);
    if (mCloudNode && mCloudKind == kTurningClouds && mCloudTurnRate != 0.0f) {
        // A positive rate turns anticlockwise seen from above, as rotations act on columns here.
        KvMatrix33 step;
        step.SetFromQuaternion(KvQuaternion(KvVector3(0.0f, 0.0f, 1.0f), dt * mCloudTurnRate));
        step.Transpose();
        KvMatrix33 rotation;
        Matrix33Multiply(rotation, mCloudNode->mLocalRotation, step);
        mCloudNode->SetLocalRotation(rotation);
    } else if (clouds && mCloudKind == kScrollingClouds &&
               (std::fabs(mCloudScrollU) > 1e-6f || std::fabs(mCloudScrollV) > 1e-6f)) {
        for (const auto& mesh : clouds->mSubMeshes) {
            for (KvMeshCorner& corner : mesh->mCorners) {
                corner.mTexCoords[0][0] += dt * mCloudScrollU;
                corner.mTexCoords[0][1] += dt * mCloudScrollV;
            }
            mesh->mTexCoordsDirty = 1;
            mesh->mDirty = 1;
        }
        clouds->mGeometryDirty = 1;
    }
    if (mBody == kSun && clouds) {
        KvRayQuery query;
        query.mWantTexCoords = 1;
        clouds->RayQuery(mModel->GetWorldPosition(), mBodyDirection, query);
        const float before = mSunVisibility;
        // When the ray misses the clouds, the visibility of the last hit stays.
        if (query.mHitCount > 0 && !query.mHits.empty()) {
            mSunVisibility =
                1.0f - SampleCloudCover(query.mHits[0]->mTexCoord[0], query.mHits[0]->mTexCoord[1]);
        }
        if (mSunVisibility != before && mOverCloudQuad) {
            SkyColorAll(*mOverCloudQuad, SkyTimes(mBodyColor, mSunVisibility));
        }
    }
    if (mBody == kSun && mFlare) {
        // The stronger obstacle wins and the two do not add up: visibility 0.7 with occlusion 0.4
        // gives a target of 0.6.
        mFlareTarget = std::min(mSunVisibility, 1.0f - mSunOcclusion);
        if (mFlareAlpha != mFlareTarget) {
            if (mFlareSnap) {
                mFlareAlpha = mFlareTarget;
                mFlareSnap = 0;
            } else {
                // The flare moves at most 2 per unit of frame time, so fading from 0 to 1 takes
                // half a unit. Taking the smaller of that and the remaining gap keeps it from
                // overshooting.
                const float step = std::min(std::fabs(mFlareTarget - mFlareAlpha), 2.0f * dt);
                mFlareAlpha += mFlareTarget > mFlareAlpha ? step : -step;
                mFlareAlpha = std::clamp(mFlareAlpha, 0.0f, 1.0f);
            }
            SkyColorAll(*mFlare, SkyTimes(mBodyColor, mFlareAlpha));
        }
        mFlareAngle += dt * kSkyFlareSpinRate;
        // Any frame time, a negative one too, leaves the angle in [0, 2 pi).
        mFlareAngle = std::fmod(mFlareAngle, kTwoPi);
        if (mFlareAngle < 0.0f) {
            mFlareAngle += kTwoPi;
        }
        // Adding 2 pi to a tiny negative angle can round to 2 pi itself, which is outside the
        // range; it becomes 0, and so does a NaN.
        if (!(mFlareAngle < kTwoPi)) {
            mFlareAngle = 0.0f;
        }
        KvQuaternion spin(KvVector3(1.0f, 0.0f, 0.0f), mFlareAngle);
        // The quad's normal is +x, so it is spun about +x first and then turned to look back along
        // the sun's direction at the centre.
        KvQuaternion face(KvVector3(1.0f, 0.0f, 0.0f), KvVector3::Scale(-1.0f, mBodyDirection));
        KvQuaternion turn;
        QuaternionMultiply(turn, face, spin);
        KvMatrix33 m;
        m.SetFromQuaternion(turn);
        m.Transpose();
        mFlare->mLocalRotation = m;
        mFlare->ComputeWorldTransform();
    }
    if (mFlashes.empty()) {
        return;
    }
    // The clock that start times are measured against; it advances only here.
    mClock += dt;
    for (KvSkyFlash& flash : mFlashes) {
        if (!flash.mActive) {
            continue;
        }
        const SkyFlashTiming& timing = kSkyFlashTimings[flash.mKind < 2 ? flash.mKind : 0];
        const float age = mClock - flash.mStartTime;
        if (flash.mState == 0) {
            // A start time ahead of the clock is a flash still waiting for its turn: it holds its
            // slot but stays dark.
            if (age < 0.0f) {
                flash.mIntensity = 0.0f;
            } else if (age <= timing.mRise) {
                flash.mIntensity = age / timing.mRise;
            } else {
                flash.mState = 1;
                // Each phase is timed from the update that enters it, not from the moment the last
                // one ran out, so long frames stretch a flash instead of skipping its peak.
                flash.mStartTime = mClock;
                flash.mIntensity = 1.0f;
            }
        } else if (flash.mState == 1) {
            if (age >= timing.mHold) {
                flash.mState = 2;
                flash.mStartTime = mClock;
            }
        } else if (age <= timing.mFall) {
            flash.mIntensity = 1.0f - age / timing.mFall;
        } else {
            flash.mIntensity = 0.0f;
            // This frees the slot for the next TriggerLightning.
            flash.mActive = 0;
        }
        if (flash.mQuad) {
            SkyColorAll(*flash.mQuad, SkyTimes(flash.mColor, flash.mIntensity));
        }
    }
}

void KvSky::StartFlash(KvSkyFlash& flash, uint32_t kind, float start, const KvSkyLightning& source,
                       const KvVector3& at, bool exact) {
    flash.mActive = 1;
    flash.mState = 0;
    flash.mKind = kind;
    flash.mStartTime = start;
    flash.mIntensity = 0.0f;
    flash.mColor = source.mColor;
    KvVector3 point = at;
    if (!exact) {
        // A strike at the centre itself has no direction; the upward one stands in, and the length
        // of 0 brings the point back to the centre.
        const float length = FastSqrt(KvVector3::Dot(at, at));
        const KvVector3 u = length > 0.0f ? KvVector3::Scale(1.0f / length, at) : KvVector3(0.0f, 0.0f, 1.0f);
        const KvQuaternion q(KvVector3(0.0f, 0.0f, 1.0f), u);
        const float rho = GetGlobalRandom().NextUnit() * source.mCone;
        const float phi = GetGlobalRandom().NextUnit() * kTwoPi;
        // The scatter is drawn about +z on a plane one unit away, so rho is the tangent of the
        // lean: 0.5 gives about 26.6 degrees. The result is then turned to the strike and scaled,
        // which keeps the strike's distance from the centre.
        KvVector3 o(rho * std::cos(phi), rho * std::sin(phi), 1.0f);
        o = KvVector3::Scale(FastInvSqrt(KvVector3::Dot(o, o)), o);
        KvMatrix33 turn;
        turn.SetFromQuaternion(q);
        turn.Transpose();
        KvVector3 turned;
        Matrix33TimesVector3(turned, turn, o);
        point = KvVector3::Scale(length, turned);
    }
    if (flash.mQuad) {
        // The quad has half-extents of 1, so the source's scale is directly half the width of the
        // flash.
        flash.mQuad->mLocalScale = source.mFlashScale;
        flash.mQuad->mLocalPosition = point;
        flash.mQuad->mLocalRotation = SkyTowardsCentre(point, true);
        flash.mQuad->ComputeWorldTransform();
    }
}

// Kind 0 starts up to three scattered flashes one after another. Kind 1 starts one scattered flash
// now and a longer one later, exactly at the strike. When too few slots are free, the flashes left
// over are dropped.
void KvSky::TriggerLightning(uint32_t kind, int32_t source, const KvVector3& direction) {
    if (kind > 1) {
        return;
    }
    // A negative or too large index chooses the default source instead of failing.
    const KvSkyLightning& from = source >= 0 && static_cast<size_t>(source) < mLightningSources.size()
                                     ? mLightningSources[static_cast<size_t>(source)]
                                     : mDefaultSource;
    const float radius = mSkyBox ? mSkyBox->mWorldSphere.mRadius : 0.0f;
    const KvVector3 strike = KvVector3::Scale(radius, direction);
    auto nextFree = [this](size_t start) {
        for (size_t i = start; i < mFlashes.size(); ++i) {
            if (!mFlashes[i].mActive) {
                return i;
            }
        }
        return mFlashes.size();
    };
    if (kind == 0) {
        float delay = 0.0f;
        size_t slot = 0;
        for (int taken = 0; taken < 3; ++taken) {
            // Searching again from the slot just taken is enough, because StartFlash has marked it
            // active.
            slot = nextFree(slot);
            if (slot == mFlashes.size()) {
                break;
            }
            // Each taken slot draws its delay step first, then its scatter and its roll.
            const float step = GetGlobalRandom().RangeFloat(0.375f, 0.75f);
            // The first starts at once, the second 0.375 to 0.75 later and the third after two
            // such steps, 0.75 to 1.5 in all.
            StartFlash(mFlashes[slot], 0, mClock + delay, from, strike, false);
            delay += step;
        }
        return;
    }
    const size_t first = nextFree(0);
    if (first == mFlashes.size()) {
        return;
    }
    // The first slot is not yet marked active here, so the search has to begin behind it.
    const size_t second = nextFree(first + 1);
    const float delay = second < mFlashes.size() ? GetGlobalRandom().RangeFloat(0.375f, 0.75f) : 0.0f;
    StartFlash(mFlashes[first], 0, mClock, from, strike, false);
    if (second < mFlashes.size()) {
        StartFlash(mFlashes[second], 1, mClock + delay, from, strike, true);
    }
}

void KvSky::Draw(KvCamera* camera, uint32_t pass) {
    if (!camera || !mModel) {
        return;
    }
    KvRenderer* renderer = gKvRenderer;
    uint32_t fogMode = 0;
    float fog[6] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    const bool fogged = renderer && renderer->mFogOverride;
    if (fogged) {
        // The fog is saved, switched off for the sky and put back at the end, so later drawing
        // finds it unchanged.
        renderer->GetFog(&fogMode, &fog[0], &fog[1], &fog[2], &fog[3], &fog[4], &fog[5]);
        const uint32_t none = 0;
        renderer->OverrideFog(&none, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    // The sky moves with the camera, so its parts stay equally far away wherever the eye goes. The
    // world transforms are updated before anything is drawn.
    mModel->SetLocalPosition(camera->mWorldPosition);
    mModel->UpdateWorld();
    const float fov = camera->mFieldOfView;
    const float aspect = camera->mAspect;
    // Only the box is drawn with a field of view of 90 degrees and an aspect of 1; the camera gets
    // its own values back before the other parts.
    const bool square = fov != kPi / 2.0f || aspect != 1.0f;
    if (square) {
        camera->mFieldOfView = kPi / 2.0f;
        camera->mAspect = 1.0f;
    }
    if (mSkyBox) {
        mSkyBox->Draw(camera, pass);
    }
    if (square) {
        camera->mFieldOfView = fov;
        camera->mAspect = aspect;
    }
    // From here the order of drawing decides what covers what: the lower body quad, the clouds,
    // the upper quad, the flashes and last the band.
    for (KvGeometryObject* quad : mUnderCloudQuads) {
        quad->Draw(camera, pass);
    }
    if (mCloudNode) {
        mCloudNode->Draw(camera, pass);
    }
    for (KvGeometryObject* quad : mOverCloudQuads) {
        quad->Draw(camera, pass);
    }
    for (const KvSkyFlash& flash : mFlashes) {
        if (flash.mActive && flash.mQuad) {
            flash.mQuad->Draw(camera, pass);
        }
    }
    if (mBand) {
        mBand->Draw(camera, pass);
    }
    if (fogged) {
        renderer->OverrideFog(&fogMode, fog[0], fog[1], fog[2], fog[3], fog[4], fog[5]);
    }
}

void KvSky::DrawLensFlare(KvCamera* camera, uint32_t pass) {
    if (mFlare && mFlareAlpha != 0.0f && camera) {
        mFlare->Draw(camera, pass);
    }
}
