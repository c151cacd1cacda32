#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/display_mgr.h"
#include "effects/catalogue/light_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "effects/world/rain_effect.h"
#include "effects/world/snow_effect.h"
#include "foundation/maths/quaternion.h"
#include "foundation/streams/binary_writer.h"
#include "framework/console/console.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "render/device/gl_renderer.h"
#include "render/device/headless_renderer.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "simulation/simulation_mgr.h"
#include "sound/sound_mgr.h"
#include "state/default_state_mgr.h"
#include "testsupport/effects/bullet_holes.h"
#include "testsupport/effects/frame_call_recorder.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"

namespace {

const std::vector<std::string> kDrawnFrame = {"Update",
                                              "BeginSceneEffects",
                                              "DrawWorldEffects",
                                              "ApplyProjectileLights",
                                              "DrawWeatherAndHalos",
                                              "EndSceneEffects",
                                              "DrawScreenOverlays"};

// Counts the shadows the game's objects ask for.
class EffectsShadowCounter final : public IOruEffectsMgr {
public:
    void QueueSimpleShadow(IKvNode*, const KvVector3&, const KvVector3&, const KvVector3&,
                           const KvVector3&) override {
        ++mShadows;
    }
    void QueueProjectedShadow(const KvVector3&, const KvQuaternion*, float, float, KvRenderRoom*) override {
        ++mShadows;
    }
    int32_t mShadows = 0;
};

// The training mission on the sample data, in a game started with the command line.
class EffectsGameTest : public TsRunningGameTest {
protected:
    void StartTraining(const char* commandLine) {
        ASSERT_NO_FATAL_FAILURE(StartSampleMission("training_yard.mis", commandLine));
        ASSERT_NE(gOruEffectsMgr, nullptr);
    }
    static void PostMissionLoaded() { KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_MissionLoaded)); }
    static KvNode* RoomNode(const char* name) {
        for (int32_t i = 0; i < gKvWorldScene->mRooms.GetCount(); ++i) {
            if (gKvWorldScene->mRooms[i]->GetName().EqualsChars(name)) {
                return &gKvWorldScene->mRooms[i]->mNode;
            }
        }
        return nullptr;
    }
    // The eye just out on the open ground from the view position, at a man's height, looking
    // along `look`.
    static void LookOverTheOpenGround(const KvVector3& look) {
        KvVector3 view;
        gIOruSimulationMgr->GetViewPosition(view);
        for (int32_t i = 0; i < gKvWorldScene->mRooms.GetCount(); ++i) {
            if (gKvWorldScene->mRooms[i]->GetName().EqualsChars("101")) {
                gIOruDisplayMgr->SetCameraRoom(gKvWorldScene->mRooms[i]);
            }
        }
        gIOruDisplayMgr->SetCameraPosition(view + KvVector3(0.5f, 0.0f, 1.7f));
        gIOruDisplayMgr->SetCameraLookDirection(look);
        gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
        gIOruDisplayMgr->SetFieldOfView(0.7853982f);
    }
    static KvNode* ObjectNode(const char* name) {
        OruSimController* object = gOruSimulationMgr->FindController(KvString(name));
        return object ? dynamic_cast<KvNode*>(object->GetSceneNode()) : nullptr;
    }
    static uint32_t Brightness(uint32_t pixel) {
        return ((pixel >> 16) & 0xFFu) + ((pixel >> 8) & 0xFFu) + (pixel & 0xFFu);
    }
    static uint32_t BrightnessGap(uint32_t a, uint32_t b) {
        const uint32_t x = Brightness(a);
        const uint32_t y = Brightness(b);
        return x > y ? x - y : y - x;
    }
    // A hole in the court's brick wall seen square on from a metre: its dark core shows, and
    // every pixel of its square's corners is the wall as it was without the hole.
    void ExpectAHoleInTheWallToShowTheBricksAroundIt(const char* tag) {
        auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(renderer, nullptr);
        KvNode* yard = RoomNode("3");
        ASSERT_NE(yard, nullptr);
        gOruEffectsMgr->SetWeather(0);
        // The court's south wall faces north at y = -22.
        const KvVector3 hit(-10.0f, -22.0f, 1.5f);
        constexpr float kDistance = 1.0f;
        constexpr float kFieldOfView = 0.7853982f;
        gIOruDisplayMgr->SetCameraPosition(hit + KvVector3(0.0f, kDistance, 0.0f));
        gIOruDisplayMgr->SetCameraLookDirection(KvVector3(0.0f, -1.0f, 0.0f));
        gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
        gIOruDisplayMgr->SetFieldOfView(kFieldOfView);
        gOruGameMgr->Update();
        gOruGameMgr->Update();
        std::vector<uint32_t> wall;
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                wall.push_back(renderer->ReadPresentedPixel(x, y));
            }
        }
        TsDumpFrame(*renderer, (std::string(tag) + "_before").c_str(), true);
        gOruEffectsMgr->PlaceBulletHole(hit, KvVector3(0.0f, 1.0f, 0.0f), 0, yard);
        ASSERT_EQ(TsBulletHoles(*yard).size(), 1u);
        gOruGameMgr->Update();
        TsDumpFrame(*renderer, tag, true);

        // The square is 8 cm across and floats 2 cm off the wall; its picture's rim, filtered, reaches
        // the middle of its edges and its core covers 9/16 of its half width, so the square's corners
        // outside its inner circle are bare. The field of view spans the picture's width.
        const float pixelsPerMetre = 320.0f / ((kDistance - 0.02f) * std::tan(0.5f * kFieldOfView));
        const float squareHalf = 0.04f * pixelsPerMetre;
        const float rim = squareHalf + 1.0f;
        const float core = 0.0225f * pixelsPerMetre - 2.0f;
        const auto reach = static_cast<int32_t>(squareHalf) + 8;
        const auto pixel = [&](int32_t dx, int32_t dy) {
            return renderer->ReadPresentedPixel(static_cast<uint32_t>(320 + dx),
                                                static_cast<uint32_t>(240 + dy));
        };
        const auto before = [&](int32_t dx, int32_t dy) { return wall[(240 + dy) * 640 + 320 + dx]; };
        // The hole is found where it darkened the wall, a pixel or two off the middle of the picture.
        float centreX = 0.0f;
        float centreY = 0.0f;
        uint32_t darkened = 0;
        for (int32_t dy = -reach; dy <= reach; ++dy) {
            for (int32_t dx = -reach; dx <= reach; ++dx) {
                if (4 * Brightness(pixel(dx, dy)) < Brightness(before(dx, dy))) {
                    centreX += static_cast<float>(dx);
                    centreY += static_cast<float>(dy);
                    ++darkened;
                }
            }
        }
        ASSERT_GT(darkened, static_cast<uint32_t>(2.5f * core * core))
            << "the hole's core shows dark on the bricks";
        centreX /= static_cast<float>(darkened);
        centreY /= static_cast<float>(darkened);
        EXPECT_LT(std::hypot(centreX, centreY), 4.0f) << "the hole is where it was shot";
        uint32_t cornersChecked = 0;
        for (int32_t dy = -reach; dy <= reach; ++dy) {
            for (int32_t dx = -reach; dx <= reach; ++dx) {
                const float radius =
                    std::hypot(static_cast<float>(dx) - centreX, static_cast<float>(dy) - centreY);
                if (radius <= rim) {
                    continue;
                }
                if (std::fabs(static_cast<float>(dx) - centreX) < squareHalf &&
                    std::fabs(static_cast<float>(dy) - centreY) < squareHalf) {
                    ++cornersChecked;
                }
                const uint32_t was = before(dx, dy);
                const uint32_t is = pixel(dx, dy);
                for (int shift : {16, 8, 0}) {
                    const int gap =
                        static_cast<int>((is >> shift) & 0xFFu) - static_cast<int>((was >> shift) & 0xFFu);
                    // One step either way is the blend's rounding of half grey doubled.
                    ASSERT_LE(std::abs(gap), 1) << std::hex << dx << "," << dy << ": " << was << " -> " << is;
                }
            }
        }
        // The square's corners were among them.
        const float cornersArea = 4.0f * squareHalf * squareHalf - 3.1416f * rim * rim;
        EXPECT_GT(static_cast<float>(cornersChecked), 0.8f * cornersArea);
    }
    // The shadows the training mission's objects ask for over three frames of a game started with
    // the command line, every shadow option on.
    int32_t ShadowsAskedFor(const char* commandLine) {
        StartTraining(commandLine);
        OruOptions* options = gIOruStateMgr ? gIOruStateMgr->GetOruOptions() : nullptr;
        if (!options || !gOruEffectsMgr) {
            ADD_FAILURE() << mLog.Text();
            return -1;
        }
        options->mHumanShadowDetail = 1;
        options->mVehicleShadowDetail = 1;
        gOruGameMgr->Update();
        EffectsShadowCounter counter;
        IOruEffectsMgr* effects = gIOruEffectsMgr;
        gIOruEffectsMgr = &counter;
        for (int frame = 0; frame < 3; ++frame) {
            mClock.AdvanceMs(20);
            gOruGameMgr->Update();
        }
        gIOruEffectsMgr = effects;
        return counter.mShadows;
    }
    static std::vector<uint8_t> EffectsSection() {
        KvBinaryWriter out;
        gOruEffectsMgr->Write(out);
        return out.Bytes();
    }
};

// The mission's load posts 376, which builds the pools and overlays; another 376 builds nothing
// again until the final reset gives them back. Every frame the display makes the effects
// manager's calls in their order with its scene camera.
TEST_F(EffectsGameTest, TheTrainingMissionLoadsTheEffectsOnceAndEachFrameMakesTheDisplaysCalls) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    OruEffectsMgr& effects = *gOruEffectsMgr;
    ASSERT_TRUE(effects.AreResourcesLoaded()) << mLog.Text();
    ASSERT_EQ(effects.GetBulletHoles().size(), 200u);
    const KvMemoryPool<MuzzleFlashRecord>* flashes = effects.GetMuzzleFlashPool();
    PostMissionLoaded();
    EXPECT_EQ(effects.GetMuzzleFlashPool(), flashes) << "loaded once";
    effects.Reset(false, true);
    EXPECT_FALSE(effects.AreResourcesLoaded());
    PostMissionLoaded();
    EXPECT_TRUE(effects.AreResourcesLoaded());
    EXPECT_EQ(effects.GetBulletHoles().size(), 200u);
    EXPECT_EQ(effects.GetDebris().size(), 50u);
    EXPECT_EQ(effects.GetCasings().size(), 30u);
    ASSERT_NE(effects.GetMuzzleFlashPool(), nullptr);
    EXPECT_EQ(effects.GetMuzzleFlashPool()->GetBlockCount() * OruEffectsMgr::kMuzzleFlashesPerBlock, 16);
    EXPECT_EQ(effects.GetEffectManager().GetLoaderCount(), 96);

    gIOruDisplayMgr->SetCameraPosition(KvVector3(-8.0f, -0.5f, 2.0f));
    gIOruDisplayMgr->SetCameraLookDirection(KvVector3(1.0f, 0.0f, -0.25f));
    gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetFieldOfView(0.7853982f);
    {
        TsFrameCallRecorder recorder(&effects);
        std::vector<std::string> first = {"SetUpMapEffects"};
        first.insert(first.end(), kDrawnFrame.begin(), kDrawnFrame.end());
        for (const auto& expected : {first, kDrawnFrame, kDrawnFrame}) {
            recorder.mCalls.clear();
            recorder.mCameras.clear();
            gOruGameMgr->Update();
            EXPECT_EQ(recorder.mCalls, expected);
            for (size_t i = 0; i < recorder.mCalls.size(); ++i) {
                const std::string& call = recorder.mCalls[i];
                if (call == "Update" || call.rfind("Draw", 0) == 0 || call == "ApplyProjectileLights") {
                    EXPECT_EQ(recorder.mCameras[i], call == "DrawScreenOverlays"
                                                        ? gOruDisplayMgr->GetOverlayCamera()
                                                        : gOruDisplayMgr->GetMainCamera())
                        << call;
                }
            }
        }
        EXPECT_TRUE(effects.IsMapSetUp());
    }
    EXPECT_EQ(gOruEffectsMgr, &effects);
    TsDumpFrame(*renderer, "effects_training", true);
    // Nothing of the effects is missing from the sample or said to fail.
    for (const char* line : {"EffectManager::", "OruEffectsMgr", "Could not find file sphere_billboard",
                             "Unable to find white.kvb"}) {
        EXPECT_FALSE(mLog.Contains(line)) << line;
    }
}

// The training mission rains hard: its load gives the effects manager rain at its heaviest and
// the sound manager the loudest rain, and grey streaks fall across the picture of the yard's
// open ground that go when the sky clears.
TEST_F(EffectsGameTest, TheTrainingMissionRainsHardAndTheRainIsSeenAndHeard) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    const auto* rain = dynamic_cast<const RainEffect*>(gOruEffectsMgr->GetWeatherEffect());
    ASSERT_NE(rain, nullptr) << mLog.Text();
    EXPECT_EQ(rain->mLevel, 2);
    EXPECT_EQ(rain->mTargetCount, 4000);
    ASSERT_NE(gOruSoundMgr, nullptr);
    int32_t level = -1;
    for (const OruSoundMgr::EffectSound& sound : gOruSoundMgr->GetEffectSounds()) {
        if (sound.mKind == OruSoundMgr::EffectSound::kRainLevel) {
            level = sound.mNumber;
        }
    }
    EXPECT_EQ(level, 3) << "the loudest rain";

    // Across the open ground from the gate, level, where the rain falls around the viewer.
    KvVector3 view;
    gIOruSimulationMgr->GetViewPosition(view);
    gIOruDisplayMgr->SetCameraPosition(view);
    gIOruDisplayMgr->SetCameraLookDirection(KvVector3(1.0f, 0.0f, 0.0f));
    gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetFieldOfView(0.7853982f);
    gOruGameMgr->Update();
    gOruGameMgr->Update();
    ASSERT_GT(rain->GetVertexCount(), 300) << "streaks before the camera";
    std::vector<uint32_t> wet;
    for (uint32_t y = 0; y < 480; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            wet.push_back(renderer->ReadPresentedPixel(x, y));
        }
    }
    TsDumpFrame(*renderer, "rain_training", true);
    gOruEffectsMgr->SetWeather(0);
    gOruGameMgr->Update();
    gOruGameMgr->Update();
    TsDumpFrame(*renderer, "rain_training_cleared", true);
    const auto changed = [&](uint32_t x, uint32_t y) {
        return BrightnessGap(renderer->ReadPresentedPixel(x, y), wet[y * 640 + x]) > 40;
    };
    // What the rain changed is tall and thin: streaks have many more side edges than ends.
    int streak = 0;
    int sides = 0;
    int ends = 0;
    for (uint32_t y = 0; y + 1 < 480; ++y) {
        for (uint32_t x = 0; x + 1 < 640; ++x) {
            if (changed(x, y)) {
                ++streak;
                sides += changed(x + 1, y) ? 0 : 1;
                ends += changed(x, y + 1) ? 0 : 1;
            }
        }
    }
    EXPECT_GT(streak, 2000) << "rain covers part of the picture";
    EXPECT_GT(sides, 4 * ends) << "in tall thin streaks";
}

// The weather message a mission or a script sends brings snow to the running game: the effects
// manager snows at its heaviest, the rain falls silent, and white flakes dot the picture of the
// open ground, drawn as the device's point sprites, until the sky clears.
TEST_F(EffectsGameTest, TheWeatherMessageBringsSnowThatIsSeenFalling) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    KvGameMessage* weather = KvGameMessage::Create(kMsgID_Weather);
    weather->AddInt(2);
    weather->AddFloat(0.9f);
    weather->AddFloat(0.0f);
    KvPostToLocalPlayer(weather);
    const auto* snow = dynamic_cast<const SnowEffect*>(gOruEffectsMgr->GetWeatherEffect());
    ASSERT_NE(snow, nullptr) << mLog.Text();
    EXPECT_EQ(snow->mLevel, 2);
    EXPECT_EQ(snow->mTargetCount, SnowEffect::kParticleCount);
    EXPECT_TRUE(snow->UsesPointSprites());
    int32_t level = -1;
    for (const OruSoundMgr::EffectSound& sound : gOruSoundMgr->GetEffectSounds()) {
        if (sound.mKind == OruSoundMgr::EffectSound::kRainLevel) {
            level = sound.mNumber;
        }
    }
    EXPECT_EQ(level, 0) << "no rain is heard";

    LookOverTheOpenGround(KvVector3(1.0f, 0.0f, 0.0f));
    gOruGameMgr->Update();
    gOruGameMgr->Update();
    ASSERT_GT(snow->GetVertexCount(), 300) << "flakes before the camera";
    std::vector<uint32_t> snowy;
    for (uint32_t y = 0; y < 480; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            snowy.push_back(renderer->ReadPresentedPixel(x, y));
        }
    }
    TsDumpFrame(*renderer, "snow_training", true);
    gOruEffectsMgr->SetWeather(0);
    gOruGameMgr->Update();
    gOruGameMgr->Update();
    TsDumpFrame(*renderer, "snow_training_cleared", true);
    int32_t changed = 0;
    int32_t whiter = 0;
    for (uint32_t y = 0; y < 480; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            const uint32_t was = snowy[y * 640 + x];
            const uint32_t now = renderer->ReadPresentedPixel(x, y);
            if (BrightnessGap(was, now) > 40) {
                ++changed;
                whiter += Brightness(was) > Brightness(now) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(changed, 100) << "flakes dot the picture";
    EXPECT_EQ(whiter, changed) << "white flakes";
}

// The sample map's open ground asks for foliage with its helper: the map's set-up makes it, of
// the medium density, half of its pieces at particle detail 1, with the sample's tuft of grass.
TEST_F(EffectsGameTest, TheOpenGroundsHelperSetsUpTheFoliage) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    gOruGameMgr->Update();
    gOruGameMgr->Update();
    const DynamicFoliage* foliage = gOruEffectsMgr->GetDynamicFoliage();
    ASSERT_NE(foliage, nullptr) << mLog.Text();
    EXPECT_EQ(foliage->mType, 1u);
    ASSERT_EQ(foliage->mParts.size(), 1u);
    EXPECT_EQ(foliage->mParts[0]->mVertexCount, 4u);
    EXPECT_FALSE(mLog.Contains("Dynamic Foliage")) << mLog.Text();
    EXPECT_EQ(foliage->mInstanceLimit, gIOruStateMgr->GetOruOptions()->mParticleDetail == 1 ? 600 : 1200);
}

// Tufts of grass stand on the open ground's grass all round the viewer, and only there: every
// piece is on a floor the map's collision data call grass, within the disc about him, drawn far
// to near; in the picture they are green blades on the grass, none on the road, that go when the
// foliage is switched off, whichever way he looks.
TEST_F(EffectsGameTest, TuftsOfGrassStandOnTheOpenGroundAroundTheViewer) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    gOruGameMgr->Update();
    DynamicFoliage* foliage = gOruEffectsMgr->GetDynamicFoliage();
    ASSERT_NE(foliage, nullptr) << mLog.Text();
    // Falling streaks would change the compared pixels from frame to frame.
    gOruEffectsMgr->SetWeather(0);
    const struct {
        const char* mTag;
        KvVector3 mLook;
        bool mRoadAhead;
    } headings[] = {{"east", {1.0f, 0.0f, -0.3f}, true},
                    {"north_east", {0.7f, 0.7f, -0.3f}, false},
                    {"south_east", {0.7f, -0.7f, -0.3f}, false}};
    for (const auto& heading : headings) {
        SCOPED_TRACE(heading.mTag);
        foliage->SetDetail(1);
        // The pieces stand about the view position; the eye looks on from above them.
        LookOverTheOpenGround(heading.mLook);
        gOruGameMgr->Update();
        gOruGameMgr->Update();
        ASSERT_GT(foliage->mSortList.size(), 20u) << "pieces before the camera";
        EXPECT_GT(foliage->mVertexCount, 80);
        for (size_t i = 0; i < foliage->mSortList.size(); ++i) {
            const FoliageInstance& piece = *foliage->mSortList[i];
            if (i > 0) {
                EXPECT_LE(piece.mSortKey, foliage->mSortList[i - 1]->mSortKey) << "far to near";
            }
            EXPECT_LE(piece.mSortKey, DynamicFoliage::kRadius * DynamicFoliage::kRadius);
            KvVector3 probe(piece.mPosition.x, piece.mPosition.y, piece.mPosition.z + 0.5f);
            const KvMaterialRecord* surface = nullptr;
            KvVector3 normal;
            ASSERT_TRUE(gIOruSimulationMgr->FindFloor(probe, surface, normal));
            ASSERT_NE(surface, nullptr);
            EXPECT_EQ(surface->mMaterialId, DynamicFoliage::kSurfaceKind);
            EXPECT_NEAR(probe.z, piece.mPosition.z, 1e-4f);
        }
        std::vector<uint32_t> grown;
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                grown.push_back(renderer->ReadPresentedPixel(x, y));
            }
        }
        TsDumpFrame(*renderer, (std::string("foliage_") + heading.mTag).c_str(), true);
        foliage->SetDetail(0);
        gOruGameMgr->Update();
        gOruGameMgr->Update();
        TsDumpFrame(*renderer, (std::string("foliage_") + heading.mTag + "_bare").c_str(), true);
        int32_t changed = 0;
        int32_t green = 0;
        int32_t onTheRoad = 0;
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                const uint32_t was = grown[y * 640 + x];
                if (BrightnessGap(was, renderer->ReadPresentedPixel(x, y)) <= 24) {
                    continue;
                }
                ++changed;
                const uint32_t r = (was >> 16) & 0xFFu;
                const uint32_t g = (was >> 8) & 0xFFu;
                const uint32_t b = was & 0xFFu;
                green += g > r && g > b ? 1 : 0;
                // Looking east along the road, its middle fills this band from the horizon down.
                onTheRoad += heading.mRoadAhead && x >= 300 && x < 340 && y >= 80 ? 1 : 0;
            }
        }
        EXPECT_GT(changed, 1500) << "tufts in the picture";
        EXPECT_GT(green, changed * 9 / 10) << "green blades";
        EXPECT_EQ(onTheRoad, 0) << "nothing grows on the road";
    }
}

// A dedicated server sets the map's effects up and updates them, and draws nothing.
TEST_F(EffectsGameTest, UnderAutoServeTheDisplayOnlySetsUpAndUpdatesTheEffects) {
    ASSERT_NO_FATAL_FAILURE(StartTraining("-autoserve"));
    EXPECT_NE(dynamic_cast<KvHeadlessRenderer*>(gKvRenderer), nullptr) << "nothing to draw with";
    TsFrameCallRecorder recorder(gOruEffectsMgr);
    gOruGameMgr->Update();
    gOruGameMgr->Update();
    const std::vector<std::string> expected = {"SetUpMapEffects", "Update", "Update"};
    EXPECT_EQ(recorder.mCalls, expected);
}

// With every shadow option on, the soldiers of a drawn game ask for their foot shadows each frame;
// those of a dedicated server, which draws nothing, ask for none.
TEST_F(EffectsGameTest, ADrawnGamesSoldiersAskForTheirShadows) {
    EXPECT_GT(ShadowsAskedFor(""), 0) << "the yard's soldiers stand in view of the camera";
}

TEST_F(EffectsGameTest, ADedicatedServerQueuesNoShadows) {
    EXPECT_EQ(ShadowsAskedFor("-autoserve"), 0);
    EXPECT_EQ(gOruEffectsMgr->GetShadowQueue().GetCount(), 0);
    EXPECT_EQ(gOruEffectsMgr->GetProjectedShadowQueue().GetCount(), 0);
}

// The console's save and load give the effects section back byte for byte: rain, the owner-id
// counter and the live instances with their classes and serials.
TEST_F(EffectsGameTest, SaveAndLoadGiveTheEffectsSectionBackByteForByte) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    OruEffectsMgr& effects = *gOruEffectsMgr;
    gOruGameMgr->Update();
    KvGameMessage* weather = KvGameMessage::Create(kMsgID_Weather);
    weather->AddInt(1);
    weather->AddFloat(0.5f);
    weather->AddFloat(0.0f);
    KvPostToLocalPlayer(weather);
    ASSERT_NE(effects.GetWeatherEffect(), nullptr);
    effects.SetNodeIdCounter(12);
    EffectManager& catalogue = effects.GetEffectManager();
    catalogue.CreateParticleEffect(57, ParticleEffectArgs())->mKeep = 1;
    catalogue.CreateDecal(3, DecalArgs());
    catalogue.CreateProjectileLight(1, ProjectileLightArgs());
    const std::vector<uint8_t> before = EffectsSection();

    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame effects.sav"));
    const std::string saved = mRoot.Read("data/save/game/effects.sav");
    ASSERT_NE(saved.find(std::string(before.begin(), before.end())), std::string::npos) << mLog.Text();

    effects.SetWeather(2);
    effects.SetNodeIdCounter(0);
    catalogue.ReleaseAllInstances(false);
    catalogue.CreateLight(0, LightArgs());
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame effects.sav"));
    EXPECT_FALSE(TsSampleRunLoggedFailure(mLog.Text())) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("the load fails")) << mLog.Text();
    const std::vector<uint8_t> after = EffectsSection();
    EXPECT_EQ(after, before);
    EXPECT_EQ(catalogue.GetPool<LightInstance>().GetLiveCount(), 0);
}

// A hole shot into the yard's floor darkens the pixels under it and no others; one in the gate
// door hangs under the door's node, and its pixels rise with the door.
TEST_F(EffectsGameTest, ABulletHoleDarkensOnlyTheFloorUnderItAndMovesWithTheDoor) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    KvNode* yard = RoomNode("3");
    ASSERT_NE(yard, nullptr);
    // Looking down at (-5, -0.5, 0), the middle of the picture, from 1.2 m.
    gIOruDisplayMgr->SetCameraPosition(KvVector3(-5.5f, -0.5f, 0.6f));
    gIOruDisplayMgr->SetCameraLookDirection(KvVector3(0.5f, 0.0f, -0.6f));
    gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetFieldOfView(0.7853982f);
    gOruGameMgr->Update();
    gOruGameMgr->Update();
    const struct {
        uint32_t x, y;
        bool under;
    } spots[] = {{320, 240, true}, {316, 244, true}, {320, 120, false}, {160, 240, false}, {480, 400, false}};
    std::vector<uint32_t> before;
    for (const auto& spot : spots) {
        before.push_back(renderer->ReadPresentedPixel(spot.x, spot.y));
    }
    gOruEffectsMgr->PlaceBulletHole(KvVector3(-5.0f, -0.5f, 0.0f), KvVector3(0.0f, 0.0f, 1.0f), 0, yard);
    ASSERT_EQ(TsBulletHoles(*yard).size(), 1u);
    gOruGameMgr->Update();
    TsDumpFrame(*renderer, "bullet_hole_floor", true);
    for (size_t i = 0; i < std::size(spots); ++i) {
        const uint32_t after = renderer->ReadPresentedPixel(spots[i].x, spots[i].y);
        if (spots[i].under) {
            EXPECT_LT(Brightness(after) + 60, Brightness(before[i]))
                << std::hex << spots[i].x << "," << spots[i].y << ": " << before[i] << " -> " << after;
        } else {
            EXPECT_EQ(after, before[i]) << spots[i].x << "," << spots[i].y;
        }
    }

    // The door seen square on from 1 m in front of its face; the hole in the middle of the face
    // is in the middle of the picture until the door rises 0.2 m, and then 158 pixels higher. The
    // door draws after its hole here, so the hole shows over what was behind the door.
    KvNode* door = ObjectNode("3_gate_main<door>");
    ASSERT_NE(door, nullptr);
    KvGeometryObject* leaf = door->FindFirstDrawable(0);
    ASSERT_NE(leaf, nullptr);
    KvBoundingBox box;
    leaf->GetBoundingBox(box);
    const KvVector3 home = door->GetLocalPosition();
    const KvVector3 face = door->GetWorldPosition() + KvVector3(box.mMin.x, 0.0f, 0.0f);
    gIOruDisplayMgr->SetCameraPosition(face - KvVector3(1.0f, 0.0f, 0.0f));
    gIOruDisplayMgr->SetCameraLookDirection(KvVector3(1.0f, 0.0f, 0.0f));
    auto placeDoor = [&](float rise) {
        door->SetLocalTransform(home + KvVector3(0.0f, 0.0f, rise), door->GetLocalOrientation(),
                                door->GetLocalScale());
        door->UpdateWorldTransform();
        gOruGameMgr->Update();
        gOruGameMgr->Update();
    };
    // A row through the hole's dark core, which stands out from the door's wood, shut and risen.
    constexpr uint32_t kShutRow = 240;
    constexpr uint32_t kRisenRow = kShutRow - 158;
    placeDoor(0.0f);
    const uint32_t shutSpot = renderer->ReadPresentedPixel(320, kShutRow);
    placeDoor(0.2f);
    const uint32_t risenShutSpot = renderer->ReadPresentedPixel(320, kShutRow);
    const uint32_t risenSpot = renderer->ReadPresentedPixel(320, kRisenRow);
    placeDoor(0.0f);
    gOruEffectsMgr->PlaceBulletHole(KvVector3(box.mMin.x, 0.0f, 0.0f), KvVector3(-1.0f, 0.0f, 0.0f), 3, door);
    ASSERT_EQ(TsBulletHoles(*door).size(), 1u);
    placeDoor(0.0f);
    // The hole shows by standing out from the door's face.
    EXPECT_GT(BrightnessGap(renderer->ReadPresentedPixel(320, kShutRow), shutSpot), 60u);
    TsDumpFrame(*renderer, "bullet_hole_door", true);
    placeDoor(0.2f);
    TsDumpFrame(*renderer, "bullet_hole_door_risen", true);
    EXPECT_EQ(renderer->ReadPresentedPixel(320, kShutRow), risenShutSpot) << "the hole left with the door";
    EXPECT_GT(BrightnessGap(renderer->ReadPresentedPixel(320, kRisenRow), risenSpot), 60u);
}

// A hole in the court's brick wall seen square on from a metre: its dark core and rim show, and
// every pixel of its square outside the rim is the wall as it was without the hole, so the
// picture blends onto the bricks instead of covering them with a square of its own.
TEST_F(EffectsGameTest, AHoleInAWallShowsTheBricksRightUpToItsRim) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    ExpectAHoleInTheWallToShowTheBricksAroundIt("bullet_hole_wall");
}

// A spotlight shining on the court's wall leaves the holes drawn after it blending onto the
// bricks. (The court has no light of its own, so the spot's light is all it gets: it darkens
// outside the cone, and the hole must still show that darker wall round its rim.)
TEST_F(EffectsGameTest, ASpotlightInTheCourtLeavesTheHolesBlending) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    KvWorldRoom* yard = nullptr;
    for (int32_t i = 0; i < gKvWorldScene->mRooms.GetCount(); ++i) {
        if (gKvWorldScene->mRooms[i]->GetName().EqualsChars("3")) {
            yard = gKvWorldScene->mRooms[i];
        }
    }
    ASSERT_NE(yard, nullptr);
    // Its pool falls on the wall round the hole, in the picture.
    gOruEffectsMgr->SpawnEffectOfType(
        93, KvString("spotlight_type1(2)(3)(0.5)(50)(1)"), KvVector3(-9.6f, -20.0f, 1.8f),
        KvQuaternion(KvVector3(0.0f, 0.0f, 1.0f), KvVector3(0.0f, -1.0f, 0.0f)), nullptr, yard, 1, 1);
    ASSERT_EQ(gOruEffectsMgr->GetEffectManager().GetPool<LightInstance>().GetLiveCount(), 1);
    ExpectAHoleInTheWallToShowTheBricksAroundIt("bullet_hole_wall_spotlight");
}

// Holes shot into the rooms and the gate door come back where they were after a save and a load:
// the rooms' go with the effects section, the door's with the door's own record.
TEST_F(EffectsGameTest, BulletHolesInRoomsAndTheGateDoorSurviveASaveAndALoad) {
    ASSERT_NO_FATAL_FAILURE(StartTraining(""));
    gOruGameMgr->Update();
    KvNode* yard = RoomNode("3");
    KvNode* field = RoomNode("101");
    KvNode* door = ObjectNode("3_gate_main<door>");
    ASSERT_NE(yard, nullptr);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(door, nullptr) << mLog.Text();
    OruEffectsMgr& effects = *gOruEffectsMgr;
    effects.PlaceBulletHole(KvVector3(-5.0f, -0.5f, 0.0f), KvVector3(0.0f, 0.0f, 1.0f), 0, yard);
    effects.PlaceBulletHole(KvVector3(-4.0f, -1.5f, 0.0f), KvVector3(0.0f, 0.0f, 1.0f), 18, yard);
    effects.PlaceBulletHole(KvVector3(5.0f, 5.0f, 0.0f), KvVector3(0.0f, 0.0f, 1.0f), 4, field);
    effects.PlaceBulletHole(KvVector3(-0.1f, 0.2f, 0.3f), KvVector3(-1.0f, 0.0f, 0.0f), 3, door);
    auto placed = [&] {
        std::vector<std::vector<float>> where;
        for (KvNode* node : {yard, field, door}) {
            for (KvTransformObject* square : TsBulletHoles(*node)) {
                where.push_back(
                    {square->mLocalPosition.x, square->mLocalPosition.y, square->mLocalPosition.z});
            }
            where.push_back({});
        }
        return where;
    };
    const auto before = placed();
    ASSERT_EQ(before.size(), 7u);

    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame holes.sav"));
    for (KvNode* node : {yard, field, door}) {
        effects.ClearNodeEffects(node);
        EXPECT_TRUE(TsBulletHoles(*node).empty());
    }
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame holes.sav"));
    EXPECT_FALSE(TsSampleRunLoggedFailure(mLog.Text())) << mLog.Text();
    EXPECT_FALSE(mLog.Contains("the load fails")) << mLog.Text();
    KvNode* doorAfter = ObjectNode("3_gate_main<door>");
    ASSERT_EQ(doorAfter, door) << "the door's node is the one the map made";
    EXPECT_EQ(placed(), before);
}

} // namespace
