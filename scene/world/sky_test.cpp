/*
 * Checks the sky by writing small sky files in memory, reading them back with the POB loader and
 * comparing the parts, timings and saved bytes that result. Model turns a description into a node
 * tree, Loaded hands that tree to a new sky kept by the fixture, and the tests then step Update,
 * strike lightning or draw, and look at the sky's fields. The fixture sets the global renderer,
 * material maker and random generator before each test and takes them back after it. A reference
 * from Loaded lasts until the next call, which replaces the sky.
 */
#include "scene/world/sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/files/pob_loader.h"
#include "scene/files/pob_writer.h"
#include "scene/objects/node.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// What a sky file holds, by the names that carry its settings.
struct TsSkyDescription {
    std::string mBoxName = "<skybox>";
    // Each pair becomes a mount point of the box geometry; the name carries the bracketed settings
    // and the vector the place.
    std::vector<std::pair<std::string, KvVector3>> mPoints;
    // Left empty, the file gets no cloud node at all.
    std::string mCloudName;
    KvColor mBoxColor{0.5f, 0.25f, 0.125f, 1.0f};
};

class KvSkyTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRenderer.Create(nullptr, 0);
        mRenderer.UseFakeTextures();
        gKvRenderer = &mRenderer;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        // The generator is shared by the whole program, so its state is kept for TearDown, and the
        // fixed seed makes the flash draws the same in each run.
        mSavedRandom = GetGlobalRandom();
        GetGlobalRandom().Seed(1234);
    }
    void TearDown() override {
        GetGlobalRandom() = mSavedRandom;
        // The sky goes first, while the renderer and its cached models still exist; then the
        // models go, and the global pointer is cleared last.
        mSky.reset();
        mRenderer.GetModelCache()->DestroyAllModels();
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
    }

    // The sky file the POB writer makes of the description, read back as the sky reads it.
    std::unique_ptr<KvNode> Model(const TsSkyDescription& d) {
        KvGeometryObject box;
        box.BuildBox(50.0f, 50.0f, 50.0f);
        box.mSubMeshes[0]->SetColorAll(d.mBoxColor);
        for (const auto& [name, at] : d.mPoints) {
            box.mMountPoints.push_back({KvString(name.c_str()), at, KvQuaternion(), nullptr});
        }
        KvGeometryObject clouds;
        clouds.BuildBox(40.0f, 40.0f, 1.0f);
        // Names of their own: the cache keeps what earlier files read, under their names.
        const std::string boxName = "sky_box_" + std::to_string(++mFiles);
        const std::string cloudName = "sky_clouds_" + std::to_string(mFiles);
        KvPOBParts parts;
        parts.mShaders.mMaterials = {KvMaterialColors()};
        KvPOBGeometryEntry entry;
        entry.mName = boxName.c_str();
        entry.mGeometry = &box;
        parts.mGeometries.push_back(entry);
        // push_back stored a copy, so the same entry can be filled again for the clouds.
        entry.mName = cloudName.c_str();
        entry.mGeometry = &clouds;
        parts.mGeometries.push_back(entry);

        std::vector<std::unique_ptr<KvGeometryObject>> references;
        // Adds a geometry with no mesh of its own, just a name and the shared mark. The name
        // equals that of an entry in `parts`, which ties the node to the real geometry.
        auto reference = [&](KvNode& parent, const char* name) {
            references.push_back(std::make_unique<KvGeometryObject>());
            references.back()->mName = name;
            references.back()->mShared = 1;
            parent.AddChild(static_cast<KvTransformObject*>(references.back().get()));
        };
        KvNode root;
        root.mName = "sky";
        auto* boxNode = new KvNode();
        boxNode->mName = d.mBoxName.c_str();
        root.AddChild(static_cast<KvTransformObject*>(boxNode));
        reference(*boxNode, boxName.c_str());
        KvNode* cloudNode = nullptr;
        if (!d.mCloudName.empty()) {
            cloudNode = new KvNode();
            cloudNode->mName = d.mCloudName.c_str();
            cloudNode->SetLocalPosition(KvVector3(0.0f, 0.0f, 30.0f));
            root.AddChild(static_cast<KvTransformObject*>(cloudNode));
            reference(*cloudNode, cloudName.c_str());
        }
        KvBinaryWriter out;
        KvPOBWriter::Write(out, parts, root);
        // The vector `references` owns these geometries, so each leaves its parent before the tree
        // is destroyed. The root is declared later and so goes first. The cloud node is null when
        // the description names no clouds.
        for (KvNode* node : {boxNode, cloudNode}) {
            if (node) {
                node->RemoveChild(node->GetChild(0));
            }
        }
        POBLoader reader;
        // Reads straight from the writer's buffer, so `out` has to live until Parse returns.
        KvBinaryReader in(out.Data(), out.Size(), "sky.sky");
        return reader.Parse(in, KvString("sky.sky"), 0);
    }
    // A failed load is reported without stopping here, because gtest's fatal assertions work only
    // in functions that return void. The sky is returned in either case.
    KvSky& Loaded(const TsSkyDescription& d) {
        mSky = std::make_unique<KvSky>();
        std::unique_ptr<KvNode> model = Model(d);
        EXPECT_NE(model, nullptr) << mLog.Text();
        EXPECT_TRUE(mSky->LoadModel(std::move(model), KvString("sky.sky"), 0, 0, 0, 0, 1.0f, 1.0f))
            << mLog.Text();
        return *mSky;
    }
    // One corner can speak for the mesh, since the box is coloured with a single colour. A null
    // geometry or one without meshes gives a default colour instead of a crash.
    static KvColor FirstCorner(const KvGeometryObject* geometry) {
        return geometry && !geometry->mSubMeshes.empty() ? geometry->mSubMeshes[0]->mCorners[0].mColor
                                                         : KvColor();
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
    KvRandom mSavedRandom;
    std::unique_ptr<KvSky> mSky;
    // Starts at 0 in each test, as gtest builds a new fixture for each; names may recur then
    // because TearDown has emptied the cache.
    int mFiles = 0;
};

// Alpha is not compared.
void SkyExpectColor(const KvColor& c, float r, float g, float b, const char* what) {
    EXPECT_NEAR(c.r, r, 1e-5f) << what;
    EXPECT_NEAR(c.g, g, 1e-5f) << what;
    EXPECT_NEAR(c.b, b, 1e-5f) << what;
}

TEST(KvSkyFields, FieldsAreTheBracketedTextsUpToAnUnclosedBracket) {
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    };
    // Text outside brackets is skipped, and so is a stray "]". An unclosed field is dropped while
    // those before it stay, and "[]" counts as one empty field rather than none.
    const Case cases[] = {
        {"[10][255] x [0][0]", {"10", "255", "0", "0"}},
        {"no fields", {}},
        {"[255][0][0", {"255", "0"}},
        {"[a]]b[c]", {"a", "c"}},
        {"[]", {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KvSky::ReadFields(c.text), c.fields) << c.text;
    }
    EXPECT_EQ(KvSky::FieldInt("  -12abc"), -12);
    EXPECT_EQ(KvSky::FieldInt("x"), 0);
    EXPECT_FLOAT_EQ(KvSky::FieldReal(" 2.5e1z"), 25.0f);
    // The number ends at the "x", leaving 0, where the C library's strtof would read hexadecimal
    // 16; it would also accept "inf" on the next line.
    EXPECT_FLOAT_EQ(KvSky::FieldReal("0x10"), 0.0f) << "a decimal prefix only";
    EXPECT_FLOAT_EQ(KvSky::FieldReal("inf"), 0.0f);
}

// The descriptions of the sky file, each against the parts it builds.
TEST_F(KvSkyTest, TheNamesOfTheSkyFileDescribeItsParts) {
    {
        SCOPED_TRACE("a box without <vc> is white, with it keeps its colours");
        // The file's box is not white, so white here shows that loading replaced the colours.
        SkyExpectColor(FirstCorner(Loaded({}).mSkyBox->FindFirstDrawable(0)), 1.0f, 1.0f, 1.0f, "plain");
        TsSkyDescription kept;
        kept.mBoxName = "<skybox><vc>";
        SkyExpectColor(FirstCorner(Loaded(kept).mSkyBox->FindFirstDrawable(0)), 0.5f, 0.25f, 0.125f, "<vc>");
    }
    {
        SCOPED_TRACE("a point holding sun without starting with it hides the sun");
        TsSkyDescription d;
        // The first name contains "sun" but does not begin with it. It makes no sun itself, yet
        // the proper sun after it is passed over and the moon is taken.
        d.mPoints = {{"xsun[1][a][b][0][0][0]", KvVector3(10, 0, 10)},
                     {"sun[2][glow.kvb][sun.kvb][255][0][0]", KvVector3(10, 0, 20)},
                     {"moon[3][a][b][0][255][0]", KvVector3(-10, 0, 20)}};
        KvSky& sky = Loaded(d);
        EXPECT_EQ(sky.mBody, KvSky::kMoon);
        SkyExpectColor(sky.mBodyColor, 0.0f, 1.0f, 0.0f, "the moon's colour");
        EXPECT_EQ(sky.mFlare, nullptr) << "only the sun has a flare";
        ASSERT_EQ(sky.mUnderCloudQuads.size(), 1u);
        EXPECT_EQ(sky.mUnderCloudQuads[0]->mPositions[1].y, 3.0f) << "the moon's size";
        // The quad over the clouds is twice the size field: 3 gives 6.
        EXPECT_EQ(sky.mOverCloudQuads[0]->mPositions[1].y, 6.0f);
    }
    {
        SCOPED_TRACE("a real sun");
        TsSkyDescription d;
        // The point lies 50 from the centre, so its direction is (30, 40, 0) / 50 = (0.6, 0.8, 0).
        d.mPoints = {{"sun[2][glow.kvb][sun.kvb][255][128][0]", KvVector3(30, 40, 0)}};
        KvSky& sky = Loaded(d);
        EXPECT_EQ(sky.mBody, KvSky::kSun);
        EXPECT_NEAR(sky.mBodyDirection.x, 0.6f, 1e-3f);
        EXPECT_NEAR(sky.mBodyDirection.y, 0.8f, 1e-3f);
        ASSERT_NE(sky.mFlare, nullptr);
        EXPECT_EQ(sky.mFlare->mPositions[1].y, 12.0f) << "six times the size";
        // The quad's +x normal faces the centre from the sun's point.
        const KvVector3 facing = sky.mUnderCloudQuad->mLocalRotation.Column(0);
        EXPECT_NEAR(facing.x, -0.6f, 1e-4f);
        EXPECT_NEAR(facing.y, -0.8f, 1e-4f);
        EXPECT_EQ(sky.mUnderCloudQuad->mLocalPosition, KvVector3(30, 40, 0));
    }
    {
        SCOPED_TRACE("a sun straight above still turns to face down");
        TsSkyDescription d;
        // A direction along z is the degenerate case for a rotation built around the up axis,
        // where a zero length could turn into values that are not finite.
        d.mPoints = {{"sun[2][a][b][255][255][255]", KvVector3(0, 0, 40)}};
        const KvMatrix33& m = Loaded(d).mUnderCloudQuad->mLocalRotation;
        for (float f : m.m) {
            EXPECT_TRUE(std::isfinite(f));
        }
        EXPECT_NEAR(m.Column(0).z, -1.0f, 1e-4f);
    }
    struct CloudCase {
        const char* name;
        int32_t kind;
        float turnDegrees;
        KvColor color;
    };
    // Too few fields drop all of the settings, not just the missing one. "[10][255][0]" has three
    // where four are needed, so its 10 is ignored for a turn of 5 degrees and the colour becomes
    // magenta. The last case loses its unclosed field, keeps two and is magenta as well.
    const CloudCase clouds[] = {
        {"<cloudlayertype1>[10][255][0][0]", KvSky::kTurningClouds, 10.0f, KvColor(1, 0, 0, 1)},
        {"<cloudlayertype1>[10][255][0]", KvSky::kTurningClouds, 5.0f, KvColor(1, 0, 1, 1)},
        {"<cloudlayertype2>[255][0][0", KvSky::kScrollingClouds, 0.0f, KvColor(1, 0, 1, 1)},
    };
    for (const CloudCase& c : clouds) {
        SCOPED_TRACE(c.name);
        TsSkyDescription d;
        d.mCloudName = c.name;
        KvSky& sky = Loaded(d);
        EXPECT_EQ(sky.mCloudKind, c.kind);
        EXPECT_NEAR(sky.mCloudTurnRate, c.turnDegrees * kPi / 180.0f, 1e-6f);
        SkyExpectColor(FirstCorner(sky.mCloudNode->FindFirstDrawable(0)), c.color.r, c.color.g, c.color.b,
                       c.name);
    }
    {
        SCOPED_TRACE("lightning points: seven fields make a source, six the default one");
        TsSkyDescription d;
        // In the full form the second field is the cone in degrees, the third the flash scale and
        // the last three the colour. With six fields just the point's place is kept: the cone of
        // 30 becomes the default 15 degrees and the scale of 4 becomes 8.
        d.mPoints = {{"lightning[0][30][4.0][0][255][0][0]", KvVector3(0, 40, 10)},
                     {"lightning[0][30][4.0][255][0][0]", KvVector3(0, -40, 10)}};
        KvSky& sky = Loaded(d);
        ASSERT_EQ(sky.mLightningSources.size(), 2u);
        EXPECT_NEAR(sky.mLightningSources[0].mCone, kPi / 6.0f, 1e-6f);
        EXPECT_FLOAT_EQ(sky.mLightningSources[0].mFlashScale, 4.0f);
        SkyExpectColor(sky.mLightningSources[0].mColor, 1, 0, 0, "its own colour");
        const KvSkyLightning& fallback = sky.mLightningSources[1];
        EXPECT_NEAR(fallback.mCone, kPi / 12.0f, 1e-6f);
        EXPECT_FLOAT_EQ(fallback.mFlashScale, 8.0f);
        SkyExpectColor(fallback.mColor, 1, 1, 1, "the default's white");
        EXPECT_EQ(fallback.mPosition, KvVector3(0, -40, 10)) << "at its own point";
        EXPECT_EQ(sky.mFlashes.size(), KvSky::kFlashSlots);
    }
    EXPECT_EQ(mRenderer.mClearColorTarget, 0u) << "with a sky only depth is cleared";
}

TEST_F(KvSkyTest, ASkyFileWithoutASkyBoxDoesNotLoad) {
    TsSkyDescription d;
    d.mBoxName = "box";
    // Loaded expects success, so this test makes its own sky.
    KvSky sky;
    EXPECT_FALSE(sky.LoadModel(Model(d), KvString("sky.sky"), 0, 0, 0, 0, 1.0f, 1.0f));
    EXPECT_TRUE(mLog.Contains("KvSky: file [sky.sky] has no <skybox> with a model")) << mLog.Text();
    EXPECT_EQ(sky.mModel, nullptr);
    // This fails a step earlier than the model above, at reading the file, and so logs a different
    // line.
    EXPECT_FALSE(sky.Load(KvString("missing.sky"), 0, 0, 0, 0, 1.0f, 1.0f));
    EXPECT_TRUE(mLog.Contains("KvSky: Couldn't load file [missing.sky]"));
}

// A flash rises over 0.25 s, holds for its kind and falls: kind 0 is over about 0.75 s after
// it starts and kind 1 about 1.65 s; every state change falls on the first frame past its limit.
TEST_F(KvSkyTest, FlashesRiseHoldAndFallOnTheirTimings) {
    struct Case {
        uint32_t kind;
        size_t slot;
        float brightAt;
        float goneAfter;
    };
    // A burst's first flash is of kind 0; a double strike's second one of kind 1, started later.
    for (const Case& c : {Case{0, 0, 0.25f, 0.75f}, Case{1, 1, 0.25f, 1.65f}}) {
        SCOPED_TRACE(c.kind);
        KvSky& sky = Loaded({});
        sky.TriggerLightning(c.kind, -1, KvVector3(0, 0, 1));
        const KvSkyFlash& flash = sky.mFlashes[c.slot];
        // A flash is active from the trigger on, even while it waits for its start, so the loop
        // below also runs through the wait.
        ASSERT_TRUE(flash.mActive);
        ASSERT_EQ(flash.mKind, c.kind);
        const float start = flash.mStartTime;
        const float dt = 0.01f;
        // Counts from the trigger like the new sky's clock, so `t - start` is the age of the
        // flash.
        float t = 0.0f;
        float brightest = 0.0f;
        float brightTime = -1.0f;
        // The limit of 4 seconds ends the test if the flash never goes out.
        while (flash.mActive && t < 4.0f) {
            sky.Update(dt);
            t += dt;
            if (flash.mIntensity >= 0.999f && brightTime < 0.0f) {
                brightTime = t - start;
            }
            brightest = std::max(brightest, flash.mIntensity);
        }
        // Phases change on whole frames of 0.01 s, so the peak gets two frames of slack and the
        // end, several phases later, gets four.
        EXPECT_NEAR(brightTime, c.brightAt, 0.02f);
        EXPECT_NEAR(t - start, c.goneAfter, 0.04f);
        // The rise must stop at full brightness and not run over it in the last frame.
        EXPECT_FLOAT_EQ(brightest, 1.0f);
    }
}

// A burst takes the free slots, up to three, each later by a step drawn from [0.375, 0.75); the
// generator is drawn in its order (step, spread, turn, roll per slot), so a copy of it foretells
// the second start. A strike from an index outside the list takes the default source.
TEST_F(KvSkyTest, ABurstStartsItsFlashesOneAfterAnotherFromTheGenerator) {
    KvSky& sky = Loaded({});
    // Fills slots 2 to 8, leaving two of the nine free for a burst that would take three.
    for (size_t i = 2; i < sky.mFlashes.size(); ++i) {
        sky.mFlashes[i].mActive = 1;
    }
    // A copy, not a reference: drawing from it leaves the global generator where the burst will
    // begin.
    KvRandom foretold = GetGlobalRandom();
    const float firstStep = foretold.RangeFloat(0.375f, 0.75f);
    sky.TriggerLightning(0, 5, KvVector3(1, 0, 0));
    ASSERT_TRUE(sky.mFlashes[0].mActive && sky.mFlashes[1].mActive) << "both free slots";
    EXPECT_FLOAT_EQ(sky.mFlashes[0].mStartTime, 0.0f);
    EXPECT_FLOAT_EQ(sky.mFlashes[1].mStartTime, firstStep);
    EXPECT_GE(sky.mFlashes[1].mStartTime, 0.375f);
    EXPECT_LT(sky.mFlashes[1].mStartTime, 0.75f);
    SkyExpectColor(sky.mFlashes[0].mColor, 1, 1, 1, "the default source");
    EXPECT_FLOAT_EQ(sky.mFlashes[0].mQuad->mLocalScale, 8.0f);
    // The flash stands at the strike's distance, within the default cone of it.
    const KvVector3& at = sky.mFlashes[0].mQuad->mLocalPosition;
    const float distance = std::sqrt(KvVector3::Dot(at, at));
    EXPECT_NEAR(distance, sky.mSkyBox->mWorldSphere.mRadius, 0.01f * distance);
    // The strike points along +x, so x over the distance is the cosine of the angle away from it.
    // The cone acts as a sideways offset of at most pi / 12, about 0.262, per unit of distance.
    // That is about 14.7 degrees, not 15, and the cosine stays above about 0.967.
    EXPECT_GE(at.x / distance, std::cos(std::atan(kPi / 12.0f)) - 1e-4f);

    const auto active = [&]() {
        int n = 0;
        for (const KvSkyFlash& f : sky.mFlashes) {
            n += f.mActive;
        }
        return n;
    };
    const int before = active();
    sky.TriggerLightning(2, 0, KvVector3(1, 0, 0));
    EXPECT_EQ(active(), before) << "kind 2 does nothing";
}

// The flare follows the sun's cover at 2 a second, or jumps once when asked; its spin stays in
// [0, 2 pi) for any frame time.
TEST_F(KvSkyTest, TheFlareFadesOrSnapsToItsTargetAndSpinsWithinATurn) {
    TsSkyDescription d;
    d.mPoints = {{"sun[1][a][b][255][255][255]", KvVector3(30, 0, 30)}};
    KvSky& sky = Loaded(d);
    // Full cover gives a target of 1 - 1 = 0. At 2 a second a frame of 0.01 s takes 0.02 off, so
    // the fall needs about 50 frames.
    sky.SetSunOcclusion(1.0f, 0);
    float t = 0.0f;
    while (sky.mFlareAlpha > 0.0f && t < 2.0f) {
        sky.Update(0.01f);
        t += 0.01f;
    }
    EXPECT_NEAR(t, 0.5f, 0.015f) << "a fall of 1.0 at 2.0 a second";
    // A quarter covered gives a target of 0.75. Without the snap, one frame would lift the flare
    // from 0 to only 0.02.
    sky.SetSunOcclusion(0.25f, 1);
    sky.Update(0.01f);
    EXPECT_FLOAT_EQ(sky.mFlareAlpha, 0.75f) << "the snap jumps";
    // The request is used up by one update, so later changes fade again.
    EXPECT_EQ(sky.mFlareSnap, 0u);
    // Negative and very long frames follow each other on the same angle, so the wrap has to hold
    // in both directions and from wherever the last frame left it.
    for (float dt : {-100.0f, 1000.0f, -0.3f, 7.0f}) {
        sky.Update(dt);
        EXPECT_GE(sky.mFlareAngle, 0.0f) << dt;
        EXPECT_LT(sky.mFlareAngle, kTwoPi) << dt;
    }
}

// The saved form carries the cloud turn and the flare's state; the sky draws around the camera
// and leaves a 4:3 camera's view as it was.
TEST_F(KvSkyTest, TheStreamFormKeepsTheTurningStateAndDrawingLeavesTheCamera) {
    TsSkyDescription d;
    d.mCloudName = "<cloudlayertype1>[90][255][255][255]";
    d.mPoints = {{"sun[1][a][b][255][255][255]", KvVector3(30, 0, 30)}};
    KvSky& sky = Loaded(d);
    sky.Update(1.0f);
    KvBinaryWriter out;
    sky.Write(out);
    // Nine floats of cloud rotation make 36 bytes; sun visibility, flare alpha, target and angle
    // add 16, for 52 in all.
    EXPECT_EQ(out.Size(), 9u * 4 + 16u);
    const KvMatrix33 turned = sky.mCloudNode->mLocalRotation;
    // The x axis has moved onto +y, so a positive rate turns from x towards y.
    EXPECT_NEAR(turned.Column(0).y, 1.0f, 1e-4f) << "a quarter turn in a second";
    KvSky again;
    // The sky must be loaded before Read: the rotation is in the stream only when there are
    // clouds, and it needs a cloud node to go to.
    again.LoadModel(Model(d), KvString("sky.sky"), 0, 0, 0, 0, 1.0f, 1.0f);
    KvBinaryReader in(out.Data(), out.Size(), "save");
    ASSERT_TRUE(again.Read(in));
    EXPECT_TRUE(in.AtEnd());
    KvBinaryWriter back;
    again.Write(back);
    // Writing again and comparing bytes checks each saved value at once, with no rounding allowed.
    EXPECT_TRUE(back.Bytes() == out.Bytes());

    KvCamera camera;
    camera.mLocalPosition = KvVector3(5, 6, 7);
    camera.mLocalUp = KvVector3(0, 0, 1);
    // Brings the camera's world position up to date before the sky is placed at it.
    camera.UpdateTransform();
    // The box is drawn with a view of its own, so Draw must put this angle back for whatever is
    // drawn next.
    const float fov = camera.mFieldOfView;
    sky.Draw(&camera, 0);
    EXPECT_EQ(sky.mModel->GetWorldPosition(), KvVector3(5, 6, 7));
    EXPECT_EQ(camera.mFieldOfView, fov);
    EXPECT_EQ(camera.mAspect, 1.3333334f);
}

} // namespace
