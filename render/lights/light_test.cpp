/*
 * Checks a light on its own: what it adds to the corner colours of an object, how it weakens with
 * distance, and how it and the projector travel through two binary layouts. The lighting tests
 * build a small object, place a light near it, let LightObjectVertices add or take away the light,
 * and compare with factors worked out by hand. The stream tests assemble bytes, read them, and
 * check the fields or write them back. The fixture puts a recording renderer into the global
 * gKvRenderer, and a captured log shows which failures were reported.
 */
#include "render/lights/light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/maths/matrix43.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_state_defaults.h"
#include "render/lights/projector_light.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// Builds a string as the streams hold it: a 32-bit length that counts the closing zero, the
// characters, then the zero. "lamp" gives the length 5 and takes 4 + 5 = 9 bytes.
TsBytes LightStr(const char* text) {
    TsBytes b;
    b.U32(static_cast<uint32_t>(std::char_traits<char>::length(text) + 1)).Str(text).U8(0);
    return b;
}

TsBytes LightRgba(float r, float g, float b, float a) {
    return TsBytes().F32(r).F32(g).F32(b).F32(a);
}

// A model cache that answers from a fixed set of models and counts what it was asked.
class LightTestModelCache : public KvModelCache {
public:
    // The question is noted before the lookup, so names that have no model show up in mAsked too.
    // The model stays owned by the map; an unknown name gives null.
    KvGeometryObject* AcquireModel(const KvString& fileName, uint32_t performanceType) override {
        const std::string name = fileName.Chars() ? fileName.Chars() : "";
        mAsked.push_back(name + " " + std::to_string(performanceType));
        const auto it = mModels.find(name);
        return it == mModels.end() ? nullptr : it->second.get();
    }
    KvGeometryObject& AddModel(const std::string& name, uint32_t subMeshes) {
        auto& model = mModels[name];
        model = std::make_unique<KvGeometryObject>();
        for (uint32_t i = 0; i < subMeshes; ++i) {
            model->mSubMeshes.push_back(std::make_unique<KvSubMesh>());
        }
        return *model;
    }

    std::map<std::string, std::unique_ptr<KvGeometryObject>> mModels;
    std::vector<std::string> mAsked;
};

class KvLightTest : public ::testing::Test {
protected:
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mRenderer.Create(nullptr, 0);
        // Reading a model light without an explicit cache goes through this global, so it has to
        // point at the fixture's renderer.
        gKvRenderer = &mRenderer;
        gKvRenderStateDefaults.Reset();
    }
    void TearDown() override {
        gKvRenderStateDefaults.Reset();
        // Cleared here because mRenderer is destroyed after TearDown and the global would be left
        // pointing at it.
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
};

// The object stands at (10, 0, 0), turned a quarter about z (x goes to y) and scaled by 2. Both
// corners sit at object (1, 0, 0), world (10, 2, 0); the first faces the light squarely, the
// second at 45 degrees. The light stands at world (10, 6, 0), four units away (two in the
// object's space), and points at them.
struct LightLitObject {
    LightLitObject() {
        object.mWorldPosition = KvVector3(10.0f, 0.0f, 0.0f);
        object.mWorldRotation = KvMatrix33(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        object.mWorldScale = 2.0f;
        // One position serves both corners, so that they differ in their normals alone.
        object.mPositions.assign(1, KvVector3(1.0f, 0.0f, 0.0f));
        auto mesh = std::make_unique<KvSubMesh>();
        mesh->SetCornerCount(2);
        mesh->SetVertexIndex(0, 0);
        mesh->SetVertexIndex(1, 0);
        mesh->SetNormal(0, KvVector3(1.0f, 0.0f, 0.0f));
        mesh->SetNormal(1, KvVector3(0.70710678f, 0.70710678f, 0.0f));
        mesh->SetColorAll(KvColor(0.125f, 0.125f, 0.125f, 1.0f));
        object.mSubMeshes.push_back(std::move(mesh));
        // The move has emptied mesh, so the sub-mesh is reached through the object that now owns
        // it.
        object.PointCorners(*object.mSubMeshes[0]);
    }
    // Refers to the live corner; a test that compares before and after has to copy it first.
    const KvColor& Color(uint32_t corner) const { return object.mSubMeshes[0]->mCorners[corner].mColor; }

    KvGeometryObject object;
};

void LightPlaceLight(KvLight& light, uint32_t kind, const KvVector3& at) {
    light.mKind = kind;
    light.mLocalPosition = at;
    // The light's x axis turned onto world -y: it points from the light at the corners.
    light.mLocalRotation = KvMatrix33(0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    light.mAmbient = KvColor(0.25f, 0.5f, 0.75f, 1.0f);
    light.mDiffuse = KvColor(0.5f, 0.25f, 1.0f, 1.0f);
    light.mAttenuation2 = 2.0f;
    light.mAttenuation3 = 0.5f;
    // Equal to the distance from a light at (10, 6, 0) to the corners at (10, 2, 0), so they lie
    // exactly on the edge of the range.
    light.mRange = 4.0f;
    light.DeriveConeTerms();
    light.UpdateTransform();
}

TEST_F(KvLightTest, VertexLightingOfEveryKindWorksInTheMovedTurnedAndScaledObjectsSpace) {
    // Factors of the diffuse colour by hand, for the square and the slanted corner. In the
    // object's space: D·N = 2 (square) or √2, d = 2, s = -2, c = 4 - 4 cos²45° = 2, sin²45° = 0.5.
    const float slant = 0.70710678f;
    struct Case {
        uint32_t mKind;
        float mSquare;
        float mSlanted;
        bool mAmbient;
    };
    // Kind 4 divides D·N = 2 by d²·(k3·d² + k2) = 4·(0.5·4 + 2) = 16, which gives 0.125. Kind 7
    // has the corners on the cone's axis and no D·N, so both get 1/16 = 0.0625. Kind 8 adds
    // nothing.
    const Case cases[] = {
        {0, 1.0f, 1.0f, true},            // the ambient colour, everywhere
        {1, 1.0f, slant, false},          // -L·N
        {2, 1.0f, slant, false},          // (D·N)/d
        {3, 0.25f, 0.25f * slant, false}, // (D·N)/(k2·d²)
        {4, 0.125f, 0.125f * slant, false},
        {5, 1.0f, slant, false},          // c·(D·N)/(s²·sin²·d)
        {6, 0.25f, 0.25f * slant, false}, // c·(D·N)/(s²·sin²·d²·k2)
        {7, 0.0625f, 0.0625f, false},     // no D·N factor
        {8, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        LightLitObject lit;
        KvLight light;
        LightPlaceLight(light, c.mKind, KvVector3(10.0f, 6.0f, 0.0f));
        light.LightObjectVertices(lit.object, true);
        const KvColor term = c.mAmbient ? light.mAmbient : light.mDiffuse;
        const float factors[2] = {c.mSquare, c.mSlanted};
        for (uint32_t corner = 0; corner < 2; ++corner) {
            const KvColor& color = lit.Color(corner);
            // For kind 3 and the slanted corner, red is 0.125 + 0.5 · 0.25 · 0.7071 = 0.2134. The
            // starting 0.125 shows that the light is added and does not replace the colour.
            EXPECT_NEAR(color.r, 0.125f + term.r * factors[corner], 2e-6f)
                << "kind " << c.mKind << " " << corner;
            EXPECT_NEAR(color.g, 0.125f + term.g * factors[corner], 2e-6f)
                << "kind " << c.mKind << " " << corner;
            EXPECT_NEAR(color.b, 0.125f + term.b * factors[corner], 2e-6f)
                << "kind " << c.mKind << " " << corner;
            EXPECT_EQ(color.a, 1.0f) << "alpha never changes, kind " << c.mKind;
        }
    }
}

TEST_F(KvLightTest, APointLightLightsACornerExactlyItsRangeAwayAndNoFarther) {
    const struct {
        float mY;
        bool mLit;
    } cases[] = {{6.0f, true}, {6.01f, false}};
    for (const auto& c : cases) {
        LightLitObject lit;
        KvLight light;
        LightPlaceLight(light, KvLight::kPoint, KvVector3(10.0f, c.mY, 0.0f));
        light.LightObjectVertices(lit.object, true);
        // The light at y = 6 is 4 units from the corner, its range exactly, and the limit is
        // inclusive; at 6.01 it is just beyond. Red alone decides, since the light's red is not
        // zero.
        EXPECT_EQ(lit.Color(0).r != 0.125f, c.mLit) << c.mY;
    }
}

TEST_F(KvLightTest, AddingAndTakingAwayALightGivesBackTheExactColours) {
    // Exact where every sum is a float: colours and terms of a few binary digits. (Colours of
    // arbitrary digits can come back an ulp off, as any float sum would.)
    for (uint32_t kind = 0; kind <= 8; ++kind) {
        LightLitObject lit;
        lit.object.mSubMeshes[0]->SetColor(0, KvColor(0.0f, 0.5f, 0.25f, 0.75f));
        // The slanted corner's terms carry every digit of √2: it starts from black.
        lit.object.mSubMeshes[0]->SetColor(1, KvColor(0.0f, 0.0f, 0.0f, 0.5f));
        const KvColor before[2] = {lit.Color(0), lit.Color(1)};
        KvLight light;
        LightPlaceLight(light, kind, KvVector3(10.0f, 6.0f, 0.0f));
        // Set after LightPlaceLight, because DeriveConeTerms would overwrite them. Terms that come
        // from trigonometry can miss 0.5 by a rounding step, and then the sums would no longer be
        // exact.
        light.mConeCosSq = 0.5f;
        light.mConeSinSq = 0.5f;
        light.mIntensity = 0.75f;
        light.LightObjectVertices(lit.object, true);
        // Guards against an empty success: a light that added nothing would pass the comparison
        // below as well. Kind 8 is the one that adds nothing by rule.
        EXPECT_TRUE(kind == 8 || lit.Color(0).r != before[0].r) << "kind " << kind << " lit nothing";
        light.LightObjectVertices(lit.object, false);
        for (uint32_t corner = 0; corner < 2; ++corner) {
            EXPECT_EQ(lit.Color(corner).r, before[corner].r) << "kind " << kind;
            EXPECT_EQ(lit.Color(corner).g, before[corner].g) << "kind " << kind;
            EXPECT_EQ(lit.Color(corner).b, before[corner].b) << "kind " << kind;
            EXPECT_EQ(lit.Color(corner).a, before[corner].a) << "kind " << kind;
        }
    }
}

TEST_F(KvLightTest, PreLitAndUnlitSubMeshesKeepTheirColours) {
    LightLitObject lit;
    // This corner has the position and normal of the squarely lit one, so the mNoLighting mark is
    // what must keep it at 0.125.
    auto second = std::make_unique<KvSubMesh>();
    second->SetCornerCount(1);
    second->SetVertexIndex(0, 0);
    second->SetNormal(0, KvVector3(1.0f, 0.0f, 0.0f));
    second->SetColorAll(KvColor(0.125f, 0.125f, 0.125f, 1.0f));
    second->mNoLighting = 1;
    lit.object.mSubMeshes.push_back(std::move(second));
    // The constructor of LightLitObject pointed the corners of the first sub-mesh only, so this
    // later one needs its own call.
    lit.object.PointCorners(*lit.object.mSubMeshes[1]);
    lit.object.mSubMeshes[0]->GetMaterial()->AddLayer(
        mRenderer.GetTextureALayer(static_cast<KvSurface*>(nullptr), 0, 0, 0));
    KvLight light;
    LightPlaceLight(light, KvLight::kPoint, KvVector3(10.0f, 6.0f, 0.0f));
    light.LightObjectVertices(lit.object, true);
    EXPECT_EQ(lit.Color(0).r, 0.125f) << "texture pass A: pre-lit";
    EXPECT_EQ(lit.object.mSubMeshes[1]->mCorners[0].mColor.r, 0.125f) << "marked unlit";
}

TEST_F(KvLightTest, AZeroAttenuationDenominatorAddsNothingAndAttenuatesToZero) {
    for (uint32_t kind : {KvLight::kPointQuadratic, KvLight::kSpotQuadratic}) {
        LightLitObject lit;
        KvLight light;
        LightPlaceLight(light, kind, KvVector3(10.0f, 6.0f, 0.0f));
        // Has to follow LightPlaceLight, which sets 2. With k2 = 0 the denominator k2·d² is zero,
        // and the result must be no light at all instead of infinity or NaN.
        light.mAttenuation2 = 0.0f;
        light.LightObjectVertices(lit.object, true);
        EXPECT_EQ(lit.Color(0).r, 0.125f) << kind;
        EXPECT_EQ(light.AttenuationAt(KvVector3(10.0f, 2.0f, 0.0f)), 0.0f) << kind;
    }
}

TEST_F(KvLightTest, AnObjectOfNoScaleStaysUnlitWithALogLine) {
    // NaN is listed beside zero and the negative scale because it fails every ordering comparison,
    // so a plain test for scale <= 0 would let it pass.
    for (float scale : {0.0f, -1.0f, std::nanf("")}) {
        mLog.Clear();
        LightLitObject lit;
        lit.object.mName = KvString("flat");
        lit.object.mWorldScale = scale;
        KvLight light;
        // An ambient light reaches corners whatever their normal or distance, so an unchanged
        // colour points to the refused scale and not to the geometry.
        LightPlaceLight(light, KvLight::kAmbient, KvVector3(10.0f, 6.0f, 0.0f));
        light.LightObjectVertices(lit.object, true);
        EXPECT_EQ(lit.Color(0).r, 0.125f) << scale;
        EXPECT_TRUE(mLog.Contains("KvLight::LightObjectVertices: object \"flat\" has scale ")) << scale;
    }
}

TEST_F(KvLightTest, AttenuationFollowsTheKindTimesDiffuseScaleAndIntensity) {
    // At distance 2 with k2 = 2, k3 = 0.5: 1/d = 0.5, 1/(k2 d²) = 1/8, 1/(d² (k3 d² + k2)) = 1/16.
    const float expected[] = {1.0f, 1.0f, 0.5f, 0.125f, 0.0625f, 0.5f, 0.125f, 0.0625f, 0.0f, 0.0f, 0.0f};
    // The spot kinds 5 to 7 repeat the values of the point kinds 2 to 4, since the cone plays no
    // part here; kinds 8 to 10 give zero. Scale and intensity multiply to 1.5, so kind 3 gives
    // 0.125 · 1.5 = 0.1875.
    for (uint32_t kind = 0; kind < 11; ++kind) {
        KvLight light;
        light.mKind = kind;
        light.mAttenuation2 = 2.0f;
        light.mAttenuation3 = 0.5f;
        light.mDiffuseScale = 3.0f;
        light.mIntensity = 0.5f;
        light.mLocalPosition = KvVector3(1.0f, 1.0f, 1.0f);
        light.UpdateTransform();
        EXPECT_NEAR(light.AttenuationAt(KvVector3(1.0f, 3.0f, 1.0f)), expected[kind] * 1.5f, 1e-6f) << kind;
    }
}

TEST_F(KvLightTest, WorldUpdateTurnsTheDirectionAndCountsChanges) {
    KvLight light;
    EXPECT_EQ(light.mTypeCode, KvLight::kTypeCode);
    EXPECT_TRUE(light.IsLight());
    LightPlaceLight(light, KvLight::kSpot, KvVector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(light.mWorldDirection, KvVector3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(light.mChangeCounter, 1);
    light.UpdateTransform();
    EXPECT_EQ(light.mChangeCounter, 2);
    KvLight next;
    EXPECT_EQ(next.mId, light.mId + 1) << "one counter numbers every light";
}

TsBytes LightBinaryForm() {
    // After the 9 bytes of the name come 4 for the kind, ten floats, three colours of 16 and the
    // enabled byte: 4 + 40 + 48 + 1 = 93.
    return TsBytes()
        .Append(LightStr("lamp"))
        .U32(6)
        .F32(0.0f)
        .F32(0.0f)
        .F32(-1.0f)
        .F32(30.0f)
        .F32(0.25f)
        .F32(0.75f)
        .F32(1.0f)
        .F32(2.0f)
        .F32(0.5f)
        .F32(12.5f)
        .Append(LightRgba(0.1f, 0.2f, 0.3f, 1.0f))
        .Append(LightRgba(0.4f, 0.5f, 0.6f, 1.0f))
        .Append(LightRgba(0.7f, 0.8f, 0.9f, 0.5f))
        .U8(0);
}

TEST_F(KvLightTest, TheBinaryFormIsPinnedAndRoundTrips) {
    const TsBytes bytes = LightBinaryForm();
    KvLight light;
    KvBinaryReader in(bytes.Data(), bytes.Size(), "lights.bin");
    ASSERT_TRUE(light.Read(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(light.mName, KvString("lamp"));
    EXPECT_EQ(light.mKind, 6u);
    EXPECT_EQ(light.mLocalDirection, KvVector3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(light.mConeAngle, 30.0f);
    EXPECT_EQ(light.mAttenuation2, 2.0f);
    EXPECT_EQ(light.mRange, 12.5f);
    EXPECT_EQ(light.mSpecular.a, 0.5f);
    EXPECT_EQ(light.mEnabled, 0);
    KvBinaryWriter out;
    // Writing back what was read must give the same bytes, which catches a field that is dropped
    // or whose order differs between Read and Write.
    ASSERT_TRUE(light.Write(out));
    EXPECT_EQ(out.Bytes(), bytes.Bytes());
    EXPECT_EQ(bytes.Size(), 9 + KvLight::kStreamBytesAfterName);
}

TEST_F(KvLightTest, TheProjectorsFormFollowsTheLightsAndRoundTrips) {
    const TsBytes bytes = TsBytes()
                              .Append(LightBinaryForm())
                              .U32(2)
                              .U32(1)
                              .U32(1)
                              .U32(0)
                              .F32(7.0f)
                              .F32(5.0f)
                              .F32(10.0f)
                              .F32(0.5f)
                              .F32(50.0f);
    KvProjectorLight projector;
    KvBinaryReader in(bytes.Data(), bytes.Size(), "lights.bin");
    ASSERT_TRUE(projector.Read(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(projector.mMode, 2u);
    EXPECT_EQ(projector.mCullBackFaces, 1u);
    EXPECT_EQ(projector.mLimitDistance, 1u);
    EXPECT_EQ(projector.mStreamFlag, 0u);
    EXPECT_EQ(projector.mReserved, 7.0f);
    EXPECT_EQ(projector.mWidth, 5.0f);
    EXPECT_EQ(projector.mHeight, 10.0f);
    EXPECT_EQ(projector.mNearDistance, 0.5f);
    EXPECT_EQ(projector.mFarDistance, 50.0f);
    KvBinaryWriter out;
    ASSERT_TRUE(projector.Write(out));
    EXPECT_EQ(out.Bytes(), bytes.Bytes());
}

TEST_F(KvLightTest, ACutFormFailsWithALogLine) {
    const TsBytes whole = TsBytes().Append(LightBinaryForm()).Zeros(KvProjectorLight::kStreamBytesAfterLight);
    // The cuts fall in the name's length, in the middle of the light's floats, on the light's last
    // byte and on the projector's last byte. With the last one the light part reads whole, so the
    // projector's own check has to fail.
    for (size_t cut : {size_t{3}, size_t{40}, LightBinaryForm().Size() - 1, whole.Size() - 1}) {
        mLog.Clear();
        KvProjectorLight projector;
        KvBinaryReader in(whole.Data(), cut, "cut.bin");
        EXPECT_FALSE(projector.Read(in)) << cut;
        EXPECT_TRUE(mLog.Contains("cut.bin at offset ")) << cut << mLog.Text();
    }
}

// The model-file record: a placement turned a quarter about z and scaled by 3, at (1, 2, 3).
TsBytes LightModelRecord(const std::vector<std::pair<const char*, uint32_t>>& references) {
    // Each row is a turned axis times the scale 3, so the reader has to split scale and rotation.
    // Position, kind, colours and intensity follow, then three 9s, the range 20, a byte and the
    // counted references. The 9s are not what the light ends up with: its attenuation terms become
    // 0, 1 and 0.
    TsBytes b;
    b.F32(0.0f).F32(3.0f).F32(0.0f);
    b.F32(-3.0f).F32(0.0f).F32(0.0f);
    b.F32(0.0f).F32(0.0f).F32(3.0f);
    b.F32(1.0f).F32(2.0f).F32(3.0f);
    b.U32(5)
        .Append(LightRgba(0.1f, 0.2f, 0.3f, 1.0f))
        .Append(LightRgba(0.4f, 0.5f, 0.6f, 1.0f))
        .Append(LightRgba(0.7f, 0.8f, 0.9f, 1.0f))
        .F32(2.5f)
        .F32(9.0f)
        .F32(9.0f)
        .F32(9.0f)
        .F32(20.0f)
        .U8(7)
        .U32(static_cast<uint32_t>(references.size()));
    for (const auto& [name, index] : references) {
        b.Append(LightStr(name)).U32(index);
    }
    return b;
}

TEST_F(KvLightTest, AModelLightTakesItsPlacementAndJoinsTheNamedSubMeshes) {
    LightTestModelCache cache;
    KvGeometryObject& crate = cache.AddModel("crate.qob", 2);
    // Of the four references, the second names sub-mesh 2 of a model that has 0 and 1, and the
    // third a model the cache lacks. Both are passed over without failing the read, and the first
    // and last join.
    const TsBytes bytes =
        LightModelRecord({{"crate.qob", 1}, {"crate.qob", 2}, {"gone.qob", 0}, {"crate.qob", 0}});
    KvLight light;
    KvBinaryReader in(bytes.Data(), bytes.Size(), "crate.qob");
    ASSERT_TRUE(light.ReadModelLightFrom(in, &cache));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(light.mLocalPosition, KvVector3(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(light.mLocalScale, 3.0f);
    // The stored rows are x -> y, y -> -x: as a rotation of column vectors, x goes to y.
    KvVector3 turned;
    Matrix33TimesVector3(turned, light.mLocalRotation, KvVector3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-6f);
    EXPECT_EQ(light.mKind, 5u);
    EXPECT_EQ(light.mIntensity, 2.5f);
    EXPECT_EQ(light.mRange, 20.0f);
    EXPECT_EQ(light.mDiffuse.g, 0.5f);
    EXPECT_EQ(light.mAttenuation1, 0.0f);
    EXPECT_EQ(light.mAttenuation2, 1.0f);
    EXPECT_EQ(light.mAttenuation3, 0.0f);
    EXPECT_NEAR(light.mConeCosSq, 0.5f, 1e-6f);
    EXPECT_NEAR(light.mConeSinSq, 0.5f, 1e-6f);
    EXPECT_EQ(light.mLocalSphere.mRadius, 20.0f);
    EXPECT_EQ(light.mLocalSphere.mCenter, KvVector3());
    ASSERT_EQ(crate.mSubMeshes[0]->mLights.size(), 1u);
    ASSERT_EQ(crate.mSubMeshes[1]->mLights.size(), 1u);
    EXPECT_EQ(crate.mSubMeshes[1]->mLights[0], &light);
    EXPECT_EQ(cache.mAsked,
              (std::vector<std::string>{"crate.qob 0", "crate.qob 0", "gone.qob 0", "crate.qob 0"}));
}

TEST_F(KvLightTest, AProjectorsModelRecordDropsItsStringAndKeepsNearAndFar) {
    LightTestModelCache cache;
    const TsBytes bytes = TsBytes()
                              .Append(LightModelRecord({}))
                              .U32(1)
                              .U32(1)
                              .U32(0)
                              .U32(1)
                              .F32(4.0f)
                              .F32(2.0f)
                              .F32(3.0f)
                              .Append(LightStr("flashlight.tga"));
    KvProjectorLight projector;
    KvBinaryReader in(bytes.Data(), bytes.Size(), "gun.qob");
    ASSERT_TRUE(projector.ReadModelLightFrom(in, &cache));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(projector.mMode, 1u);
    EXPECT_EQ(projector.mCullBackFaces, 1u);
    EXPECT_EQ(projector.mLimitDistance, 0u);
    EXPECT_EQ(projector.mWidth, 2.0f);
    EXPECT_EQ(projector.mHeight, 3.0f);
    // The record carries no near or far distance, so the projector keeps the values it was built
    // with.
    EXPECT_EQ(projector.mNearDistance, 0.01f);
    EXPECT_EQ(projector.mFarDistance, 100.0f);
}

TEST_F(KvLightTest, ADamagedModelRecordFailsTheReadWithALogLine) {
    LightTestModelCache cache;
    cache.AddModel("crate.qob", 1);
    std::vector<uint8_t> counted(LightModelRecord({}).Bytes());
    // A count of references far beyond the bytes left.
    counted[counted.size() - 4] = 0xFF;
    // The last four bytes are the count, as no reference follows it. With the low byte first they
    // now read 0x7F0000FF, over two thousand million references.
    counted[counted.size() - 1] = 0x7F;
    const TsBytes one = LightModelRecord({{"crate.qob", 0}});
    // The second stream ends within the index of its reference, after a complete name; the third,
    // at 30 bytes, ends within the 36 bytes of the rotation.
    const std::vector<std::vector<uint8_t>> streams = {
        counted,
        std::vector<uint8_t>(one.Bytes().begin(), one.Bytes().end() - 2),
        std::vector<uint8_t>(one.Bytes().begin(), one.Bytes().begin() + 30),
    };
    for (size_t i = 0; i < streams.size(); ++i) {
        mLog.Clear();
        KvLight light;
        KvBinaryReader in(streams[i].data(), streams[i].size(), "bad.qob");
        EXPECT_FALSE(light.ReadModelLightFrom(in, &cache)) << i;
        // The offset is where the light's record starts, which is 0 here, and not where the bytes
        // ran out.
        EXPECT_TRUE(mLog.Contains("KvLight::ReadModelLight: damaged light in bad.qob at offset 0")) << i;
    }
    // The name was still readable, so the model could be found; joining has to wait until the
    // index has been read as well.
    EXPECT_TRUE(cache.mModels["crate.qob"]->mSubMeshes[0]->mLights.empty()) << "a cut reference adds nothing";
}

TEST_F(KvLightTest, ReadModelLightAsksTheRenderersModelCache) {
    const TsBytes bytes = LightModelRecord({{"absent.qob", 0}});
    KvLight light;
    KvBinaryReader in(bytes.Data(), bytes.Size(), "map.qob");
    EXPECT_TRUE(light.ReadModelLight(in, 0, 0)) << "a model that cannot be had is skipped";
    // The skipped reference is still read to its end, so whatever follows in a stream stays in
    // step.
    EXPECT_TRUE(in.AtEnd());
}

} // namespace
