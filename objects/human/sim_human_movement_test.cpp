/*
 * Walks soldiers through built test rooms in timed steps and checks where they end up and what
 * they report: long moves, walls, ledges, landings, a water bank, touching soldiers and standing
 * still. Walker fixes the root speed, so a free path is simply speed times time and the expected
 * positions can be worked out by hand. A test with one soldier uses the fixture's Step; one with
 * several advances the shared clock once a frame and then updates each soldier. Results are read
 * from the soldier's own fields and from the fixture's records of sounds and messages.
 */
#include <cmath>
#include <vector>

#include "testsupport/objects/sim_human_test_fixture.h"
#include "world/rooms/sim_level.h"

namespace {

class SimHumanMovementTest : public SimHumanTest {
protected:
    // A soldier that goes at the given root speed (forward, sideways) instead of its keys'.
    std::unique_ptr<SimHuman> Walker(int32_t id, const KvVector3& at, float heading, KvVector3 speed,
                                     bool player = false) {
        HumanCreation creation;
        creation.mPosition = at;
        creation.mHeading = heading;
        creation.mPlayer = player;
        auto human = Make(id, 0, creation);
        // With this flag at 0 the speed set below holds instead of one taken from the keys. The
        // tests rely on it again when they overwrite mRootSpeed later to stop a soldier or spoil
        // its speed.
        human->GetMotion().mRootSpeedFromInput = 0;
        human->GetMotion().mRootSpeed = speed;
        return human;
    }
};

TEST_F(SimHumanMovementTest, ALongMoveRunsInSubStepsAndTheFinalStepTakesTheRest) {
    struct Case {
        float speed;
        int32_t subSteps;
    };
    // 3.0 m: 8 x 0.3325 and 0.34; 5.0 m: the most, 10, and the last 1.675 at once.
    for (const Case c : {Case{30.0f, 8}, Case{50.0f, 10}, Case{3.0f, 0}}) {
        SCOPED_TRACE(c.speed);
        auto human = Walker(21, {1.0f, 5.0f, 0.0f}, 0.0f, {c.speed, 0.0f, 0.0f});
        Step(*human, 100);
        // The count leaves out the final step. At 3 m/s the move is 0.3 m, shorter than one
        // sub-step of 0.3325 m, so the count is 0 and the final step does it all.
        EXPECT_EQ(human->mSubSteps, c.subSteps);
        // However the move is divided, the whole distance must come out: at 50 m/s for 0.1 s the
        // soldier goes from 1.0 to 6.0.
        EXPECT_NEAR(human->GetPosition().x, 1.0f + c.speed * 0.1f, 1e-4f);
        EXPECT_NEAR(human->GetPosition().y, 5.0f, 1e-5f);
        EXPECT_EQ(human->GetPosition().z, 0.0f) << "on the floor";
    }
}

TEST_F(SimHumanMovementTest, AWallStopsAHeadOnMoveAndSlidesASlantedOne) {
    auto straight = Walker(21, {8.0f, 5.0f, 0.0f}, 0.0f, {3.0f, 0.0f, 0.0f});
    auto slanted = Walker(22, {8.0f, 2.0f, 0.0f}, kPi / 4.0f, {3.0f, 0.0f, 0.0f});
    for (int frame = 0; frame < 20; ++frame) {
        // One advance of the clock serves both soldiers, so each moves for the same 0.1 s. Twenty
        // frames at 3 m/s are 6 m, which would take the straight one from x 8 to 14 if nothing
        // stopped it.
        mTime.AdvanceMs(100);
        mClock.Update();
        straight->Update();
        slanted->Update();
    }
    const float radius = straight->mCylinder2DRadius;
    EXPECT_LE(straight->GetPosition().x, 10.0f - radius + 1e-3f) << "kept off the wall at x 10";
    EXPECT_GT(straight->GetPosition().x, 9.0f) << "walked up to it";
    EXPECT_NEAR(straight->GetPosition().y, 5.0f, 1e-3f);
    EXPECT_LE(slanted->GetPosition().x, 10.0f - radius + 1e-3f);
    // On the diagonal y grows as fast as x, so the soldier meets the wall no higher than y 4 less
    // its radius. A y above 4 can therefore only come from going on along the wall.
    EXPECT_GT(slanted->GetPosition().y, 4.0f) << "slid along the wall";
    EXPECT_EQ(straight->mRoom, &mScene.Room(0));
}

TEST_F(SimHumanMovementTest, AMoveThatCannotBeResolvedIsUndone) {
    // Beyond x 10 the ledge room has no floor and no wall: the soldier stays at the edge.
    TsBuiltScene ledge(TsLedgeScene(0.0f), true);
    // Ten steps of 0.3 m would reach x 12.5. The bound of 10.3 below allows no more than a single
    // step past the edge.
    auto human = Walker(21, {9.5f, 5.0f, 0.0f}, 0.0f, {3.0f, 0.0f, 0.0f});
    for (int frame = 0; frame < 10; ++frame) {
        Step(*human, 100);
    }
    EXPECT_LT(human->GetPosition().x, 10.3f);
    EXPECT_EQ(human->GetPosition().z, 0.0f);
    // The undone move must not turn into a fall either, although there is no floor ahead.
    EXPECT_EQ(human->mFallSpeed, 0.0f);

    // A velocity that is not a number never reaches the floor queries.
    const KvVector3 before = human->GetPosition();
    human->GetMotion().mRootSpeed = KvVector3(NAN, 0.0f, 0.0f);
    Step(*human, 100);
    // Compared exactly, since the whole step has to be dropped. A NaN that got into the position
    // would fail here too, because it equals nothing, not even itself.
    EXPECT_EQ(human->GetPosition().x, before.x);
    EXPECT_EQ(human->GetPosition().y, before.y);
    EXPECT_EQ(human->GetPosition().z, before.z);
}

TEST_F(SimHumanMovementTest, OffALowLedgeTheSoldierIsPlacedBelowOffAHighOneItFalls) {
    struct Case {
        float drop;
        bool falls;
    };
    // The two drops enclose the limit: 0.8 m is still taken as a step down, 0.9 m already as a
    // fall.
    for (const Case c : {Case{0.8f, false}, Case{0.9f, true}}) {
        SCOPED_TRACE(c.drop);
        TsBuiltScene ledge(TsLedgeScene(c.drop), true);
        auto human = Walker(21, {4.6f, 5.0f, c.drop}, 0.0f, {1.4f, 0.0f, 0.0f});
        bool airborne = false;
        float lowest = c.drop;
        // Steps of 0.07 m allow 2.8 m in all, from x 4.6 to 7.4. The loop ends as soon as the
        // soldier is airborne, because from then on heights between the two floors are legitimate.
        for (int frame = 0; frame < 40 && !airborne; ++frame) {
            Step(*human, 50);
            airborne = human->mState.mAirborne != 0;
            if (!airborne) {
                lowest = std::min(lowest, human->GetPosition().z);
                // On the ground the height must be exactly that of one floor; a value in between
                // would mean that the soldier was blended down instead of placed.
                EXPECT_TRUE(human->GetPosition().z == c.drop || human->GetPosition().z == 0.0f)
                    << "on one floor or the other, frame " << frame;
            }
        }
        EXPECT_EQ(airborne, c.falls);
        if (!c.falls) {
            EXPECT_EQ(lowest, 0.0f) << "down on the lower floor";
            EXPECT_GT(human->GetPosition().x, 5.0f);
        }
    }
}

TEST_F(SimHumanMovementTest, TheLandingPlaysItsSoundAndAHardOneRecoversAndHurtsOnTheServer) {
    struct Case {
        float fallHeight;
        bool water;
        int8_t server;
        const char* sound;
        bool recovery;
        bool damage;
    };
    // The fall heights 0.86 and 0.84 lie on either side of the limit for a hard landing. The
    // second row changes only the server value and the last only the water, so each effect shows
    // by itself.
    const Case cases[] = {
        {0.86f, false, 0, "e_body_fall.wav", true, true},
        {0.86f, false, 1, "e_body_fall.wav", true, false},
        {0.84f, false, 0, "e_body_fall.wav", false, false},
        {0.84f, true, 0, "a_msplash.wav", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        SCOPED_TRACE(c.fallHeight);
        mGroups.mServer = c.server;
        // The sound record outlives the case, and each landing is expected to add exactly one
        // entry.
        mSound.mPlayedAt.clear();
        auto human = Walker(21, {5.0f, 5.0f, 0.2f}, 0.0f, {});
        Step(*human, 50);
        // The fall is staged: after one ordinary step the airborne flag, the starting height and a
        // position on the floor are set by hand, so the next step has only the landing to do. The
        // height fallen is then fallHeight down to z 0.
        human->mState.mAirborne = 1;
        human->mFallStartHeight = c.fallHeight;
        human->mInWater = c.water ? 1 : 0;
        human->mState.mPosition.z = 0.0f;
        Step(*human, 50);
        EXPECT_EQ(human->mState.mAirborne, 0);
        ASSERT_EQ(mSound.mPlayedAt.size(), 1u);
        EXPECT_EQ(mSound.mPlayedAt[0].mFile, c.sound);
        EXPECT_NEAR(mSound.mPlayedAt[0].mPosition.z, 0.75f, 1e-5f) << "0.75 above the position";
        EXPECT_EQ(mSound.mPlayedAt[0].mRoomId, mScene.Room(0).mId);
        EXPECT_EQ(human->mLandingRecovery != 0, c.recovery);
        // A negative mFallDamageHeight means that no damage was noted, so zero already counts as
        // damage.
        EXPECT_EQ(human->mFallDamageHeight >= 0.0f, c.damage);
    }
}

TEST_F(SimHumanMovementTest, WadingIntoAHighBankThePlayersSoldierSaysSoNowAndThen) {
    TsBuiltScene pond(TsWaterBankScene(), true);
    auto human = Walker(21, {6.0f, 5.0f, -1.1f}, 0.0f, {1.4f, 0.0f, 0.0f}, true);
    human->mInWater = 1;
    // Three seconds at 1.4 m/s would carry him 4.2 m, from x 6 to 10.2, so he spends the later
    // frames pressed against the bank. That one call comes out of all these frames shows that it
    // is not repeated each step.
    for (int frame = 0; frame < 30; ++frame) {
        Step(*human, 100);
    }
    EXPECT_LT(human->GetPosition().x, 8.0f) << "the bank holds him";
    const auto calls = mMessages.WithId(kMsgID_VoiceEvent);
    ASSERT_EQ(calls.size(), 1u) << "once, then not for 30 s";
    const TsRecordedMessage& call = *calls[0];
    EXPECT_EQ(call.operation, "Post");
    // The count is asserted, not just expected, because the code below reads five parameters by
    // index.
    ASSERT_EQ(call.ParamCount(), 5);
    const uint16_t layout[] = {kClassId_KvInt, kClassId_KvInt, kClassId_KvFloat, kClassId_KvInt,
                               kClassId_KvInt};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(call.ParamClassId(i), layout[i]) << i;
    }
    EXPECT_EQ(call.Param(0)->GetInt(), 21);
    EXPECT_EQ(call.Param(1)->GetInt(), 1);
    EXPECT_EQ(call.Param(2)->GetFloat(), 0.05f);
    EXPECT_EQ(call.Param(3)->GetInt(), 21);
    // The last parameter is held only to its range, 0 to 100 with both ends allowed, and not to
    // one value.
    EXPECT_GE(call.Param(4)->GetInt(), 0);
    EXPECT_LE(call.Param(4)->GetInt(), 100);
    EXPECT_EQ(call.recipients, KvSlotBit(0)) << "group 1 in mode 0";

    // Standing still on the sloping bed, the height stays exactly as it is.
    human->GetMotion().mRootSpeed = KvVector3();
    // One step lets the stop take effect before the height is taken as the reference for the exact
    // comparisons below.
    Step(*human, 100);
    const float z = human->GetPosition().z;
    // Still well below zero, so he stands in the pond and has not been lifted onto the bank.
    EXPECT_LT(z, -0.5f);
    for (int frame = 0; frame < 5; ++frame) {
        Step(*human, 100);
        EXPECT_EQ(human->GetPosition().z, z);
    }
}

TEST_F(SimHumanMovementTest, SoldiersOfOneCompanyStandCloserThanEnemiesAndThePlayersClosest) {
    struct Case {
        const char* what;
        bool player;
        int32_t company;
    };
    std::vector<float> gaps;
    for (const Case c : {Case{"enemies", false, 2}, Case{"one company", false, 1}, Case{"player", true, 1}}) {
        SCOPED_TRACE(c.what);
        auto standing = Walker(21, {5.0f, 5.0f, 0.0f}, 0.0f, {});
        // Only the standing soldier's company is set. The walker keeps the one it was made with,
        // so 2 makes them enemies and 1 comrades.
        standing->mCompanyIndex = c.company;
        auto walking = Walker(22, {3.0f, 5.0f, 0.0f}, 0.0f, {1.4f, 0.0f, 0.0f}, c.player);
        bool touched = false;
        // Thirty steps of 0.14 m are 4.2 m, enough to go from x 3 past the standing soldier at 5.
        // The gap left at the end is thus set by the contact and not by the walking time.
        for (int frame = 0; frame < 30; ++frame) {
            mTime.AdvanceMs(100);
            mClock.Update();
            standing->Update();
            walking->Update();
            // Either of the two may hold the contact, and not necessarily in the last frame, so
            // one sighting on either side is remembered.
            touched = touched || (walking->mContactCount == 1 && walking->mContacts[0] == standing.get()) ||
                      (standing->mContactCount == 1 && standing->mContacts[0] == walking.get());
        }
        gaps.push_back(standing->GetPosition().x - walking->GetPosition().x);
        EXPECT_TRUE(touched);
    }
    ASSERT_EQ(gaps.size(), 3u);
    // The gaps stand in the order of the cases: enemies, one company, player.
    EXPECT_GT(gaps[0], gaps[1]);
    EXPECT_GT(gaps[1], gaps[2]);
    EXPECT_GT(gaps[2], 0.3f) << "still apart";
}

TEST_F(SimHumanMovementTest, FiveControllersTouchedInOneStepLeaveFourContacts) {
    std::vector<std::unique_ptr<SimHuman>> around;
    for (int i = 0; i < 5; ++i) {
        // The five stand 72 degrees apart on a circle of 0.6 m, the first at (5.6, 5.0), so all
        // are equally near the centre.
        const float a = kTwoPi * static_cast<float>(i) / 5.0f;
        around.push_back(
            Walker(30 + i, {5.0f + 0.6f * std::cos(a), 5.0f + 0.6f * std::sin(a), 0.0f}, 0.0f, {}));
    }
    auto centre = Walker(21, {5.0f, 5.0f, 0.0f}, 0.0f, {0.5f, 0.0f, 0.0f});
    // Passing through the others, it touches every one of them.
    centre->mBlocksHumans = 0;
    for (int frame = 0; frame < 2; ++frame) {
        mTime.AdvanceMs(50);
        mClock.Update();
        for (auto& human : around) {
            human->Update();
        }
        centre->Update();
    }
    // Four is the most that is kept; the fifth soldier touched must be dropped without being
    // counted.
    EXPECT_EQ(centre->mContactCount, 4);
    // All contacts here are soldiers, so the searches for a door or a vehicle among them must find
    // nothing.
    EXPECT_EQ(centre->GetContactDoor(), nullptr);
    EXPECT_EQ(centre->GetContactVehicle(), nullptr);
}

TEST_F(SimHumanMovementTest, ASoldierStandingStillOnTheFloorKeepsItsHeightAndSpeed) {
    auto human = Walker(21, {5.0f, 5.0f, 0.0f}, 0.0f, {});
    for (int frame = 0; frame < 5; ++frame) {
        Step(*human, 100);
        // Exact zeros, checked after every step, so that even a tiny drift in height or speed
        // shows.
        EXPECT_EQ(human->GetPosition().z, 0.0f);
        EXPECT_EQ(human->mSpeed, 0.0f);
    }
    // Body centre and feet must find the same floor, and the id in the state must name the floor
    // that the pointer holds.
    EXPECT_EQ(human->mCentreLevel, human->mLevel);
    EXPECT_EQ(human->mState.mLevelId, human->mLevel->mId);
    EXPECT_TRUE(human->HasRoomToStand());
}

} // namespace
