/*
 * Checks the controller list, the name table and the two queues, using a small controller whose
 * class id each test picks. The fixture swaps in its own object factory, so objects made through
 * the object manager are of that type as well. Many controllers live on the stack while the list
 * and the recorded messages hold pointers to them. A test therefore removes them from the list,
 * and clears the messages that carry them, before they go out of scope.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "testsupport/simulation/mission_test_fixture.h"

namespace {

// A controller of a chosen class; as a soldier it keeps a fire-team controller.
class RegistryController final : public OruSimController, public ISimHuman {
public:
    RegistryController(const char* name, uint16_t classId)
        : OruSimController(KvString(name)), mClassId(classId) {}

    uint16_t GetClassId() const override { return mClassId; }
    // Only class 57 counts as a soldier, so the walk that frees fire-team references passes over
    // the door of class 76.
    ISimHuman* GetHuman() override { return mClassId == 57 ? this : nullptr; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }
    // Clears only a matching reference. A member whose leader is someone else keeps it.
    void ClearFireTeamReference(const OruSimController* controller) override {
        if (mFireTeam == controller) {
            mFireTeam = nullptr;
        }
    }

    uint16_t mClassId;
    const OruSimController* mFireTeam = nullptr;
};

// One plain function for each class id, since the factory is given a function and no other data.
// The cast goes through KvGameObject because the controller also has ISimHuman as a base.
template <uint16_t ClassId> KvObject* RegistryCreate() {
    return static_cast<KvGameObject*>(new RegistryController("made", ClassId));
}

class ControllerRegistryTest : public TsMissionLoadTest {
protected:
    // The previous factory is kept so that TearDown can put it back. Only classes 57 and 76 are
    // registered, so MakeObject is used with those two.
    void SetUp() override {
        TsMissionLoadTest::SetUp();
        mPreviousFactory = gKvObjectFactory;
        gKvObjectFactory = &mFactory;
        mFactory.Register(57, &RegistryCreate<57>);
        mFactory.Register(76, &RegistryCreate<76>);
        mSim->ResetMission(false);
    }
    // The base tears down while this fixture's factory is still in place. The global is then set
    // back, since it would otherwise point to a member of a fixture that is gone.
    void TearDown() override {
        TsMissionLoadTest::TearDown();
        gKvObjectFactory = mPreviousFactory;
    }

    // Starts after the head and stops at the tail, neither of which is a controller. The null
    // check ends the walk if the list has not been linked.
    std::vector<OruSimController*> Listed() {
        std::vector<OruSimController*> listed;
        for (OruSimController* c = mSim->GetControllerListHead()->mNext;
             c && c != mSim->GetControllerListTail(); c = c->mNext) {
            listed.push_back(c);
        }
        return listed;
    }
    // An object of the game object manager, as message 69 makes it.
    RegistryController* MakeObject(uint16_t classId, int32_t id) {
        auto* objects = static_cast<KvGameObjectMgr*>(mSim->GetGameObjectMgr());
        // The cast gives null when no record could be made or it is of another type, so tests
        // check the pointers before using them.
        return dynamic_cast<RegistryController*>(objects->CreateObjectRecord(classId, id, 0));
    }
    void Send(uint16_t id, int32_t objectId) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddLong(objectId);
        Post(message);
    }

    KvObjectFactory mFactory;
    KvObjectFactory* mPreviousFactory = nullptr;
};

TEST_F(ControllerRegistryTest, RemovingOneOfTwoControllersOfOneNameLeavesTheOtherFindable) {
    // Runs once for each order of removal, because a table that dropped entries by name alone
    // could pass one order and fail the other.
    for (int removed = 0; removed < 2; ++removed) {
        SCOPED_TRACE(removed == 0 ? "the first entered goes" : "the second entered goes");
        // Both live only for this turn of the loop and must be off the list by its end, or the
        // list would keep pointers to dead objects.
        RegistryController first("door_1", 76);
        RegistryController second("door_1", 76);
        mSim->AddController(&first);
        mSim->AddController(&second);
        ASSERT_EQ(Listed(), (std::vector<OruSimController*>{&first, &second}));
        // With two entries under one name, the one added first is found.
        EXPECT_EQ(mSim->FindController(KvString("door_1")), &first);

        RegistryController& gone = removed == 0 ? first : second;
        RegistryController& kept = removed == 0 ? second : first;
        mSim->RemoveController(&gone);
        EXPECT_EQ(Listed(), std::vector<OruSimController*>{&kept});
        EXPECT_EQ(mSim->FindController(KvString("door_1")), &kept);
        mSim->RemoveController(&kept);
        EXPECT_EQ(mSim->FindController(KvString("door_1")), nullptr)
            << "no entry names a released controller";
        EXPECT_TRUE(Listed().empty());
    }
}

TEST_F(ControllerRegistryTest, AControllerAddedTwiceIsListedOnceWithOneReference) {
    RegistryController controller("crate", 173);
    // The counts are compared with this starting value, so the test does not rest on what a new
    // controller begins with.
    const uint8_t before = controller.GetRefCount();
    mSim->AddController(&controller);
    mSim->AddController(&controller);
    EXPECT_EQ(Listed(), std::vector<OruSimController*>{&controller});
    // Appending a controller that is already last would make it its own neighbour, and a walk of
    // the list would then never end.
    EXPECT_EQ(controller.mNext, mSim->GetControllerListTail()) << "not linked to itself";
    EXPECT_EQ(controller.GetRefCount(), before + 1);
    mSim->RemoveController(&controller);
    // A single removal must empty the name. A second table entry left by the second add would
    // still be found here.
    EXPECT_EQ(mSim->FindController(KvString("crate")), nullptr) << "one table entry only";
    EXPECT_EQ(controller.GetRefCount(), before);
}

TEST_F(ControllerRegistryTest, ObjectCreatedEntersOnlyTheClassesItOwns) {
    // Classes 76, 72, 78 and 166 can be queued for deletion yet are not entered on creation. Class
    // 59 belongs to neither set.
    const struct {
        uint16_t mClassId;
        bool mEntered;
    } cases[] = {{57, true},  {61, true},  {70, true},  {71, true},  {83, true},   {85, true},
                 {173, true}, {76, false}, {72, false}, {78, false}, {166, false}, {59, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mClassId);
        RegistryController controller("object", c.mClassId);
        // State 1 means steered by the AI. For class 57 this keeps the new soldier out of the
        // view, which the count of 0 below checks.
        controller.SetActivationState(1);
        KvGameMessage* created = KvGameMessage::Create(kMsgID_GameObjectCreated);
        // Taken on behalf of the message, which holds the controller until the records are cleared
        // at the end of the turn.
        controller.AddRef();
        created->AddParam(static_cast<KvGameObject*>(&controller));
        created->AddLong(controller.GetId());
        Post(created);
        EXPECT_EQ(Listed().size(), c.mEntered ? 1u : 0u);
        // Does nothing for the classes that were not entered, so one call serves every row.
        mSim->RemoveController(&controller);
        EXPECT_EQ(mMessages.Count(kMsgID_ControlledObject), 0u)
            << "an AI-steered soldier is not taken into view";
        // The records hold the message, and the message the controller.
        mMessages.Clear();
    }
}

TEST_F(ControllerRegistryTest, TheLocalPlayersOwnNewSoldierIsTakenIntoView) {
    RegistryController soldier("mine", 57);
    soldier.SetId(12);
    // Local owner and state 0 together make this the player's own soldier. The test above has
    // state 1 and expects no message.
    soldier.SetOwner(KvLocalPlayerSlot());
    soldier.SetActivationState(0);
    KvGameMessage* created = KvGameMessage::Create(kMsgID_GameObjectCreated);
    soldier.AddRef();
    created->AddParam(static_cast<KvGameObject*>(&soldier));
    created->AddLong(12);
    Post(created);
    const TsRecordedMessage* controlled = mMessages.Find(kMsgID_ControlledObject);
    // A non-fatal check that also covers a null record. A fatal one would leave the test before
    // the clean-up below, with the stack object still listed.
    EXPECT_TRUE(controlled && controlled->Param(0)->GetLong() == 12);
    EXPECT_EQ(Listed(), std::vector<OruSimController*>{&soldier});
    mSim->RemoveController(&soldier);
    mMessages.Clear();
}

TEST_F(ControllerRegistryTest, DeletionAndTakeOutQueueTheControllerAndFreeTheFireTeamReferences) {
    RegistryController* leader = MakeObject(57, 3);
    RegistryController* member = MakeObject(57, 4);
    RegistryController* door = MakeObject(76, 5);
    ASSERT_TRUE(leader && member && door);
    mSim->AddController(leader);
    mSim->AddController(member);
    mSim->AddController(door);
    // Gives the deletion of the leader something to clear: member is a listed soldier that refers
    // to it.
    member->mFireTeam = leader;

    Send(kMsgID_RemoveFromWorld, 5);
    Send(kMsgID_DeleteGameObject, 3);
    // No object has id 99. The second PopFront on the removal queue shows that nothing was queued
    // for it.
    Send(kMsgID_DeleteGameObject, 99);
    EXPECT_EQ(member->mFireTeam, nullptr);
    OruSimController* queued = nullptr;
    ASSERT_TRUE(mSim->GetRemovalQueue().PopFront(queued));
    EXPECT_EQ(queued, leader);
    EXPECT_FALSE(mSim->GetRemovalQueue().PopFront(queued)) << "an id without an object queues nothing";
    ASSERT_TRUE(mSim->GetTakeOutQueue().PopFront(queued));
    EXPECT_EQ(queued, door);
    // The messages only fill the queues. All three controllers, the deleted and the taken-out one
    // among them, are still linked.
    EXPECT_EQ(Listed().size(), 3u) << "the queues are worked through by the frame";
}

} // namespace
