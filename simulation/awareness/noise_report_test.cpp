/*
 * Tests the way of a noise from a shot or an object id to the bodies that hear it, the door
 * messages that change portal costs, the graph rebuild on reading a save, and the choice of sound
 * listener. Bodies are placed with Make in room 0, the house, or room 1, the yard, and BuildGraph
 * runs before a noise or a listener query. Results are read from the bodies' mHeard lists, the
 * recorded noises and the room graph itself.
 */
#include "testsupport/simulation/noise_test_fixture.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

class NoiseReportTest : public TsNoiseTest {};

TEST_F(NoiseReportTest, OnlyListeningEnemiesWithinRangeAndOverTheirThresholdHear) {
    // The shot goes off at ear height near the house's west wall.
    TsNoiseBody* shooter = Make(1, 0, {0.5f, 3, 1.1f}, 0);
    struct Listener {
        const char* what;
        int32_t room;
        KvVector3 at;
        int32_t company;
        bool listening;
        float threshold;
        bool hears;
    };
    // The row with threshold 95 stands about 5.4 from the shot, farther than the first row, whose
    // level is about 90.6. The noise does reach it, so the threshold alone keeps it from hearing.
    const Listener listeners[] = {
        {"enemy 5 away in the house", 0, {5.5f, 3, 1.1f}, 1, true, 0.0f, true},
        {"friend", 0, {3, 1, 1.1f}, 0, true, 0.0f, false},
        {"enemy who does not listen", 0, {3, 5, 1.1f}, 1, false, 0.0f, false},
        {"enemy who hears only louder noises", 0, {5.5f, 1, 1.1f}, 2, true, 95.0f, false},
        {"enemy in the yard, through the door", 1, {10, 3, 1.1f}, 1, true, 0.0f, true},
        {"enemy beyond the noise's reach", 1, {19, 3, 1.1f}, 1, true, 0.0f, false},
    };
    std::vector<TsNoiseBody*> bodies;
    int32_t id = 2;
    for (const Listener& l : listeners) {
        TsNoiseBody* body = Make(id++, l.room, l.at, l.company);
        body->mListening = l.listening;
        body->mHearingThreshold = l.threshold;
        bodies.push_back(body);
    }
    // The shooter listens as well, so his empty mHeard at the end can't be put down to the flag
    // being off.
    shooter->mListening = true;
    BuildGraph();

    // The path has a folder in front, while the volume lookup is expected to ask for "gun.wav"
    // alone.
    mSim->ReportShotNoise(KvString("sounds\\gun.wav"), shooter);
    ASSERT_FALSE(mNoiseData.mAsked.empty());
    EXPECT_EQ(mNoiseData.mAsked.back(), "gun.wav") << "the volume table knows bare file names";
    const auto noises = Noises();
    size_t heard = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(listeners[i].what);
        EXPECT_EQ(bodies[i]->mHeard.size(), listeners[i].hears ? 1u : 0u);
        heard += listeners[i].hears ? 1 : 0;
    }
    EXPECT_TRUE(shooter->mHeard.empty()) << "not his own shot";
    // Two rows are marked as hearing, so exactly two noises are due, and a body that stays silent
    // must not leave a record either.
    ASSERT_EQ(noises.size(), heard);
    // 795 for 5 with a reference of 2, over 85 a level.
    EXPECT_NEAR(bodies[0]->mHeard[0], 100.0f - 795.0f * 0.011764706f, 1e-3f);
    EXPECT_EQ(noises[0].mListener, bodies[0]);
    EXPECT_EQ(noises[0].mRecord->sourceId, shooter->GetId());
    EXPECT_EQ(noises[0].mRecord->GetKind(), AwarenessRecord::kSensed);
    EXPECT_FLOAT_EQ(noises[0].mRecord->value, bodies[0]->mHeard[0]);
    // 5.5 to the door and 4 beyond it: 9.5, which costs 1353.
    EXPECT_NEAR(bodies[4]->mHeard[0], 100.0f - 1353.0f * 0.011764706f, 0.02f);
}

TEST_F(NoiseReportTest, SoundsWithoutAVolumeOrANameMakeNoNoise) {
    TsNoiseBody* shooter = Make(1, 0, {0.5f, 3, 1.1f}, 0);
    TsNoiseBody* enemy = Make(2, 0, {2.5f, 3, 1.1f}, 1);
    BuildGraph();
    // The enemy stands 2 away in the same room for the whole test, so the silence comes from the
    // sounds and not from his place.
    for (const char* sound : {"quiet.wav", "unknown.wav", ""}) {
        SCOPED_TRACE(sound);
        mSim->ReportShotNoise(KvString(sound), shooter);
        EXPECT_TRUE(enemy->mHeard.empty());
    }
    // Through the interface, by object id; an id that names nothing is no noise.
    IOruSimulationMgr* sim = mSim.get();
    sim->ReportNoise(99, KvString("gun.wav"), {0.5f, 3, 1.1f});
    EXPECT_TRUE(enemy->mHeard.empty());
    sim->ReportNoise(1, KvString("gun.wav"), {0.5f, 3, 1.1f});
    // The same enemy hears a sound that has a volume, which proves that the empty results above
    // were no accident of the setup.
    EXPECT_EQ(enemy->mHeard.size(), 1u);
}

TEST_F(NoiseReportTest, ADoorChangeFromTheServerUpdatesTheGraph) {
    Make(1, 0, {1, 3, 0});
    TsNoiseBody* door = Make(2, 0, {6, 3, 0});
    door->mHuman = false;
    door->mDoor = true;
    Make(3, 0, {2, 2, 0})->mHuman = false;
    // The door has to hang in the portal before BuildGraph, as the first check already expects the
    // closed door's cost.
    FrontDoor()->AttachController(door);
    BuildGraph();
    RoomPortalInfo& house = *Graph().GetRoomInfo(0);
    ASSERT_EQ(house.GetPortalCost(FrontDoor()), 2400) << "a closed door";

    struct Case {
        const char* what;
        int32_t object;
        int8_t sender;
        bool complete;
        bool scheduled;
    };
    // The accepted message comes last on purpose: it fills change record 0, and a refused case
    // after it would find the record still taken.
    const Case cases[] = {
        {"too short", 2, 0, false, false},
        {"not a door", 3, 0, true, false},
        {"from a client", 2, 3, true, false},
        {"from the server", 2, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KvGameMessage* operate = KvGameMessage::Create(kMsgID_OperateDoor);
        operate->AddLong(c.object);
        operate->AddLong(1);
        // Without the third parameter the message fails the handler's parameter check before its
        // door is looked up.
        if (c.complete) {
            operate->AddBool(true);
        }
        PostFrom(operate, c.sender);
        const KvRoomGraph::DoorChange* record = Graph().GetDoorChange(0);
        // The record exists even when nothing is scheduled; a null mPortal marks it as free.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mPortal != nullptr, c.scheduled);
    }
    // A closed door that opens does so half a second after the request.
    const float now = mClock.GetGameTime();
    // One step just short of the half second and one exactly on it pin the delay: at 0.49 cost and
    // refresh count are unchanged, at 0.5 both have moved.
    Graph().Update(now + 0.49f);
    EXPECT_EQ(house.GetPortalCost(FrontDoor()), 2400);
    EXPECT_EQ(mSound.mRefreshCount, 0);
    Graph().Update(now + 0.5f);
    EXPECT_EQ(house.GetPortalCost(FrontDoor()), 50) << "an open door";
    EXPECT_EQ(Graph().GetRoomInfo(1)->GetPortalCost(FrontDoor()), 50) << "from the yard too";
    EXPECT_EQ(mSound.mRefreshCount, 1);
    EXPECT_EQ(Graph().GetDoorChange(0)->mPortal, nullptr) << "the record is free again";
}

TEST_F(NoiseReportTest, ASavedGameReadBuildsTheGraphAgain) {
    BuildGraph();
    KvBinaryWriter out;
    mSim->Write(out);
    // The graph is released first, so that a built graph afterwards can come from Read alone.
    Graph().Release();
    ASSERT_FALSE(Graph().IsBuilt());
    KvBinaryReader in(out.Data(), out.Size(), "slot1.sav");
    mSim->Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(Graph().IsBuilt());
    EXPECT_EQ(Graph().GetRoomCount(), 2);
}

TEST_F(NoiseReportTest, TheObservedSoldierIsTheListener) {
    TsNoiseBody* soldier = Make(1, 0, {2, 3, 1.1f});
    BuildGraph();
    KvListenerEnvironment environment;
    IOruSimulationMgr* sim = mSim.get();
    EXPECT_FALSE(sim->GetListenerEnvironment(environment)) << "nobody is observed";
    TsFakeSoundObject sound;
    sound.mParams.mSourcePosition = KvVector3(4, 3, 1.1f);
    sim->UpdateSoundOcclusion(sound, false);
    EXPECT_TRUE(sound.mOff) << "no listener room";

    mNoiseState.mObserved = 1;
    // He moves after the graph was built, so the listener must follow his present room and
    // position, not those at build time.
    soldier->Place(mScene->Room(1), {10, 3, 1.1f});
    ASSERT_TRUE(sim->GetListenerEnvironment(environment));
    EXPECT_EQ(environment.mOutdoor, 1);
    EXPECT_EQ(environment.mPosition.x, 10.0f);
    sound.mParams.mSourcePosition = KvVector3(12, 3, 1.1f);
    sim->UpdateSoundOcclusion(sound, true);
    EXPECT_FALSE(sound.mOff);
    // Source and listener are 2 apart in the yard with no portal between them, so the gain stays
    // full.
    EXPECT_EQ(sound.mParams.mGain, 1.0f);
}

} // namespace
