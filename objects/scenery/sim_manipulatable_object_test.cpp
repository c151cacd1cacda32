/*
 * Takes a used-once object through set-up, use, collision, saving, loading and restart.
 * ManipDisplay replaces the display manager and makes model nodes from property texts listed by
 * file name; ManipTreeWorld is put in place by the one test that needs child nodes. In the
 * fixture, Make builds an object from a full set-up message and UseFrom delivers a use through its
 * registered handler. Results are read from the recorded messages, the log, the rooms and the
 * object's public fields. Expected numbers go back to the fixed values in InitMessage.
 */
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/scenery/sim_manipulatable_object.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/objects/sim_dynamic_test_fixture.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

// A model node that keeps the whole transform it is given.
class ManipNode final : public IKvNode {
public:
    // The text is what the object reads its collision kinds from.
    explicit ManipNode(const char* text) : mText(text) {}
    KvVector3 GetLocalPosition() const override { return mPosition; }
    KvQuaternion GetLocalOrientation() const override { return mOrientation; }
    float GetLocalScale() const override { return mScale; }
    void UpdateWorldTransform() override {}
    KvString GetPropertyText() const override { return KvString(mText.c_str()); }
    void SetLocalTransform(const KvVector3& position, const KvQuaternion& orientation, float scale) override {
        mPosition = position;
        mOrientation = orientation;
        mScale = scale;
    }
    void SetHidden(bool hidden) override { mHidden = hidden; }
    bool IsHidden() const override { return mHidden; }
    bool IsCollisionSkipped() const override { return mSkipped; }
    // One unit along each axis, centred in x and y and standing on z = 0. A cylinder around it has
    // radius 0.5 and height 1.
    bool GetBoundingBox(KvBoundingBox& box) const override {
        box = KvBoundingBox(KvVector3(-0.5f, -0.5f, 0.0f), KvVector3(0.5f, 0.5f, 1.0f));
        return true;
    }

    std::string mText;
    // Set by a test to keep the node out of the collision parts.
    bool mSkipped = false;
    // Plain pointers without ownership; the test that links the nodes keeps them alive.
    std::vector<ManipNode*> mChildren;
    KvVector3 mPosition;
    KvQuaternion mOrientation;
    float mScale = 1.0f;
    bool mHidden = false;
};

// The children of the test's model nodes.
class ManipTreeWorld final : public IKvWorldInterface {
public:
    // Takes the global's place for its own lifetime and puts the previous one back at the end.
    ManipTreeWorld() : mPrevious(gKvWorldInterface) { gKvWorldInterface = this; }
    ~ManipTreeWorld() { gKvWorldInterface = mPrevious; }
    // A copy would restore the global a second time when it dies, so copying is ruled out.
    ManipTreeWorld(const ManipTreeWorld&) = delete;
    ManipTreeWorld& operator=(const ManipTreeWorld&) = delete;

    void GetNodeChildren(IKvNode* node, KvArray<IKvNode*>& out) const override {
        // The cast is unchecked, so each node that reaches this world has to be a ManipNode.
        for (ManipNode* child : static_cast<ManipNode*>(node)->mChildren) {
            out.Add(child);
        }
    }

private:
    IKvWorldInterface* mPrevious;
};

// Models by file name; a file not listed does not load.
class ManipDisplay final : public OruDefaultDisplayMgr {
public:
    // Installed by the fixture, so LoadPobModel calls made by the objects end up here.
    ManipDisplay() : mPrevious(gIOruDisplayMgr) { gIOruDisplayMgr = this; }
    ~ManipDisplay() { gIOruDisplayMgr = mPrevious; }
    ManipDisplay(const ManipDisplay&) = delete;
    ManipDisplay& operator=(const ManipDisplay&) = delete;

    IKvNode* LoadPobModel(const KvString& fileName) override {
        // A null name is looked up as "", which is not in the list and so does not load.
        auto found = mModels.find(fileName.Chars() ? fileName.Chars() : "");
        if (found == mModels.end()) {
            return nullptr;
        }
        // Each load is a node of its own, as the display manager hands out.
        mLoaded.push_back(std::make_unique<ManipNode>(found->second.c_str()));
        return mLoaded.back().get();
    }
    // Notes the pointer and frees nothing; the nodes belong to mLoaded and last as long as the
    // display does.
    void ReleaseModelNode(IKvNode* node) override { mReleased.push_back(node); }

    // Two models name no collision kind, so the object's defaults apply to them; the third names a
    // cylinder for both.
    std::map<std::string, std::string> mModels{
        {"crate.pob", ""}, {"open.pob", ""}, {"round.pob", "collision2d=cylinder\r\ncollision3d=cylinder"}};
    std::vector<std::unique_ptr<ManipNode>> mLoaded;
    std::vector<IKvNode*> mReleased;

private:
    IOruDisplayMgr* mPrevious;
};

class ManipObjectTest : public SimDynamicTest {
protected:
    // The id comes from the scene and is not fixed here; 0 stands for no level at that point.
    uint16_t LevelId() {
        KvSimLevel* level = gKvSimScene->FindLevelAt(KvVector3(5.0f, 5.0f, 0.5f));
        return level ? level->mId : 0;
    }
    // The order and types have to match the list that Initialize checks. The facing of +Y differs
    // from the model's own +X, so the saved rotation shows a real quarter turn, and -7 shows that
    // the sign is kept.
    KvGameMessage* InitMessage(const char* model, bool remove, const char* used, uint16_t level) {
        KvGameMessage* init = KvGameMessage::Create(kMsgID_InitManipulatableObject);
        init->AddStr("lever");
        init->AddFloat3(5.0f, 4.0f, 0.0f);
        init->AddFloat3(0.0f, 1.0f, 0.0f);
        init->AddUShort(level);
        init->AddFloat(1.5f);
        init->AddInt(-7);
        init->AddStr(model);
        init->AddBool(remove);
        init->AddStr(used);
        init->AddFloat(0.25f);
        init->AddBool(false);
        return init;
    }
    // A level of -1 means the fixture's own level; any other number is passed on as it is, which
    // lets a test name one that does not exist.
    SimManipulatableObject& Make(const char* model, bool remove, const char* used, int32_t id = 9,
                                 int32_t level = -1) {
        auto object = std::make_unique<SimManipulatableObject>();
        object->SetId(id);
        object->SetOwner(0);
        object->RegisterHandlers();
        KvGameMessage* init =
            InitMessage(model, remove, used, level < 0 ? LevelId() : static_cast<uint16_t>(level));
        object->Initialize(init);
        init->RemoveRef();
        // Makes the object reachable for UseFrom. This list holds a plain pointer, while mMade
        // below owns the object.
        mObjects.Add(id, object.get());
        mMade.push_back(std::move(object));
        // The object sits on the heap behind its unique_ptr, so the reference stays good when
        // mMade grows.
        return *mMade.back();
    }
    // Message 459 as it arrives from `sender`'s machine, delivered to the object's handler.
    void UseFrom(int32_t id, int8_t sender, bool network) {
        KvGameMessage* use = KvGameMessage::Create(kMsgID_UseManipulatable);
        use->AddLong(id);
        // HandleUse reads no parameter, so this number has no bearing on the result.
        use->AddLong(3);
        use->SetSender(sender);
        // The sender is checked only for a message from the network.
        use->SetFromNetwork(network);
        mObjects.Deliver(use);
        use->RemoveRef();
    }
    // Looks through the controller lists of the rooms as well as the object's own pointer, so a
    // link left on either side is found.
    bool InAnyRoom(const SimManipulatableObject& object) {
        for (KvSimRoom* room : gKvSimScene->mRooms) {
            for (KvSimController* c : room->mControllers) {
                if (c == &object) {
                    return true;
                }
            }
        }
        return object.mRoom != nullptr;
    }

    // Declared before mMade and so destroyed after it: the objects release their models through
    // this display in their destructors.
    ManipDisplay mModels;
    std::vector<std::unique_ptr<SimManipulatableObject>> mMade;
};

TEST_F(ManipObjectTest, UseRemovesOrSwapsOnceAndOnlyAtTheServersWord) {
    struct Case {
        const char* what;
        bool remove;
        const char* used;
        size_t removals;
        bool swapped;
    };
    // The first case has both a removal flag and a used model, and the removal wins: one message
    // and no swap. The last has neither, so the flag that IsDead reads is all that changes.
    const Case cases[] = {
        {"removed when used", true, "open.pob", 1, false},
        {"shows its used model", false, "open.pob", 0, true},
        {"no used model: only leaves the simulation", false, "", 0, false},
    };
    int32_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mMessages.Clear();
        SimManipulatableObject& object = Make("crate.pob", c.remove, c.used, id);
        // Kept from before the use, to tell afterwards whether another node is shown.
        IKvNode* shown = object.mSceneNode;
        ASSERT_NE(shown, nullptr);
        EXPECT_FALSE(object.IsDead());
        // System 4 does not own the server's group, so the use is dropped and logged.
        UseFrom(id, 4, true);
        EXPECT_FALSE(object.IsDead()) << "a client's word is not enough";
        EXPECT_TRUE(mLog.Contains("use of object id " + std::to_string(id) + " from system ID 4 refused"));
        // The first use comes from the server and counts. The second is raised locally and would
        // pass the sender check too, but finds the object used, so the count of removals stays at
        // 1.
        UseFrom(id, 0, true);
        UseFrom(id, 0, false);
        EXPECT_TRUE(object.IsDead());
        EXPECT_EQ(mMessages.Count(kMsgID_RemoveFromWorld), c.removals);
        if (c.removals > 0) {
            const TsRecordedMessage* remove = mMessages.Find(kMsgID_RemoveFromWorld);
            ASSERT_EQ(remove->ParamCount(), 1);
            EXPECT_EQ(remove->Param(0)->GetLong(), id);
            EXPECT_EQ(remove->recipients, KvGroupMask(1, 0));
        }
        EXPECT_EQ(object.mSceneNode != shown, c.swapped);
        EXPECT_EQ(object.mSceneNode == object.mUsedModel, c.swapped);
        ++id;
    }
}

TEST_F(ManipObjectTest, CollisionKindsComeFromTheModelWithDefaultsThatDifferAfterTheSwap) {
    struct Case {
        const char* model;
        const char* used;
        int32_t kind2D;
        int32_t kind3D;
        int32_t usedKind2D;
        int32_t usedKind3D;
    };
    // The rows differ where a model names no kind: crate.pob collides in 2D as a box when it is
    // the first model and not at all when it is the used one. The 3D default is a box both times.
    const Case cases[] = {
        {"crate.pob", "open.pob", kCollisionBox, kCollisionBox, kCollisionNone, kCollisionBox},
        {"round.pob", "crate.pob", kCollisionCylinder, kCollisionCylinder, kCollisionNone, kCollisionBox},
        {"crate.pob", "round.pob", kCollisionBox, kCollisionBox, kCollisionCylinder, kCollisionCylinder},
    };
    int32_t id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " then " + c.used);
        SimManipulatableObject& object = Make(c.model, false, c.used, id++);
        EXPECT_EQ(object.mCollision2DKind, c.kind2D);
        EXPECT_EQ(object.mCollision3DKind, c.kind3D);
        // Called directly, so the kinds are tested apart from the used flag and the messages.
        object.SwapToUsedModel();
        EXPECT_EQ(object.mCollision2DKind, c.usedKind2D);
        EXPECT_EQ(object.mCollision3DKind, c.usedKind3D);
    }
    // The test models are 1 x 1 x 1: a cylinder of that box, a box part of it.
    SimManipulatableObject& round = Make("round.pob", false, "", id++);
    // Half of the box's width of 1, and its full height.
    EXPECT_FLOAT_EQ(round.mCylinder2DRadius, 0.5f);
    EXPECT_FLOAT_EQ(round.mCylinder2DHeight, 1.0f);
}

TEST_F(ManipObjectTest, BoxPartsAreTheNodesWhoseOwnKindIsABox) {
    // In place before the object is made, and gone again at the end of this test.
    ManipTreeWorld world;
    SimManipulatableObject& object = Make("crate.pob", false, "", 35);
    // Four nodes for four rules: a 2D box counts, a cylinder does not, a skipped node does not
    // even though it names a box, and a box below a node that is no part itself is still found.
    ManipNode box("collision2d=box");
    ManipNode round("collision2d=cylinder");
    ManipNode hidden("collision3d=box");
    hidden.mSkipped = true;
    ManipNode inner("collision3d=box");
    round.mChildren = {&inner};
    static_cast<ManipNode*>(object.mSceneNode)->mChildren = {&box, &round, &hidden};
    // Make built the shapes before the children were linked, so they have to be built again.
    object.SetUpCollision();
    std::vector<IKvNode*> parts;
    for (const KvSimController::Part& part : object.mParts) {
        parts.push_back(part.mNode);
    }
    EXPECT_EQ(parts, (std::vector<IKvNode*>{&box, &inner})) << "the model itself names no kind";
}

TEST_F(ManipObjectTest, ObjectsThatCannotStandStayOutOfTheSimulationWithALogLine) {
    // No level has the id 999, so set-up ends in StayOut, which marks the object as used and
    // leaves it without a room.
    SimManipulatableObject& nowhere = Make("crate.pob", false, "", 40, 999);
    EXPECT_TRUE(nowhere.IsDead());
    EXPECT_FALSE(InAnyRoom(nowhere));
    EXPECT_TRUE(mLog.Contains("SimManipulatableObject: lever (object id 40) has no level under it"));

    // Without its model it shows nothing and stands in no room, but a use still counts.
    SimManipulatableObject& unloaded = Make("missing.pob", true, "", 41);
    EXPECT_FALSE(unloaded.IsDead());
    EXPECT_FALSE(InAnyRoom(unloaded));
    EXPECT_TRUE(mLog.Contains("SimManipulatableObject::InitializeModels: Couldn't load model missing.pob"));
    EXPECT_TRUE(mLog.Contains("SimManipulatableObject: Could not initialize models"));
    // The removal goes out although no model was ever loaded, because Use looks at the flags alone
    // here.
    unloaded.Use();
    EXPECT_EQ(mMessages.Count(kMsgID_RemoveFromWorld), 1u);

    // A missing used model only leaves the object without one.
    SimManipulatableObject& plain = Make("crate.pob", false, "gone.pob", 42);
    // A main model that loads is enough for the object to take its place; the failed second load
    // costs just the log line.
    EXPECT_FALSE(plain.IsDead());
    EXPECT_EQ(plain.mUsedModel, nullptr);
    EXPECT_TRUE(mLog.Contains("Couldn't load model gone.pob"));

    auto bare = std::make_unique<SimManipulatableObject>();
    KvGameMessage* wrong = KvGameMessage::Create(kMsgID_InitManipulatableObject);
    // One parameter instead of eleven fails the check of the types before any of them is read.
    wrong->AddStr("lever");
    bare->Initialize(wrong);
    wrong->RemoveRef();
    EXPECT_TRUE(bare->IsDead());
}

TEST_F(ManipObjectTest, StateIsNeverSentAndFillsAnEmpty347) {
    SimManipulatableObject& object = Make("crate.pob", false, "", 50);
    // CreateState hands out a new object, which the test has to own.
    std::unique_ptr<SimManipulatableObjectState> state(object.CreateState());
    EXPECT_EQ(state->GetClassId(), 174);
    // Created with another id, to show that AppendTo replaces it.
    KvGameMessage* message = KvGameMessage::Create(1);
    state->AppendTo(message);
    EXPECT_EQ(message->GetId(), 347);
    EXPECT_EQ(message->GetParamCount(), 0);
    message->RemoveRef();
    // A state that reports no change gives the snapshot nothing to send.
    EXPECT_FALSE(state->UpdateFrom(*object.GetState()));
    EXPECT_EQ(object.GetState(), &object.mStates[0]);
    EXPECT_EQ(object.GetClassId(), 173);
    EXPECT_TRUE(object.IsManipulatable());
    EXPECT_EQ(object.mDamageable, 0);
}

TEST_F(ManipObjectTest, SaveKeepsTheUseAndALoadedUsedObjectIsGoneOrShowsItsUsedLook) {
    struct Case {
        const char* what;
        bool remove;
        bool used;
        bool inRoom;
        bool swapped;
    };
    // All three have a used model. It is shown only where the object was used and is not to be
    // removed, and the object keeps its room unless it was used with removal.
    const Case cases[] = {
        {"used with removal", true, true, false, false},
        {"used, with a used look", false, true, true, true},
        {"not used", true, false, true, false},
    };
    int32_t id = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimManipulatableObject& saved = Make("crate.pob", c.remove, "open.pob", id);
        if (c.used) {
            saved.Use();
        }
        KvBinaryWriter out;
        saved.Write(out);
        // The base form written on its own tells where this class's part begins in the full
        // record.
        KvBinaryWriter base;
        saved.OruSimController::Write(base);
        const std::vector<uint8_t> bytes = out.Bytes();
        // The tail behind the file names: the flags, the facing, the position and the rotation
        // that turns +X onto +Y.
        const TsBytes tail = TsBytes()
                                 .U8(c.remove ? 1 : 0)
                                 .U8(c.used ? 1 : 0)
                                 .F32(0.0f)
                                 .F32(1.0f)
                                 .F32(0.0f)
                                 .F32(5.0f)
                                 .F32(4.0f)
                                 .F32(0.0f)
                                 .F32(0.0f)
                                 .F32(0.0f)
                                 .F32(0.70710677f)
                                 .F32(0.70710677f);
        // Besides the base form there are 8 bytes for values A and B and 42 for the tail. The
        // record must be longer than that sum, since the two file names lie between them.
        ASSERT_GT(bytes.size(), base.Bytes().size() + 8 + tail.Size());
        EXPECT_TRUE(std::equal(base.Bytes().begin(), base.Bytes().end(), bytes.begin()));
        const TsBytes values = TsBytes().F32(1.5f).I32(-7);
        EXPECT_TRUE(
            std::equal(values.Bytes().begin(), values.Bytes().end(), bytes.begin() + base.Bytes().size()));
        // Compared from the end, which needs no knowledge of how long the file names are.
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(tail.Size()), bytes.end()),
                  tail.Bytes());

        // A bare object that was never initialized: all it has afterwards comes from the bytes,
        // including the models that Read loads by name.
        SimManipulatableObject loaded;
        KvBinaryReader in(bytes.data(), bytes.size(), "save");
        loaded.Read(in);
        EXPECT_TRUE(in.Ok());
        // Nothing is left over, so Read takes exactly as many bytes as Write gave.
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(loaded.IsDead(), c.used);
        // The swapped object is used and yet stands in a room, where its used look can be seen.
        EXPECT_EQ(InAnyRoom(loaded), c.inRoom);
        EXPECT_EQ(loaded.mSceneNode == loaded.mUsedModel, c.swapped);
        EXPECT_EQ(std::string(loaded.mModelFile.Chars()), "crate.pob");
        EXPECT_EQ(std::string(loaded.mUsedModelFile.Chars()), "open.pob");
        EXPECT_FLOAT_EQ(loaded.mValueA, 1.5f);
        EXPECT_EQ(loaded.mValueB, -7);
        ++id;
    }
}

TEST_F(ManipObjectTest, ADamagedSaveFailsTheReaderAndChangesNothing) {
    SimManipulatableObject& saved = Make("crate.pob", false, "", 70);
    KvBinaryWriter out;
    saved.Write(out);
    std::vector<uint8_t> bytes = out.Bytes();
    // Counted from the end: the flag itself, 12 bytes of facing, 12 of position and 16 of rotation
    // make 41.
    const size_t usedFlag = bytes.size() - 41;
    // Just 0 and 1 are accepted, so 9 makes Read fail after all the fields have been read.
    bytes[usedFlag] = 9;
    SimManipulatableObject damaged;
    KvBinaryReader in(bytes.data(), bytes.size(), "save");
    damaged.Read(in);
    EXPECT_FALSE(in.Ok());
    // The reader starts at the first byte of the same record, so the logged offset equals the
    // index changed above.
    EXPECT_TRUE(mLog.Contains("has used flag 9 at offset " + std::to_string(usedFlag) + ", load failed"));
    EXPECT_EQ(damaged.mSceneNode, nullptr);
    // Cuts at the very start, a little further in and one byte before the end, where just the last
    // part of the rotation is lost.
    for (size_t cut : {size_t{1}, size_t{20}, bytes.size() - 1}) {
        SimManipulatableObject shortened;
        KvBinaryReader part(out.Bytes().data(), cut, "save");
        shortened.Read(part);
        EXPECT_FALSE(part.Ok()) << cut;
        // No node means that Read gave up before it loaded any model.
        EXPECT_EQ(shortened.mSceneNode, nullptr) << cut;
    }
}

TEST_F(ManipObjectTest, AQuickResetShowsTheModelsAgainAndMakesItUnused) {
    SimManipulatableObject& object = Make("crate.pob", false, "open.pob", 80);
    object.Use();
    ASSERT_TRUE(object.IsDead());
    // The swap hides nothing by itself, so the node is hidden by hand to let the reset show its
    // effect.
    object.mSceneNode->SetHidden(true);
    object.ResetForMission();
    EXPECT_FALSE(object.IsDead());
    EXPECT_FALSE(object.mSceneNode->IsHidden());
    EXPECT_EQ(object.mSceneNode, object.mUsedModel) << "the used look stays";
}

} // namespace
