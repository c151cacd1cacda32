#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/display_mgr.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/managers/game_state_view.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "render/device/gl_renderer.h"
#include "scene/world/world_camera.h"
#include "simulation/simulation_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/sample_picture.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace play_missions_test {
namespace {

// The lines of the log a player's start of a sample mission must not hold. The count of the
// opposing force's numbered files probes one name past the last, and that probe's line is the
// file data's own.
const char* const kFaultLines[] = {
    "could not find file",
    "Not enough insertion zones!",
    "Could not figure out who to observe",
    "controller not a SimHuman",
    "I'M STUCK",
    "level not found for",
    "this move command was invalid",
    "is out of range, dropped",
    "out of range, dropped",
};

std::string FaultLines(const std::string& log) {
    std::istringstream lines(log);
    std::string line;
    std::string faults;
    while (std::getline(lines, line)) {
        if (line.find("could not find file opposing_force_") != std::string::npos) {
            continue;
        }
        for (const char* fault : kFaultLines) {
            if (line.find(fault) != std::string::npos) {
                faults += line + "\n";
                break;
            }
        }
    }
    return faults;
}

// Sets (or, for a null value, clears) an environment variable for the test's span, and puts the
// old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : mName(name) {
        if (const char* old = std::getenv(name)) {
            mOld = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (mOld) {
            setenv(mName.c_str(), mOld->c_str(), 1);
        } else {
            unsetenv(mName.c_str());
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string mName;
    std::optional<std::string> mOld;
};

// No display to open a window on: the game draws off-screen in a context of its own.
struct ScopedNoDisplay {
    ScopedVariable mDisplay{"DISPLAY", nullptr};
    ScopedVariable mWayland{"WAYLAND_DISPLAY", nullptr};
    ScopedVariable mDriver{"SDL_VIDEODRIVER", nullptr};
};

class PlaySampleMissionsGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
    }
    void Frames(int count, uint32_t stepMs) {
        for (int i = 0; i < count; ++i) {
            mClock.AdvanceMs(stepMs);
            gOruGameMgr->Update();
        }
    }
    // Frames until the mission runs with the player's soldier in hand; false after `limit`.
    bool FramesUntilPlaying(int limit) {
        for (int i = 0; i < limit; ++i) {
            Frames(1, 33);
            if (gKvGameStateView->IsInMission() && gOruStateMgr->GetControlledObjectId() != 0xFFFFFFFFu &&
                gOruSimulationMgr->IsMissionStarted()) {
                return true;
            }
        }
        return false;
    }
    static SimHuman* Soldier(const char* name) {
        for (int32_t id = 0; id < 256; ++id) {
            auto* human = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
            if (human && human->KvSimController::mName == KvString(name)) {
                return human;
            }
        }
        return nullptr;
    }
};

TsRgb PixelAt(const KvGLRenderer& renderer, int x, int y) {
    const uint32_t p = renderer.ReadPresentedPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>(p & 0xFF)};
}

// The share of pixels in [x0, x1) x [y0, y1), every fourth one, that pass `test`.
template <typename Test>
float Share(const KvGLRenderer& renderer, int x0, int y0, int x1, int y1, Test test) {
    int passed = 0;
    int total = 0;
    for (int y = y0; y < y1; y += 4) {
        for (int x = x0; x < x1; x += 4) {
            ++total;
            passed += test(PixelAt(renderer, x, y)) ? 1 : 0;
        }
    }
    return total ? static_cast<float>(passed) / static_cast<float>(total) : 0.0f;
}

// The training yard as a player starts it: from the first frame the camera is the eye of his
// soldier, the TOE's team leader, in the court's gathering ground; the sky fills the top of the
// picture, the court's ground its bottom, and the instructor and the recruit, who stand before
// him, are drawn where they stand.
TEST_F(PlaySampleMissionsGameTest, TheTrainingYardIsSeenFromThePlayersEyeWithTheSoldiersBeforeHim) {
    ASSERT_NO_FATAL_FAILURE(StartGameOffscreen("-mission training_yard.mis -toe alpha_company.toe"));
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(FramesUntilPlaying(100)) << mLog.Text();

    SimHuman* player = Soldier("Team Leader");
    ASSERT_NE(player, nullptr) << mLog.Text();
    EXPECT_EQ(gOruStateMgr->GetControlledObjectId(), static_cast<uint32_t>(player->GetId()));
    EXPECT_EQ(player->GetActivationState(), 0) << "the local player steers him";
    EXPECT_EQ(gOruSimulationMgr->GetCameraFollowed(), static_cast<IOruSimController*>(player))
        << "he is the observed soldier from the first frame";
    // The yard's rain would cross the soldiers' pixels differently in every frame; it has its
    // own test.
    gOruEffectsMgr->SetWeather(0);
    Frames(10, 33);
    const KvWorldCamera& eye = *gOruDisplayMgr->GetWorldCamera();
    const KvVector3 feet = player->GetWorldPosition();
    EXPECT_NEAR(eye.mWorldPosition.x, feet.x, 0.3f);
    EXPECT_NEAR(eye.mWorldPosition.y, feet.y, 0.3f);
    EXPECT_GT(eye.mWorldPosition.z - feet.z, 1.3f) << "the camera is his eye";
    EXPECT_LT(eye.mWorldPosition.z - feet.z, 1.9f);
    EXPECT_GT(eye.mDirection.y, 0.9f) << "he faces the way the gathering ground faces";

    // The window's first focus, which a desktop gives it as it opens, keeps the picture; so does
    // a focus lost and given back, which resets the device.
    const struct {
        const char* tag;
        std::vector<bool> focus;
    } windows[] = {
        {"training_yard_eye", {}},
        {"training_yard_first_focus", {true}},
        {"training_yard_focus_regained", {false, true}},
    };
    KvWorldCamera& camera = *gOruDisplayMgr->GetWorldCamera();
    for (const auto& window : windows) {
        SCOPED_TRACE(window.tag);
        for (bool focus : window.focus) {
            KvGameMessage* message = KvGameMessage::Create(kMsgID_WindowFocus);
            message->AddParam(KvBool::CreateWith(focus));
            KvPostToLocalPlayer(message);
            Frames(2, 33);
        }
        Frames(3, 33);
        TsDumpFrame(*renderer, window.tag, true);
        EXPECT_GT(Share(*renderer, 0, 0, 640, 80, TsIsSkyColour), 0.9f) << "sky above";
        // The HUD map covers the bottom centre from x 256 to 384.
        EXPECT_GT(std::min(Share(*renderer, 0, 400, 256, 480, TsIsGroundColour),
                           Share(*renderer, 384, 400, 640, 480, TsIsGroundColour)),
                  0.9f)
            << "ground below, beside the map";
        for (const char* name : {"Instructor", "Recruit"}) {
            SimHuman* soldier = Soldier(name);
            ASSERT_NE(soldier, nullptr) << name;
            // The middle of his body, a hand's width about it on the screen.
            const KvVector3 at = soldier->GetWorldPosition() + KvVector3(0.0f, 0.0f, 0.9f);
            float screen[4];
            camera.ProjectToScreen(at, screen);
            const int x = static_cast<int>(std::lround(screen[0]));
            const int y = static_cast<int>(std::lround(screen[1]));
            ASSERT_TRUE(x > 20 && x < 620 && y > 20 && y < 460) << name << " at " << x << " " << y;
            // A third of the camouflage is its brown; the rifle crosses his middle.
            EXPECT_GT(Share(*renderer, x - 8, y - 30, x + 8, y + 30, TsIsSoldierOrKitColour), 0.4f)
                << name << " at " << x << " " << y;
            EXPECT_LT(Share(*renderer, x + 60, y - 30, x + 76, y + 30, TsIsSoldierColour), 0.2f)
                << "beside " << name;
        }
    }
    EXPECT_EQ(FaultLines(mLog.Text()), "");
}

// The yard loaded without its company, seen through the eyes of the first armed soldier, who
// faces the sun: the sun, its glow and the lens flare brighten the sky behind them, and even a
// flare faded almost out covers none of it in black.
class PlaySunGameTest : public TsRunningGameTest {};

TEST_F(PlaySunGameTest, TheSunsLightAddsToTheSkyAndCoversNoneOfItInBlack) {
    ASSERT_NO_FATAL_FAILURE(StartSampleMission("training_yard.mis"));
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    const auto frames = [this](int count) {
        for (int i = 0; i < count; ++i) {
            mClock.AdvanceMs(50);
            gOruGameMgr->Update();
        }
    };
    frames(1);
    SimHuman* armed = nullptr;
    for (int32_t id = 0; id <= 256 && !armed; ++id) {
        auto* human = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
        armed = human && human->GetInventory()->IsFirearm(0) ? human : nullptr;
    }
    ASSERT_NE(armed, nullptr) << mLog.Text();
    KvGameMessage* control = KvGameMessage::Create(kMsgID_ControlledObject);
    control->AddLong(armed->GetId());
    KvPostToLocalPlayer(control);
    frames(4);
    TsDumpFrame(*renderer, "training_yard_sun", true);
    const auto black = [](TsRgb c) { return c.r + c.g + c.b < 60; };
    // The sky right of the crate he stands by and above the trees: both have sides turned from the
    // sun, which lie in its shade.
    EXPECT_LT(Share(*renderer, 260, 0, 640, 150, black), 0.01f);
}

// A mission on the command line needs its TOE file, and both must exist: otherwise one line
// says what is missing and how a mission is started, and the game starts as it does without a
// mission.
TEST_F(PlaySampleMissionsGameTest, AnIncompleteCommandLineMissionSaysWhatIsMissingAndTheGameStaysIdle) {
    ScopedNoDisplay noDisplay;
    struct Case {
        const char* commandLine;
        const char* line;
    };
    const Case cases[] = {
        {"-mission training_yard.mis",
         "OruGameMgr: Cannot start the mission from the command line: no -toe file was given; start one with "
         "-mission <mission file> -toe <TOE file>, as in -mission hill_patrol.mis -toe alpha_company.toe\n"},
        {"-mission no_such_mission.mis -toe alpha_company.toe",
         "OruGameMgr: Cannot start the mission from the command line: there is no mission file "
         "no_such_mission.mis; start one with -mission <mission file> -toe <TOE file>, as in -mission "
         "hill_patrol.mis -toe alpha_company.toe\n"},
        {"-mission training_yard.mis -toe no_such_company.toe",
         "OruGameMgr: Cannot start the mission from the command line: there is no TOE file "
         "no_such_company.toe; start one with -mission <mission file> -toe <TOE file>, as in -mission "
         "hill_patrol.mis -toe alpha_company.toe\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        mLog.Clear();
        ASSERT_EQ(StartGame(c.commandLine), 0) << mLog.Text();
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        Frames(20, 50);
        EXPECT_TRUE(mLog.Contains(c.line)) << mLog.Text();
        EXPECT_FALSE(gKvGameStateView->IsInMission());
        EXPECT_FALSE(gOruStateMgr->IsModeFlagSet(kStateFlag_Mission));
        EXPECT_FALSE(gOruSimulationMgr->IsMissionStarted());
        TsStopGame();
    }
}

// The hill patrol played headless for five minutes of game time: the guard walks his round by
// the hill corner by corner (the plan's path) and then keeps to the patrol zone at its end, the
// soldiers keep to the floors of the map, and no shot, wound or move goes wrong on the way, and
// no soldier is stuck.
TEST_F(PlaySampleMissionsGameTest, TheHillPatrolPlaysFiveMinutesWithTheGuardWalkingHisRoundAndNoFaultLogged) {
    ScopedNoDisplay noDisplay;
    ASSERT_EQ(StartGame("-mission hill_patrol.mis -toe alpha_company.toe"), 0) << mLog.Text();
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    ASSERT_TRUE(FramesUntilPlaying(100)) << mLog.Text();
    SimHuman* guard = Soldier("Guard");
    ASSERT_NE(guard, nullptr) << mLog.Text();

    // The round of "hill_patrol.mis": its path's corners, then the circle of the zone it adds.
    const KvVector3 corners[] = {{20.0f, 20.0f, 0.0f}, {26.0f, 20.0f, 0.0f}, {26.0f, 26.0f, 0.0f}};
    const KvVector3 patrolCentre(26.0f, 26.0f, 0.0f);
    constexpr float kPatrolRadius = 5.0f;
    constexpr float kReached = 1.5f;
    auto flat = [](const KvVector3& a, const KvVector3& b) { return std::hypot(a.x - b.x, a.y - b.y); };

    size_t next = 0;
    int reachedEnd = -1;
    float walked = 0.0f;
    float farthestFromZone = 0.0f;
    KvVector3 last = guard->GetWorldPosition();
    std::string offFloor;
    for (int second = 0; second < 300; ++second) {
        // Ten steps of a tenth of a second, so no corner is passed between two looks.
        for (int step = 0; step < 10; ++step) {
            Frames(1, 100);
            if (guard->IsDead()) {
                continue;
            }
            const KvVector3 at = guard->GetWorldPosition();
            walked += (at - last).Length();
            last = at;
            if (next < std::size(corners) && flat(at, corners[next]) < kReached) {
                ++next;
                if (next == std::size(corners)) {
                    reachedEnd = second;
                }
            } else if (next == std::size(corners)) {
                farthestFromZone = std::max(farthestFromZone, flat(at, patrolCentre) - kPatrolRadius);
            }
        }
        for (int32_t id = 0; id < 256; ++id) {
            auto* soldier = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
            if (soldier && soldier->mRoom && !gKvSimScene->FindLevelAt(soldier->GetWorldPosition())) {
                offFloor += std::string(soldier->KvSimController::mName.Chars()) + " at second " +
                            std::to_string(second) + "\n";
            }
        }
    }
    EXPECT_EQ(next, std::size(corners)) << "the guard reached " << next << " of his round's corners";
    EXPECT_GE(reachedEnd, 0);
    EXPECT_LT(reachedEnd, 60) << "the round is a few metres long";
    // Once round, he walks his zone for the rest of the five minutes, never far out of it.
    EXPECT_GT(walked, 40.0f) << "the guard keeps walking his zone";
    EXPECT_LT(farthestFromZone, 1.0f);
    EXPECT_EQ(offFloor, "");
    EXPECT_EQ(FaultLines(mLog.Text()), "");
}

} // namespace
} // namespace play_missions_test
