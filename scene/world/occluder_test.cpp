/*
 * Runs the polygon, rectangle and taper occluders through shared checks on one and the same panel,
 * so that a kind that differs from the others fails under its own name. The first tests ask
 * whether an occluder works, which its enabled switch, its one-sided flag and the distance rule
 * decide. The next activates it for an eye and then asks the planes built for that eye what is
 * hidden, so Activate has to come before the containment calls. The last takes occluders from the
 * scene builder and looks at their plane counts and at the room's lookup by id.
 */
#include "scene/world/occluder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testsupport/scene/scene_builder.h"

namespace {

// Only the position is set; the rest of the camera keeps its defaults. It returns the same camera,
// so a call can move it and pass it on in one expression.
KvCamera* CameraAt(KvCamera& camera, const KvVector3& eye) {
    camera.mWorldPosition = eye;
    return &camera;
}

// Each kind as the map gives it: a 2 x 2 panel in the plane x = 0 from z = 0 to 2 (the
// rectangle and the trapezoid stand on the floor at the origin and turn to the eye).
struct OccluderKind {
    const char* name;
    std::unique_ptr<KvOccluder> (*make)();
};

std::unique_ptr<KvOccluder> MakePolygon() {
    auto polygon = std::make_unique<KvPolygonOccluder>(uint16_t{7});
    for (const KvVector3& v :
         {KvVector3(0, 1, 0), KvVector3(0, -1, 0), KvVector3(0, -1, 2), KvVector3(0, 1, 2)}) {
        polygon->mVertices.Add(v);
    }
    // Prepare comes after the vertices because it takes the plane from the first three and sizes
    // the plane array by their number: four vertices give five planes.
    polygon->Prepare();
    return polygon;
}

std::unique_ptr<KvOccluder> MakeRectangle() {
    auto rect = std::make_unique<KvRectOccluder>(uint16_t{8});
    rect->mCentre = KvVector3(0, 0, 0);
    rect->mAxis = KvVector3(0, 0, 1);
    rect->mHeight = 2.0f;
    rect->SetHalfWidth(1.0f);
    rect->Prepare();
    return rect;
}

std::unique_ptr<KvOccluder> MakeTaper() {
    auto taper = std::make_unique<KvTaperOccluder>(uint16_t{9});
    taper->mCentre = KvVector3(0, 0, 0);
    // Not normalised: the top edge is at height x axis.
    taper->mAxis = KvVector3(0, 0, 2);
    // Height 1 times an axis of length 2 puts the top edge at z = 2, the same place as the
    // rectangle's height 2 times a unit axis.
    taper->mHeight = 1.0f;
    taper->mBottomHalfWidth = 1.0f;
    taper->mTopHalfWidth = 1.0f;
    taper->Prepare();
    return taper;
}

const OccluderKind kKinds[] = {
    {"polygon", &MakePolygon}, {"rectangle", &MakeRectangle}, {"taper", &MakeTaper}};

TEST(KvOccluderTest, TheSwitchesDecideBeforeTheShape) {
    for (const OccluderKind& kind : kKinds) {
        KvCamera camera;
        std::unique_ptr<KvOccluder> occluder = kind.make();
        occluder->mEnabled = 0;
        // Both starting values are tried, because with one alone an occluder that wrote that same
        // value would pass unnoticed.
        for (uint8_t working : {uint8_t{0}, uint8_t{1}}) {
            occluder->mWorking = working;
            EXPECT_FALSE(occluder->IsWorkingFor(*CameraAt(camera, {-20, 0, 1}))) << kind.name;
            EXPECT_EQ(occluder->mWorking, working) << kind.name << ": a disabled one keeps its switch";
        }
        occluder->mEnabled = 1;
        // The switch starts at 0, so the 1 expected below can only have been stored by
        // IsWorkingFor.
        occluder->mWorking = 0;
        for (const KvVector3& eye : {KvVector3(-20, 0, 1), KvVector3(-1000, 3, -5), KvVector3(0.5f, 0, 1)}) {
            EXPECT_TRUE(occluder->IsWorkingFor(*CameraAt(camera, eye))) << kind.name << ": no distance test";
            EXPECT_EQ(occluder->mWorking, 1) << kind.name;
        }
    }
}

TEST(KvOccluderTest, AOneSidedPolygonSeenFromItsPositiveSideNeverWorks) {
    std::unique_ptr<KvOccluder> made = MakePolygon();
    auto& polygon = static_cast<KvPolygonOccluder&>(*made);
    polygon.mOneSided = 1;
    // The panel lies in x = 0, so the sign of the plane's a tells which side of it is positive.
    // Reading it here keeps the test independent of the direction in which the vertices wind.
    const float front = polygon.mPlane.a > 0.0f ? 20.0f : -20.0f;
    KvCamera camera;
    // Without the distance test and with one that an eye 20 away passes easily, the side alone can
    // be what refuses the front eye.
    for (uint8_t test : {uint8_t{0}, uint8_t{1}}) {
        polygon.SetDistanceRule(test, 0, 1000.0f);
        EXPECT_FALSE(polygon.IsWorkingFor(*CameraAt(camera, {front, 0, 1})));
        EXPECT_EQ(polygon.mWorking, 0);
        EXPECT_TRUE(polygon.IsWorkingFor(*CameraAt(camera, {-front, 0, 1})));
    }
}

// Mode 0 wants the eye within the distance and mode 1 wants it beyond. Off the face the nearest
// edge counts: from (-3, 0, 6) the top edge at z = 2 is 3 across and 4 down, so 5 away; from (-12,
// 0, 18) it is 12 and 16, so 20.
TEST(KvOccluderTest, TheDistanceRuleAtTen) {
    struct Case {
        uint8_t mode;
        KvVector3 eye;
        bool working;
        const char* what;
    } cases[] = {
        {0, {-20, 0, 1}, false, "20 straight in front"},
        {0, {-3, 0, 6}, true, "above the face, 5 from its top edge"},
        {0, {-9, 0, 1}, true, "9 straight in front"},
        {1, {-5, 0, 1}, false, "5 straight in front"},
        {1, {-12, 0, 18}, true, "above the face, 20 from its top edge"},
        {1, {-3, 0, 6}, false, "above the face, within 10 of every edge"},
    };
    for (const OccluderKind& kind : kKinds) {
        for (const Case& c : cases) {
            KvCamera camera;
            std::unique_ptr<KvOccluder> occluder = kind.make();
            occluder->SetDistanceRule(1, c.mode, 10.0f);
            EXPECT_FLOAT_EQ(occluder->mDistanceSquared, 100.0f);
            EXPECT_EQ(occluder->IsWorkingFor(*CameraAt(camera, c.eye)), c.working)
                << kind.name << ", mode " << int(c.mode) << ": " << c.what;
            EXPECT_EQ(occluder->mWorking, c.working ? 1 : 0) << kind.name;
        }
    }
}

TEST(KvOccluderTest, ActivatedFromEitherSideItHidesWhatIsWhollyBehindIt) {
    for (const OccluderKind& kind : kKinds) {
        for (float side : {-1.0f, 1.0f}) {
            KvCamera camera;
            const KvVector3 eye(20.0f * side, 0.0f, 1.0f);
            std::unique_ptr<KvOccluder> occluder = kind.make();
            ASSERT_TRUE(occluder->Activate(*CameraAt(camera, eye)));
            const std::string what = std::string(kind.name) + (side < 0 ? " from -x" : " from +x");
            ASSERT_EQ(occluder->mPlanes.GetCount(), 5) << what;
            EXPECT_LT(occluder->mPlanes[0].SignedDistance(eye), 0.0f) << what;
            // Just behind the middle of the panel, where every plane must be positive: the panel's
            // own plane and the four through the eye and an edge.
            const KvVector3 behind(-0.01f * side, 0.0f, 1.0f);
            for (int32_t i = 0; i < occluder->mPlanes.GetCount(); ++i) {
                EXPECT_GT(occluder->mPlanes[i].SignedDistance(behind), 0.0f) << what << ", plane " << i;
            }
            // The shadow at 5 behind the panel is 1.25 wide either way.
            const float small[4] = {-5.0f * side, 0.0f, 1.0f, 0.5f};
            // Its centre is hidden, but a radius of 1.5 reaches past the 1.25 of the shadow.
            const float poking[4] = {-5.0f * side, 0.0f, 1.0f, 1.5f};
            // The centre is outside the shadow, yet the sphere still overlaps it, since 1.5 - 0.3
            // is 1.2. Partial cover must not count as hidden.
            const float beside[4] = {-5.0f * side, 1.5f, 1.0f, 0.3f};
            EXPECT_TRUE(occluder->ContainsSphere(small)) << what;
            EXPECT_FALSE(occluder->ContainsSphere(poking)) << what;
            EXPECT_FALSE(occluder->ContainsSphere(beside)) << what;
            EXPECT_TRUE(occluder->IsSphereOutside(KvSphere({-5.0f * side, 0.0f, 1.0f}, 0.5f))) << what;

            KvVector3 quad[4] = {{-5.0f * side, -0.5f, 0.5f},
                                 {-5.0f * side, 0.5f, 0.5f},
                                 {-5.0f * side, 0.5f, 1.5f},
                                 {-5.0f * side, -0.5f, 1.5f}};
            EXPECT_TRUE(occluder->ContainsQuad(quad)) << what;
            // One corner moved out to y = 3, past the 1.25 of the shadow, is enough to make the
            // whole quad visible.
            quad[2].y = 3.0f;
            EXPECT_FALSE(occluder->ContainsQuad(quad)) << what;
            KvVector3 box[8];
            for (int i = 0; i < 8; ++i) {
                // Bits 0, 1 and 2 of i choose the x, y and z side, so the eight values of i give
                // the eight corners of a box 0.4 wide each way.
                box[i] = KvVector3(-5.0f * side + ((i & 1) ? 0.2f : -0.2f), (i & 2) ? 0.2f : -0.2f,
                                   (i & 4) ? 1.2f : 0.8f);
            }
            EXPECT_TRUE(occluder->ContainsBox(box)) << what;
            // This corner lies on the line from the eye to the middle of the panel, so it is
            // inside all four edge planes and only the panel's own plane can reject it.
            box[7] = KvVector3(5.0f * side, 0.0f, 1.0f);
            EXPECT_FALSE(occluder->ContainsBox(box)) << what << ": a corner on the eye's side";
        }
    }
}

TEST(KvOccluderTest, ThePlaneArrayAndTheRoomsList) {
    TsSceneBuilder build;
    KvWorldRoom* room = build.Room("hall");
    KvPolygonOccluder* polygon =
        build.Polygon(room, 3, {{0, 1, 0}, {0, -1, 0}, {0, -1, 2}, {0, 1, 2}, {0, 2, 1}});
    KvRectOccluder* rect = build.Rectangle(room, 4, {0, 0, 0}, {0, 0, 1}, 2.0f, 1.0f);
    // Five vertices need five edge planes and the plane of the polygon itself.
    EXPECT_EQ(polygon->mPlanes.GetCount(), 6);
    for (int32_t i = 1; i < polygon->mPlanes.GetCount(); ++i) {
        EXPECT_EQ(polygon->mPlanes[i].c, 1.0f) << "new planes are (0, 0, 1, 0)";
    }
    EXPECT_EQ(rect->mPlanes.GetCount(), 5);
    EXPECT_EQ(room->FindOccluder(4), rect);
    EXPECT_EQ(room->FindOccluder(3), polygon);
    EXPECT_EQ(room->FindOccluder(5), nullptr);
    // A polygon without a plane never works, and says so.
    TsSceneBuilder other;
    // Two vertices cannot give the plane that Prepare takes from the first three.
    KvPolygonOccluder* line = other.Polygon(other.Room("shed"), 1, {{0, 0, 0}, {1, 0, 0}});
    KvCamera camera;
    EXPECT_FALSE(line->IsWorkingFor(camera));
}

} // namespace
