/*
 * Tests how a room graph carries sound through rooms and doorways: the level heard at a distance,
 * a factor derived from that level, and the gain given to a playing sound. Most tests lay rooms in
 * a row, put a door, glass or nothing in each doorway, build the graph and query it between two
 * points. Costs are in hundredths of a decibel and add up along the way. Hearing counts both
 * distance and obstacles, while the occlusion gain counts obstacles alone. The graph also reacts
 * to the fake sound manager, though these tests never pass it in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/world/fake_portal_controllers.h"
#include "testsupport/world/room_grid.h"
#include "world/sound/room_graph.h"

namespace {

// The tests' other points in a row use the same 1.1, so distances between them come from x and y
// alone.
constexpr float kPropagationDoorZ = 1.1f;

KvEffectParams PropagationParams(float reference, float maxDistance) {
    KvEffectParams params;
    params.mReferenceDistance = reference;
    params.mMaxDistance = maxDistance;
    return params;
}

// Rooms in a row, 8 wide, with a door or glass in each doorway as asked.
struct PropagationRow {
    enum class Stands { kNothing, kClosedDoor, kOpenDoor, kGlass };

    // One more room than doorways is made, and doorway i joins rooms i and i + 1. Entries of
    // screened are room numbers.
    explicit PropagationRow(const std::vector<Stands>& doorways, std::vector<int> screened = {})
        : grid(static_cast<int>(doorways.size()) + 1, 1, 8.0f, std::move(screened)) {
        for (size_t i = 0; i < doorways.size(); ++i) {
            KvSimPortal* portal =
                grid.Doorway(grid.Room(static_cast<int>(i)), grid.Room(static_cast<int>(i) + 1));
            KvSimController* controller = nullptr;
            switch (doorways[i]) {
            case Stands::kClosedDoor:
                controller = controllers.MakeDoor(false);
                break;
            case Stands::kOpenDoor:
                controller = controllers.MakeDoor(true);
                break;
            case Stands::kGlass:
                controller = controllers.MakeGlass(false);
                break;
            case Stands::kNothing:
                break;
            }
            // An empty doorway adds nothing to standing, so its index counts controllers, not
            // doorways: with {kNothing, kClosedDoor} the door in the second doorway is
            // standing[0].
            if (controller) {
                portal->AttachController(controller);
                standing.push_back(controller);
            }
        }
        // Built last, so that the graph starts from a scene whose portals already have their
        // controllers.
        graph.Build(grid.Scene());
    }
    // On the line through every doorway's centre.
    KvVector3 Point(int room, float dx) const { return grid.At(room, 0, dx, 4.0f, kPropagationDoorZ); }

    // Declared before the grid so that it is destroyed after it: the portals hold pointers to
    // these controllers.
    TsPortalControllers controllers;
    TsFakeSoundMgr sound;
    TsRoomGrid grid;
    std::vector<KvSimController*> standing;
    KvRoomGraph graph;
};

using Stands = PropagationRow::Stands;

// HearingLevel returns true when the sound is out of range, so level is read only after a false
// result. The factor 0.011764706 is 1/85: a cost of 0 gives 100 and a cost of 8500 gives 0.
TEST(SoundHearing, LevelsWithinARoomAndAcrossADoorBothWays) {
    PropagationRow row({Stands::kClosedDoor}, {0});
    KvEffectParams params = PropagationParams(2.0f, 100.0f);
    float level = -1.0f;
    // 5 apart on a clear line: 795 is the integer part of 2000 log10 2.5.
    ASSERT_FALSE(row.graph.HearingLevel(row.grid.Room(0), row.grid.At(0, 0, 1.0f, 7.0f, 1.1f),
                                        row.grid.Room(0), row.grid.At(0, 0, 6.0f, 7.0f, 1.1f), params,
                                        level));
    EXPECT_NEAR(level, 100.0f - 795.0f * 0.011764706f, 1e-4f);
    // Through the screen in room 0.
    ASSERT_FALSE(row.graph.HearingLevel(row.grid.Room(0), row.grid.At(0, 0, 1.0f, 4.0f, 1.1f),
                                        row.grid.Room(0), row.grid.At(0, 0, 6.0f, 4.0f, 1.1f), params,
                                        level));
    // The same 5 apart, but on the centre line the screen adds 300 to the 795.
    EXPECT_NEAR(level, 100.0f - 1095.0f * 0.011764706f, 1e-4f);
    ASSERT_FALSE(row.graph.HearingLevel(row.grid.Room(0), row.Point(0, 1.0f), row.grid.Room(0),
                                        row.Point(0, 2.5f), params, level));
    EXPECT_EQ(level, 100.0f) << "within the reference distance";

    // 6 apart with a closed door between: 954 for the distance, 2400 for the door, either way.
    const float expected = 100.0f - (954.0f + 2400.0f) * 0.011764706f;
    ASSERT_FALSE(row.graph.HearingLevel(row.grid.Room(1), row.Point(1, 4.0f), row.grid.Room(0),
                                        row.Point(0, 6.0f), params, level));
    EXPECT_NEAR(level, expected, 0.02f);
    ASSERT_FALSE(row.graph.HearingLevel(row.grid.Room(0), row.Point(0, 6.0f), row.grid.Room(1),
                                        row.Point(1, 4.0f), params, level));
    EXPECT_NEAR(level, expected, 0.02f) << "the screen stands off the line";

    // The points are 16 apart, past the maximum of 15.
    EXPECT_TRUE(row.graph.HearingLevel(row.grid.Room(0), row.Point(0, 0.0f), row.grid.Room(1),
                                       row.Point(1, 8.0f), PropagationParams(2.0f, 15.0f), level));
    // A room the graph was not built from counts as out of range, even with the points only 8
    // apart.
    KvSimRoom stranger;
    EXPECT_TRUE(row.graph.HearingLevel(&stranger, row.Point(0, 4.0f), row.grid.Room(1), row.Point(1, 4.0f),
                                       params, level));
}

TEST(SoundHearing, RoomsWithoutARouteAreOutOfRange) {
    TsRoomGrid apart(1, 2, 8.0f, {}, false);
    KvRoomGraph graph;
    graph.Build(apart.Scene());
    float level = -1.0f;
    // The points are only 2 apart across the shared wall, so distance cannot be the cause: without
    // a doorway there is no route, and the factor below is 0 as well.
    EXPECT_TRUE(graph.HearingLevel(apart.Room(0, 0), apart.At(0, 0, 4, 7, 1), apart.Room(0, 1),
                                   apart.At(0, 1, 4, 1, 1), PropagationParams(2.0f, 100.0f), level));
    EXPECT_EQ(graph.AwarenessSoundFactor(apart.Room(0, 0), apart.At(0, 0, 4, 7, 1), apart.Room(0, 1),
                                         apart.At(0, 1, 4, 1, 1)),
              0.0f);
}

TEST(SoundHearing, AwarenessFactorFollowsTheLevel) {
    PropagationRow row({Stands::kNothing, Stands::kNothing});
    const float factor =
        row.graph.AwarenessSoundFactor(row.grid.Room(0), row.grid.At(0, 0, 1.0f, 7.0f, 1.1f),
                                       row.grid.Room(0), row.grid.At(0, 0, 6.0f, 7.0f, 1.1f));
    // The level is 100 - 9.353 = 90.647, so the factor is 10^-2.266, about 0.0054. The 795 shows
    // that the factor is worked out with a reference distance of 2.
    EXPECT_NEAR(factor, std::pow(10.0f, -0.025f * (100.0f - 795.0f * 0.011764706f)), 1e-6f);
    // From x 0.5 to x 23.5 is 23 apart with nothing in the doorways, so the cut-off alone gives
    // the 0.
    EXPECT_EQ(row.graph.AwarenessSoundFactor(row.grid.Room(0), row.Point(0, 0.5f), row.grid.Room(2),
                                             row.Point(2, 7.5f)),
              0.0f)
        << "beyond 20";
}

// The gain is 10^(-cost / 4000). A closed door costs 2400, giving 10^-0.6, and glass 800, giving
// 10^-0.2. Three doors and glass make exactly 8000, so 0.01; four doors make 9600, so 0.
TEST(SoundOcclusion, GainFromWhatStandsBetween) {
    struct Case {
        std::vector<Stands> doorways;
        float gain;
    };
    const Case cases[] = {
        {{Stands::kClosedDoor}, std::pow(10.0f, -0.6f)},
        {{Stands::kOpenDoor}, 1.0f},
        {{Stands::kGlass}, std::pow(10.0f, -0.2f)},
        {{Stands::kNothing, Stands::kNothing}, 1.0f},
        // 8000 is still heard; above it the sound stays on at no gain.
        {{Stands::kClosedDoor, Stands::kClosedDoor, Stands::kClosedDoor, Stands::kGlass}, 0.01f},
        {{Stands::kClosedDoor, Stands::kClosedDoor, Stands::kClosedDoor, Stands::kClosedDoor}, 0.0f},
    };
    for (const Case& c : cases) {
        PropagationRow row(c.doorways);
        const int last = static_cast<int>(c.doorways.size());
        TsFakeSoundObject sound;
        // The longest row puts source and listener 32 apart, inside the reference distance of 40,
        // which leaves the obstacles as the only cost.
        sound.mParams = PropagationParams(40.0f, 100.0f);
        sound.mParams.mSourcePosition = row.Point(0, 4.0f);
        sound.mParams.mSourceRoomId = row.grid.Room(0)->mId;
        row.graph.UpdateSoundOcclusion(sound, false, {row.grid.Room(last), row.Point(last, 4.0f), nullptr});
        EXPECT_FALSE(sound.mOff) << c.doorways.size();
        EXPECT_NEAR(sound.mParams.mGain, c.gain, 1e-5f) << c.doorways.size();
        EXPECT_EQ(sound.mParams.mSecondOutput, 0.0f);
        // The search wrote its route both ways.
        EXPECT_EQ(row.graph.GetPair(last, 0)->mRoute.size(), static_cast<size_t>(last + 1));
    }
}

TEST(SoundOcclusion, ListenerAndSourceCases) {
    PropagationRow row({Stands::kClosedDoor});
    const KvSoundListener listener{row.grid.Room(0), row.Point(0, 7.0f), row.standing[0]};
    auto occlude = [&](const KvVector3& source, uint16_t roomId, const KvSoundListener& who,
                       float maxDistance = 100.0f) {
        TsFakeSoundObject sound;
        sound.mParams = PropagationParams(2.0f, maxDistance);
        sound.mParams.mSourcePosition = source;
        sound.mParams.mSourceRoomId = roomId;
        // No real gain is negative, so a gain checked later must have been written by the update.
        sound.mParams.mGain = -1.0f;
        row.graph.UpdateSoundOcclusion(sound, true, who);
        return sound;
    };
    const uint16_t room1 = row.grid.Room(1)->mId;

    EXPECT_NEAR(occlude(row.Point(1, 4.0f), room1, listener).mParams.mGain, std::pow(10.0f, -0.6f), 1e-5f);
    // 2 away beyond the door but inside the listener room's bounds: heard as in the same room.
    EXPECT_EQ(occlude(row.Point(1, 1.0f), room1, listener).mParams.mGain, 1.0f);
    EXPECT_EQ(occlude(row.Point(0, 7.2f), row.grid.Room(0)->mId, listener).mParams.mGain, 1.0f);

    TsFakeSoundObject own;
    own.mParams.mSourcePosition = row.Point(1, 4.0f);
    own.mParams.mSourceRoomId = room1;
    // The owner matches the controller in the listener, and that alone lifts the gain to 1: the
    // same source without an owner got 10^-0.6 through the closed door above.
    own.mParams.mOwner = row.standing[0];
    own.mParams.mGain = -1.0f;
    row.graph.UpdateSoundOcclusion(own, false, listener);
    EXPECT_EQ(own.mParams.mGain, 1.0f) << "the listener's own sound";
    EXPECT_FALSE(own.mOff);

    // A listener in no room turns the sound off, unlike too much occlusion, which only takes the
    // gain to 0.
    EXPECT_TRUE(occlude(row.Point(1, 4.0f), room1, {nullptr, row.Point(0, 7.0f), nullptr}).mOff);
    // Source and listener are exactly 5 apart, at x 12 and x 7, so a maximum of 5 is already out
    // of range.
    EXPECT_TRUE(occlude(row.Point(1, 4.0f), room1, listener, 5.0f).mOff);

    // A source in no room is worked out from the listener's side, through 1200 at least.
    const TsFakeSoundObject lost = occlude(row.Point(0, 1.0f), kSoundRoomNotLookedUp, listener);
    // The failed lookup is stored in the sound's own parameters, replacing the not-looked-up mark.
    EXPECT_EQ(lost.mParams.mSourceRoomId, kSoundRoomNone) << "no floor of the scene lies under the point";
    // 1200 / 4000 gives the exponent of -0.3.
    EXPECT_NEAR(lost.mParams.mGain, std::pow(10.0f, -0.3f), 1e-5f);

    // Keep this last: row is shared by all the calls, and once detached the manager's position
    // counts instead of the listener passed in, which is still in room 0.
    row.sound.mDetached = true;
    row.sound.mListenerPosition = row.Point(0, 7.0f);
    EXPECT_TRUE(occlude(row.Point(1, 4.0f), room1, listener).mOff)
        << "a free camera where no floor lies under it";
}

TEST(SoundOcclusion, AnOpenedDoorLetsTheSoundThrough) {
    PropagationRow row({Stands::kNothing, Stands::kClosedDoor});
    TsFakeSoundObject sound;
    sound.mParams = PropagationParams(kRoomGraphBuildReference, 100.0f);
    sound.mParams.mSourcePosition = row.Point(0, 4.0f);
    sound.mParams.mSourceRoomId = row.grid.Room(0)->mId;
    const KvSoundListener listener{row.grid.Room(2), row.Point(2, 4.0f), nullptr};
    row.graph.UpdateSoundOcclusion(sound, false, listener);
    EXPECT_NEAR(sound.mParams.mGain, std::pow(10.0f, -0.6f), 1e-5f);

    // The test does not open the controller itself; the change reaches the graph through this
    // call, and takes effect in an Update past its time of 3.0. The manager is then asked once to
    // refresh.
    row.graph.ScheduleDoorChange(row.standing[0], true, 3.0f);
    row.graph.Update(3.5f);
    EXPECT_EQ(row.sound.mRefreshCount, 1);
    row.graph.UpdateSoundOcclusion(sound, false, listener);
    // Hearing charges 50 for the open door, as checked below, but the occlusion gain is exactly 1.
    EXPECT_EQ(sound.mParams.mGain, 1.0f);
    float level = 0.0f;
    ASSERT_FALSE(row.graph.HearingLevel(row.grid.Room(0), row.Point(0, 4.0f), row.grid.Room(2),
                                        row.Point(2, 4.0f),
                                        PropagationParams(kRoomGraphBuildReference, 100.0f), level));
    // 408 is the integer part of 2000 log10 1.6, for 16 apart over a build reference of 10.
    EXPECT_NEAR(level, 100.0f - (408.0f + 50.0f) * 0.011764706f, 0.02f)
        << "hearing takes the door's new cost";
}

} // namespace
