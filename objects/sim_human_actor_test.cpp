/*
 * Checks how SimHuman::Load turns an actor's file name into a usable soldier: display name, voice
 * set, model parts, collision cylinder and campaign record. ActorDataMgr takes the place of the
 * global data manager and answers for a single path, while NamedFilesSource decides which model
 * files exist. A test changes mData or mSource first, then creates a blank soldier with Soldier()
 * and loads it. The flag given to Load selects between the data manager's actor and the persistent
 * actors of the current campaign.
 */
#include <set>
#include <string>

#include "data/files/actor_file.h"
#include "data/files/campaign_state_file.h"
#include "foundation/files/data_source.h"
#include "foundation/files/file_data.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "objects/sim_human_test_fixture.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// The data manager's actors by name, and a campaign being played.
class ActorDataMgr final : public OruDefaultDataMgr {
public:
    // mPrevious has to be read before the global is replaced, so that the destructor can put the
    // earlier manager back.
    ActorDataMgr() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~ActorDataMgr() { gIOruDataMgr = mPrevious; }
    ActorDataMgr(const ActorDataMgr&) = delete;
    ActorDataMgr& operator=(const ActorDataMgr&) = delete;

    ActorFile* GetActorByName(const KvString& name) override {
        // The whole path must match, so the bare name "vale.atr" finds nothing here. The campaign
        // test relies on that.
        return std::string(name.Chars()) == "\\data\\actor\\vale.atr" ? &mActor : nullptr;
    }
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
    // The folder of the request is ignored and the name is rewritten only on success.
    // "\\models\\soldier_vale.kvm" becomes "\\data\\models\\soldier_vale.kvm", while a missing
    // file leaves the name alone.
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
    IKvDataSource* GetSource(int32_t index) const override {
        // The object is its own single source. The cast is needed because this const method has to
        // hand out a pointer that is not const.
        return index == 0 ? const_cast<NamedFilesSource*>(this) : nullptr;
    }
    int32_t GetCurrentSourceIndex() const override { return 0; }

    // soldier_vale_lod2.kvm is absent on purpose: the actor names it, and the tests need one model
    // that cannot be found.
    std::set<std::string> mFiles{"soldier_vale.kvm", "soldier_vale_lod3.kvm"};
};

class SimHumanActorTest : public SimHumanTest {
protected:
    SimHumanActorTest() {
        mFiles.SetDataSources(&mSource);
        mData.mActor.mActorName = "Private Vale";
        mData.mActor.mModelNames.Add(KvString("\\models\\soldier_vale.kvm"));
        mData.mActor.mModelNames.Add(KvString("soldier_vale_lod2.kvm"));
        mData.mActor.mModelNames.Add(KvString("soldier_vale_lod3.kvm"));
    }
    // mSource is declared after mFiles and so is destroyed before it. Unhooking here keeps mFiles
    // from holding a pointer to a source that is gone.
    ~SimHumanActorTest() override { mFiles.SetDataSources(nullptr); }

    std::unique_ptr<SimHuman> Soldier() {
        auto human = std::make_unique<SimHuman>(KvString(""));
        human->SetId(21);
        return human;
    }

    KvFileData mFiles;
    NamedFilesSource mSource;
    ActorDataMgr mData;
};

TEST_F(SimHumanActorTest, AnAtNameShowsTheStringTablesText) {
    TsTempDir dir;
    CreateStrMgr();
    dir.Write("strings.txt", "@ACTOR_VALE Vale\n");
    ASSERT_TRUE(GetStrMgr()->LoadText(dir.File("strings.txt").c_str()));
    if (!GetStrMgr()->IsInitialized()) {
        GetStrMgr()->Initialize();
    }
    struct Case {
        const char* name;
        const char* shown;
    };
    // A name with a leading @ is looked up in the string table, and plain text passes through
    // unchanged. The soldier lives inside the loop body, so it is gone before DestroyStrMgr().
    for (const Case c : {Case{"@ACTOR_VALE", "Vale"}, Case{"Private Vale", "Private Vale"}}) {
        SCOPED_TRACE(c.name);
        mData.mActor.mActorName = c.name;
        auto human = Soldier();
        EXPECT_TRUE(human->Load(KvString("\\data\\actor\\vale.atr"), false));
        EXPECT_EQ(human->GetDisplayName().ToKvString(), KvString(c.shown));
        // The soldier points at the data manager's own record rather than a copy, so that record
        // must outlive it.
        EXPECT_EQ(human->mActorData, &mData.mActor);
    }
    DestroyStrMgr();
}

TEST_F(SimHumanActorTest, TheVoiceTypeChoosesTheVoiceSet) {
    struct Case {
        int32_t type;
        uint8_t set;
    };
    // Types 3, 4 and 6 give the set three higher, 6, 7 and 9. Type 0 gives set 0, and the
    // out-of-range values 9 and -1 both end at set 1.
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
    // The missing second model leaves an empty place instead of closing the gap, so the third
    // model keeps index 2. Load still succeeds, because only the first model is required.
    EXPECT_TRUE(human->GetCharacterPart(1).IsEmpty()) << "no such file";
    EXPECT_EQ(human->GetCharacterPart(2), KvString("\\data\\models\\soldier_vale_lod3.kvm"));
    EXPECT_EQ(human->GetCharacterPart(7), human->GetCharacterPart(2)) << "clamped to the last part";
    EXPECT_EQ(human->mCylinder2DRadius, 0.35f);
    EXPECT_EQ(human->mCylinder2DHeight, 1.7f);
    for (const SimHuman::AttachSlot& slot : human->mAttachSlots) {
        EXPECT_EQ(slot.mLoaded, 0) << "no operation names an attachment";
    }
}

// The two failures stop at different points. An unknown actor ends the load before the cylinder is
// set, so its radius stays 0. A missing first model fails later, when the name and cylinder are
// already in place.
TEST_F(SimHumanActorTest, AnActorNotHeldAndACharacterWithoutAFirstModelAreLogged) {
    auto unknown = Soldier();
    EXPECT_FALSE(unknown->Load(KvString("\\data\\actor\\nobody.atr"), false));
    EXPECT_TRUE(mLog.Contains("SimHuman: Load: could not parse \\data\\actor\\nobody.atr")) << mLog.Text();
    EXPECT_EQ(unknown->mCylinder2DRadius, 0.0f) << "no models, nothing set up";

    mSource.mFiles.erase("soldier_vale.kvm");
    auto faceless = Soldier();
    EXPECT_FALSE(faceless->Load(KvString("\\data\\actor\\vale.atr"), false));
    EXPECT_TRUE(mLog.Contains("SimHuman: Could not initialize models for actor file \\data\\actor\\vale.atr"))
        << mLog.Text();
    EXPECT_EQ(faceless->mCylinder2DRadius, 0.35f) << "the cylinder is set up all the same";
    EXPECT_EQ(faceless->GetDisplayName().ToKvString(), KvString("Private Vale"));
}

TEST_F(SimHumanActorTest, ACampaignSoldierTakesThePersistentActorOfItsFileName) {
    CampaignStateFile campaign;
    PersistentActor& place = campaign.mCurrentRecord.mActors[1];
    // The slot's mActor must exist before its fields are written.
    place.EnsureActor();
    place.mActor->mActorName = "Sergeant Holt";
    place.mActorFileName = KvFileName("\\data\\actor\\holt.atr");
    mData.mCampaign = &campaign;

    auto holt = Soldier();
    // The data manager does not know holt.atr, so the actor can only come from the campaign. The
    // bare name matches the file name part of the slot's full path.
    holt->Load(KvString("holt.atr"), true);
    // Both pointers lead into the campaign itself: the slot and the actor it owns.
    EXPECT_EQ(holt->mCampaignRecord, &place);
    EXPECT_EQ(holt->mActorData, place.mActor.get());
    EXPECT_EQ(holt->GetDisplayName().ToKvString(), KvString("Sergeant Holt"));

    auto stranger = Soldier();
    // No slot carries vale.atr, so the load fails and the campaign record stays null.
    EXPECT_FALSE(stranger->Load(KvString("vale.atr"), true));
    EXPECT_EQ(stranger->mCampaignRecord, nullptr);
    EXPECT_TRUE(mLog.Contains("SimHuman: Load: could not parse vale.atr")) << mLog.Text();
}

} // namespace
