/*
 * Checks how a soldier is set up from an actor file and taken down again: shown name, voice set,
 * part models, faces, blinking, world object, nodes and sounds. The fixture puts fakes in place of
 * the data manager, data folder, world and display, fills in one actor and hands out soldiers that
 * are not yet loaded. A test first alters the actor or the fakes, then calls Load, then compares
 * the soldier's fields, the log or the calls the fakes wrote down. The fakes outlast the single
 * soldier, so a test that compares several in turn clears the records between them.
 */
#include <set>
#include <string>

#include "data/files/actor_file.h"
#include "data/files/campaign_state_file.h"
#include "foundation/files/data_source.h"
#include "foundation/files/file_data.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "testsupport/objects/recording_display_mgr.h"
#include "testsupport/objects/sim_human_test_fixture.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/world/fake_world_interface.h"

namespace {

// The data manager's actors by name, and a campaign being played.
class ActorDataMgr final : public OruDefaultDataMgr {
public:
    // Takes the global pointer over for as long as it lives; the destructor puts the earlier
    // manager back. Such objects must therefore be destroyed in the reverse order of their making.
    ActorDataMgr() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~ActorDataMgr() { gIOruDataMgr = mPrevious; }
    ActorDataMgr(const ActorDataMgr&) = delete;
    ActorDataMgr& operator=(const ActorDataMgr&) = delete;

    // Knows one actor by its exact full path. Any other name gives null, which sends Load down its
    // logging branch.
    ActorFile* GetActorByName(const KvString& name) override {
        return std::string(name.Chars()) == "\\data\\actor\\vale.atr" ? &mActor : nullptr;
    }
    // Null until a test sets it. The campaign is borrowed, so the test keeps it alive while
    // soldiers point into it.
    CampaignStateFile* GetCurrentCampaignState() const override { return mCampaign; }

    ActorFile mActor;
    CampaignStateFile* mCampaign = nullptr;

private:
    IOruDataMgr* mPrevious;
};

// One data folder holding the named files.
class NamedFilesSource final : public IKvDataSource, public IKvDataSources {
public:
    bool IsEnabled() const override { return true; }
    // Matches on the bare file name and ignores the folder asked for. On success the name is
    // rewritten to the full data path, so "\models\soldier_vale.kvm" becomes
    // "\data\models\soldier_vale.kvm"; on failure it is left as it came.
    bool FindFile(KvFileName& name) override {
        const std::string bare = name.GetFileName().Chars();
        if (!mFiles.count(bare)) {
            return false;
        }
        name = KvFileName(("\\data\\models\\" + bare).c_str());
        return true;
    }
    void MapDataPath(KvString& out, const KvString& path) const override { out = path; }
    int32_t GetSourceCount() const override { return 1; }
    // The object is its own only source. The interface asks for a changeable source from a const
    // method, hence the cast.
    IKvDataSource* GetSource(int32_t index) const override {
        return index == 0 ? const_cast<NamedFilesSource*>(this) : nullptr;
    }
    int32_t GetCurrentSourceIndex() const override { return 0; }

    // The lod2 model that the fixture's actor names is left out on purpose, so one part in the
    // middle has no file.
    std::set<std::string> mFiles{"soldier_vale.kvm", "soldier_vale_lod3.kvm"};
};

// Ties the fakes to one actor with three part models. Whatever a test does not change stays as the
// constructor set it.
class SimHumanActorTest : public SimHumanTest {
protected:
    // Names are given both with a folder and bare, since both forms must lead to the same file.
    // The second of the three models has no file in the source.
    SimHumanActorTest() {
        mFiles.SetDataSources(&mSource);
        mData.mActor.mActorName = "Private Vale";
        mData.mActor.mModelFace = "\\textures\\vale_face.kvb";
        mData.mActor.mBlinkFaceName = "vale_blink.kvb";
        mData.mActor.mModelNames.Add(KvString("\\models\\soldier_vale.kvm"));
        mData.mActor.mModelNames.Add(KvString("soldier_vale_lod2.kvm"));
        mData.mActor.mModelNames.Add(KvString("soldier_vale_lod3.kvm"));
    }
    // Members are destroyed in reverse order, so the source goes before the file data that points
    // to it. The pointer is taken out here, while both still exist.
    ~SimHumanActorTest() override { mFiles.SetDataSources(nullptr); }

    // Gives a soldier that is named but not loaded, so that a test can still change the actor data
    // that Load will read.
    std::unique_ptr<SimHuman> Soldier() {
        auto human = std::make_unique<SimHuman>(KvString("Vale"));
        human->SetId(21);
        return human;
    }

    // The fakes are members, so they outlive the soldiers made in a test body, whose destructors
    // still call the display and the world.
    KvFileData mFiles;
    NamedFilesSource mSource;
    ActorDataMgr mData;
    TsFakeWorldInterface mWorld;
    TsRecordingDisplayMgr mDisplay;
};

TEST_F(SimHumanActorTest, AnAtNameShowsTheStringTablesText) {
    TsTempDir dir;
    CreateStrMgr();
    dir.Write("strings.txt", "@ACTOR_VALE Vale\n");
    ASSERT_TRUE(GetStrMgr()->LoadText(dir.File("strings.txt").c_str()));
    // Load looks a name up only in a string table that is initialized; otherwise the "@" name
    // would be shown as it stands.
    if (!GetStrMgr()->IsInitialized()) {
        GetStrMgr()->Initialize();
    }
    struct Case {
        const char* name;
        const char* shown;
    };
    // The first name is a key to be looked up, the second has no "@" and passes through unchanged.
    for (const Case c : {Case{"@ACTOR_VALE", "Vale"}, Case{"Private Vale", "Private Vale"}}) {
        SCOPED_TRACE(c.name);
        mData.mActor.mActorName = c.name;
        auto human = Soldier();
        EXPECT_TRUE(human->Load(KvString("\\data\\actor\\vale.atr"), false));
        EXPECT_EQ(human->GetDisplayName().ToKvString(), KvString(c.shown));
        EXPECT_EQ(human->mActorData, &mData.mActor);
    }
    // The string table is global and would otherwise still be there for the tests that follow.
    DestroyStrMgr();
}

TEST_F(SimHumanActorTest, TheVoiceTypeChoosesTheVoiceSet) {
    struct Case {
        int32_t type;
        uint8_t set;
    };
    // Types 0 to 6 index the table of voice sets, so 3 gives 6 and 6 gives 9. Types 9 and -1 lie
    // outside it and leave the set a new soldier starts with, which is 1.
    for (const Case c : {Case{0, 0}, Case{3, 6}, Case{4, 7}, Case{6, 9}, Case{9, 1}, Case{-1, 1}}) {
        SCOPED_TRACE(c.type);
        mData.mActor.mVoiceType = c.type;
        auto human = Soldier();
        human->Load(KvString("\\data\\actor\\vale.atr"), false);
        EXPECT_EQ(human->GetVoiceSet(), c.set);
    }
}

TEST_F(SimHumanActorTest, ModelsAreBareNamesFoundInTheDataAndAMissingOneIsLeftOut) {
    auto human = Soldier();
    ASSERT_TRUE(human->Load(KvString("\\data\\actor\\vale.atr"), false));
    EXPECT_EQ(human->GetCharacterPart(0), KvString("\\data\\models\\soldier_vale.kvm"));
    // A model without a file keeps its place as an empty name, so the parts after it keep their
    // indices.
    EXPECT_TRUE(human->GetCharacterPart(1).IsEmpty()) << "no such file";
    EXPECT_EQ(human->GetCharacterPart(2), KvString("\\data\\models\\soldier_vale_lod3.kvm"));
    // With three parts, index 7 is brought down to 2.
    EXPECT_EQ(human->GetCharacterPart(7), human->GetCharacterPart(2)) << "clamped to the last part";
    EXPECT_EQ(human->mCylinder2DRadius, 0.35f);
    EXPECT_EQ(human->mCylinder2DHeight, 1.7f);
    for (const SimHuman::AttachSlot& slot : human->mAttachSlots) {
        EXPECT_EQ(slot.mLoaded, 0) << "no operation names an attachment";
    }
}

TEST_F(SimHumanActorTest, AnActorNotHeldAndACharacterWithoutAFirstModelAreLogged) {
    auto unknown = Soldier();
    // Load returns before the models are set up, so the radius keeps its starting value of 0.
    EXPECT_FALSE(unknown->Load(KvString("\\data\\actor\\nobody.atr"), false));
    EXPECT_TRUE(mLog.Contains("SimHuman: Load: could not parse \\data\\actor\\nobody.atr")) << mLog.Text();
    EXPECT_EQ(unknown->mCylinder2DRadius, 0.0f) << "no models, nothing set up";

    // An empty first part makes Load fail, but only at its end: the cylinder, nodes and sounds are
    // set up before it returns. Only the head textures are skipped.
    mSource.mFiles.erase("soldier_vale.kvm");
    auto faceless = Soldier();
    EXPECT_FALSE(faceless->Load(KvString("\\data\\actor\\vale.atr"), false));
    EXPECT_TRUE(mLog.Contains("SimHuman: Could not initialize models for actor file \\data\\actor\\vale.atr"))
        << mLog.Text();
    EXPECT_EQ(faceless->mCylinder2DRadius, 0.35f) << "the cylinder is set up all the same";
    EXPECT_NE(faceless->mWorldObject, nullptr);
    EXPECT_NE(faceless->mItemNode, nullptr);
    EXPECT_NE(faceless->mFoliageSound, nullptr);
    EXPECT_EQ(faceless->mHeadTextures[0], nullptr) << "no model to wear a face";
    // The name is set before the models, so it stands even when they fail.
    EXPECT_EQ(faceless->GetDisplayName().ToKvString(), KvString("Private Vale"));
}

TEST_F(SimHumanActorTest, ACampaignSoldierTakesThePersistentActorOfItsFileName) {
    CampaignStateFile campaign;
    PersistentActor& place = campaign.mCurrentRecord.mActors[1];
    // Load passes over places that hold no actor, so one has to be made before its name can be
    // set. Using place 1 also shows that the search goes beyond the first.
    place.EnsureActor();
    place.mActor->mActorName = "Sergeant Holt";
    place.mActorFileName = KvFileName("\\data\\actor\\holt.atr");
    mData.mCampaign = &campaign;

    auto holt = Soldier();
    // The bare name finds the actor stored under a full path, because only the file names are
    // compared.
    holt->Load(KvString("holt.atr"), true);
    EXPECT_EQ(holt->mCampaignRecord, &place);
    EXPECT_EQ(holt->mActorData, place.mActor.get());
    EXPECT_EQ(holt->GetDisplayName().ToKvString(), KvString("Sergeant Holt"));

    auto stranger = Soldier();
    // The campaign is the only place searched here; the data manager's actors by name are not
    // asked when the soldier comes from a campaign.
    EXPECT_FALSE(stranger->Load(KvString("vale.atr"), true));
    EXPECT_EQ(stranger->mCampaignRecord, nullptr);
    EXPECT_TRUE(mLog.Contains("SimHuman: Load: could not parse vale.atr")) << mLog.Text();
}

TEST_F(SimHumanActorTest, EveryPartThatWearsTheSharedHeadTextureShowsTheSoldiersOwnFace) {
    mClock.Update();
    // The clock is not updated between here and the check, so Load sees this same time.
    const float now = gKvClock->GetGameTime();
    auto human = Soldier();
    ASSERT_TRUE(human->Load(KvString("\\data\\actor\\vale.atr"), false));
    // The face first, then the blinking face, both from the first part's head; the part without
    // a model is passed over.
    const std::vector<std::string> calls = {
        "CloneTextureFrom \\data\\models\\soldier_vale.kvm vale_face.kvb head.kvb",
        "CloneTextureFrom \\data\\models\\soldier_vale.kvm vale_blink.kvb head.kvb",
        "SetModelTexture \\data\\models\\soldier_vale_lod3.kvm 1 head.kvb",
        "SetModelTexture \\data\\models\\soldier_vale.kvm 1 head.kvb",
    };
    // The face is put on from the last part to the first, hence lod3 before the first model. Both
    // parts get layer 1, the open-eyed face.
    EXPECT_EQ(mDisplay.mCalls, calls);
    EXPECT_EQ(mDisplay.LayerNumber(human->mHeadTextures[0]), 1);
    EXPECT_EQ(mDisplay.LayerNumber(human->mHeadTextures[1]), 2);
    EXPECT_EQ(human->mAltHeadTexture, 0);
    // The first blink falls due a full delay after loading.
    EXPECT_FLOAT_EQ(human->mHeadTextureTime, now + 5.0f);
    ASSERT_NE(human->GetMotion().GetCharacter(), nullptr);
    // Reaching a part's model makes it the current one for a moment, so this checks that the
    // former part was put back.
    EXPECT_EQ(human->GetMotion().GetCharacter()->GetCurrentGeometry(), 2) << "the shown part stays shown";
}

// The eyes close for less than 0.3 s once the time has come and stay open for less than 5 s, on
// every part that has a model, through the display's swap of one layer for the other.
TEST_F(SimHumanActorTest, TheSoldierBlinksOnEveryPartOnceHisTimeHasCome) {
    auto human = Soldier();
    ASSERT_TRUE(human->Load(KvString("\\data\\actor\\vale.atr"), false));
    struct Case {
        const char* name;
        const char* shown;
        const char* hidden;
        float next;
    };
    // Both passes use the same soldier: the first swaps the open face (layer 1) for the blinking
    // one (layer 2), and the second starts from that state and swaps them back.
    for (const Case c : {Case{"closing", "2", "1", 0.3f}, Case{"opening", "1", "2", 5.0f}}) {
        SCOPED_TRACE(c.name);
        mDisplay.mCalls.clear();
        const float due = human->mHeadTextureTime;
        // Time moves in steps of 10 ms, and the calls must still be empty at the start of each
        // step. The loop ends on the first step past the due time, so exactly one update has had
        // the chance to swap the faces.
        while (gKvClock->GetGameTime() <= due) {
            ASSERT_TRUE(mDisplay.mCalls.empty()) << "not before its time";
            mTime.AdvanceMs(10);
            mClock.Update();
            human->UpdateBlink();
        }
        const float now = gKvClock->GetGameTime();
        const std::string swap = std::string(" ") + c.shown + " " + c.hidden;
        const std::vector<std::string> calls = {
            "ReplaceModelTexture \\data\\models\\soldier_vale.kvm" + swap,
            "ReplaceModelTexture \\data\\models\\soldier_vale_lod3.kvm" + swap,
        };
        EXPECT_EQ(mDisplay.mCalls, calls);
        // The new due time lies between now and the longest wait. The small margin lets a wait of
        // zero pass despite rounding.
        EXPECT_GT(human->mHeadTextureTime, now - 1e-4f);
        EXPECT_LT(human->mHeadTextureTime, now + c.next);
    }
    EXPECT_EQ(human->mAltHeadTexture, 0);
}

TEST_F(SimHumanActorTest, TheSoldierIsShownByAWorldObjectWithHisModelItemNodeAndLoopingSounds) {
    auto human = Soldier();
    ASSERT_TRUE(human->Load(KvString("\\data\\actor\\vale.atr"), false));

    ASSERT_EQ(mWorld.mWorldObjects.size(), 1u);
    const TsFakeWorldInterface::WorldObject& object = *mWorld.mWorldObjects[0];
    EXPECT_EQ(human->mWorldObject, &object);
    EXPECT_EQ(object.mMode, 2);
    EXPECT_EQ(object.mName, "Vale");
    // The model node is made first and the item node second, and the checks below rely on that
    // order.
    ASSERT_EQ(mDisplay.mNodes.size(), 2u);
    TsRecordingModelNode& model = *mDisplay.mNodes[0];
    EXPECT_EQ(human->mModelNode, &model);
    EXPECT_EQ(object.mAttached, std::vector<IKvNode*>{&model});
    EXPECT_EQ(model.mModels, std::vector<std::string>{"\\data\\models\\soldier_vale.kvm"})
        << "the first part";
    EXPECT_EQ(human->mItemNode, mDisplay.mNodes[1].get());
    EXPECT_EQ(model.mChildren, std::vector<IKvNode*>{human->mItemNode});
    EXPECT_EQ(human->mSceneNode, nullptr) << "the soldier places himself";

    ASSERT_EQ(mSound.mCreated.size(), 2u);
    EXPECT_EQ(mSound.mEffect3D, (std::vector<bool>{true, true})) << "placed sounds";
    const TsFakeSoundObject& fire = *mSound.mCreated[0];
    const TsFakeSoundObject& foliage = *mSound.mCreated[1];
    EXPECT_EQ(human->mFireLoopSound, &fire);
    EXPECT_EQ(human->mFoliageSound, &foliage);
    // Only the foliage sound is set looping during set-up, though both follow the soldier.
    EXPECT_FALSE(fire.mLooping);
    EXPECT_TRUE(foliage.mLooping);
    EXPECT_EQ(fire.mParams.mOwner, human.get());
    EXPECT_EQ(foliage.mParams.mOwner, human.get());
    EXPECT_EQ(human->mBreathSound, nullptr);
    EXPECT_EQ(human->mVoiceSound, nullptr);
}

TEST_F(SimHumanActorTest, DestructionGivesBackEverythingTheModelsTook) {
    auto human = Soldier();
    ASSERT_TRUE(human->Load(KvString("\\data\\actor\\vale.atr"), false));
    // Drops the calls made while loading, so only those of the destruction are compared.
    mDisplay.mCalls.clear();
    // The pointers are copied out now because the soldier's fields are gone after the reset. They
    // are compared, not followed.
    const std::vector<IOruSoundObject*> sounds = {human->mFireLoopSound, human->mFoliageSound};
    human.reset();

    const TsFakeWorldInterface::WorldObject& object = *mWorld.mWorldObjects[0];
    EXPECT_EQ(object.mDetached, std::vector<IKvNode*>{nullptr}) << "every node taken off";
    EXPECT_TRUE(object.mDestroyed);
    // The item node hangs from the model node, so it goes first.
    const std::vector<std::string> calls = {"ReleaseTexture 1", "ReleaseTexture 2", "ReleaseModelNode 1",
                                            "ReleaseModelNode 0"};
    EXPECT_EQ(mDisplay.mCalls, calls);
    EXPECT_EQ(mSound.mReleased, sounds);
}

TEST_F(SimHumanActorTest, WithoutAWorldADisplayOrSoundTheSoldierIsStillMadeAndUnmade) {
    struct Case {
        const char* name;
        bool world;
        bool display;
        bool sound;
    };
    for (const Case c :
         {Case{"no world scene", false, true, true}, Case{"no display", true, false, true},
          Case{"no sound", true, true, false}, Case{"a dedicated server", false, false, false}}) {
        SCOPED_TRACE(c.name);
        // Each flag switches a service off, so it is the opposite of the case's value.
        mWorld.mNoWorldObjects = !c.world;
        mDisplay.mNoDisplay = !c.display;
        mSound.mSoundOff = !c.sound;
        mDisplay.mCalls.clear();
        mSound.mReleased.clear();
        auto human = Soldier();
        // Success depends only on whether the first part's file was found, so it holds even with
        // every service off.
        EXPECT_TRUE(human->Load(KvString("\\data\\actor\\vale.atr"), false)) << "the character loaded";
        EXPECT_EQ(human->mWorldObject != nullptr, c.world);
        EXPECT_EQ(human->mModelNode != nullptr, c.display);
        EXPECT_EQ(human->mItemNode != nullptr, c.display);
        EXPECT_EQ(human->mHeadTextures[0] != nullptr, c.display);
        EXPECT_EQ(human->mFireLoopSound != nullptr, c.sound);
        EXPECT_EQ(human->mFoliageSound != nullptr, c.sound);
        EXPECT_EQ(human->mCylinder3DHeight, 1.7f);
        human.reset();
        // A sound that was never made is not handed back, so the count is 0 with the sound off.
        EXPECT_EQ(mSound.mReleased.size(), c.sound ? 2u : 0u);
    }
}

} // namespace
