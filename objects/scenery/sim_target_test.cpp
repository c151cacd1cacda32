/*
 * These tests take a target through raising, being hit and falling, and check its save form and
 * the refusal of raises from other senders. A hit takes two steps here, as in the game: Shoot or
 * Blast makes the target post a report, and ApplyReports then hands the recorded reports back to
 * it. Between the two the target still stands. Reports stay recorded until mMessages is cleared,
 * which some tests use to replay them.
 */
#include <vector>

#include "data/files/explosion_data.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/scenery/sim_target.h"
#include "testsupport/objects/sim_dynamic_test_fixture.h"

namespace {

class SimTargetTest : public SimDynamicTest {
protected:
    SimTarget& MakeTarget(DynTestNode& node, int32_t id = 11) {
        SimTarget& made = Make<SimTarget>(node, id);
        made.Update();
        return made;
    }
    // With the defaults the raise counts as local and is accepted; a sender together with network
    // = true puts it through the server check.
    void SendRaise(const SimTarget& target, int8_t sender = 0, bool network = false) {
        KvGameMessage* raise = KvGameMessage::Create(kMsgID_RaiseTarget);
        raise->AddLong(target.GetId());
        raise->SetFromNetwork(network);
        raise->SetSender(sender);
        mObjects.Deliver(raise);
        raise->RemoveRef();
    }
    // Returns the energy the bullet has left of 1: still 1 when it passes a lowered target, 0 when
    // a raised one stops it.
    float Shoot(SimTarget& target) {
        float energy = 1.0f;
        target.ApplyShotHit(nullptr, 1, 0, 5.0f, target.GetWorldPosition(), {}, {}, {1.0f, 0.0f, 0.0f},
                            energy);
        return energy;
    }
    static ExplosionData TargetBlast(float radius, bool stunOnly = false) {
        ExplosionData blast;
        blast.mBlastRadius = radius;
        blast.mStunOnly = stunOnly;
        return blast;
    }
    // The blast starts 3 units along +x from the target, and its direction points back at it.
    void Blast(SimTarget& target, const ExplosionData& blast, bool direct) {
        target.ApplyBlastDamage(nullptr, blast, 0, direct, false, true, false, nullptr, 3.0f,
                                target.GetWorldPosition() + KvVector3(3.0f, 0.0f, 0.0f), {-1.0f, 0.0f, 0.0f},
                                true);
    }
};

TEST_F(SimTargetTest, ADownTargetIgnoresBulletsAndBlasts) {
    DynTestNode node("t1<target>", "destroycatagory=light\r\n");
    // The text asks for the light category, yet the target must come out indestructible with one
    // hit point.
    SimTarget& target = MakeTarget(node);
    EXPECT_EQ(target.GetClassId(), 81);
    EXPECT_EQ(target.GetState()->GetClassId(), 82);
    EXPECT_TRUE(target.IsTarget());
    EXPECT_FLOAT_EQ(target.mHitPoints, 1.0f);
    EXPECT_EQ(target.mDestroyCategory, static_cast<uint32_t>(SimDynamic::kIndestructible));

    EXPECT_FLOAT_EQ(Shoot(target), 1.0f) << "the bullet passes a lowered target untouched";
    Blast(target, TargetBlast(12.0f), false);
    EXPECT_TRUE(mMessages.WithId(kMsgID_EmptyFourTwentyOne).empty());
    EXPECT_FLOAT_EQ(target.mHitPoints, 1.0f);
}

TEST_F(SimTargetTest, ARaisedTargetFallsToOneBulletAndRisesAgainWhole) {
    DynTestNode node("t1<target>", "");
    SimTarget& target = MakeTarget(node);
    SendRaise(target);
    ASSERT_TRUE(target.IsRaised());
    EXPECT_EQ(target.mReversed, 0);
    EXPECT_TRUE(target.GetCurrentState()->IsAnimating());

    EXPECT_FLOAT_EQ(Shoot(target), 0.0f);
    // 3 is the bullet bit (2) with the destroying bit (1): the single hit point is used up by the
    // first shot.
    EXPECT_EQ(ReportFlags(), std::vector<int>{3});
    ApplyReports(target);
    EXPECT_FALSE(target.IsRaised());
    EXPECT_EQ(target.mReversed, 1) << "it falls by its animation played backwards";
    EXPECT_FLOAT_EQ(target.mHitPoints, 1.0f);
    EXPECT_FALSE(target.IsDestroyed()) << "a target is never broken as scenery";
    EXPECT_EQ(mScript.mDestroyed, std::vector<int32_t>{target.GetId()});

    // A second report of the same fall finds it down already.
    ApplyReports(target);
    EXPECT_EQ(mScript.mDestroyed.size(), 1u);

    // Drops the first shot's report, so the flags read below belong to the second shot alone.
    mMessages.Clear();
    SendRaise(target);
    EXPECT_TRUE(target.IsRaised());
    EXPECT_FLOAT_EQ(target.mHitPoints, 1.0f);
    EXPECT_EQ(target.mReversed, 0);
    Shoot(target);
    EXPECT_EQ(ReportFlags(), std::vector<int>{3});
}

TEST_F(SimTargetTest, ABlastKnocksARaisedTargetDownByItsSize) {
    const struct {
        float radius;
        bool stunOnly;
        bool direct;
        std::vector<int> flags;
    } cases[] = {
        {12.0f, false, false, {69}}, {12.0f, false, true, {85}}, {7.0f, false, false, {37}},
        {3.0f, false, false, {5}},   {12.0f, true, false, {}},
    };
    int32_t id = 20;
    for (const auto& c : cases) {
        // The number names the case: 112 is a direct blast of radius 12, 1012 a stun-only one.
        SCOPED_TRACE(c.radius + (c.direct ? 100.0f : 0.0f) + (c.stunOnly ? 1000.0f : 0.0f));
        mMessages.Clear();
        DynTestNode node("t<target>", "");
        SimTarget& target = MakeTarget(node, id++);
        target.Raise();
        Blast(target, TargetBlast(c.radius, c.stunOnly), c.direct);
        EXPECT_EQ(ReportFlags(), c.flags);
        ApplyReports(target);
        // A target left without a report must still be standing, and one with a report must be
        // down.
        EXPECT_EQ(target.IsRaised(), c.flags.empty());
    }
}

TEST_F(SimTargetTest, ARaiseChangesNothingForARaisedTargetAndComesOnlyFromTheServer) {
    DynTestNode node("t1<target>", "destroySound=1:up.wav:0:1:\r\n");
    SimTarget& target = MakeTarget(node);
    SendRaise(target, 5, true);
    EXPECT_FALSE(target.IsRaised());
    EXPECT_TRUE(mLog.Contains("SimTarget: message 427 from system ID 5 refused, only the server sends it"));

    SendRaise(target);
    ASSERT_TRUE(target.IsRaised());
    const size_t sounds = mSound.mPlayedAt.size();
    EXPECT_GE(sounds, 1u) << "rising plays the destroy sounds";
    // Moves the clock on, so an animation started again would show a different start time.
    SetTime(1.0f);
    const float started = target.mAnimationStartTime;
    SendRaise(target);
    EXPECT_FLOAT_EQ(target.mAnimationStartTime, started);
    EXPECT_EQ(mSound.mPlayedAt.size(), sounds);
}

TEST_F(SimTargetTest, TheRaisedByteFollowsTheSceneryRecordAndAResetLowersIt) {
    DynTestNode node("t1<target>", "");
    SimTarget& target = MakeTarget(node);
    target.Raise();
    KvBinaryWriter out;
    target.Write(out);
    const std::vector<uint8_t> bytes = out.Bytes();
    ASSERT_FALSE(bytes.empty());
    // The raised byte is the last of the record, which is what lets the short read below cut off
    // exactly that byte.
    EXPECT_EQ(bytes.back(), 1);

    DynTestNode other("t2<target>", "");
    SimTarget& loaded = MakeTarget(other, 12);
    KvBinaryReader in(bytes.data(), bytes.size(), "target.sav");
    loaded.Read(in);
    EXPECT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_TRUE(loaded.IsRaised());

    // Cut short, the record leaves the target as it was.
    DynTestNode third("t3<target>", "");
    SimTarget& cut = MakeTarget(third, 13);
    // One byte short: the scenery part is complete and only the raised byte is missing.
    KvBinaryReader shortIn(bytes.data(), bytes.size() - 1, "target.sav");
    cut.Read(shortIn);
    EXPECT_FALSE(shortIn.Ok());
    EXPECT_FALSE(cut.IsRaised());

    loaded.ResetForMission();
    EXPECT_FALSE(loaded.IsRaised());
}

} // namespace
