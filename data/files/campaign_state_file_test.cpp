/*
 * Checks the binary form of a campaign state against bytes built by hand, and what reading, saving
 * and advancing do to the state around it. The fixture makes a temporary folder the current
 * installation, so actor names held in a stream resolve to files written there. Tests build a
 * stream with TsBytes and CsfPlace or with WriteBin, pass it to ReadBin, then compare fields, the
 * captured log and often the bytes written back. The log runs on through a test, so it is cleared
 * between steps that each look for a line of their own.
 */
#include "data/files/campaign_state_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/file_data.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/mods/mods_system.h"
#include "platform/files/path.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// The null check matters because building a std::string from a null pointer is undefined. An unset
// string therefore compares equal to an empty one here, and a check that must tell them apart asks
// IsAllocated instead.
std::string CsfText(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

} // namespace

// An installation whose data holds the actor "vale.atr" (weapon 3, shown name "Vale") and a
// damaged actor "broken.atr"; files of the folder register by their full paths.
class CampaignStateFileTest : public ::testing::Test {
protected:
    // The order counts: the old folder is noted before it is changed, and the data files and
    // ModsSet.txt are in place before ScanMods looks at the new current folder.
    CampaignStateFileTest() : mOld(PlatGetCurrentFolder()) {
        mDir.Write("data/actor/vale.atr",
                   "<ActorFile>\n\t<ActorName>Vale</ActorName>\n\t<Weapon>3</Weapon>\n</ActorFile>\n");
        // Both elements are left open, so the file is found but does not load. That is a different
        // failure from a name no data source holds.
        mDir.Write("data/actor/broken.atr", "<ActorFile><Weapon>");
        mDir.Write("ModsSet.txt", std::string(KvModsSystem::kModsSetHeader) + "\r\n");
        PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
        KvModsSystem* mods = KvModsSystem::Create();
        mods->ScanMods();
        // Drops whatever the scan logged, so a test sees its own lines alone.
        mLog.Clear();
    }
    // The mods system goes first, while its folder is still current. The old folder is restored
    // before the members are destroyed, so the temporary folder is no longer the current one when
    // mDir goes.
    ~CampaignStateFileTest() override {
        KvModsSystem::Destroy();
        PlatSetCurrentFolder(mOld);
    }

    // The file need not exist: the load and save test registers missing names to get an id for
    // them.
    int32_t Register(const std::string& name) {
        return GetFileData()->RegisterPath(KvFileName(PlatGamePath(mDir.File(name)).c_str()));
    }
    static std::vector<uint8_t> Bytes(const CampaignStateFile& state, bool withHeader) {
        KvBinaryWriter out;
        state.WriteBin(out, withHeader);
        return out.Take();
    }
    static std::vector<uint8_t> FileBytes(const std::string& text) {
        return std::vector<uint8_t>(text.begin(), text.end());
    }

    TsTempDir mDir;
    std::string mOld;
    TsLogCapture mLog;
};

namespace {

// One place in use in its stored form.
TsBytes& CsfPlace(TsBytes& b, const std::string& name, int32_t weapon, int32_t shots, int32_t hits) {
    // The leading 0 marks a place in use; an empty place is a lone -1. The stored length counts
    // the terminator, so "vale.atr" gives 9 and the whole place takes 4 + 4 + 9 + 102 = 119 bytes.
    b.I32(0).U32(static_cast<uint32_t>(name.size() + 1)).Str(name).U8(0);
    b.I32(weapon).I32(2).I32(3).I32(4); // skills
    b.I32(1);                           // status: wounded
    for (int32_t i = 0; i < 9; ++i) {
        b.I32(i == 0 ? 2 : 0); // decorations
    }
    b.I32(1); // wound count
    for (int32_t i = 0; i < 22; ++i) {
        b.U8(i == 5 ? 1 : 0);
    }
    // The stream holds hits before kills, while PersistentActor declares kills first. The
    // differing values let a swapped pair show up in the field checks.
    return b.I32(shots).I32(hits).I32(7).I32(8).I32(9); // shots, hits, kills, missions, accurate
}

} // namespace

TEST_F(CampaignStateFileTest, AMinimalStateWritesItsPinnedBytesAndReadsThemBack) {
    CampaignStateFile state;
    state.mCampaignName = KvWString("Op");
    state.mCampaignFile = KvFileName("campaign.xml");
    state.mDifficulty = 1;
    state.mOptionFlags[0] = 1;
    state.mOptionFlags[2] = 1;
    state.mAutoTarget = 1;
    // Clearing one option gives the header bytes 1, 1, 1, 0, which ties this field to the fourth
    // byte.
    state.mHeartbeatAlwaysOn = 0;
    TsBytes expected;
    expected.U8(1).U8(1).U8(1).U8(0).I32(1);                 // header: the options, AutoTarget
    expected.U32(3).Str("Op").U8(0);                         // campaign name
    expected.U32(13).Str("campaign.xml").U8(0);              // campaign file
    // After the difficulty and the three flags come the previous mission index, the mission index
    // and the history count: 4 + 3 + 12 = 19 bytes.
    expected.I32(1).U8(1).U8(0).U8(1).I32(-1).I32(0).I32(0); // 19 bytes of numbers
    // Three places of 4 bytes, a 4-byte name count and a 4-byte text length make 20 bytes, the
    // smallest a record can be.
    expected.I32(-1).I32(-1).I32(-1).I32(0).U32(0);          // current record: no soldier, name, text
    EXPECT_EQ(Bytes(state, true), expected.Bytes());
    const std::vector<uint8_t> body(expected.Bytes().begin() + 8, expected.Bytes().end());
    EXPECT_EQ(Bytes(state, false), body) << "save games carry the state without its header";

    CampaignStateFile read;
    KvBinaryReader in(expected.Bytes().data(), expected.Size(), "minimal.csf");
    ASSERT_TRUE(read.ReadBin(in, true));
    EXPECT_TRUE(in.AtEnd());
    // Writing the read state again covers the fields that have no check of their own.
    EXPECT_EQ(Bytes(read, true), expected.Bytes());
}

TEST_F(CampaignStateFileTest, ThePlacesOfARecordStreamWithTheirStoredSkillsReplacingTheActorFiles) {
    TsBytes body;
    // The campaign name is stored as a lone terminator with length 1, the campaign file as length
    // 0 with no bytes. The comparison at the end expects both forms back unchanged.
    body.U32(1).U8(0).U32(0).I32(0).U8(0).U8(0).U8(0).I32(-1).I32(0).I32(0); // no history
    CsfPlace(body, "vale.atr", 70, 40, 10);
    body.I32(-1).I32(-1);
    // The file name count comes first, then each name with its own length, then the text. Mixed
    // case in the second name shows that reading does not fold it.
    body.I32(2).U32(6).Str("a.xml").U8(0).U32(6).Str("B.XML").U8(0).U32(5).Str("note").U8(0);

    CampaignStateFile state;
    KvBinaryReader in(body.Bytes().data(), body.Size(), "places");
    ASSERT_TRUE(state.ReadBin(in, false)) << mLog.Text();
    EXPECT_TRUE(in.AtEnd());
    const PersistentActor& vale = state.mCurrentRecord.mActors[0];
    ASSERT_NE(vale.mActor, nullptr);
    EXPECT_EQ(CsfText(vale.mActor->mActorName), "Vale") << "the actor file was loaded";
    EXPECT_EQ(vale.mActor->mWeapon, 70) << "the stored skill wins over the file's 3";
    EXPECT_EQ(vale.mActor->mStamina, 2);
    EXPECT_EQ(CsfText(vale.mActor->mFileName), "vale.atr");
    EXPECT_EQ(vale.mInUse, 1);
    EXPECT_EQ(vale.mStatus, 1);
    EXPECT_EQ(vale.mDecorations[0], 2);
    EXPECT_EQ(vale.mWoundFlags[5], 1);
    EXPECT_EQ(vale.mShots, 40);
    EXPECT_EQ(vale.mHits, 10);
    EXPECT_EQ(vale.mKills, 7);
    EXPECT_EQ(vale.mAccurateMissions, 9);
    EXPECT_EQ(state.mCurrentRecord.mActors[1].mInUse, 0);
    ASSERT_EQ(state.mCurrentRecord.mFileNames.GetCount(), 2);
    EXPECT_EQ(CsfText(state.mCurrentRecord.mFileNames[1]), "B.XML") << "kept as stored";
    EXPECT_EQ(CsfText(state.mCurrentRecord.mText), "note");
    EXPECT_EQ(Bytes(state, false), body.Bytes()) << "a place writes back as it was read";
}

// A place whose actor file is missing or damaged is still read whole, so the places, names and
// text after it come from the right bytes, and it keeps its stored values for the next save.
TEST_F(CampaignStateFileTest, AMissingOrDamagedActorFileIsLoggedAndTheStreamStaysAligned) {
    struct Case {
        const char* mActor;
        const char* mLine;
    };
    // The two failures are logged by different functions, hence the different prefixes: a name
    // that cannot be found, and a file that is found but does not load.
    const Case cases[] = {
        {"gone.atr", "CampaignStateFile::ReadBin: couldn't find actor file: gone.atr"},
        {"broken.atr", "PersistentActor::LoadActor: Could not load actor file broken.atr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mActor);
        mLog.Clear();
        TsBytes body;
        // The last two numbers are mission index 1 and a history count of 1, so one history record
        // precedes the current one.
        body.U32(1).U8(0).U32(0).I32(0).U8(0).U8(0).U8(0).I32(-1).I32(1).I32(1);
        // The failing soldier is the first place in the stream. If any of his bytes were left
        // unread, the weapons 60 and 80 and the text "ok" further on would come out wrong.
        CsfPlace(body, c.mActor, 50, 1, 1); // history record 0
        CsfPlace(body, "vale.atr", 60, 2, 2);
        body.I32(-1).I32(0).U32(0);
        CsfPlace(body, "vale.atr", 80, 3, 3); // current record
        body.I32(-1).I32(-1).I32(0).U32(3).Str("ok").U8(0);

        CampaignStateFile state;
        KvBinaryReader in(body.Bytes().data(), body.Size(), "stream");
        ASSERT_TRUE(state.ReadBin(in, false));
        EXPECT_TRUE(in.AtEnd());
        EXPECT_TRUE(mLog.Contains(c.mLine)) << mLog.Text();
        ASSERT_EQ(state.mHistory.GetCount(), 1);
        const CampaignTeamRecord& first = state.mHistory[0];
        EXPECT_EQ(first.mActors[0].mInUse, 1);
        EXPECT_EQ(first.mActors[0].mWeapon, 50);
        EXPECT_EQ(CsfText(first.mActors[0].mActorFileName), c.mActor);
        EXPECT_EQ(first.mActors[1].mActor->mWeapon, 60);
        EXPECT_EQ(state.mCurrentRecord.mActors[0].mActor->mWeapon, 80);
        EXPECT_EQ(CsfText(state.mCurrentRecord.mText), "ok");
        EXPECT_EQ(Bytes(state, false), body.Bytes());
    }
}

TEST_F(CampaignStateFileTest, ADamagedStreamIsReportedAndLeavesTheStateAsItWas) {
    CampaignStateFile source;
    source.mCampaignName = KvWString("Long Walk");
    source.mHistory.SetSize(1);
    source.mCurrentRecord.mText = KvString("t");
    const std::vector<uint8_t> bytes = Bytes(source, true);
    // Each length from 0 to one byte short of the whole is tried, so the stream ends once inside
    // or just before every field, including the header and the history record.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        CampaignStateFile state;
        // The source holds mission index 0, so a 4 that survives shows that nothing was taken from
        // the part that did read.
        state.mMissionIndex = 4;
        mLog.Clear();
        KvBinaryReader in(bytes.data(), cut, "cut.csf");
        EXPECT_FALSE(state.ReadBin(in, true));
        EXPECT_EQ(state.mMissionIndex, 4);
        EXPECT_EQ(state.mAutoTarget, 2);
        EXPECT_TRUE(mLog.Contains("cut.csf")) << mLog.Text();
    }
    // A history count far beyond the bytes left is refused before it sizes anything.
    TsBytes huge;
    // The count of 2147483647 is far above kMaxHistory (1024), and the 64 bytes behind it could
    // hold three 20-byte records at most.
    huge.U32(0).U32(0).I32(0).U8(0).U8(0).U8(0).I32(-1).I32(0).I32(0x7FFFFFFF).Zeros(64);
    CampaignStateFile state;
    KvBinaryReader in(huge.Bytes().data(), huge.Size(), "huge.csf");
    EXPECT_FALSE(state.ReadBin(in, false));
    EXPECT_EQ(state.mHistory.GetCount(), 0);
    // The first reader has already moved through the bytes, so the check starts on a fresh one.
    // CheckBin has to refuse the same count without a state to fill.
    KvBinaryReader check(huge.Bytes().data(), huge.Size(), "huge.csf");
    EXPECT_FALSE(CampaignStateFile::CheckBin(check, false));
}

TEST_F(CampaignStateFileTest, OnlyAReadWithTheHeaderTakesTheHeaderOptions) {
    CampaignStateFile source;
    source.mAutoReloadOn = 0;
    source.mThreatIndicatorEnabled = 0;
    source.mAutoTarget = 0;
    source.mMissionIndex = 3;
    for (bool withHeader : {false, true}) {
        SCOPED_TRACE(withHeader);
        CampaignStateFile state;
        // Set opposite to the source's 1, so a kept value and a read value can be told apart in
        // both rounds.
        state.mUseDefaultPlan = 0;
        const std::vector<uint8_t> bytes = Bytes(source, withHeader);
        KvBinaryReader in(bytes.data(), bytes.size(), "header");
        ASSERT_TRUE(state.ReadBin(in, withHeader));
        EXPECT_EQ(state.mMissionIndex, 3);
        EXPECT_EQ(state.mAutoReloadOn, withHeader ? 0 : 1);
        EXPECT_EQ(state.mUseDefaultPlan, withHeader ? 1 : 0) << "kept without the header";
        EXPECT_EQ(state.mAutoTarget, withHeader ? 0 : 2);
    }
}

TEST_F(CampaignStateFileTest, ACampaignPathUnderModsIsReRootedOnThisInstallation) {
    struct Case {
        const char* mStored;
        std::string mAfter;
    };
    // The first path is cut before "\mods\" and put on the new root, which comes back in lower
    // case although it is given as "C:\Tess". The second has no "\mods\" and stays as stored.
    const Case cases[] = {
        {"d:\\old\\game\\mods\\push\\campaign.xml", "c:\\tess\\mods\\push\\campaign.xml"},
        {"d:\\old\\game\\data\\campaign.xml", "d:\\old\\game\\data\\campaign.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mStored);
        CampaignStateFile source;
        source.mCampaignFile = KvFileName(c.mStored);
        const std::vector<uint8_t> bytes = Bytes(source, false);
        CampaignStateFile state;
        // The root has to be set before ReadBin, since the path is already re-rooted when the read
        // returns. It is not part of the stream.
        state.mInstallRoot = KvString("C:\\Tess");
        KvBinaryReader in(bytes.data(), bytes.size(), "paths");
        ASSERT_TRUE(state.ReadBin(in, false));
        EXPECT_EQ(CsfText(state.mCampaignFile), c.mAfter);
    }
}

TEST_F(CampaignStateFileTest, ACampaignNameWithUnitsAbove128SurvivesAWriteAndARead) {
    // Plain letters stand between the wide units, so a mix is tested. A form that kept one byte
    // per unit would turn 0xC1A2 into 0xA2 and fail the comparison.
    const char16_t units[] = {u'A', char16_t{0xC1A2}, u'b', char16_t{0x8199}, 0};
    CampaignStateFile source;
    source.mCampaignName = KvWString::KvWStringUnits(units);
    const std::vector<uint8_t> bytes = Bytes(source, true);
    CampaignStateFile state;
    KvBinaryReader in(bytes.data(), bytes.size(), "name");
    ASSERT_TRUE(state.ReadBin(in, true));
    EXPECT_TRUE(state.mCampaignName.EqualsString(source.mCampaignName));
}

// Load and Save tell the caller when nothing was read or written, with the path in the log; a
// save replaces the file whole and the header rewrite touches the first 8 bytes only.
TEST_F(CampaignStateFileTest, LoadSaveAndTheHeaderRewriteReportFailureAndTouchOnlyWhatTheyOwn) {
    CampaignStateFile state;
    state.mMissionIndex = 2;
    EXPECT_FALSE(state.Load(Register("missing.csf")));
    EXPECT_TRUE(mLog.Contains("CampaignStateFile: Could not open file " + mDir.File("missing.csf")))
        << mLog.Text();
    EXPECT_EQ(state.mMissionIndex, 2) << "a load that read nothing changes nothing";

    mLog.Clear();
    EXPECT_FALSE(state.Save(Register("no/such/folder/s.csf")));
    EXPECT_TRUE(mLog.Contains(mDir.File("no/such/folder/s.csf"))) << mLog.Text();
    mLog.Clear();
    EXPECT_FALSE(state.SaveHeader(Register("absent.csf")));
    EXPECT_TRUE(mLog.Contains(mDir.File("absent.csf"))) << mLog.Text();
    EXPECT_EQ(mDir.Read("absent.csf"), "") << "a header alone is never written as a new file";

    // Old content that is no valid state must not matter to Save, and none of it may remain.
    mDir.Write("s1.csf", "old bytes");
    ASSERT_TRUE(state.Save(Register("s1.csf")));
    const std::string saved = mDir.Read("s1.csf");
    EXPECT_EQ(FileBytes(saved), Bytes(state, true));

    state.mAutoReloadOn = 0;
    state.mAutoTarget = 0x01020304;
    // The file still holds 2 from the save above. The load at the end expects that 2, which shows
    // that SaveHeader left the body alone.
    state.mMissionIndex = 9; // not part of the header
    ASSERT_TRUE(state.SaveHeader(Register("s1.csf")));
    const std::string rewritten = mDir.Read("s1.csf");
    ASSERT_EQ(rewritten.size(), saved.size());
    // The explicit length is needed because the text begins with a zero byte, which would
    // otherwise end it at once. The number is stored low byte first: 0x01020304 becomes 04 03 02
    // 01.
    EXPECT_EQ(rewritten.substr(0, 8), std::string("\x00\x01\x01\x01\x04\x03\x02\x01", 8));
    EXPECT_EQ(rewritten.substr(8), saved.substr(8));

    CampaignStateFile loaded;
    ASSERT_TRUE(loaded.Load(Register("s1.csf")));
    EXPECT_EQ(loaded.mAutoTarget, 0x01020304);
    EXPECT_EQ(loaded.mMissionIndex, 2);
}

TEST_F(CampaignStateFileTest, CopiesLeaveTheActorObjectBehindAndGrowthKeepsIt) {
    PersistentActor source;
    source.EnsureActor();
    source.mInUse = 1;
    source.mKills = 4;
    // ActorFile objects have a single owner through unique_ptr, so a copied place starts without
    // one and code that needs it calls EnsureActor.
    PersistentActor copy(source);
    EXPECT_EQ(copy.mActor, nullptr);
    EXPECT_EQ(copy.mKills, 4);
    EXPECT_NE(source.mActor, nullptr);

    KvArray<CampaignTeamRecord> history(1);
    history.SetSize(1);
    history[0].mActors[2].EnsureActor();
    history[0].mActors[2].mInUse = 1;
    history[0].mActors[2].mDecorations[8] = 3;
    history[0].mText = KvString("first");
    const ActorFile* actor = history[0].mActors[2].mActor.get();
    CampaignTeamRecord next;
    // Adding a second record may move the first to new storage. The raw pointer taken before is
    // compared afterwards to show that the same object moved along and was not made anew.
    ASSERT_EQ(history.Add(next), 1);
    EXPECT_EQ(history[0].mActors[2].mActor.get(), actor) << "the moved place keeps its soldier";
    EXPECT_EQ(history[0].mActors[2].mDecorations[8], 3);
    EXPECT_EQ(CsfText(history[0].mText), "first");

    // Advancing copies the current record into the history without its actor objects.
    history[1] = history[0];
    EXPECT_EQ(history[1].mActors[2].mActor, nullptr);
    EXPECT_EQ(history[1].mActors[2].mDecorations[8], 3);
    // Assigning a record to itself must not release its strings before they are copied.
    history[1] = history[1];
    EXPECT_EQ(CsfText(history[1].mText), "first");

    PersistentActor place;
    place.EnsureActor();
    place.mShots = 5;
    place.ResetPlace();
    EXPECT_NE(place.mActor, nullptr);
    EXPECT_EQ(place.mShots, 0);
    EXPECT_EQ(place.mWeapon, -1);
    EXPECT_TRUE(place.mActorFileName.IsAllocated()) << "an empty name, not an unset one";
}

TEST_F(CampaignStateFileTest, AdvancingKeepsTheSquadAsItStandsUnderTheNextMission) {
    CampaignStateFile state;
    state.StartCampaign();
    // A second start must not add another record: the history index stands for the mission, so an
    // extra one would shift all that follow.
    state.StartCampaign();
    ASSERT_EQ(state.mHistory.GetCount(), 1);
    PersistentActor& vale = state.mCurrentRecord.mActors[0];
    vale.EnsureActor();
    vale.mInUse = 1;
    // The place says 3 and its actor object says 5 on purpose. AdvanceMission has to refresh the
    // place from the actor object before it copies the record.
    vale.mWeapon = 3;
    vale.mKills = 6;
    vale.mActor->mWeapon = 5;
    vale.mActor->mFileName = KvFileName("vale.atr");
    state.AdvanceMission();
    EXPECT_EQ(state.mPreviousMissionIndex, 0);
    EXPECT_EQ(state.mMissionIndex, 1);
    ASSERT_EQ(state.mHistory.GetCount(), 2);
    const PersistentActor& kept = state.mHistory[1].mActors[0];
    EXPECT_EQ(kept.mWeapon, 5) << "the skill the soldier has now";
    EXPECT_EQ(CsfText(kept.mActorFileName), "vale.atr");
    EXPECT_EQ(kept.mKills, 6);
    EXPECT_EQ(kept.mActor, nullptr) << "the actor object stays with the current squad";
    EXPECT_EQ(state.mHistory[1].mActors[1].mInUse, 0);
}
