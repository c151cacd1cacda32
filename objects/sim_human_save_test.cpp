/*
 * Checks that a SimHuman survives a trip through its binary save section, and how reading fails.
 * Saved() writes a soldier to bytes, a test may alter the state or shorten the data, and Blank()
 * supplies the empty soldier that reads it back. Comparing saved bytes shows whether two soldiers
 * hold the same stored state without naming each field. Reading needs more than the stream: the
 * actor comes from the global data manager, the models from the data source, and the room from the
 * fixture's levels. A stream that is cut short marks the reader as failed, while a missing room or
 * missing models throw KvFileException.
 */
#include <set>
#include <string>
#include <vector>

#include "animation/human/human_motion.h"
#include "data/files/actor_file.h"
#include "foundation/files/data_source.h"
#include "foundation/files/file_data.h"
#include "foundation/files/file_exception.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "objects/sim_human_test_fixture.h"

namespace {

constexpr const char* kSaveActorFile = "rifleman_woodland.atr";

// The data manager knows one actor, by the file name of its path.
class SaveActorDataMgr final : public OruDefaultDataMgr {
public:
    // The earlier manager is remembered before the global is replaced, and the destructor restores
    // it.
    SaveActorDataMgr() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~SaveActorDataMgr() { gIOruDataMgr = mPrevious; }
    SaveActorDataMgr(const SaveActorDataMgr&) = delete;
    SaveActorDataMgr& operator=(const SaveActorDataMgr&) = delete;

    ActorFile* GetActorByName(const KvString& name) override {
        // Only the file name part counts, so the actor is found with or without a folder. Clearing
        // mKnown makes the same lookup return null.
        return mKnown && std::string(KvFileName(name).GetFileName().Chars()) == kSaveActorFile ? &mActor
                                                                                               : nullptr;
    }

    ActorFile mActor;
    bool mKnown = true;

private:
    IOruDataMgr* mPrevious;
};

// A data folder that holds every model asked for.
class SaveModelSource final : public IKvDataSource, public IKvDataSources {
public:
    bool IsEnabled() const override { return true; }
    // Success is unconditional, so in these tests a model can fail to load only through its actor,
    // not through a missing file.
    bool FindFile(KvFileName& name) override {
        name = KvFileName((std::string("\\data\\models\\") + name.GetFileName().Chars()).c_str());
        return true;
    }
    void MapDataPath(KvString& out, const KvString& path) const override { out = path; }
    int32_t GetSourceCount() const override { return 1; }
    IKvDataSource* GetSource(int32_t index) const override {
        return index == 0 ? const_cast<SaveModelSource*>(this) : nullptr;
    }
    int32_t GetCurrentSourceIndex() const override { return 0; }
};

class SimHumanSaveTest : public SimHumanTest {
protected:
    SimHumanSaveTest() {
        mFiles.SetDataSources(&mSource);
        // The actor carries the same name that GetActorByName accepts, which ties the record to
        // the lookup done on loading.
        mData.mActor.mFileName = KvFileName(kSaveActorFile);
        mData.mActor.mActorName = "Rifleman";
        mData.mActor.mModelNames.Add(KvString("soldier_a.kvm"));
        mData.mActor.mModelNames.Add(KvString("soldier_a_lod2.kvm"));
    }
    // mSource is destroyed before mFiles, so the pointer to it is taken back first.
    ~SimHumanSaveTest() override { mFiles.SetDataSources(nullptr); }

    static std::vector<uint8_t> Saved(const SimHuman& human) {
        KvBinaryWriter out;
        human.Write(out);
        return out.Bytes();
    }

    // A soldier as the object manager makes one to read a section into.
    static std::unique_ptr<SimHuman> Blank() { return std::make_unique<SimHuman>(KvString("")); }

    KvFileData mFiles;
    SaveModelSource mSource;
    SaveActorDataMgr mData;
};

TEST_F(SimHumanSaveTest, FixtureSoldierWritesItsTailAndReadsBackToTheSameBytes) {
    // The values set below differ from one another, so fields written in the wrong order would
    // show up in the tail.
    auto human = Make(7, 0);
    human->mShooterStats = {10, 4, 2, 1};
    human->mExplosiveStats = {3, 2, 1, 0};
    human->mLastAttackerName = KvWString("Ko");
    human->mContactPoint = KvVector3(1.0f, 2.0f, 0.5f);
    human->mContactScale = 2.0f;
    human->mCreationCode = 5;
    human->mStunStart = 1.5f;
    human->mStunned = 1;
    human->mStunDuration = 4.0f;
    human->mUseTargetId = 9;
    // Multi-byte values are stored low byte first: 1.0f is 0x3F800000 and appears as 0, 0, 0x80,
    // 0x3F. Shooter counts take two bytes each. The name is a four-byte length followed by one
    // byte for each of its two letters, although the field is a wide string.
    const std::vector<uint8_t> bytes = Saved(*human);

    // Items 24 to 34: no manned gun is -1, the two shooter counts, the attacker's name, the
    // contact, the creation code, the stun and light and the use target.
    const std::vector<uint8_t> tail = {
        0xFF, 0xFF, 0xFF, 0xFF,                                   // manned gun
        10,   0,    4,    0,    2,   0,   1, 0,                   // gunfire
        3,    0,    2,    0,    1,   0,   0, 0,                   // explosives
        2,    0,    0,    0,    'K', 'o',                         // last attacker
        0,    0,    0x80, 0x3F, 0,   0,   0, 0x40, 0, 0, 0, 0x3F, // contact point
        0,    0,    0,    0x40,                                   // contact scale
        5,    0,    0,    0,                                      // creation code
        0,    0,    0xC0, 0x3F,                                   // stun start
        1,                                                        // stunned
        0,    0,    0x80, 0x40,                                   // stun duration
        0,                                                        // light
        9,    0,    0,    0,                                      // use target
    };
    // The subtraction below would run past the front of the buffer if the section were shorter
    // than the 60-byte tail.
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(tail.size()), bytes.end()),
              tail);

    auto loaded = Blank();
    KvBinaryReader in(bytes.data(), bytes.size(), "test.sav");
    loaded->Read(in);
    ASSERT_TRUE(in.Ok());
    // Ok() alone would also accept a reader that stopped early. AtEnd() shows that Read consumes
    // exactly what Write produced.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(loaded->GetId(), 7);
    EXPECT_EQ(loaded->mPendingGunId, -1);
    EXPECT_EQ(loaded->GetPlatoonIndex(), 2);
    EXPECT_EQ(loaded->mStunned, 1);
    // Writing the loaded soldier again covers the fields before the tail, which are not checked
    // one by one.
    EXPECT_EQ(Saved(*loaded), bytes);
}

TEST_F(SimHumanSaveTest, MotionRecordHoldsItsFieldsInTheirPlaces) {
    HumanMotion motion(nullptr);
    motion.mPosture = 2;
    motion.mPostureTransition = 1;
    motion.mDeathMotionFinished = 1;
    motion.mSecondMotionSet = 1;
    KvBinaryWriter out;
    motion.SaveState(out);
    // The record has a fixed size, and its untouched bytes are zero. The four fields sit at
    // offsets 0, 4, 33 and 120, so moving one would break existing records.
    ASSERT_EQ(out.Size(), HumanMotion::kStateRecordBytes);
    std::vector<uint8_t> expected(HumanMotion::kStateRecordBytes, 0);
    expected[0] = 2;
    expected[4] = 1;
    expected[33] = 1;
    expected[120] = 1;
    EXPECT_EQ(out.Bytes(), expected);

    // A posture the motions do not know comes back standing; a short record changes nothing.
    expected[0] = 9;
    HumanMotion other(nullptr);
    KvBinaryReader in(expected.data(), expected.size());
    other.RestoreState(in);
    // Posture 9 is replaced by 0, but the rest of the record is still taken over, as the death
    // flag at offset 33 shows.
    EXPECT_EQ(other.mPosture, 0);
    EXPECT_EQ(other.mDeathMotionFinished, 1);
    HumanMotion untouched(nullptr);
    // One byte is missing at the end, yet offset 33 is present. The flag staying 0 shows that no
    // field is applied until the whole record has been read.
    KvBinaryReader shortIn(expected.data(), expected.size() - 1);
    untouched.RestoreState(shortIn);
    EXPECT_FALSE(shortIn.Ok());
    EXPECT_EQ(untouched.mDeathMotionFinished, 0);
}

TEST_F(SimHumanSaveTest, ShortOrDamagedStreamFailsAndLeavesTheSoldierAsItWas) {
    auto human = Make(7, 0);
    const std::vector<uint8_t> bytes = Saved(*human);
    // This soldier has another id and position, so even a partly applied read would change its
    // bytes.
    auto other = Make(8, 0, HumanCreation{KvVector3(2.0f, 3.0f, 0.0f)});
    const std::vector<uint8_t> before = Saved(*other);
    // The cuts cover an empty stream, an early stop, the middle and the loss of just the last
    // byte. The same soldier is reused for all four, so each failed read has to leave it fit for
    // the next comparison with `before`.
    for (const size_t cut : {size_t{0}, size_t{40}, bytes.size() / 2, bytes.size() - 1}) {
        mLog.Clear();
        KvBinaryReader in(bytes.data(), cut, "short.sav");
        other->Read(in);
        EXPECT_FALSE(in.Ok()) << cut;
        EXPECT_EQ(Saved(*other), before) << cut;
        EXPECT_TRUE(mLog.Contains("SimHuman: ")) << cut;
        EXPECT_TRUE(mLog.Contains("short.sav")) << cut;
    }
}

TEST_F(SimHumanSaveTest, SoldierOutsideEveryLevelFailsWithItsLogLine) {
    auto human = Make(7, 0);
    // Writing does not look at the levels, so a position outside them is saved without complaint.
    // Only reading searches for a room and fails.
    human->mState.mPosition = KvVector3(50.0f, 60.0f, 0.0f);
    const std::vector<uint8_t> bytes = Saved(*human);
    auto loaded = Blank();
    KvBinaryReader in(bytes.data(), bytes.size(), "test.sav");
    mLog.Clear();
    EXPECT_THROW(loaded->Read(in), KvFileException);
    // The message already carries the actor's name and the id 7, so both are restored before the
    // room is looked up.
    EXPECT_TRUE(mLog.Contains("SimHuman: Rifleman[ AI (7) ]: Could not find my room for location 50, 60, 0"))
        << mLog.Text();
}

TEST_F(SimHumanSaveTest, DeadSoldierLoadsIntoTheRoomOfItsEyeLevel) {
    auto human = Make(7, 0);
    // The hit time is the only state changed here, and it is enough for the loaded soldier to
    // count as dead.
    human->mState.mFirstHitTime = 2.0f;
    const std::vector<uint8_t> bytes = Saved(*human);
    auto loaded = Blank();
    KvBinaryReader in(bytes.data(), bytes.size(), "test.sav");
    loaded->Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(loaded->IsDead());
    // The level must be known before its room is compared, since the next line reads through this
    // pointer.
    ASSERT_NE(loaded->mCentreLevel, nullptr);
    EXPECT_EQ(loaded->mRoom, loaded->mCentreLevel->mRoom);
}

TEST_F(SimHumanSaveTest, ModelsThatCannotLoadFailWithTheirLogLine) {
    auto human = Make(7, 0);
    const std::vector<uint8_t> bytes = Saved(*human);
    // The lookup is switched off after saving, so the bytes are complete and the failure comes
    // from the actor not being found during Read.
    mData.mKnown = false;
    auto loaded = Blank();
    KvBinaryReader in(bytes.data(), bytes.size(), "test.sav");
    mLog.Clear();
    EXPECT_THROW(loaded->Read(in), KvFileException);
    EXPECT_TRUE(mLog.Contains(": Could not load my models")) << mLog.Text();
}

} // namespace
