#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "animation/character/motion_manager.h"
#include "animation/human/human_bone_map.h"
#include "display/oru_display_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "game/oru_game_mgr.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "testsupport/animation/chr_builder.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"

namespace {

// The sample soldiers loaded by characters of the running game's own character factory, with
// its renderer's model cache and texture manager.
class CharacterFilesGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        ASSERT_NE(gKvRenderer, nullptr);
    }
    // The main camera the tests draw through, once the game has started and run a frame.
    static KvCamera* StartedMainCamera() {
        gOruGameMgr->Start();
        gOruGameMgr->Update();
        return gOruDisplayMgr->GetMainCamera();
    }
    // A character of one geometry slot, as the display manager makes one; null (reported) when it
    // makes none.
    static std::unique_ptr<MotionManager> NewCharacter() {
        std::unique_ptr<MotionManager> character(
            dynamic_cast<MotionManager*>(gIOruDisplayMgr->CreateMotionManager()));
        EXPECT_NE(character, nullptr);
        if (character) {
            character->SetGeometrySlotCount(1);
            character->SetCurrentGeometry(0);
        }
        return character;
    }
    std::unique_ptr<MotionManager> Soldier(const char* name) {
        std::unique_ptr<MotionManager> soldier = NewCharacter();
        if (!soldier) {
            return nullptr;
        }
        EXPECT_TRUE(soldier->LoadCharacter(KvString("data\\models\\"), KvString(name), 0, false))
            << name << "\n"
            << mLog.Text();
        return soldier;
    }
    // The binary sample soldier, weighted as a soldier loads it, playing `motion` in a loop; null
    // (with the failure reported) when he or the motion does not load.
    std::unique_ptr<MotionManager> SoldierPlaying(const char* motion) {
        std::unique_ptr<MotionManager> soldier = NewCharacter();
        if (!soldier) {
            return nullptr;
        }
        soldier->SetMotionDirectory(KvString("data\\motion\\"));
        if (!soldier->LoadCharacterCHR(KvString("data\\models\\soldier_woodland.kvm"), 0, true) ||
            !soldier->RegisterMotion(KvString(motion), 0, 1, KvString(), false, 1, 0, 0, 0)) {
            ADD_FAILURE() << motion << "\n" << mLog.Text();
            return nullptr;
        }
        const KvString root;
        soldier->PlayMotion(KvString(motion), true, true, 0.0f, root, 0.0f, true, 0.0f);
        return soldier;
    }
};

TEST_F(CharacterFilesGameTest, TheSampleSoldiersLoadSkinAndPlayTheSampleIdle) {
    // The text file names its texture beside it; the light soldier comes from its caches alone.
    auto soldier = Soldier("soldier_woodland");
    auto light = Soldier("soldier_woodland_light");
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(light, nullptr);
    KvGeometryObject* model = soldier->GetCurrentModel();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetSubMeshCount(), 1u);
    KvMaterial* material = model->mSubMeshes[0]->GetMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_NE(material->FindLayer(KvRenderLayer::kTextureC), nullptr);
    EXPECT_NE(gKvRenderer->GetTextureMgr()->FindSurface(KvFileName("soldier_woodland")), nullptr)
        << mLog.Text();

    for (MotionManager* character : {soldier.get(), light.get()}) {
        EXPECT_EQ(character->GetBoneCount(), 22);
        HumanBoneMap map;
        EXPECT_TRUE(map.Build(character));
        character->SetMotionDirectory(KvString("data\\motion\\"));
        ASSERT_TRUE(character->RegisterMotion(KvString("002_tum_cyc_a"), 0, 1, KvString(), false, 1, 0, 0, 0))
            << mLog.Text();
        const KvString root;
        character->PlayMotion(KvString("002_tum_cyc_a"), true, true, 0.0f, root, 0.0f, true, 0.0f);
        character->AdvanceMotions(0.25f);
        character->UpdatePose();
        character->UpdateSkin();
        character->UpdateBounds();
        EXPECT_GT(character->GetBoundingBox()->mMax.z, 1.4f);
        EXPECT_NE(character->GetCurrentModel()->mVertexRevision, 0u) << "skinned";
    }
}

// A CHR file's model record is read by the game's own model reader: the sample box model, in
// the chunked form, embedded in a one-bone character.
TEST_F(CharacterFilesGameTest, ACharacterFileCarriesItsModelInTheChunkedModelForm) {
    std::ifstream box("data/models/box.qob", std::ios::binary);
    ASSERT_TRUE(box.good());
    const std::string bytes((std::istreambuf_iterator<char>(box)), std::istreambuf_iterator<char>());
    TsBytes record;
    record.Str(bytes);
    TsChrBuilder::Node root;
    root.name = "Bip01";
    root.links = {0};
    const TsBytes file = TsChrBuilder().ModelRecord(record).Root(root).Build();
    mRoot.Write("data/models/box_man.chr",
                std::string(reinterpret_cast<const char*>(file.Data()), file.Bytes().size()));

    std::unique_ptr<MotionManager> character(
        dynamic_cast<MotionManager*>(gIOruDisplayMgr->CreateMotionManager()));
    ASSERT_NE(character, nullptr);
    character->SetGeometrySlotCount(1);
    character->SetCurrentGeometry(0);
    ASSERT_TRUE(character->LoadCharacterCHR(KvString("data\\models\\box_man.chr"), 0, false)) << mLog.Text();
    KvGeometryObject* model = character->GetCurrentModel();
    ASSERT_NE(model, nullptr);
    EXPECT_GT(model->GetSubMeshCount(), 0u);
    EXPECT_EQ(character->GetBoneCount(), 1);
}

TEST_F(CharacterFilesGameTest, TheSampleBinarySoldierLoadsThroughTheGamesModelReader) {
    std::unique_ptr<MotionManager> soldier(
        dynamic_cast<MotionManager*>(gIOruDisplayMgr->CreateMotionManager()));
    ASSERT_NE(soldier, nullptr);
    soldier->SetGeometrySlotCount(1);
    soldier->SetCurrentGeometry(0);
    ASSERT_TRUE(soldier->LoadCharacterCHR(KvString("data\\models\\soldier_woodland.kvm"), 0, true))
        << mLog.Text();
    EXPECT_EQ(soldier->GetBoneCount(), 22);
    ASSERT_NE(soldier->GetCurrentModel(), nullptr);
    // The figure and the band round its head that shows the soldier's face.
    EXPECT_EQ(soldier->GetCurrentModel()->GetSubMeshCount(), 2u);
}

// The skinned soldier is drawn like any model: standing ahead of the main camera after its idle
// has posed it, it covers pixels inside the rectangle its skinned vertices project to, and none
// outside it.
TEST_F(CharacterFilesGameTest, TheSkinnedSoldierDrawsInsideItsProjectedBounds) {
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    KvCamera* camera = StartedMainCamera();
    ASSERT_NE(camera, nullptr);

    std::unique_ptr<MotionManager> soldier = SoldierPlaying("002_tum_cyc_a");
    ASSERT_NE(soldier, nullptr);
    soldier->AdvanceMotions(0.25f);
    soldier->UpdatePose();
    soldier->UpdateBounds();
    KvGeometryObject* model = soldier->GetCurrentModel();
    ASSERT_NE(model, nullptr);
    for (KvVector3& p : model->mPositions) {
        p.Set(0, 0, 0);
    }
    soldier->UpdateSkin();

    // Its middle four metres ahead of the camera, standing up the world's z.
    const float middle = 0.5f * (soldier->GetBoundingBox()->mMin.z + soldier->GetBoundingBox()->mMax.z);
    model->mLocalPosition = camera->mWorldPosition + 4.0f * camera->mDirection - KvVector3(0, 0, middle);
    model->UpdateTransform();
    const auto width = static_cast<int32_t>(renderer->GetWidth());
    const auto height = static_cast<int32_t>(renderer->GetHeight());
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (const KvVector3& p : model->mPositions) {
        KvVector3 world;
        Matrix33TimesVector3(world, model->mWorldRotation, p);
        float screen[4];
        camera->ProjectToScreen(world + model->mWorldPosition, screen);
        left = std::min(left, screen[0]);
        right = std::max(right, screen[0]);
        top = std::min(top, screen[1]);
        bottom = std::max(bottom, screen[1]);
    }
    ASSERT_GT(right - left, 10.0f) << "the skinned soldier is not a point";
    ASSERT_GT(left, 0.0f);
    ASSERT_GT(top, 0.0f);
    ASSERT_LT(right, static_cast<float>(width));
    ASSERT_LT(bottom, static_cast<float>(height));

    camera->ApplyToRenderer();
    // The soldier alone: the frame's interface screens are cleared away first.
    renderer->Clear(0);
    const uint32_t background = renderer->ReadPixel(0, 0);
    model->Draw(camera, 1);

    // Pixel centres within a pixel of the rectangle may be touched by its edges.
    int32_t inside = 0;
    int32_t outside = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const float cx = static_cast<float>(x) + 0.5f;
            const float cy = static_cast<float>(y) + 0.5f;
            const bool within =
                cx >= left - 1.0f && cx <= right + 1.0f && cy >= top - 1.0f && cy <= bottom + 1.0f;
            // Far from the rectangle every other pixel is enough to find a stray triangle.
            const bool near =
                cx >= left - 8.0f && cx <= right + 8.0f && cy >= top - 8.0f && cy <= bottom + 8.0f;
            if (!within && !near && ((x | y) & 1)) {
                continue;
            }
            if (renderer->ReadPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == background) {
                continue;
            }
            ++(within ? inside : outside);
        }
    }
    const float area = (right - left) * (bottom - top);
    EXPECT_GT(static_cast<float>(inside), 0.3f * area) << "of " << area << " pixels in the soldier's bounds";
    EXPECT_EQ(outside, 0);
}

// Seen from the side, the sample soldier's walk moves his legs: a quarter of the way through
// its cycle, when the legs swing furthest, his feet cover a stride several times as wide as at
// its start, when they pass each other, while his head stays as wide as it was.
TEST_F(CharacterFilesGameTest, TheSampleSoldiersLegsStrideInHisWalk) {
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    KvCamera* camera = StartedMainCamera();
    ASSERT_NE(camera, nullptr);
    std::unique_ptr<MotionManager> soldier = SoldierPlaying("087_tum_w2");
    ASSERT_NE(soldier, nullptr);
    KvGeometryObject* model = soldier->GetCurrentModel();
    ASSERT_NE(model, nullptr);

    // Up the picture and ahead across it, whichever way the camera is turned.
    const KvVector3 up = camera->mUp;
    const KvVector3 ahead = camera->mRightAxis;
    const KvVector3 side(up.y * ahead.z - up.z * ahead.y, up.z * ahead.x - up.x * ahead.z,
                         up.x * ahead.y - up.y * ahead.x);
    model->mLocalRotation = KvMatrix33(ahead.x, side.x, up.x, ahead.y, side.y, up.y, ahead.z, side.z, up.z);
    model->mLocalPosition = camera->mWorldPosition + 4.0f * camera->mDirection - 0.9f * up;
    // Unlit: the picture is his texture's, which no light of this bare scene has to reach.
    model->SetLightingMode(0, 1);
    model->UpdateTransform();

    const auto width = static_cast<int32_t>(renderer->GetWidth());
    const auto height = static_cast<int32_t>(renderer->GetHeight());
    struct Silhouette {
        int32_t top = -1, bottom = -1;
        int32_t feet = 0, head = 0;
    };
    // Pose after `seconds` of the walk, draw him alone, and measure the widths of the lowest and
    // the highest tenth of his rows.
    auto drawn = [&](float seconds, const char* tag) {
        soldier->AdvanceMotions(seconds);
        soldier->UpdatePose();
        soldier->UpdateSkin();
        // As the soldier does before he is drawn: the new skin goes into the device buffers.
        model->mGeometryDirty = 1;
        camera->ApplyToRenderer();
        renderer->Clear(0);
        const uint32_t background = renderer->ReadPixel(0, 0) & 0xFFFFFFu;
        model->Draw(camera, 1);
        TsDumpFrame(*renderer, tag);
        std::vector<std::pair<int32_t, int32_t>> rows(static_cast<size_t>(height), {width, -1});
        Silhouette out;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                if ((renderer->ReadPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 0xFFFFFFu) !=
                    background) {
                    rows[static_cast<size_t>(y)].first = std::min(rows[static_cast<size_t>(y)].first, x);
                    rows[static_cast<size_t>(y)].second = std::max(rows[static_cast<size_t>(y)].second, x);
                    out.top = out.top < 0 ? y : out.top;
                    out.bottom = y;
                }
            }
        }
        const int32_t tenth = std::max(1, (out.bottom - out.top) / 10);
        auto span = [&](int32_t from, int32_t to) {
            int32_t low = width, high = -1;
            for (int32_t y = std::max(from, 0); y <= to && y < height; ++y) {
                low = std::min(low, rows[static_cast<size_t>(y)].first);
                high = std::max(high, rows[static_cast<size_t>(y)].second);
            }
            return high >= low ? high - low + 1 : 0;
        };
        out.feet = span(out.bottom - tenth, out.bottom);
        out.head = span(out.top, out.top + tenth);
        return out;
    };
    const Silhouette passing = drawn(0.0f, "soldier_walk_passing");
    const Silhouette striding = drawn(0.25f, "soldier_walk_striding");
    ASSERT_GT(passing.top, 0) << "he is drawn";
    EXPECT_GT(passing.bottom - passing.top, 60) << "he stands a good part of the picture tall";
    EXPECT_GT(striding.feet, 2 * passing.feet) << passing.feet << " then " << striding.feet;
    EXPECT_LT(std::abs(striding.head - passing.head), passing.head / 2 + 2)
        << passing.head << " then " << striding.head;
}

} // namespace
