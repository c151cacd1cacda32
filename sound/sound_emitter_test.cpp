/*
 * Checks what a mission's sound records turn into and how the placed sounds behave afterwards.
 * Records go into the setup, the first listener move builds the sounds, and the tests look them up
 * again through the manager's ambient list, where emitters and plain point sounds stand side by
 * side. A dynamic_cast tells the two apart. Later tests cover the emitter's timing, the rejection
 * of broken coordinates, and finding a sound by its position to move or remove it.
 */
#include "sound/sound_emitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testsupport/sound/ambience_world.h"

namespace {

class MissionSoundTest : public AmbienceTest {
protected:
    void SetUp() override {
        AmbienceTest::SetUp();
        Named("crow.wav", 0.5);
    }
    // Point i stands at x = i and y = 2, so a test can read a point's index back from its x. The
    // list is emptied first to make the count exact.
    static SetupFileSoundEntry Record(const char* file, int32_t type, int32_t points, float minPeriod,
                                      float maxPeriod) {
        SetupFileSoundEntry record;
        record.mFile = KvFileName(file);
        record.mType = type;
        record.mMinPeriod = minPeriod;
        record.mMaxPeriod = maxPeriod;
        record.mPoints.clear();
        for (int32_t i = 0; i < points; ++i) {
            record.mPoints.push_back({{static_cast<float>(i), 2.0f, 0.0f}, 0});
        }
        return record;
    }
    // The placed sounds the records made, without the low loop.
    std::vector<OruSoundObject*> Placed() {
        std::vector<OruSoundObject*> placed;
        for (const std::unique_ptr<OruSoundObject>& sound : mSound.GetAmbientSounds()) {
            if (std::string(sound->GetName()) == "Low_Amb1.wav") {
                sound->Stop(true);
            } else {
                placed.push_back(sound.get());
            }
        }
        return placed;
    }
};

TEST_F(MissionSoundTest, EachRecordBecomesTheSoundItsKindAndPointsAskFor) {
    struct Case {
        // A case expects either an emitter, with the sizes of its two sets, or -1 for none. An
        // emitter with 0 points is still an emitter, as the paired record with one point shows.
        const char* label;
        const char* file;
        int32_t type;
        int32_t points;
        float minPeriod, maxPeriod;
        size_t placed;
        int32_t first, second; // emitter sets; -1: a plain point sound
        bool playsAtOnce;
        size_t rainPoints, randomAmbiences;
        // A plain point sound on the timer is first heard within its interval, never before the
        // timer's shortest wait.
        bool onTimer = false;
    };
    // One point with equal periods loops at once, while periods of 2 and 8 put it on a timer.
    // Several points, or type 2, make an emitter, which is silent at first because it has to wait.
    // Rain and thunder names place nothing here and are counted in their own columns.
    const Case cases[] = {
        {"one point: a point sound", "crow.wav", 0, 1, 5, 5, 1, -1, -1, true, 0, 0},
        {"three points: an emitter", "crow.wav", 0, 3, 5, 5, 1, 3, 0, false, 0, 0},
        {"twelve points: ten of them", "crow.wav", 0, 12, 5, 5, 1, 10, 0, false, 0, 0},
        {"paired, five points", "crow.wav", 2, 5, 5, 5, 1, 2, 2, false, 0, 0},
        {"paired, one point", "crow.wav", 2, 1, 5, 5, 1, 0, 0, false, 0, 0},
        {"a line of one point", "crow.wav", 1, 1, 5, 5, 0, -1, -1, false, 0, 0},
        {"2 and 8: on the timer", "crow.wav", 0, 1, 2, 8, 1, -1, -1, false, 0, 0, true},
        {"no points: nothing", "crow.wav", 0, 0, 5, 5, 0, -1, -1, false, 0, 0},
        {"a line without points", "crow.wav", 1, 0, 5, 5, 0, -1, -1, false, 0, 0},
        {"rain tag before thunder", "rain_tag_thunder_wood", 0, 1, 0, 0, 0, -1, -1, false, 1, 0},
        {"thunder", "thunder.wav", 0, 1, 9, 9, 0, -1, -1, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The reset clears the sounds of the case before and emptying the setup clears its record,
        // so the next listener move builds this case alone.
        mSound.ResetMission(true);
        mSetup.mSounds.SetSize(0);
        mSetup.mSounds.Add(Record(c.file, c.type, c.points, c.minPeriod, c.maxPeriod));
        MoveListener({0, 0, 1});
        ASSERT_TRUE(mSound.IsLowAmbienceStarted());
        const std::vector<OruSoundObject*> placed = Placed();
        ASSERT_EQ(placed.size(), c.placed);
        EXPECT_EQ(mSound.GetRain().GetPoints().size(), c.rainPoints);
        EXPECT_EQ(mSound.GetRandomAmbiences().size(), c.randomAmbiences);
        // The size already matched, so an empty list is what this case asked for and there is no
        // sound to look into.
        if (placed.empty()) {
            continue;
        }
        auto* emitter = dynamic_cast<OruSoundEmitter*>(placed.front());
        EXPECT_EQ(emitter != nullptr, c.first >= 0);
        EXPECT_EQ(placed.front()->IsPlaying(), c.playsAtOnce);
        if (c.playsAtOnce) {
            EXPECT_EQ(placed.front()->GetLoops(), -1) << "equal periods loop for ever";
        }
        if (c.onTimer) {
            float heardAt = 0.0f;
            // Zero stands for not heard yet, which works because t starts at 0.1. Nine seconds go
            // past the longest period of 8.
            for (float t = 0.1f; t < 9.0f && heardAt == 0.0f; t += 0.1f) {
                mSound.Step(0.1f);
                heardAt = placed.front()->IsPlaying() ? t : 0.0f;
            }
            // Half a step is allowed below the shortest wait, and a step and a half above the
            // longest, since time is added up in tenths and seen only after a step.
            EXPECT_GE(heardAt, OruSoundObject::kShortestTimerInterval - 0.05f);
            EXPECT_LE(heardAt, c.maxPeriod + 0.15f);
            EXPECT_EQ(placed.front()->GetLoops(), 0) << "once each time the timer runs out";
        }
        if (!emitter) {
            continue;
        }
        EXPECT_EQ(emitter->GetFirstCount(), c.first);
        EXPECT_EQ(emitter->GetSecondCount(), c.second);
        if (c.type == 2) {
            for (int32_t i = 0; i < c.first; ++i) {
                // With five paired points the first set holds x = 0 and 2, the second 1 and 3, and
                // the point at 4 has no partner.
                EXPECT_EQ(emitter->GetFirstPoint(i).x, static_cast<float>(2 * i)) << "even points first";
                EXPECT_EQ(emitter->GetSecondPoint(i).x, static_cast<float>(2 * i + 1)) << "odd points second";
            }
        } else {
            for (int32_t i = 0; i < c.first; ++i) {
                EXPECT_EQ(emitter->GetFirstPoint(i).x, static_cast<float>(i));
            }
        }
    }
}

TEST_F(MissionSoundTest, APointThatIsNotANumberSkipsItsRecord) {
    SetupFileSoundEntry record = Record("crow.wav", 0, 3, 5, 5);
    // One bad coordinate among three points is enough to drop the whole record; its two good
    // points are not kept.
    record.mPoints[1].mPos.y = std::numeric_limits<float>::quiet_NaN();
    mSetup.mSounds.Add(record);
    record = Record("crow.wav", 0, 1, 5, 5);
    // Infinity is turned away like NaN, here in a record that would otherwise become a plain point
    // sound.
    record.mPoints[0].mPos.z = std::numeric_limits<float>::infinity();
    mSetup.mSounds.Add(record);
    MoveListener({0, 0, 1});
    EXPECT_TRUE(Placed().empty());
    EXPECT_TRUE(mLog.Contains("SOUND: crow.wav has a point that is not a number; nothing plays"));
}

// Periods of 1 s still wait the emitter's shortest interval, then it is heard at one of its points.
TEST_F(MissionSoundTest, AnEmitterWaitsThreeSecondsThenPlaysAtOneOfItsPoints) {
    SetupFileSoundEntry record = Record("crow.wav", 0, 3, 1.0f, 1.0f);
    mSetup.mSounds.Add(record);
    MoveListener({0, 0, 1});
    const std::vector<OruSoundObject*> placed = Placed();
    ASSERT_EQ(placed.size(), 1u);
    auto* emitter = dynamic_cast<OruSoundEmitter*>(placed.front());
    ASSERT_NE(emitter, nullptr);
    EXPECT_NEAR(Heard(0.05).left, 0.0, 1e-6);

    const float step = 0.05f;
    float heardAt = -1.0f;
    // 120 steps of 0.05 are 6 seconds, twice the shortest interval, so an emitter that never plays
    // ends the loop with heardAt still at -1.
    for (int i = 1; i <= 120 && heardAt < 0.0f; ++i) {
        mSound.Step(step);
        if (Heard(step).left > 1e-4) {
            heardAt = static_cast<float>(i) * step;
        }
    }
    // The extra step is the first update, which draws the wait without counting it down. The
    // tolerance takes up rounding in the repeated subtraction.
    EXPECT_NEAR(heardAt, 3.0f + step, step * 1.5f);
    const KvVector3 at = emitter->GetCurrentPoint();
    bool oneOfItsPoints = false;
    for (int32_t i = 0; i < emitter->GetFirstCount(); ++i) {
        // The check on y matters: before the first play the current point is all zeros, and its x
        // would match point 0.
        oneOfItsPoints = oneOfItsPoints || (emitter->GetFirstPoint(i).x == at.x && at.y == 2.0f);
    }
    EXPECT_TRUE(oneOfItsPoints);
    // The position handed to the sound's parameters must be the chosen point too, not just the
    // emitter's own record of it.
    EXPECT_EQ(emitter->GetParams().mSourcePosition.x, at.x);

    mSound.ResetMission(true);
    EXPECT_TRUE(mSound.GetAmbientSounds().empty());
    EXPECT_NEAR(Heard(0.1).left, 0.0, 1e-6);
}

TEST_F(MissionSoundTest, PlacedSoundsAreFoundAgainByWhereTheyStand) {
    // Single points with equal periods make plain point sounds, so each has one fixed position to
    // be found by.
    SetupFileSoundEntry first = Record("crow.wav", 0, 1, 5, 5);
    first.mPoints[0].mPos = {10, 20, 1};
    SetupFileSoundEntry second = first;
    second.mPoints[0].mPos = {30, 20, 1};
    mSetup.mSounds.Add(first);
    mSetup.mSounds.Add(second);
    MoveListener({0, 0, 1});
    ASSERT_EQ(Placed().size(), 2u);

    SetupFileSoundEntry elsewhere = first;
    // Off by 0.00001 in height, which is already too far to match, while the 0.0000005 used
    // further down still counts as the same place.
    elsewhere.mPoints[0].mPos = {10, 20, 1.00001f};
    mSound.RemoveMissionSound(&elsewhere);
    mSound.MoveMissionSound({30, 20, 1.00001f}, {0, 0, 0});
    // A null record is accepted and removes nothing.
    mSound.RemoveMissionSound(nullptr);
    std::vector<OruSoundObject*> placed = Placed();
    ASSERT_EQ(placed.size(), 2u) << "nothing matched";
    EXPECT_EQ(placed[1]->GetParams().mSourcePosition.x, 30.0f);

    mSound.MoveMissionSound({30, 20, 1.0000005f}, {50, 60, 2});
    placed = Placed();
    EXPECT_EQ(placed[1]->GetParams().mSourcePosition.x, 50.0f);
    // The old room no longer holds after a move, so it is marked as not looked up rather than
    // kept.
    EXPECT_EQ(placed[1]->GetParams().mSourceRoomId, kSoundRoomNotLookedUp);
    // The first sound was never moved, so its record still matches it; the moved one now stands at
    // x = 50 and has to survive.
    mSound.RemoveMissionSound(&first);
    placed = Placed();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]->GetParams().mSourcePosition.x, 50.0f) << "the other one is left";
}

} // namespace
