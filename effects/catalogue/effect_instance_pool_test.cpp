/*
 * Runs a table of removals and appends on five instances of a live list, then checks the walk
 * order, tail, count, membership and both links against the expected string.
 */
#include "effects/catalogue/effect_instance_pool.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Appends a to e, then removes and appends by letter ('-c' removes c, '+c' appends it again);
// the list is then read oldest first, and each instance's links agree with it.
TEST(EffectLiveList, RemovingAnywhereKeepsTheOthersInTheirOrder) {
    const struct {
        std::vector<std::string> mSteps;
        std::string mOrder;
    } cases[] = {
        {{}, "abcde"},
        {{"-a"}, "bcde"},
        {{"-e"}, "abcd"},
        {{"-c"}, "abde"},
        {{"-c", "-c"}, "abde"},
        {{"-c", "+c"}, "abdec"},
        {{"-a", "-b", "-c", "-d", "-e"}, ""},
        {{"-a", "-b", "-c", "-d", "-e", "+d"}, "d"},
        {{"-e", "+e", "-a", "+a"}, "bcdea"},
    };
    for (const auto& c : cases) {
        EffectInstance objects[5];
        EffectLiveList live;
        for (EffectInstance& object : objects) {
            live.Append(&object);
        }
        // Joins the steps, so a failure names the case it came from.
        std::string trace;
        for (const std::string& step : c.mSteps) {
            trace += step + " ";
            // The letter picks the instance: "-c" gives 'c' - 'a' = 2, so it works on objects[2].
            EffectInstance* object = &objects[step[1] - 'a'];
            if (step[0] == '-') {
                // The "-c", "-c" case removes an instance that is already off the list and expects
                // "abde" to stay as it was.
                live.Remove(object);
            } else {
                live.Append(object);
            }
        }
        SCOPED_TRACE(trace);
        std::string order;
        const EffectInstance* previous = nullptr;
        for (const EffectInstance* at = live.Begin(); at; at = at->mNextLive) {
            order += static_cast<char>('a' + (at - objects));
            EXPECT_EQ(at->mPreviousLive, previous);
            previous = at;
        }
        EXPECT_EQ(order, c.mOrder);
        // After the walk this is the last instance visited, or null for an emptied list.
        EXPECT_EQ(live.GetTail(), previous);
        EXPECT_EQ(live.GetCount(), static_cast<int32_t>(c.mOrder.size()));
        for (const EffectInstance& object : objects) {
            const bool listed =
                c.mOrder.find(static_cast<char>('a' + (&object - objects))) != std::string::npos;
            EXPECT_EQ(live.Contains(&object), listed);
            if (!listed) {
                // Off the list, both links must be null.
                EXPECT_EQ(object.mNextLive, nullptr);
                EXPECT_EQ(object.mPreviousLive, nullptr);
            }
        }
    }
}

} // namespace
