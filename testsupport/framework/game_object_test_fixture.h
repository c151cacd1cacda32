#pragma once

// Shared by the object manager's tests: two game-object classes, a state class, and stand-ins
// for the rules, state and network managers' answers.

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "foundation/files/file_exception.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/game_object_state.h"
#include "framework/objects/network_status.h"
#include "framework/objects/object_factory.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"

inline constexpr uint16_t kObjTestClass = 200;
inline constexpr uint16_t kObjTestStateClass = 201;
inline constexpr uint16_t kObjTestStatelessClass = 202;
inline constexpr uint16_t kObjTestLeakyClass = 203;
inline constexpr uint16_t kObjTestUseMsg = 11;
inline constexpr uint16_t kObjTestSelfDeleteMsg = 13;

// Counts destroyed ObjTestObject instances; the stateless and leaky classes leave it alone. SetUp
// sets it back to zero.
inline int gObjTestDestroyed = 0;

// Health and position; after a Copy it appends a change mask and the changed fields, otherwise
// the mask 3 and both fields.
class ObjTestState final : public KvGameObjectState {
public:
    static KvObject* Make() { return new ObjTestState(); }
    uint16_t GetClassId() const override { return kObjTestStateClass; }

    // Bit 1 of the mask stands for health and bit 2 for position: health going from 5 to 8 with
    // the position unchanged gives 1. The other state is cast without a check, so it must be an
    // ObjTestState. Equal states give mask 0 and false, unless GetNotDue is 0, which forces 3 and
    // true.
    bool UpdateFrom(const KvGameObjectState& other) override {
        const auto& from = static_cast<const ObjTestState&>(other);
        // Compared before the copy below; afterwards both sides would be equal and the mask 0.
        mChanged = static_cast<uint8_t>((from.mHealth != mHealth ? 1 : 0) | (from.mX != mX ? 2 : 0));
        // A due update goes out whole.
        if (GetNotDue() == 0) {
            mChanged = 3;
        }
        mHealth = from.mHealth;
        mX = from.mX;
        mCopied = true;
        return mChanged != 0;
    }
    void AppendTo(KvGameMessage* message) const override {
        const uint8_t mask = mCopied ? mChanged : 3;
        message->AddUChar(mask);
        if (mask & 1) {
            message->AddLong(mHealth);
        }
        if (mask & 2) {
            message->AddFloat(mX);
        }
    }
    // Takes the layout AppendTo writes, with first as the index of the mask. The index moves on
    // only past fields that are present: mask 3 has health at first + 1 and position at first + 2,
    // mask 2 has position at first + 1. A missing or wrongly typed parameter gives false, and a
    // health read before it stays applied.
    bool ApplyUpdate(const KvGameMessage& message, int32_t first) override {
        const KvObject* mask = message.GetParam(first);
        if (!mask || mask->GetClassId() != kClassId_KvUChar) {
            return false;
        }
        int32_t next = first + 1;
        if (mask->GetUChar() & 1) {
            const KvObject* health = message.GetParam(next++);
            if (!health || health->GetClassId() != kClassId_KvLong) {
                return false;
            }
            mHealth = health->GetLong();
        }
        if (mask->GetUChar() & 2) {
            const KvObject* x = message.GetParam(next++);
            if (!x || x->GetClassId() != kClassId_KvFloat) {
                return false;
            }
            mX = x->GetFloat();
        }
        return KvGameObjectState::ApplyUpdate(message, first);
    }

    int32_t mHealth = 0;
    float mX = 0.0f;
    uint8_t mChanged = 0;
    bool mCopied = false;
};

// A soldier-like object: handles message 11 (trigger) and 13 (deletes itself at once), saves its
// health after the id.
class ObjTestObject : public KvGameObject {
public:
    static KvObject* Make() { return new ObjTestObject(); }
    ~ObjTestObject() override { ++gObjTestDestroyed; }
    uint16_t GetClassId() const override { return kObjTestClass; }
    KvGameObjectState* GetState() override { return &mState; }
    void Initialize(KvObject* data) override { mInitData = data ? data->GetLong() : -1; }
    void RegisterHandlers() override {
        KvGameObject::RegisterHandlers();
        RegisterObjectHandler(kObjTestUseMsg, this, &ObjTestObject::OnUse);
        RegisterObjectHandler(kObjTestSelfDeleteMsg, this, &ObjTestObject::OnSelfDelete);
    }
    void UnregisterHandlers() override {
        KvGameObject::UnregisterHandlers();
        UnregisterObjectHandler(kObjTestUseMsg);
        UnregisterObjectHandler(kObjTestSelfDeleteMsg);
    }
    void OnUse(KvGameMessage* message) {
        mTrigger = message->GetParamBool(1);
        ++mUses;
    }
    // Hands the delete message straight to the manager, so it is processed inside this handler's
    // own call. Adding 100 afterwards keeps this apart from ordinary uses: one use and then this
    // gives 101.
    void OnSelfDelete(KvGameMessage*) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_DeleteGameObjectNow);
        message->AddLong(GetId());
        gKvGameObjectMgr->AsManager()->ProcessMessage(message);
        message->RemoveRef();
        // Still a whole object after its own deletion.
        mUses += 100;
    }
    void OnOwnershipRestored() override { ++mRestored; }
    // A health of kObjTestNowhere stands for a state the object cannot be put back into (a
    // soldier outside every room): it refuses it as a restore does, by throwing.
    static constexpr int32_t kObjTestNowhere = -1000;
    void Read(KvBinaryReader& in) override {
        KvGameObject::Read(in);
        // Must follow the base's part, as in Write. The value is stored before the check, so
        // mHealth already holds -1000 when the exception leaves.
        mState.mHealth = in.ReadI32();
        if (mState.mHealth == kObjTestNowhere) {
            throw KvFileException();
        }
    }
    void Write(KvBinaryWriter& out) const override {
        KvGameObject::Write(out);
        out.WriteI32(mState.mHealth);
    }

    ObjTestState mState;
    // Tells three cases apart: -2 means Initialize has not run, -1 that it ran without data, and
    // other values come from the data.
    int32_t mInitData = -2;
    bool mTrigger = false;
    int32_t mUses = 0;
    int32_t mRestored = 0;
};

class ObjTestStateless final : public KvGameObject {
public:
    static KvObject* Make() { return new ObjTestStateless(); }
    uint16_t GetClassId() const override { return kObjTestStatelessClass; }
};

// Registers a handler and forgets to take it back.
class ObjTestLeaky final : public KvGameObject {
public:
    static KvObject* Make() { return new ObjTestLeaky(); }
    uint16_t GetClassId() const override { return kObjTestLeakyClass; }
    void RegisterHandlers() override { RegisterObjectHandler(kObjTestUseMsg, this, &ObjTestLeaky::OnUse); }
    void UnregisterHandlers() override {}
    void OnUse(KvGameMessage*) {}
};

// Recipient group 1 of a game: its owner (the server), its members; the local slot.
class ObjTestGroups final : public IKvRecipientGroups {
public:
    int8_t GetLocalPlayerSlot() const override { return mLocal; }
    int8_t GetGroupOwner(uint8_t) const override { return mServer; }
    // Groups other than 1 hold just the local slot. For group 1 with members in slots 0, 1 and 3
    // and the server in slot 0, mode 1 gives all three, mode 2 gives slot 0, and mode 3 gives
    // slots 1 and 3.
    uint64_t GetGroupMask(uint8_t group, uint8_t mode) const override {
        if (group != 1) {
            return KvSlotBit(mLocal);
        }
        switch (mode) {
        case 0:
            return KvSlotBit(mLocal);
        case 1:
            return mMembers;
        case 2:
            return KvSlotBit(mServer);
        default:
            return mMembers & ~KvSlotBit(mServer);
        }
    }
    // The group number is ignored. Both slots start at 0, so a test begins as the server; setting
    // mLocal to another slot makes it a client.
    bool OwnsGroup(uint8_t) const override { return mLocal == mServer; }

    int8_t mLocal = 0;
    int8_t mServer = 0;
    uint64_t mMembers = 1;
};

// GetGameState and IsInMission both follow mInMission, so one flag changes the two answers
// together.
class ObjTestStateView final : public IKvGameStateView {
public:
    uint32_t GetGameState() const override { return mInMission ? 0x06000000u : 0; }
    bool IsInMission() const override { return mInMission; }
    bool HasCommandLineFlag(uint32_t mask) const override { return (mFlags & mask) != 0; }
    int32_t GetModeValue() const override { return mModeValue; }
    int32_t GetControlledObjectId() const override { return mControlled; }
    bool IsHoldInput() const override { return mHoldInput; }
    KvString GetLocalPlayerName() const override { return KvString("Local"); }

    bool mInMission = true;
    uint32_t mFlags = 0;
    int32_t mModeValue = 0;
    int32_t mControlled = -1;
    bool mHoldInput = false;
};

class ObjTestNetwork final : public IKvNetworkStatus {
public:
    bool IsLinking() const override { return mStarted; }
    KvString GetPlayerName(int8_t slot) const override { return KvString(slot == 3 ? "Three" : "Someone"); }
    bool mStarted = false;
};

// A manager on a recording message manager that passes every message on, with the test classes
// registered and the stand-ins in place.
class ObjTestBase : public ::testing::Test {
public:
    void SetUp() override {
        gObjTestDestroyed = 0;
        gKvObjectFactory = &mFactory;
        mFactory.Initialize();
        mFactory.Register(kObjTestClass, &ObjTestObject::Make);
        mFactory.Register(kObjTestStateClass, &ObjTestState::Make);
        mFactory.Register(kObjTestStatelessClass, &ObjTestStateless::Make);
        mFactory.Register(kObjTestLeakyClass, &ObjTestLeaky::Make);
        gKvRecipientGroups = &mGroups;
        gKvGameStateView = &mStateView;
        gKvNetworkStatus = &mNetwork;
        // Its constructor installs it as gKvGameMessageMgr, so it has to exist before the object
        // manager is set up and messages are posted.
        mMessages = std::make_unique<TsRecordingMessageMgr>();
        // Without this a posted message would only be recorded, and CreateObject would create
        // nothing.
        mMessages->SetPassThrough(true);
        mMgr = std::make_unique<KvGameObjectMgr>();
        ASSERT_EQ(mMgr->Initialize(), 0);
        ASSERT_EQ(gKvGameObjectMgr, mMgr.get());
    }
    // The records go first, giving back their message references while both managers still stand.
    // The object manager then goes before the message manager it was built on, and the globals
    // stay set until both destructors have run.
    void TearDown() override {
        mMessages->Clear();
        mMgr.reset();
        mMessages.reset();
        gKvNetworkStatus = nullptr;
        gKvGameStateView = nullptr;
        gKvRecipientGroups = nullptr;
        gKvObjectFactory = nullptr;
    }

    // Message 69 as every machine receives it.
    void CreateObject(uint16_t classId, int32_t objectId, int8_t owner, int32_t data = 7) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_CreateGameObject);
        message->AddUShort(classId);
        message->AddLong(objectId);
        message->AddParam(KvChar::CreateWith(owner));
        message->AddLong(data);
        message->SetRecipient(KvLocalPlayerSlot());
        // Gives up the reference from Create, so the message must not be used after this call.
        gKvGameMessageMgr->PostAndRelease(message);
    }
    void PostForObject(uint16_t id, int32_t objectId) {
        KvGameMessage* message = KvGameMessage::Create(id);
        // The object id is parameter 0 and the flag parameter 1, which is where OnUse reads its
        // trigger.
        message->AddLong(objectId);
        message->AddBool(true);
        message->SetRecipient(KvLocalPlayerSlot());
        gKvGameMessageMgr->PostAndRelease(message);
    }
    // Null when the id is unknown, and also when the object is of another class, such as
    // ObjTestStateless.
    ObjTestObject* Object(int32_t objectId) const {
        return dynamic_cast<ObjTestObject*>(mMgr->GetObject(objectId));
    }

    KvObjectFactory mFactory;
    ObjTestGroups mGroups;
    ObjTestStateView mStateView;
    ObjTestNetwork mNetwork;
    std::unique_ptr<TsRecordingMessageMgr> mMessages;
    std::unique_ptr<KvGameObjectMgr> mMgr;
};
