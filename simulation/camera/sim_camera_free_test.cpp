/*
 * Drives the free-moving camera modes through key messages and stepped frames, then tests the
 * bookmark list as key-addressed storage, as a binary script and as files in the game folder. The
 * bookmarks and their page are static state of SimCamera and outlive a test, so the fixture resets
 * both on the way in and on the way out. The movement tests place the camera by storing a bookmark
 * and recalling it, so they depend on recall working. The file tests swap the global state manager
 * for one rooted in a temporary folder and must put the old one back before the base teardown.
 */
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/message_ids.h"
#include "framework/options/directories.h"
#include "platform/files/path.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/simulation/sim_camera_test_fixture.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_room.h"

namespace {

// The free cameras over the followed soldier, who stands at the origin.
class SimFreeCameraTest : public CamTest {
protected:
    // The base set-up has to run first, because mCamera is used right after it. Extra views are
    // switched on because a frame outside observer mode would otherwise take a free camera back to
    // first person.
    void SetUp() override {
        CamTest::SetUp();
        SimCamera::Bookmarks().clear();
        SimCamera::SetBookmarkPage(1);
        mCamera->SetExtraViews(true);
        PostFollow(kSoldierId);
    }
    void TearDown() override {
        SimCamera::Bookmarks().clear();
        SimCamera::SetBookmarkPage(1);
        CamTest::TearDown();
    }
    // The soldier id goes in first and the pressed flag second. A key counts as held over the
    // following frames until the same id is sent with false, so a test has to release it before
    // the next recall or the camera keeps moving.
    void Key(uint16_t id, bool pressed) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddLong(kSoldierId);
        message->AddBool(pressed);
        Post(message);
    }
    // A stored view of the mode, attached to the soldier when asked; recalled through a key.
    void Recall(int32_t mode, const KvVector3& at, bool attached) {
        SimCamera::CameraBookmark bookmark;
        bookmark.mMode = mode;
        bookmark.mPosition = at;
        bookmark.mAttached = attached ? 1 : 0;
        bookmark.mAttachedId = attached ? kSoldierId : -1;
        // Replaces the whole list with one page of nine empty entries. With the page at 1, the
        // first bookmark key then addresses index 0, which is the entry filled next.
        SimCamera::Bookmarks().assign(9, SimCamera::CameraBookmark());
        SimCamera::Bookmarks()[0] = bookmark;
        PostPressed(kMsgID_CameraBookmarkFirst, false);
    }
};

// The camera starts at (10, 0, 2) with the soldier at the origin, so the flat radius is 10 and the
// height 2. Stepping left makes the angle fall by 0.1 times the turn speed in each frame. Since
// atan2 answers within minus pi to pi, the ten frames, one second in all, must turn less than half
// a circle for the comparison to hold.
TEST_F(SimFreeCameraTest, TheGhostOrbitCirclesTheAnchorLookingAtItAtItsTurnSpeed) {
    Recall(SimCamera::kModeGhost, {10.0f, 0.0f, 2.0f}, true);
    ASSERT_EQ(mCamera->GetMode(), SimCamera::kModeGhost);
    ASSERT_TRUE(mCamera->IsAttached());
    Key(kMsgID_SidestepLeft, true);
    const float dt = 0.1f;
    for (int frame = 1; frame <= 10; ++frame) {
        Frame(100);
        const KvVector3 p = mCamera->GetPosition();
        SCOPED_TRACE(frame);
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 10.0f, 1e-3f) << "the same distance";
        EXPECT_NEAR(p.z, 2.0f, 1e-4f) << "the same height";
        const float angle = std::atan2(p.y, p.x);
        EXPECT_NEAR(angle, -static_cast<float>(frame) * dt * mCamera->GetTurnSpeed(), 1e-3f);
        const KvVector3 d = mCamera->GetDirection();
        // The anchor is the origin, so the way to it is simply minus the position. At the start
        // its length is the root of 104, about 10.2, which makes the expected d.z about -0.196.
        const KvVector3 toAnchor = KvVector3() - p;
        EXPECT_NEAR(d.x, toAnchor.x / toAnchor.Length(), 1e-4f) << "looking at the anchor";
        EXPECT_NEAR(d.y, toAnchor.y / toAnchor.Length(), 1e-4f);
        EXPECT_NEAR(d.z, toAnchor.z / toAnchor.Length(), 1e-4f);
    }
    Key(kMsgID_SidestepLeft, false);

    // At the anchor itself the camera keeps the way it faced.
    Recall(SimCamera::kModeGhost, {0.0f, 0.0f, 0.0f}, true);
    // The way to the anchor has length zero here, so it gives no direction to look along. Dividing
    // by that length would put NaN into the orientation, and NaN fails EXPECT_FLOAT_EQ.
    const KvQuaternion before = mCamera->GetOrientation();
    Frame(100);
    EXPECT_FLOAT_EQ(mCamera->GetOrientation().x, before.x);
    EXPECT_FLOAT_EQ(mCamera->GetOrientation().w, before.w);
}

TEST_F(SimFreeCameraTest, OfTwoOppositeKeysTheFirstWinsAndTheChaseCameraRidesOnItsObject) {
    Recall(SimCamera::kModeChase, {1.0f, 2.0f, 3.0f}, false);
    Key(kMsgID_MoveForward, true);
    Key(kMsgID_MoveBackward, true);
    Frame(100);
    // An unturned camera looks along +x, so one frame of 0.1 s adds a tenth of the default speed
    // to x. Had the two keys cancelled out, x would still be 1, and had the later key won, it
    // would be below 1.
    EXPECT_NEAR(mCamera->GetPosition().x, 1.0f + 0.1f * SimCamera::kDefaultSpeed, 1e-4f) << "forward only";
    Key(kMsgID_MoveForward, false);
    Key(kMsgID_MoveBackward, false);

    // Attached, the camera keeps its place on the object as the object moves.
    Recall(SimCamera::kModeChase, {0.0f, 0.0f, 0.0f}, true);
    // Camera and soldier both start at the origin, so the kept offset is zero and the camera has
    // to land exactly on the soldier's new place.
    mSoldier.StandAt({5.0f, 6.0f, 0.0f});
    Frame(100);
    EXPECT_NEAR(mCamera->GetPosition().x, 5.0f, 1e-4f);
    EXPECT_NEAR(mCamera->GetPosition().y, 6.0f, 1e-4f);
    // Letting go keeps the camera where it is.
    PostPressed(kMsgID_CameraAttach, false);
    EXPECT_FALSE(mCamera->IsAttached());
    // Moving the soldier back tells the two cases apart: a camera still attached would return to x
    // 0, a released one stays at 5.
    mSoldier.StandAt({0.0f, 0.0f, 0.0f});
    Frame(100);
    EXPECT_NEAR(mCamera->GetPosition().x, 5.0f, 1e-4f);
}

TEST_F(SimFreeCameraTest, FlyingThroughTheDoorwayTakesTheCameraIntoTheYard) {
    TsBuiltScene scene(TsIndoorOutdoorDoorScene(), true);
    KvSimRoom* house = &scene.Room(0);
    KvSimRoom* yard = &scene.Room(1);
    // One second of forward flight takes x from 5 to 8, at y 3 and through the doorway. The
    // starting room is set by hand after the recall; the change to the yard has to come from the
    // movement itself.
    Recall(SimCamera::kModeGhost, {5.0f, 3.0f, 1.0f}, false);
    mCamera->SetRoom(house);
    Key(kMsgID_MoveForward, true);
    for (int frame = 0; frame < 10; ++frame) {
        Frame(100);
    }
    Key(kMsgID_MoveForward, false);
    EXPECT_NEAR(mCamera->GetPosition().x, 8.0f, 1e-3f);
    EXPECT_EQ(mCamera->GetRoom(), yard);
    // The rooms belong to the local scene, which is destroyed before TearDown runs, so the camera
    // must let go of its room pointer here.
    mCamera->SetRoom(nullptr);
}

TEST_F(SimFreeCameraTest, BookmarkKeysAddressTheirPageAndAnEmptyBookmarkChangesNothing) {
    struct Case {
        int32_t page;
        uint16_t key;
        size_t index;
    };
    // The index is (page - 1) * 9 plus the key's distance from 490. Page 20 with key 498 gives 19
    // * 9 + 8 = 179, the last entry of the last page.
    const Case cases[] = {{1, 490, 0}, {1, 498, 8}, {20, 490, 171}, {20, 498, 179}};
    // While recording is on, the bookmark keys store the current view instead of recalling one. It
    // is switched off again below, before the keys are used for recall.
    PostPressed(kMsgID_RecordBookmarks, true);
    mCamera->SetMode(SimCamera::kModeGhost);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " key " << c.key);
        // Starting from an empty list shows that recording grows it to whole pages: key 490 on
        // page 20 needs 172 entries but leaves 180.
        SimCamera::Bookmarks().clear();
        SimCamera::SetBookmarkPage(c.page);
        // The index doubles as the x coordinate, so a view stored in the wrong entry shows up by
        // its position.
        mCamera->SetPosition({static_cast<float>(c.index), 0.0f, 0.0f});
        PostPressed(c.key, false);
        ASSERT_EQ(SimCamera::Bookmarks().size(), static_cast<size_t>(c.page * 9));
        EXPECT_EQ(SimCamera::Bookmarks()[c.index].mMode, SimCamera::kModeGhost);
        EXPECT_FLOAT_EQ(SimCamera::Bookmarks()[c.index].mPosition.x, static_cast<float>(c.index));
    }
    PostPressed(kMsgID_RecordBookmarks, false);
    SimCamera::SetBookmarkPage(20);
    PostPressed(kMsgID_BookmarkPageNext, false);
    EXPECT_EQ(SimCamera::GetBookmarkPage(), 20) << "no page 21";
    SimCamera::SetBookmarkPage(1);
    PostPressed(kMsgID_BookmarkPagePrevious, false);
    EXPECT_EQ(SimCamera::GetBookmarkPage(), 1) << "no page 0";

    mCamera->SetMode(SimCamera::kModeThirdPerson);
    mCamera->SetPosition({3.0f, 3.0f, 3.0f});
    // The list still holds the 180 entries of the last case, of which only index 179 was recorded.
    // Key 491 on page 1 therefore finds an entry at index 1 that exists but is empty.
    PostPressed(491, false);
    EXPECT_EQ(mCamera->GetMode(), SimCamera::kModeThirdPerson) << "an empty bookmark";
    EXPECT_FLOAT_EQ(mCamera->GetPosition().x, 3.0f);

    // A first-person view recalls its mode alone, with the field of view and zoom reset.
    SimCamera::CameraBookmark eyes;
    eyes.mMode = SimCamera::kModeFirstPerson;
    // Both values differ from the defaults, so a recall that copied them would fail the checks
    // below.
    eyes.mFov = 0.3f;
    eyes.mZoom = 4.0f;
    SimCamera::Bookmarks()[2] = eyes;
    PostPressed(492, false);
    EXPECT_EQ(mCamera->GetMode(), SimCamera::kModeFirstPerson);
    EXPECT_FLOAT_EQ(mCamera->GetFov(), SimCamera::kDefaultFov);
    EXPECT_FLOAT_EQ(mCamera->GetZoom(), 1.0f);
}

TEST_F(SimFreeCameraTest, ACameraScriptIsPinnedByteForByteAndReadsBack) {
    SimCamera::Bookmarks().assign(2, SimCamera::CameraBookmark());
    // This reference points into the list, so the list must not be resized or reassigned while the
    // fields are being filled.
    SimCamera::CameraBookmark& shot = SimCamera::Bookmarks()[1];
    shot.mMode = 4;
    shot.mPosition = KvVector3(1.0f, 2.0f, 3.0f);
    shot.mRoomId = 3;
    shot.mFov = 1.5f;
    shot.mTargetFov = 1.25f;
    shot.mZoom = 2.0f;
    shot.mAttached = 1;
    shot.mAttachedId = 7;
    shot.mAnchorOffset = KvVector3(0.0f, 0.0f, 1.6f);
    KvBinaryWriter out;
    SimCamera::WriteScript(out);
    KvBinaryWriter expected;
    expected.WriteU32(2);
    expected.WriteU32(2);
    // Entry 0 is empty and is written as its mode 5 alone, with nothing after it. The second word
    // of the header is the number of entries.
    expected.WriteU32(5);
    expected.WriteU32(4);
    // Position first, then the orientation as x, y, z, w; the last four values are the unturned
    // rotation.
    for (float f : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f}) {
        expected.WriteF32(f);
    }
    // A flag byte comes before the room id and another before the attached id. An id is written
    // only when its flag is set, so an entry without room and attachment is six bytes shorter.
    expected.WriteU8(1);
    expected.WriteU16(3);
    for (float f : {1.5f, 1.25f, 2.0f}) {
        expected.WriteF32(f);
    }
    expected.WriteU8(1);
    expected.WriteU32(7);
    for (float f : {0.0f, 0.0f, 1.6f, 0.0f, 0.0f, 0.0f, 1.0f}) {
        expected.WriteF32(f);
    }
    ASSERT_EQ(out.Bytes(), expected.Bytes());
    EXPECT_EQ(out.Size(), 8u + 4u + 4u + 28u + 1u + 2u + 12u + 1u + 4u + 28u);

    std::vector<SimCamera::CameraBookmark> read;
    KvBinaryReader in(out.Data(), out.Size(), "shots.csp");
    ASSERT_TRUE(SimCamera::ReadScript(in, read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].mMode, 5);
    EXPECT_EQ(read[1].mRoomId, 3);
    EXPECT_EQ(read[1].mAttachedId, 7);
    EXPECT_FLOAT_EQ(read[1].mAnchorOffset.z, 1.6f);
    // Writing the list that was read compares the fields not checked one by one above, since a
    // value lost in reading would change the bytes.
    SimCamera::Bookmarks() = read;
    KvBinaryWriter again;
    SimCamera::WriteScript(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST_F(SimFreeCameraTest, DamagedScriptsChangeNothingAndSayWhere) {
    TsLogCapture log;
    // Three entries serve as a mark: a damaged script must leave the camera's own list at this
    // size.
    SimCamera::Bookmarks().assign(3, SimCamera::CameraBookmark());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    KvBinaryWriter tooMany;
    tooMany.WriteU32(2);
    // Only four bytes follow the header, and even an empty bookmark takes four, so at most one
    // could fit.
    tooMany.WriteU32(1000000);
    tooMany.WriteU32(5);
    KvBinaryWriter badMode;
    badMode.WriteU32(2);
    badMode.WriteU32(1);
    // Mode 5 marks an empty bookmark, so 6 is the first value out of range. Offset 8 is where the
    // first entry begins, after the two header words.
    badMode.WriteU32(6);
    KvBinaryWriter cut;
    cut.WriteU32(2);
    cut.WriteU32(1);
    cut.WriteU32(3);
    // The entry ends after one of the seven floats of its position and orientation.
    cut.WriteF32(1.0f);
    const Case cases[] = {
        {"a count beyond the file", tooMany.Bytes(), "the bookmark count 1000000 does not fit the file"},
        {"a mode beyond the ghost camera's", badMode.Bytes(), "bookmark 0 at offset 8 has the mode 6"},
        {"a bookmark cut short", cut.Bytes(), "bookmark 0 at offset 8 is cut short or not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SimCamera::CameraBookmark> read;
        KvBinaryReader in(c.bytes.data(), c.bytes.size(), "bad.csp");
        EXPECT_FALSE(SimCamera::ReadScript(in, read));
        EXPECT_TRUE(read.empty());
        // Nothing clears the log between the cases, but the three expected lines differ, so an
        // earlier case cannot satisfy a later one.
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    }
    EXPECT_EQ(SimCamera::Bookmarks().size(), 3u);
}

// The scripts' folder is the game's.
class SimCameraScriptFileTest : public SimFreeCameraTest {
protected:
    // Stands in for the global state manager so that file access resolves against this object's
    // own directories, with no mode flag reported as set.
    class FolderState final : public OruDefaultStateMgr {
    public:
        KvDirectories* GetDirectories() const override { return const_cast<KvDirectories*>(&mDirectories); }
        bool IsModeFlagSet(uint32_t) const override { return false; }
        KvDirectories mDirectories;
    };
    void SetUp() override {
        SimFreeCameraTest::SetUp();
        mFolderState.mDirectories.mRoot = KvString(PlatGamePath(mFolder.Path()).c_str());
        gIOruStateMgr = &mFolderState;
    }
    void TearDown() override {
        // The pointer has to leave mFolderState before that member is destroyed with the fixture,
        // and the base teardown then runs with the usual state manager.
        gIOruStateMgr = &mState;
        SimFreeCameraTest::TearDown();
    }
    TsTempDir mFolder;
    FolderState mFolderState;
};

TEST_F(SimCameraScriptFileTest, ScriptNamesAreBareLowerCaseCspFilesOfTheGameFolder) {
    struct Case {
        const char* typed;
        bool taken;
        const char* file;
    };
    // Names are lower-cased and get the extension only if it is missing, so "shots.csp" does not
    // turn into "shots.csp.csp". Parent folders, subfolders, drive prefixes and the empty name are
    // refused.
    const Case cases[] = {
        {"MyShots", true, "myshots.csp"}, {"shots.csp", true, "shots.csp"}, {"..\\shots", false, ""},
        {"maps/shots", false, ""},        {"c:shots", false, ""},           {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        KvString name;
        EXPECT_EQ(SimCamera::MakeScriptFileName(KvString(c.typed), name), c.taken);
        if (c.taken) {
            EXPECT_EQ(name, KvString(c.file));
        }
    }

    SimCamera::Bookmarks().assign(1, SimCamera::CameraBookmark());
    SimCamera::Bookmarks()[0].mMode = SimCamera::kModeChase;
    ASSERT_TRUE(SimCamera::SaveScript(KvString("myshots.csp")));
    std::ifstream file(mFolder.File("myshots.csp"), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // One entry with neither room nor attachment makes 82 bytes: both flags are written as single
    // bytes and the two ids are left out.
    EXPECT_EQ(bytes.size(), 8u + 4u + 28u + 1u + 12u + 1u + 28u);
    SimCamera::Bookmarks().clear();
    // A page other than 1 is set first, so the check below shows that loading returns to the first
    // page.
    SimCamera::SetBookmarkPage(5);
    ASSERT_TRUE(SimCamera::LoadScript(KvString("myshots.csp")));
    ASSERT_EQ(SimCamera::Bookmarks().size(), 1u);
    EXPECT_EQ(SimCamera::Bookmarks()[0].mMode, SimCamera::kModeChase);
    EXPECT_EQ(SimCamera::GetBookmarkPage(), 1);

    // A script of no bookmarks empties the list; a missing file leaves it.
    SimCamera::Bookmarks().clear();
    ASSERT_TRUE(SimCamera::SaveScript(KvString("empty.csp")));
    SimCamera::Bookmarks().assign(4, SimCamera::CameraBookmark());
    SimCamera::SetBookmarkPage(7);
    ASSERT_TRUE(SimCamera::LoadScript(KvString("empty.csp")));
    EXPECT_TRUE(SimCamera::Bookmarks().empty());
    EXPECT_EQ(SimCamera::GetBookmarkPage(), 1);
    SimCamera::Bookmarks().assign(4, SimCamera::CameraBookmark());
    EXPECT_FALSE(SimCamera::LoadScript(KvString("missing.csp")));
    EXPECT_EQ(SimCamera::Bookmarks().size(), 4u);
}

} // namespace
