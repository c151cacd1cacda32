/*
 * Tests placing, sharing, destroying and saving of SimExplosive against a small item table, a fake
 * placer and the fixture's fake display. Place sends a real placement message through Initialize,
 * so the tests begin from the state that play would give. The display's model and its mShowsModels
 * switch decide whether a charge gets a loaded node, a bare node or none. Save tests write a
 * charge to bytes, sometimes alter or cut them, and read them into a new object.
 */
#include <string>
#include <vector>

#include "data/files/hand_held_item_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "objects/scenery/sim_explosive.h"
#include "testsupport/objects/sim_dynamic_test_fixture.h"

namespace {

// Items 9 (a sensor, Type 1), 10 (a linked charge, Type 4) and 11 (Type 3), each of the model
// "charge.pob".
class ExplosiveTestData final : public OruDefaultDataMgr {
public:
    // The old manager is kept before the global is replaced, so the destructor can put it back for
    // the tests that follow.
    ExplosiveTestData() : mPrevious(gIOruDataMgr) {
        gIOruDataMgr = this;
        // The arrays run in step: entry i describes item 9 + i.
        const int32_t types[] = {1, 4, 3};
        const char* names[] = {"sensor.itm", "charge.itm", "dud.itm"};
        for (int i = 0; i < 3; ++i) {
            mItems[i].mType = types[i];
            mItems[i].mFileName = KvFileName(names[i]);
            mItems[i].mSimModelFileName = KvFileName("charge.pob");
        }
    }
    ~ExplosiveTestData() { gIOruDataMgr = mPrevious; }
    ExplosiveTestData(const ExplosiveTestData&) = delete;
    ExplosiveTestData& operator=(const ExplosiveTestData&) = delete;

    HandHeldItemFile* GetHandHeldItem(uint16_t id) const override {
        // Id 10 gives entry 1, the linked charge. Ids outside 9 to 11 give null, as an unknown
        // item. The cast is needed because the method is const while its result is not.
        return id >= 9 && id <= 11 ? const_cast<HandHeldItemFile*>(&mItems[id - 9]) : nullptr;
    }
    HandHeldItemFile* GetHandHeldItemByName(const KvString& name) const override {
        // Read finds its item this way, by the file name in the save.
        for (const HandHeldItemFile& item : mItems) {
            if (name.EqualsChars(item.mFileName.Chars())) {
                return const_cast<HandHeldItemFile*>(&item);
            }
        }
        return nullptr;
    }
    HandHeldItemFile mItems[3];

private:
    IOruDataMgr* mPrevious;
};

// The soldier who places the charge, of company 2.
class ExplosiveTestPlacer final : public OruSimController {
public:
    ExplosiveTestPlacer() { mCompanyIndex = 2; }
    bool IsHuman() const override { return true; }
    void SetPlacedExplosiveId(int32_t id) override {
        mPlaced = id;
        // Counting calls shows a repeated change even when it sets the value already there.
        ++mLinkChanges;
    }
    int32_t GetPlacedExplosiveId() const override { return mPlaced; }
    int32_t mPlaced = -1;
    int32_t mLinkChanges = 0;
};

class SimExplosiveTest : public SimDynamicTest {
protected:
    SimExplosiveTest() {
        // The charge finds its placer by id through the object manager, so he must be registered
        // under the same 43 that the message carries.
        mPlacer.SetId(43);
        mObjects.Add(43, &mPlacer);
        // The one model that the display can give out; a test resets it to make loading fail.
        mDisplay.mModel = std::make_unique<DynTestNode>("charge", "");
    }
    SimExplosive& Place(uint16_t item, const KvVector3& at, int32_t id = 70) {
        auto explosive = std::make_unique<SimExplosive>();
        explosive->SetId(id);
        explosive->SetOwner(0);
        explosive->RegisterHandlers();
        // The parameters must be added in the order in which Initialize reads them: name, item,
        // position, turn, time, placer.
        KvGameMessage* init = KvGameMessage::Create(kMsgID_InitExplosive);
        init->AddStr(("Explosive" + std::to_string(id)).c_str());
        init->AddUShort(item);
        init->AddFloat3(at.x, at.y, at.z);
        // Already of unit length, so PlaceNode leaves it unchanged.
        const float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        init->AddParam(KvFloat4::CreateFromVector(q));
        init->AddFloat(mClock.GetGameTime());
        init->AddLong(mPlacer.GetId());
        explosive->Initialize(init);
        // Gives back the reference held since Create; Initialize has finished with the message by
        // now.
        init->RemoveRef();
        SimExplosive& made = *explosive;
        // The object manager gets a plain pointer while mMade owns the charge. The returned
        // reference stays good when mMade grows, since only the owning pointers move.
        mObjects.Add(id, explosive.get());
        mMade.push_back(std::move(explosive));
        return made;
    }
    // The charges go first, while the placer, the item data and the fixture's display and world
    // are still there for their destructors.
    ~SimExplosiveTest() override { mMade.clear(); }

    ExplosiveTestData mItems;
    ExplosiveTestPlacer mPlacer;
    std::vector<std::unique_ptr<SimExplosive>> mMade;
};

TEST_F(SimExplosiveTest, APlacementWithoutALevelBelowGetsNoModels) {
    // This place lies outside the level, so Initialize returns before it asks for a model.
    SimExplosive& lost = Place(9, KvVector3(50.0f, 50.0f, 0.0f));
    EXPECT_EQ(lost.GetSceneNode(), nullptr);
    EXPECT_TRUE(mDisplay.mLoaded.empty());
    EXPECT_FALSE(mLog.Contains("SimExplosive")) << "it goes without a word";

    SimExplosive& placed = Place(9, KvVector3(5.0f, 5.0f, 0.1f), 71);
    ASSERT_EQ(placed.GetSceneNode(), mDisplay.mModel.get()) << mLog.Text();
    EXPECT_EQ(mDisplay.mLoaded, std::vector<std::string>{"charge.pob"});
    EXPECT_EQ(placed.GetControllerName(), KvString("Explosive71"));
    EXPECT_NE(placed.mRoom, nullptr);
    EXPECT_FLOAT_EQ(mDisplay.mModel->mPosition.x, 5.0f);
    EXPECT_EQ(placed.GetCompanyIndex(), 2) << "a sensor reports to its placer's side";
    EXPECT_TRUE(placed.IsItemType1());
    EXPECT_TRUE(placed.AcceptsBlast());
}

TEST_F(SimExplosiveTest, AModelThatDoesNotLoadIsLogged) {
    mDisplay.mModel.reset();
    // The display still shows models here, so no bare node steps in. InitializeModels logs the
    // failed load and Initialize then logs the item index.
    SimExplosive& placed = Place(10, KvVector3(5.0f, 5.0f, 0.0f), 5);
    EXPECT_EQ(placed.GetSceneNode(), nullptr);
    EXPECT_TRUE(mLog.Contains("SimExplosive: Couldn't load node for explosive Explosive5\n")) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("SimExplosive: Could not initialize models for hand held item index 10\n"));
}

TEST_F(SimExplosiveTest, WhereNothingIsDrawnTheChargeStandsOnABareNodeWhereItWasPut) {
    mDisplay.mModel.reset();
    mDisplay.mShowsModels = false;
    SimExplosive& placed = Place(9, KvVector3(5.0f, 4.0f, 0.1f), 6);
    ASSERT_NE(placed.GetSceneNode(), nullptr) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("SimExplosive")) << mLog.Text();
    EXPECT_NE(placed.mRoom, nullptr);
    const KvVector3 at = placed.GetWorldPosition();
    EXPECT_FLOAT_EQ(at.x, 5.0f);
    EXPECT_FLOAT_EQ(at.y, 4.0f);
    // Put down at 0.1 over a floor at 0, the charge ends at the clearance of 0.02.
    EXPECT_FLOAT_EQ(at.z, 0.02f) << "on the floor below, lifted clear of it";

    // A saved turn of no length stands the charge upright, and its save reads back.
    KvBinaryWriter out;
    placed.Write(out);
    std::vector<uint8_t> bytes = out.Bytes();
    // After the item name (its u32 capacity and text), the time, the placer and the position.
    const size_t capacity =
        bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<size_t>(bytes[3]) << 24);
    // That is the u32, the text, 4 bytes of time, 4 of placer id and three floats of position: a
    // capacity of 11 would put the turn at byte 35.
    const size_t turnAt = 4 + capacity + 4 + 4 + 12;
    ASSERT_LE(turnAt + 16, bytes.size());
    // Sixteen zero bytes are four floats of 0, a turn of length 0.
    for (size_t i = 0; i < 16; ++i) {
        bytes[turnAt + i] = 0;
    }
    SimExplosive loaded;
    loaded.SetId(7);
    KvBinaryReader in(bytes.data(), bytes.size(), "charge.sav");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok()) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("is no rotation; it stands upright")) << mLog.Text();
    EXPECT_FLOAT_EQ(loaded.GetSceneNode()->GetLocalOrientation().w, 1.0f);
    KvBinaryWriter again;
    loaded.Write(again);
    KvBinaryReader back(again.Data(), again.Size(), "charge.sav");
    SimExplosive reread;
    reread.SetId(8);
    reread.Read(back);
    // Reaching the end exactly shows that Read takes as many bytes as Write put out.
    EXPECT_TRUE(back.Ok() && back.AtEnd());
}

TEST_F(SimExplosiveTest, ASensorSharesAtItsFirstLaterUpdateAndEveryTwoSeconds) {
    SimExplosive& sensor = Place(9, KvVector3(5.0f, 5.0f, 0.0f));
    const float start = mClock.GetGameTime();
    std::vector<float> due;
    // The due time equals the present here, and only a later time counts.
    EXPECT_FALSE(sensor.IsShareDue()) << "not in the frame it was placed";
    // The steps run from 0.5 to 6.0. The share at 0.5 makes the next due after 2.5, so the step at
    // 2.5 is not yet late enough and 3.0 is; that moves it to 5.0, and 5.5 is the last.
    for (int step = 1; step <= 12; ++step) {
        SetTime(start + 0.5f * static_cast<float>(step));
        if (sensor.IsShareDue()) {
            due.push_back(mClock.GetGameTime() - start);
        }
    }
    ASSERT_EQ(due.size(), 3u);
    EXPECT_NEAR(due[0], 0.5f, 1e-3f);
    EXPECT_NEAR(due[1], 3.0f, 1e-3f);
    EXPECT_NEAR(due[2], 5.5f, 1e-3f);

    sensor.Destroy(0, {}, {}, {});
    // Well past the due time of 7.5, so only the destruction can hold the share back.
    SetTime(mClock.GetGameTime() + 5.0f);
    EXPECT_FALSE(sensor.IsShareDue()) << "a destroyed sensor shares nothing";
}

TEST_F(SimExplosiveTest, ALinkedChargeIsDestroyedOnceAndDropsItsPlacersLinkOnce) {
    SimExplosive& charge = Place(10, KvVector3(5.0f, 5.0f, 0.0f));
    EXPECT_EQ(mPlacer.mPlaced, charge.GetId());
    EXPECT_EQ(charge.GetCompanyIndex(), 2);
    EXPECT_FALSE(charge.IsItemType1());

    charge.Destroy(0, {}, {}, {});
    EXPECT_TRUE(charge.IsDestroyed());
    EXPECT_EQ(mPlacer.mPlaced, -1);
    const int32_t changes = mPlacer.mLinkChanges;
    // Stands for a newer charge of the same placer, whose link a second Destroy must leave alone.
    mPlacer.mPlaced = 99;
    charge.Destroy(0, {}, {}, {});
    EXPECT_EQ(mPlacer.mPlaced, 99) << "a second destruction does nothing";
    EXPECT_EQ(mPlacer.mLinkChanges, changes);

    // Type 3 takes no blasts; its placer keeps no link.
    mPlacer.mPlaced = -1;
    SimExplosive& dud = Place(11, KvVector3(4.0f, 4.0f, 0.0f), 72);
    EXPECT_FALSE(dud.AcceptsBlast());
    EXPECT_EQ(mPlacer.mPlaced, -1);
}

TEST_F(SimExplosiveTest, TheSaveFormLeadsWithTheItemAndThePlacement) {
    SimExplosive& charge = Place(10, KvVector3(5.0f, 5.0f, 0.0f));
    KvBinaryWriter out;
    charge.Write(out);
    const std::vector<uint8_t> bytes = out.Bytes();
    KvBinaryReader head(bytes.data(), bytes.size(), "charge.sav");
    KvString name;
    // Reads the fields by hand in the order of Write, so a change of the save's layout shows up
    // here.
    ReadKvString(head, name);
    EXPECT_EQ(name, KvString("charge.itm"));
    EXPECT_FLOAT_EQ(head.ReadF32(), charge.mPlacementTime);
    EXPECT_EQ(head.ReadI32(), 43);
    EXPECT_FLOAT_EQ(head.ReadF32(), 5.0f);

    // The link is cleared so that the 80 expected below can only come from Read.
    mPlacer.mPlaced = -1;
    SimExplosive loaded;
    loaded.SetId(80);
    KvBinaryReader in(bytes.data(), bytes.size(), "charge.sav");
    loaded.Read(in);
    EXPECT_TRUE(in.Ok() && in.AtEnd()) << mLog.Text();
    EXPECT_EQ(loaded.GetItemType(), 4);
    EXPECT_EQ(loaded.GetPlacerId(), 43);
    EXPECT_EQ(mPlacer.mPlaced, 80) << "the placer finds his charge again";
    EXPECT_EQ(loaded.GetSceneNode(), mDisplay.mModel.get());

    // A model that does not load on reading keeps the charge out of the world, and says so.
    mDisplay.mModel.reset();
    // A new object is needed, since one that already holds a node would use it again and load
    // nothing.
    SimExplosive failed;
    failed.SetId(81);
    KvBinaryReader again(bytes.data(), bytes.size(), "charge.sav");
    failed.Read(again);
    EXPECT_EQ(failed.GetSceneNode(), nullptr);
    EXPECT_EQ(failed.mRoom, nullptr);
    EXPECT_TRUE(mLog.Contains("SimExplosive: Could not initialize models for hand held item index"));

    // Six bytes hold the name's length and two letters, so the stream fails inside the first field
    // and Read returns before it looks up an item.
    KvBinaryReader cut(bytes.data(), 6, "charge.sav");
    SimExplosive damaged;
    damaged.Read(cut);
    EXPECT_FALSE(cut.Ok());
    EXPECT_TRUE(mLog.Contains("SimExplosive: damaged record in [charge.sav]"));
}

} // namespace
