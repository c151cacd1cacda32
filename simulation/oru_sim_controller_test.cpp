/*
 * Checks the base controller on its own: its default answers, its saved form, its noise exposure,
 * its collision meshes, its response to blasts, and its removal from and return to the simulation.
 * Expected bytes, distances and log lines are written out by hand, so a change of layout or
 * wording shows up as a failed comparison. Blast tests go through a subclass that records the
 * damage calls the base makes, while the removal tests drive the controller by messages. Two
 * globals, the clock and the recipient groups, are replaced for the tests that need them and put
 * back afterwards, because the replacements are local objects.
 */
#include "simulation/oru_sim_controller.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/explosion_data.h"
#include "foundation/maths/plane.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "simulation/controllers/collision_model.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/node_tree_world.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

// Default stream formatting drops trailing zeros, so 1.0f gives "1" and a vector can be compared
// with a short literal. It keeps about six significant digits, which suits the round values used
// here.
std::string Vec(const KvVector3& v) {
    std::ostringstream out;
    out << v.x << "," << v.y << "," << v.z;
    return out.str();
}

TEST(OruSimController, AFreshControllerAnswersAsAnObjectThatTakesNoPart) {
    OruSimController c;
    const ExplosionData blast;
    // Answers of different types are turned into text so that one table can hold them. Booleans
    // print as 0 or 1, while std::to_string gives a float six decimals, hence "1.000000". Rows
    // that join several tests with || expect 0, so a single true answer fails the row.
    const struct {
        const char* what;
        std::string actual;
        std::string expected;
    } cases[] = {
        {"GetCompanyIndex", std::to_string(c.GetCompanyIndex()), "-1"},
        {"IsInSimulation", std::to_string(c.IsInSimulation()), "0"},
        {"GetRoomId", std::to_string(c.GetRoomId()), "-1"},
        {"GetLevelId", std::to_string(c.GetLevelId()), "0"},
        {"GetRoomNumber", std::to_string(c.GetRoomNumber()), "0"},
        {"IsDamageable", std::to_string(c.AcceptsBlast()), "0"},
        {"GetTargetPointCount", std::to_string(c.GetPartCount()), "0"},
        {"IsDestroyed", std::to_string(c.IsDead()), "0"},
        {"AsSimHuman", std::to_string(c.GetHuman() == nullptr), "1"},
        {"AsSimVehicle", std::to_string(c.AsSimVehicle() == nullptr), "1"},
        {"GetParent", std::to_string(c.GetParent() == nullptr), "1"},
        {"GetNext", std::to_string(c.GetNext() == nullptr), "1"},
        {"class tests",
         std::to_string(c.IsGun() || c.IsHuman() || c.IsVehicle() || c.IsDoor() || c.IsDynamic() ||
                        c.IsProjectile() || c.IsGlass() || c.IsTarget() || c.IsExplosive() || c.IsBird() ||
                        c.IsManipulatable()),
         "0"},
        {"CanFire", std::to_string(c.CanFireItem(0) || c.CanThrowItem(0) || c.CanUseItem(0)), "0"},
        {"IsFirearmAt", std::to_string(c.IsFirearmAt(0) || c.IsThrownItemAt(0) || c.IsHandHeldItemAt(0)),
         "0"},
        {"GetTargetPoint", Vec(c.GetPartPositionByIndex(0)), "0,0,0"},
        {"GetBodyCenter", Vec(c.GetBodyCenter()), "0,0,0"},
        {"GetAimDirection", Vec(c.GetAimDirection()), "1,0,0"},
        {"FireRound", c.ExpendCartridge(0).Chars(), "Bad Filename"},
        {"AlwaysTrueQuery", std::to_string(c.AlwaysTrueQuery(0, 0, 0)), "1"},
        {"sight and alert",
         std::to_string(c.mViewCosine) + " " + std::to_string(c.GetSightFactor1()) + " " +
             std::to_string(c.GetSightFactor3()) + " " + std::to_string(c.mAlertLevel),
         "1.000000 1.000000 1.000000 1"},
        {"flags", std::to_string(c.mRemoved) + std::to_string(c.mInAwareness) + std::to_string(c.mDamageable),
         "011"},
        {"ids", std::to_string(c.mLastBlastAttackerId) + " " + std::to_string(c.mKillerId), "-1 -1"},
        {"game-object name", c.GetName().Chars(), "AI"},
        {"owner", std::to_string(c.GetOwner()), "-1"},
        {"simulated here", std::to_string(c.IsActive()) + std::to_string(c.IsInactive()), "10"},
        {"class id", std::to_string(c.GetClassId()), "59"},
    };
    // The answers were already taken when the table was built, so this loop just compares them and
    // a failing row does not stop the later ones.
    for (const auto& row : cases) {
        EXPECT_EQ(row.actual, row.expected) << row.what;
    }
    // A plain controller takes no hit from a blast it is not reached by.
    c.ApplyBlast(nullptr, true, nullptr, {}, blast, 3);
    EXPECT_EQ(c.mLastBlastAttackerId, -1);
}

TEST(OruSimController, CollisionKindsAreNamedExactly) {
    // The match is on the whole name, with case and spaces counting: "Box", "box " and the empty
    // name all fall through to 4, the answer for an unknown kind.
    const struct {
        const char* name;
        int32_t kind;
    } cases[] = {{"box", 0}, {"cylinder", 1}, {"polygon", 2}, {"sphere", 3},
                 {"Box", 4}, {"", 4},         {"box ", 4}};
    for (const auto& row : cases) {
        EXPECT_EQ(OruSimController::CollisionKindFromName(KvString(row.name)), row.kind) << row.name;
    }
}

TEST(OruSimController, DescribeNamesTheControllerAndItsGameObject) {
    OruSimController c(KvString("Alpha1"));
    // The id is set before the default name because that name carries it: "AI" becomes "AI_12",
    // and the id appears once more in brackets.
    c.SetId(12);
    c.SetDefaultName();
    std::ostringstream out;
    c.Describe(out);
    EXPECT_EQ(out.str(), "Alpha1[ AI_12 (12) ]");
}

TEST(OruSimController, GetChildAnswersNullOutsideTheChildList) {
    OruSimController parent;
    OruSimController child;
    parent.mChildren.Add(&child);
    EXPECT_EQ(parent.GetChild(0), &child);
    EXPECT_EQ(parent.GetChild(1), nullptr);
    // The index is signed, so a check against the upper bound alone would let -1 through to the
    // list.
    EXPECT_EQ(parent.GetChild(-1), nullptr);
}

// Builds the expected save by hand. The count before the name is its buffer size including the
// terminator, so 4 means "Bob" plus one zero. It must be at least 3, since the unsigned
// subtraction that sizes the padding would wrap below that. With the default the stream is 47
// bytes long.
TsBytes SavedController(uint32_t nameCapacity = 4) {
    return TsBytes()
        .I32(12)
        .U32(nameCapacity)
        .Str("Bob")
        .Zeros(nameCapacity - 3)
        .F32(35.5f)
        .I32(2)
        .I32(3)
        .I32(7)
        .F32(1.0f)
        .F32(2.0f)
        .F32(-3.0f)
        .U8(1)
        .U8(0)
        .U8(1)
        .I32(44);
}

TEST(OruSimController, TheStreamCarriesTheBaseFieldsInOrder) {
    OruSimController saved(KvString("Bob"));
    saved.SetId(12);
    saved.mExposureDistance = 35.5f;
    saved.mCompanyIndex = 2;
    saved.mAlertLevel = 3;
    saved.mAwarenessIndex = 7;
    saved.mReferencePoint = {1.0f, 2.0f, -3.0f};
    saved.mRemoved = 1;
    saved.mInAwareness = 0;
    saved.mKillerId = 44;
    // These three fields get values that differ from the defaults although they are not saved. If
    // one were written, the byte comparison would fail; if one were loaded, the checks at the end
    // would.
    saved.SetSecondaryName(KvString("second"));
    saved.mLastBlastAttackerId = 9;
    saved.mSightFactor1 = 0.5f;
    KvBinaryWriter out;
    saved.Write(out);
    ASSERT_EQ(out.Take(), SavedController().Bytes());

    // Loading starts from the hand-made bytes, not from the writer's output, so a mistake made
    // alike in reader and writer cannot cancel itself out.
    const TsBytes bytes = SavedController();
    OruSimController loaded;
    KvBinaryReader in(bytes.Data(), bytes.Size(), "test.sav");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    // Nothing may be left over: whatever is stored after these fields would otherwise be read from
    // the wrong place.
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(loaded.GetId(), 12);
    EXPECT_STREQ(loaded.GetControllerName().Chars(), "Bob");
    EXPECT_EQ(loaded.mExposureDistance, 35.5f);
    EXPECT_EQ(loaded.GetCompanyIndex(), 2);
    EXPECT_EQ(loaded.mAlertLevel, 3);
    EXPECT_EQ(loaded.mAwarenessIndex, 7);
    EXPECT_EQ(Vec(loaded.mReferencePoint), "1,2,-3");
    EXPECT_EQ(loaded.mRemoved, 1);
    EXPECT_EQ(loaded.mInAwareness, 0);
    EXPECT_EQ(loaded.mDamageable, 1);
    EXPECT_EQ(loaded.mKillerId, 44);
    // Neither the second name, the sight factors nor the last attacker travel.
    EXPECT_STREQ(loaded.GetSecondaryName().Chars(), "");
    EXPECT_EQ(loaded.GetSightFactor1(), 1.0f);
    EXPECT_EQ(loaded.mLastBlastAttackerId, -1);
}

TEST(OruSimController, ANameSavedWithSlackWritesBackAsItWasRead) {
    // A capacity of 9 stores "Bob" followed by six zeros. The loaded name has to remember that
    // size, because writing it back with the tight size of 4 would change the count and shorten
    // the stream.
    const TsBytes bytes = SavedController(9);
    OruSimController loaded;
    KvBinaryReader in(bytes.Data(), bytes.Size(), "test.sav");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    KvBinaryWriter out;
    loaded.Write(out);
    EXPECT_EQ(out.Take(), bytes.Bytes());
}

TEST(OruSimController, AShortStreamFailsTheLoadAndChangesNothing) {
    const TsBytes bytes = SavedController();
    // Tries each length from 0 to one byte short of the full 47. Even with just the last byte of
    // the killer id absent, the earlier fields must keep their old values, so a load may not leave
    // a half-filled controller behind.
    for (size_t cut = 0; cut < bytes.Size(); ++cut) {
        OruSimController loaded(KvString("kept"));
        loaded.SetId(5);
        KvBinaryReader in(bytes.Data(), cut, "test.sav");
        loaded.Read(in);
        EXPECT_FALSE(in.Ok()) << cut;
        EXPECT_EQ(loaded.GetId(), 5) << cut;
        EXPECT_STREQ(loaded.GetControllerName().Chars(), "kept") << cut;
        EXPECT_EQ(loaded.GetCompanyIndex(), -1) << cut;
        EXPECT_EQ(loaded.mKillerId, -1) << cut;
    }
}

TEST(OruSimController, ExposureRisesToTheNoiseLessTheMarginAndDecaysToTheFloor) {
    // The clock is driven by this time source, so the test decides how much time passes and does
    // not depend on the speed of the machine.
    TsFakeTimeSource time(1000000000ull);
    KvClock clock;
    KvClock* previous = gKvClock;
    // DecayExposure takes no time argument and gets the elapsed time through this global, so it
    // has to point at the test's clock before the first decay.
    gKvClock = &clock;
    clock.Reset();
    OruSimController c;
    c.mExposureDistance = 20.0f;
    // A noise of 10 lies below the present exposure of 20 and does not pull it down. The next one,
    // 53, less a margin of 3, lifts it to 50.
    c.RaiseExposure(10.0f);
    EXPECT_EQ(c.mExposureDistance, 20.0f);
    c.RaiseExposure(53.0f);
    EXPECT_EQ(c.mExposureDistance, 50.0f);
    // One second of frames.
    for (int32_t frame = 1; frame <= 10; ++frame) {
        // The fall is linear at 30 a second: each 100 ms frame takes off 3, giving 50 - 15 = 35
        // after five frames and the floor of 20 after ten. The clock must be updated before the
        // decay, or the frame's time would not be counted. The halfway check allows for rounding
        // in the repeated steps.
        time.AdvanceMs(100);
        clock.Update();
        c.DecayExposure();
        if (frame == 5) {
            EXPECT_NEAR(c.mExposureDistance, 35.0f, 1e-4f);
        }
    }
    EXPECT_EQ(c.mExposureDistance, 20.0f);
    // The local clock dies with this test, so the global must not keep pointing at it.
    gKvClock = previous;
}

// ---- collision meshes from the model's property lines ----

TEST(OruSimController, CollisionMeshesComeFromPolygonNodesAndForcedOnesWithTheirChildren) {
    TsNodeTreeWorld world;
    // The models sit in one array so that a mesh can be named by its index, taken from its
    // address. The tree is root (0) with the children boxChild (1), skipped (4) and plain (5);
    // boxChild holds polygonGrandchild (2 and 3).
    KvCollisionModel m[6];
    TsTreeNode root, boxChild, polygonGrandchild, skipped, plain;
    root.mText = "collision3d=box\r\ncollision2d=box";
    root.mMeshes = {&m[0]};
    boxChild.mText = "collision3d=box";
    boxChild.mMeshes = {&m[1]};
    // The property stands on the second line and ends in a carriage return, so the lookup has to
    // search line by line and must not take the return as part of the value.
    polygonGrandchild.mText = "name=x\ncollision3d=polygon\r\n";
    polygonGrandchild.mMeshes = {&m[2], &m[3]};
    // This node would qualify by its text, which shows that the skip mark outweighs the polygon
    // property.
    skipped.mText = "collision3d=polygon\n";
    skipped.mSkipped = true;
    skipped.mMeshes = {&m[4]};
    plain.mMeshes = {&m[5]};
    root.mChildren = {&boxChild, &skipped, &plain};
    boxChild.mChildren = {&polygonGrandchild};

    // A new controller for each run starts with an empty mesh list, so results do not pile up. The
    // digits also fix the order: a node's own meshes come before those of its children, and one
    // child's subtree is finished before the next child.
    const auto collect = [&](bool all, bool forced) {
        OruSimController c;
        if (all) {
            c.CollectAllCollisionMeshes(&root);
        } else {
            c.CollectCollisionMeshes(&root, forced);
        }
        std::string taken;
        for (KvCollisionModel* mesh : c.mCollisionModels) {
            taken += std::to_string(mesh - m);
        }
        return taken;
    };
    EXPECT_EQ(collect(false, false), "23") << "a box node gives nothing, its children are still visited";
    EXPECT_EQ(collect(false, true), "023") << "forced takes the root's box, not its children's";
    EXPECT_EQ(collect(true, false), "01235") << "every node but the skipped one";
}

// ---- blasts ----

class BlastTarget final : public OruSimController {
public:
    // One record for each damage call. The planes are kept as a yes or no, since it matters here
    // just whether the base passed them on.
    struct Hit {
        uint32_t mHitCode;
        bool mDirect, mDirectional, mFront, mInZone, mPlanes;
        float mDistance;
        KvVector3 mDirection;
        bool mFirst;
    };
    BlastTarget() : OruSimController(KvString("target")) { mCollision3DKind = kCollisionNone; }
    bool AcceptsBlast() const override { return true; }
    bool IsHuman() const override { return mHuman; }
    uint32_t GetPartCount() const override { return static_cast<uint32_t>(mPoints.size()); }
    // There is no range check, so the caller must stay below GetPartCount.
    KvVector3 GetPartPositionByIndex(uint32_t index) override { return mPoints[index]; }
    // The bits above the low byte are there to be dropped: index 0 gives 0x1205, of which a
    // human's hit code should keep 0x05.
    uint32_t GetPartHitBits(uint32_t index) const override { return 0x1200u + index + 5u; }
    // Stands in for the damage step and stores its arguments, so the tests see what the base
    // decided about reach, side and zone without any injury being worked out.
    void ApplyBlastDamage(OruSimController*, const ExplosionData&, uint32_t hitCode, bool direct,
                          bool directional, bool frontSide, bool inZone, const KvPlane* planes,
                          float distance, const KvVector3&, const KvVector3& direction, bool first) override {
        mHits.push_back(
            {hitCode, direct, directional, frontSide, inZone, planes != nullptr, distance, direction, first});
    }
    std::vector<KvVector3> mPoints;
    bool mHuman = false;
    std::vector<Hit> mHits;
};

// A hall 10 x 10 split by a wall at x 5; the blast goes off at (2, 5, 1).
class BlastTest : public ::testing::Test {
protected:
    BlastTest()
        : mBuilt(TsFlatRoomScene("hall", 0, 0, 10, 10, {TsWall({5, 0}, {5, 10}, {-1, 0}, 0, 3)}), true) {}
    KvSimRoom* Room() { return &mBuilt.Room(0); }
    // The data holds each radius and its square as separate fields. Setting them together here
    // keeps them in agreement, whichever one the blast code compares with.
    ExplosionData Blast(float radius, float back) {
        ExplosionData data;
        data.mBlastRadius = radius;
        data.mBlastRadiusSquared = radius * radius;
        data.mBackBlastRadius = back;
        data.mBackBlastRadiusSquared = back * back;
        return data;
    }

    TsBuiltScene mBuilt;
    const KvVector3 mOrigin{2.0f, 5.0f, 1.0f};
    OruSimController mAttacker{KvString("attacker")};
};

TEST_F(BlastTest, ABlastReachesThePointsInItsRadiusWithAClearLine) {
    // The line of sight tests below rest on a fully partitioned scene, so the test stops here if
    // the build failed.
    ASSERT_TRUE(mBuilt.AllPartitioned());
    mAttacker.SetId(31);
    const KvVector3 clear{4.0f, 5.0f, 1.0f};
    const KvVector3 behindWall{7.0f, 5.0f, 1.0f};
    // From the blast at z 1 this point is 8.5 away, beyond the radius of 6. The point behind the
    // wall is 5 away, so there it is the wall and not the distance that stops the blast.
    const KvVector3 far{2.0f, 5.0f, 9.5f};
    const struct {
        const char* what;
        float radius;
        bool direct;
        std::vector<KvVector3> points;
        // Distances of the expected hits in call order; an empty list means no damage call at all.
        std::vector<float> distances;
    } cases[] = {
        {"radius 0 reaches nothing", 0.0f, false, {clear}, {}},
        {"radius 0 reaches the direct target everywhere", 0.0f, true, {clear, behindWall}, {2.0f, 5.0f}},
        {"in reach and clear", 6.0f, false, {clear}, {2.0f}},
        {"the wall blocks the line", 6.0f, false, {behindWall, clear}, {2.0f}},
        {"out of reach", 6.0f, false, {far}, {}},
        {"the direct target needs no clear line", 6.0f, true, {behindWall}, {5.0f}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        BlastTarget target;
        target.mPoints = row.points;
        target.ApplyBlast(&mAttacker, row.direct, Room(), mOrigin, Blast(row.radius, 0.0f), 8);
        ASSERT_EQ(target.mHits.size(), row.distances.size());
        for (size_t i = 0; i < row.distances.size(); ++i) {
            const BlastTarget::Hit& hit = target.mHits[i];
            EXPECT_FLOAT_EQ(hit.mDistance, row.distances[i]);
            // The first mark follows the hits, not the point index: when the wall blocks point 0,
            // point 1 is the one reported as first.
            EXPECT_EQ(hit.mFirst, i == 0);
            EXPECT_EQ(hit.mDirect, row.direct);
            EXPECT_FALSE(hit.mDirectional);
            EXPECT_FALSE(hit.mPlanes);
            EXPECT_FLOAT_EQ(hit.mDirection.x, -1.0f) << "from the point towards the blast";
            // The target is not human here, so its part bits are left out of the hit code.
            EXPECT_EQ(hit.mHitCode, 0u);
        }
        // The attacker is remembered when at least one point was reached, whereas the explosion
        // stamp is stored even if the blast missed.
        EXPECT_EQ(target.mLastBlastAttackerId, row.distances.empty() ? -1 : 31);
        EXPECT_EQ(target.mExplosionStamp, 8u);
    }
}

TEST_F(BlastTest, ASoldiersHitCodeCarriesTheBoneOfItsTargetPoint) {
    BlastTarget soldier;
    soldier.mHuman = true;
    soldier.mPoints = {{3.0f, 5.0f, 1.0f}, {4.0f, 5.0f, 1.0f}};
    soldier.ApplyBlast(nullptr, false, Room(), mOrigin, Blast(6.0f, 0.0f), 1);
    ASSERT_EQ(soldier.mHits.size(), 2u);
    EXPECT_EQ(soldier.mHits[0].mHitCode, 0x05u);
    EXPECT_EQ(soldier.mHits[1].mHitCode, 0x06u);
    // Both points were hit, but with no attacker given the id keeps its starting value of -1.
    EXPECT_EQ(soldier.mLastBlastAttackerId, -1);
}

TEST_F(BlastTest, ADirectionalBlastTellsFrontFromBackAndItsZones) {
    // Facing +y: the front is y above 5; each zone is the quarter on its side between x 1 and 3
    // below z 2.
    const KvPlane nearPlane(0, 1, 0, -5);
    // A point is inside when x, y, z times the normal plus the last number is not negative for all
    // four planes. For (2, 7, 1) they give 1, 1, 1 and 2, so it is inside; for (4, 7, 1) the
    // second gives 3 - 4 = -1, so it is outside. The back set differs in its last plane, which is
    // turned round to keep y below 5.
    const KvPlane front[4] = {{1, 0, 0, -1}, {-1, 0, 0, 3}, {0, 0, -1, 2}, {0, 1, 0, -5}};
    const KvPlane back[4] = {{1, 0, 0, -1}, {-1, 0, 0, 3}, {0, 0, -1, 2}, {0, -1, 0, 5}};
    const struct {
        const char* what;
        KvVector3 point;
        // Behind the blast this radius replaces the main one of 4. A point 2 behind is therefore
        // missed with a back radius of 1, and a radius of 0 turns the back blast off even for a
        // point half a metre away.
        float back;
        bool reached, front, inZone;
    } cases[] = {
        {"front, in its zone", {2.0f, 7.0f, 1.0f}, 1.0f, true, true, true},
        {"front, beside its zone", {4.0f, 7.0f, 1.0f}, 1.0f, true, true, false},
        {"back, in its zone", {2.0f, 4.5f, 1.0f}, 1.0f, true, false, true},
        {"back, beyond the back radius", {2.0f, 3.0f, 1.0f}, 1.0f, false, false, false},
        {"back with no back blast", {2.0f, 4.5f, 1.0f}, 0.0f, false, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        BlastTarget target;
        target.mPoints = {row.point};
        target.ApplyDirectionalBlast(nullptr, false, Room(), mOrigin, {0, 1, 0}, nearPlane, front, back,
                                     Blast(4.0f, row.back), 2);
        ASSERT_EQ(target.mHits.size(), row.reached ? 1u : 0u);
        // An unreached row has no record to look at, so indexing the list would run past its end.
        if (row.reached) {
            EXPECT_TRUE(target.mHits[0].mDirectional);
            EXPECT_EQ(target.mHits[0].mFront, row.front);
            EXPECT_EQ(target.mHits[0].mInZone, row.inZone);
            // The zone planes are handed on just for a point inside the zone; a point beside it is
            // still hit, but gets null.
            EXPECT_EQ(target.mHits[0].mPlanes, row.inZone);
        }
    }
}

// ---- out of the simulation and back ----

class ServerGroups final : public IKvRecipientGroups {
public:
    // Together these answers put the local machine in slot 0 and let it own all groups, which
    // gives the controller the server's part.
    int8_t GetLocalPlayerSlot() const override { return 0; }
    int8_t GetGroupOwner(uint8_t) const override { return 0; }
    uint64_t GetGroupMask(uint8_t, uint8_t) const override { return 1; }
    bool OwnsGroup(uint8_t) const override { return true; }
};

class InAndOutTest : public ::testing::Test {
protected:
    // The old pointer is saved by the initialiser before the body replaces it. By then the other
    // members, the controller included, have been built.
    InAndOutTest() : mPrevious(gKvRecipientGroups) { gKvRecipientGroups = &mGroups; }
    ~InAndOutTest() override {
        // The controller leaves the voxels and the room while the scene still exists, as members
        // are destroyed after this body. The global goes back last, before mGroups disappears.
        mController.UnlinkFromVoxels();
        mController.SetRoom(nullptr);
        gKvRecipientGroups = mPrevious;
    }
    // Sender 0 counts as the local server; another number also marks the message as coming from
    // the network. The id in the payload names the object concerned. RemoveRef gives up the
    // reference held since Create.
    void Send(uint16_t id, int8_t sender) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddLong(mController.GetId());
        message->SetSender(sender);
        message->SetFromNetwork(sender != 0);
        mController.ProcessMessage(message);
        message->RemoveRef();
    }
    KvSimLevel* Level(const char* name) {
        for (KvSimLevel* level : mBuilt.Room(0).mLevels) {
            if (level->mName == name) {
                return level;
            }
        }
        return nullptr;
    }

    ServerGroups mGroups;
    IKvRecipientGroups* mPrevious;
    TsBuiltScene mBuilt{TsTwoLevelStairScene(), true};
    OruSimController mController{KvString("guard")};
};

TEST_F(InAndOutTest, OutAndBackPutsTheObjectIntoTheLevelAboveItsPosition) {
    // Level answers null for an unknown name. Without this check, the last comparison could pass
    // with null on both sides.
    ASSERT_NE(Level("upper"), nullptr);
    // Between the two floors: the level a metre up is the landing, not the floor it stood on.
    mController.mWorldPosition = {6.0f, 2.0f, 2.2f};
    mController.SetRoom(&mBuilt.Room(0));
    // The level is set by hand to the lower one, so finding the upper one after the return proves
    // that it was looked up afresh at z 3.2 and not restored.
    mController.mLevel = Level("ground");

    Send(kMsgID_TakeOutOfWorld, 0);
    EXPECT_TRUE(mController.IsRemoved()) << "the frame no longer runs it";
    EXPECT_EQ(mController.GetRoomId(), -1);
    EXPECT_EQ(mController.mLevel, nullptr);
    EXPECT_EQ(mController.mEyeRoom, nullptr);

    Send(kMsgID_ReturnToWorld, 0);
    EXPECT_FALSE(mController.IsRemoved());
    EXPECT_EQ(mController.mRoom, &mBuilt.Room(0));
    // The eye room was cleared along with the room and has to come back with it.
    EXPECT_EQ(mController.mEyeRoom, &mBuilt.Room(0));
    EXPECT_EQ(mController.mLevel, Level("upper"));
}

TEST_F(InAndOutTest, WithoutALevelAboveThePointTheObjectStaysOut) {
    mController.SetId(4);
    mController.mWorldPosition = {30.0f, 30.0f, 0.0f};
    Send(kMsgID_TakeOutOfWorld, 0);
    // Capturing starts after the removal, so the exact comparison below covers just what the
    // return logs.
    TsLogCapture log;
    Send(kMsgID_ReturnToWorld, 0);
    EXPECT_TRUE(mController.IsRemoved());
    EXPECT_EQ(mController.GetRoomId(), -1);
    EXPECT_EQ(log.Text(),
              "OruSimController::HandleMessage335: no level under game object id 4, it stays out of the "
              "simulation\n");
}

TEST_F(InAndOutTest, OnlyTheServerTakesObjectsOutAndBack) {
    mController.mWorldPosition = {2.0f, 2.0f, 0.0f};
    mController.SetRoom(&mBuilt.Room(0));
    TsLogCapture log;
    // A removal sent by system 3 is refused with a log line, and the object stays in the
    // simulation.
    Send(kMsgID_TakeOutOfWorld, 3);
    EXPECT_FALSE(mController.IsRemoved());
    EXPECT_TRUE(log.Contains("message 336 from system ID 3"));
    // The server's removal has to succeed first; otherwise the refused return that follows would
    // have nothing to undo and would prove nothing.
    Send(kMsgID_TakeOutOfWorld, 0);
    Send(kMsgID_ReturnToWorld, 3);
    EXPECT_TRUE(mController.IsRemoved());
    EXPECT_TRUE(log.Contains("message 335 from system ID 3"));
}

} // namespace
