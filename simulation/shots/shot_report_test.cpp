/*
 * Tests how a shot report is applied and how its tracer is laid. The first test posts reports as
 * server and as client and counts relays, spent cartridges, noises and lines; the second calls
 * SpawnTracerEffect directly and checks the ends of the line against worked positions.
 */
#include "testsupport/simulation/noise_test_fixture.h"

namespace {

class ShotReportTest : public TsNoiseTest {
protected:
    // Builds the three parameters HandleShotReport expects, in its order, and posts them as coming
    // from the given slot.
    void Report(int32_t shooter, int8_t slot, const KvVector3& direction, int8_t sender) {
        KvGameMessage* report = KvGameMessage::Create(kMsgID_ShotReport);
        report->AddLong(shooter);
        report->AddChar(slot);
        report->AddFloat3(direction.x, direction.y, direction.z);
        PostFrom(report, sender);
    }
    // The posted report is recorded too, so one is taken off. Call it only after Report, since the
    // unsigned result would wrap with nothing recorded.
    size_t Relays() const { return mMessages.WithId(kMsgID_ShotReport).size() - 1; }
};

// The same message is judged by the server and taken as it is by a client, so each row fixes the
// local slot, the game state and the gun slot.
TEST_F(ShotReportTest, TheServerDropsWhatCannotBeFiredAndAClientAppliesEveryReport) {
    struct Case {
        const char* what;
        int8_t local;
        int8_t sender;
        uint8_t state;
        int8_t slot;
        bool applied;
        size_t relays;
    };
    // State 7 is kShotMajorStateEnded and 6 is a state in which shots count. Local slot 0 owns the
    // group and slot 1 does not, which is why the last two rows are applied although the same slot
    // and state are refused above.
    const Case cases[] = {
        {"server, a slot that fires", 0, 2, 6, 0, true, 1},
        {"server, a slot that cannot fire", 0, 2, 6, 1, false, 0},
        {"server, after the game ended", 0, 2, 7, 0, false, 0},
        {"client, a slot the server allowed", 1, 0, 6, 1, true, 0},
        {"client, after the game ended", 1, 0, 7, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh world for each row, so cartridges, noises and lines of the row before cannot be
        // counted again.
        TearDown();
        SetUp();
        mGroups.mLocal = c.local;
        mNoiseState.mLevel3 = c.state;
        TsNoiseBody* shooter = Make(1, 0, {1, 3, 0}, 0, 2);
        TsNoiseBody* enemy = Make(2, 0, {4, 3, 1.1f}, 1);
        BuildGraph();
        Report(1, c.slot, {0, 0, 1}, c.sender);
        EXPECT_EQ(Relays(), c.relays);
        // The three effects go together: a refused report must leave no trace of any of them.
        EXPECT_EQ(shooter->mSpent, c.applied ? 1 : 0) << "the cartridge";
        EXPECT_EQ(enemy->mHeard.size(), c.applied ? 1u : 0u) << "the noise";
        EXPECT_EQ(mNoiseEffects.mLines.size(), c.applied ? 1u : 0u) << "the tracer";
    }
}

// The muzzle and eye are offsets from a body at (1, 3, 0), while the ends are world positions.
TEST_F(ShotReportTest, TracersRunFromAheadOfTheMuzzleToWhatTheyStrike) {
    struct Case {
        const char* what;
        bool human;
        KvVector3 muzzle;
        KvVector3 eye;
        KvVector3 direction;
        bool drawn;
        KvVector3 end;
    };
    // The house has a floor at 0 and no ceiling; the soldier stands at (1, 3, 0).
    const Case cases[] = {
        {"a gun into the open sky", false, {0, 0, 1}, {}, {0, 0, 1}, true, {1, 3, 101}},
        {"a gun at the floor 1.5 below", false, {0, 0, 1.5f}, {}, {0, 0, -1}, true, {1, 3, 0}},
        {"a gun at the floor just 1 below", false, {0, 0, 1}, {}, {0, 0, -1}, false, {}},
        // The ray starts at the eye's distance behind the muzzle, 1.7 above the floor.
        {"a soldier at the floor 1 below", true, {0, 0, 1}, {0, 0, 1.7f}, {0, 0, -1}, true, {1, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mNoiseEffects.mLines.clear();
        // Bodies pile up over the rows, so the id follows their number to stay unique.
        TsNoiseBody* shooter = Make(static_cast<int32_t>(mBodies.size()) + 1, 0, {1, 3, 0});
        shooter->mHuman = c.human;
        shooter->mMuzzleOffset = c.muzzle;
        shooter->mViewOffset = c.eye;
        const KvVector3 muzzle = shooter->GetMuzzlePosition(0);
        mSim->SpawnTracerEffect(&mScene->Room(0), muzzle, c.direction, shooter);
        // All bodies stand on the same spot and a ray ignores only its own shooter, so this one
        // leaves the room before the next row casts.
        shooter->SetRoom(nullptr);
        // An assertion and not an expectation, because the first line is indexed below.
        ASSERT_EQ(mNoiseEffects.mLines.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) {
            continue;
        }
        const TsNoiseEffects::Line& line = mNoiseEffects.mLines[0];
        const KvVector3 begin = muzzle + c.direction;
        EXPECT_NEAR(line.mBegin.z, begin.z, 1e-4f) << "1 ahead of the muzzle";
        EXPECT_NEAR(line.mEnd.x, c.end.x, 1e-4f);
        EXPECT_NEAR(line.mEnd.z, c.end.z, 1e-4f);
        EXPECT_EQ(line.mLength, 150.0f);
        EXPECT_EQ(line.mWidth, c.human ? 0.5f : 1.0f);
        const float shot[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const float human[4] = {0.88235295f, 0.89803922f, 0.52941179f, 1.0f};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(line.mColour[i], c.human ? human[i] : shot[i]) << i;
        }
    }
}

} // namespace
