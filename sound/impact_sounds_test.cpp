/*
 * Checks the combat sounds in two layers: tables drive the plain functions that turn a material or
 * effect type and a draw into a file, then a fixture drives the sound manager in a small test
 * world. The fixture's helpers place the listener, build shot messages, hand them to the matching
 * handler and count whizzes. The listener stands at the player's place, which the expected numbers
 * put at (-20, 0, 0), and looks along x, so +y is his left. Sounds pile up within a test, so
 * results are read from the newest sound or from a difference in counts.
 */
#include "sound/impact_sounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "testsupport/sound/combat_world.h"

namespace {

// Rows come in pairs around the last draw that still ricochets: 60 and 61 for material 2, 25 and
// 26 for material 0, 20 and 21 for wood, 40 and 41 for metal. Moving a share by one point
// therefore fails a row. Material -3 is there for the fallback to dirt, and material 6 stays water
// even at a draw of 1.
TEST(OruImpactSounds, EachMaterialSoundsAsItsSurfaceWithItsShareOfRicochets) {
    const struct {
        int32_t material;
        int32_t r100;
        bool variant;
        const char* file;
    } cases[] = {
        {2, 61, false, "e_bullet_con.wav"},    {2, 60, false, "e_bullet_sric1.wav"},
        {2, 1, false, "e_bullet_sric2.wav"},   {0, 26, false, "e_bullet_dirt.wav"},
        {0, 25, false, "e_bullet_dric1.wav"},  {27, 26, true, "e_bullet_dirt.wav"},
        {27, 4, false, "e_bullet_dric.wav"},   {-3, 100, false, "e_bullet_dirt.wav"},
        {17, 3, false, "e_bullet_ric1.wav"},   {1, 20, false, "e_bullet_wric.wav"},
        {1, 21, false, "e_bullet_tree.wav"},   {26, 21, true, "e_bullet_wood.wav"},
        {4, 40, false, "e_bullet_mric1.wav"},  {16, 41, false, "e_bullet_lmet.wav"},
        {12, 41, true, "e_bullet_hmet.wav"},   {5, 21, false, "e_bullet_snd.wav"},
        {24, 20, false, "e_bullet_dric2.wav"}, {6, 1, false, "e_bullet_water.wav"},
        {10, 99, true, "e_bullet_water.wav"},
    };
    for (const auto& c : cases) {
        // The trace names the row in a failure, since the assertion below sits on one line for the
        // whole table.
        SCOPED_TRACE(std::to_string(c.material) + " " + std::to_string(c.r100));
        EXPECT_STREQ(OruBulletImpactFile(c.material, c.r100, c.variant), c.file);
    }
}

// The coin matters just to the explosion rows: 68 with true gives a_exfrag1.wav, 80 with false
// gives a_exfrag2.wav. Types 86 and -1 lie outside the listed sounds and must give no file.
TEST(OruImpactSounds, EachEffectTypeSoundsAsAFireAnExplosionOrNothing) {
    using Kind = OruEffectSoundChoice::Kind;
    const struct {
        int32_t type;
        bool coin;
        Kind kind;
        const char* file;
        float lag;
        float raise;
    } cases[] = {
        {9, false, Kind::kFire, "e_smfire.wav", 0.0f, 0.0f},
        {10, false, Kind::kFire, "a_smoldertank2.wav", 0.0f, 1.0f},
        {44, false, Kind::kFire, "e_bigfire.wav", 0.0f, 0.0f},
        {16, false, Kind::kFire, "e_medfire.wav", 0.0f, 0.0f},
        {42, false, Kind::kOneShot, "e_leaves.wav", 0.0f, 0.0f},
        {68, true, Kind::kOneShot, "a_exfrag1.wav", 0.15f, 0.0f},
        {80, false, Kind::kOneShot, "a_exfrag2.wav", 0.15f, 0.0f},
        {81, true, Kind::kOneShot, "a_exm1.wav", 0.15f, 0.0f},
        {70, false, Kind::kOneShot, "a_crumblecement.wav", 0.15f, 0.0f},
        {85, false, Kind::kOneShot, "a_exfragwater2.wav", 0.15f, 0.0f},
        {8, false, Kind::kNone, nullptr, 0.0f, 0.0f},
        {86, false, Kind::kNone, nullptr, 0.0f, 0.0f},
        {54, false, Kind::kNone, nullptr, 0.0f, 0.0f},
        {-1, false, Kind::kNone, nullptr, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const OruEffectSoundChoice choice = OruEffectSoundFor(c.type, c.coin);
        EXPECT_EQ(choice.mKind, c.kind);
        // EXPECT_STREQ takes two null pointers as equal and null as different from any text, so
        // the soundless rows can share this check with the others.
        EXPECT_STREQ(choice.mFile ? choice.mFile : nullptr, c.file);
        EXPECT_FLOAT_EQ(choice.mExtraDelay, c.lag);
        EXPECT_FLOAT_EQ(choice.mRaise, c.raise);
    }
}

class OruCombatSoundTest : public TsCombatSoundTest {
protected:
    void SetUp() override {
        // Overriding SetUp replaces the base's, so it has to be called by hand, and first, because
        // the lines below use the world it prepares.
        TsCombatSoundTest::SetUp();
        // Where the manager draws the file itself, each candidate is listed: four whizzes, both
        // a_exfrag files and three panes of each size. A test must not depend on which one comes
        // up.
        for (const char* name :
             {"e_bullet_wiz1.wav",  "e_bullet_wiz2.wav", "e_bullet_wiz3.wav", "e_bullet_wiz4.wav",
              "e_bullet_tree.wav",  "e_bullet_wood.wav", "e_bullet_lmet.wav", "e_bullet_hmet.wav",
              "e_bullet_con.wav",   "e_leaves.wav",      "a_exfrag1.wav",     "a_exfrag2.wav",
              "a_smoldertank2.wav", "e_bigfire.wav",     "a_smglass1.wav",    "a_smglass2.wav",
              "a_smglass3.wav",     "a_medglass1.wav",   "a_medglass2.wav",   "a_medglass3.wav",
              "a_lgglass1.wav",     "a_lgglass2.wav",    "a_lgglass3.wav"}) {
            Named(name);
        }
        Listen(mPlayer.mAt);
    }
    // The camera's message 105 at the point, looking along x.
    void Listen(const KvVector3& at) {
        // The handler reads the parameters in the order they were added, place before direction.
        // RemoveRef gives back the reference that Create handed out.
        KvGameMessage* view = KvGameMessage::Create(kMsgID_CameraView);
        view->AddFloat3(at.x, at.y, at.z);
        view->AddFloat3(1.0f, 0.0f, 0.0f);
        mSound.HandleCameraView(view);
        view->RemoveRef();
    }
    // A seed whose first draw of 1 to 100 lies in the range.
    static uint32_t SeedDrawing(int32_t low, int32_t high) {
        // The search has no upper end, so the range must overlap 1 to 100 or it never returns. A
        // fresh generator for each seed makes `r` its very first draw; the result helps only while
        // the manager's first draw after seeding is the same RangeInt(1, 100).
        for (uint32_t seed = 1;; ++seed) {
            KvRandom probe(seed);
            const int32_t r = probe.RangeInt(1, 100);
            if (r >= low && r <= high) {
                return seed;
            }
        }
    }
    // Seconds of frames until the newest sound plays, at most `limit`.
    float StartsAfter(float limit) {
        // The frames are 0.01 s long, so the answer can be off by about a frame, which is why
        // callers allow 0.015. It is 0 for a sound already playing and about `limit` for one that
        // never starts, or when there is no sound.
        float t = 0.0f;
        while (t < limit && !(Newest() && Newest()->IsPlaying())) {
            mSound.Step(0.01f);
            t += 0.01f;
        }
        return t;
    }
    // Builds a message in the layout its handler expects, and the caller owns the reference until
    // it goes to Hear. A surface hit carries its own line: `a` is the origin, `b` the direction
    // and `c` the end.
    static KvGameMessage* Shot(uint16_t id, int32_t shooter, const KvVector3& a, const KvVector3& b,
                               const KvVector3& c) {
        KvGameMessage* message = KvGameMessage::Create(id);
        message->AddLong(shooter);
        message->AddChar(0);
        if (id == kMsgID_SurfaceHit) {
            message->AddFloat3(a.x, a.y, a.z);
            message->AddFloat3(b.x, b.y, b.z);
            message->AddFloat3(c.x, c.y, c.z);
            message->AddFloat3(0.0f, 0.0f, 1.0f);
            message->AddUShort(0);
            message->AddUShort(0);
        } else {
            // The other two kinds carry a direction but no origin, so `a` and `c` go unused and
            // the line starts at the shooter's own place. Cases of these kinds set the shooter's
            // position instead.
            message->AddFloat3(b.x, b.y, b.z);
            message->AddLong(9);
        }
        return message;
    }
    // Picks the handler by the message id and then drops the caller's reference, so the message
    // must not be touched after this call.
    void Hear(KvGameMessage* message) {
        if (message->GetId() == kMsgID_SurfaceHit) {
            mSound.HandleShotSurfaceHit(message);
        } else {
            mSound.HandleShotPassing(message);
        }
        message->RemoveRef();
    }
    int32_t Whizzes() const {
        int32_t count = 0;
        for (const std::unique_ptr<OruSoundObject>& sound : mSound.Get2DSounds()) {
            // rfind with position 0 can match only at the start, so this tests for the prefix and
            // takes in all four whiz files.
            count += std::string(sound->GetName()).rfind("e_bullet_wiz", 0) == 0 ? 1 : 0;
        }
        return count;
    }
};

TEST_F(OruCombatSoundTest,
       TheFirstPlainWoodHitOfTheRunIsTheTreeAndAnImpactIsHeardWhereItStruckAfterItsDelay) {
    // For wood, draws up to 20 ricochet, so a seed drawing 21 to 100 guarantees a plain hit and
    // leaves only the choice between tree and wood.
    mSound.GetRandom().Seed(SeedDrawing(21, 100));
    // Left of the listener, who looks along x.
    mSound.PlayBulletImpact(1, mPlayer.mAt + KvVector3(0.0f, 4.0f, 0.0f), 0, 0.1f);
    ASSERT_NE(Newest(), nullptr);
    EXPECT_EQ(NewestName(), "e_bullet_tree.wav");
    EXPECT_EQ(Newest()->GetParams().mSourcePosition.y, 4.0f);
    // No Step has run since the hit was handed in, so the 0.1 s delay is still whole and the
    // output must be silent.
    const TsStereoLevels early = Heard(0.05);
    EXPECT_LT(early.left + early.right, 1e-6) << "not before its delay";
    EXPECT_NEAR(StartsAfter(1.0f), 0.1f, 0.015f);
    const TsStereoLevels heard = Heard(0.1);
    EXPECT_GT(heard.left, 0.01) << mLog.Text();
    EXPECT_GT(heard.left, heard.right * 2.0) << "from the left";
}

TEST_F(OruCombatSoundTest, TheFirstPlainMetalHitOfTheRunIsTheLightMetal) {
    // Metal ricochets up to a draw of 40, so the range begins at 41 to reach the plain sounds.
    mSound.GetRandom().Seed(SeedDrawing(41, 100));
    mSound.PlayBulletImpact(13, mPlayer.mAt, 0, 0.0f);
    EXPECT_EQ(NewestName(), "e_bullet_lmet.wav");
}

TEST_F(OruCombatSoundTest, EffectSoundsStartAtTheirDelayFiresStopThemselvesAndPanesSoundBySize) {
    const KvVector3 at = mPlayer.mAt + KvVector3(5.0f, 0.0f, 0.0f);
    const size_t before = mSound.Get2DSounds().size();
    mSound.PlayEffectSound(8, 0.0f, 5.0f, at, 0);
    mSound.PlayEffectSound(86, 0.0f, 5.0f, at, 0);
    EXPECT_EQ(mSound.Get2DSounds().size(), before) << "types 8 and 86 sound of nothing";

    mSound.PlayEffectSound(42, 0.3f, 0.0f, at, 0);
    EXPECT_EQ(NewestName(), "e_leaves.wav");
    EXPECT_NEAR(StartsAfter(1.0f), 0.3f, 0.015f) << "at the delay";
    mSound.PlayEffectSound(68, 0.3f, 0.0f, at, 0);
    // The manager tosses the coin itself here, so either explosion file is right and only the
    // common prefix is checked.
    EXPECT_EQ(NewestName().rfind("a_exfrag", 0), 0u) << NewestName();
    // The effect's own lag adds to the caller's delay: 0.3 + 0.15 = 0.45.
    EXPECT_NEAR(StartsAfter(1.0f), 0.45f, 0.015f) << "0.15 s after it";

    mSound.PlayEffectSound(10, 0.0f, 1.0f, at, 0);
    EXPECT_EQ(NewestName(), "a_smoldertank2.wav");
    EXPECT_EQ(Newest()->GetParams().mSourcePosition.z, at.z + 1.0f) << "one unit higher";

    mSound.PlayEffectSound(11, 0.0f, 1.0f, at, 0);
    const OruSoundObject* fire = Newest();
    EXPECT_EQ(NewestName(), "e_bigfire.wav");
    // 40 frames of 0.02 s make 0.8 s, short of the fire's 1.0 s; the 20 frames further down bring
    // it to 1.2 s, when it must have ended.
    for (int frame = 0; frame < 40; ++frame) {
        mSound.Step(0.02f);
    }
    ASSERT_EQ(Newest(), fire);
    Heard(0.5);
    EXPECT_TRUE(fire->IsPlaying()) << "it loops past its file's length";
    EXPECT_EQ(fire->GetLoops(), -1);
    for (int frame = 0; frame < 20; ++frame) {
        mSound.Step(0.02f);
    }
    // By now `fire` may point to a destroyed sound, so the loop compares its address and never
    // reads through it.
    bool kept = false;
    for (const std::unique_ptr<OruSoundObject>& sound : mSound.Get2DSounds()) {
        kept = kept || sound.get() == fire;
    }
    EXPECT_FALSE(kept) << "gone once its auto-stop ended it";

    // The sizes sit on both sides of each limit, and a limit belongs to the larger class: 0.75 is
    // already medium and 1.5 already large.
    const struct {
        float size;
        const char* prefix;
    } panes[] = {{0.74f, "a_smglass"}, {0.75f, "a_medglass"}, {1.49f, "a_medglass"}, {1.5f, "a_lgglass"}};
    for (const auto& pane : panes) {
        SCOPED_TRACE(pane.size);
        // The count grows with every pane, so it is read anew before each break.
        const int surroundings = mRooms.mSurroundings;
        mSound.PlayGlassBreak(at, 0, pane.size);
        EXPECT_EQ(NewestName().rfind(pane.prefix, 0), 0u) << NewestName();
        EXPECT_EQ(mRooms.mSurroundings, surroundings + 1) << "the weather comes in";
    }
}

TEST_F(OruCombatSoundTest, AShotWhizzesOnlyWhenItPassesWithinReachOfTheListenerInHisRoom) {
    TsCombatSoldier shooter;
    // One shooter, known as id 2, serves all the cases and is moved between them; id 3 is never
    // added, which makes it the unknown shooter.
    mObjects.Add(2, &shooter);
    const KvVector3 far(50.0f, 0.0f, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With the listener at (-20, 0, 0), a crossing 2.5 away is still heard (squared 6.25), while
    // 2.51 gives 6.3001 and is not. The ends work the other way: an origin at x = -30 is exactly
    // 10 away and already too near, and an end at (-15, 1, 0) is nearer still. The row without a
    // direction crosses at its origin, 20 units off, and so stays silent.
    const struct {
        const char* name;
        uint16_t id;
        int32_t shooterId;
        KvVector3 shooterAt;
        KvVector3 origin;
        KvVector3 direction;
        KvVector3 end;
        // Where the test's rooms part along x. At -19 the crossing at x = -18 and the listener at
        // x = -20 fall in different rooms; at 0 they share one.
        float roomSplit;
        bool whiz;
        // Compared only when `whiz` is true; silent rows leave it at zero.
        KvVector3 crossing;
    } cases[] = {
        {"fired from exactly 10 units", kMsgID_SurfaceHit, 2, {}, {-30, 0, 0}, {1, 0, 0}, far, 0, false, {}},
        {"crossing at exactly 2.5",
         kMsgID_SurfaceHit,
         2,
         {},
         {-40, 2.5f, 0},
         {1, 0, 0},
         far,
         0,
         true,
         {-20, 2.5f, 0}},
        {"crossing just past 2.5", kMsgID_SurfaceHit, 2, {}, {-40, 2.51f, 0}, {1, 0, 0}, far, 0, false, {}},
        {"the listener's own shot",
         kMsgID_SurfaceHit,
         kPlayer,
         {},
         {-40, 1, 0},
         {1, 0, 0},
         far,
         0,
         false,
         {}},
        {"ending within 10 units",
         kMsgID_SurfaceHit,
         2,
         {},
         {-40, 1, 0},
         {1, 0, 0},
         {-15, 1, 0},
         0,
         false,
         {}},
        {"crossing in another room",
         kMsgID_SurfaceHit,
         2,
         {},
         {-18, -30, 0},
         {0, 1, 0},
         {-18, 30, 0},
         -19,
         false,
         {}},
        {"the same crossing in his room",
         kMsgID_SurfaceHit,
         2,
         {},
         {-18, -30, 0},
         {0, 1, 0},
         {-18, 30, 0},
         0,
         true,
         {-18, 0, 0}},
        {"behind the shooter", kMsgID_ControllerHit, 2, {-5, 1, 0}, {}, {2, 0, 0}, {}, 0, true, {-20, 1, 0}},
        {"a miss from the shooter's place",
         kMsgID_ShotMiss,
         2,
         {-40, 0, 1},
         {},
         {1, 0, 0},
         {},
         0,
         true,
         {-20, 0, 1}},
        {"a shooter nobody knows", kMsgID_ShotMiss, 3, {}, {}, {1, 0, 0}, {}, 0, false, {}},
        {"no direction", kMsgID_ShotMiss, 2, {-40, 0, 0}, {}, {0, 0, 0}, {}, 0, false, {}},
        {"an origin that is not a number",
         kMsgID_SurfaceHit,
         2,
         {},
         {nan, 0, 0},
         {1, 0, 0},
         far,
         0,
         false,
         {}},
        {"a direction that is not a number",
         kMsgID_ShotMiss,
         2,
         {-40, 0, 0},
         {},
         {1, nan, 0},
         {},
         0,
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t before = Whizzes();
        shooter.mAt = c.shooterAt;
        mRooms.mSplit = c.roomSplit;
        Hear(Shot(c.id, c.shooterId, c.origin, c.direction, c.end));
        // No frame runs between the two counts, so no whiz can end in between and hide a new one.
        // An assertion that stops the test is needed, since the lines below take the newest sound
        // to be this whiz.
        ASSERT_EQ(Whizzes() - before, c.whiz ? 1 : 0);
        if (c.whiz) {
            const KvVector3 at = Newest()->GetParams().mSourcePosition;
            EXPECT_NEAR(at.x, c.crossing.x, 1e-4f);
            EXPECT_NEAR(at.y, c.crossing.y, 1e-4f);
            EXPECT_NEAR(at.z, c.crossing.z, 1e-4f);
            EXPECT_EQ(Newest()->GetParams().mSourceRoomId, 0);
        }
    }
    // The log gathers over the whole loop, so the two rows with a NaN are checked here together,
    // one for each handler.
    EXPECT_TRUE(mLog.Contains("OruSoundMgr::HandleShotSurfaceHit: shot message 407 has a line that is not a "
                              "number; nothing played"))
        << mLog.Text();
    EXPECT_TRUE(
        mLog.Contains("OruSoundMgr::HandleShotPassing: shot message 409 has a direction that is not a "
                      "number; nothing played"));
    // Holds the shooter alone, so the handler has to notice the missing parameters before it reads
    // the line.
    KvGameMessage* bare = KvGameMessage::Create(kMsgID_SurfaceHit);
    bare->AddLong(2);
    Hear(bare);
    EXPECT_TRUE(
        mLog.Contains("OruSoundMgr::HandleShotSurfaceHit: message 407 lacks its parameters, dropped"));
    const int32_t before = Whizzes();
    // The shot that follows would pass 1 unit from the listener with both ends far off, so the
    // missing controlled player is the one thing that can silence it.
    mState.mControlled = -1;
    Hear(Shot(kMsgID_SurfaceHit, 2, {-40, 1, 0}, {1, 0, 0}, far));
    EXPECT_EQ(Whizzes(), before) << "nobody to hear it";
}

TEST_F(OruCombatSoundTest, AShotPastTheListenersLeftEarIsHeardOnTheLeft) {
    Heard(0.2);
    // Crosses at (-20, 2, 0): 2 units to the left and inside the reach of 2.5.
    KvGameMessage* shot = Shot(kMsgID_SurfaceHit, 2, {-40, 2, 0}, {1, 0, 0}, {50, 2, 0});
    Hear(shot);
    ASSERT_EQ(Whizzes(), 1) << mLog.Text();
    mSound.Step(0.0f);
    const TsStereoLevels heard = Heard(0.1);
    EXPECT_GT(heard.left, 0.01) << mLog.Text();
    EXPECT_GT(heard.left, heard.right * 2.0);
}

} // namespace
