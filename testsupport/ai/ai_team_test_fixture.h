#pragma once

// A fire team of the AI manager's tree on the one-room scene of the soldier's tests: company 0,
// platoon 0, team 0 with soldiers of ids 10 on, and enemies of company 1 with ids 50 on. The
// clock is the test's, seeded random draws make every run the same.

#include <algorithm>
#include <memory>
#include <vector>

#include "ai/core/ai_debug_commands.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/random.h"
#include "testsupport/objects/sim_human_test_fixture.h"

class AITeamTest : public SimHumanTest {
protected:
    void SetUp() override {
        GetGlobalRandom().Seed(90);
        gOruAIMgr = &mAI;
        mAI.AddCompanyAI(0, KvString("Alpha Company"));
        mAI.AddCompanyAI(1, KvString("Opposing Force"));
        mAI.AddPlatoonAI(0, 0, KvString("First Platoon"));
        mTeam = mAI.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), true);
    }
    void TearDown() override {
        // The debug display lasts the whole run: the next test starts with it off.
        SetAIInfoMode(0);
        gOruAIMgr = nullptr;
    }

    AISoldier* AddMember(const KvVector3& at) {
        const auto member = static_cast<int32_t>(mMembers.size());
        const int32_t id = 10 + member;
        mMembers.push_back(Make(id, 0, HumanCreation{at}));
        SimHuman* human = mMembers.back().get();
        human->mCompanyIndex = 0;
        human->mPlatoonIndex = 0;
        human->mTeamIndex = 0;
        human->mMemberIndex = member;
        return mAI.AddSoldierAI(0, 0, 0, member, KvString("member"), id);
    }
    SimHuman* AddEnemy(const KvVector3& at) {
        const int32_t id = 50 + static_cast<int32_t>(mEnemies.size());
        mEnemies.push_back(Make(id, 0, HumanCreation{at}));
        mEnemies.back()->mCompanyIndex = 1;
        return mEnemies.back().get();
    }
    // One frame of the team and its members, `ms` on the clock.
    void Frame(uint64_t ms = 50) {
        mTime.AdvanceMs(ms);
        mClock.Update();
        mTeam->Update();
    }
    // The clock alone, in steps it takes whole (it caps a frame at 100 ms).
    void Advance(uint64_t ms) {
        for (; ms > 0; ms -= std::min<uint64_t>(ms, 50)) {
            mTime.AdvanceMs(std::min<uint64_t>(ms, 50));
            mClock.Update();
        }
    }
    float Now() const { return mClock.GetGameTime(); }

    OruAIMgr mAI;
    AIFireTeam* mTeam = nullptr;
    std::vector<std::unique_ptr<SimHuman>> mMembers;
    std::vector<std::unique_ptr<SimHuman>> mEnemies;
};
