#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/actor_file.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/messages/message_ids.h"
#include "simulation/awareness/awareness_list.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/simulation/noise_test_fixture.h"

namespace {

// A soldier of the house whose motion style and attached light the handlers set.
class TsServiceSoldier final : public OruSimController, public ISimHuman {
public:
    // The node is the soldier's own member, so Place can move him without a scene file. It is
    // hooked up in the body because members are built after the base class.
    TsServiceSoldier() : OruSimController(KvString("service soldier")) { mSceneNode = &mNode; }

    bool IsHuman() const override { return true; }
    ISimHuman* GetHuman() override { return this; }
    bool IsInSimulation() const override { return true; }
    bool IsDead() const override { return mDead; }
    int32_t GetCompanyIndex() const override { return mCompany; }
    KvVector3 GetPosition() override { return GetWorldPosition(); }
    bool QueryStateFlag() const override { return mFlag; }
    // Only records the value; -1 in mStyle or mLight means that no handler has reached the
    // soldier.
    void SetMotionStyle(uint32_t style) override { mStyle = static_cast<int32_t>(style); }
    void SetAttachedLight(bool on) override { mLight = on ? 1 : 0; }
    bool IsStunned() const override { return mStun > 0.0f; }
    float GetStunFraction() const override { return mStun; }
    // Null until a test gives the actor a name, which is how the case of a human without actor
    // data is made.
    const ActorFile* GetActorData() const override { return mActor.mActorName.Length() ? &mActor : nullptr; }
    bool IsInPlayerLedTeam() const override { return mPlayerLed; }
    KvVector3 GetBrassEjectionPoint() override { return {1.0f, 2.0f, 3.0f}; }
    KvVector3 GetBrassEjectionDirection() override { return {0.0f, -1.0f, 0.0f}; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }

    // The position is written before the transform is marked dirty, and the room comes last, so
    // that it is set with the new place already known.
    void Place(KvSimRoom& room, const KvVector3& p) {
        mNode.mPosition = p;
        MarkTransformDirty();
        SetRoom(&room);
    }

    TsPlacedNode mNode;
    int32_t mCompany = 0;
    bool mDead = false;
    bool mFlag = false;
    int32_t mStyle = -1;
    int32_t mLight = -1;
    float mStun = 0.0f;
    ActorFile mActor;
    bool mPlayerLed = false;
};

// Path searches that finish or fail after a set number of steps, in the order they are made;
// a found path is its goal alone.
class TsPathSearches final : public OruDefaultAIMgr {
public:
    // What one search was asked and how far it got. mSteps counts from 1 at the first StepPath, so
    // the default of -1 in mFindAt or mFailAt is never matched and such a search runs on without
    // end.
    struct Search {
        KvVector3 mGoal;
        KvSimLevel* mFromLevel = nullptr;
        int32_t mSteps = 0;
        int32_t mFindAt = -1;
        int32_t mFailAt = -1;
        bool mDestroyed = false;
    };
    // The n-th search made takes the n-th entry of mFindAt and mFailAt, or -1 past their ends.
    // Each Search has its own allocation, so the handles given out stay good while the vector
    // grows.
    AIPath* CreatePath() override {
        mSearches.push_back(std::make_unique<Search>());
        Search& search = *mSearches.back();
        const size_t i = mSearches.size() - 1;
        search.mFindAt = i < mFindAt.size() ? mFindAt[i] : -1;
        search.mFailAt = i < mFailAt.size() ? mFailAt[i] : -1;
        // The handle is a Search in disguise. It is never used as an AIPath here; Of casts it
        // back.
        return reinterpret_cast<AIPath*>(&search);
    }
    // Only marks the search, so that a test can still read it after the manager has let it go.
    void DestroyPath(AIPath* path) override { Of(path).mDestroyed = true; }
    // The goal and level are recorded even when the start is refused.
    bool StartPath(AIPath* path, const KvVector3&, const KvVector3& to, KvSimLevel* fromLevel) override {
        Of(path).mGoal = to;
        Of(path).mFromLevel = fromLevel;
        return !mRefuse;
    }
    // Found and failed are set apart: found goes through the parameter, failure through a false
    // return. With mFindAt 2 the first step gives found false and the second found true, both
    // returning true.
    bool StepPath(AIPath* path, int32_t budget, bool& found) override {
        mBudgets.push_back(budget);
        Search& search = Of(path);
        ++search.mSteps;
        found = search.mSteps == search.mFindAt;
        return search.mSteps != search.mFailAt;
    }
    void TakePathPoints(AIPath* path, std::vector<KvVector3>& out) override { out.push_back(Of(path).mGoal); }
    static Search& Of(AIPath* path) { return *reinterpret_cast<Search*>(path); }

    std::vector<std::unique_ptr<Search>> mSearches;
    std::vector<int32_t> mFindAt;
    std::vector<int32_t> mFailAt;
    std::vector<int32_t> mBudgets;
    bool mRefuse = false;
};

// Keeps a list of the soldiers it makes, so that teardown can unhook each one from the room and
// the manager.
class SimServicesTest : public TsNoiseTest {
protected:
    static constexpr uint16_t kServiceClass = 59;

    void SetUp() override {
        TsNoiseTest::SetUp();
        mFactory.Register(kServiceClass, &SimServicesTest::CreateSoldier);
    }
    // The soldiers leave their room and the controller list while the scene and manager still
    // stand; the base teardown comes after.
    void TearDown() override {
        for (TsServiceSoldier* s : mSoldiers) {
            s->SetRoom(nullptr);
            mSim->RemoveController(s);
        }
        TsNoiseTest::TearDown();
    }
    // Goes by way of KvGameObject, which settles which of the soldier's two bases the KvObject
    // pointer is taken from.
    static KvObject* CreateSoldier() { return static_cast<KvGameObject*>(new TsServiceSoldier()); }
    // Makes a soldier in room 0 and adds him to the manager. Place and company are set before
    // AddController, so he is complete when the manager gets him. The owner defaults to 0, the
    // server's system ID in these tests.
    TsServiceSoldier* Soldier(int32_t id, const KvVector3& p, int32_t company, int8_t owner = 0) {
        auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
        auto* s = dynamic_cast<TsServiceSoldier*>(objects->CreateObjectRecord(kServiceClass, id, owner));
        s->Place(mScene->Room(0), p);
        s->mCompany = company;
        mSim->AddController(s);
        mSoldiers.push_back(s);
        return s;
    }
    // The local system is set to 1, which none of the senders used here (0, 2 and 3) shares, so
    // the messages count as coming from elsewhere.
    void From(KvGameMessage* message, int8_t sender) {
        mGroups.mLocal = 1;
        PostFrom(message, sender);
    }

    std::vector<TsServiceSoldier*> mSoldiers;
};

// Side 1 starts with one member who has lost the object and later gains one who sees it. The
// soldier of side 2 sees it throughout, which must not help side 1.
TEST_F(SimServicesTest, ASideKnowsTheTruePositionOnceOneMemberPerceivesTheObject) {
    TsServiceSoldier* x = Soldier(30, {5.0f, 5.0f, 0.0f}, 0);
    TsServiceSoldier* lost = Soldier(31, {1.0f, 1.0f, 0.0f}, 1);
    TsServiceSoldier* sees = Soldier(32, {1.0f, 2.0f, 0.0f}, 1);
    TsServiceSoldier* otherSide = Soldier(33, {1.0f, 3.0f, 0.0f}, 2);
    AwarenessMgr& a = *mSim->GetAwarenessMgr();
    a.EnsureIndexed();
    a.RecordSighting(lost, x, {2.0f, 2.0f, 0.0f}, true, false, 0, AwarenessRecord::kSeen);
    // Turns the record just made into a lost one, so the side's answer is 2 with the recorded
    // point (2, 2).
    a.LoseSight(lost, x);
    a.RecordSighting(otherSide, x, {5.0f, 5.0f, 0.0f}, true, false, 0, AwarenessRecord::kSeen);

    KvVector3 point;
    float time = -1.0f;
    EXPECT_EQ(mSim->FindSideKnowledgeOf(x, 1, point, &time), 2);
    EXPECT_FLOAT_EQ(point.x, 2.0f) << "the last known position";
    EXPECT_FLOAT_EQ(time, a.FindRecord(lost, 30)->time);

    a.RecordSighting(sees, x, {4.0f, 4.0f, 0.0f}, true, false, 0, AwarenessRecord::kSeen);
    // Moved after the sighting at (4, 4), so the checks can tell the object's true position from
    // the recorded one.
    x->Place(mScene->Room(0), {5.5f, 4.5f, 0.0f});
    EXPECT_EQ(mSim->FindSideKnowledgeOf(x, 1, point, nullptr), 1);
    EXPECT_FLOAT_EQ(point.x, 5.5f) << "where the object is, not where it was seen";
    EXPECT_FLOAT_EQ(point.y, 4.5f);

    // A member that is dead or held by its flag knows nothing for the side.
    for (bool dead : {true, false}) {
        // Each pass sets just one of the two conditions. With this member shut out, the answer
        // falls back to 2 from the one who lost sight.
        sees->mDead = dead;
        sees->mFlag = !dead;
        EXPECT_EQ(mSim->FindSideKnowledgeOf(x, 1, point, nullptr), 2) << dead;
    }
    // No soldier belongs to company 3, so there is nobody to ask.
    EXPECT_EQ(mSim->FindSideKnowledgeOf(x, 3, point, nullptr), 0);
}

// Covers each branch of ClassifyObject that these soldiers can reach by activation state and
// owner, then an ID with no object.
TEST_F(SimServicesTest, ObjectsAreTheLocalPlayersTheAIsOrAnotherMachines) {
    struct Case {
        const char* what;
        int32_t activation;
        int8_t owner;
        int32_t result;
    };
    // Activation states 1 and 0 decide alone. In state 2 the owner does: 3 is another machine and
    // gives 2, while 0 is the server and gives 1.
    const Case cases[] = {{"the AI's", 1, 0, 1},
                          {"the local player's", 0, 0, 0},
                          {"driven by another player", 2, 3, 2},
                          {"driven from the server", 2, 0, 1}};
    int32_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TsServiceSoldier* s = Soldier(id, {1.0f, 1.0f, 0.0f}, 0, c.owner);
        s->SetActivationState(c.activation);
        EXPECT_EQ(mSim->ClassifyObject(id), c.result);
        ++id;
    }
    EXPECT_EQ(mSim->ClassifyObject(99), 1) << "no such object";
    // Starts at a value other than 2, so the check proves that the call wrote it.
    uint32_t result = 0;
    EXPECT_TRUE(OruSimulationMgr::CheckMissionEnd(result));
    EXPECT_EQ(result, 2u);
}

// The soldier belongs to system 2, so for his own messages 2 and 0 may act and 3 may not. For the
// environment messages 2 is refused as well, since owning a soldier gives no say there.
TEST_F(SimServicesTest, SoldierMessagesComeFromTheOwnerOrTheServerAndEnvironmentOnesFromTheServer) {
    TsServiceSoldier* s = Soldier(50, {1.0f, 1.0f, 0.0f}, 0, 2);
    struct Case {
        const char* what;
        int8_t sender;
        bool acts;
    };
    const Case cases[] = {{"the owner", 2, true}, {"the server", 0, true}, {"another client", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Put back for each case, or a refused message would leave the values of the case before
        // and look accepted.
        s->mStyle = s->mLight = -1;
        TsLogCapture log;
        KvGameMessage* style = KvGameMessage::Create(kMsgID_SetMotionStyle);
        style->AddLong(50);
        style->AddInt(4);
        From(style, c.sender);
        KvGameMessage* light = KvGameMessage::Create(kMsgID_SetAttachedLight);
        light->AddLong(50);
        light->AddBool(true);
        From(light, c.sender);
        EXPECT_EQ(s->mStyle, c.acts ? 4 : -1);
        EXPECT_EQ(s->mLight, c.acts ? 1 : -1);
        if (!c.acts) {
            // The whole text is compared, so each refused message must log exactly one line, in
            // the order posted.
            EXPECT_EQ(log.Text(),
                      "OruSimulationMgr::HandleMotionStyle: message 432 from system ID 3 refused, it "
                      "neither owns the object nor serves\n"
                      "OruSimulationMgr::HandleAttachedLight: message 465 from system ID 3 refused, "
                      "it neither owns the object nor serves\n");
        }
    }
    // The refused sender goes first, while range and flag still have their starting values of 0.
    // In the other order the server's 55 and 1 would already be in place and hide the refusal.
    for (int8_t sender : {int8_t{2}, int8_t{0}}) {
        KvGameMessage* range = KvGameMessage::Create(kMsgID_SpottingDistance);
        range->AddFloat(55.0f);
        From(range, sender);
        KvGameMessage* flag = KvGameMessage::Create(kMsgID_SetSimFlag);
        flag->AddBool(true);
        From(flag, sender);
        EXPECT_FLOAT_EQ(mSim->GetSpottingDistance(), sender == 0 ? 55.0f : 0.0f) << int32_t{sender};
        EXPECT_EQ(mSim->GetEnvironmentFlag(), sender == 0 ? 1 : 0) << int32_t{sender};
    }
}

} // namespace

namespace {

// The stairwell: the ground floor at z 0 under a landing at z 3 (x 4 to 8).
class SimPathRequestTest : public SimServicesTest {
protected:
    // Trades the base fixture's scene for the stairwell and puts the scripted searches in the AI
    // manager's place.
    void SetUp() override {
        SimServicesTest::SetUp();
        // The old scene is destroyed before the new one is built; assigning alone would build the
        // new one while the old still stood.
        mScene.reset();
        mScene = std::make_unique<TsBuiltScene>(TsTwoLevelStairScene(), true);
        mPreviousAI = gIOruAIMgr;
        gIOruAIMgr = &mSearches;
    }
    void TearDown() override {
        // Must run while gIOruAIMgr still points at mSearches, because the manager destroys its
        // searches through that global and the handles mean nothing to another one.
        mSim->CancelPath();
        gIOruAIMgr = mPreviousAI;
        SimServicesTest::TearDown();
    }
    TsPathSearches mSearches;
    IOruAIMgr* mPreviousAI = nullptr;
};

// The goal at z 3.2 lies over both floors, so two searches start, and the landing's is set to win.
TEST_F(SimPathRequestTest, ARequestStartsASearchPerFloorUnderTheGoalAndTheFirstToFindWins) {
    const KvVector3 from(1.0f, 1.0f, 0.0f);
    const KvVector3 aboveBoth(6.0f, 2.0f, 3.2f);
    std::vector<KvVector3> path;
    // No request has been made: the poll says searching and steps nothing, as the empty budget
    // list shows.
    EXPECT_EQ(mSim->PollPath(path, 10), IOruSimulationMgr::kPathSearching) << "nothing pending";
    EXPECT_TRUE(mSearches.mBudgets.empty());

    // The ground floor's search never finds a path, and the landing's does so on its second step.
    mSearches.mFindAt = {-1, 2};
    EXPECT_FALSE(mSim->RequestPath(true, from, aboveBoth, path, 7));
    ASSERT_EQ(mSearches.mSearches.size(), 2u);
    EXPECT_FLOAT_EQ(mSearches.mSearches[0]->mGoal.z, 0.0f) << "the ground floor first";
    EXPECT_FLOAT_EQ(mSearches.mSearches[1]->mGoal.z, 3.0f) << "then the landing";
    EXPECT_FLOAT_EQ(mSearches.mSearches[1]->mGoal.x, 6.0f);
    EXPECT_NE(mSearches.mSearches[0]->mFromLevel, nullptr) << "the level at the start";
    EXPECT_EQ(mSim->GetPathRequestId(), 7);

    EXPECT_EQ(mSim->PollPath(path, 10), IOruSimulationMgr::kPathSearching);
    EXPECT_TRUE(path.empty());
    // The second poll gives each search its second step, which is where the landing's finds its
    // path.
    EXPECT_EQ(mSim->PollPath(path, 10), IOruSimulationMgr::kPathFound);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_FLOAT_EQ(path[0].z, 3.0f) << "the landing's search found first";
    // The request ID and the list are cleared as soon as a path is found, and the losing search is
    // destroyed along with the winner.
    EXPECT_EQ(mSim->GetPathRequestId(), -1);
    EXPECT_EQ(mSim->GetPathSearchCount(), 0u);
    EXPECT_TRUE(mSearches.mSearches[0]->mDestroyed && mSearches.mSearches[1]->mDestroyed);
    // Two polls over two searches make four steps, each with the full budget of 10 and not a share
    // of it.
    EXPECT_EQ(mSearches.mBudgets, (std::vector<int32_t>{10, 10, 10, 10}));
}

// First the requests that are answered at once with the straight path, then two searches that fail
// one after the other, and last a request that is cancelled.
TEST_F(SimPathRequestTest, RequestsThatStartNoSearchGetTheStraightPathAndFailedSearchesEndTheRequest) {
    struct Case {
        const char* what;
        bool snap;
        KvVector3 to;
        bool refuse;
        size_t searches;
    };
    // The last column counts the searches made, not started: a refused goal still costs one. With
    // snap the stairwell gives two goals; without it the end point is the only goal.
    const Case cases[] = {
        {"no floor under the goal", true, {30.0f, 30.0f, 0.0f}, false, 0},
        {"the AI starts no search", true, {6.0f, 2.0f, 3.2f}, true, 2},
        {"unsnapped, refused", false, {6.0f, 2.0f, 3.2f}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restarts the numbering, so the count is this case's own. The manager must hold no search
        // by now, since its handles would point at freed memory.
        mSearches.mSearches.clear();
        mSearches.mRefuse = c.refuse;
        std::vector<KvVector3> path;
        EXPECT_TRUE(mSim->RequestPath(c.snap, {1.0f, 1.0f, 0.0f}, c.to, path, 3));
        ASSERT_EQ(path.size(), 1u);
        EXPECT_FLOAT_EQ(path[0].x, c.to.x);
        // The straight path ends at the point asked for, so z stays 3.2 and is not brought down to
        // the landing's 3.
        EXPECT_FLOAT_EQ(path[0].z, c.to.z);
        EXPECT_EQ(mSearches.mSearches.size(), c.searches);
        EXPECT_EQ(mSim->GetPathRequestId(), -1);
        EXPECT_EQ(mSim->GetPathSearchCount(), 0u);
        for (const auto& search : mSearches.mSearches) {
            EXPECT_TRUE(search->mDestroyed);
        }
    }

    mSearches.mSearches.clear();
    mSearches.mRefuse = false;
    // The first search fails on its first step and the second on its second. Poll one drops the
    // first search and steps the other once; poll two fails that one too, and only then does the
    // request fail.
    mSearches.mFailAt = {1, 2};
    std::vector<KvVector3> path;
    ASSERT_FALSE(mSim->RequestPath(true, {1.0f, 1.0f, 0.0f}, {6.0f, 2.0f, 3.2f}, path, 4));
    EXPECT_EQ(mSim->PollPath(path, 5), IOruSimulationMgr::kPathSearching) << "the landing's still runs";
    EXPECT_EQ(mSim->GetPathSearchCount(), 1u);
    EXPECT_EQ(mSim->PollPath(path, 5), IOruSimulationMgr::kPathFailed);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(mSim->GetPathRequestId(), -1);

    // Two searches have been made since the last clear, so this one is the third and lies past the
    // end of mFailAt: it stays pending until it is cancelled.
    ASSERT_FALSE(mSim->RequestPath(false, {1.0f, 1.0f, 0.0f}, {6.0f, 2.0f, 0.0f}, path, 5));
    mSim->CancelPath();
    EXPECT_EQ(mSim->GetPathRequestId(), -1);
    EXPECT_TRUE(mSearches.mSearches.back()->mDestroyed);
}

// Three soldiers serve several small queries: a is the one watched, b has no actor name, and b and
// c are in a player-led team.
TEST_F(SimServicesTest, TheWatchedSoldiersStunNamesGunsAndTheScriptsDestroyMessage) {
    TsServiceSoldier* a = Soldier(60, {1.0f, 1.0f, 0.0f}, 0);
    TsServiceSoldier* b = Soldier(61, {2.0f, 1.0f, 0.0f}, 1);
    TsServiceSoldier* c = Soldier(62, {3.0f, 1.0f, 0.0f}, 1);
    a->mActor.mActorName = "Rifleman";
    c->mActor.mActorName = "Medic";
    b->mPlayerLed = c->mPlayerLed = true;

    struct Case {
        const char* what;
        uint32_t watched;
        float stun;
        bool stunned;
        float fraction;
    };
    // In the first case the soldier is stunned but unwatched, so a nonzero answer would mean that
    // the manager had looked at the wrong one.
    const Case cases[] = {
        {"nobody watched", 0xFFFFFFFFu, 0.5f, false, 0.0f},
        {"watched, not stunned", 60, 0.0f, false, 0.0f},
        {"watched and stunned", 60, 0.25f, true, 0.25f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Chooses the watched soldier by ID; 0xFFFFFFFF matches none of them.
        mNoiseState.mObserved = k.watched;
        a->mStun = k.stun;
        EXPECT_EQ(mSim->IsPlayerStunned(), k.stunned);
        EXPECT_FLOAT_EQ(mSim->GetPlayerStunFraction(), k.fraction);
    }

    KvArray<KvString> names(1);
    mSim->CollectHumanActorNames(names);
    // One name per human in the order they were added, with b's empty entry kept in the middle.
    ASSERT_EQ(names.GetCount(), 3);
    EXPECT_TRUE(names[0].EqualsChars("Rifleman"));
    EXPECT_EQ(names[1].Length(), 0) << "no actor data";
    EXPECT_TRUE(names[2].EqualsChars("Medic"));

    // a comes earlier in the list but is not in a player-led team, so b is the first match.
    EXPECT_EQ(mSim->FindFirstHumanWithSoldierAI(), b);
    EXPECT_NE(OruSimulationMgr::CreateInventory(), nullptr);

    KvVector3 point;
    KvVector3 direction;
    OruSimulationMgr::GetBrassEjectionPoint(point, b);
    OruSimulationMgr::GetBrassEjectionDirection(direction, b);
    EXPECT_FLOAT_EQ(point.z, 3.0f);
    EXPECT_FLOAT_EQ(direction.y, -1.0f);

    auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
    // Made by hand instead of through Soldier, so that the name is there before AddController. He
    // goes into mSoldiers for teardown to remove.
    auto* sentry = dynamic_cast<TsServiceSoldier*>(objects->CreateObjectRecord(kServiceClass, 63, 0));
    // Qualified, so the name is set on the KvSimController base.
    sentry->KvSimController::mName = KvString("sentry");
    sentry->Place(mScene->Room(0), {4.0f, 1.0f, 0.0f});
    mSim->AddController(sentry);
    mSoldiers.push_back(sentry);
    // Drops whatever was recorded earlier, so the count below covers just the two calls that
    // follow.
    mMessages.Clear();
    // An unknown name posts nothing, so the single message expected has to be the sentry's, with
    // his ID 63.
    mSim->PostMessage429ForController(KvString("nobody"));
    mSim->PostMessage429ForController(KvString("sentry"));
    ASSERT_EQ(mMessages.Messages().size(), 1u);
    const TsRecordedMessage& posted = mMessages.Messages()[0];
    EXPECT_EQ(posted.id, kMsgID_DestroyObject);
    ASSERT_EQ(posted.ParamCount(), 1);
    EXPECT_EQ(posted.Param(0)->GetLong(), 63);
}

} // namespace
