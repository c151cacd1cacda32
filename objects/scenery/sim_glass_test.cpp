/*
 * Checks a breakable pane from set-up to removal: its collision kind and bullet values, its single
 * shatter, the size of its shards, its retirement and its saved form. A test builds a pane with
 * MakePane, hits it by a shot or a blast, and calls ApplyReports before it looks at the outcome.
 * Results are read from the fixture's recorded effects, script calls and messages. The pane counts
 * its shards as falling for as long as mEffects.mShatterRunning is set, so a test clears that flag
 * to let the next Update retire it.
 */
#include <vector>

#include "data/files/explosion_data.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/scenery/sim_glass.h"
#include "simulation/awareness/awareness_mgr.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/objects/sim_dynamic_test_fixture.h"
#include "world/rooms/sim_portal.h"

namespace {

class SimGlassTest : public SimDynamicTest {
protected:
    // Handlers are registered before Initialize runs, and the pane has had one Update when the
    // caller gets it. mObjectsMade owns the pane while mObjects keeps a plain pointer under the
    // id, so a test that makes several panes gives each its own id.
    SimGlass& MakePane(DynTestNode& node, int32_t id = 9) {
        auto pane = std::make_unique<SimGlass>();
        pane->SetId(id);
        pane->SetOwner(0);
        pane->RegisterHandlers();
        KvGameMessage* init = KvGameMessage::Create(kMsgID_InitTaggedObject);
        init->AddParam(KvVoidPtr::CreateWith(&mRoomObject));
        init->AddParam(KvVoidPtr::CreateWith(&node));
        init->AddParam(KvVoidPtr::CreateWith(nullptr));
        init->AddBool(true);
        pane->Initialize(init);
        init->RemoveRef();
        // Taken before the unique_ptr is moved; the move hands over the pointer and leaves the
        // pane where it is, so the reference stays good.
        SimGlass& made = *pane;
        mObjects.Add(id, pane.get());
        mObjectsMade.push_back(std::move(pane));
        made.Update();
        return made;
    }
    // A bullet of gun 1 through the pane, reported to this machine as to every other.
    void Shoot(SimGlass& pane) {
        float energy = 1.0f;
        pane.ApplyShotHit(nullptr, 1, 0, 5.0f, pane.GetWorldPosition(), {}, {}, {1.0f, 0.0f, 0.0f}, energy);
        ApplyReports(pane);
        // Drops the messages of the shot itself, so that Removals() afterwards counts just what
        // later frames post.
        mMessages.Clear();
    }
    size_t Removals() const { return mMessages.WithId(kMsgID_RemoveFromWorld).size(); }
};

std::vector<uint8_t> GlassBytes(const KvObject& object) {
    KvBinaryWriter out;
    object.Write(out);
    return out.Bytes();
}

TEST_F(SimGlassTest, APaneIsPolygonGlassThatLetsBulletsThroughWithLittleLoss) {
    // The node asks for a cylinder on purpose: the pane's forced kind has to win over the map's
    // text.
    DynTestNode node("pane<glass>", "collision3d=cylinder\r\n");
    SimGlass& pane = MakePane(node);
    EXPECT_EQ(pane.GetClassId(), 78);
    EXPECT_EQ(pane.GetState()->GetClassId(), 79);
    EXPECT_TRUE(pane.IsGlass());
    EXPECT_EQ(pane.mCollision3DKind, kCollisionPolygon) << "a pane is always tested by its faces";
    EXPECT_FLOAT_EQ(pane.mPenetrationResistance, 10.0f);
    EXPECT_FLOAT_EQ(pane.mEnergyLoss, 0.05f);

    // The property replaces both of the pane's own figures: resistance 10 becomes 100 and energy
    // loss 0.05 becomes 0.1.
    DynTestNode safety("safe<glass>", "penetrationType=safetyGlass\r\n");
    SimGlass& strong = MakePane(safety, 10);
    EXPECT_FLOAT_EQ(strong.mPenetrationResistance, 100.0f);
    EXPECT_FLOAT_EQ(strong.mEnergyLoss, 0.1f);
}

TEST_F(SimGlassTest, APaneShattersOnceAndLeavesItsPortals) {
    DynTestNode node("pane<glass>", "");
    SimGlass& pane = MakePane(node);
    KvSimPortal portal;
    // The link is made from both sides, because the shatter has to find the portal through the
    // pane and take the pane out of the portal's list.
    portal.AttachController(&pane);
    pane.AddPortal(&portal);
    const OruSimPortalControllerInfo& info = OruSimPortalControllerInfo::Instance();
    EXPECT_TRUE(info.IsGlass(&pane));
    EXPECT_FALSE(info.IsGlassBroken(&pane));

    Shoot(pane);
    ASSERT_EQ(mEffects.mShatters.size(), 1u) << mLog.Text();
    EXPECT_EQ(mEffects.mShatters[0].mObjectId, pane.GetId());
    // A bullet gives no blast scale, just the fixed kBulletSpread of 0.1.
    EXPECT_FLOAT_EQ(mEffects.mShatters[0].mScale, 0.0f);
    EXPECT_FLOAT_EQ(mEffects.mShatters[0].mSpread, 0.1f);
    EXPECT_TRUE(pane.IsDestroyed());
    EXPECT_TRUE(node.mHidden);
    EXPECT_EQ(portal.mControllers.GetCount(), 0);
    EXPECT_TRUE(info.IsGlassBroken(&pane));
    EXPECT_FLOAT_EQ(pane.mPenetrationResistance, 5.0f);
    EXPECT_EQ(mScript.mDestroyed, std::vector<int32_t>{pane.GetId()});

    // A second shatter, by a hit report or a blast, changes nothing; a bullet still meets the shards.
    pane.Shatter(SimDynamic::kHitExplosion, pane.GetWorldPosition(), {}, {});
    pane.ApplyDestruction(0, SimDynamic::kHitBullet | SimDynamic::kHitDestroys, nullptr, nullptr, nullptr);
    pane.ApplyDestruction(0, SimDynamic::kHitProjectile, nullptr, nullptr, nullptr);
    EXPECT_EQ(mEffects.mShatters.size(), 1u);
    // Of the three later hits, the bullet report alone reaches the shards; none of them starts a
    // new shatter or a second script call.
    EXPECT_EQ(mEffects.mShardHits, std::vector<int32_t>{pane.GetId()});
    EXPECT_EQ(mScript.mDestroyed.size(), 1u);
}

TEST_F(SimGlassTest, TheShardsAreSizedByTheBlastAndItsDistance) {
    // Radii come in pairs, near and far, and the far one halves the scale. For radius 12 the
    // change falls between 20 and 21, where 2 becomes 1; for radius 3 it falls between 5 and 6,
    // where 1 becomes 0.5.
    const struct {
        float radius;
        float distance;
        float scale;
    } cases[] = {
        {8.0f, 9.0f, 1.0f},   {8.0f, 11.0f, 0.5f}, {12.0f, 20.0f, 2.0f},
        {12.0f, 21.0f, 1.0f}, {3.0f, 5.0f, 1.0f},  {3.0f, 6.0f, 0.5f},
    };
    // Panes of earlier rounds stay in the fixture until the test ends, so the id moves on with
    // each round.
    int32_t id = 20;
    for (const auto& c : cases) {
        // Puts both inputs into one number: radius 12 at distance 21 is traced as 1221.
        SCOPED_TRACE(c.radius * 100.0f + c.distance);
        mEffects.mShatters.clear();
        DynTestNode node("pane<glass>", "");
        SimGlass& pane = MakePane(node, id++);
        ExplosionData blast;
        blast.mBlastRadius = c.radius;
        // All columns get the same figures, so the result does not hang on which one the blast
        // uses for a pane.
        for (auto& column : blast.mCombatCoefficients) {
            column[ExplosionData::kRowV0] = 100.0f;
            column[ExplosionData::kRowK1] = 1.0f;
        }
        // The origin lies as far along +X as the distance passed below, and the direction of -X
        // leads from it back to the pane, so the arguments agree with each other.
        const KvVector3 origin = pane.GetWorldPosition() + KvVector3(c.distance, 0.0f, 0.0f);
        pane.ApplyBlastDamage(nullptr, blast, 0, true, false, true, false, nullptr, c.distance, origin,
                              {-1.0f, 0.0f, 0.0f}, true);
        ApplyReports(pane);
        mMessages.Clear();
        ASSERT_EQ(mEffects.mShatters.size(), 1u) << mLog.Text();
        EXPECT_FLOAT_EQ(mEffects.mShatters[0].mScale, c.scale);
        EXPECT_FLOAT_EQ(mEffects.mShatters[0].mSpread, 0.0f);
    }
}

TEST_F(SimGlassTest, ThePaneLeavesTheWorldOnceItsShardsHaveFallen) {
    DynTestNode node("pane<glass>", "");
    SimGlass& pane = MakePane(node);
    Shoot(pane);
    // The effect still runs, so no number of frames may retire the pane yet.
    for (int frame = 0; frame < 3; ++frame) {
        pane.Update();
    }
    EXPECT_EQ(Removals(), 0u);
    EXPECT_EQ(pane.mCollision3DKind, kCollisionPolygon) << "the pane collides while its shards fall";

    mEffects.mShatterRunning = false;
    // Two frames after the end, yet one removal: the pane must not ask again while it waits to be
    // taken out.
    pane.Update();
    pane.Update();
    const auto removals = mMessages.WithId(kMsgID_RemoveFromWorld);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0]->Param(0)->GetLong(), pane.GetId());
    EXPECT_EQ(removals[0]->recipients, KvSlotBit(0)) << "group 1, mode 0";
    EXPECT_EQ(removals[0]->operation, "Post");
    EXPECT_EQ(pane.mCollision2DKind, kCollisionNone);
    EXPECT_EQ(pane.mCollision3DKind, kCollisionNone);

    // A mission restart makes it whole; nothing of the last shatter retires it again.
    pane.ResetForMission();
    pane.Update();
    EXPECT_FALSE(pane.IsDestroyed());
    EXPECT_FALSE(node.mHidden);
    EXPECT_FLOAT_EQ(pane.mPenetrationResistance, 10.0f);
    // The messages were not cleared, so this is still the removal from before the restart and no
    // new one has joined it.
    EXPECT_EQ(Removals(), 1u);
}

TEST_F(SimGlassTest, APaneSavedWhileItsShardsFallIsRetiredAfterLoading) {
    DynTestNode node("pane<glass>", "");
    SimGlass& pane = MakePane(node);
    const std::vector<uint8_t> intact = GlassBytes(pane);
    {
        KvBinaryWriter out;
        // The qualified call skips the pane's own override and gives the scenery record alone.
        pane.SimDynamic::Write(out);
        std::vector<uint8_t> expected = out.Bytes();
        expected.push_back(0);
        EXPECT_EQ(intact, expected) << "the scenery record, then the shatter byte";
    }
    Shoot(pane);
    const std::vector<uint8_t> bytes = GlassBytes(pane);
    ASSERT_EQ(bytes.size(), intact.size());
    EXPECT_EQ(bytes.back(), 1);

    DynTestNode other("pane<glass>", "");
    SimGlass& loaded = MakePane(other, 11);
    KvBinaryReader in(bytes.data(), bytes.size(), "glass.sav");
    loaded.Read(in);
    EXPECT_TRUE(in.Ok() && in.AtEnd()) << mLog.Text();
    EXPECT_TRUE(loaded.IsDestroyed());
    EXPECT_TRUE(other.mHidden);
    EXPECT_FLOAT_EQ(loaded.mPenetrationResistance, 5.0f);
    // Saving the loaded pane gives the same bytes, so the running shatter survives the round trip
    // as well.
    EXPECT_EQ(GlassBytes(loaded), bytes);
    mEffects.mShatterRunning = false;
    loaded.Update();
    EXPECT_EQ(Removals(), 1u);

    // Cut before the shatter byte: the load fails and the pane keeps its byte.
    DynTestNode third("pane<glass>", "");
    SimGlass& cut = MakePane(third, 12);
    // One byte short: the scenery record is whole and just the shatter byte is lacking.
    KvBinaryReader shortIn(bytes.data(), bytes.size() - 1, "glass.sav");
    cut.Read(shortIn);
    EXPECT_FALSE(shortIn.Ok());
    EXPECT_EQ(cut.mShatterRunning, 0);

    SimGlassState state;
    state.mFlags = 0x01;
    TsBytes stateBytes;
    // Five bytes in all, a 32-bit zero and the flags; the pane's state adds nothing of its own.
    stateBytes.U32(0).U8(0x01);
    EXPECT_EQ(GlassBytes(state), stateBytes.Bytes());
}

} // namespace
