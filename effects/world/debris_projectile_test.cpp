/*
 * Runs debris pieces and casings frame by frame in a built box room, on a fake clock and with a
 * real off-screen renderer. The fixture installs the global clock, renderer, world scene and
 * simulation that the pieces look up, and steps time by hand, so check times and lifetimes can be
 * stated to the frame. Positions and sweep counts are read from the pieces, and what shows on
 * screen is judged from the pixels. Later tests pin the saved bytes of a piece, feed damaged ones
 * back, and fill the effects manager's pools.
 */
#include "effects/world/debris_projectile.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/manager/oru_effects_mgr.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/clock.h"
#include "platform/graphics/gl_context.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/geometry_drawer.h"
#include "scene/objects/node.h"
#include "scene/world/world_object.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "simulation/oru_sim_controller.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/png_file.h"
#include "testsupport/world/map_records.h"
#include "testsupport/world/sim_scene_builder.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr uint32_t kDebrisFrameSide = 64;
// Both the clear colour and the test for an unlit pixel, so a pixel counts as lit as soon as it
// differs from the background.
constexpr uint32_t kDebrisFrameBlack = 0xFF000000u;
// The rock is a 0.2 m cube: it rests 0.1 (and the bounce's margin) above the floor.
constexpr float kRockHalf = 0.1f;

// The sweep of the built box room (a 10 x 10 floor at z 0 inside walls 3 high) for every room
// the effects name.
class DpBoxRoomSimulation final : public OruDefaultSimulationMgr {
public:
    explicit DpBoxRoomSimulation(KvSimRoom& room) : mRoom(room) {}
    bool SweepSphereInRoom(uint32_t roomLink, const KvVector3& from, const KvVector3& to, float radius,
                           KvVector3& outPoint, KvVector3& outNormal, float& outDistance,
                           uint32_t& outHitObject, uint32_t& outRoomLink, uint32_t typeMask,
                           uint32_t mode) override {
        // Counted apart from the pieces' own counters, so a test can tell that no other sweep was
        // asked for.
        ++mSweeps;
        outHitObject = 0;
        // The room reached is the room asked for, so no piece changes rooms in these tests.
        outRoomLink = roomLink;
        KvHitInfo hit;
        // On a miss the point, normal and distance are left as the caller had them; only the hit
        // object and the room are set.
        if (!mRoom.SweepSphere(from, to, radius, hit, nullptr, typeMask, mode, 0)) {
            return false;
        }
        outPoint = hit.mPoint;
        outNormal = hit.mNormal;
        outDistance = hit.mDistance;
        return true;
    }
    KvSimRoom& mRoom;
    int32_t mSweeps = 0;
};

// A gun object whose casings leave its breech sideways.
class DpGun final : public OruSimController {
public:
    bool IsGun() const override { return true; }
    int32_t GetRoomId() const override { return mRoomId; }
    KvVector3 GetBrassEjectionPoint() override { return mBreech; }
    KvVector3 GetBrassEjectionDirection() override { return {0.0f, 1.0f, 0.0f}; }
    KvVector3 mBreech{4.0f, 5.0f, 1.0f};
    // The low 16 bits are 0, the index of the first room the fixture creates. The bits above them
    // must be masked off for the casing to find it.
    int32_t mRoomId = 0x70000;
};

// The built box room on a fixed clock of 20 ms frames, its render room in a world scene, models
// in the model cache of an off-screen 64 x 64 renderer looking along +x from x 1 at z 0.6.
class DebrisTest : public ::testing::Test {
protected:
    // The globals go in before anything that reads them: the material maker before the first model
    // is created, the renderer before its cache is used, and the scene before a launch looks up a
    // room. The simulation that was there is kept so TearDown can put it back.
    void SetUp() override {
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        InitFastSqrtTables();
        mPreviousSimulation = gIOruSimulationMgr;
        gIOruSimulationMgr = &mSimulation;
        gKvClock = &mClock;
        mClock.Update();
        std::string error;
        PlatGLContext* context = TsSharedGLContext(&error);
        ASSERT_NE(context, nullptr) << "no off-screen OpenGL context: " << error;
        mRenderer = std::make_unique<KvGLRenderer>(kDebrisFrameSide, kDebrisFrameSide, context);
        ASSERT_TRUE(mRenderer->Create(nullptr, KvGLRenderer::kOffscreen)) << mLog.Text();
        gKvRenderer = mRenderer.get();
        mRenderer->mClearColor = kDebrisFrameBlack;
        KvGeometryDrawer::Install();
        // Registering the models under their file names lets the pieces acquire them by name from
        // the cache. The cube's half size is also its contact radius.
        Model("rock.qob", kRockHalf, KvColor(1.0f, 0.6f, 0.2f, 1.0f));
        Model("iw_brass.qob", 0.05f, KvColor(1.0f, 0.9f, 0.1f, 1.0f));
        mScene = std::make_unique<KvWorldScene>();
        gKvWorldScene = mScene.get();
        mRoom = mScene->CreateRoom();
        // This geometry is there to give the room the name "box", which the piece's stream stores
        // and Read looks up.
        KvGeometryObject* name = mRenderer->GetModelCache()->CreateGeometry();
        name->mName = "box";
        mRoom->mGeometry = name;
        mOther = mScene->CreateRoom();
        // What the visibility pass marks when it saw the room.
        mRoom->mPortalStamp = mScene->mPortalStamp;
        mCamera = std::make_unique<KvCamera>();
        mCamera->mViewport = KvRect(0.0f, 64.0f, 0.0f, 64.0f);
        mCamera->mAspect = 1.0f;
        mCamera->mLocalPosition = KvVector3(1.0f, 5.0f, 0.6f);
        mCamera->mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
        mCamera->UpdateTransform();
        // Ten seconds into the game, as a mission would be.
        Run(500);
    }
    // Pieces and casings leave their rooms when destroyed and hold models from the cache, so they
    // go before the scene and the renderer.
    void TearDown() override {
        mPieces.clear();
        mCasings.clear();
        mScene.reset();
        mCamera.reset();
        mRenderer.reset();
        KvGeometryObject::SetRenderHooks(KvGeometryRenderHooks{});
        gKvRenderer = nullptr;
        gKvClock = nullptr;
        gIOruSimulationMgr = mPreviousSimulation;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = nullptr;
        // Updating a piece changes the shared gravity and damping settings, which would otherwise
        // carry over into the next test.
        ResetRigidBodySettings();
    }
    void Model(const char* file, float half, const KvColor& color) {
        KvGeometryObject* model = mRenderer->GetModelCache()->CreateGeometry();
        model->mName = file;
        model->BuildBox(half, half, half);
        model->mSubMeshes[0]->SetColorAll(color);
        // Both windings show: which way the builder turns its faces is not what this looks at.
        model->GetMaterial()->AddLayer(mRenderer->GetCullModeLayer(0));
        ASSERT_TRUE(mRenderer->GetModelCache()->RegisterModel(model));
    }
    // Frames of `ms` each; every piece updates after each.
    void Frame(uint32_t ms) {
        mTime.AdvanceMs(ms);
        // The clock moves before the pieces update, so each piece sees the new time and this
        // frame's length.
        mClock.Update();
        for (auto& piece : mPieces) {
            piece->Update();
        }
        for (auto& casing : mCasings) {
            casing->Update();
        }
    }
    void Run(int frames, uint32_t ms = 20) {
        for (int i = 0; i < frames; ++i) {
            Frame(ms);
        }
    }
    DebrisProjectile& Piece() {
        mPieces.push_back(std::make_unique<DebrisProjectile>());
        return *mPieces.back();
    }
    BrassProjectile& Casing() {
        mCasings.push_back(std::make_unique<BrassProjectile>());
        return *mCasings.back();
    }
    float Now() const { return mClock.GetGameTime(); }

    // The assertions leave only this helper when they fail, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void DrawFrame() {
        ASSERT_TRUE(mRenderer->BeginFrame());
        ASSERT_TRUE(mRenderer->Clear(0));
        mCamera->ApplyToRenderer();
        for (auto& piece : mPieces) {
            piece->Draw(mCamera.get());
        }
        for (auto& casing : mCasings) {
            casing->Draw(mCamera.get());
        }
    }
    // Whether a pixel within two of where the point shows is lit.
    bool LitNear(const KvVector3& point) const {
        float out[4];
        // The first two results are the pixel column and row. Five by five pixels around them are
        // looked at, and those outside the frame are skipped, so a point well off the screen
        // counts as unlit.
        mCamera->ProjectToScreen(point, out);
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const int x = static_cast<int>(out[0]) + dx;
                const int y = static_cast<int>(out[1]) + dy;
                if (x >= 0 && y >= 0 && x < int{kDebrisFrameSide} && y < int{kDebrisFrameSide} &&
                    mRenderer->ReadPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) !=
                        kDebrisFrameBlack) {
                    return true;
                }
            }
        }
        return false;
    }
    int LitCount() const {
        int lit = 0;
        for (uint32_t y = 0; y < kDebrisFrameSide; ++y) {
            for (uint32_t x = 0; x < kDebrisFrameSide; ++x) {
                lit += mRenderer->ReadPixel(x, y) != kDebrisFrameBlack ? 1 : 0;
            }
        }
        return lit;
    }
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < kDebrisFrameSide; ++y) {
            for (uint32_t x = 0; x < kDebrisFrameSide; ++x) {
                pixels.push_back(mRenderer->ReadPixel(x, y));
            }
        }
        return pixels;
    }
    // Writes a picture only when the environment variable is set, with its value as the start of
    // the path. The height follows from the pixel count: three 64 x 64 frames one after another
    // make an image 64 wide and 192 high.
    void Dump(const char* tag, const std::vector<uint32_t>& pixels, uint32_t width) const {
        if (const char* prefix = std::getenv("TESS_FRAME_DUMP")) {
            TsWritePng(std::string(prefix) + tag + ".png", width,
                       static_cast<uint32_t>(pixels.size()) / width, pixels);
        }
    }

    TsLogCapture mLog;
    // Must stay declared above the simulation, whose initialiser takes a reference to this scene's
    // first room.
    TsBuiltScene mBuilt{TsBoxRoomScene(), true};
    DpBoxRoomSimulation mSimulation{mBuilt.Room(0)};
    IOruSimulationMgr* mPreviousSimulation = nullptr;
    TsFakeTimeSource mTime{1000000000ull};
    KvClock mClock;
    std::unique_ptr<KvGLRenderer> mRenderer;
    std::unique_ptr<KvWorldScene> mScene;
    KvWorldRoom* mRoom = nullptr;
    KvWorldRoom* mOther = nullptr;
    std::unique_ptr<KvCamera> mCamera;
    std::vector<std::unique_ptr<DebrisProjectile>> mPieces;
    std::vector<std::unique_ptr<BrassProjectile>> mCasings;
};

TEST_F(DebrisTest, APieceLaunchedAtRestOnTheFloorStopsAtItsFirstCheckAndGoesTwentySecondsLater) {
    DebrisProjectile& rock = Piece();
    const float launched = Now();
    // The cube starts 2 mm clear of the floor. Free fall covers about 18 mm in the 60 ms before
    // the first check, so that sweep is sure to meet the floor.
    ASSERT_TRUE(rock.Launch(KvString("rock.qob"), mRoom, {5.0f, 5.0f, kRockHalf + 0.002f}, {}));
    EXPECT_FLOAT_EQ(rock.GetBody().mContactOffset, kRockHalf);
    EXPECT_EQ(rock.GetRoom(), mRoom);
    EXPECT_EQ(rock.GetNode()->GetChildCount(), 1u);
    Run(2);
    EXPECT_EQ(rock.GetCheckCount(), 0u) << "40 ms: not yet";
    EXPECT_FALSE(rock.IsOnGround());
    EXPECT_LT(rock.GetState().mVelocity.z, 0.0f) << "falling under gravity";
    Run(1);
    ASSERT_EQ(rock.GetCheckCount(), 1u) << "60 ms";
    EXPECT_TRUE(rock.IsOnGround());
    // The fall reaches at most about 9.8 * 0.06 = 0.59. A tenth of that comes back as the bounce,
    // well under the 0.49 below which the rebound is removed, and no sideways speed is left over.
    EXPECT_EQ(rock.GetState().mVelocity, KvVector3()) << "slower than 0.06 after the bounce";
    EXPECT_NEAR(rock.GetState().mPosition.z, kRockHalf + 0.001f, 1e-4f);
    // Gravity is off while it lies there: it does not sink between checks.
    const KvVector3 rest = rock.GetState().mPosition;
    // A second more, with some 16 intervals in it. As the piece does not move, none of them
    // changes its ground flag.
    Run(50);
    EXPECT_EQ(rock.GetState().mPosition, rest);
    EXPECT_TRUE(rock.IsActive());
    // The loop ends at 19.98 s, the last frame at which the piece must still be there; the single
    // frame after it reaches the 20 s limit.
    while (Now() - launched < 19.97f) {
        Frame(20);
        ASSERT_TRUE(rock.IsActive()) << Now() - launched;
    }
    Frame(20);
    EXPECT_NEAR(Now() - launched, 20.0f, 1e-3f);
    EXPECT_FALSE(rock.IsActive()) << "gone at 20 s";
    EXPECT_EQ(rock.GetRoom(), nullptr);
    EXPECT_TRUE(mRoom->mObjects.IsEmpty());
}

TEST_F(DebrisTest, FramesCloserThanTheIntervalRunOneCheck) {
    DebrisProjectile& rock = Piece();
    // Thrown upwards from 2.5 m, the rock meets nothing in the 209 ms of this test, so the count
    // depends on time alone.
    ASSERT_TRUE(rock.Launch(KvString("rock.qob"), mRoom, {5.0f, 5.0f, 2.5f}, {0.0f, 0.0f, 1.0f}));
    const struct {
        uint32_t ms;
        uint32_t checks;
    } frames[] = {{60, 1}, {20, 1}, {29, 1}, {2, 2}, {49, 2}, {49, 3}};
    // Checks fall at 60, 111 and 209 ms. At 109 ms only 49 ms have passed since the first, and 2
    // ms later 51 have. At 160 ms it is 49 again, and the next frame makes it 98, which still
    // brings one check, not two.
    for (const auto& f : frames) {
        Frame(f.ms);
        EXPECT_EQ(rock.GetCheckCount(), f.checks) << f.ms;
        EXPECT_FALSE(rock.IsOnGround()) << "in the air";
    }
    EXPECT_EQ(mSimulation.mSweeps, 3);
}

TEST_F(DebrisTest, AModelNameWithoutAnExtensionOrThatDoesNotLoadLeavesThePieceInactive) {
    // The first two names have no dot and are turned down before the cache is asked; the third has
    // one, and it is the load that fails.
    for (const char* name : {"rock", "", "nothing.qob"}) {
        DebrisProjectile& piece = Piece();
        EXPECT_FALSE(piece.Launch(KvString(name), mRoom, {5.0f, 5.0f, 1.0f}, {})) << name;
        EXPECT_FALSE(piece.IsActive()) << name;
        EXPECT_EQ(piece.GetRoom(), nullptr);
        EXPECT_EQ(piece.GetNode()->GetChildCount(), 0u);
    }
    DpGun gun;
    BrassProjectile& casing = Casing();
    // Gives up the fixture's registered casing model, so the launch gets past the shooter test and
    // fails at the model.
    mRenderer->GetModelCache()->ReleaseModel(mRenderer->GetModelCache()->Find(KvString("iw_brass.qob")));
    EXPECT_FALSE(casing.Launch(&gun)) << "no casing model";
    EXPECT_FALSE(casing.IsActive());
}

TEST_F(DebrisTest, ACasingFallsWithoutCollisionsAndGoesAtTheFirstUpdateHalfASecondOn) {
    DpGun gun;
    // Launched at 10.0 s exactly.
    ASSERT_FLOAT_EQ(Now(), 10.0f);
    BrassProjectile& casing = Casing();
    ASSERT_TRUE(casing.Launch(&gun));
    EXPECT_EQ(casing.GetRoom(), mRoom) << "the room of the shooter's room id's low 16 bits";
    EXPECT_EQ(casing.GetNode()->GetLocalPosition(), gun.mBreech);
    EXPECT_EQ(casing.GetVelocity(), KvVector3(0.0f, 1.0f, 0.0f));
    float z = gun.mBreech.z;
    // These 24 frames make 0.48 s, just short of the casing's life. The drops add up to 9.8 *
    // 0.0004 * 300 = 1.176 m, so from 1.0 m the casing ends near -0.18.
    for (int frame = 0; frame < 24; ++frame) {
        Frame(20);
        ASSERT_TRUE(casing.IsActive()) << Now();
        EXPECT_LT(casing.GetNode()->GetLocalPosition().z, z);
        z = casing.GetNode()->GetLocalPosition().z;
    }
    EXPECT_LT(z, 0.0f) << "through the floor: casings do not collide";
    EXPECT_EQ(mSimulation.mSweeps, 0);
    EXPECT_NEAR(Now(), 10.48f, 1e-4f);
    Frame(20);
    EXPECT_FALSE(casing.IsActive()) << "gone at 10.5";
    EXPECT_EQ(casing.GetRoom(), nullptr);

    // Nothing but a soldier or a gun ejects a casing.
    struct DpCrate final : OruSimController {
    } crate;
    EXPECT_FALSE(Casing().Launch(&crate));
    EXPECT_FALSE(Casing().Launch(nullptr));
}

TEST_F(DebrisTest, APieceTumblesOntoTheFloorAndRestsAndACasingFallsThroughTheFrame) {
    DebrisProjectile& rock = Piece();
    ASSERT_TRUE(rock.Launch(KvString("rock.qob"), mRoom, {4.0f, 4.0f, 1.2f}, {0.0f, 1.5f, 0.0f}));
    DpGun gun;
    gun.mBreech = KvVector3(4.0f, 5.5f, 1.1f);
    std::vector<uint32_t> strip;
    const auto keep = [&strip, this]() {
        const std::vector<uint32_t> frame = Pixels();
        strip.insert(strip.end(), frame.begin(), frame.end());
    };
    // Drawn before the casing is launched, so the first picture holds the rock alone.
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    const KvVector3 start(4.0f, 4.0f, 1.2f);
    EXPECT_TRUE(LitNear(start)) << "the rock where it was thrown";
    keep();
    ASSERT_TRUE(Casing().Launch(&gun));
    // After 200 ms the casing has dropped about 0.22 m and moved 0.2 m sideways, and is still less
    // than halfway through its life.
    Run(10);
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    const KvVector3 casingAt = mCasings[0]->GetNode()->GetLocalPosition();
    EXPECT_TRUE(LitNear(casingAt)) << "the casing on its way down";
    EXPECT_LT(casingAt.z, gun.mBreech.z);
    keep();
    // Three more seconds let the rock land and settle, and take the casing far beyond its half
    // second.
    Run(150);
    const KvVector3 rest = rock.GetState().mPosition;
    EXPECT_TRUE(rock.IsOnGround());
    EXPECT_NEAR(rest.z, kRockHalf + 0.001f, 2e-3f) << "on the floor";
    EXPECT_GT(rest.y, 4.0f) << "it moved off sideways first";
    EXPECT_FALSE(mCasings[0]->IsActive()) << "the casing is gone after half a second";
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    EXPECT_TRUE(LitNear(rest));
    EXPECT_FALSE(LitNear(start));
    // The count of lit pixels stands for the rock's outline: a later slide, turn or hop that
    // alters the outline would change it.
    const int lying = LitCount();
    keep();
    Run(25);
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    EXPECT_EQ(LitCount(), lying) << "at rest it stays put";
    // Out of sight its room draws nothing of it.
    mRoom->mPortalStamp = -1;
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    EXPECT_EQ(LitCount(), 0);
    Dump("debris_strip", strip, kDebrisFrameSide);
}

// The piece's stream, hand-built, and read back into a second piece.
TEST_F(DebrisTest, ThePieceStreamIsPinnedAndReadsBackIntoItsRoom) {
    DebrisProjectile& rock = Piece();
    ASSERT_TRUE(rock.Launch(KvString("rock.qob"), mRoom, {5.0f, 5.0f, 1.0f}, {1.0f, 0.0f, 0.0f}));
    // A hundred milliseconds hold one check, at 60 ms; the next needs more than 110. The saved
    // check position therefore differs from the body's current one.
    Run(5);
    KvBinaryWriter out;
    rock.Write(out);
    const std::vector<uint8_t> bytes = out.Bytes();

    KvBinaryWriter body;
    // The body's bytes come from its own Write, so this test pins the fields around the body and
    // their order, not the layout within it.
    rock.GetBody().Write(body);
    TsBytes expected;
    // A string is its length with the closing zero counted, then the characters and that zero: 8 +
    // 1 = 9 for the model name.
    expected.U32(9).Str("rock.qob").U8(0);
    expected.F32(20.0f).F32(rock.GetLaunchTime()).U8(0).F32(rock.GetLastCheckTime());
    // The last check was at 60 ms; the position it reached then is where the next sweep starts.
    const KvVector3 last = rock.GetLastPosition();
    expected.F32(last.x).F32(last.y).F32(last.z);
    for (uint8_t b : body.Bytes()) {
        expected.U8(b);
    }
    expected.U32(4).Str("box").U8(0);
    EXPECT_EQ(bytes, expected.Bytes());
    EXPECT_FLOAT_EQ(rock.GetLaunchTime(), 10.0f);
    EXPECT_FLOAT_EQ(rock.GetLastCheckTime(), 10.06f);

    DebrisProjectile& copy = Piece();
    KvBinaryReader in(bytes.data(), bytes.size(), "debris");
    ASSERT_TRUE(copy.Read(in));
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_TRUE(copy.IsActive());
    EXPECT_EQ(copy.GetRoom(), mRoom);
    EXPECT_EQ(copy.GetNode()->GetLocalPosition(), rock.GetState().mPosition);
    KvBinaryWriter again;
    // Equal bytes on a second write show that nothing in the stream was lost or altered on the way
    // through Read.
    copy.Write(again);
    EXPECT_EQ(again.Bytes(), bytes);

    // A room no room is called: restored, but drawn nowhere.
    std::vector<uint8_t> elsewhere(bytes.begin(), bytes.end() - 8);
    const std::vector<uint8_t> tail = TsBytes().U32(4).Str("bo").U8(0).U8(0).Bytes();
    elsewhere.insert(elsewhere.end(), tail.begin(), tail.end());
    DebrisProjectile& lost = Piece();
    KvBinaryReader lostIn(elsewhere.data(), elsewhere.size(), "debris");
    ASSERT_TRUE(lost.Read(lostIn));
    EXPECT_TRUE(lost.IsActive());
    EXPECT_EQ(lost.GetRoom(), nullptr);

    // A model that no longer loads: the rest is still read and the piece stays inactive.
    std::vector<uint8_t> gone = bytes;
    // Bytes 0 to 3 are the name's length, so these four are the letters before the dot. The name
    // becomes "xxxx.qob", which passes the test for a dot and fails in the cache.
    gone[4] = 'x';
    gone[5] = 'x';
    gone[6] = 'x';
    gone[7] = 'x';
    DebrisProjectile& missing = Piece();
    KvBinaryReader goneIn(gone.data(), gone.size(), "debris");
    EXPECT_TRUE(missing.Read(goneIn));
    EXPECT_EQ(goneIn.Remaining(), 0u);
    EXPECT_FALSE(missing.IsActive());

    // Cut anywhere, the read fails and the piece stays inactive.
    for (size_t cut : {size_t{2}, size_t{30}, bytes.size() - 3}) {
        DebrisProjectile& cutPiece = Piece();
        KvBinaryReader cutIn(bytes.data(), cut, "debris");
        EXPECT_FALSE(cutPiece.Read(cutIn)) << cut;
        EXPECT_FALSE(cutPiece.IsActive()) << cut;
        EXPECT_EQ(cutPiece.GetRoom(), nullptr) << cut;
    }
}

// The manager's pools: the 51st piece and the 31st casing at once are dropped; the saved section
// counts the flying pieces, and a count the bytes cannot hold fails the load with one line.
TEST_F(DebrisTest, ThePoolsDropWhatTheyCannotHoldAndTheSectionKeepsTheFlyingPieces) {
    OruEffectsMgr effects;
    ASSERT_TRUE(effects.GetEffectManager().RegisterAll());
    effects.LoadResources();
    // All fifty launches must stay active at once, so no frame is run between them.
    for (int i = 0; i < OruEffectsMgr::kDebrisCount; ++i) {
        ASSERT_NE(effects.LaunchDebris(KvString("rock.qob"), mRoom, {5.0f, 5.0f, 1.0f}, {}), nullptr) << i;
    }
    EXPECT_EQ(effects.LaunchDebris(KvString("rock.qob"), mRoom, {5.0f, 5.0f, 1.0f}, {}), nullptr);
    EXPECT_EQ(mRoom->mObjects.GetCount(), 50);
    DpGun gun;
    for (int i = 0; i < OruEffectsMgr::kCasingCount; ++i) {
        ASSERT_NE(effects.LaunchCasing(&gun), nullptr) << i;
    }
    EXPECT_EQ(effects.LaunchCasing(&gun), nullptr);
    // Frees one place in a full pool. The launch without a dot fails and must leave that place
    // free, so the launch after it gets the same piece, number 3.
    effects.GetDebris()[3]->Deactivate();
    EXPECT_EQ(effects.LaunchDebris(KvString("rock"), mRoom, {}, {}), nullptr) << "a free piece, no model";
    EXPECT_EQ(effects.LaunchDebris(KvString("rock.qob"), mRoom, {}, {}), effects.GetDebris()[3].get());

    KvBinaryWriter out;
    effects.Write(out);
    const std::vector<uint8_t> section = out.Bytes();
    // Changes the pool after saving, so finding the piece active again shows that Read restored it
    // and did not just leave the pool as it was.
    effects.GetDebris()[0]->Deactivate();
    KvBinaryReader in(section.data(), section.size(), "save");
    effects.Read(in);
    ASSERT_TRUE(in.Ok()) << mLog.Text();
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_TRUE(effects.GetDebris()[0]->IsActive());
    KvBinaryWriter again;
    effects.Write(again);
    // Compares the whole section, so it also shows that the order of the pieces survives a load.
    EXPECT_EQ(again.Bytes(), section);
}

} // namespace
