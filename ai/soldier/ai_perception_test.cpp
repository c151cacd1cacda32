/*
 * Exercises AIPerception against a real simulation manager instead of scripted senses. The fixture
 * points the global simulation managers at its own instance, and the helpers make awareness
 * records, age them and set the soldier's alertness. A test then chains its records as perceived,
 * friendly or noise, calls Update, and reads the outcome from the record's handled flag, the
 * contact list, the team's state and the labels. Contact ordering and saving are driven directly,
 * without Update. Humans must exist before their records do, because making a record is what
 * registers them with the manager.
 */
#include "ai/soldier/ai_perception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/core/ai_behavior.h"
#include "ai/core/ai_debug_commands.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

// Alpha Team's soldier at (1, 1) with the real simulation manager's awareness lists, on which
// each test lays the records it needs by hand.
class AIPerceptionTest : public AITeamTest {
protected:
    // The globals are saved before the first assertion, because a fatal failure here leaves SetUp
    // early and TearDown still runs and puts the saved values back. The soldier is added only
    // after the globals point at the new manager, and he has to have his human by the end of the
    // first frame.
    void SetUp() override {
        AITeamTest::SetUp();
        mPreviousSim = gOruSimulationMgr;
        mPreviousSimInterface = gIOruSimulationMgr;
        mSim = std::make_unique<OruSimulationMgr>();
        ASSERT_EQ(mSim->Initialize(), 0);
        gOruSimulationMgr = mSim.get();
        gIOruSimulationMgr = mSim.get();
        mSoldier = AddMember(KvVector3(1, 1, 0));
        Frame();
        ASSERT_NE(mSoldier->mHuman, nullptr);
    }
    // Works backwards through SetUp. The controllers leave the manager while both it and the
    // humans still exist, the globals are restored before the manager is destroyed so that they
    // never point at a dead one, and the base fixture goes last.
    void TearDown() override {
        for (auto* list : {&mMembers, &mEnemies}) {
            for (auto& human : *list) {
                mSim->RemoveController(human.get());
            }
        }
        gOruSimulationMgr = mPreviousSim;
        gIOruSimulationMgr = mPreviousSimInterface;
        mSim.reset();
        AITeamTest::TearDown();
    }
    // Every soldier made so far gets his awareness list.
    AwarenessList& List() {
        // Runs over all humans on each call, so an enemy added since the last call is picked up
        // without the test having to register him.
        for (auto* list : {&mMembers, &mEnemies}) {
            for (auto& human : *list) {
                mSim->AddController(human.get());
            }
        }
        // Comes after the additions and before the lookup, so that the lookup covers the humans
        // just added.
        mSim->GetAwarenessMgr()->EnsureIndexed();
        AwarenessList* list = mSim->GetAwarenessMgr()->GetList(mSoldier->mHuman);
        EXPECT_NE(list, nullptr);
        return *list;
    }
    // Makes a record in the soldier's list, keyed by the id of the human it is about and placed
    // where he stands now. It is put on no chain: the caller picks perceived, friendly or noise,
    // or passes the record straight to InsertContact.
    AwarenessRecord* Record(SimHuman* about, uint32_t kind, uint32_t state, float age) {
        AwarenessList& list = List();
        AwarenessRecord* r = list.Add(mSim->GetAwarenessMgr()->GetRecordPool(), about->GetId());
        r->sourceId = about->GetId();
        r->position = about->GetPosition();
        r->SetKind(kind);
        r->SetStimulusType(state);
        r->time = Now();
        // The age is what the reaction delay is measured against. A record of age 5 was acquired
        // five seconds before now, although its last update is now.
        r->acquiredTime = Now() - age;
        return r;
    }
    // A record on the perceived chain, which Update walks. The default age of 5 outlasts the
    // delays drawn in these tests, so the soldier reacts on the first Update unless a test asks
    // for a younger record.
    AwarenessRecord* Sighting(SimHuman* about, uint32_t kind, float age = 5.0f) {
        AwarenessRecord* r = Record(about, kind, 1, age);
        List().PushPerceived(r);
        return r;
    }
    // Also puts the delay back to its initial -1, so that a delay drawn in an earlier pass of a
    // loop does not carry over into the next.
    void SetAlert(int32_t level) {
        mMembers[0]->mAlertLevel = level;
        mSoldier->mPerception->mReactionDelay = -1.0f;
    }
    AIPerception& Senses() { return *mSoldier->mPerception; }

    // Owns the manager; the two globals only borrow it between SetUp and TearDown.
    std::unique_ptr<OruSimulationMgr> mSim;
    OruSimulationMgr* mPreviousSim = nullptr;
    IOruSimulationMgr* mPreviousSimInterface = gIOruSimulationMgr;
    // Borrowed from the base fixture. His human is mMembers[0], which is why the tests read and
    // set alertness there.
    AISoldier* mSoldier = nullptr;
};

// The same two records serve all three modes, because at alertness 0 none of them is handled and
// each pass finds them fresh.
TEST_F(AIPerceptionTest, AnAsleepSoldierReactsToNoSightingAndSaysSoOnTheInformationDisplay) {
    SimHuman* enemy = AddEnemy(KvVector3(1, 3, 0));
    AwarenessRecord* seen = Sighting(enemy, AwarenessRecord::kSeen);
    AwarenessRecord* sensed = Sighting(AddEnemy(KvVector3(2, 1, 0)), AwarenessRecord::kSensed);
    const KvString name(mMembers[0]->GetControllerName());
    // The console's modes: off, the information, the rules of engagement.
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        SetAIInfoMode(mode);
        // Without this the "(asleep)" text set in mode 1 would still be there in mode 2 and fail
        // the comparison at the end of the loop.
        mMembers[0]->SetSecondaryName(KvString(""));
        SetAlert(0);
        Senses().Update();
        EXPECT_EQ(mMembers[0]->mAlertLevel, 0);
        EXPECT_EQ(Senses().GetContactCount(), 0);
        EXPECT_FALSE(seen->status & AwarenessRecord::kHandled);
        EXPECT_FALSE(sensed->status & AwarenessRecord::kHandled);
        KvString asleep(name);
        asleep += "(asleep)";
        EXPECT_EQ(mMembers[0]->GetSecondaryName() == asleep, mode == 1);
    }
}

// The cases bracket the distance at which a sensed enemy counts as near, which grows with
// alertness: between 7 and 8 at alertness 1, between 9.5 and 10.5 at alertness 2. A near one
// raises alertness to 3; a far one leaves it as it was.
TEST_F(AIPerceptionTest, ASensedEnemyNearEnoughBringsCombatAndOneFartherIsHeardAndLookedInto) {
    const struct {
        int32_t alert;
        float distance;
        int32_t after;
        bool investigated;
    } cases[] = {
        {1, 7.0f, 3, false},
        {1, 8.0f, 1, true},
        {2, 9.5f, 3, false},
        {2, 10.5f, 2, true},
    };
    float bearing = 0.5f;
    // The label names whom he hears only for the information display.
    SetAIInfoMode(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        // Each case on its own bearing within the room, so no investigation point is reused.
        bearing += 0.15f;
        // The bearing is in radians and measured from the soldier at (1, 1). The first case uses
        // 0.65 and a distance of 7, which puts the enemy at about (6.57, 5.24).
        SimHuman* enemy = AddEnemy(
            KvVector3(1.0f + c.distance * std::cos(bearing), 1.0f + c.distance * std::sin(bearing), 0.0f));
        // His first frame puts his eyes where he stands.
        enemy->Update();
        mSoldier->mPerception->Update();
        // Cleared after the Update above and before the one under test, so that an investigation
        // found below can only come from this case's record.
        mTeam->mInvestigate = false;
        mTeam->mInvestigatePoint = KvVector3(9999.9f, 9999.9f, 9999.9f);
        SetAlert(c.alert);
        AwarenessRecord* r = Sighting(enemy, AwarenessRecord::kSensed);
        Senses().Update();
        EXPECT_EQ(mMembers[0]->mAlertLevel, c.after);
        EXPECT_TRUE(r->status & AwarenessRecord::kHandled);
        EXPECT_EQ(r->GetLevel() == 2, !c.investigated) << "a near one is made certain";
        EXPECT_EQ(mTeam->mInvestigate, c.investigated);
        // A near enemy is not named: in the 7.0 and 9.5 cases the label is the bare prefix.
        KvString heard("hear:");
        if (c.investigated) {
            heard += enemy->GetControllerName();
            heard += ".";
            // The wary soldier looks at where the enemy is now, the alert one where he was sensed.
            const KvVector3 expected = c.alert == 1 ? enemy->GetSightPoint() : r->position;
            EXPECT_FLOAT_EQ(mTeam->mInvestigatePoint.y, expected.y);
            EXPECT_FLOAT_EQ(mTeam->mInvestigatePoint.z, expected.z);
        }
        EXPECT_TRUE(Senses().mHearLabel == heard);
        // Takes the record off the perceived chain, so that the next case's walk meets only its
        // own enemy.
        r->status |= AwarenessRecord::kHandled;
        List().UnlinkPerceived(r->key);
    }
}

TEST_F(AIPerceptionTest, ADirectedTeamWaitsOutTheDrawnDelayAndAFreeOneReactsAtOnce) {
    for (bool directed : {true, false}) {
        SCOPED_TRACE(directed);
        // The flag being set is the case that waits: a delay is drawn for the alertness. With it
        // clear the delay is exactly 0.
        mTeam->mAutonomous = directed;
        SimHuman* enemy = AddEnemy(KvVector3(1, 6, 0));
        SetAlert(3);
        // An age of 0.05 is below 0.1, the shortest delay expected at alertness 3, so a directed
        // team must leave the record alone on the first Update whatever was drawn. Against a delay
        // of 0 the same age is already enough.
        AwarenessRecord* r = Sighting(enemy, AwarenessRecord::kSeen, 0.05f);
        Senses().Update();
        if (directed) {
            EXPECT_GE(Senses().mReactionDelay, 0.1f);
            EXPECT_LE(Senses().mReactionDelay, 0.25f);
            EXPECT_FALSE(r->status & AwarenessRecord::kHandled);
            EXPECT_EQ(Senses().GetContactCount(), 0);
            // Carries the record's age past 0.25, the longest delay allowed above, so the second
            // Update reacts without the test knowing the value drawn.
            Advance(300);
            Senses().Update();
        } else {
            EXPECT_EQ(Senses().mReactionDelay, 0.0f);
        }
        EXPECT_TRUE(r->status & AwarenessRecord::kHandled);
        ASSERT_EQ(Senses().GetContactCount(), 1);
        EXPECT_EQ(Senses().GetContactObject(0), enemy);
        ASSERT_NE(Senses().GetContact(0), nullptr);
        EXPECT_EQ(Senses().GetContact(0)->mEntry, r);
        EXPECT_NE(mTeam->FindThreat(static_cast<uint32_t>(enemy->GetId())), nullptr);
        EXPECT_EQ(r->GetLevel() == 2, !directed) << "a free team makes the sighting certain";
        r->status |= AwarenessRecord::kHandled;
        List().UnlinkPerceived(r->key);
    }
}

// Calls InsertContact directly, so the records need no chain and neither alertness nor delay plays
// a part.
TEST_F(AIPerceptionTest, AFullContactListDropsAStaleSeventhAndAHigherKindPushesTheLastOut) {
    std::vector<AwarenessRecord*> sensed;
    for (int i = 0; i < 6; ++i) {
        sensed.push_back(Record(AddEnemy(KvVector3(2.0f + static_cast<float>(i), 8, 0)),
                                AwarenessRecord::kSensed, 1, 1.0f));
    }
    // Each new record lies where its enemy stands, so it goes before the ones already kept.
    for (int i = 0; i < 6; ++i) {
        // The resulting order is not that of distance from the soldier. Enemy 0 at (2, 8) is about
        // 7.1 from him and enemy 5 at (7, 8) about 9.2, yet enemy 5 ends up first and enemy 0
        // last.
        Senses().InsertContact(sensed[static_cast<size_t>(i)], mEnemies[static_cast<size_t>(i)].get());
    }
    ASSERT_EQ(Senses().GetContactCount(), 6);
    EXPECT_EQ(Senses().GetContactObject(0), mEnemies[5].get());
    EXPECT_EQ(Senses().GetContactObject(5), mEnemies[0].get());
    // A seventh sensed where its enemy no longer stands is nearer to none of them.
    SimHuman* stale = AddEnemy(KvVector3(9, 9, 0));
    AwarenessRecord* old = Record(stale, AwarenessRecord::kSensed, 1, 1.0f);
    // The enemy stands at (9, 9), so the record is about 69 away from him. It ranks behind all six
    // of its own kind, would be seventh, and is dropped with the count still at 6.
    old->position = KvVector3(-40, -40, 0);
    Senses().InsertContact(old, stale);
    EXPECT_EQ(Senses().GetContactCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(Senses().GetContactObject(i), stale);
    }
    // Just as far off, but kind is compared before distance, so it takes slot 0. The others move
    // down one: enemy 5 to slot 1, enemy 1 to slot 5, and enemy 0 out.
    AwarenessRecord* seen = Record(stale, AwarenessRecord::kSeen, 1, 1.0f);
    seen->position = KvVector3(-40, -40, 0);
    Senses().InsertContact(seen, stale);
    EXPECT_EQ(Senses().GetContactCount(), 6);
    EXPECT_EQ(Senses().GetContactObject(0), stale);
    EXPECT_EQ(Senses().GetContactObject(5), mEnemies[1].get()) << "the first kept fell off the end";
}

// In combat every enemy a soldier sees joins his team's threats once and reaches each team-mate
// who does not see that enemy himself, as a report of where the soldier saw him; a mate's own
// sighting stays as it is.
TEST_F(AIPerceptionTest, InCombatEachSightingIsPassedToTheMatesWhoDoNotSeeTheEnemyThemselves) {
    AddMember(KvVector3(3, 1, 0));
    AddMember(KvVector3(1, 3, 0));
    std::vector<AwarenessRecord*> seen;
    for (int i = 0; i < 3; ++i) {
        seen.push_back(
            Sighting(AddEnemy(KvVector3(6, 2.0f + 2.0f * static_cast<float>(i), 0)), AwarenessRecord::kSeen));
    }
    AwarenessMgr& awareness = *mSim->GetAwarenessMgr();
    // Fetched only now because the mates get their lists when the Sighting calls above register
    // every human.
    AwarenessList* watcher = awareness.GetList(mMembers[1].get());
    AwarenessList* blind = awareness.GetList(mMembers[2].get());
    ASSERT_TRUE(watcher && blind);
    // The first mate already sees enemy 0. His record is placed at (30, 30), far from the enemy's
    // real (6, 2), so a report written over it would show in the position.
    AwarenessRecord* own = watcher->Add(awareness.GetRecordPool(), mEnemies[0]->GetId());
    own->sourceId = mEnemies[0]->GetId();
    own->SetKind(AwarenessRecord::kSeen);
    own->position = KvVector3(30, 30, 0);
    SetAlert(3);
    Advance(50);
    Senses().Update();
    EXPECT_EQ(Senses().GetContactCount(), 3);
    EXPECT_EQ(mTeam->mThreats.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        const int32_t id = mEnemies[i]->GetId();
        EXPECT_EQ(List().Find(id), seen[i]) << "the soldier is not told his own news";
        EXPECT_EQ(seen[i]->GetKind(), AwarenessRecord::kSeen);
        const AwarenessRecord* told = blind->Find(id);
        ASSERT_NE(told, nullptr);
        EXPECT_EQ(told->GetKind(), AwarenessRecord::kReported);
        EXPECT_EQ(told->position, seen[i]->position);
        // A report counts as acquired when it is told, not when the soldier made his sighting,
        // which is more than 5 seconds old here. It arrives unhandled, so the mate has yet to
        // react to it himself.
        EXPECT_FLOAT_EQ(told->acquiredTime, Now());
        EXPECT_FALSE(told->status & AwarenessRecord::kHandled);
        const AwarenessRecord* mine = watcher->Find(id);
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->GetKind(), i == 0 ? AwarenessRecord::kSeen : AwarenessRecord::kReported);
    }
    EXPECT_EQ(own->position, KvVector3(30, 30, 0));
}

TEST_F(AIPerceptionTest, BodiesOfTheSideWithinFiveMetresAlarmOnceAndWeighOnADirectedTeam) {
    SimHuman* near1 = AddEnemy(KvVector3(3, 1, 0));
    SimHuman* near2 = AddEnemy(KvVector3(1, 4, 0));
    SimHuman* far = AddEnemy(KvVector3(7, 1, 0));
    std::vector<AwarenessRecord*> records;
    for (SimHuman* body : {near1, near2, far}) {
        // AddEnemy makes men of another side. Company 0 moves them to the soldier's, and the hit
        // time makes them count as casualties. They lie 2, 3 and 6 m from him, on either side of
        // the 5 m limit.
        body->mCompanyIndex = 0;
        body->mState.mFirstHitTime = Now();
        AwarenessRecord* r = Record(body, AwarenessRecord::kSeen, 1, 1.0f);
        List().PushFriendly(r);
        records.push_back(r);
    }
    SetAlert(1);
    // A zero baseline, so that any suppression after the Update comes from the bodies.
    mSoldier->mSuppression = 0.0f;
    Senses().Update();
    EXPECT_EQ(mMembers[0]->mAlertLevel, 3);
    EXPECT_TRUE(records[0]->status & AwarenessRecord::kHandled);
    EXPECT_TRUE(records[1]->status & AwarenessRecord::kHandled);
    EXPECT_FALSE(records[2]->status & AwarenessRecord::kHandled) << "6 m away";
    const float stressed = mSoldier->mSuppression;
    EXPECT_GT(stressed, 0.0f);
    // Alertness is lowered again while the records keep their handled flag. If that flag were
    // ignored, the two near bodies would raise it back to 3 and add suppression a second time.
    SetAlert(1);
    Senses().Update();
    EXPECT_EQ(mMembers[0]->mAlertLevel, 1) << "counted once";
    EXPECT_EQ(mSoldier->mSuppression, stressed);
}

// Stimulus type 7 brings the team under fire from 30 m, where types 3 and 5 do not; type 3 does so
// from 10 m.
TEST_F(AIPerceptionTest, AShotPassingIsANearThreatWhateverItsRange) {
    const struct {
        uint32_t state;
        float distance;
        bool underFire;
    } cases[] = {{7, 30.0f, true}, {3, 30.0f, false}, {3, 10.0f, true}, {5, 30.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " at " << c.distance);
        // Behaviours and near misses outlast a pass, so the first are cleared and the second is
        // compared with its count before the Update.
        mTeam->GetBehaviors()->Clear();
        const int32_t misses = mSoldier->mNearMissCount;
        // He stands about 9.9 m from the soldier in each case, yet type 3 at 30 m is not near
        // while at 10 m it is. Range is therefore taken from the record's position, not the
        // shooter's.
        SimHuman* shooter = AddEnemy(KvVector3(8, 8, 0));
        AwarenessRecord* r = Record(shooter, AwarenessRecord::kSensed, c.state, 5.0f);
        // Where the noise was made, whatever the room holds.
        r->position = KvVector3(1, 1 + c.distance, 0);
        // Goes on the noise chain, not the perceived one, because that is where threats to react
        // to are looked for.
        List().AppendNoise(r);
        SetAlert(1);
        Senses().Update();
        EXPECT_TRUE(r->status & AwarenessRecord::kHandled);
        // Near or far, the noise lifts alertness from 1 to at least 2, so only the two checks
        // below tell the reactions apart.
        EXPECT_EQ(mMembers[0]->mAlertLevel >= 2, true);
        EXPECT_EQ(mSoldier->mNearMissCount > misses, c.underFire);
        EXPECT_EQ(mTeam->GetBehaviors()->GetTypedAt(0) != nullptr, c.underFire) << "a Scatter";
    }
}

TEST_F(AIPerceptionTest, SeenPartsComeFromTheRecordAndTheChestStandsInForNone) {
    SimHuman* enemy = AddEnemy(KvVector3(1, 5, 0));
    AwarenessRecord* r = Sighting(enemy, AwarenessRecord::kSeen);
    // In the order of GetVisibleParts' arguments: head, chest, left arm, right arm, left leg,
    // right leg.
    bool parts[6] = {};
    auto ask = [&] {
        return Senses().GetVisibleParts(enemy, parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
    };
    // Head and left leg in view: bits 13 and 14.
    r->status |= (1u << 13) | (1u << 14);
    ASSERT_TRUE(ask());
    EXPECT_TRUE(parts[0]);
    EXPECT_FALSE(parts[1]);
    EXPECT_TRUE(parts[4]);
    EXPECT_TRUE(Senses().IsSeen(enemy));
    // The record stays a seen one but names no part, which is the case where the chest alone is
    // reported.
    r->status &= ~AwarenessRecord::kVisibleMask;
    bool none[6] = {};
    // Head and left leg are still true from the first call; clearing them makes each value below
    // the second call's own.
    for (bool& p : parts) {
        p = false;
    }
    ASSERT_TRUE(ask());
    none[1] = true;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(parts[i], none[i]) << i;
    }
    // A sensed enemy is not in view: the query returns false and does not fall back to the chest.
    r->SetKind(AwarenessRecord::kSensed);
    EXPECT_FALSE(ask());
    EXPECT_FALSE(Senses().IsSeen(enemy));
}

TEST_F(AIPerceptionTest, TheSaveBlockHoldsTheDelayAndTheContactsByIdAndAGoneOneLeavesItsSlotEmpty) {
    SimHuman* first = AddEnemy(KvVector3(1, 5, 0));
    SimHuman* second = AddEnemy(KvVector3(1, 7, 0));
    Senses().mReactionDelay = 0.2f;
    Senses().mLastAlertness = 3;
    Senses().InsertContact(Record(first, AwarenessRecord::kSeen, 1, 1.0f), first);
    Senses().InsertContact(Record(second, AwarenessRecord::kSensed, 1, 1.0f), second);
    KvBinaryWriter out;
    Senses().Save(out);
    // The size is the 12 bytes of kMinRecordSize plus 4 for each of two contacts, 20 in all. The
    // last two groups are the ids the fixture gave the two enemies, so a change in how it hands
    // out ids changes the expected bytes.
    const uint8_t expected[] = {0xCD, 0xCC, 0x4C, 0x3E, 3, 0, 0, 0, 2, 0, 0, 0, 50, 0, 0, 0, 51, 0, 0, 0};
    ASSERT_EQ(out.Size(), sizeof expected);
    EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + out.Size()),
              std::vector<uint8_t>(expected, expected + sizeof expected));

    // Read back, with the second contact's object gone.
    std::vector<uint8_t> bytes(expected, expected + sizeof expected);
    // Byte 16 starts the second contact's id, after the 12 fixed bytes and the first id. No object
    // has the new id, so the slot loads empty, but it still counts and the contact count stays 2.
    bytes[16] = 99;
    AIPerception loaded(mSoldier);
    KvBinaryReader in(bytes.data(), bytes.size(), "perception");
    loaded.Load(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_FLOAT_EQ(loaded.mReactionDelay, 0.2f);
    EXPECT_EQ(loaded.mLastAlertness, 3);
    ASSERT_EQ(loaded.GetContactCount(), 2);
    ASSERT_NE(loaded.GetContact(0), nullptr);
    EXPECT_EQ(loaded.GetContact(0)->mObject, first);
    EXPECT_NE(loaded.GetContact(0)->mEntry, nullptr) << "found again in the awareness list";
    EXPECT_EQ(loaded.GetContactObject(1), nullptr);
    EXPECT_EQ(loaded.GetContact(1), nullptr);

    // Byte 8 starts the contact count. Seven is one more than kMaxContacts, the smallest count
    // that must fail the load, and no contact may be kept from it.
    bytes[8] = 7;
    AIPerception damaged(mSoldier);
    KvBinaryReader bad(bytes.data(), bytes.size(), "perception");
    damaged.Load(bad);
    EXPECT_FALSE(bad.Ok());
    EXPECT_EQ(damaged.GetContactCount(), 0);
    EXPECT_NE(mLog.Text().find("damaged AIPerception contact count"), std::string::npos);
}

// In combat the "see:" label names every enemy seen, each with a dot after him, in the order the
// walk meets them: short names, names around eight letters and long ones alike, and a nameless
// enemy is only his dot. The information display shows it after the soldier's own name.
TEST_F(AIPerceptionTest, TheSeeLabelNamesEveryEnemyInTheOrderHeIsMetWhateverTheLengthOfHisName) {
    // Twelve enemies, twice what the contact list can hold, so the label must come from the whole
    // walk and not from the contacts kept.
    const char* names[] = {"a",
                           "abc",
                           "abcd",
                           "abcde",
                           "abcdefg",
                           "abcdefgh",
                           "abcdefghi",
                           "thirteen-char",
                           "sixteen-letters!",
                           "seventeen-letters",
                           "",
                           "a-name-of-twenty-six-chars"};
    for (const char* name : names) {
        SimHuman* enemy = AddEnemy(KvVector3(6, 2, 0));
        enemy->KvSimController::mName = KvString(name);
        Sighting(enemy, AwarenessRecord::kSeen);
    }
    SetAlert(3);
    Advance(50);
    // Set before the Update, because names are gathered during the walk only while the display is
    // on.
    SetAIInfoMode(1);
    Senses().Update();
    KvString expected("see:");
    // The expected text follows the soldier's own chain, so the test does not depend on which end
    // new records are linked to.
    for (const AwarenessRecord* r = List().GetPerceivedHead(); r; r = r->nextPerceived) {
        for (const auto& enemy : mEnemies) {
            if (enemy->GetId() == r->key) {
                expected += enemy->GetControllerName();
                expected += ".";
            }
        }
    }
    // Four letters of prefix, twelve dots and 109 letters of names make 125. The fixed sum proves
    // that all twelve enemies were on the chain; a missing one would otherwise shorten the
    // expected text and the label alike.
    EXPECT_EQ(expected.Length(), 4u + 12u + 1u + 3u + 4u + 5u + 7u + 8u + 9u + 13u + 16u + 17u + 26u);
    EXPECT_TRUE(Senses().mSeeLabel == expected) << Senses().mSeeLabel.Chars() << " / " << expected.Chars();
    KvString shown(mMembers[0]->GetControllerName());
    shown += expected;
    EXPECT_TRUE(mMembers[0]->GetSecondaryName() == shown) << mMembers[0]->GetSecondaryName().Chars();
}

} // namespace
