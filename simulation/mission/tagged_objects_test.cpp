/*
 * Checks how tags in node names choose a class, how nested nodes become parented objects, and what
 * the create messages for mission objects, projectiles and explosives contain. Small doubles
 * replace the controllers, the model nodes and the display manager, while the simulation manager
 * and the message recorder come from the mission fixture. The node tests run the flagging pass and
 * then the creating pass over a hand-built tree. The other tests call the manager directly and
 * take the recorded messages apart by parameter position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/memory/class_ids.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "simulation/mission/tagged_objects.h"
#include "testsupport/simulation/mission_test_fixture.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/render/world_object.h"

namespace {

// Reports whatever class id it was built with, so one type can serve for several tags.
class TaggedTestController final : public OruSimController {
public:
    TaggedTestController(const char* name, uint16_t classId)
        : OruSimController(KvString(name)), mClassId(classId) {}
    uint16_t GetClassId() const override { return mClassId; }
    uint16_t mClassId;
};

// The factory is given a plain function for a class id, so the id is fixed as a template argument
// and each instantiation is a separate function.
template <uint16_t ClassId> KvObject* TaggedTestCreate() {
    return static_cast<KvGameObject*>(new TaggedTestController("made", ClassId));
}

// A model node with children, as the display manager walks them.
class TaggedTestNode final : public IKvNode {
public:
    explicit TaggedTestNode(const char* name) : mName(name) {}
    KvVector3 GetLocalPosition() const override { return {}; }
    KvQuaternion GetLocalOrientation() const override { return {}; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
    KvString GetName() const override { return KvString(mName.c_str()); }
    void SetTagFlag(bool on) override { mTagged = on; }
    bool GetTagFlag() const override { return mTagged; }

    std::string mName;
    bool mTagged = false;
    std::vector<TaggedTestNode*> mChildren;
};

// Stores the two callbacks and replays the walk, which closes the recursion between the node
// functions and the display manager.
class TaggedTestDisplay final : public OruDefaultDisplayMgr {
public:
    void SetNodeCallbackA(CreateNodeCallback callback) override { mCreate = callback; }
    void SetNodeCallbackB(PrepareNodeCallback callback) override { mPrepare = callback; }
    void ForEachTaggedNodeB(void* model, IKvNode* node) override {
        // Only direct children are visited. The callback asks for its own node's children in turn,
        // so going deeper here would visit nodes twice.
        for (TaggedTestNode* child : static_cast<TaggedTestNode*>(node)->mChildren) {
            mPrepare(model, child);
        }
    }
    void ForEachTaggedNodeA(void* model, IKvNode* node, bool mapFlag, void* parent) override {
        for (TaggedTestNode* child : static_cast<TaggedTestNode*>(node)->mChildren) {
            // Noted before the callback runs, so the list follows the order in which nodes are
            // entered, parents before children.
            mParents.push_back(parent);
            mCreate(model, child, mapFlag, parent);
        }
    }
    std::vector<void*> mParents;
    CreateNodeCallback mCreate = nullptr;
    PrepareNodeCallback mPrepare = nullptr;
};

class TaggedObjectsTest : public TsMissionLoadTest {
protected:
    TaggedObjectsTest() : mScene(TsFlatRoomScene("yard", 0.0f, 0.0f, 10.0f, 10.0f, {})) {}
    // The base set-up must come first because it provides mSim. The globals replaced here are
    // remembered so that TearDown() can put them back.
    void SetUp() override {
        TsMissionLoadTest::SetUp();
        mPreviousFactory = gKvObjectFactory;
        gKvObjectFactory = &mFactory;
        // Only classes 76 and 78 can be made, which is enough for the door and glass nodes of the
        // tree test.
        mFactory.Register(76, &TaggedTestCreate<76>);
        mFactory.Register(78, &TaggedTestCreate<78>);
        mSim->ResetMission(false);
        // The fixture's own scene takes the place of the existing one, which is destroyed before
        // the global pointer is overwritten.
        KvSimScene::Destroy();
        gKvSimScene = &mScene.Scene();
        mPreviousDisplay = gIOruDisplayMgr;
        // The display has to be swapped before the callbacks are registered, since registration
        // goes to whichever manager the global names.
        gIOruDisplayMgr = &mDisplay;
        RegisterTaggedNodeCallbacks();
        mPreviousSim = gOruSimulationMgr;
        gOruSimulationMgr = mSim.get();
        // Drops what the reset and the set-up posted, so the tests can count create messages from
        // zero.
        mMessages.Clear();
    }
    void TearDown() override {
        gOruSimulationMgr = mPreviousSim;
        gIOruDisplayMgr = mPreviousDisplay;
        // The scene belongs to mScene, so the global is cleared before the base tear-down runs.
        // The object factory is restored only after that tear-down.
        gKvSimScene = nullptr;
        TsMissionLoadTest::TearDown();
        gKvObjectFactory = mPreviousFactory;
    }
    static std::string Str(const TsRecordedMessage& record, int32_t i) {
        const KvObject* p = record.Param(i);
        return p && p->GetStr() ? p->GetStr() : "";
    }
    // The message nested as the last parameter of 69.
    static const KvGameMessage* Nested(const TsRecordedMessage& record) {
        // The init message is appended last, so it is found from the end. A last parameter of
        // another type gives null.
        return dynamic_cast<const KvGameMessage*>(record.Param(record.ParamCount() - 1));
    }

    TsBuiltScene mScene;
    TaggedTestDisplay mDisplay;
    IOruDisplayMgr* mPreviousDisplay = nullptr;
    OruSimulationMgr* mPreviousSim = nullptr;
    KvObjectFactory mFactory;
    KvObjectFactory* mPreviousFactory = nullptr;
};

TEST(TaggedNodeTagsTest, FirstTagDecidesAndPidMakesNothing) {
    struct Case {
        const char* name;
        uint16_t classId;
    };
    // "<door><glass>" shows that a single tag decides, "x<pid><door>" that "<pid>" wins over a
    // later table entry, and "<Door>" that the case must match.
    const Case cases[] = {
        {"crate<dyn>", 72},  {"front<door>", 76},     {"side<adoor>", 76}, {"pane<glass>", 78},
        {"<target>_1", 81},  {"lamp<spotlight>", 86}, {"crow<bird>", 166}, {"box<manipobj>", 173},
        {"x<pid><door>", 0}, {"<door><glass>", 76},   {"<Door>", 0},       {"plain", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TaggedNodeClassId(c.name), c.classId) << c.name;
    }
}

TEST_F(TaggedObjectsTest, NestedTagsGiveParentedObjects) {
    TaggedTestNode root("root");
    TaggedTestNode door("front<door>");
    TaggedTestNode glass("pane<glass>");
    TaggedTestNode pid("skip<pid><door>");
    TaggedTestNode below("below<glass>");
    // The tree has two branches: root, door, glass and root, pid, below. The second puts a tagged
    // node under one that makes nothing.
    root.mChildren = {&door, &pid};
    door.mChildren = {&glass};
    pid.mChildren = {&below};

    PrepareTaggedMapNode(nullptr, &root);
    EXPECT_FALSE(root.mTagged);
    EXPECT_TRUE(door.mTagged);
    EXPECT_TRUE(glass.mTagged);
    EXPECT_FALSE(pid.mTagged);
    // Flagged although its parent isn't: "<pid>" blocks its own node, not the nodes beneath it.
    EXPECT_TRUE(below.mTagged);

    CreateTaggedMapObject(nullptr, &root, true, nullptr);
    const auto creates = mMessages.WithId(kMsgID_CreateGameObject);
    // The walk goes down before it goes across, so the order is door, the glass inside it, then
    // the glass under "<pid>": 76, 78, 78.
    ASSERT_EQ(creates.size(), 3u);
    EXPECT_EQ(creates[0]->Param(0)->GetUShort(), 76);
    EXPECT_EQ(creates[1]->Param(0)->GetUShort(), 78);
    EXPECT_EQ(creates[2]->Param(0)->GetUShort(), 78);
    for (const TsRecordedMessage* create : creates) {
        EXPECT_EQ(create->Param(2)->GetChar(), 0);
        const KvGameMessage* init = Nested(*create);
        ASSERT_NE(init, nullptr);
        EXPECT_EQ(init->GetId(), kMsgID_InitTaggedObject);
        // The map flag given at the root has to reach nodes at every depth of this tree.
        EXPECT_TRUE(init->GetParam(3)->GetBool());
    }
    const int32_t doorId = creates[0]->Param(1)->GetLong();
    auto* doorController = dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(doorId));
    ASSERT_NE(doorController, nullptr) << "door id " << doorId << " mgr " << (gKvGameObjectMgr != nullptr);
    bool listed = false;
    // The list has marker entries at both ends, so the search starts after the head and stops at
    // the tail.
    for (OruSimController* c = mSim->GetControllerListHead()->mNext; c && c != mSim->GetControllerListTail();
         c = c->mNext) {
        listed = listed || c == doorController;
    }
    // Being listed shows that the new door was found by its id after the post and handed to the
    // simulation manager.
    EXPECT_TRUE(listed);
    // The glass inside the door is made with the door as its parent; the one under "<pid>" is not.
    EXPECT_EQ(Nested(*creates[1])->GetParam(2)->GetVoidPtr(), static_cast<void*>(doorController));
    EXPECT_EQ(Nested(*creates[2])->GetParam(2)->GetVoidPtr(), nullptr);
}

TEST_F(TaggedObjectsTest, MissionObjectsProjectilesAndExplosives) {
    SetupFileObjectEntry gun;
    gun.mName = "mg_nest";
    gun.mFile = KvFileName("m60.gun");
    gun.mPos = KvVector3(2, 3, 0.5f);
    gun.mFacing = 0.5f;
    EXPECT_TRUE(mSim->CreateStationaryGun(gun, 0));
    // The copy keeps the gun's position and facing, so both objects lie on the same level.
    SetupFileObjectEntry box = gun;
    box.mName = "crate";
    box.mFile = KvFileName("crate.pob");
    box.mSecondaryFile = KvFileName("crate_open.pob");
    box.mTime = 4.0f;
    box.mRemovable = 1;
    box.mHeight = 0.3f;
    box.mMotion = KvFileName("2404_tua_obj_computer");
    EXPECT_TRUE(mSim->CreateManipulatableObject(box, 0));
    mSim->CreateProjectile(7, KvVector3(1, 1, 1), KvVector3(0, 5, 2), 42, 3, 0);
    const float orientation[4] = {0, 0, 0.5f, 1};
    mSim->CreateExplosive(9, KvVector3(4, 4, 0), orientation, 43, 0);

    const auto creates = mMessages.WithId(kMsgID_CreateGameObject);
    ASSERT_EQ(creates.size(), 4u);
    // The arrays follow the order of the four calls above: gun, box, projectile, explosive.
    const uint16_t classes[] = {83, 173, 61, 85};
    const uint16_t inits[] = {kMsgID_InitStationaryGun, kMsgID_InitManipulatableObject, kMsgID_InitProjectile,
                              kMsgID_InitExplosive};
    // A position or direction counts as one parameter, so the gun has 5: name, index, position,
    // direction and level.
    const int32_t counts[] = {5, 11, 8, 6};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(creates[i]->Param(0)->GetUShort(), classes[i]);
        // These objects are posted with 1 as the last argument, where map nodes use 0.
        EXPECT_EQ(creates[i]->flush, 1);
        ASSERT_NE(Nested(*creates[i]), nullptr);
        EXPECT_EQ(Nested(*creates[i])->GetId(), inits[i]);
        EXPECT_EQ(Nested(*creates[i])->GetParamCount(), counts[i]);
    }
    const KvGameMessage* gunInit = Nested(*creates[0]);
    EXPECT_STREQ(gunInit->GetParam(0)->GetStr(), "mg_nest");
    // Facing 0.5 was an angle; the message carries the unit vector, about (0.878, 0.479, 0).
    const float* direction = gunInit->GetParam(3)->GetFloat3();
    EXPECT_NEAR(direction[0], std::cos(0.5f), 1e-3f);
    EXPECT_NEAR(direction[1], std::sin(0.5f), 1e-3f);
    // The position (2, 3) lies on the 10 by 10 floor, so the id must be that of the room's first
    // level.
    EXPECT_EQ(gunInit->GetParam(4)->GetUShort(), mScene.Room(0).mLevels[0]->mId);

    const KvGameMessage* boxInit = Nested(*creates[1]);
    EXPECT_FLOAT_EQ(boxInit->GetParam(4)->GetFloat(), 4.0f);
    // The motion was set by name, and the message carries the index found for that name.
    EXPECT_EQ(boxInit->GetParam(5)->GetInt(), 607);
    EXPECT_STREQ(boxInit->GetParam(8)->GetStr(), "crate_open.pob");
    EXPECT_FLOAT_EQ(boxInit->GetParam(9)->GetFloat(), 0.3f);
    // The box never sets mGrounded, so this rests on the entry's default being non-zero.
    EXPECT_TRUE(boxInit->GetParam(10)->GetBool());

    const int32_t projectileId = creates[2]->Param(1)->GetLong();
    const KvGameMessage* projectile = Nested(*creates[2]);
    // The id in the name must be the same one that the outer message carries.
    EXPECT_EQ(std::string(projectile->GetParam(0)->GetStr()), "Projectile" + std::to_string(projectileId));
    // Twice a walker radius of 0.35.
    EXPECT_FLOAT_EQ(projectile->GetParam(5)->GetFloat(), 0.7f);
    EXPECT_EQ(projectile->GetParam(6)->GetLong(), 42);
    EXPECT_EQ(projectile->GetParam(7)->GetUShort(), 3);

    const int32_t explosiveId = creates[3]->Param(1)->GetLong();
    const KvGameMessage* explosive = Nested(*creates[3]);
    EXPECT_EQ(std::string(explosive->GetParam(0)->GetStr()), "Explosive" + std::to_string(explosiveId));
    // The orientation travels as a single KvFloat4 and not as four floats; index 2 is the 0.5 of
    // {0, 0, 0.5, 1}.
    EXPECT_EQ(explosive->GetParam(3)->GetClassId(), kClassId_KvFloat4);
    EXPECT_FLOAT_EQ(explosive->GetParam(3)->GetFloat4()[2], 0.5f);
    EXPECT_EQ(explosive->GetParam(5)->GetLong(), 43);
}

TEST_F(TaggedObjectsTest, ObjectOutsideEveryLevelIsNotCreated) {
    SetupFileObjectEntry gun;
    gun.mName = "lost_gun";
    // Far outside the 10 by 10 floor, so no level is found. The same entry then serves for the
    // second call with only its name changed, and that name must turn up in the log.
    gun.mPos = KvVector3(50, 50, 0);
    EXPECT_FALSE(mSim->CreateStationaryGun(gun, 0));
    EXPECT_TRUE(mLog.Contains("OruSimulationMgr: Couldn't find level for stationary gun lost_gun"));
    gun.mName = "lost_box";
    EXPECT_FALSE(mSim->CreateManipulatableObject(gun, 0));
    EXPECT_TRUE(mLog.Contains("OruSimulationMgr: Couldn't find level for manipulatable object lost_box"));
    // Both calls give up before a message is built, so nothing may have been posted.
    EXPECT_EQ(mMessages.Count(kMsgID_CreateGameObject), 0u);
}

} // namespace
