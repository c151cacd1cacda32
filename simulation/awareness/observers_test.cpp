/*
 * Tests who may observe freely and what SelectObserveesForAll does with assigned player slots. The
 * fixture puts a slot into company and platoon masks, soldiers get their owner through SetOwner,
 * and the recorded messages show the outcome. The messages are cleared just before the call under
 * test, so setup traffic can't be mistaken for its result. ObserveJoinedGroups stands in for the
 * global recipient groups where a test needs a slot to count as joined.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/messages/recipient_groups.h"
#include "testsupport/simulation/rated_human_fixture.h"

namespace {

// The machine alone, as without a rules manager, but with group 1's mode-3 mask a test sets.
class ObserveJoinedGroups final : public IKvRecipientGroups {
public:
    // Puts itself in the global pointer and gives the former one back when destroyed. It doesn't
    // own the former object, which has to outlive it.
    ObserveJoinedGroups() : mPrevious(gKvRecipientGroups) { gKvRecipientGroups = this; }
    ~ObserveJoinedGroups() { gKvRecipientGroups = mPrevious; }
    ObserveJoinedGroups(const ObserveJoinedGroups&) = delete;
    ObserveJoinedGroups& operator=(const ObserveJoinedGroups&) = delete;

    int8_t GetLocalPlayerSlot() const override { return 0; }
    int8_t GetGroupOwner(uint8_t) const override { return 0; }
    // Modes 0 to 2 give slot 0 alone, for whatever group. Higher modes give mJoined for group 1
    // and nothing for the others, which is the mask the selection compares with.
    uint64_t GetGroupMask(uint8_t group, uint8_t mode) const override {
        return mode <= 2 ? KvSlotBit(0) : (group == 1 ? mJoined : 0);
    }
    bool OwnsGroup(uint8_t) const override { return true; }

    uint64_t mJoined = 0;

private:
    IKvRecipientGroups* mPrevious;
};

class ObserversTest : public TsRatingTest {
protected:
    // The wounds as they were posted (a deferred post is sent again later).
    std::vector<const TsRecordedMessage*> PostedWounds() const {
        std::vector<const TsRecordedMessage*> out;
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_SoldierCasualty)) {
            if (m->operation == "Post") {
                out.push_back(m);
            }
        }
        return out;
    }
    // A player slot in the kind-1 masks of the company and of platoon 0.
    void Assign(int8_t slot, int32_t company = 0) {
        // Both masks are needed: SelectObservee finds the company by the first and the platoon by
        // the second, and gives up if either is missing.
        mRules.AddToCompany(company, slot, 1);
        mRules.AddToPlatoon(company, 0, slot, 1);
    }
    // Keeps the posting order and drops other ids, so that a test can compare the exact sequence
    // of take-over and wounds.
    std::vector<uint16_t> ObserveIds() const {
        std::vector<uint16_t> ids;
        for (uint16_t id : PostedIds()) {
            if (id == kMsgID_PlayerTookSoldier || id == kMsgID_SoldierCasualty) {
                ids.push_back(id);
            }
        }
        return ids;
    }
};

TEST_F(ObserversTest, WhoMayObserveAnyoneGoesByObserverFlagAndLobby) {
    struct Case {
        const char* what;
        int32_t lobby;
        bool known;
        bool observer;
        bool may;
    };
    // The unknown id has to stay the last row. The log isn't cleared between rows, so its line
    // would still be found when a known player expects none.
    const Case cases[] = {
        {"Team, observer", 4, true, true, true},      {"Team, player", 4, true, false, false},
        {"Coop, player", 2, true, false, true},       {"Solo, player", 3, true, false, true},
        {"unknown system id", 2, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mRatingNetwork.mPlayers.clear();
        if (c.known) {
            // The observer flag is stored only for a known player, so the last row's true has no
            // effect.
            mRatingNetwork.mPlayers[-3].mObserver = c.observer;
        }
        mControlState.mInfo.mLobbyConfig = c.lobby;
        EXPECT_EQ(mSim->CanObserveAnyone(-3), c.may);
        EXPECT_EQ(
            mLog.Contains("OruSimulationMgr::CanObserveAnyone: System ID -3 is not in my list of players."),
            !c.known);
    }
}

TEST_F(ObserversTest, OnlyAssignedSlotsOneToThirtyFiveOutsideGroupOneAreChosen) {
    struct Case {
        const char* what;
        int8_t slot;
        bool joined;
        bool chosen;
    };
    // Slot 5 is refused for being joined, the last three for lying outside 1 to 35. Slot 36 is the
    // first beyond the upper end, and 63 is the highest bit of the mask.
    const Case cases[] = {
        {"assigned slot", 4, false, true}, {"slot in group 1's mode-3 mask", 5, true, false},
        {"slot 0", 0, false, false},       {"slot 36", 36, false, false},
        {"slot 63", 63, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mSim->ResetMission(false);
        // Made anew for each row, so mJoined starts at 0 and the earlier groups are back before
        // the next row.
        ObserveJoinedGroups groups;
        TsRatedHuman* soldier = Rated(100 + c.slot);
        ASSERT_NE(soldier, nullptr);
        soldier->SetOwner(c.slot);
        Assign(c.slot);
        if (c.joined) {
            groups.mJoined = KvSlotBit(c.slot);
        }
        mMessages.Clear();
        mSim->SelectObserveesForAll();
        const TsRecordedMessage* take = mMessages.Find(kMsgID_PlayerTookSoldier);
        EXPECT_EQ(take != nullptr, c.chosen);
        // A chosen slot loses its company bit; a refused one keeps it.
        EXPECT_EQ((mRules.GetCompanyMask(0, 1) & KvSlotBit(c.slot)) == 0, c.chosen);
        // Takes away the bits a refused row left. Otherwise slot 5 could be tried again in the
        // next row, where it no longer counts as joined.
        mRules.RemoveFromAllCompanies(c.slot, 1);
    }
}

TEST_F(ObserversTest, AWhollyLocalPlatoonLeavesPlayAfterOneTakeOverInOrganisationOrder) {
    TsRatedHuman* first = Rated(60);
    TsRatedHuman* owned = Rated(61);
    TsRatedHuman* last = Rated(62, 0, 0, 1);
    ASSERT_TRUE(first && owned && last);
    // The owned soldier is the middle one, so the wounds' order can't be explained by his coming
    // first or last.
    owned->SetOwner(7);
    owned->mActor.mActorName = KvString("Cpl Vance");
    Assign(7);
    mMessages.Clear();
    mSim->SelectObserveesForAll();

    // One take-over, id 22, comes before the three casualties, id 411, although the posts were
    // held back and sent later.
    EXPECT_EQ(ObserveIds(), (std::vector<uint16_t>{22, 411, 411, 411}));
    const TsRecordedMessage* take = mMessages.Find(kMsgID_PlayerTookSoldier);
    ASSERT_NE(take, nullptr);
    ASSERT_EQ(take->ParamCount(), 6);
    EXPECT_EQ(take->Param(0)->GetChar(), 7);
    EXPECT_EQ(take->Param(1)->GetLong(), -1);
    EXPECT_EQ(take->Param(2)->GetLong(), 61);
    EXPECT_TRUE(take->Param(3)->GetBool());
    EXPECT_EQ(KvWString::KvWStringUnits(take->Param(4)->GetUIStr()), KvWString("Cpl Vance"));
    EXPECT_EQ(KvWString::KvWStringUnits(take->Param(5)->GetUIStr()), KvWString("Noone special"));
    EXPECT_EQ(take->recipients, KvGroupMask(1, 1));
    std::vector<int32_t> wounded;
    for (const TsRecordedMessage* m : PostedWounds()) {
        ASSERT_EQ(m->ParamCount(), 6);
        wounded.push_back(m->Param(0)->GetLong());
        EXPECT_EQ(m->Param(1)->GetUChar(), 7);
        EXPECT_EQ(m->Param(2)->GetUChar(), 0x05);
        const float* point = m->Param(3)->GetFloat3();
        const float* direction = m->Param(4)->GetFloat3();
        EXPECT_EQ((std::vector<float>{point[0], point[1], point[2]}), (std::vector<float>{0, 0, 0}));
        EXPECT_EQ((std::vector<float>{direction[0], direction[1], direction[2]}),
                  (std::vector<float>{1, 0, 0}));
        // The expected motion is 30 plus the object's id, so 90, 91 and 92. Differing values show
        // that every member is asked for his own.
        EXPECT_EQ(m->Param(5)->GetInt(), 30 + m->Param(0)->GetLong());
        EXPECT_EQ(m->recipients, KvGroupMask(1, 1));
    }
    EXPECT_EQ(wounded, (std::vector<int32_t>{60, 61, 62}));
    for (const TsRatedHuman* h : {first, owned, last}) {
        EXPECT_EQ(h->IsRemovalRequested(), 1);
    }
    EXPECT_EQ(mRules.GetCompanyMask(0, 1) & KvSlotBit(7), 0u);
    // Everything held back while the platoon was looked at has gone out.
    EXPECT_EQ(mMessages.GetDeferralCount(), 0);
    EXPECT_EQ(mMessages.GetDeferredCount(), 0);
}

TEST_F(ObserversTest, APlatoonDrivenElsewhereKeepsItsSoldiersButTheSlotLeavesTheMasks) {
    TsRatedHuman* remote = Rated(70);
    TsRatedHuman* owned = Rated(71);
    TsRatedHuman* second = Rated(72);
    ASSERT_TRUE(remote && owned && second);
    // This one soldier counts as inactive, which is enough to stop the wounds for the other two.
    remote->SetActivationState(2);
    owned->SetOwner(9);
    // Two soldiers of one slot show which is picked: the search runs on to the end and keeps 72.
    second->SetOwner(9);
    Assign(9);
    mMessages.Clear();
    mSim->SelectObserveesForAll();
    EXPECT_EQ(ObserveIds(), (std::vector<uint16_t>{22}));
    EXPECT_EQ(mMessages.Find(kMsgID_PlayerTookSoldier)->Param(2)->GetLong(), 72) << "the last owned member";
    EXPECT_EQ(owned->IsRemovalRequested(), 0);
    EXPECT_EQ(mRules.GetCompanyMask(0, 1) & KvSlotBit(9), 0u);

    // A slot whose platoon holds nothing of its own keeps its bits for the next try.
    Assign(11);
    mMessages.Clear();
    mSim->SelectObserveesForAll();
    EXPECT_TRUE(ObserveIds().empty());
    EXPECT_NE(mRules.GetCompanyMask(0, 1) & KvSlotBit(11), 0u);
}

} // namespace
