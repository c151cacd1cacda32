/*
 * Drives the label drawing with a scripted world and checks what reaches the fonts: the text, its
 * colour and its place. Each test fills a TsLabelWorld, sets the global display switches, calls
 * Draw and compares the recorded texts. The labels keep references to the world and the camera, so
 * both must outlive them, and a later change to the world shows in the next Draw. The recorder
 * gathers texts across calls, so a test clears it before it draws again.
 */
#include "display/screen_labels.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/display_switches.h"
#include "display/screen_labels_test.h"
#include "render/camera/camera.h"
#include "testsupport/render/recording_font_mgr.h"

namespace {

// Builds a soldier who passes for one of the player's own: company 0 is what TsLabelWorld gives as
// the player's company. Tests then change one property to make him someone the labels treat
// differently. The head is 1.7 m above the position, on which the expected label heights below
// depend.
OruLabelSubject Human(const char* name, const KvVector3& at) {
    OruLabelSubject subject;
    subject.mHuman = true;
    subject.mCompany = 0;
    subject.mPosition = at;
    subject.mHeadPosition = at + KvVector3(0.0f, 0.0f, 1.7f);
    subject.mName = KvString(name);
    subject.mHumanName = KvWString(name);
    return subject;
}

constexpr uint32_t kIff = 0xFFA0C8FFu;

class OruScreenLabelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // At the origin, looking along x with z up, over a 640 x 480 frame: text scale 1.
        mCamera.mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        mCamera.mViewport = KvRect(0.0f, 640.0f, 0.0f, 480.0f);
        mCamera.UpdateTransform();
        // The switches are global and the tests write to them, so a copy is kept for TearDown to
        // put back. Without it a readout turned on by one test would add texts to the next.
        mSwitches = gKvDisplaySwitches;
    }
    void TearDown() override { gKvDisplaySwitches = mSwitches; }

    // Every text in the order drawn, "text #argb" and, for texts at pixels, "@x,y".
    std::vector<std::string> Drawn() const {
        // Texts at normalized positions come first and texts at pixels after them, so the order
        // drawn holds within each kind but not between the two.
        std::vector<std::string> drawn;
        char colour[16];
        for (const TsRecordingFontMgr::NormalizedText& text : mFonts.mNormalized) {
            std::snprintf(colour, sizeof colour, "%08X", text.mArgb);
            drawn.push_back(text.mText + " #" + colour);
        }
        for (const TsRecordingFontMgr::Text& text : mFonts.mTexts) {
            std::snprintf(colour, sizeof colour, "%08X", text.mArgb);
            // The cast drops the fraction, so an expected position has to be cut the same way:
            // 303.9 is compared as 303.
            drawn.push_back(text.mText + " #" + colour + " @" + std::to_string(static_cast<int>(text.mX)) +
                            "," + std::to_string(static_cast<int>(text.mY)));
        }
        return drawn;
    }

    KvCamera mCamera;
    // The labels are never handed this recorder, yet their texts arrive in it, so it must exist
    // before Draw is called.
    TsRecordingFontMgr mFonts;
    KvDisplaySwitches mSwitches;
};

// One frame's labels per case: which texts appear, in which colour, and the friend answer the
// reticle takes next frame.
TEST_F(OruScreenLabelsTest, EachLabelAppearsOnlyWhenItsSettingsAndItsSubjectAskForIt) {
    OruLabelSubject enemy = Human("Ivanov", KvVector3(50.0f, 0.0f, 0.0f));
    enemy.mCompany = 1;
    // mHuman stays false, which is why the case with the range on expects no "crate" text.
    OruLabelSubject crate;
    crate.mName = KvString("crate");
    OruLabelSubject friendUp = Human("Able", KvVector3(20.0f, 0.0f, 0.0f));
    OruLabelSubject friendDown = friendUp;
    friendDown.mConditionRed = true;
    OruLabelSubject refugee = Human("Refugee", KvVector3(20.0f, 0.0f, 0.0f));
    refugee.mRefugee = true;
    // Differs from mName on purpose: the expected "Civilian" shows that the label takes the
    // soldier's shown name.
    refugee.mHumanName = KvWString("Civilian");
    // Otherwise the same as the enemy, so the missing name and range in the last case can only
    // come from mGone.
    OruLabelSubject gone = enemy;
    gone.mGone = true;

    const struct {
        const char* what;
        int32_t iff;
        bool multiplayer;
        // Counts only in a multiplayer game, where the lower of the two levels holds: option 2
        // with lobby 0 gives 0, option 1 with lobby 2 stays 1.
        int32_t lobbyIff;
        bool range;
        bool mode3;
        OruLabelSubject target;
        bool friendly;
        bool hasTarget;
        std::vector<std::string> drawn;
        // What Draw must return. It is not tied to a text being drawn: at IFF 2 a standing friend
        // gets no target label, yet the answer is true.
        bool friendTarget;
    } cases[] = {
        {"IFF off, range off: nothing", 0, false, 2, false, false, enemy, false, true, {}, false},
        {"IFF off, rangefinder reticle: the range only",
         0,
         false,
         2,
         false,
         true,
         enemy,
         false,
         true,
         {"123.5 M #FFFFD611"},
         false},
        {"IFF off, rangefinder on a friend: his name too",
         0,
         false,
         2,
         false,
         true,
         friendUp,
         true,
         true,
         {"Able #FFA0C8FF", "123.5 M #FFFFD611"},
         true},
        {"range on: the enemy's name in orange and the range",
         1,
         false,
         2,
         true,
         false,
         enemy,
         false,
         true,
         {"Ivanov #FFFFD611", "123.5 M #FFFFD611"},
         false},
        {"range on over a non-human: the range alone",
         1,
         false,
         2,
         true,
         false,
         crate,
         false,
         true,
         {"123.5 M #FFFFD611"},
         false},
        {"IFF 1, an enemy with range off: nothing", 1, false, 2, false, false, enemy, false, true, {}, false},
        {"IFF 1, a friend: his name in the IFF colour",
         1,
         false,
         2,
         false,
         false,
         friendUp,
         true,
         true,
         {"Able #FFA0C8FF"},
         true},
        {"IFF 2, a friend standing: his head label is enough",
         2,
         false,
         2,
         false,
         false,
         friendUp,
         true,
         true,
         {},
         true},
        {"IFF 2, a friend down: labelled",
         2,
         false,
         2,
         false,
         false,
         friendDown,
         true,
         true,
         {"Able #FFA0C8FF"},
         true},
        {"IFF 2, a refugee: labelled",
         2,
         false,
         2,
         false,
         false,
         refugee,
         true,
         true,
         {"Civilian #FFA0C8FF"},
         true},
        {"lobby IFF 0 overrides the option's 2", 2, true, 0, false, false, friendUp, true, true, {}, false},
        {"lobby IFF 2 caps nothing",
         1,
         true,
         2,
         false,
         false,
         friendUp,
         true,
         true,
         {"Able #FFA0C8FF"},
         true},
        {"no target: no name and no range", 1, false, 2, true, true, enemy, false, false, {}, false},
        {"a target whose object went away: skipped", 1, false, 2, true, true, gone, false, true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mFonts.mNormalized.clear();
        mFonts.mTexts.clear();
        // Its subject list stays empty, so even at IFF 2 no name over a head can mix with the
        // target label.
        TsLabelWorld world;
        world.mIff = c.iff;
        world.mMultiplayer = c.multiplayer;
        world.mLobbyIff = c.lobbyIff;
        world.mTarget = c.target;
        world.mFriendly = c.friendly;
        world.mHasTarget = c.hasTarget;
        gKvDisplaySwitches.mRangeReadout = c.range ? 1 : 0;
        const OruScreenLabels labels(world, mCamera, 640, 480);
        EXPECT_EQ(labels.Draw(true, c.mode3), c.friendTarget);
        EXPECT_EQ(Drawn(), c.drawn);
        // With the HUD hidden neither the target label nor a friend answer is left.
        mFonts.mNormalized.clear();
        // The expected texts above have no "@", so the check before this also requires that
        // nothing was drawn at pixels. Emptying the normalized list alone therefore leaves a clean
        // start.
        EXPECT_FALSE(labels.Draw(false, c.mode3));
        EXPECT_EQ(Drawn(), std::vector<std::string>{});
    }
}

// The target's name is centred under the reticle at the HUD's scale, which is the font's own
// again afterwards.
TEST_F(OruScreenLabelsTest, TheTargetNameIsCentredAtTheWholePixelScale) {
    TsLabelWorld world;
    world.mTarget = Human("Ivanov", KvVector3(50.0f, 0.0f, 0.0f));
    world.mTarget.mCompany = 1;
    gKvDisplaySwitches.mRangeReadout = 1;
    // Twice 640 x 480 in both directions, which makes the HUD's text scale 2.
    const OruScreenLabels labels(world, mCamera, 1280, 960);
    labels.Draw(true, false);
    const std::vector<TsRecordingFontMgr::NormalizedText> name = mFonts.Find("Ivanov");
    ASSERT_EQ(name.size(), 1u);
    // Six fixed glyphs of 8 x 16 pixels: 48 wide, half of it left of the centre, half a line up.
    EXPECT_FLOAT_EQ(name[0].mX, 0.5f - 24.0f / 1280.0f);
    // The name is anchored at (0.5, 0.65) of the frame: 0.5 - 0.01875 gives x 0.48125, and 0.65 -
    // 0.00833 gives y about 0.6417.
    EXPECT_FLOAT_EQ(name[0].mY, 0.65f - 8.0f / 960.0f);
    EXPECT_EQ(name[0].mScaleX, 2.0f);
    EXPECT_EQ(name[0].mScaleY, 2.0f);
    // A scale left on the font would enlarge whatever is drawn with it next.
    EXPECT_EQ(mFonts.mFonts[1].mScaleX, 1.0f);
    EXPECT_EQ(mFonts.mFonts[1].mScaleY, 1.0f);
}

// Names over the heads of the player's company: only members ahead, standing, active and no
// refugee; the debugging names stop short of the label range and mark the fallen only on request.
TEST_F(OruScreenLabelsTest, HeadAndDebugNamesSkipWhomTheyMust) {
    TsLabelWorld world;
    world.mIff = 2;
    // Without a target there is no target label, so the texts recorded are names over heads.
    world.mHasTarget = false;
    OruLabelSubject ahead = Human("Able", KvVector3(10.0f, 0.0f, 0.0f));
    OruLabelSubject behind = Human("Baker", KvVector3(-10.0f, 0.0f, 0.0f));
    // Level with the camera's own plane: the product with the view is 0, which counts as behind.
    OruLabelSubject beside = Human("Charlie", KvVector3(0.0f, 5.0f, 0.0f));
    beside.mHeadPosition = beside.mPosition;
    // From here each soldier is ahead of the camera and breaks just one rule, so an unexpected
    // name in the result tells which rule failed.
    OruLabelSubject down = Human("Dog", KvVector3(10.0f, 1.0f, 0.0f));
    down.mConditionRed = true;
    OruLabelSubject idle = Human("Easy", KvVector3(10.0f, 2.0f, 0.0f));
    idle.mActive = false;
    OruLabelSubject refugee = Human("Fox", KvVector3(10.0f, 3.0f, 0.0f));
    refugee.mRefugee = true;
    OruLabelSubject stranger = Human("George", KvVector3(10.0f, -1.0f, 0.0f));
    stranger.mCompany = 1;
    OruLabelSubject gone = Human("How", KvVector3(10.0f, -2.0f, 0.0f));
    gone.mGone = true;
    world.mSubjects = {ahead, behind, beside, down, idle, refugee, stranger, gone};
    const OruScreenLabels labels(world, mCamera, 640, 480);
    labels.Draw(true, false);
    // The head 0.15 m up at 10 m: above the centre, the name's 32 pixels centred on it, lifted by
    // the line and a ninety-sixth of the height.
    float projected[4] = {};
    mCamera.ProjectToScreen(KvVector3(10.0f, 0.0f, 1.85f), projected);
    // Half of four glyphs of 8 pixels is 16. The lift of 21 is the line's 16 and 480 / 96 = 5.
    const std::string at = "@" + std::to_string(static_cast<int>(projected[0] - 16.0f)) + "," +
                           std::to_string(static_cast<int>(projected[1] - 21.0f));
    EXPECT_EQ(Drawn(), std::vector<std::string>{"Able #FFA0C8FF " + at});

    mFonts.mTexts.clear();
    gKvDisplaySwitches.mDebugNames = 1;
    gKvDisplaySwitches.mCorpseLabels = 0;
    // The limit itself is already out of range: 500 m gets no name while 499 m does.
    OruLabelSubject edge = Human("Item", KvVector3(500.0f, 0.0f, 0.0f));
    OruLabelSubject near = Human("Jig", KvVector3(499.0f, 0.0f, 0.0f));
    near.mSecondaryName = KvString("Alpha 1");
    // The labels read the list through their reference to the world, so the same object draws the
    // new subjects. Only "Jig" may remain: the others are too far, fallen, behind or gone.
    world.mSubjects = {edge, near, down, behind, gone};
    labels.Draw(true, false);
    ASSERT_EQ(mFonts.mTexts.size(), 1u) << "no head labels while debugging names show";
    EXPECT_EQ(mFonts.mTexts[0].mText, "Jig(Alpha 1)");
    EXPECT_EQ(mFonts.mTexts[0].mArgb, OruScreenLabels::kDebugGreen);
    // The point is 2 m above the soldier's position, 0.3 m over his head. Unlike a name over a
    // head, the text starts there and is not centred.
    mCamera.ProjectToScreen(KvVector3(499.0f, 0.0f, 2.0f), projected);
    // Compared without a tolerance, because debugging names are placed on whole pixels.
    EXPECT_EQ(mFonts.mTexts[0].mX, static_cast<float>(static_cast<int>(projected[0])));
    EXPECT_EQ(mFonts.mTexts[0].mY, static_cast<float>(static_cast<int>(projected[1])));

    mFonts.mTexts.clear();
    gKvDisplaySwitches.mCorpseLabels = 1;
    labels.Draw(false, false);
    std::vector<std::string> texts;
    for (const TsRecordingFontMgr::Text& text : mFonts.mTexts) {
        texts.push_back(text.mText);
    }
    // The order is that of the subject list. Asking for corpses brings back only the fallen
    // soldier; the far, hidden and gone ones stay out.
    EXPECT_EQ(texts, (std::vector<std::string>{"Jig(Alpha 1)", "Dog's corpse"})) << "with the HUD hidden too";
}

// The readout lists each pass-through flag, or "SOLID", beside the material and the distance; a
// material number past the table shows nothing rather than reading past it.
TEST_F(OruScreenLabelsTest, TheSurfaceReadoutNamesItsFlagsAndAMaterialItKnows) {
    gKvDisplaySwitches.mTextureReadout = 1;
    // Flags 5 sets bits 0 and 2, hence "GUNSHOT" and "LOS" without "GRENADE". Material 26 is the
    // last of the 27 names and 27 the first number past them. 0xFFFFFFFF would be -1 if taken as
    // signed and so pass a check of the upper limit alone. An unknown material drops the flags and
    // the distance too.
    const struct {
        uint32_t flags;
        uint32_t material;
        std::vector<std::string> lines;
    } cases[] = {
        {0, 2, {"SOLID", "Concrete", "7.2"}},
        {5, 26, {"GUNSHOT", "LOS", "HeavyWood", "7.2"}},
        {2, 0, {"GRENADE", "None", "7.2"}},
        {0, 27, {}},
        {0, 0xFFFFFFFFu, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.material);
        mFonts.mNormalized.clear();
        TsLabelWorld world;
        // With IFF off, no target and the HUD hidden, the surface readout is the only source of
        // normalized texts.
        world.mIff = 0;
        world.mHasTarget = false;
        world.mSurfaceFlags = c.flags;
        world.mMaterial = c.material;
        OruScreenLabels(world, mCamera, 640, 480).Draw(false, false);
        std::vector<std::string> lines;
        for (const TsRecordingFontMgr::NormalizedText& text : mFonts.mNormalized) {
            lines.push_back(text.mText);
            EXPECT_EQ(text.mArgb, OruScreenLabels::kTargetOrange);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

} // namespace
