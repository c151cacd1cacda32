/*
 * Checks the light record's stream forms, the renderer light made for each kind, the share one
 * vertex gets, and the baking of whole geometries. The record tests build bytes by hand with
 * NewForm and AppendString, read them, and then write and read again. The later tests use a small
 * built scene, where summed corner colours show which light arrived.
 */
#include "scene/world/light_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/lights/projector_light.h"
#include "render/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "scene/world/world_object.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/scene/scene_builder.h"

namespace {

// The string layer's own form of a name.
void AppendString(TsBytes& b, const char* text) {
    // Written with the real string writer, so these tests do not fix the layout of a string
    // themselves.
    KvBinaryWriter out;
    WriteKvString(out, KvString(text));
    for (uint8_t byte : out.Bytes()) {
        b.U8(byte);
    }
}

// The light record with its version word, field by field; what a version lacks is left out.
TsBytes NewForm(uint32_t version) {
    TsBytes b;
    // Version, kind 4 (spot), cone 60, half cone, the skipped word, area halves, range and its
    // square. The half cone of 0.5 deliberately disagrees with the 0.524 that 60 degrees gives,
    // which shows whether Read derives it again.
    b.U32(version).U32(4).F32(60.0f).F32(0.5f).U32(0).F32(0.25f).F32(0.75f).F32(8.0f).F32(64.0f);
    // Direction, orientation as the identity quaternion, then position.
    b.F32(0).F32(0).F32(-1);
    b.F32(0).F32(0).F32(0).F32(1);
    b.F32(1).F32(2).F32(3);
    // The 24 skipped bytes, the enabled byte, the four colour floats and the skipped word.
    b.Zeros(24).U8(1).F32(1).F32(0.5f).F32(0.25f).F32(1).U32(0);
    AppendString(b, "lamp_01");
    AppendString(b, "none");
    // The optional values differ from a new light's defaults (0 against 1 here, 2 against 0 for
    // the switch kind), so a field that was not read shows up.
    if (version >= 2) {
        b.U8(0);
    }
    if (version >= 4) {
        b.U32(2);
    }
    if (version >= 5) {
        b.U8(0).F32(1.5f);
    }
    if (version >= 6) {
        b.U8(0);
    }
    return b;
}

TEST(LightDataTest, TheTwoStreamFormsByVersion) {
    struct Case {
        uint32_t version;
        uint8_t inverseSquare;
        uint32_t switchKind;
        uint8_t attenuate;
        float innerRadius;
    } cases[] = {
        {1, 1, 0, 1, 0.0f}, {2, 0, 0, 1, 0.0f}, {4, 0, 2, 1, 0.0f}, {5, 0, 2, 0, 1.5f}, {6, 0, 2, 0, 1.5f}};
    // The rows step through the versions that add a field. Version 1 expects the defaults
    // throughout, version 2 changes only the falloff byte, and version 6 adds a byte that Read
    // skips.
    for (const Case& c : cases) {
        const TsBytes bytes = NewForm(c.version);
        KvBinaryReader in(bytes.Data(), bytes.Size());
        LightData light;
        ASSERT_TRUE(light.Read(in)) << c.version;
        EXPECT_EQ(in.Remaining(), 0u) << c.version << ": the record is read to its end, no further";
        EXPECT_EQ(light.mKind, 4u);
        EXPECT_FLOAT_EQ(light.mConeAngle, 60.0f);
        EXPECT_FLOAT_EQ(light.mHalfCone, LightData::kPi * 60.0f * 0.0055555557f / 2.0f) << "derived again";
        // The squared cosine and sine of 60 degrees.
        EXPECT_NEAR(light.mConeCos2, 0.25f, 1e-6f);
        EXPECT_NEAR(light.mConeSin2, 0.75f, 1e-6f);
        EXPECT_FLOAT_EQ(light.mAreaHalfWidth, 0.25f);
        EXPECT_FLOAT_EQ(light.mRange2, 64.0f);
        EXPECT_FLOAT_EQ(light.mDirection.z, -1.0f);
        EXPECT_FLOAT_EQ(light.mPosition.y, 2.0f);
        EXPECT_FLOAT_EQ(light.mColor.g, 0.5f);
        EXPECT_EQ(light.mName, KvString("lamp_01"));
        EXPECT_EQ(light.mInverseSquare, c.inverseSquare) << c.version;
        EXPECT_EQ(light.mSwitchKind, c.switchKind) << c.version;
        EXPECT_EQ(light.mAttenuate, c.attenuate) << c.version;
        EXPECT_FLOAT_EQ(light.mInnerRadius, c.innerRadius) << c.version;
        EXPECT_FLOAT_EQ(light.mInnerRadius2, c.innerRadius * c.innerRadius) << c.version;

        KvBinaryWriter out;
        ASSERT_TRUE(light.Write(out, c.version));
        // Half cone is written derived from the angle, as it was read back.
        LightData again;
        KvBinaryReader back(out.Bytes().data(), out.Bytes().size());
        ASSERT_TRUE(again.Read(back));
        // Two written records are compared with each other, because the hand-made bytes hold a
        // half cone of 0.5 that Write replaces with the derived one. Against those bytes only the
        // size can match.
        KvBinaryWriter twice;
        again.Write(twice, c.version);
        EXPECT_EQ(out.Bytes(), twice.Bytes()) << c.version;
        EXPECT_EQ(out.Bytes().size(), bytes.Size()) << c.version;
    }
}

TEST(LightDataTest, TheOldFormAndShortRecords) {
    TsBytes old;
    // Kind, cone, half cone, range, its square and the direction, with no version word in front.
    old.U32(3).F32(45.0f).F32(0.1f).F32(10.0f).F32(100.0f).F32(1).F32(0).F32(0);
    // Orientation, position (5, 6, 7), the 24 skipped bytes and the enabled byte, which is 0
    // because a new light has 1.
    old.F32(0).F32(0).F32(0).F32(1).F32(5).F32(6).F32(7).Zeros(24).U8(0);
    // The colour and the old form's three bytes of padding.
    old.F32(1).F32(0).F32(0).F32(1).Zeros(3);
    AppendString(old, "light_2_a");
    KvBinaryReader in(old.Data(), old.Size());
    LightData light;
    ASSERT_TRUE(light.ReadOld(in));
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(light.mEnabled, 0);
    EXPECT_FLOAT_EQ(light.mPosition.z, 7.0f);
    EXPECT_EQ(light.mInverseSquare, 1) << "not in the old form";
    EXPECT_EQ(light.mSwitchKind, 0u);
    // The name is the last field, so getting it back shows that WriteOld and ReadOld agree on the
    // width of everything before it.
    KvBinaryWriter out;
    light.WriteOld(out);
    LightData again;
    KvBinaryReader back(out.Bytes().data(), out.Bytes().size());
    ASSERT_TRUE(again.ReadOld(back));
    EXPECT_EQ(again.mName, KvString("light_2_a"));

    // The cuts fall before the version word, inside the cone angle (bytes 8 to 11) and before the
    // last float of the orientation (bytes 60 to 63).
    for (size_t cut : {size_t{0}, size_t{10}, size_t{60}}) {
        const TsBytes bytes = NewForm(5);
        KvBinaryReader shortIn(bytes.Data(), cut);
        LightData damaged;
        EXPECT_FALSE(damaged.Read(shortIn)) << cut;
    }
}

TEST(LightDataTest, EachLightMakesItsRendererLight) {
    struct Case {
        uint32_t kind;
        uint32_t rendererKind;
        float range;
        float radius;
        bool ambientColour;
    } cases[] = {{LightData::kAmbient, KvLight::kAmbient, 1000.0f, 1000.0f, true},
                 {LightData::kFlatPoint, KvLight::kPointQuadratic, 250.0f, 10.0f, false},
                 {LightData::kPoint, KvLight::kPointQuadratic, 250.0f, 10.0f, false},
                 {LightData::kDirectional, KvLight::kDirectional, 250.0f, 1000.0f, false},
                 {LightData::kSun, KvLight::kDirectional, 250.0f, 1000.0f, false},
                 {LightData::kSpot, KvLight::kSpotQuadratic, 1000.0f, 10.0f, false},
                 {LightData::kArea, KvLight::kSpotQuadratic, 1000.0f, 10.0f, false},
                 {LightData::kProjector, KvLight::kProjector, 15.0f, 10.0f, true}};
    for (const Case& c : cases) {
        LightData light;
        light.mKind = c.kind;
        // With range 10 the factors can be read off the table: 25 gives 250, 100 gives 1000 and
        // 1.5 gives 15. The sphere's radius stays 10 except for the ambient and directional kinds,
        // which get 1000.
        light.SetRange(10.0f);
        light.mPosition = KvVector3(1, 2, 3);
        light.mColor = KvColor(1.0f, 0.0f, 0.0f, 1.0f);
        light.CreateRendererLight();
        const KvProjectorLight* r = light.GetRendererLight();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->mKind, c.rendererKind) << c.kind;
        EXPECT_FLOAT_EQ(r->mRange, c.range) << c.kind;
        EXPECT_FLOAT_EQ(r->mLocalSphere.mRadius, c.radius) << c.kind;
        // The world position is filled only by the UpdateTransform at the end of the set-up.
        EXPECT_FLOAT_EQ(r->mWorldPosition.z, 3.0f) << c.kind;
        // The colour must sit in exactly one of the two terms, and the other must be black.
        EXPECT_FLOAT_EQ((c.ambientColour ? r->mAmbient : r->mDiffuse).r, 1.0f) << c.kind;
        EXPECT_FLOAT_EQ((c.ambientColour ? r->mDiffuse : r->mAmbient).r, 0.0f) << c.kind;
        EXPECT_EQ(r->mAttenuation2, 1.0f);
        EXPECT_EQ(r->mAttenuation1 + r->mAttenuation3, 0.0f);
        if (c.kind == LightData::kProjector) {
            EXPECT_EQ(r->mMode, KvProjectorLight::kRadial);
            EXPECT_FLOAT_EQ(r->mWidth, 25.0f);
        }
    }
}

// Vertices lie along negative z from the light, so a normal of +z faces it. At distance 10 the
// squared distance 100 is not below the squared range 100, and nothing is added; 9.99 is just
// inside.
TEST(LightDataTest, ContributionAtOneVertex) {
    const KvColor red(1.0f, 0.0f, 0.0f, 0.0f);
    struct Case {
        const char* what;
        uint32_t kind;
        KvVector3 vertex;
        KvVector3 normal;
        uint8_t attenuate;
        float innerRadius;
        float added;
    } cases[] = {
        {"point exactly at range", LightData::kPoint, {0, 0, -10}, {0, 0, 1}, 0, 0.0f, 0.0f},
        {"point just inside, facing it", LightData::kPoint, {0, 0, -9.99f}, {0, 0, 1}, 0, 0.0f, 1.0f},
        {"point inside, facing away", LightData::kPoint, {0, 0, -5}, {0, 0, -1}, 0, 0.0f, 0.0f},
        {"point within the inner radius", LightData::kPoint, {0, 0, -2}, {0, 0, 1}, 1, 3.0f, 1.0f},
        {"point, linear falloff", LightData::kPoint, {0, 0, -5}, {0, 0, 1}, 1, 0.0f, 0.75f},
        {"flat point ignores the normal", LightData::kFlatPoint, {0, 0, -5}, {0, 0, -1}, 1, 0.0f, 1.0f},
        {"ambient", LightData::kAmbient, {0, 0, -500}, {0, 0, -1}, 1, 0.0f, 1.0f},
        {"directional, vertex facing it", LightData::kDirectional, {0, 0, -500}, {0, 0, 1}, 1, 0.0f, 1.0f},
        {"directional, vertex behind", LightData::kDirectional, {0, 0, -5}, {0, 0, -1}, 1, 0.0f, 0.0f},
        {"sun, at a slant", LightData::kSun, {0, 0, -5}, {0, 0.6f, 0.8f}, 1, 0.0f, 0.8f},
        {"projector", LightData::kProjector, {0, 0, -1}, {0, 0, 1}, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        LightData light;
        light.mKind = c.kind;
        light.SetRange(10.0f);
        // Light travelling down z gives a slanted normal of (0, 0.6, 0.8) a share of 0.8.
        light.mDirection = KvVector3(0, 0, -1);
        light.mColor = red;
        light.mAttenuate = c.attenuate;
        // Selects the linear falloff, which does not use sFalloff; that static keeps whatever
        // value the last lit geometry left in it.
        light.mInverseSquare = 0;
        light.mInnerRadius = c.innerRadius;
        // LightVertex compares against the squared radius, and no setter keeps the two in step.
        light.mInnerRadius2 = c.innerRadius * c.innerRadius;
        KvColor colour(0.0f, 0.0f, 0.0f, 0.0f);
        light.LightVertex(colour, c.vertex, c.normal);
        EXPECT_NEAR(colour.r, c.added, 1e-6f) << c.what;
        EXPECT_EQ(colour.g, 0.0f) << c.what;
    }
}

TEST(LightDataTest, LightingAGeometryWorksInItsSpaceAndPutsTheLightBack) {
    TsSceneBuilder build;
    // A floor facing up, moved and turned upside down: its up is the world's down.
    KvGeometryObject& floor = *build.Room("floor")->mGeometry;
    floor.mLocalPosition = KvVector3(100, 0, 0);
    floor.mLocalRotation.RotateAxisAngle(KvVector3(1, 0, 0), LightData::kPi);
    // LightGeometry reads the world placement, so the local changes must be carried over first.
    floor.UpdateTransform();
    // Black corners, so the green summed below is just what the light added.
    floor.SetCornerColors(KvColor(0, 0, 0, 1), true);
    const auto green = [&] {
        float sum = 0.0f;
        for (const KvMeshCorner& corner : floor.mSubMeshes[0]->mCorners) {
            sum += corner.mColor.g;
        }
        return sum;
    };
    LightData light;
    light.mKind = LightData::kPoint;
    light.SetRange(20.0f);
    // Without attenuation each lit corner gets the full colour, whatever its distance.
    light.mAttenuate = 0;
    light.mColor = KvColor(0.0f, 1.0f, 0.0f, 0.0f);
    // In the floor's own space this is (0, 0, -5), behind its upward normals.
    light.mPosition = KvVector3(100, 0, 5);
    light.LightGeometry(floor, true);
    EXPECT_EQ(green(), 0.0f) << "above the turned floor is behind it";
    EXPECT_FLOAT_EQ(light.mPosition.z, 5.0f);
    // Checks that the squared range came back along with the position.
    EXPECT_FLOAT_EQ(light.mRange2, 400.0f);

    // The same distance on the other side becomes (0, 0, 5) in the floor's space, so its four
    // corners each gain 1.
    light.mPosition = KvVector3(100, 0, -5);
    light.LightGeometry(floor, true);
    EXPECT_FLOAT_EQ(green(), 4.0f) << "every corner, full colour";
    EXPECT_FLOAT_EQ(light.mPosition.z, -5.0f);
    // A subtractive pass takes the same share away.
    light.LightGeometry(floor, false);
    EXPECT_FLOAT_EQ(green(), 0.0f);
}

// An object in a room without a sun takes the sun of the first neighbour in portal order.
TEST(LightDataTest, ARoomWithoutASunBorrowsTheFirstNeighboursSun) {
    TsSceneBuilder build;
    KvWorldRoom* hall = build.Room("hall");
    KvWorldRoom* east = build.Room("east");
    KvWorldRoom* west = build.Room("west");
    // The doorway to the east is made first, which puts it first among the hall's portals.
    build.DoorwayAlongX(hall, east, 2.0f);
    build.DoorwayAlongX(west, hall, -2.0f);
    // Red for the east and blue for the west, so the colour on the box tells which sun was taken.
    LightData* eastSun = build.Light(east, LightData::kSun, {}, 1.0f, KvColor(1, 0, 0, 0));
    LightData* westSun = build.Light(west, LightData::kSun, {}, 1.0f, KvColor(0, 0, 1, 0));
    eastSun->mDirection = westSun->mDirection = KvVector3(0, 0, -1);
    // The hall has a light of its own, but no sun. Its colour is black, so it adds nothing to the
    // sums.
    build.Light(hall, LightData::kAmbient, {}, 1.0f, KvColor(0, 0, 0, 0));

    KvWorldObject object;
    auto* node = new KvNode;
    auto* box = new KvGeometryObject;
    box->BuildBox(0.5f, 0.5f, 0.5f);
    node->AddChild(box);
    node->UpdateTransform();
    object.SetNode(node);
    // The object must take part in its room's lighting and accept a borrowed sun; the second half
    // of the test withdraws only the latter.
    object.mInRoomLighting = 1;
    object.SetAcceptsBorrowedSun(1);
    object.SetRoom(hall);
    // Starts from black, so any red or blue found afterwards came from a sun.
    hall->UpdateLighting(KvColor(0, 0, 0, 1), 0);
    float red = 0.0f, blue = 0.0f;
    for (const auto& mesh : box->mSubMeshes) {
        for (const KvMeshCorner& corner : mesh->mCorners) {
            red += corner.mColor.r;
            blue += corner.mColor.b;
        }
    }
    EXPECT_GT(red, 0.0f) << "the east room's sun, through the first portal";
    EXPECT_EQ(blue, 0.0f);

    object.SetAcceptsBorrowedSun(0);
    // The red from the first pass has to vanish, which shows that an update starts again from the
    // given colour and does not add to the old one.
    hall->UpdateLighting(KvColor(0, 0, 0, 1), 0);
    red = 0.0f;
    for (const auto& mesh : box->mSubMeshes) {
        for (const KvMeshCorner& corner : mesh->mCorners) {
            red += corner.mColor.r;
        }
    }
    EXPECT_EQ(red, 0.0f);
    // Takes the object out of the hall before either of them is destroyed.
    object.SetRoom(nullptr);
}

} // namespace
