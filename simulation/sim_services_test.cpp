#include <cfloat>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/awareness_list.h"
#include "simulation/noise_test_fixture.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// A soldier of the house whose motion style and attached light the handlers set.
class TsServiceSoldier final : public OruSimController, public ISimHuman {
public:
    TsServiceSoldier() : OruSimController(KvString("service soldier")) { mSceneNode = &mNode; }

    bool IsHuman() const override { return true; }
    ISimHuman* GetHuman() override { return this; }
    bool IsInSimulation() const override { return true; }
    bool IsDead() const override { return mDead; }
    int32_t GetCompanyIndex() const override { return mCompany; }
    KvVector3 GetPosition() override { return GetWorldPosition(); }
    bool QueryStateFlag() const override { return mFlag; }
    void SetMotionStyle(uint32_t style) override { mStyle = static_cast<int32_t>(style); }
    void SetAttachedLight(bool on) override { mLight = on ? 1 : 0; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }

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
};

class SimServicesTest : public TsNoiseTest {
protected:
    static constexpr uint16_t kServiceClass = 59;

    void SetUp() override {
        TsNoiseTest::SetUp();
        mFactory.Register(kServiceClass, &SimServicesTest::CreateSoldier);
    }
    void TearDown() override {
        for (TsServiceSoldier* s : mSoldiers) {
            s->SetRoom(nullptr);
            mSim->RemoveController(s);
        }
        TsNoiseTest::TearDown();
    }
    static KvObject* CreateSoldier() { return static_cast<KvGameObject*>(new TsServiceSoldier()); }
    TsServiceSoldier* Soldier(int32_t id, const KvVector3& p, int32_t company, int8_t owner = 0) {
        auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
        auto* s = dynamic_cast<TsServiceSoldier*>(objects->CreateObjectRecord(kServiceClass, id, owner));
        s->Place(mScene->Room(0), p);
        s->mCompany = company;
        mSim->AddController(s);
        mSoldiers.push_back(s);
        return s;
    }
    void From(KvGameMessage* message, int8_t sender) {
        mGroups.mLocal = 1;
        PostFrom(message, sender);
    }

    std::vector<TsServiceSoldier*> mSoldiers;
};

TEST_F(SimServicesTest, ASideKnowsTheTruePositionOnceOneMemberPerceivesTheObject) {
    TsServiceSoldier* x = Soldier(30, {5.0f, 5.0f, 0.0f}, 0);
    TsServiceSoldier* lost = Soldier(31, {1.0f, 1.0f, 0.0f}, 1);
    TsServiceSoldier* sees = Soldier(32, {1.0f, 2.0f, 0.0f}, 1);
    TsServiceSoldier* otherSide = Soldier(33, {1.0f, 3.0f, 0.0f}, 2);
    AwarenessMgr& a = *mSim->GetAwarenessMgr();
    a.EnsureIndexed();
    a.RecordSighting(lost, x, {2.0f, 2.0f, 0.0f}, true, false, 0, AwarenessRecord::kSeen);
    a.LoseSight(lost, x);
    a.RecordSighting(otherSide, x, {5.0f, 5.0f, 0.0f}, true, false, 0, AwarenessRecord::kSeen);

    KvVector3 point;
    float time = -1.0f;
    EXPECT_EQ(mSim->FindSideKnowledgeOf(x, 1, point, &time), 2);
    EXPECT_FLOAT_EQ(point.x, 2.0f) << "the last known position";
    EXPECT_FLOAT_EQ(time, a.FindRecord(lost, 30)->time);

    a.RecordSighting(sees, x, {4.0f, 4.0f, 0.0f}, true, false, 0, AwarenessRecord::kSeen);
    x->Place(mScene->Room(0), {5.5f, 4.5f, 0.0f});
    EXPECT_EQ(mSim->FindSideKnowledgeOf(x, 1, point, nullptr), 1);
    EXPECT_FLOAT_EQ(point.x, 5.5f) << "where the object is, not where it was seen";
    EXPECT_FLOAT_EQ(point.y, 4.5f);

    // A member that is dead or held by its flag knows nothing for the side.
    for (bool dead : {true, false}) {
        sees->mDead = dead;
        sees->mFlag = !dead;
        EXPECT_EQ(mSim->FindSideKnowledgeOf(x, 1, point, nullptr), 2) << dead;
    }
    EXPECT_EQ(mSim->FindSideKnowledgeOf(x, 3, point, nullptr), 0);
}

TEST_F(SimServicesTest, ObjectsAreTheLocalPlayersTheAIsOrAnotherMachines) {
    struct Case {
        const char* what;
        int32_t activation;
        int8_t owner;
        int32_t result;
    };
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
    uint32_t result = 0;
    EXPECT_TRUE(OruSimulationMgr::CheckMissionEnd(result));
    EXPECT_EQ(result, 2u);
}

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
            EXPECT_EQ(log.Text(),
                      "OruSimulationMgr::HandleMotionStyle: message 432 from system ID 3 refused, it "
                      "neither owns the object nor serves\n"
                      "OruSimulationMgr::HandleAttachedLight: message 465 from system ID 3 refused, "
                      "it neither owns the object nor serves\n");
        }
    }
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
