/*
 * Pins the byte layout a soldier saves and checks how loading reacts to whole, cut and unusable
 * data. The tests make a soldier through the fixture, set fields directly, turn it into bytes with
 * Saved, and compare those bytes or read them into another soldier. Test doubles for the data
 * manager and the model folder let a load resolve its actor and model names. A cut stream leaves
 * the reader not Ok and the soldier unchanged, while a whole stream that names an unusable place
 * or actor makes Read throw KvFileException.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "animation/character/motion_manager.h"
#include "animation/human/human_motion.h"
#include "data/files/actor_file.h"
#include "foundation/files/data_source.h"
#include "foundation/files/file_data.h"
#include "foundation/files/file_exception.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/objects/sim_human_test_fixture.h"

namespace {

constexpr const char* kSaveActorFile = "rifleman_woodland.atr";

// The data manager knows one actor, by the file name of its path.
class SaveActorDataMgr final : public OruDefaultDataMgr {
public:
    // The global pointer is taken over here and handed back by the destructor, so nested managers
    // must be destroyed in reverse order. A copy would hand it back twice, hence the deleted copy
    // operations.
    SaveActorDataMgr() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~SaveActorDataMgr() { gIOruDataMgr = mPrevious; }
    SaveActorDataMgr(const SaveActorDataMgr&) = delete;
    SaveActorDataMgr& operator=(const SaveActorDataMgr&) = delete;

    // Only the file name part is compared, case included, so the folder in front of it does not
    // matter. The result points into this object and lives no longer than it.
    ActorFile* GetActorByName(const KvString& name) override {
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
    bool FindFile(KvFileName& name) override {
        // The folder of the request is replaced, so "soldier_a.kvm" becomes
        // "\data\models\soldier_a.kvm". The disk is not looked at.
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
    // A save holds the actor's file name, so it must be the one the lookup compares with. The two
    // model names matter to the head test, which asserts two part models.
    SimHumanSaveTest() {
        mFiles.SetDataSources(&mSource);
        mData.mActor.mFileName = KvFileName(kSaveActorFile);
        mData.mActor.mActorName = "Rifleman";
        mData.mActor.mModelNames.Add(KvString("soldier_a.kvm"));
        mData.mActor.mModelNames.Add(KvString("soldier_a_lod2.kvm"));
    }
    // Members are destroyed in reverse order, mSource before mFiles, so the pointer is taken out
    // first to keep mFiles from holding a dead source.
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

// The values differ within each group of counts, so two of them written in the wrong order would
// change the bytes.
TEST_F(SimHumanSaveTest, FixtureSoldierWritesItsTailAndReadsBackToTheSameBytes) {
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
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(tail.size()), bytes.end()),
              tail);

    auto loaded = Blank();
    KvBinaryReader in(bytes.data(), bytes.size(), "test.sav");
    loaded->Read(in);
    ASSERT_TRUE(in.Ok());
    // Ending exactly at the last byte shows that Read takes as many bytes as Write gives; the Ok
    // check alone would let leftover bytes pass.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(loaded->GetId(), 7);
    EXPECT_EQ(loaded->mPendingGunId, -1);
    EXPECT_EQ(loaded->GetPlatoonIndex(), 2);
    EXPECT_EQ(loaded->mStunned, 1);
    // Saving again also covers the saved fields that have no check of their own.
    EXPECT_EQ(Saved(*loaded), bytes);
}

TEST_F(SimHumanSaveTest, FixtureSoldierWritesItsHeadInItemOrder) {
    auto human = Make(7, 0);
    human->mExposureDistance = 21.5f;
    human->mCompanyIndex = 1;
    human->mAlertLevel = 2;
    human->mAwarenessIndex = 4;
    human->mReferencePoint = KvVector3(1.0f, 2.0f, 3.0f);
    human->mKillerId = 9;
    human->mState.mWoundBits = 0x10000100u;
    human->mPrevState.mWeaponValue = 3;
    human->mMotion->mViewOffset = KvVector3(0.0f, 0.0f, 1.5f);
    human->mPrevCollisionOffset = KvVector3(0.25f, 0.0f, 0.0f);
    human->mInVehicle = 1;
    human->mVehicleId = 12;
    human->mAirVelocity = KvVector3(0.0f, 0.0f, -2.0f);
    human->mFallSpeed = 4.0f;
    human->mFallStartHeight = 0.5f;
    human->mLandingRecovery = 1;
    human->mWoundCount = 3;
    human->mNightVision = 1;
    human->mDisplayName = KvWString("Vo");
    const std::vector<uint8_t> bytes = Saved(*human);

    // The parts whose classes own their layouts (and pin it) are taken from their writers.
    auto written = [](const auto& part) {
        KvBinaryWriter out;
        part.Write(out);
        return out.Bytes();
    };
    KvBinaryWriter motion;
    human->mMotion->SaveState(motion);
    const std::vector<uint8_t> aim = written(human->mAimModel);
    // The hand-written bytes rest on two sizes, pinned before use: the aim model's length and the
    // two part models behind the zero words of item 6.
    ASSERT_EQ(aim.size(), 188u);
    ASSERT_EQ(human->mMotion->mCharacter.mPartModels.size(), 2u);

    // Narrow strings are saved with a length that counts the closing zero: "Rifleman" has 8
    // letters, so 9 is written, and the actor's file name has 21, so 22. The display name further
    // down counts just its 2 letters and has no zero.
    TsBytes head;
    head.I32(7).U32(9).Str("Rifleman").U8(0);                           // 1: id, name
    head.F32(21.5f).I32(1).I32(2).I32(4).F32(1.0f).F32(2.0f).F32(3.0f); //    exposure .. point
    head.U8(0).U8(1).U8(1).I32(9);                                      //    flags, killer
    head.U32(22).Str("rifleman_woodland.atr").U8(0);                    // 2: actor data name
    TsBytes rest;
    rest.F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);                  // 5: orientation
    rest.U32(0).U32(0);                                            // 6: no effects, 2 models
    rest.F32(0.0f).F32(0.0f).F32(1.5f);                            // 7: view offset
    rest.F32(0.25f).F32(0.0f).F32(0.0f);                           // 8: previous offset
    rest.U8(1).I32(12);                                            // 9, 10: vehicle
    rest.F32(0.0f).F32(0.0f).F32(-2.0f).F32(4.0f).F32(0.5f).U8(1); // 11 to 14: falling
    rest.I32(3);                                                   // 15: wound count
    std::vector<uint8_t> expected = head.Bytes();
    // The two states are items 3 and 4, between actor name and orientation, and motion, aim and
    // inventory are items 16 to 18. That is why the item numbers in the hand-written parts skip
    // them.
    for (const std::vector<uint8_t>& part : {written(human->mState), written(human->mPrevState), rest.Bytes(),
                                             motion.Bytes(), aim, written(human->mInventory)}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    TsBytes tail;
    tail.I32(2).I32(3).I32(4).U8(1); // 19 to 22
    tail.I32(2).Str("Vo");           // 23: display name
    expected.insert(expected.end(), tail.Bytes().begin(), tail.Bytes().end());
    // The compared prefix is cut out by iterator, so the size has to be asserted before. The 58
    // bytes after it are the 60 of the tail test less the two letters of its attacker's name.
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(TsHex(std::vector<uint8_t>(bytes.begin(),
                                         bytes.begin() + static_cast<std::ptrdiff_t>(expected.size()))),
              TsHex(expected));
    // Items 24 to 34 follow: 58 bytes without an attacker's name.
    EXPECT_EQ(bytes.size(), expected.size() + 58u);
}

// Four fields are set here; the other non-zero bytes expected in the record are values a new
// HumanMotion starts with.
TEST_F(SimHumanSaveTest, MotionRecordHoldsItsFieldsInTheirPlaces) {
    HumanMotion motion(nullptr);
    motion.mPosture = 2;
    motion.mPostureTransition = 1;
    motion.mDeathMotionDone = 1;
    motion.mSecondMotionSet = 1;
    KvBinaryWriter out;
    motion.SaveState(out);
    // The animation state of a character at rest follows the record.
    KvBinaryWriter rest;
    MotionManager::WriteRestAnimationState(rest);
    ASSERT_EQ(out.Size(), HumanMotion::kStateRecordBytes + rest.Size());
    std::vector<uint8_t> expected(HumanMotion::kStateRecordBytes, 0);
    expected[0] = 2;
    expected[4] = 1;
    expected[29] = 1; // walking
    expected[33] = 1;
    // Offsets 64 and 132 each hold four 0xFF bytes, a 32-bit -1.
    for (const size_t at : {size_t{64}, size_t{132}}) {
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(at), 4, uint8_t{0xFF});
    }
    expected[68] = 1; // the first draw motion
    expected[120] = 1;
    expected.insert(expected.end(), rest.Bytes().begin(), rest.Bytes().end());
    EXPECT_EQ(out.Bytes(), expected);

    // A posture the motions do not know fails the read and changes nothing, as does a short record.
    expected[0] = 9;
    HumanMotion other(nullptr);
    KvBinaryReader in(expected.data(), expected.size());
    other.RestoreState(in);
    EXPECT_FALSE(in.Ok());
    EXPECT_EQ(other.mPosture, 0);
    // The record holds a 1 for this field, so the 0 shows that nothing is kept from a record with
    // an unknown posture.
    EXPECT_EQ(other.mDeathMotionDone, 0);
    HumanMotion untouched(nullptr);
    KvBinaryReader shortIn(expected.data(), expected.size() - 1);
    untouched.RestoreState(shortIn);
    EXPECT_FALSE(shortIn.Ok());
    EXPECT_EQ(untouched.mDeathMotionDone, 0);
}

// The two soldiers differ in id and position, so a partly applied read would change the second
// one's saved bytes.
TEST_F(SimHumanSaveTest, ShortOrDamagedStreamFailsAndLeavesTheSoldierAsItWas) {
    auto human = Make(7, 0);
    const std::vector<uint8_t> bytes = Saved(*human);
    auto other = Make(8, 0, HumanCreation{KvVector3(2.0f, 3.0f, 0.0f)});
    const std::vector<uint8_t> before = Saved(*other);
    // The cuts are an empty stream, one inside the first item (its reference point takes bytes 33
    // to 44), one in the middle, and one lacking just the last byte of the use target. The last
    // cut is the strictest: every earlier field can be read, and still none may be kept.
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

// The stream is whole here; what fails is the position it names, and that is reported by an
// exception rather than through the reader.
TEST_F(SimHumanSaveTest, SoldierOutsideEveryLevelFailsWithItsLogLine) {
    auto human = Make(7, 0);
    human->mState.mPosition = KvVector3(50.0f, 60.0f, 0.0f);
    const std::vector<uint8_t> bytes = Saved(*human);
    auto loaded = Blank();
    KvBinaryReader in(bytes.data(), bytes.size(), "test.sav");
    mLog.Clear();
    EXPECT_THROW(loaded->Read(in), KvFileException);
    // The line carries the name and id 7 although the loading soldier was made blank, so both must
    // be taken from the stream before the room is looked up.
    EXPECT_TRUE(mLog.Contains("SimHuman: Rifleman[ AI (7) ]: Could not find my room for location 50, 60, 0"))
        << mLog.Text();
}

TEST_F(SimHumanSaveTest, DeadSoldierLoadsIntoTheRoomOfItsEyeLevel) {
    auto human = Make(7, 0);
    // Setting the first hit time is all this test does to make the soldier load as dead.
    human->mState.mFirstHitTime = 2.0f;
    const std::vector<uint8_t> bytes = Saved(*human);
    auto loaded = Blank();
    KvBinaryReader in(bytes.data(), bytes.size(), "test.sav");
    loaded->Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(loaded->IsDead());
    ASSERT_NE(loaded->mCentreLevel, nullptr);
    EXPECT_EQ(loaded->mRoom, loaded->mCentreLevel->mRoom);
}

TEST_F(SimHumanSaveTest, ModelsThatCannotLoadFailWithTheirLogLine) {
    auto human = Make(7, 0);
    const std::vector<uint8_t> bytes = Saved(*human);
    // The actor is hidden only after the save, so that the load alone meets the failed lookup.
    mData.mKnown = false;
    auto loaded = Blank();
    KvBinaryReader in(bytes.data(), bytes.size(), "test.sav");
    mLog.Clear();
    EXPECT_THROW(loaded->Read(in), KvFileException);
    EXPECT_TRUE(mLog.Contains(": Could not load my models")) << mLog.Text();
}

} // namespace
