/*
 * Cracks panes of known shape and checks the results in numbers: the cut into shards, hits and
 * blasts, growing holes, the fade, the rest on the floor, and the saved bytes read whole, damaged
 * and without their pane. The fixture puts its own managers, clock and scenes into globals and
 * clears or restores them before they die. Time moves in steps of 20 ms, the clock first and the
 * cracks after it, so a crack has lived one second after 50 steps. Expected values are worked out
 * from the pane's size, the step and the record sizes, so a change to any of these constants moves
 * them.
 */
#include "effects/manager/glass_crack.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/manager/oru_effects_mgr.h"
#include "foundation/maths/intersection.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/objects/clock.h"
#include "framework/options/options.h"
#include "render/materials/layered_material.h"
#include "render/objects/effect_mesh.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "state/default_state_mgr.h"
#include "testsupport/effects/glass_panes.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// Lets a test choose the particle detail, which sets how finely a pane is cut and how long its
// crack lives.
class GcState final : public OruDefaultStateMgr {
public:
    OruOptions* GetOruOptions() const override { return &mOptions; }
    // Mutable because the const getter hands out a pointer through which the options can be
    // changed.
    mutable OruOptions mOptions;
};

class GcSound final : public OruDefaultSoundMgr {
public:
    // Keeps each sound as one line of text, so a test compares name, room and volume together.
    // std::to_string writes six decimals: a volume of 0.1 becomes "0.100000".
    void PlayOneShot(const char* fileName, const KvVector3& point, uint16_t roomId, float volume,
                     int32_t value) override {
        (void)point, (void)value;
        mShots.push_back(std::string(fileName) + " room " + std::to_string(roomId) + " volume " +
                         std::to_string(volume));
    }
    // Keeps the room alone, so the length of the list also tells how often a pane broke.
    void PlayGlassBreak(const KvVector3& point, uint16_t roomId, float size) override {
        (void)point, (void)size;
        mBreaks.push_back(roomId);
    }
    std::vector<std::string> mShots;
    std::vector<uint16_t> mBreaks;
};

// A floor at height mFloor under the whole world, when there is one.
class GcFloor final : public OruDefaultSimulationMgr {
public:
    // Cuts the segment with the level plane z = mFloor. It hits only downwards: a start on the
    // floor counts, an end exactly on it does not. The room id is written on a miss too.
    bool CastRayFromPoint(KvSimRoom* room, int32_t ignoreId, const KvVector3& from, const KvVector3& to,
                          KvVector3& outPoint, KvVector3& outNormal, float& outDistance,
                          uint32_t& outRoomId) override {
        // Counted before the early return, so rays that miss are in the total as well.
        ++mCasts;
        mIgnored = ignoreId;
        outRoomId = room ? room->mId : 0;
        if (!mHasFloor || from.z < mFloor || to.z >= mFloor) {
            return false;
        }
        // The share of the way down to the floor: from z = -2 to z = -4 with the floor at -3 it is
        // 1 / 2. The divisor is above zero here, since from.z >= mFloor > to.z.
        const float t = (from.z - mFloor) / (from.z - to.z);
        outPoint = from + (to - from) * t;
        outNormal = KvVector3(0.0f, 0.0f, 1.0f);
        outDistance = (outPoint - from).Length();
        return true;
    }
    bool mHasFloor = true;
    // Two units under the lower edge of a pane of height 2 centred on the origin, so its shards
    // fall a while before they land.
    float mFloor = -3.0f;
    int32_t mCasts = 0;
    int32_t mIgnored = 0;
};

// The expected log lines below spell this id out as "object 41"; change them together.
constexpr uint32_t kGcObject = 41;

std::unique_ptr<TsGlassPane> GcPane(const std::vector<std::array<float, 2>>& points,
                                    const std::vector<std::array<uint32_t, 3>>& front) {
    return std::make_unique<TsGlassPane>(points, front);
}

// Panes cracked on a clock of 20 ms frames, one room of the world and of the simulation, the
// sounds and the collision tests recorded.
class GlassCrackTest : public ::testing::Test {
protected:
    // Saves the three managers before replacing them, so TearDown can put them back for other
    // tests.
    void SetUp() override {
        InitFastSqrtTables();
        mPrevious = {gIOruStateMgr, gIOruSoundMgr, gIOruSimulationMgr};
        gIOruStateMgr = &mState;
        gIOruSoundMgr = &mSound;
        gIOruSimulationMgr = &mSimulation;
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        // The coarsest cut and the shortest life, 10 seconds, unless a test raises the detail
        // before it creates its crack.
        mState.mOptions.mParticleDetail = 0;
        gKvClock = &mClock;
        mClock.Update();
        // Moves the clock alone, 500 x 0.02 = 10 seconds, so cracks start at a game time well past
        // zero.
        Run(500);
        gKvWorldScene = &mWorld;
        mRoom = mWorld.CreateRoom();
        mSimRoom = new KvSimRoom();
        // Room 0 is the id that the sound checks expect. The link to mRoom below joins the world's
        // room to the simulation's.
        mSimRoom->mId = 0;
        mSimRoom->mRenderRoom = mRoom;
        mSimScene.mRooms.Add(mSimRoom);
        gKvSimScene = &mSimScene;
    }
    // The globals point at members of this fixture, which die after this call, so none may be left
    // pointing at them. The managers get their earlier values back; the clock, the scenes and the
    // material maker go to null.
    void TearDown() override {
        gKvSimScene = nullptr;
        gKvWorldScene = nullptr;
        gKvClock = nullptr;
        gKvMakeSceneMaterial = nullptr;
        gIOruStateMgr = mPrevious.state;
        gIOruSoundMgr = mPrevious.sound;
        gIOruSimulationMgr = mPrevious.simulation;
    }
    // Frames of 20 ms, each crack updated after the clock.
    void Run(int frames, const std::vector<GlassCrack*>& cracks = {}) {
        // With no cracks given, only the time passes. Cracks given together see the same frames,
        // which lets two of them be compared afterwards.
        for (int i = 0; i < frames; ++i) {
            mTime.AdvanceMs(20);
            mClock.Update();
            for (GlassCrack* crack : cracks) {
                crack->Update();
            }
        }
    }
    float Now() const { return mClock.GetGameTime(); }
    // A hit at pane point (y, z), the shot along -x.
    std::unique_ptr<GlassCrack> Hit(TsGlassPane& pane, float y, float z, float hole = 0.0f) {
        // A blast scale of 0 makes this a hit and not a blast, and a `hole` of 0 takes the default
        // radius of 0.12. A pane that cannot be cut gives null, which the callers test for.
        auto crack = std::make_unique<GlassCrack>();
        const KvVector3 point(0.0f, y, z);
        const KvVector3 direction(-1.0f, 0.0f, 0.0f);
        if (!crack->Create(kGcObject, pane.mPane, mRoom, 0.0f, hole, &point, &direction)) {
            return nullptr;
        }
        return crack;
    }
    static int32_t Falling(GlassCrack& crack) {
        int32_t n = 0;
        for (uint32_t i = 0; i < crack.GetShardCount(); ++i) {
            n += crack.GetShard(i).mFalling;
        }
        return n;
    }
    // The saved form serves as the comparison of two cracks: equal bytes mean equal saved state.
    static std::vector<uint8_t> Bytes(const GlassCrack& crack) {
        KvBinaryWriter out;
        crack.Write(out);
        return out.Bytes();
    }

    struct {
        IOruStateMgr* state;
        IOruSoundMgr* sound;
        IOruSimulationMgr* simulation;
    } mPrevious{};
    GcState mState;
    GcSound mSound;
    GcFloor mSimulation;
    TsFakeTimeSource mTime{5000000000ull};
    KvClock mClock;
    KvWorldScene mWorld;
    KvWorldRoom* mRoom = nullptr;
    KvSimScene mSimScene;
    KvSimRoom* mSimRoom = nullptr;
};

// The area the shards of the mesh cover: the pane's, when the fan and its halvings tile it.
float ShardArea(const GlassCrack& crack) {
    const KvEffectMesh& mesh = *crack.GetMesh();
    float area = 0.0f;
    for (uint32_t t = 0; t < crack.GetShardCount(); ++t) {
        // Shards share no vertices: shard t owns vertices 3t to 3t + 2. Half the length of the
        // cross product of two sides is the triangle's area.
        const KvVector3 a = mesh.mVertices[3 * t].mPosition;
        const KvVector3 b = mesh.mVertices[3 * t + 1].mPosition;
        const KvVector3 c = mesh.mVertices[3 * t + 2].mPosition;
        area += 0.5f * KvVector3::Cross(b - a, c - a).Length();
    }
    return area;
}

// Each outline corner gives one fan triangle, and each further halving doubles its shards. Area 8
// at detail 0 gives 4 x 16 = 64, area 2 gives 4 x 8 = 32, and each step of detail doubles the
// count. Eight corners at detail 2 would give 8 x 64 = 512, over the cap of 400, so one halving
// less leaves 256.
TEST_F(GlassCrackTest, APaneCutsIntoShardsByItsOutlineItsAreaAndTheDetail) {
    struct Row {
        const char* name;
        std::function<std::unique_ptr<TsGlassPane>()> pane;
        int32_t detail;
        bool builds;
        uint32_t corners;
        uint32_t shards;
        float lifetime;
    };
    const Row rows[] = {
        {"two triangles a face, area 8", [] { return TsGlassPane::Rectangle(4.0f, 2.0f); }, 0, true, 4, 64,
         10.0f},
        {"area 2.0 exactly", [] { return TsGlassPane::Rectangle(2.0f, 1.0f); }, 0, true, 4, 32, 10.0f},
        {"detail 1", [] { return TsGlassPane::Rectangle(4.0f, 2.0f); }, 1, true, 4, 128, 20.0f},
        {"detail 2", [] { return TsGlassPane::Rectangle(4.0f, 2.0f); }, 2, true, 4, 256, 30.0f},
        {"eight corners at detail 2 are lowered to 256", [] { return TsGlassPane::Regular(8, 1.0f); }, 2,
         true, 8, 256, 30.0f},
        {"a corner on a straight edge merges away",
         [] {
             // Point 1 at (0, -1) lies on the straight line from (-2, -1) to (2, -1), so five
             // points leave four corners and the count matches the plain rectangle of the same
             // size.
             return GcPane({{-2, -1}, {0, -1}, {2, -1}, {2, 1}, {-2, 1}}, {{4, 0, 1}, {4, 1, 3}, {1, 2, 3}});
         },
         0, true, 4, 64, 10.0f},
        {"every front edge shared",
         [] {
             // The same triangle twice: each edge belongs to two triangles, so none is left to
             // form the outline.
             return GcPane({{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}, {0, 1, 2}});
         },
         0, false, 0, 0, 10.0f},
        {"an arrowhead has no convex order",
         [] {
             // The corner (5, 3) turns inward: arriving from (2, 4) by (3, -1) and leaving to (8,
             // 0) by (3, -3) gives a cross product of -9 + 3 = -6, while the other four corners
             // give positive ones.
             return TsGlassPane::Fan({{5, 3}, {8, 0}, {5, 8}, {1, 5}, {2, 4}});
         },
         0, false, 0, 0, 10.0f},
        {"more corners than the outline holds", [] { return TsGlassPane::Regular(65, 3.0f); }, 0, false, 0, 0,
         10.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must come before Hit, because the number of shards is settled when the crack is created.
        mState.mOptions.mParticleDetail = row.detail;
        auto pane = row.pane();
        TsLogCapture log;
        std::unique_ptr<GlassCrack> crack = Hit(*pane, 0.1f, 0.1f);
        ASSERT_EQ(crack != nullptr, row.builds);
        if (!crack) {
            continue;
        }
        EXPECT_EQ(crack->GetOutlineCount(), row.corners);
        EXPECT_EQ(crack->GetShardCount(), row.shards);
        EXPECT_EQ(crack->GetMesh()->mTriangleCount, row.shards);
        EXPECT_EQ(crack->GetMesh()->GetLiveCount(), row.shards);
        EXPECT_EQ(crack->mLifetime, row.lifetime);
        // The fade takes the last five seconds whatever the lifetime: at detail 2 it begins 25
        // seconds after the start.
        EXPECT_FLOAT_EQ(crack->mFadeStart, crack->mStartTime + row.lifetime - 5.0f);
        EXPECT_EQ(crack->mActive, 1);
        EXPECT_EQ(crack->mIntact, 1);
        EXPECT_EQ(crack->mShattered, 0);
        ASSERT_EQ(crack->GetImpactCount(), 1u);
        std::vector<KvVector3> outline;
        for (uint32_t i = 0; i < crack->GetOutlineCount(); ++i) {
            outline.push_back(crack->GetOutlinePoint(i));
        }
        // The count alone would miss shards that overlap or leave gaps of unequal size; the summed
        // area must equal that of the outline to within 0.001.
        EXPECT_NEAR(ShardArea(*crack), PolygonArea(static_cast<int>(outline.size()), outline.data()), 1e-3f)
            << "the shards tile the pane";
    }
}

// 65 corners is one past kMaxOutlineCorners. The message holds the object id, the count and the
// cap, so it changes with those constants.
TEST_F(GlassCrackTest, ThePaneTooManyCornersForTheOutlineSaysSo) {
    auto pane = TsGlassPane::Regular(65, 3.0f);
    TsLogCapture log;
    EXPECT_EQ(Hit(*pane, 0.0f, 0.0f), nullptr);
    EXPECT_TRUE(
        log.Contains("GlassCrack::Create: the pane of object 41 has 65 outline corners, more than 64; "
                     "it does not crack"))
        << log.Text();
}

// On this 4 x 2 pane the pane coordinates are half the position: (0.5, 0.25) gives (0.25, 0.125).
// The point (5, 5) lies in no triangle of the pane, and the coordinates stay (0, 0).
TEST_F(GlassCrackTest, TheHitTakesThePaneCoordinatesOfTheFanTriangleItLiesIn) {
    struct Row {
        float y, z;
        float u, v;
    } const rows[] = {{0.5f, 0.25f, 0.25f, 0.125f}, {-1.5f, -0.5f, -0.75f, -0.25f}, {5.0f, 5.0f, 0.0f, 0.0f}};
    for (const Row& row : rows) {
        auto pane = TsGlassPane::Rectangle(4.0f, 2.0f);
        std::unique_ptr<GlassCrack> crack = Hit(*pane, row.y, row.z);
        ASSERT_NE(crack, nullptr);
        EXPECT_NEAR(crack->GetHitPaneCoords()[0], row.u, 1e-5f) << row.y << ", " << row.z;
        EXPECT_NEAR(crack->GetHitPaneCoords()[1], row.v, 1e-5f) << row.y << ", " << row.z;
    }
}

// Area 1 at detail 2 gives 4 x 32 = 128 shards. Both rounds must free some of them but not all, or
// the radius test would prove nothing.
TEST_F(GlassCrackTest, AHitFreesTheShardsWithinItsHoleAlongTheShot) {
    // Fine shards on a small pane at the highest detail, so the default hole frees a few.
    for (const float hole : {0.0f, 0.3f}) {
        SCOPED_TRACE(hole);
        mState.mOptions.mParticleDetail = 2;
        auto pane = TsGlassPane::Rectangle(1.0f, 1.0f);
        pane->mNode.mLocalPosition = KvVector3(3.0f, 1.0f, 2.0f);
        pane->mNode.UpdateTransform();
        mSound.mShots.clear();
        std::unique_ptr<GlassCrack> crack = Hit(*pane, 0.3f, 0.2f, hole);
        ASSERT_NE(crack, nullptr);
        // The pane is moved but not turned, so the hit at (0, 0.3, 0.2) lands at (3, 1 + 0.3, 2 +
        // 0.2) in the world.
        const KvVector3 world(3.0f, 1.3f, 2.2f);
        // Squared radii: the default hole of 0.12 gives 0.0144. A shard counts as hit by its
        // centre, with the border included.
        const float r2 = hole == 0.0f ? 0.0144f : hole * hole;
        EXPECT_NEAR((crack->GetImpact(0).mWorldPoint - world).Length(), 0.0f, 1e-5f);
        int32_t within = 0;
        for (uint32_t i = 0; i < crack->GetShardCount(); ++i) {
            const GlassShard& shard = crack->GetShard(i);
            const bool near = (shard.mCentre - world).LengthSquared() <= r2;
            within += near;
            EXPECT_EQ(shard.mFalling, near ? 1 : 0) << i;
            if (near) {
                // The shot runs along -x, so a freed shard has no speed along y and between 2 and
                // 4 units a second along the shot.
                EXPECT_EQ(shard.mVelocity.y, 0.0f);
                EXPECT_GE(-shard.mVelocity.x, 2.0f);
                EXPECT_LE(-shard.mVelocity.x, 4.0f);
            }
            EXPECT_EQ(shard.mRoom, mRoom);
            EXPECT_LE(shard.mLastTestTime, crack->mStartTime);
            // The last test times are spread over the 0.15 seconds before the start, so the
            // shards' later collision tests do not all fall in one frame.
            EXPECT_GT(shard.mLastTestTime, crack->mStartTime - 0.15f);
        }
        EXPECT_GT(within, 0);
        EXPECT_LT(within, 128);
        // Comparing the whole list also proves that one hit makes one sound, however many shards
        // it frees.
        EXPECT_EQ(mSound.mShots, std::vector<std::string>{"a_glasshit.wav room 0 volume 0.100000"});
    }
}

// A blast records no impact, as there is no hole to grow: every shard already falls, and the pane
// counts as shattered and no longer intact. The shot's direction is null, since the throw follows
// from the blast's centre alone.
TEST_F(GlassCrackTest, ABlastThrowsEveryShardAwayAndLeavesTheCrackShattered) {
    auto pane = TsGlassPane::Rectangle(4.0f, 2.0f);
    auto crack = std::make_unique<GlassCrack>();
    const KvVector3 blast(-2.0f, 0.0f, 0.0f);
    ASSERT_TRUE(crack->Create(kGcObject, pane->mPane, mRoom, 2.0f, 0.0f, &blast, nullptr));
    EXPECT_EQ(crack->mShattered, 1);
    EXPECT_EQ(crack->mIntact, 0);
    EXPECT_EQ(crack->GetImpactCount(), 0u);
    for (uint32_t i = 0; i < crack->GetShardCount(); ++i) {
        const GlassShard& shard = crack->GetShard(i);
        EXPECT_EQ(shard.mFalling, 1);
        const KvVector3 away = shard.mCentre - blast;
        const float speed = shard.mVelocity.Length();
        EXPECT_GE(speed, 9.9f);
        EXPECT_LE(speed, 20.1f);
        // The cosine between the velocity and the line from the blast to the shard must exceed
        // 0.999, which allows about 2.5 degrees.
        EXPECT_GT(KvVector3::Dot(away, shard.mVelocity), 0.999f * away.Length() * speed);
    }
}

// With every edge of the same length, p0-p1 goes first: the first half of a tall fan triangle
// then lies under the middle of its long side from the bottom corner, not beside the hit.
TEST_F(GlassCrackTest, EqualEdgesHalveTheFirstEdgeFirst) {
    auto pane = TsGlassPane::Rectangle(0.2f, 4.0f);
    std::unique_ptr<GlassCrack> crack = Hit(*pane, 0.0f, 0.0f);
    ASSERT_NE(crack, nullptr);
    // Area 0.8: depth 2, eight shards a fan triangle; the first fan triangle is the bottom edge
    // and the hit.
    ASSERT_EQ(crack->GetShardCount(), 32u);
    // The shards of one half are emitted before those of the other. The first half has its corners
    // at heights -2, -2 and -1, so each of its four centres lies under -1.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_LT(crack->GetShard(i).mLocalCentre.z, -1.0f) << i;
    }
    // Starts at the height of the pane's lower edge, below the centre of any shard.
    float highest = -2.0f;
    for (uint32_t i = 4; i < 8; ++i) {
        highest = std::max(highest, crack->GetShard(i).mLocalCentre.z);
    }
    EXPECT_GT(highest, -1.0f) << "the second half reaches up to the hit";
}

TEST_F(GlassCrackTest, ACrackBreaksApartFromASecondAfterTheHitAtTwoUnitsASecond) {
    auto pane = TsGlassPane::Rectangle(4.0f, 2.0f);
    std::unique_ptr<GlassCrack> crack = Hit(*pane, 0.0f, 0.0f);
    ASSERT_NE(crack, nullptr);
    const int32_t first = Falling(*crack);
    // 49 steps make 0.98 seconds, just short of the break; the single step further down completes
    // the second.
    Run(49, {crack.get()});
    EXPECT_EQ(crack->mShattered, 0);
    EXPECT_EQ(Falling(*crack), first);
    EXPECT_TRUE(mSound.mBreaks.empty());
    Run(1, {crack.get()});
    EXPECT_EQ(crack->mShattered, 1);
    EXPECT_EQ(mSound.mBreaks, std::vector<uint16_t>{0});
    EXPECT_EQ(crack->GetImpact(0).mRadius, 0.0f) << "the growth starts with the next frame";
    for (int frame = 0; frame < 25; ++frame) {
        Run(1, {crack.get()});
        const GlassImpact& impact = crack->GetImpact(0);
        // Two units a second over 0.02 seconds add 0.04 a frame, so the hole reaches a radius of 1
        // after these 25 frames.
        EXPECT_NEAR(impact.mRadius, 0.04f * static_cast<float>(frame + 1), 1e-4f);
        for (uint32_t i = 0; i < crack->GetShardCount(); ++i) {
            const GlassShard& shard = crack->GetShard(i);
            const float d2 = (shard.mCentre - impact.mWorldPoint).LengthSquared();
            // Only held shards can be checked against the hole, since the falling ones have
            // already moved from where it reached them.
            if (!shard.mFalling) {
                EXPECT_GT(d2, impact.mRadius * impact.mRadius) << "frame " << frame << " shard " << i;
            }
        }
    }
    EXPECT_GT(Falling(*crack), first);
    EXPECT_LT(Falling(*crack), 64);
    EXPECT_EQ(crack->mIntact, 1);
    // 85 frames of growth give a radius of 3.4, more than the 2.24 from the centre to a corner, so
    // no shard can still be held.
    Run(60, {crack.get()});
    EXPECT_EQ(Falling(*crack), 64);
    EXPECT_EQ(crack->mIntact, 0);
}

// Covers three ways for a hit to be ignored: too near an earlier one, meant for another object, or
// on a pane that has fallen.
TEST_F(GlassCrackTest, ALaterHitNearAnEarlierOneIsIgnoredAndAFallenPaneTakesNoHits) {
    OruEffectsMgr effects;
    effects.LoadResources();
    auto pane = TsGlassPane::Rectangle(4.0f, 2.0f);
    const KvVector3 shot(-1.0f, 0.0f, 0.0f);
    effects.CreateGlassCrack(&pane->mNode, kGcObject, mRoom, 0.0f, 0.1f, KvVector3(0.0f, -1.0f, 0.0f), shot);
    ASSERT_EQ(effects.GetGlassCracks().size(), 1u);
    GlassCrack& crack = *effects.GetGlassCracks().front();
    EXPECT_TRUE(effects.IsGlassIntact(kGcObject));
    EXPECT_FALSE(effects.IsGlassIntact(kGcObject + 1));
    const int32_t first = Falling(crack);
    // 0.05 squared away: the same hole.
    effects.AddGlassHit(kGcObject, KvVector3(0.0f, -0.8f, 0.1f), shot, 0.1f);
    EXPECT_EQ(crack.GetImpactCount(), 1u);
    EXPECT_EQ(Falling(crack), first);
    effects.AddGlassHit(kGcObject, KvVector3(0.0f, 1.0f, 0.0f), shot, 0.3f);
    ASSERT_EQ(crack.GetImpactCount(), 2u);
    EXPECT_GT(Falling(crack), first);
    effects.AddGlassHit(kGcObject + 1, KvVector3(0.0f, 1.5f, 0.0f), shot, 0.3f);
    EXPECT_EQ(crack.GetImpactCount(), 2u);
    // The limit of 150 frames, 3 seconds, ends the loop even if the pane never falls; the check
    // after it then fails.
    for (int frame = 0; frame < 150 && effects.IsGlassIntact(kGcObject); ++frame) {
        mTime.AdvanceMs(20);
        mClock.Update();
        effects.Update(nullptr);
    }
    EXPECT_FALSE(effects.IsGlassIntact(kGcObject));
    EXPECT_EQ(Falling(crack), 64);
    // This point is 0.81 + 0.81 = 1.62 squared away from the nearest earlier hit, so nearness
    // cannot be what refuses it.
    effects.AddGlassHit(kGcObject, KvVector3(0.0f, 1.9f, 0.9f), shot, 0.3f);
    EXPECT_EQ(crack.GetImpactCount(), 2u);
}

TEST_F(GlassCrackTest, MovingThePaneCarriesTheHeldShardsAndTheImpactsButNotTheFallingOnes) {
    auto pane = TsGlassPane::Rectangle(4.0f, 2.0f);
    std::unique_ptr<GlassCrack> crack = Hit(*pane, 0.0f, 0.0f, 0.5f);
    ASSERT_NE(crack, nullptr);
    Run(1, {crack.get()});
    std::vector<KvVector3> before;
    for (uint32_t i = 0; i < crack->GetShardCount(); ++i) {
        before.push_back(crack->GetShard(i).mCentre);
    }
    pane->mNode.mLocalPosition = KvVector3(0.0f, 0.0f, 1.0f);
    pane->mNode.UpdateTransform();
    Run(1, {crack.get()});
    EXPECT_NEAR((crack->GetImpact(0).mWorldPoint - KvVector3(0.0f, 0.0f, 1.0f)).Length(), 0.0f, 1e-5f);
    for (uint32_t i = 0; i < crack->GetShardCount(); ++i) {
        const GlassShard& shard = crack->GetShard(i);
        const KvVector3 moved = shard.mCentre - before[i];
        if (shard.mFalling) {
            EXPECT_LT(std::fabs(moved.z), 0.1f) << i;
        } else {
            EXPECT_NEAR(moved.z, 1.0f, 1e-5f) << i;
            EXPECT_NEAR(moved.x, 0.0f, 1e-5f) << i;
            // For a held shard the start of the next swept test moves along with the pane;
            // otherwise that sweep would cover the pane's own movement too.
            EXPECT_EQ(shard.mPreviousCentre.z, shard.mCentre.z) << i;
        }
    }
}

// With a lifetime of 10 seconds the fade starts at 5. Frame 200 is at 4 seconds with alpha 1,
// frame 250 at 5 seconds still with 1, and frame 375 at 7.5 seconds with 1 - 2.5 / 5 = 0.5.
TEST_F(GlassCrackTest, ACrackFadesFromHalfwayAndEndsAtItsLifetime) {
    OruEffectsMgr effects;
    effects.LoadResources();
    auto pane = TsGlassPane::Rectangle(4.0f, 2.0f);
    effects.CreateGlassCrack(&pane->mNode, kGcObject, mRoom, 0.0f, 0.1f, KvVector3(),
                             KvVector3(-1.0f, 0.0f, 0.0f));
    ASSERT_EQ(effects.GetGlassCracks().size(), 1u);
    const float start = effects.GetGlassCracks().front()->mStartTime;
    EXPECT_EQ(effects.GetGlassCracks().front()->mFadeStart, start + 5.0f);
    int frames = 0;
    // The alpha every corner is drawn with, at the frames it is asked for.
    std::vector<std::pair<int, float>> alphas;
    // The manager drops the crack once its life is over, so the list is tested again after each
    // update before its front is used. The limit of 1000 frames is twice the expected life.
    while (!effects.GetGlassCracks().empty() && frames < 1000) {
        mTime.AdvanceMs(20);
        mClock.Update();
        effects.Update(nullptr);
        ++frames;
        if (!effects.GetGlassCracks().empty() && (frames == 200 || frames == 250 || frames == 375)) {
            GlassCrack& crack = *effects.GetGlassCracks().front();
            crack.Draw(nullptr);
            alphas.emplace_back(frames, crack.GetMesh()->GetColor(0)->a);
        }
    }
    EXPECT_EQ(frames, 500) << "gone at ten seconds";
    ASSERT_EQ(alphas.size(), 3u);
    EXPECT_EQ(alphas[0].second, 1.0f);
    EXPECT_NEAR(alphas[1].second, 1.0f, 1e-4f) << "the fade starts at five seconds";
    EXPECT_NEAR(alphas[2].second, 0.5f, 1e-4f);
}

TEST_F(GlassCrackTest, FallingShardsTestTheirWayAtMostEveryFifteenHundredthsAndComeToRest) {
    auto pane = TsGlassPane::Rectangle(4.0f, 2.0f);
    auto crack = std::make_unique<GlassCrack>();
    const KvVector3 blast(-0.5f, 0.0f, 0.0f);
    ASSERT_TRUE(crack->Create(kGcObject, pane->mPane, mRoom, 0.5f, 0.0f, &blast, nullptr));
    Run(1, {crack.get()});
    EXPECT_GT(mSimulation.mCasts, 0);
    // One frame of 0.02 seconds covers 2 / 15 of the 0.15 seconds over which the first tests are
    // spread: 64 x 2 / 15 is 8, plus one for rounding.
    EXPECT_LE(mSimulation.mCasts, 64 * 2 / 15 + 1) << "the first tests spread over 0.15 s";
    // The rays leave out the pane's own object, so a shard does not strike the pane it came from.
    EXPECT_EQ(mSimulation.mIgnored, static_cast<int32_t>(kGcObject));
    Run(49, {crack.get()});
    // 0.15 seconds are 7.5 frames, so a shard's next test comes on the eighth. The first 50 frames
    // then hold six or seven tests a shard, between 384 and 448 in all.
    EXPECT_LE(mSimulation.mCasts, 64 * 7);
    EXPECT_GE(mSimulation.mCasts, 64 * 6);
    Run(250, {crack.get()});
    for (uint32_t i = 0; i < crack->GetShardCount(); ++i) {
        const GlassShard& shard = crack->GetShard(i);
        EXPECT_EQ(shard.mLanded, 1) << i;
        // A shard at rest lies 0.01 above the floor and not in it.
        EXPECT_NEAR(shard.mCentre.z, mSimulation.mFloor + 0.01f, 1e-4f) << i;
    }
}

// ---- the saved crack ----

TEST_F(GlassCrackTest, TheStreamHoldsTheFieldsInOrderWithShardsOf114AndImpactsOf28Bytes) {
    auto pane = TsGlassPane::Rectangle(2.0f, 1.0f);
    pane->mNode.mLocalPosition = KvVector3(1.0f, 2.0f, 3.0f);
    pane->mNode.UpdateTransform();
    std::unique_ptr<GlassCrack> crack = Hit(*pane, 0.25f, 0.0f, 0.3f);
    ASSERT_NE(crack, nullptr);
    const std::vector<uint8_t> bytes = Bytes(*crack);
    // The mesh's block is taken from its own writer, so this test fixes where the block stands and
    // leaves its layout open.
    KvBinaryWriter mesh;
    crack->GetMesh()->Write(mesh);
    TsBytes head;
    head.U8(0).U8(1).U32(kGcObject).F32(crack->mStartTime).F32(10.0f).F32(crack->mStartTime + 5.0f);
    head.F32(1.0f).F32(2.0f).F32(3.0f);
    for (const float m : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}) {
        head.F32(m);
    }
    head.F32(1.0f).U32(7);
    std::vector<uint8_t> expected = head.Bytes();
    expected.insert(expected.end(), mesh.Bytes().begin(), mesh.Bytes().end());
    TsBytes outline;
    outline.U32(4);
    for (uint32_t i = 0; i < 4; ++i) {
        const KvVector3& p = crack->GetOutlinePoint(i);
        outline.F32(p.x).F32(p.y).F32(p.z);
    }
    outline.U32(32);
    const GlassShard& s = crack->GetShard(0);
    TsBytes shard;
    // The last test time comes before the previous centre here, unlike in the struct. The sizes
    // add up to 6 for the flags and time, 36 for three vectors, 36 for the matrix, 20 for the
    // spin, 12 for the velocity and 4 for the room: 114.
    shard.U8(s.mFalling).U8(0).F32(s.mLastTestTime);
    for (const KvVector3* v : {&s.mPreviousCentre, &s.mLocalCentre, &s.mCentre}) {
        shard.F32(v->x).F32(v->y).F32(v->z);
    }
    for (const float m : s.mOrientation.m) {
        shard.F32(m);
    }
    shard.F32(s.mSpinAxis.x).F32(s.mSpinAxis.y).F32(s.mSpinAxis.z).F32(s.mSpinAngle).F32(s.mSpinSpeed);
    shard.F32(s.mVelocity.x).F32(s.mVelocity.y).F32(s.mVelocity.z).U32(0);
    ASSERT_EQ(shard.Bytes().size(), 114u);
    expected.insert(expected.end(), outline.Bytes().begin(), outline.Bytes().end());
    expected.insert(expected.end(), shard.Bytes().begin(), shard.Bytes().end());
    // The expected bytes already hold the first of the 32 shards, so 31 more follow, then the
    // impact count and one impact. Checking the size first keeps the comparisons below within the
    // buffer.
    ASSERT_EQ(bytes.size(), expected.size() + 31 * 114 + 4 + 28);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
    TsBytes impact;
    // In the stream an impact is its local point, its world point and then its radius, while the
    // struct begins with the world point.
    impact.U32(1).F32(0.0f).F32(0.25f).F32(0.0f).F32(1.0f).F32(2.25f).F32(3.0f).F32(0.0f);
    EXPECT_TRUE(std::equal(impact.Bytes().begin(), impact.Bytes().end(), bytes.end() - 32));
}

TEST_F(GlassCrackTest, ACrackReadBackGoesOnWhereItStood) {
    // No ray hits anything, so the shards stay in flight and keep changing while the two cracks
    // are compared.
    mSimulation.mHasFloor = false;
    EffectManager owners;
    auto pane = TsGlassPane::Rectangle(4.0f, 2.0f);
    // The pane must be known to the owners before Read, which looks it up there to reattach the
    // crack.
    owners.AddOwner(&pane->mNode);
    std::unique_ptr<GlassCrack> crack = Hit(*pane, 0.5f, 0.2f, 0.2f);
    ASSERT_NE(crack, nullptr);
    crack->AddHit(KvVector3(0.0f, -1.0f, -0.5f), KvVector3(-1.0f, 0.0f, 0.0f), 0.1f);
    // 1.2 seconds, past the break, so the save is taken while the holes are growing and shards are
    // in the air.
    Run(60, {crack.get()});
    ASSERT_EQ(crack->mShattered, 1);
    const std::vector<uint8_t> bytes = Bytes(*crack);
    GlassCrack back;
    KvBinaryReader in(bytes.data(), bytes.size(), "crack");
    ASSERT_TRUE(back.Read(in, owners));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.mActive, 1);
    EXPECT_EQ(back.mOwner, &pane->mNode);
    EXPECT_EQ(Bytes(back), bytes);
    EXPECT_EQ(back.GetImpact(1).mRadius, crack->GetImpact(1).mRadius);
    // Both cracks go through the same 40 frames. Equal bytes afterwards show that nothing that
    // steers the motion was lost in the save.
    Run(40, {crack.get(), &back});
    EXPECT_EQ(Bytes(back), Bytes(*crack));
    EXPECT_GT(back.GetImpact(0).mRadius, 1.0f);
    // `owners` outlives the pane, as it was declared first, so the node is taken out while it
    // still exists.
    owners.RemoveOwner(&pane->mNode);
}

TEST_F(GlassCrackTest, ADamagedCrackFailsTheLoadAndOneWithoutItsPaneIsDropped) {
    EffectManager owners;
    auto pane = TsGlassPane::Rectangle(2.0f, 1.0f);
    owners.AddOwner(&pane->mNode);
    std::unique_ptr<GlassCrack> crack = Hit(*pane, 0.0f, 0.0f);
    ASSERT_NE(crack, nullptr);
    const std::vector<uint8_t> bytes = Bytes(*crack);
    // Counted back from the end, because the mesh block in front has a size of its own. The tail
    // is 32 bytes of impacts, 4 + 32 x 114 of shards and 4 + 4 x 12 of outline.
    const size_t outlineAt = bytes.size() - 4 - 28 - 4 - 32 * 114 - 4 * 12 - 4;
    const size_t shardsAt = outlineAt + 4 + 4 * 12;
    const size_t impactsAt = bytes.size() - 4 - 28;
    // Returns a copy with one 32-bit count overwritten, lowest byte first, so each row starts from
    // a good save.
    const auto patched = [&bytes](size_t at, uint32_t value) {
        std::vector<uint8_t> b = bytes;
        for (int k = 0; k < 4; ++k) {
            b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(value >> (8 * k));
        }
        return b;
    };
    std::vector<uint8_t> manyShards = patched(shardsAt, 401);
    // Adds room for 400 more shards, so the bytes would suffice for 401 and the cap alone refuses
    // the record. The outline of 65 works alike: 65 x 12 = 780 bytes are there. By contrast, 33
    // shards need 3762 bytes and 3680 are left.
    manyShards.resize(manyShards.size() + 400 * 114);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string line;
    } const rows[] = {
        {"outline past the corners the outline holds", patched(outlineAt, 65), "outline count 65"},
        {"shards past the cap", manyShards, "shard count 401"},
        {"shards past the bytes", patched(shardsAt, 33), "shard count 33"},
        {"impacts past the bytes", patched(impactsAt, 2), "impact count 2"},
        {"short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), "impact count 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TsLogCapture log;
        GlassCrack back;
        KvBinaryReader in(row.bytes.data(), row.bytes.size(), "damaged.sav");
        EXPECT_FALSE(back.Read(in, owners));
        EXPECT_FALSE(in.Ok());
        EXPECT_TRUE(log.Contains("GlassCrack::Read: " + row.line + " in [damaged.sav] at offset"))
            << log.Text();
    }
    // Each proper prefix tried must fail, the empty one included. 97 shares no factor with the 114
    // bytes of a shard, so the cuts fall at different places within the records.
    for (size_t size = 0; size < bytes.size(); size += 97) {
        GlassCrack back;
        KvBinaryReader in(bytes.data(), size, "cut.sav");
        TsLogCapture log;
        EXPECT_FALSE(back.Read(in, owners)) << size;
    }
    // The same undamaged bytes now name a pane that is gone. Read still succeeds, so the rest of a
    // load can go on, but it leaves the crack inactive and logs exactly one line.
    owners.RemoveOwner(&pane->mNode);
    TsLogCapture log;
    GlassCrack orphan;
    KvBinaryReader in(bytes.data(), bytes.size(), "moved.sav");
    EXPECT_TRUE(orphan.Read(in, owners));
    EXPECT_EQ(orphan.mActive, 0);
    EXPECT_EQ(log.Messages().size(), 1u);
    EXPECT_TRUE(log.Contains("GlassCrack::Read: the pane of the crack of object 41 (owner 7) is not in the "
                             "scene; the crack is dropped"))
        << log.Text();
}

} // namespace
