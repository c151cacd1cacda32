/*
 * Runs the same 20 s wait through each kind of unit, and through a voice behavior given just a
 * sound file, by stepping game time 50 ms at a time and noting when done is set.
 */
#include "ai/behaviors/delay_behavior.h"

#include <gtest/gtest.h>

#include <functional>

#include "ai/behaviors/team_voice_behavior.h"
#include "testsupport/ai/ai_team_test_fixture.h"

namespace {

class DelayBehaviorTest : public AITeamTest {};

// A wait of 20 s started at 100 ends at the first update past 120, whichever unit runs it; its
// first update only notes the start.
TEST_F(DelayBehaviorTest, AWaitEndsAtTheFirstUpdatePastItsDuration) {
    struct Case {
        const char* name;
        std::function<AIBehavior*()> make;
        std::function<void(AIBehavior&, uint8_t*)> update;
    };
    AIBehavior* push = nullptr;
    const Case cases[] = {
        {"fire team", [] { return new DelayBehavior(20.0f); },
         [&](AIBehavior& b, uint8_t* done) { b.UpdateFireTeam(mTeam, done, &push); }},
        {"soldier", [] { return new DelayBehavior(20.0f); },
         [&](AIBehavior& b, uint8_t* done) { b.UpdateSoldier(nullptr, done, &push); }},
        {"vehicle", [] { return new DelayBehavior(20.0f); },
         [&](AIBehavior& b, uint8_t* done) { b.UpdateVehicle(nullptr, done, &push); }},
        {"voice",
         [] {
             auto* voice = new TeamVoiceBehavior();
             voice->mSoundFile = KvFileName("guard_call.wav");
             return voice;
         },
         [&](AIBehavior& b, uint8_t* done) { b.UpdateFireTeam(mTeam, done, &push); }},
    };
    Advance(100000);
    for (const Case& c : cases) {
        std::unique_ptr<AIBehavior> wait(c.make());
        const float start = Now();
        uint8_t done = 0;
        c.update(*wait, &done);
        EXPECT_EQ(done, 0) << c.name;
        // Holds the time of the last update that left the wait running. With 50 ms steps the wait
        // should last through 20.00 s and end near 20.05 s, so the two checks below pin the end to
        // one step.
        float before = Now();
        // The 30 s limit keeps a wait that does not end from looping forever; the check on before
        // then fails.
        while (!done && Now() < start + 30.0f) {
            before = Now();
            Advance(50);
            c.update(*wait, &done);
        }
        EXPECT_GT(Now() - start, 20.0f) << c.name;
        EXPECT_LE(before - start, 20.0f) << c.name << ": ended at the first update past 20 s";
        EXPECT_EQ(push, nullptr);
    }
}

} // namespace
