#pragma once

// The hostage's and captive's tests: the prisoner is member 0 of the AI's Alpha Team (company 0),
// the rescuers members of Bravo Team, which a player leads, with humans a person steers; the
// simulation manager lists every human, and the script's events are recorded.

#include <utility>
#include <vector>

#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/soldier/ai_weapon_choice.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/ai/ai_team_test_fixture.h"

class PrisonerTestScript final : public OruDefaultScriptMgr {
public:
    void CaptiveFollowing(int32_t objectId) override { mEvents.emplace_back(26, objectId); }
    void CaptiveStopped(int32_t objectId) override { mEvents.emplace_back(27, objectId); }
    void HostageArrived(int32_t objectId) override { mEvents.emplace_back(28, objectId); }
    // Event type and object id, in order.
    std::vector<std::pair<int32_t, int32_t>> mEvents;
};

class PrisonerTest : public AITeamTest {
protected:
    void SetUp() override {
        AITeamTest::SetUp();
        mPreviousSim = gOruSimulationMgr;
        mPreviousSimInterface = gIOruSimulationMgr;
        gOruSimulationMgr = &mSim;
        gIOruSimulationMgr = &mSim;
        mPreviousScript = gIOruScriptMgr;
        gIOruScriptMgr = &mScript;
        mRescuers = mAI.AddFireTeamAI(0, 0, 1, KvString("Bravo Team"), false);
        mPrisoner = AddMember(KvVector3(1.0f, 5.0f, 0.0f));
        mPrisonerHuman = mMembers.back().get();
        List(mPrisonerHuman);
    }
    void TearDown() override {
        // The humans are the tests': the list lets them go without releasing them.
        mSim.GetControllerListHead()->mNext = mSim.GetControllerListTail();
        mSim.GetControllerListTail()->mPrevious = mSim.GetControllerListHead();
        gIOruScriptMgr = mPreviousScript;
        gOruSimulationMgr = mPreviousSim;
        gIOruSimulationMgr = mPreviousSimInterface;
        AITeamTest::TearDown();
    }
    void List(SimHuman* human) {
        human->mNext = nullptr;
        human->mPrevious = nullptr;
        mSim.AppendController(human);
    }
    // A soldier of Bravo Team whose human a person steers.
    AISoldier* AddRescuer(const KvVector3& at) {
        const auto member = static_cast<int32_t>(mRescuerHumans.size());
        const int32_t id = 20 + member;
        mRescuerHumans.push_back(Make(id, 0, HumanCreation{at}));
        SimHuman* human = mRescuerHumans.back().get();
        human->mCompanyIndex = 0;
        human->mPlatoonIndex = 0;
        human->mTeamIndex = 1;
        human->mMemberIndex = member;
        human->SetActivationState(0);
        List(human);
        return mAI.AddSoldierAI(0, 0, 1, member, KvString("rescuer"), id);
    }
    SimHuman* AddCaptor(const KvVector3& at) {
        SimHuman* enemy = AddEnemy(at);
        List(enemy);
        return enemy;
    }
    // The prisoner's behaviour stack alone, one frame of `ms` (50 at most, the clock's step) on
    // the clock; the messages it posts reach the objects they name.
    void Update(uint64_t ms = 50) {
        Advance(ms);
        mMessages.Clear();
        mPrisoner->GetBehaviors()->UpdateSoldier(mPrisoner);
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            mObjects.Deliver(m.message);
        }
    }
    MoveInFormationBehavior* Follow() const {
        return dynamic_cast<MoveInFormationBehavior*>(
            mPrisoner->GetBehaviors()->GetTop()->mChildren->GetTop());
    }
    static size_t CountOf(const std::vector<int32_t>& values, int32_t value) {
        size_t n = 0;
        for (int32_t v : values) {
            n += v == value ? 1 : 0;
        }
        return n;
    }

    OruSimulationMgr mSim;
    OruSimulationMgr* mPreviousSim = nullptr;
    IOruSimulationMgr* mPreviousSimInterface = gIOruSimulationMgr;
    PrisonerTestScript mScript;
    IOruScriptMgr* mPreviousScript = nullptr;
    AIFireTeam* mRescuers = nullptr;
    AISoldier* mPrisoner = nullptr;
    SimHuman* mPrisonerHuman = nullptr;
    std::vector<std::unique_ptr<SimHuman>> mRescuerHumans;
};
