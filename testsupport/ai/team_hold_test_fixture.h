#pragma once

// Alpha Team of three armed soldiers for the team behaviours that hold, scatter or act in place,
// with item 7, a demolition charge, to hand out.

#include <cstddef>
#include <cstdint>

#include "data/files/hand_held_item_file.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "testsupport/ai/team_fight_test_fixture.h"

// The armed soldiers' guns, and item 7, a demolition charge.
class TeamHoldTestData final : public OruDefaultDataMgr {
public:
    static constexpr uint16_t kCharge = 7;

    explicit TeamHoldTestData(AIArmedTestData& guns) : mGuns(guns), mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        mCharge.mType = 3;
    }
    ~TeamHoldTestData() { gIOruDataMgr = mPrevious; }
    TeamHoldTestData(const TeamHoldTestData&) = delete;
    TeamHoldTestData& operator=(const TeamHoldTestData&) = delete;

    GunFile* GetGun(uint16_t id) const override { return mGuns.GetGun(id); }
    CombatModelFile* GetCombatModel() override { return mGuns.GetCombatModel(); }
    HandHeldItemFile* GetHandHeldItem(uint16_t id) const override {
        return id == kCharge ? const_cast<HandHeldItemFile*>(&mCharge) : nullptr;
    }

    HandHeldItemFile mCharge;

private:
    AIArmedTestData& mGuns;
    IOruDataMgr* mPrevious;
};

// Three armed members in a row along y, the first leading.
class AITeamHoldTest : public AITeamFightTest {
protected:
    void SetUp() override {
        AITeamFightTest::SetUp();
        for (int32_t i = 0; i < 3; ++i) {
            Member(KvVector3(2, 2.0f + 2.0f * static_cast<float>(i), 0));
        }
    }
    AISoldier* Soldier(int32_t i) const { return mTeam->GetMember(i); }
    void GiveCharge(int32_t member) {
        mMembers[static_cast<size_t>(member)]->GetInventory()->AddHandHeldItemById(
            1, TeamHoldTestData::kCharge, 1);
    }
    void ClearAll() {
        for (int32_t i = 0; i < 3; ++i) {
            Soldier(i)->GetBehaviors()->Clear();
        }
    }

    TeamHoldTestData mChargeData{mArmedData};
};
