#include "framework/objects/game_object_mgr.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/foundation/byte_builder.h"
#include "testsupport/framework/game_object_test_fixture.h"

namespace {

using ObjectMgrTest = ObjTestBase;

TEST_F(ObjectMgrTest, AllocatesTheLowestFreeIdAndReusesItAfterDeletion) {
    EXPECT_EQ(mMgr->AllocateObjectId(), 0);
    EXPECT_EQ(mMgr->AllocateObjectId(), 1);
    EXPECT_EQ(mMgr->AllocateObjectId(), 2);
    CreateObject(kObjTestClass, 1, 0);
    PostForObject(kMsgID_DeleteGameObjectNow, 1);
    EXPECT_EQ(mMgr->GetObject(1), nullptr);
    EXPECT_EQ(mMgr->AllocateObjectId(), 1);
    EXPECT_EQ(mMgr->AllocateObjectId(), 3);
}

TEST_F(ObjectMgrTest, CreationMessageMakesTheObjectAndAnnouncesItLocally) {
    CreateObject(kObjTestClass, 12, 0);
    mMessages->Clear();
    CreateObject(kObjTestClass, 40, 3, 99);

    ObjTestObject* object = Object(40);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(mMgr->GetHighestObjectId(), 40);
    EXPECT_EQ(mMgr->GetTableSize(), 41);
    EXPECT_EQ(object->GetId(), 40);
    EXPECT_EQ(object->GetOwner(), 3);
    EXPECT_EQ(object->mInitData, 99);
    EXPECT_STREQ(object->GetName().Chars(), "AI_40");
    EXPECT_EQ(mMgr->GetObjectClassId(40), kObjTestClass);
    EXPECT_TRUE(mMgr->IsObjectActive(40));
    EXPECT_EQ(mMgr->GetObjectClassId(-1), 0);
    EXPECT_EQ(mMgr->GetObject(41), nullptr);

    const TsRecordedMessage* created = mMessages->Find(kMsgID_GameObjectCreated);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->recipients, KvSlotBit(0));
    ASSERT_EQ(created->ParamCount(), 2);
    EXPECT_EQ(created->Param(0), object);
    EXPECT_EQ(created->Param(1)->GetLong(), 40);
}

TEST_F(ObjectMgrTest, DeleteMessageWaitsForTheNextUpdateAndTheImmediateOneDoesNot) {
    CreateObject(kObjTestClass, 4, 0);
    CreateObject(kObjTestClass, 5, 0);
    mMessages->Clear();

    PostForObject(kMsgID_DeleteGameObject, 4);
    EXPECT_FALSE(mMgr->IsObjectActive(4));
    EXPECT_NE(mMgr->GetObject(4), nullptr);
    EXPECT_EQ(gObjTestDestroyed, 0);
    mMgr->Update();
    EXPECT_EQ(mMgr->GetObject(4), nullptr);
    EXPECT_EQ(gObjTestDestroyed, 1);

    PostForObject(kMsgID_DeleteGameObjectNow, 5);
    EXPECT_EQ(mMgr->GetObject(5), nullptr);
    EXPECT_EQ(gObjTestDestroyed, 2);
    // Both ids are free again, after the ones below them that nobody took.
    for (int32_t id = 0; id < 6; ++id) {
        EXPECT_EQ(mMgr->AllocateObjectId(), id);
    }
}

TEST_F(ObjectMgrTest, InvalidDeletionsAreLoggedForTheQueuedKindOnly) {
    TsLogCapture log;
    PostForObject(kMsgID_DeleteGameObject, 9);
    EXPECT_EQ(log.Text(), "KvGameObjectMgr::ProcessMessage( kMsgID_DeleteGameObject )  Attempted invalid "
                          "deletion id 9\n");
    log.Clear();
    PostForObject(kMsgID_DeleteGameObjectNow, 9);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(ObjectMgrTest, CreationOverALiveObjectReleasesTheOldObjectAndItsHandlers) {
    CreateObject(kObjTestClass, 6, 0);
    // Told apart by what each carries: the new one may take the old one's address.
    Object(6)->mUses = 5;
    mMessages->Clear(); // the announcement holds the old object
    TsLogCapture log;
    CreateObject(kObjTestClass, 6, 2);
    EXPECT_TRUE(log.Contains("Overwriting game object not marked for deletion.\n"));
    mMessages->Clear();
    EXPECT_EQ(gObjTestDestroyed, 1);
    ObjTestObject* fresh = Object(6);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetOwner(), 2);

    PostForObject(kObjTestUseMsg, 6);
    EXPECT_EQ(fresh->mUses, 1) << "a new object: the old one had 5";
}

TEST_F(ObjectMgrTest, CreationOverAMarkedObjectDeletesItAndKeepsTheNewOneThroughTheUpdate) {
    CreateObject(kObjTestClass, 3, 0);
    PostForObject(kMsgID_DeleteGameObject, 3);
    TsLogCapture log;
    CreateObject(kObjTestClass, 3, 1);
    EXPECT_FALSE(log.Contains("Overwriting"));
    mMgr->Update();
    EXPECT_TRUE(mMgr->IsObjectActive(3));
    EXPECT_EQ(mMgr->GetObject(3)->GetOwner(), 1);
}

TEST_F(ObjectMgrTest, RefusesCreationMessagesThatCannotMakeAGameObject) {
    struct Case {
        const char* what;
        uint16_t classId;
        int32_t objectId;
        const char* logged;
    };
    const Case cases[] = {
        {"class without creator", 99, 8,
         "KvGameObjectMgr::OnCreateGameObject: no creator for class 99, object id 8 not created\n"},
        {"class of a typed value", kClassId_KvLong, 8,
         "KvGameObjectMgr::OnCreateGameObject: class 10 makes no game object, object id 8 not created\n"},
        {"id above the cap", kObjTestClass, 70000,
         "KvGameObjectMgr::OnCreateGameObject: object id 70000 out of range, class 200 not created\n"},
        {"negative id", kObjTestClass, -5,
         "KvGameObjectMgr::OnCreateGameObject: object id -5 out of range, class 200 not created\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TsLogCapture log;
        mMessages->Clear();
        CreateObject(c.classId, c.objectId, 0);
        EXPECT_EQ(log.Text(), c.logged);
        EXPECT_EQ(mMgr->GetObject(c.objectId), nullptr);
        EXPECT_EQ(mMgr->GetTableSize(), 0);
        EXPECT_EQ(mMgr->GetHighestObjectId(), -1);
        EXPECT_EQ(mMessages->Count(kMsgID_GameObjectCreated), 0u);
    }

    TsLogCapture log;
    KvGameMessage* shortMessage = KvGameMessage::Create(kMsgID_CreateGameObject);
    shortMessage->AddUShort(kObjTestClass);
    shortMessage->SetRecipient(0);
    gKvGameMessageMgr->PostAndRelease(shortMessage);
    EXPECT_EQ(log.Text(),
              "KvGameObjectMgr::OnCreateGameObject: creation message with 1 parameters refused\n");
}

TEST_F(ObjectMgrTest, AClassWithoutCreatorLeavesAnExistingObjectAlone) {
    CreateObject(kObjTestClass, 2, 0);
    CreateObject(99, 2, 0);
    EXPECT_TRUE(mMgr->IsObjectActive(2));
    EXPECT_EQ(gObjTestDestroyed, 0);
}

TEST_F(ObjectMgrTest, RoutesAMessageToTheOneObjectItsFirstParameterNames) {
    CreateObject(kObjTestClass, 3, 0);
    CreateObject(kObjTestClass, 5, 0);
    PostForObject(kObjTestUseMsg, 5);
    EXPECT_EQ(Object(5)->mUses, 1);
    EXPECT_TRUE(Object(5)->mTrigger);
    EXPECT_EQ(Object(3)->mUses, 0);

    TsLogCapture log;
    PostForObject(kObjTestUseMsg, 7);
    EXPECT_EQ(
        log.Text(),
        "KvGameObjectMgr::HandleGameObjectMessage()  Message 11 received for invalid game object id: 7\n");

    log.Clear();
    KvGameMessage* stray = KvGameMessage::Create(12);
    stray->AddLong(5);
    mMgr->HandleGameObjectMessage(stray);
    stray->RemoveRef();
    EXPECT_EQ(
        log.Text(),
        "KvGameObjectMgr::HandleGameObjectMessage() unregistered message id: 12 sent to game object id: 5\n");
}

TEST_F(ObjectMgrTest, RoutingSurvivesAHandlerThatDeletesItsOwnObject) {
    CreateObject(kObjTestClass, 2, 0);
    mMessages->Clear();
    PostForObject(kObjTestSelfDeleteMsg, 2);
    EXPECT_EQ(mMgr->GetObject(2), nullptr);
    EXPECT_EQ(gObjTestDestroyed, 1);
    TsLogCapture log;
    PostForObject(kObjTestSelfDeleteMsg, 2);
    EXPECT_TRUE(log.Contains("received for invalid game object id: 2"));
}

TEST_F(ObjectMgrTest, TheManagersOwnHandlersStayWhenObjectsRegisterForTheSameIds) {
    struct Forwarded final : public KvGameObject {
        uint16_t GetClassId() const override { return 204; }
        void ProcessMessage(KvGameMessage*) override { ++mCount; }
        void RegisterHandlers() override {
            KvGameObject::RegisterHandlers();
            RegisterObjectHandler(kMsgID_ControlledObject, this, &Forwarded::OnMine);
        }
        void OnMine(KvGameMessage*) { ++mMine; }
        int mCount = 0;
        int mMine = 0;
    };
    mFactory.Register(204, []() -> KvObject* { return new Forwarded(); });
    CreateObject(204, 1, 0);
    CreateObject(204, 2, 0);
    PostForObject(kMsgID_ControlledObject, 1);
    auto* first = dynamic_cast<Forwarded*>(mMgr->GetObject(1));
    auto* second = dynamic_cast<Forwarded*>(mMgr->GetObject(2));
    EXPECT_EQ(first->mCount, 1);
    EXPECT_EQ(second->mCount, 1);
    EXPECT_EQ(first->mMine, 1);
    EXPECT_EQ(second->mMine, 0);
}

TEST_F(ObjectMgrTest, NameMessageNamesTheObjectAfterItsPlayer) {
    CreateObject(kObjTestClass, 17, 3);
    KvGameObject* object = mMgr->GetObject(17);
    EXPECT_STREQ(object->GetName().Chars(), "AI_17");
    mMessages->Clear();
    object->SetActivationState(0);
    const TsRecordedMessage* name = mMessages->Find(kMsgID_GameObjectName);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Param(0)->GetLong(), 17);
    EXPECT_TRUE(name->Param(1)->GetBool());
    // Slot 3 is another machine's player.
    EXPECT_STREQ(object->GetName().Chars(), "Three");

    object->SetOwner(0);
    KvGameMessage* own = KvGameMessage::Create(kMsgID_GameObjectName);
    own->AddLong(17);
    own->AddBool(true);
    own->SetRecipient(0);
    gKvGameMessageMgr->PostAndRelease(own);
    EXPECT_STREQ(object->GetName().Chars(), "Local");

    KvGameMessage* back = KvGameMessage::Create(kMsgID_GameObjectName);
    back->AddLong(17);
    back->AddBool(false);
    back->SetRecipient(0);
    gKvGameMessageMgr->PostAndRelease(back);
    EXPECT_STREQ(object->GetName().Chars(), "AI_17");
}

TEST_F(ObjectMgrTest, ANewObjectIsNamedAIUntilItGetsAnOwner) {
    ObjTestObject object;
    EXPECT_STREQ(object.GetName().Chars(), "AI");
    object.SetId(17);
    object.SetOwner(2);
    EXPECT_STREQ(object.GetName().Chars(), "AI_17");
}

TEST_F(ObjectMgrTest, SavesLiveObjectsInAscendingIdByteForByte) {
    CreateObject(kObjTestClass, 5, 2);
    CreateObject(kObjTestClass, 2, 1);
    CreateObject(kObjTestClass, 9, 0);
    PostForObject(kMsgID_DeleteGameObjectNow, 9);
    Object(5)->mState.mHealth = 20;
    Object(2)->mState.mHealth = -10;

    KvBinaryWriter out;
    mMgr->Write(out);
    const TsBytes expected = TsBytes()
                                 .I32(9) // the highest id stays after a deletion
                                 .I32(2)
                                 .I32(2)
                                 .U16(kObjTestClass)
                                 .I32(2)
                                 .I32(-10)
                                 .I32(5)
                                 .U16(kObjTestClass)
                                 .I32(5)
                                 .I32(20);
    EXPECT_EQ(TsHex(out.Bytes()), TsHex(expected.Bytes()));

    // Into an empty manager: the objects come back with owner 0, announced once each.
    mMessages->Clear();
    mMgr.reset();
    mMgr = std::make_unique<KvGameObjectMgr>();
    ASSERT_EQ(mMgr->Initialize(), 0);
    KvBinaryReader in(out.Data(), out.Size(), "test.sav");
    mMgr->Read(in);
    EXPECT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_EQ(mMgr->GetHighestObjectId(), 9);
    ASSERT_NE(Object(2), nullptr);
    ASSERT_NE(Object(5), nullptr);
    EXPECT_EQ(Object(2)->mState.mHealth, -10);
    EXPECT_EQ(Object(5)->mState.mHealth, 20);
    EXPECT_EQ(Object(5)->GetOwner(), 0);
    EXPECT_EQ(Object(5)->mInitData, -2); // loading does not initialise
    EXPECT_EQ(mMessages->Count(kMsgID_GameObjectCreated), 2u);

    KvBinaryWriter again;
    mMgr->Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST_F(ObjectMgrTest, DamagedSaveSectionsFailTheLoadWithOneLine) {
    struct Case {
        const char* what;
        TsBytes bytes;
        const char* logged;
    };
    const TsBytes one = TsBytes().I32(3).U16(kObjTestClass).I32(3).I32(1);
    const Case cases[] = {
        {"short header", TsBytes().I32(3), "KvBinaryReader: damaged game objects in [t.sav] at offset 4\n"},
        {"count beyond the bytes", TsBytes().I32(3).I32(1000).Append(one),
         "KvBinaryReader: damaged game objects in [t.sav] at offset 8\n"},
        {"negative count", TsBytes().I32(3).I32(-1),
         "KvBinaryReader: damaged game objects in [t.sav] at offset 8\n"},
        {"highest id above the cap", TsBytes().I32(1 << 20).I32(0),
         "KvBinaryReader: damaged game objects in [t.sav] at offset 8\n"},
        {"object id above the cap", TsBytes().I32(3).I32(1).I32(1 << 20).U16(kObjTestClass).I32(3).I32(1),
         "KvBinaryReader: damaged game objects in [t.sav] at offset 14\n"},
        {"body cut short", TsBytes().I32(3).I32(1).I32(3).U16(kObjTestClass).I32(3).U16(0),
         "KvBinaryReader: damaged game objects in [t.sav] at offset 18\n"},
        {"body names another id", TsBytes().I32(3).I32(1).I32(3).U16(kObjTestClass).I32(4).I32(1),
         "KvBinaryReader: damaged game objects in [t.sav] at offset 22\n"},
        {"class without creator", TsBytes().I32(3).I32(1).I32(3).U16(99).I32(3).I32(1),
         "KvGameObjectMgr: Could not create object 3 with class 99\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.bytes.Bytes();
        KvBinaryReader in(bytes.data(), bytes.size(), "t.sav");
        TsLogCapture log;
        mMgr->Read(in);
        EXPECT_TRUE(in.Failed());
        EXPECT_EQ(log.Text(), c.logged);
        EXPECT_EQ(mMgr->GetObject(3), nullptr);
        EXPECT_EQ(mMgr->GetObject(4), nullptr);
    }
}

TEST_F(ObjectMgrTest, ADamagedSectionTakesNothingNotEvenTheObjectsBeforeTheDamage) {
    CreateObject(kObjTestClass, 7, 0);
    Object(7)->mState.mHealth = 30;
    mMessages->Clear();
    // Object 1 is new and whole, object 7 exists and is read whole, then a class without creator.
    const TsBytes bytes = TsBytes()
                              .I32(9)
                              .I32(3)
                              .I32(1)
                              .U16(kObjTestClass)
                              .I32(1)
                              .I32(5)
                              .I32(7)
                              .U16(kObjTestClass)
                              .I32(7)
                              .I32(-4)
                              .I32(4)
                              .U16(99);
    KvBinaryReader in(bytes.Data(), bytes.Size(), "t.sav");
    TsLogCapture log;
    mMgr->Read(in);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(Object(1), nullptr);
    ASSERT_NE(Object(7), nullptr);
    EXPECT_EQ(Object(7)->mState.mHealth, 30) << "the object read into gets back what it held";
    EXPECT_EQ(mMgr->GetHighestObjectId(), 7);
    EXPECT_EQ(mMessages->Count(kMsgID_GameObjectCreated), 0u);
}

// The object read into refuses the saved record, and what it held before cannot be restored
// either (it stood where no state can be read back): the load fails, it keeps what it has, and
// nothing is thrown past the section.
TEST_F(ObjectMgrTest, AnObjectThatCannotTakeBackWhatItHeldStillFailsTheLoadQuietly) {
    CreateObject(kObjTestClass, 7, 0);
    Object(7)->mState.mHealth = ObjTestObject::kObjTestNowhere;
    const TsBytes bytes =
        TsBytes().I32(7).I32(1).I32(7).U16(kObjTestClass).I32(7).I32(ObjTestObject::kObjTestNowhere);
    KvBinaryReader in(bytes.Data(), bytes.Size(), "t.sav");
    TsLogCapture log;
    EXPECT_NO_THROW(mMgr->Read(in));
    EXPECT_TRUE(in.Failed());
    EXPECT_NE(Object(7), nullptr);
}

TEST_F(ObjectMgrTest, ResetDeletesEveryObjectAndTheEndOfAMissionTerminates) {
    CreateObject(kObjTestClass, 1, 0);
    CreateObject(kObjTestClass, 2, 0);
    mMessages->Clear();
    mMgr->Reset(1);
    EXPECT_NE(mMgr->GetObject(1), nullptr);
    mMgr->Reset(0);
    EXPECT_EQ(mMgr->GetObject(1), nullptr);
    EXPECT_EQ(mMgr->GetObject(2), nullptr);
    EXPECT_EQ(gObjTestDestroyed, 2);

    CreateObject(kObjTestLeakyClass, 4, 0);
    CreateObject(kObjTestClass, 5, 0);
    mMessages->Clear();
    TsLogCapture log;
    KvGameMessage* other = KvGameMessage::Create(kMsgID_GameStateChanged);
    other->AddULong(0x07000000u);
    other->AddULong(0x06000000u);
    other->SetRecipient(0);
    gKvGameMessageMgr->PostAndRelease(other);
    EXPECT_NE(mMgr->GetObject(4), nullptr);

    KvGameMessage* ended = KvGameMessage::Create(kMsgID_GameStateChanged);
    ended->AddULong(0x03000000u);
    ended->AddULong(0x06010000u);
    ended->SetRecipient(0);
    gKvGameMessageMgr->PostAndRelease(ended);
    EXPECT_EQ(mMgr->GetObject(4), nullptr);
    EXPECT_EQ(mMgr->GetObject(5), nullptr);
    EXPECT_TRUE(mMgr->IsTerminated());
    EXPECT_EQ(log.Text(),
              "KvGameObjectMgr::ClearGameObjectMessageHandlers()  did not clean up game object id: 4\n");
}

TEST_F(ObjectMgrTest, RefusesHandlersForIdsBeyondTheCap) {
    struct CountedHandler final : public IKvGameObjectMessageHandler {
        explicit CountedHandler(int* deleted) : mDeleted(deleted) {}
        ~CountedHandler() override { ++*mDeleted; }
        void Invoke(KvGameMessage*) override {}
        int* mDeleted;
    };
    int deleted = 0;
    TsLogCapture log;
    mMgr->RegisterObjectHandler(kObjTestUseMsg, KvGameObjectMgr::kMaxObjectId + 1,
                                new CountedHandler(&deleted), 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(log.Contains("refused message id 11 for game object id 65536"));
}

} // namespace
