#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "simulation/controllers/sim_controller.h"
#include "testsupport/world/collision_section.h"
#include "testsupport/world/model_world.h"
#include "world/rooms/partition_group.h"

namespace {

// A scene node whose placement is two public fields, so a test moves a controller by writing them.
// The scale stays 1 and UpdateWorldTransform does nothing, so after a write the controller itself
// has to be told that its transform is out of date.
class CctNode final : public IKvNode {
public:
    CctNode() = default;
    explicit CctNode(const KvVector3& p, const KvQuaternion& q = {}) : mPosition(p), mOrientation(q) {}
    KvVector3 GetLocalPosition() const override { return mPosition; }
    KvQuaternion GetLocalOrientation() const override { return mOrientation; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}

    KvVector3 mPosition;
    KvQuaternion mOrientation;
};

// Stands for the world object that carries a controller. Its placement is read straight from the
// fields, and mKind lets a test choose what GetKind reports; the voxel link test runs with both 0
// and 1.
class CctWorldObject final : public IKvWorldObject {
public:
    int32_t GetKind() const override { return mKind; }
    void BringUpToDate() override {}
    KvVector3 GetWorldPosition() const override { return mPosition; }
    KvQuaternion GetWorldOrientation() const override { return mOrientation; }
    float GetWorldScale() const override { return 1.0f; }
    void SetRenderRoom(KvRenderRoom*) override {}

    int32_t mKind = 0;
    KvVector3 mPosition;
    KvQuaternion mOrientation;
};

// Records what the object classes would pack into the hit code.
class CctCodingController final : public KvSimController {
public:
    using KvSimController::KvSimController;
    // The value is ORed into the low byte, so it reads back correctly only if those bits were
    // clear before. The polygon tests find the index of the model that was hit here.
    void PackHitCodeByte(uint8_t value, uint32_t& code) override { code |= value; }
    // The material id goes one byte above the model index, with 0xFF standing for a face without a
    // material. Model 1 without a material gives 0xFF00 | 0x01 = 0xFF01. The face is dereferenced
    // unchecked, so it must not be null.
    void PackHitCodeMaterial(const KvCollisionFace* face, uint32_t& code) override {
        const KvMaterialRecord* material = face->GetMaterial();
        code |= (material ? material->mMaterialId : 0xFFu) << 8;
    }
};

// Turns +x into +y and +y into -x, so a local point (0.75, 0.25) lands at (-0.25, 0.75). The
// expected values of the turned cases rest on this direction.
const KvQuaternion kCctQuarterTurn(KvVector3(0, 0, 1), 1.57079632679f);

// Compares by component with a tolerance of 1e-4, because turned and normalised values carry float
// rounding. The checks do not stop the test, so one failure can report all three axes.
void ExpectNear(const KvVector3& actual, const KvVector3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// Scales a direction to length 1 so that a ray's distance comes out in world units: (1, 0, -1)
// becomes about (0.707, 0, -0.707), and dropping 3 units takes 3 * sqrt(2). A zero vector would
// divide by zero.
KvVector3 CctUnit(float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    return {x / length, y / length, z / length};
}

struct CctRayResult {
    bool hit = false;
    KvVector3 point;
    KvVector3 worldPoint;
    KvVector3 normal;
    KvVector3 worldNormal;
    float distance = 0.0f;
    // This field, face and code start at values that no expected result here uses. A check for
    // polygon 0, a null face or code 0 therefore passes only if the query wrote the output, on a
    // miss as well as on a hit.
    uint8_t polygon = 9;
    // A marker address that must not be dereferenced; it differs from null so that a query leaving
    // the face untouched is noticed.
    const KvCollisionFace* face = reinterpret_cast<const KvCollisionFace*>(1);
    uint32_t code = 0xFFFFFFFF;
};

// Gives the ray's origin twice, inside the ray and as the separate start argument, so the two
// agree. With both masks left at 0 no optional behaviour is asked for and no surface is left out.
CctRayResult CctCastRay(KvSimController& controller, const KvVector3& from, const KvVector3& direction,
                        uint32_t typeMask = 0, uint32_t surfaceMask = 0) {
    CctRayResult r;
    r.hit = controller.TestRay(KvRay(from, direction), from, typeMask, surfaceMask, r.point, r.worldPoint,
                               r.normal, r.worldNormal, r.distance, r.polygon, r.face, r.code);
    return r;
}

struct CctSweepResult {
    bool hit = false;
    KvVector3 contact;
    KvVector3 normal;
    float distance = 0.0f;
};

// With moving set to false the sphere is tested where it stands, and callers then pass the same
// point as start and end. Unlike a ray, a sweep hands back a single contact and normal, with no
// face or hit code.
CctSweepResult CctSweep(KvSimController& controller, float radius, const KvVector3& start,
                        const KvVector3& end, bool moving = true, uint32_t typeMask = 0,
                        uint32_t surfaceMask = 0) {
    CctSweepResult r;
    r.hit = controller.TestSweep(radius, start, end, moving, typeMask, surfaceMask, r.contact, r.normal,
                                 r.distance);
    return r;
}

// A controller whose node stands in world space.
class ControllerCollisionTest : public ::testing::Test {
protected:
    ControllerCollisionTest() { mController.mSceneNode = &mNode; }

    // Writing the node's fields does not notify the controller, so the dirty mark has to follow
    // the writes; without it a query could still use the earlier placement.
    void Place(const KvVector3& p, const KvQuaternion& q = {}) {
        mNode.mPosition = p;
        mNode.mOrientation = q;
        mController.MarkTransformDirty();
    }

    TsModelWorld mWorld;
    // Declared before mController, which keeps a pointer to it: members are built in this order
    // and destroyed in reverse, so the node outlives the controller.
    CctNode mNode;
    CctCodingController mController{"crate"};
};

// The point, normal and distance are compared only when a hit is expected, so the rows for misses
// leave them empty.
struct CctRayCase {
    const char* what;
    KvVector3 from;
    KvVector3 direction;
    bool hit;
    KvVector3 point;
    KvVector3 normal;
    float distance;
};

TEST_F(ControllerCollisionTest, RaysAgainstABox) {
    mController.mCollision3DKind = kCollisionBox;
    // The box is given in the controller's own frame. Placed at x = 10 it spans x from 8 to 12, so
    // a ray from x = 5 meets it at 8 after 3 units. A ray that starts inside is expected to miss.
    mController.mBox = KvBoundingBox({-2, -1, -1}, {2, 1, 1});
    const CctRayCase straight[] = {
        {"into the -x face", {5, 0, 0}, {1, 0, 0}, true, {8, 0, 0}, {-1, 0, 0}, 3},
        {"down onto the top", {10, 0.5f, 5}, {0, 0, -1}, true, {10, 0.5f, 1}, {0, 0, 1}, 4},
        {"from inside", {10, 0, 0}, {1, 0, 0}, false, {}, {}, 0},
        {"pointing away", {5, 0, 0}, {-1, 0, 0}, false, {}, {}, 0},
        {"passing beside", {5, 2, 0}, {1, 0, 0}, false, {}, {}, 0},
    };
    Place({10, 0, 0});
    for (const CctRayCase& c : straight) {
        SCOPED_TRACE(c.what);
        const CctRayResult r = CctCastRay(mController, c.from, c.direction);
        ASSERT_EQ(r.hit, c.hit);
        // A box has no collision faces, so the face is null and the code 0 for hits and misses
        // alike.
        EXPECT_EQ(r.face, nullptr);
        EXPECT_EQ(r.code, 0u);
        if (!c.hit) {
            continue;
        }
        ExpectNear(r.point, c.point, "point");
        ExpectNear(r.normal, c.normal, "normal");
        // No world object is attached here, so the two frames are the same and the values must
        // match exactly, not just nearly.
        EXPECT_EQ(r.worldPoint, r.point);
        EXPECT_EQ(r.worldNormal, r.normal);
        EXPECT_NEAR(r.distance, c.distance, 1e-4f);
        // 0 marks a hit on a simple shape; the polygon tests expect 1 in the same output.
        EXPECT_EQ(r.polygon, 0);
    }
    // Turned a quarter about z, the long side lies along y.
    Place({10, 0, 0}, kCctQuarterTurn);
    // The side of half length 2 now spans y from -2 to 2, so the ray from y = -5 stops at -2 after
    // 3 units. An unturned box would stop it at y = -1.
    const CctRayResult turned = CctCastRay(mController, {10, -5, 0}, {0, 1, 0});
    ASSERT_TRUE(turned.hit);
    ExpectNear(turned.point, {10, -2, 0}, "turned point");
    ExpectNear(turned.normal, {0, -1, 0}, "turned normal");
    EXPECT_NEAR(turned.distance, 3.0f, 1e-4f);
}

TEST_F(ControllerCollisionTest, TheBoxAnswersForOtherShapesOnlyWhenTheQueryAndTheControllerAskForIt) {
    mController.mCollision3DKind = kCollisionCylinder;
    mController.mCylinder3DRadius = 0.2f;
    // The cylinder reaches from z = 0 to 0.2 and the rays run at z = 0.5, so a hit can come only
    // from the box, which reaches up to z = 1.
    mController.mCylinder3DHeight = 0.2f;
    mController.mBox = KvBoundingBox({-1, -1, -1}, {1, 1, 1});
    Place({0, 0, 0});
    // Bit 0x40 in the query without the controller's mRayUsesBox gets no box. The next check tries
    // the flag without the bit, and only the two together give a hit.
    EXPECT_FALSE(CctCastRay(mController, {-5, 0, 0.5f}, {1, 0, 0}, 0x40).hit) << "the cylinder is below";
    mController.mRayUsesBox = 1;
    EXPECT_FALSE(CctCastRay(mController, {-5, 0, 0.5f}, {1, 0, 0}).hit);
    const CctRayResult boxed = CctCastRay(mController, {-5, 0, 0.5f}, {1, 0, 0}, 0x40);
    ASSERT_TRUE(boxed.hit);
    ExpectNear(boxed.point, {-1, 0, 0.5f}, "box point");
    // The sphere's lowest point is at z = 0.4, still above the cylinder, so this hit shows that a
    // sweep follows the same rule as a ray.
    EXPECT_TRUE(CctSweep(mController, 0.1f, {-5, 0, 0.5f}, {5, 0, 0.5f}, true, 0x40).hit);
    // mRayUsesBox is still set, but these two queries do not carry the 0x40 bit, so a controller
    // without a 3D shape has nothing to answer with.
    mController.mCollision3DKind = kCollisionNone;
    EXPECT_FALSE(CctCastRay(mController, {-5, 0, 0.5f}, {1, 0, 0}).hit);
    EXPECT_FALSE(CctSweep(mController, 0.1f, {-5, 0, 0.5f}, {5, 0, 0.5f}).hit);
}

struct CctSweepCase {
    const char* what;
    float radius;
    KvVector3 start;
    KvVector3 end;
    bool moving;
    bool hit;
    KvVector3 contact;
    KvVector3 normal;
};

// Takes a pointer and a count, so a caller can run only the front of its table. The ASSERT leaves
// just this function: a wrong hit result skips the remaining cases, while the calling test goes
// on.
void CctCheckSweeps(KvSimController& controller, const CctSweepCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const CctSweepCase& c = cases[i];
        SCOPED_TRACE(c.what);
        const CctSweepResult r = CctSweep(controller, c.radius, c.start, c.end, c.moving);
        ASSERT_EQ(r.hit, c.hit);
        if (!c.hit) {
            continue;
        }
        ExpectNear(r.contact, c.contact, "contact");
        ExpectNear(r.normal, c.normal, "normal");
        // The distance is measured from the start of the sweep to the contact, not along the path
        // of the centre. A radius 0.5 sphere from x = 5 meeting a face at x = 9 reports 4, though
        // its centre has moved only 3.5.
        EXPECT_NEAR(r.distance, std::sqrt(DistanceSquaredVector3(c.start, c.contact)), 1e-4f);
    }
}

TEST_F(ControllerCollisionTest, SpheresAgainstABox) {
    mController.mCollision3DKind = kCollisionBox;
    mController.mBox = KvBoundingBox({-1, -1, -1}, {1, 1, 1});
    Place({10, 0, 0});
    // The box spans x from 9 to 11. At y = 1.2 the sphere still reaches 0.3 below the edge at y =
    // 1, so it hits; at 1.6 it ends at 1.1 and passes. From x = 8.7 it already overlaps the face,
    // and such a start is expected to give no hit.
    const CctSweepCase cases[] = {
        {"head on", 0.5f, {5, 0, 0}, {15, 0, 0}, true, true, {9, 0, 0}, {-1, 0, 0}},
        {"past an edge: the contact is clamped onto the box",
         0.5f,
         {5, 1.2f, 0},
         {15, 1.2f, 0},
         true,
         true,
         {9, 1, 0},
         {-1, 0, 0}},
        {"starting within the radius", 0.5f, {8.7f, 0, 0}, {15, 0, 0}, true, false, {}, {}},
        {"passing clear", 0.5f, {5, 1.6f, 0}, {15, 1.6f, 0}, true, false, {}, {}},
    };
    CctCheckSweeps(mController, cases, std::size(cases));
}

TEST_F(ControllerCollisionTest, RaysAndSpheresAgainstParts) {
    CctNode near({0, 0, 0});
    CctNode far({5, 0, 0}, kCctQuarterTurn);
    mController.mCollision3DKind = kCollisionBox;
    mController.mParts.Add({&near, KvBoundingBox({-1, -1, -1}, {1, 1, 1})});
    // The turn swaps the part's half sizes: 2 now lies along x and 1 along y. Centred on x = 5 it
    // spans x from 3 to 7, which is where the ray from x = 15 stops after 8 units.
    mController.mParts.Add({&far, KvBoundingBox({-1, -2, -1}, {1, 2, 1})});
    Place({0, 0, 0});
    struct Case {
        const char* what;
        KvVector3 objectAt;
        KvVector3 from;
        KvVector3 direction;
        KvVector3 point;
        KvVector3 normal;
        float distance;
    } cases[] = {
        {"the nearer part wins", {0, 0, 0}, {-5, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, 4},
        {"from the other side the turned part", {0, 0, 0}, {15, 0, 0}, {-1, 0, 0}, {7, 0, 0}, {1, 0, 0}, 8},
        {"carried by the world object", {100, 0, 0}, {95, 0, 0}, {1, 0, 0}, {99, 0, 0}, {-1, 0, 0}, 4},
    };
    CctWorldObject object;
    // With a world object attached, the part nodes' positions count from that object. At x = 100
    // the first part spans 99 to 101, so a ray from 95 travels 4.
    mController.mWorldObject = &object;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        object.mPosition = c.objectAt;
        const CctRayResult r = CctCastRay(mController, c.from, c.direction);
        ASSERT_TRUE(r.hit);
        ExpectNear(r.point, c.point, "point");
        ExpectNear(r.normal, c.normal, "normal");
        EXPECT_NEAR(r.distance, c.distance, 1e-4f);
    }
    // The last case left the object at x = 100; the checks below use coordinates around the
    // origin, so it has to be put back first.
    object.mPosition = {0, 0, 0};
    EXPECT_FALSE(CctCastRay(mController, {-5, 3, 0}, {1, 0, 0}).hit) << "beside both parts";
    // At y = 0.5 the path runs inside the turned part's y range of -1 to 1. The contact keeps that
    // y, and the distance from x = 15 to the end at x = 7 is 8.
    const CctSweepResult swept = CctSweep(mController, 0.5f, {15, 0.5f, 0}, {-15, 0.5f, 0});
    ASSERT_TRUE(swept.hit);
    ExpectNear(swept.contact, {7, 0.5f, 0}, "sweep contact on the turned part");
    ExpectNear(swept.normal, {1, 0, 0}, "sweep normal");
    EXPECT_NEAR(swept.distance, 8.0f, 1e-4f);
    // The parts point at nodes local to this test, which are destroyed before the fixture's
    // controller, so the list is emptied here.
    mController.mParts.SetSize(0);
}

// No shape is chosen, so the test relies on the cylinder being the 3D shape of a fresh controller.
// The cylinder stands on the controller's position, with its base at z = 0 and its top at z = 2.
TEST_F(ControllerCollisionTest, RaysAgainstACylinder) {
    mController.mCylinder3DRadius = 1.0f;
    mController.mCylinder3DHeight = 2.0f;
    Place({0, 0, 0});
    const float r2 = std::sqrt(2.0f);
    // The slanting ray from (-3, 0, 5) is at z = 3 when it meets the side's circle at x = -1, too
    // high for the side, and reaches z = 2 at x = 0, on the cap. From (0, 0, 1) along +x the
    // side's roots are -1 and 1; the row expects the smaller one, hence the negative distance.
    const CctRayCase cases[] = {
        {"the side", {-5, 0, 1}, {1, 0, 0}, true, {-1, 0, 1}, {-1, 0, 0}, 4},
        {"straight down onto the top", {0.5f, 0, 5}, {0, 0, -1}, true, {0.5f, 0, 2}, {0, 0, 1}, 3},
        {"straight up onto the base", {0, 0, -3}, {0, 0, 1}, true, {0, 0, 0}, {0, 0, -1}, 3},
        {"vertical from between base and top", {0.5f, 0, 1}, {0, 0, 1}, false, {}, {}, 0},
        {"vertical outside the radius", {2, 0, 5}, {0, 0, -1}, false, {}, {}, 0},
        {"vertical moving away", {0, 0, 5}, {0, 0, 1}, false, {}, {}, 0},
        {"from inside the circle: the nearer root behind",
         {0, 0, 1},
         {1, 0, 0},
         true,
         {-1, 0, 1},
         {-1, 0, 0},
         -1},
        {"slanting onto the top cap", {-3, 0, 5}, CctUnit(1, 0, -1), true, {0, 0, 2}, {0, 0, 1}, 3 * r2},
        {"slanting under the base", {-3, 0, -3}, CctUnit(1, 0, 1), true, {0, 0, 0}, {0, 0, -1}, 3 * r2},
        {"passing above", {-3, 0, 10}, CctUnit(1, 0, -0.1f), false, {}, {}, 0},
        {"passing beside", {-5, 2, 1}, {1, 0, 0}, false, {}, {}, 0},
        {"behind the ray", {5, 0, 1}, {1, 0, 0}, false, {}, {}, 0},
    };
    for (const CctRayCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CctRayResult r = CctCastRay(mController, c.from, c.direction);
        ASSERT_EQ(r.hit, c.hit);
        if (!c.hit) {
            continue;
        }
        ExpectNear(r.point, c.point, "point");
        ExpectNear(r.normal, c.normal, "normal");
        EXPECT_NEAR(r.distance, c.distance, 1e-4f);
        EXPECT_EQ(r.polygon, 0);
    }
}

TEST_F(ControllerCollisionTest, SpheresAgainstACylinder) {
    mController.mCylinder3DRadius = 1.0f;
    mController.mCylinder3DHeight = 2.0f;
    Place({0, 0, 0});
    // A sphere at z = 2.3 is 0.3 above the top and so within its radius of 0.5. The expected
    // contact has x = -1.5, where the centre comes within 1 + 0.5 of the axis, and z = 2 on the
    // cap's plane, so it lies outside the cylinder's own radius.
    const CctSweepCase cases[] = {
        {"the side", 0.5f, {-5, 0, 1}, {5, 0, 1}, true, true, {-1, 0, 1}, {-1, 0, 0}},
        {"grazing the top", 0.5f, {-5, 0, 2.3f}, {5, 0, 2.3f}, true, true, {-1.5f, 0, 2}, {0, 0, 1}},
        {"grazing the base", 0.5f, {-5, 0, -0.3f}, {5, 0, -0.3f}, true, true, {-1.5f, 0, 0}, {0, 0, -1}},
        {"passing above", 0.5f, {-5, 0, 3}, {5, 0, 3}, true, false, {}, {}},
        {"starting inside", 0.5f, {0.5f, 0, 1}, {5, 0, 1}, true, false, {}, {}},
        {"stopping short", 0.5f, {-5, 0, 1}, {-3, 0, 1}, true, false, {}, {}},
        {"standing against the side", 0.5f, {1.2f, 0, 1}, {1.2f, 0, 1}, false, true, {1, 0, 1}, {1, 0, 0}},
        {"standing clear", 0.5f, {2, 0, 1}, {2, 0, 1}, false, false, {}, {}},
    };
    CctCheckSweeps(mController, cases, std::size(cases));
    // The cylinder turns with the controller; an upright one looks the same.
    Place({0, 0, 0}, kCctQuarterTurn);
    // Runs just the first case, the hit on the side, whose result a turn about the cylinder's own
    // axis must not change.
    CctCheckSweeps(mController, cases, 1);
}

// The quad section's model: a render wall at x = 2 (two triangles) and a stream floor, the unit
// square at z = 0.
class PolygonCollisionTest : public ControllerCollisionTest {
protected:
    PolygonCollisionTest() {
        TsRenderModel model;
        model.mVertices = {{2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}};
        TsRenderMesh mesh;
        // The wall at x = 2 faces +x, clockwise from there as model files wind faces.
        mesh.mTriangles = {{0, 2, 1}, {0, 3, 2}};
        // A plane holds its normal and the d of n.p + d = 0, so x = 2 needs d = -2. Both triangles
        // lie in the same plane.
        mesh.mPlanes = {KvPlane(1, 0, 0, -2), KvPlane(1, 0, 0, -2)};
        model.mMeshes.push_back(mesh);
        // Stored under two handles so that a second collision model can have a render model of its
        // own. Both are in place before ReadModel names one by its handle.
        mWorld.mModels[7] = model;
        mWorld.mModels[8] = model;
        mModel = ReadModel(7);
        mController.mCollision3DKind = kCollisionPolygon;
        // The controller gets a plain pointer while mModel keeps ownership.
        mController.mCollisionModels.Add(mModel.get());
        Place({0, 0, 0});
    }
    // This runs before mModel is freed and before the base class destroys the controller, so the
    // controller is not left with a pointer to a freed model.
    ~PolygonCollisionTest() override { mController.mCollisionModels.SetSize(0); }

    // Builds the section as bytes and reads it back through the real reader, so the tests work on
    // a model made the way loaded data makes one. The caller owns the result, and the handle ties
    // it to a render model in mWorld.
    static std::unique_ptr<KvCollisionModel> ReadModel(uint32_t handle) {
        const TsBytes bytes = TsCollisionSectionBytes(TsQuadCollisionSection(), 8);
        KvBinaryReader in(bytes.Data(), bytes.Size(), "quad");
        return KvCollisionModel::Read(in, "quad", 8, handle);
    }
    // Mesh 0 is the render wall and mesh 1 the stream floor.
    KvCollisionMesh& Floor() { return mModel->mMeshes[1]; }

    std::unique_ptr<KvCollisionModel> mModel;
};

TEST_F(PolygonCollisionTest, RaysAgainstTheFaces) {
    ASSERT_TRUE(mModel);
    struct Case {
        const char* what;
        KvVector3 from;
        KvVector3 direction;
        uint32_t typeMask;
        int face; // -1 no hit; 0, 1 the floor's faces; 10 the wall's first
        // The floor's diagonal splits the square: (0.75, 0.25) lies on face 0 and (0.25, 0.75) on
        // face 1. Faces count only from their front, unless the type mask carries 0x100.
        float distance;
    } cases[] = {
        {"down onto the floor", {0.75f, 0.25f, 5}, {0, 0, -1}, 0, 0, 5},
        {"the floor's other face", {0.25f, 0.75f, 5}, {0, 0, -1}, 0, 1, 5},
        {"the floor from below", {0.75f, 0.25f, -5}, {0, 0, 1}, 0, -1, 0},
        {"the floor from below, both sides asked", {0.75f, 0.25f, -5}, {0, 0, 1}, 0x100, 0, 5},
        {"the render wall", {5, 0.75f, 0.25f}, {-1, 0, 0}, 0, 10, 3},
        {"beside everything", {5, 5, 5}, {0, 0, -1}, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CctRayResult r = CctCastRay(mController, c.from, c.direction, c.typeMask);
        ASSERT_EQ(r.hit, c.face >= 0);
        if (!r.hit) {
            EXPECT_EQ(r.face, nullptr);
            EXPECT_EQ(r.code, 0u);
            continue;
        }
        const KvCollisionFace* expected =
            c.face == 10 ? &mModel->mMeshes[0].mFaces[0] : &Floor().mFaces[static_cast<size_t>(c.face)];
        EXPECT_EQ(r.face, expected);
        EXPECT_EQ(r.polygon, 1);
        EXPECT_NEAR(r.distance, c.distance, 1e-4f);
        // The directions in the table have length 1, so the distance can be multiplied straight
        // back to give the point.
        ExpectNear(r.point, c.from + c.direction * c.distance, "point");
        // The normal is the face's own, even for the ray that comes from below with 0x100: it
        // still reads +z and is not turned toward the ray.
        EXPECT_EQ(r.normal, expected->mPlane->Normal());
        EXPECT_EQ(r.worldPoint, r.point);
        EXPECT_EQ(r.code, 0xFF00u) << "model 0, a face without a material";
    }
}

TEST_F(PolygonCollisionTest, MasksFlagsAndBoundingSpheresLeaveFacesOut) {
    const KvVector3 above(0.75f, 0.25f, 5);
    const KvVector3 down(0, 0, -1);
    ASSERT_TRUE(CctCastRay(mController, above, down).hit);
    for (KvCollisionFace& face : Floor().mFaces) {
        // The surface mask names what to leave out: a face is skipped when it shares a bit with
        // the mask. 0x4 against 0x4 drops the floor, while 0x4 against 0x3 shares nothing and
        // keeps it.
        face.mSurface = 0x4;
    }
    EXPECT_FALSE(CctCastRay(mController, above, down, 0, 0x4).hit);
    EXPECT_TRUE(CctCastRay(mController, above, down, 0, 0x3).hit);
    EXPECT_FALSE(CctSweep(mController, 0.3f, above, {0.75f, 0.25f, -5}, true, 0, 0x4).hit);
    // The flag takes the whole mesh out of rays and sweeps whatever the masks say. It is cleared
    // again below so that the sphere checks start from a floor that can be hit.
    Floor().mFlags = kMeshFlagOutOfBoundsB;
    EXPECT_FALSE(CctCastRay(mController, above, down).hit);
    EXPECT_FALSE(CctSweep(mController, 0.3f, above, {0.75f, 0.25f, -5}).hit);
    Floor().mFlags = 0;

    // The render world's spheres stand for the geometry: a model or render mesh whose sphere
    // the ray misses is not looked into.
    const KvVector3 atWall(5, 0.75f, 0.25f);
    // Shows that this ray hits the wall before any sphere is set, so the later miss can only come
    // from the sphere.
    ASSERT_TRUE(CctCastRay(mController, atWall, {-1, 0, 0}).hit);
    TsRenderMesh& wall = mWorld.mModels[7].mMeshes[0];
    wall.mHasSphere = true;
    // The ray runs at y = 0.75, z = 0.25, well over 1 unit from this centre, so the wall is not
    // examined. The edit reaches the query although the collision model was read earlier.
    wall.mCentre = {2, 5, 5};
    wall.mRadius = 1;
    EXPECT_FALSE(CctCastRay(mController, atWall, {-1, 0, 0}).hit);
    EXPECT_TRUE(CctCastRay(mController, above, down).hit) << "a stream mesh has no render sphere";
    TsRenderModel& model = mWorld.mModels[7];
    model.mHasSphere = true;
    // The model's sphere is asked before its meshes, so a far one hides the stream floor too,
    // which has no sphere of its own.
    model.mCentre = {50, 50, 50};
    model.mRadius = 1;
    EXPECT_FALSE(CctCastRay(mController, above, down).hit);
    EXPECT_FALSE(CctSweep(mController, 0.3f, above, {0.75f, 0.25f, -5}).hit);
    // The ray passes about 0.35 from this centre, inside the radius of 1, so the floor is found
    // again.
    model.mCentre = {0.5f, 0.5f, 0};
    EXPECT_TRUE(CctCastRay(mController, above, down).hit);
    EXPECT_TRUE(CctSweep(mController, 0.3f, above, {0.75f, 0.25f, -5}).hit);
}

TEST_F(PolygonCollisionTest, AWorldObjectThatPlacesTheModelGivesBothFrames) {
    CctWorldObject object;
    object.mPosition = {10, 0, 0};
    object.mOrientation = kCctQuarterTurn;
    mController.mWorldObject = &object;
    // The model's (0.75, 0.25) lies at world (10 - 0.25, 0.75) after the quarter turn.
    const CctRayResult r = CctCastRay(mController, {9.75f, 0.75f, 5}, {0, 0, -1});
    ASSERT_TRUE(r.hit);
    EXPECT_EQ(r.face, &Floor().mFaces[0]);
    ExpectNear(r.point, {0.75f, 0.25f, 0}, "model-frame point");
    ExpectNear(r.worldPoint, {9.75f, 0.75f, 0}, "world point");
    ExpectNear(r.worldNormal, {0, 0, 1}, "world normal");
    // The turn carries the wall from x = 2 to y = 2 in the world, and a wall point with model y =
    // 0.75 to x = 10 - 0.75. Its +x normal becomes +y, which faces this ray coming down from y =
    // 5.
    const CctRayResult wall = CctCastRay(mController, {10 - 0.75f, 5, 0.25f}, {0, -1, 0});
    ASSERT_TRUE(wall.hit);
    ExpectNear(wall.normal, {1, 0, 0}, "model-frame wall normal");
    ExpectNear(wall.worldNormal, {0, 1, 0}, "world wall normal");
    const CctSweepResult swept = CctSweep(mController, 0.25f, {9.75f, 0.75f, 3}, {9.75f, 0.75f, -3});
    ASSERT_TRUE(swept.hit);
    ExpectNear(swept.contact, {9.75f, 0.75f, 0}, "world contact");
    // The object is local and goes away before the controller, so the pointer is dropped.
    mController.mWorldObject = nullptr;
}

TEST_F(PolygonCollisionTest, TheNearestModelWinsAndItsIndexGoesIntoTheHitCode) {
    auto raised = ReadModel(8);
    ASSERT_TRUE(raised);
    // Faces refer to these vertices and planes by pointer, so editing them in place lifts the
    // floor. Both have to move together: z = 1 needs d = -1. The render wall does not move and
    // stays level with the first model's wall.
    for (KvVector3& v : raised->mVertices) {
        v.z = 1;
    }
    for (KvPlane& p : raised->mPlanes) {
        p.d = -1;
    }
    raised->mMeshes[0].mHasMaterial = true;
    // Marks the second model's wall, so a hit on it would carry 0x33 in the code's second byte.
    // The 0xFF00 expected below thus confirms that the first model won the tie.
    raised->mMeshes[0].mMaterial.mMaterialId = 0x33;
    mController.mCollisionModels.Add(raised.get());
    const CctRayResult floor = CctCastRay(mController, {0.75f, 0.25f, 5}, {0, 0, -1});
    ASSERT_TRUE(floor.hit);
    EXPECT_EQ(floor.face, &raised->mMeshes[1].mFaces[0]);
    EXPECT_NEAR(floor.distance, 4.0f, 1e-4f);
    EXPECT_EQ(floor.code, 0xFF01u);
    const CctRayResult wall = CctCastRay(mController, {5, 0.75f, 0.25f}, {-1, 0, 0});
    ASSERT_TRUE(wall.hit);
    EXPECT_EQ(wall.face, &mModel->mMeshes[0].mFaces[0]) << "the first of equals stays";
    EXPECT_EQ(wall.code, 0xFF00u);

    float distance = 0.0f;
    KvVector3 point;
    KvVector3 worldPoint;
    KvVector3 normal;
    KvVector3 worldNormal;
    // Starts as a real face, with the code at 5, to show that a miss resets the outputs: distance
    // to FLT_MAX, face to null and code to 0.
    const KvCollisionFace* face = &Floor().mFaces[0];
    uint32_t code = 5;
    EXPECT_FALSE(mController.TestRayPolygons(KvRay({5, 5, 5}, {0, 0, -1}), point, worldPoint, distance,
                                             normal, worldNormal, face, code, 0, 0));
    EXPECT_EQ(distance, FLT_MAX);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(code, 0u);
    // Drops the second model before raised frees it and keeps the first, which the fixture's
    // destructor removes.
    mController.mCollisionModels.SetSize(1);
}

TEST_F(PolygonCollisionTest, SpheresAgainstTheFaces) {
    // The sphere has to meet the floor from its front. Standing 0.3 above counts, being less than
    // the radius of 0.5, but standing 0.3 below does not, nor does rising through it. Stopping at
    // z = 1 leaves a gap of 0.5.
    const CctSweepCase cases[] = {
        {"falling onto the floor",
         0.5f,
         {0.25f, 0.75f, 3},
         {0.25f, 0.75f, -3},
         true,
         true,
         {0.25f, 0.75f, 0},
         {0, 0, 1}},
        {"standing on the floor",
         0.5f,
         {0.25f, 0.75f, 0.3f},
         {0.25f, 0.75f, 0.3f},
         false,
         true,
         {0.25f, 0.75f, 0},
         {0, 0, 1}},
        {"standing under the floor",
         0.5f,
         {0.25f, 0.75f, -0.3f},
         {0.25f, 0.75f, -0.3f},
         false,
         false,
         {},
         {}},
        {"rising from under the floor", 0.5f, {0.25f, 0.75f, -3}, {0.25f, 0.75f, 3}, true, false, {}, {}},
        {"falling beside", 0.5f, {3, 3, 3}, {3, 3, -3}, true, false, {}, {}},
        {"stopping above", 0.5f, {0.25f, 0.75f, 3}, {0.25f, 0.75f, 1}, true, false, {}, {}},
    };
    CctCheckSweeps(mController, cases, std::size(cases));
    CctSweepResult both =
        CctSweep(mController, 0.5f, {0.25f, 0.75f, -0.3f}, {0.25f, 0.75f, -0.3f}, false, 0x100);
    ASSERT_TRUE(both.hit) << "both sides count when asked";
    ExpectNear(both.contact, {0.25f, 0.75f, 0}, "contact from below");
}

TEST_F(PolygonCollisionTest, APolygonShapeLinksByItsModelsSpheres) {
    KvBoundingBox box;
    KvVector3 base;
    float radius = 0.0f;
    float height = 0.0f;
    // Differs from the bounds of the faces and of the sphere, so the result shows which source was
    // used: the render sphere if there is one, else the faces, and this box when there are no
    // models.
    mController.mBox = KvBoundingBox({-1, -1, -1}, {1, 1, 1});
    ASSERT_EQ(mController.GetVoxelLinkShape(box, base, radius, height), KvVoxelLinkShape::kBox);
    // A map's own object has no render model to ask: it links where its faces are, the wall at
    // x = 2 and the floor quad.
    ExpectNear(box.mMin, {0, 0, 0}, "no render sphere: the faces' min");
    ExpectNear(box.mMax, {2, 1, 1}, "no render sphere: the faces' max");
    {
        CctWorldObject placing;
        placing.mKind = 0;
        placing.mPosition = {10, 0, 0};
        mController.mWorldObject = &placing;
        ASSERT_EQ(mController.GetVoxelLinkShape(box, base, radius, height), KvVoxelLinkShape::kBox);
        ExpectNear(box.mMin, {10, 0, 0}, "faces placed by their object");
        // Cleared inside the block because placing ends with it.
        mController.mWorldObject = nullptr;
    }
    TsRenderModel& model = mWorld.mModels[7];
    model.mHasSphere = true;
    model.mCentre = {0.5f, 0.5f, 0};
    // The link box is the sphere's centre plus and minus its radius: 0.5 - 2 = -1.5 and 0.5 + 2 =
    // 2.5 in x and y, and -2 to 2 in z. With the object at x = 10 below, the minimum x becomes
    // 8.5.
    model.mRadius = 2;
    ASSERT_EQ(mController.GetVoxelLinkShape(box, base, radius, height), KvVoxelLinkShape::kBox);
    ExpectNear(box.mMin, {-1.5f, -1.5f, -2}, "min");
    ExpectNear(box.mMax, {2.5f, 2.5f, 2}, "max");
    CctWorldObject object;
    object.mKind = 1;
    object.mPosition = {10, 0, 0};
    mController.mWorldObject = &object;
    ASSERT_EQ(mController.GetVoxelLinkShape(box, base, radius, height), KvVoxelLinkShape::kBox);
    ExpectNear(box.mMin, {8.5f, -1.5f, -2}, "carried min");
    mController.mWorldObject = nullptr;
    mController.mCollisionModels.SetSize(0);
    ASSERT_EQ(mController.GetVoxelLinkShape(box, base, radius, height), KvVoxelLinkShape::kBox);
    ExpectNear(box.mMax, {1, 1, 1}, "without models the box");
}

// Two floors 4 apart over a 6 x 6 square, in the controller's own partition.
class PartitionCollisionTest : public ControllerCollisionTest {
protected:
    PartitionCollisionTest() {
        KvCollisionSection section;
        section.mVertices = {{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {0, 6, 0},
                             {0, 0, 4}, {6, 0, 4}, {6, 6, 4}, {0, 6, 4}};
        section.mPlanes = {{0, 0, 1, 0}, {0, 0, 1, -4}};
        // A triangle is three vertex indices followed by a plane index, so the loft uses vertices
        // 4 to 7 and plane 1. The order runs clockwise seen from above, which makes the upper side
        // the front.
        section.mStreamMeshes = {{"ground", 0, -1, {{0, 2, 1, 0}, {0, 3, 2, 0}}},
                                 {"loft", 0, -1, {{4, 6, 5, 1}, {4, 7, 6, 1}}}};
        const TsBytes bytes = TsCollisionSectionBytes(section, 8);
        KvBinaryReader in(bytes.Data(), bytes.Size(), "floors");
        mModel = KvCollisionModel::Read(in, "floors", 8, 1);
        auto partition = std::make_unique<KvIndoorPartitionGroup>();
        partition->Setup({0, 0, 0}, {6, 6, 4});
        for (KvCollisionMesh& mesh : mModel->mMeshes) {
            for (KvCollisionFace& face : mesh.mFaces) {
                // The face's address goes in with the triangle, and a query hands it back as the
                // face that was hit. The faces must therefore stay where they are while the
                // partition is in use.
                partition->AddTriangle(*face.mVertices[0], *face.mVertices[1], *face.mVertices[2], &face);
            }
        }
        mController.mPartition = std::move(partition);
        // The partition is built in the controller's frame, so in the world the floors cover x
        // from 20 to 26; the rays below are given in world coordinates.
        Place({20, 0, 0});
    }

    std::unique_ptr<KvCollisionModel> mModel;
};

TEST_F(PartitionCollisionTest, RaysWalkThePartitionToTheNearestFrontFace) {
    ASSERT_TRUE(mModel);
    // With a single cell the slanting ray would not test the walk from cell to cell.
    ASSERT_GT(mController.mPartition->GetVoxelCount(), 1);
    const float r3 = std::sqrt(3.0f);
    struct Case {
        const char* what;
        KvVector3 from;
        KvVector3 direction;
        uint32_t surfaceMask;
        bool hit;
        int mesh;
        KvVector3 point;
        float distance;
    } cases[] = {
        {"down onto the loft", {21, 1, 10}, {0, 0, -1}, 0, true, 1, {21, 1, 4}, 6},
        {"down past a masked loft", {21, 1, 10}, {0, 0, -1}, 0x8, true, 0, {21, 1, 0}, 10},
        {"slanting across cells to the ground",
         {21, 1, 3},
         CctUnit(1, 1, -1),
         0,
         true,
         0,
         {24, 4, 0},
         3 * r3},
        {"up from between the floors", {21, 1, 2}, {0, 0, 1}, 0, false, 0, {}, 0},
        {"beside the square", {30, 1, 10}, {0, 0, -1}, 0, false, 0, {}, 0},
    };
    // Set for the whole table, but it matters only to the row whose mask is 0x8: there the ray
    // passes the loft at z = 4 and goes on to the ground, 10 units down instead of 6.
    for (KvCollisionFace& face : mModel->mMeshes[1].mFaces) {
        face.mSurface = 0x8;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float distance = 0.0f;
        KvVector3 point;
        KvVector3 normal;
        const KvCollisionFace* face = reinterpret_cast<const KvCollisionFace*>(1);
        const bool hit = mController.TestRayInPartition(KvRay(c.from, c.direction), c.surfaceMask, distance,
                                                        point, normal, face);
        ASSERT_EQ(hit, c.hit);
        if (!hit) {
            EXPECT_EQ(face, nullptr);
            continue;
        }
        ASSERT_NE(face, nullptr);
        // Mesh 0 is the ground and mesh 1 the loft. The slanting ray starts at z = 3, under the
        // loft, and moves 3 along each axis to (24, 4, 0), a length of 3 * sqrt(3).
        EXPECT_EQ(face->mMeshIndex, c.mesh);
        ExpectNear(point, c.point, "point");
        ExpectNear(normal, {0, 0, 1}, "normal");
        EXPECT_NEAR(distance, c.distance, 1e-4f);
    }
    // Without a partition the query must still report a miss and set the face to null; the ray is
    // the one that hit the loft in the first case.
    mController.mPartition.reset();
    float distance = 0.0f;
    KvVector3 point;
    KvVector3 normal;
    const KvCollisionFace* face = reinterpret_cast<const KvCollisionFace*>(1);
    EXPECT_FALSE(
        mController.TestRayInPartition(KvRay({21, 1, 10}, {0, 0, -1}), 0, distance, point, normal, face));
    EXPECT_EQ(face, nullptr);
}

// Two controllers' 2D shapes: this one moves, the other stands at the origin.
class ControllerAgainstControllerTest : public ::testing::Test {
protected:
    // The two cylinders touch when their axes are 0.5 + 0.5 = 1 apart. The standing controller's
    // box is used only by tests that switch its 2D kind to a box.
    ControllerAgainstControllerTest() {
        mMover.mSceneNode = &mMoverNode;
        mOther.mSceneNode = &mOtherNode;
        mMover.mCylinder2DRadius = 0.5f;
        mMover.mCylinder2DHeight = 1.8f;
        mOther.mCylinder2DRadius = 0.5f;
        mOther.mCylinder2DHeight = 1.8f;
        mOther.mBox = KvBoundingBox({-1, -1, 0}, {1, 1, 1});
    }

    CctNode mMoverNode;
    CctNode mOtherNode;
    KvSimController mMover{"walker"};
    KvSimController mOther{"standing"};
};

TEST_F(ControllerAgainstControllerTest, CylinderAgainstCylinder) {
    struct Case {
        const char* what;
        KvVector3 position;
        bool overlap;
        KvVector3 resolved;
    } cases[] = {
        {"overlapping", {0.9f, 0, 0}, true, {1.005f, 0, 0}},
        {"exactly touching", {1.0f, 0, 0}, false, {1.0f, 0, 0}},
        {"coincident centres", {0, 0, 0}, true, {0, 1.005f, 0}},
        {"standing on its top", {0.5f, 0, 1.8f}, false, {0.5f, 0, 1.8f}},
        {"just below its top", {0.5f, 0, 1.7f}, true, {1.005f, 0, 1.7f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The position is both input and output, so each call works on its own copy, and the
        // case's position also serves as the previous one.
        KvVector3 kept = c.position;
        EXPECT_EQ(mMover.SweepAgainstController(mOther, kept, c.position, false), c.overlap);
        EXPECT_EQ(kept, c.position) << "without resolving the position stays";
        KvVector3 moved = c.position;
        EXPECT_EQ(mMover.SweepAgainstController(mOther, moved, c.position, true), c.overlap);
        ExpectNear(moved, c.resolved, "resolved");
    }
    mMover.mCollisionOffset = {0, 0, 2.0f};
    KvVector3 lifted(0.9f, 0, 0);
    EXPECT_FALSE(mMover.SweepAgainstController(mOther, lifted, lifted, true)) << "the offset lifts it clear";
    // The offset is added for the test and taken off again afterwards: 0.7 + 0.2 = 0.9 overlaps,
    // the push leads to 1.005, and 1.005 - 0.2 = 0.805 is returned.
    mMover.mCollisionOffset = {0.2f, 0, 0};
    KvVector3 shifted(0.7f, 0, 0);
    EXPECT_TRUE(mMover.SweepAgainstController(mOther, shifted, shifted, true));
    ExpectNear(shifted, {0.805f, 0, 0}, "resolved without the offset");
    // Removed so that the last check depends on the height alone: at 0.9 the cylinders would
    // overlap if the other one's height were not 0.
    mMover.mCollisionOffset = {};
    mOther.mCylinder2DHeight = 0;
    KvVector3 flat(0.9f, 0, 0);
    EXPECT_FALSE(mMover.SweepAgainstController(mOther, flat, flat, true));
}

TEST_F(ControllerAgainstControllerTest, CylinderAgainstABox) {
    mOther.mCollision2DKind = kCollisionBox;
    struct Case {
        const char* what;
        KvVector3 position;
        KvVector3 previous;
        bool overlap;
        KvVector3 resolved;
    } cases[] = {
        {"into the +x side", {1.3f, 0, 0}, {2, 0, 0}, true, {1.505f, 0, 0}},
        {"into the -y side", {0.2f, -1.4f, 0}, {0.2f, -3, 0}, true, {0.2f, -1.505f, 0}},
        {"clear of the box", {1.6f, 0, 0}, {2, 0, 0}, false, {1.6f, 0, 0}},
        {"already inside the +x edge line before", {1.3f, 0, 0}, {0.5f, 0, 0}, false, {1.3f, 0, 0}},
        {"based exactly on the box's top", {1.3f, 0, 1}, {2, 0, 1}, true, {1.505f, 0, 1}},
        {"above the box", {1.3f, 0, 1.1f}, {2, 0, 1.1f}, false, {1.3f, 0, 1.1f}},
        // Pushed off the +y edge first, it is then beyond the +x edge's reach.
        {"near a corner, within reach", {1.2f, 1.2f, 0}, {2, 2, 0}, true, {1.2f, 1.505f, 0}},
        {"beyond a corner's half radius", {1.3f, 1.3f, 0}, {2, 2, 0}, false, {1.3f, 1.3f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KvVector3 moved = c.position;
        EXPECT_EQ(mMover.SweepAgainstController(mOther, moved, c.previous, true), c.overlap);
        ExpectNear(moved, c.resolved, "resolved");
    }
    // A box turned a quarter about z.
    mOtherNode.mOrientation = kCctQuarterTurn;
    mOther.mBox = KvBoundingBox({-2, -1, 0}, {2, 1, 1});
    mOther.MarkTransformDirty();
    // The half length of 2 now points along y, so 2.3 is within the radius of that end, and the
    // push leads to 2 + 0.5 + 0.005.
    KvVector3 moved(0, 2.3f, 0);
    EXPECT_TRUE(mMover.SweepAgainstController(mOther, moved, {0, 3, 0}, true));
    ExpectNear(moved, {0, 2.505f, 0}, "pushed off the turned box's long end");
}

TEST_F(ControllerAgainstControllerTest, BoxesAgainstBoxesAndTheMovingBox) {
    mMover.mCollision2DKind = kCollisionBox;
    mOther.mCollision2DKind = kCollisionBox;
    mMover.mBox = KvBoundingBox({-1, -1, 0}, {1, 1, 1});
    mMoverNode.mPosition = {1.5f, 0, 0};
    mMover.MarkTransformDirty();
    // Box against box goes by the nodes' placement, not by this argument, so a far-off value does
    // not prevent the hit. With the mover's node at x = 1.5 its box starts at 0.5 and overlaps; at
    // 2.5 it starts at 1.5, clear of the other's edge at 1.
    KvVector3 position(9, 9, 9);
    EXPECT_TRUE(mMover.SweepAgainstController(mOther, position, position, true));
    EXPECT_EQ(position, KvVector3(9, 9, 9)) << "boxes are not resolved";
    mMoverNode.mPosition = {2.5f, 0, 0};
    mMover.MarkTransformDirty();
    EXPECT_FALSE(mMover.SweepAgainstController(mOther, position, position, true));

    // A moving box meets a standing cylinder by placing that cylinder at its own new position.
    mOther.mCollision2DKind = kCollisionCylinder;
    // The mover's node goes back to the origin, so only the step argument says where the box is
    // going. The expected 1.505 is the box's half size 1 plus the cylinder's radius 0.5 plus
    // 0.005.
    mMoverNode.mPosition = {0, 0, 0};
    mMover.MarkTransformDirty();
    KvVector3 step(1.3f, 0, 0);
    EXPECT_TRUE(mMover.SweepAgainstController(mOther, step, {2, 0, 0}, true));
    ExpectNear(step, {1.505f, 0, 0}, "resolved as the cylinder would be");
    mOther.mCollision2DKind = 3;
    // Both controllers stand at the origin, where shapes that took part would certainly overlap,
    // so the miss comes from the kind alone.
    KvVector3 other(0, 0, 0);
    EXPECT_FALSE(mMover.SweepAgainstController(mOther, other, other, true)) << "a sphere takes no part";
}

} // namespace
