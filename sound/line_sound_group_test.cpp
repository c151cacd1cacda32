/*
 * Checks which pieces of a line sound, where and at what rate, for a listener moved about a river
 * laid along the x axis. Both tests add their line to the setup, move the listener and silence the
 * other ambience, then read the group's segments as well as what the device plays. The group is
 * fetched again from the sound manager each time, as a mission reset removes it.
 */
#include "sound/line_sound_group.h"

#include <gtest/gtest.h>

#include "sound/device/snd_effect.h"
#include "testsupport/sound/ambience_world.h"

namespace {

class LineSoundTest : public AmbienceTest {
protected:
    void SetUp() override {
        AmbienceTest::SetUp();
        // A river is heard from well beyond the pieces' reach.
        Named("river.wav", 0.5, 1000.0f);
    }
    void Line(std::vector<KvVector3> points) {
        SetupFileSoundEntry record = SoundAt("river.wav", points);
        record.mType = 1;
        mSetup.mSounds.Add(record);
    }
    // Stops the ambient sounds the manager holds, so that what Heard measures comes from the line
    // alone. It reaches only the sounds that exist by now, so it has to follow MoveListener.
    void HushLowAmbience() {
        for (const std::unique_ptr<OruSoundObject>& sound : mSound.GetAmbientSounds()) {
            sound->Stop(true);
        }
    }
};

TEST_F(LineSoundTest, TheOneOrTwoNearestPiecesSoundAtTheirPointNearestTheListener) {
    struct Sounding {
        int32_t segment;
        float x, y;
        uint32_t hertz;
    };
    struct Case {
        const char* label;
        bool oneSegment;
        KvVector3 listener;
        std::vector<Sounding> sounding;
    };
    // The listener stands 1 above the line, so 79 off gives 79 * 79 + 1 = 6242, inside
    // kAudibleSquared, and 80 off gives 6401, just outside. From x 150 pieces 0 and 2 tie at 50
    // along the line, and piece 0 is the one expected beside piece 1.
    const std::vector<Case> cases = {
        {"79 units off the second piece", false, {150, 79, 1}, {{1, 150, 0, 21050}}},
        {"80 units off: silent", false, {150, 80, 1}, {}},
        {"at a corner both pieces, kept 5 from it",
         false,
         {100, 10, 1},
         {{0, 95, 0, 22050}, {1, 105, 0, 21050}}},
        {"three at one distance: two of them", false, {150, 10, 1}, {{0, 95, 0, 22050}, {1, 150, 0, 21050}}},
        {"one piece, near its start: at the start", true, {3, 10, 1}, {{0, 0, 0, 22050}}},
        {"one piece, past its end: at the end", true, {104, 10, 1}, {{0, 100, 0, 22050}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The last case's line and its record both go, so that exactly one line is left to check.
        mSound.ResetMission(true);
        mSetup.mSounds.SetSize(0);
        if (c.oneSegment) {
            Line({{0, 0, 0}, {100, 0, 0}});
        } else {
            Line({{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {300, 0, 0}});
        }
        MoveListener(c.listener);
        HushLowAmbience();
        ASSERT_EQ(mSound.GetLineSounds().size(), 1u);
        const LineSoundGroup& line = *mSound.GetLineSounds().front();
        size_t playing = 0;
        for (int32_t i = 0; i < line.GetSegmentCount(); ++i) {
            const LineSoundSegment& segment = line.GetSegment(i);
            if (!segment.mSound) {
                continue;
            }
            ++playing;
            const auto want = std::find_if(c.sounding.begin(), c.sounding.end(),
                                           [i](const Sounding& s) { return s.segment == i; });
            // Stops the test on an unexpected piece, since want is dereferenced below.
            ASSERT_NE(want, c.sounding.end()) << "piece " << i << " sounds";
            EXPECT_TRUE(segment.mSound->IsPlaying());
            const KvVector3 at = segment.mSound->GetParams().mSourcePosition;
            EXPECT_NEAR(at.x, want->x, 1e-3f);
            EXPECT_NEAR(at.y, want->y, 1e-3f);
            EXPECT_EQ(static_cast<OruSoundObject*>(segment.mSound)->GetEffect()->GetVoice().mFrequency,
                      want->hertz);
        }
        // The loop only proves that each sounding piece is wanted; the count proves that no wanted
        // piece is missing.
        EXPECT_EQ(playing, c.sounding.size());
        if (c.sounding.empty()) {
            EXPECT_NEAR(Heard(0.1).left, 0.0, 1e-6);
        } else {
            EXPECT_GT(Heard(0.1).left, 1e-4) << "heard on the device";
        }
    }
}

TEST_F(LineSoundTest, ALineKeepsAtMostFortyPiecesAndGoesSilentAtAMissionReset) {
    std::vector<KvVector3> points;
    // 45 points make 44 pieces, four more than the group holds.
    for (int i = 0; i < 45; ++i) {
        points.push_back({static_cast<float>(i) * 10.0f, 0, 0});
    }
    Line(points);
    MoveListener({5, 3, 1});
    HushLowAmbience();
    ASSERT_EQ(mSound.GetLineSounds().size(), 1u);
    EXPECT_EQ(mSound.GetLineSounds().front()->GetSegmentCount(), LineSoundGroup::kMaxSegments);
    EXPECT_EQ(mSound.GetLineSounds().front()->GetEndMargin(), 5.0f);
    // At x 5 the listener is beside piece 0, and piece 1 begins 5 further on; of the forty pieces
    // kept, two hold a sound.
    EXPECT_EQ(mSound.Get3DSounds().size(), 2u);
    EXPECT_GT(Heard(0.1).left, 1e-4);

    mSound.ResetMission(true);
    EXPECT_TRUE(mSound.GetLineSounds().empty());
    EXPECT_TRUE(mSound.Get3DSounds().empty()) << "each piece's sound given back";
    EXPECT_NEAR(Heard(0.1).left, 0.0, 1e-6);
}

} // namespace
