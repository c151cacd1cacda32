#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/framework/game_object_test_fixture.h"

namespace {

constexpr uint16_t kOwnIdObjectClass = 204;
constexpr uint16_t kOwnIdStateClass = 205;
constexpr uint16_t kOwnIdStateMsg = 334;

// A state that goes out under its own message id, whole each time it changes.
class OwnIdState final : public KvGameObjectState {
public:
    static KvObject* Make() { return new OwnIdState(); }
    uint16_t GetClassId() const override { return kOwnIdStateClass; }
    bool UpdateFrom(const KvGameObjectState& other) override {
        const int32_t value = static_cast<const OwnIdState&>(other).mValue;
        const bool send = value != mValue || GetNotDue() == 0;
        mValue = value;
        return send;
    }
    void AppendTo(KvGameMessage* message) const override {
        message->SetId(kOwnIdStateMsg);
        message->AddLong(mValue);
    }
    bool ApplyUpdate(const KvGameMessage& message, int32_t first) override {
        const KvObject* value = message.GetParam(first);
        if (!value || value->GetClassId() != kClassId_KvLong) {
            return false;
        }
        mValue = value->GetLong();
        return KvGameObjectState::ApplyUpdate(message, first);
    }
    int32_t mValue = 0;
};

class OwnIdObject final : public KvGameObject {
public:
    static KvObject* Make() { return new OwnIdObject(); }
    uint16_t GetClassId() const override { return kOwnIdObjectClass; }
    KvGameObjectState* GetState() override { return &mState; }
    void RegisterHandlers() override {
        KvGameObject::RegisterHandlers();
        RegisterStateHandler(kOwnIdStateMsg);
    }
    void UnregisterHandlers() override {
        KvGameObject::UnregisterHandlers();
        UnregisterObjectHandler(kOwnIdStateMsg);
    }
    OwnIdState mState;
};

class ReplicationTest : public ObjTestBase {
public:
    void SetUpGame(int8_t local, int8_t server, std::initializer_list<int8_t> members) {
        mGroups.mLocal = local;
        mGroups.mServer = server;
        mGroups.mMembers = 0;
        for (int8_t slot : members) {
            mGroups.mMembers |= KvSlotBit(slot);
        }
    }
    void SetReplication(bool on) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_SetReplication);
        message->AddBool(on);
        message->SetRecipient(KvLocalPlayerSlot());
        gKvGameMessageMgr->PostAndRelease(message);
    }
    void GroupMessage(uint16_t id, int8_t slot, uint8_t group, uint8_t mode) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddParam(KvChar::CreateWith(slot));
        message->AddUChar(group);
        message->AddUChar(mode);
        message->SetRecipient(KvLocalPlayerSlot());
        gKvGameMessageMgr->PostAndRelease(message);
    }
    std::vector<const TsRecordedMessage*> Updates() const {
        return mMessages->WithId(kMsgID_GameObjectStateUpdate);
    }
};

uint64_t Slots(std::initializer_list<int8_t> slots) {
    uint64_t mask = 0;
    for (int8_t slot : slots) {
        mask |= KvSlotBit(slot);
    }
    return mask;
}

TEST_F(ReplicationTest, UpdateSetZeroFollowsAuthorityAndRole) {
    struct Case {
        const char* what;
        int8_t local;
        int8_t owner;
        bool connectionStarted;
        uint64_t expected;
    };
    // Server 0; players 0, 3 and 5.
    const Case cases[] = {
        {"server, object of client 3", 0, 3, false, Slots({5})},
        {"server, its own object", 0, 0, false, Slots({3, 5})},
        {"client 3, its own object", 3, 3, false, Slots({0})},
        {"client 3, object of client 5", 3, 5, false, 0},
        {"client 3, own object while the connection starts", 3, 3, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUpGame(c.local, 0, {0, 3, 5});
        mNetwork.mStarted = c.connectionStarted;
        CreateObject(kObjTestClass, 1, c.owner);
        SetReplication(true);
        EXPECT_EQ(mMgr->GetUpdateSet(1, 0), c.expected);
        EXPECT_EQ(mMgr->GetUpdateSet(1, 1), 0u);
        EXPECT_TRUE(mMgr->GetRecord(1)->mTracking);
        PostForObject(kMsgID_DeleteGameObjectNow, 1);
    }
}

TEST_F(ReplicationTest, FrameSendsChangedStateToUpdateSetZeroOnly) {
    SetUpGame(0, 0, {0, 3, 5});
    CreateObject(kObjTestClass, 1, 3);
    CreateObject(kObjTestClass, 2, 0);
    CreateObject(kObjTestStatelessClass, 4, 0);
    SetReplication(true);
    EXPECT_TRUE(mMgr->IsReplicating());
    EXPECT_FALSE(mMgr->GetRecord(4)->mTracking);
    mMessages->Clear();

    // The first frame is due for every object: whole states, highest id first.
    Object(1)->mState.mHealth = 80;
    mMgr->Update();
    std::vector<const TsRecordedMessage*> updates = Updates();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0]->Param(0)->GetLong(), 2);
    EXPECT_EQ(updates[0]->recipients, Slots({3, 5}));
    EXPECT_EQ(updates[1]->Param(0)->GetLong(), 1);
    EXPECT_EQ(updates[1]->recipients, Slots({5}));
    ASSERT_EQ(updates[1]->ParamCount(), 4);
    EXPECT_EQ(updates[1]->Param(1)->GetUChar(), 3);
    EXPECT_EQ(updates[1]->Param(2)->GetLong(), 80);

    // Nothing changed, nothing due: nothing goes.
    mMessages->Clear();
    mMgr->Update();
    EXPECT_TRUE(Updates().empty());

    // One field changed: only it goes.
    Object(2)->mState.mX = 1.5f;
    mMgr->Update();
    updates = Updates();
    ASSERT_EQ(updates.size(), 1u);
    ASSERT_EQ(updates[0]->ParamCount(), 3);
    EXPECT_EQ(updates[0]->Param(1)->GetUChar(), 2);
    EXPECT_EQ(updates[0]->Param(2)->GetFloat(), 1.5f);

    // Outside a mission the frame sends nothing.
    mMessages->Clear();
    mStateView.mInMission = false;
    Object(2)->mState.mX = 2.5f;
    mMgr->Update();
    EXPECT_TRUE(Updates().empty());
}

TEST_F(ReplicationTest, APeriodicRequestOnTheServerAlsoReachesTheOwnerOnce) {
    SetUpGame(0, 0, {0, 3, 5});
    CreateObject(kObjTestClass, 1, 3);
    SetReplication(true);
    mMgr->Update();
    mMessages->Clear();

    Object(1)->SetPeriodicUpdate(true);
    Object(1)->mState.mHealth = 5;
    mMgr->Update();
    std::vector<const TsRecordedMessage*> updates = Updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]->recipients, Slots({3, 5}));
    EXPECT_FALSE(Object(1)->IsPeriodicUpdate());
}

TEST_F(ReplicationTest, PlayersLeavingGroupOneLeaveTheSetsAndOtherModesStopReplication) {
    SetUpGame(0, 0, {0, 3, 5});
    CreateObject(kObjTestClass, 1, 0);
    SetReplication(true);
    ASSERT_EQ(mMgr->GetUpdateSet(1, 0), Slots({3, 5}));

    GroupMessage(kMsgID_PlayerLeftGroup, 5, 1, 3);
    EXPECT_EQ(mMgr->GetUpdateSet(1, 0), Slots({3}));
    EXPECT_TRUE(mMgr->IsReplicating());

    GroupMessage(kMsgID_PlayerLeftGroup, 3, 2, 0); // another group: ignored
    EXPECT_EQ(mMgr->GetUpdateSet(1, 0), Slots({3}));

    GroupMessage(kMsgID_PlayerLeftGroup, 3, 1, 0);
    EXPECT_FALSE(mMgr->IsReplicating());
    EXPECT_FALSE(mMgr->GetRecord(1)->mTracking);
    EXPECT_EQ(mMgr->GetRecord(1)->mSnapshot, nullptr);
}

TEST_F(ReplicationTest, PlayersJoiningGroupOneJoinSetZeroByRole) {
    struct Case {
        const char* what;
        int8_t local;
        int8_t slot;
        uint8_t mode;
        uint64_t expected;
        bool replicating;
    };
    const Case cases[] = {
        {"server, member joins", 0, 7, 3, Slots({7}), false},
        {"server, owner mode", 0, 7, 2, 0, false},
        {"client, member joins", 3, 7, 3, 0, false},
        {"client, journal joins", 3, 61, 3, Slots({61}), false},
        {"client, other mode", 3, 7, 1, Slots({7}), false},
        {"server, journal in mode value 1", 0, 61, 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUpGame(c.local, 0, {0});
        mStateView.mModeValue = 1;
        CreateObject(kObjTestClass, 1, 0);
        GroupMessage(kMsgID_PlayerJoinedGroup, c.slot, 1, c.mode);
        EXPECT_EQ(mMgr->GetUpdateSet(1, 0), c.expected);
        EXPECT_EQ(mMgr->IsReplicating() != 0, c.replicating);
        SetReplication(false);
        PostForObject(kMsgID_DeleteGameObjectNow, 1);
    }
}

TEST_F(ReplicationTest, TheLocalGameSlotBorrowsEveryObjectUntilItLeaves) {
    SetUpGame(0, 0, {0});
    CreateObject(kObjTestClass, 1, 3);
    CreateObject(kObjTestClass, 2, 0);
    GroupMessage(kMsgID_PlayerJoinedGroup, KvGameObjectMgr::kLocalGameSlot, 1, 0);
    EXPECT_TRUE(mMgr->IsReplicating());
    EXPECT_EQ(Object(1)->GetOwner(), 62);
    EXPECT_EQ(mMgr->GetRecord(1)->mBorrowedOwner, 3);

    GroupMessage(kMsgID_PlayerLeftGroup, KvGameObjectMgr::kLocalGameSlot, 1, 0);
    EXPECT_FALSE(mMgr->IsReplicating());
    EXPECT_EQ(Object(1)->GetOwner(), 3);
    EXPECT_EQ(Object(2)->GetOwner(), 0);
    EXPECT_EQ(mMgr->GetRecord(1)->mBorrowedOwner, KvGameObjectMgr::kNoSlot);
    EXPECT_EQ(Object(1)->mRestored, 1);
}

TEST_F(ReplicationTest, ANewOwnerTakesTheOldOwnersPlaceInTheSets) {
    SetUpGame(0, 0, {0, 3, 5});
    CreateObject(kObjTestClass, 1, 3);
    SetReplication(true);
    ASSERT_EQ(mMgr->GetUpdateSet(1, 0), Slots({5}));
    KvGameMessage* message = KvGameMessage::Create(kMsgID_SetGameObjectOwner);
    message->AddLong(1);
    message->AddParam(KvChar::CreateWith(5));
    message->SetRecipient(0);
    gKvGameMessageMgr->PostAndRelease(message);
    EXPECT_EQ(Object(1)->GetOwner(), 5);
    EXPECT_EQ(mMgr->GetUpdateSet(1, 0), Slots({5}));
    EXPECT_EQ(mMgr->GetUpdateSet(1, 1), 0u);
}

TEST_F(ReplicationTest, FullStateGoesFromTheServerToTheOtherMembersOnly) {
    SetUpGame(3, 0, {0, 3, 5});
    CreateObject(kObjTestClass, 1, 0);
    mMessages->Clear();
    KvGameMessage* request = KvGameMessage::Create(kMsgID_BroadcastFullState);
    request->SetRecipient(3);
    gKvGameMessageMgr->PostAndRelease(request);
    EXPECT_TRUE(Updates().empty());

    SetUpGame(0, 0, {0, 3, 5});
    CreateObject(kObjTestStatelessClass, 2, 0);
    Object(1)->mState.mHealth = 42;
    mMessages->Clear();
    KvGameMessage* again = KvGameMessage::Create(kMsgID_BroadcastFullState);
    again->SetRecipient(0);
    gKvGameMessageMgr->PostAndRelease(again);
    std::vector<const TsRecordedMessage*> updates = Updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]->recipients, Slots({3, 5}));
    EXPECT_EQ(updates[0]->Param(0)->GetLong(), 1);
    EXPECT_EQ(updates[0]->Param(2)->GetLong(), 42);
}

TEST_F(ReplicationTest, ReceivedUpdatesApplyOnlyFromTheOwnerOrTheServer) {
    SetUpGame(0, 0, {0, 3, 5});
    CreateObject(kObjTestClass, 1, 3);
    const auto deliver = [](int8_t sender, int32_t health) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_GameObjectStateUpdate);
        message->AddLong(1);
        message->AddUChar(1);
        message->AddLong(health);
        message->SetRecipient(0);
        message->SetFromNetwork(true);
        message->SetSender(sender);
        gKvGameMessageMgr->PostAndRelease(message);
    };
    deliver(3, 55);
    EXPECT_EQ(Object(1)->mState.mHealth, 55);

    TsLogCapture log;
    deliver(5, 66);
    EXPECT_EQ(Object(1)->mState.mHealth, 55);
    EXPECT_EQ(log.Text(),
              "KvGameObjectMgr::OnStateUpdate: state update for game object id 1 from slot 5 refused\n");
}

TEST_F(ReplicationTest, OwnStateMessageReachesAnotherManagerUnderItsClassId) {
    mFactory.Register(kOwnIdObjectClass, &OwnIdObject::Make);
    mFactory.Register(kOwnIdStateClass, &OwnIdState::Make);
    // The server (slot 0) owns the object; client 3 holds a copy.
    SetUpGame(0, 0, {0, 3});
    CreateObject(kOwnIdObjectClass, 1, 0);
    SetReplication(true);
    mMgr->Update();
    mMessages->Clear();
    static_cast<OwnIdObject*>(mMgr->GetObject(1))->mState.mValue = 9;
    mMgr->Update();
    EXPECT_TRUE(Updates().empty());
    const std::vector<const TsRecordedMessage*> sent = mMessages->WithId(kOwnIdStateMsg);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->recipients, Slots({3}));
    const std::vector<uint8_t> packet = sent[0]->packet;

    mMessages->Clear();
    mMgr.reset();
    mMgr = std::make_unique<KvGameObjectMgr>();
    ASSERT_EQ(mMgr->Initialize(), 0);
    SetUpGame(3, 0, {0, 3});
    CreateObject(kOwnIdObjectClass, 1, 0);
    auto* copy = static_cast<OwnIdObject*>(mMgr->GetObject(1));
    const auto deliver = [&packet](int8_t sender) {
        KvGameMessage* message = KvGameMessage::Create(0);
        KvBinaryReader in(packet.data(), packet.size(), "packet");
        EXPECT_TRUE(message->ReadPacket(in, sender));
        message->SetRecipient(3);
        gKvGameMessageMgr->PostAndRelease(message);
    };
    // Another client does not speak for the server's object.
    TsLogCapture log;
    deliver(5);
    EXPECT_EQ(copy->mState.mValue, 0);
    EXPECT_EQ(log.Text(),
              "KvGameObjectMgr::OnStateUpdate: state update for game object id 1 from slot 5 refused\n");
    deliver(0);
    EXPECT_EQ(copy->mState.mValue, 9);
}

} // namespace
