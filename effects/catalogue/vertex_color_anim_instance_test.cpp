/*
 * Checks the vertex-colour animation at three levels: the packed corner colours after steps made
 * by hand, the links between sub-mesh and catalogue when either goes first, and the pixels of an
 * offscreen view. The tests share one square and one pair of keys, red to blue. A frame takes a
 * fixed order: the catalogue gets the new time, the animation is stepped, by Step or by the draw
 * itself, and then the result is read. The last two tests put a flip-book texture on the square,
 * the second of them with the tint over it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/texture_set_anim_instance.h"
#include "foundation/files/file_name.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/geometry_drawer.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/offscreen_view.h"
#include "testsupport/render/sample_texture_folder.h"

namespace {

// A square of four corners, upright at x = 3 in front of a camera at the origin looking along +x.
std::unique_ptr<KvGeometryObject> Square(const KvColor& color) {
    auto square = std::make_unique<KvGeometryObject>();
    square->mPositions = {{3.0f, -1.0f, -1.0f}, {3.0f, 1.0f, -1.0f}, {3.0f, -1.0f, 1.0f}, {3.0f, 1.0f, 1.0f}};
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->mTexCoordSetCount = 1;
    mesh->SetCornerCount(4);
    for (uint32_t k = 0; k < 4; ++k) {
        mesh->SetVertexIndex(k, k);
    }
    // The two triangles share the diagonal from corner 1 to corner 2 and together cover the
    // square.
    mesh->AddTriangle(0, 1, 2);
    mesh->AddTriangle(1, 3, 2);
    mesh->SetColorAll(color);
    square->mSubMeshes.push_back(std::move(mesh));
    square->PointCorners(*square->mSubMeshes[0]);
    square->UpdateBounds();
    square->UpdateTransform();
    return square;
}

// Red at the delay, blue 1000 ms after it.
VertexColorAnimInstance* RedToBlue(EffectManager& catalogue, KvSubMesh& mesh, float delay, uint8_t hold) {
    VertexColorAnimInstance* anim = catalogue.CreateVertexColorAnim(&mesh, delay);
    anim->mHold = hold;
    // The duration outlasts the last key by 1000 ms, which leaves a stretch where the animation is
    // still live but no pair of keys encloses the time, so the first key's red returns.
    anim->mDuration = 2000.0f;
    anim->mKeyCount = 2;
    anim->mKeyColors = {KvColor(1.0f, 0.0f, 0.0f, 1.0f), KvColor(0.0f, 0.0f, 1.0f, 1.0f)};
    anim->mKeyTimes = {0.0f, 1000.0f};
    return anim;
}

// Does by hand what a draw would do, so packed colours can be checked without a renderer. The link
// is read afresh on each call because an animation that has ended leaves it null.
void Step(EffectManager& catalogue, KvSubMesh& mesh, float timeMs) {
    catalogue.Update(timeMs, nullptr);
    if (KvSceneAnimInstance* anim = mesh.mVertexColorAnim.Get()) {
        anim->Update();
    }
}

TEST(VertexColorAnimTest, TheKeysTintTheCornersAndTheAnimationEndsAfterItsDelayAndDuration) {
    struct Case {
        const char* name;
        float delay;
        uint8_t hold;
        float at;
        bool live;
        uint32_t packed;
    };
    // Ages are measured from the first step and the keys from the end of the delay. At 100 the
    // delay still runs, so the key time is clamped to 0: red. At 1000 it is 500, half of each key:
    // 0xFF800080. At 2000 it is 1500, past the last key: red again. The end is delay plus
    // duration, 2500, and is itself still live; 2501 is not, and its packed value goes unread.
    const Case cases[] = {
        {"at the first key", 500.0f, 0, 100.0f, true, 0xFFFF0000u},
        {"halfway between the keys", 500.0f, 0, 1000.0f, true, 0xFF800080u},
        {"past the last key", 500.0f, 0, 2000.0f, true, 0xFFFF0000u},
        {"at its end", 500.0f, 0, 2500.0f, true, 0xFFFF0000u},
        {"past its end", 500.0f, 0, 2501.0f, false, 0},
        {"held past its end", 500.0f, 1, 9000.0f, true, 0xFFFF0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectManager catalogue;
        // White corners make the packed colour equal to the tint itself.
        auto square = Square(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
        KvSubMesh& mesh = *square->mSubMeshes[0];
        RedToBlue(catalogue, mesh, c.delay, c.hold);
        // The first step only fixes the start time at 1000, which makes the second step's age
        // exactly c.at.
        Step(catalogue, mesh, 1000.0f);
        Step(catalogue, mesh, 1000.0f + c.at);
        EXPECT_EQ(catalogue.GetPool<VertexColorAnimInstance>().GetLiveCount(), c.live ? 1 : 0);
        EXPECT_EQ(mesh.mVertexColorAnim.Get() != nullptr, c.live);
        if (c.live) {
            EXPECT_EQ(mesh.GetPackedColor(3), c.packed);
            // Red, blue and purple all pack green as 0, so a green of 1 here shows that the tint
            // went to the packed colours alone.
            EXPECT_EQ(mesh.GetColor(3)->g, 1.0f) << "the corners' own colours stay";
        }
    }
}

TEST(VertexColorAnimTest, TheSubMeshAndTheCatalogueEachEndTheAnimationWhicheverGoesFirst) {
    EffectManager catalogue;
    {
        // This square dies before the catalogue. Its animation is held and never stepped, so only
        // the sub-mesh's end can bring the live count down to 0.
        auto square = Square(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
        RedToBlue(catalogue, *square->mSubMeshes[0], 0.0f, 1);
        // A second animation takes the first one's place.
        RedToBlue(catalogue, *square->mSubMeshes[0], 0.0f, 1);
        // One live instance, not two: the replaced animation went back to the pool.
        EXPECT_EQ(catalogue.GetPool<VertexColorAnimInstance>().GetLiveCount(), 1);
    }
    EXPECT_EQ(catalogue.GetPool<VertexColorAnimInstance>().GetLiveCount(), 0);
    auto square = Square(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    {
        // The opposite order: this catalogue dies while the square lives on, and the sub-mesh must
        // not keep a pointer into the pool that went with it.
        EffectManager brief;
        RedToBlue(brief, *square->mSubMeshes[0], 0.0f, 1);
        // Only a full release of the catalogue takes it, never a partial one.
        brief.ReleaseAllInstances(true);
        brief.ReleaseAllInstances(false);
        EXPECT_EQ(brief.GetPool<VertexColorAnimInstance>().GetLiveCount(), 1);
    }
    EXPECT_EQ(square->mSubMeshes[0]->mVertexColorAnim.Get(), nullptr) << "the catalogue unlinked it";
    // Without a sub-mesh there is nothing to tint, and no instance is handed out.
    EXPECT_EQ(catalogue.CreateVertexColorAnim(nullptr, 0.0f), nullptr);
}

constexpr uint32_t kAnimSide = 64;
constexpr uint32_t kAnimBlack = 0xFF000000u;

class VertexColorAnimDrawTest : public TsOffscreenViewTest {
protected:
    void SetUp() override {
        std::string error;
        // A failed assertion here skips the test body, but TearDown still runs, so CloseView can
        // follow a view that did not open.
        ASSERT_TRUE(OpenView(kAnimSide, kAnimBlack, &error)) << error << mLog.Text();
        KvGeometryDrawer::Install();
    }
    void TearDown() override { CloseView(); }
    // Draws one frame and returns its middle pixel, at row 32, column 32, index 2080 of the 64 by
    // 64 view. The camera's axis passes through the middle of the square, so that pixel lies on
    // it.
    uint32_t DrawCentre(KvGeometryObject& square, const char* tag) {
        EXPECT_TRUE(mRenderer->BeginFrame());
        EXPECT_TRUE(mRenderer->Clear(0));
        mCamera->ApplyToRenderer();
        square.Draw(mCamera.get(), 0);
        const std::vector<uint32_t> pixels = ReadFrame(tag);
        return pixels[(kAnimSide / 2) * kAnimSide + kAnimSide / 2];
    }

    // Built with the fixture, before SetUp, so it can already add the log to a message about a
    // view that fails to open.
    TsLogCapture mLog;
};

TEST_F(VertexColorAnimDrawTest, TheDrawnSquareShowsTheKeyColourOfEachFrame) {
    EffectManager catalogue;
    auto square = Square(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    // Drawn from both sides, so the winding does not matter.
    KvSubMesh& mesh = *square->mSubMeshes[0];
    ASSERT_NE(mesh.GetMaterial(), nullptr);
    mesh.GetMaterial()->AddLayer(mRenderer->GetCullModeLayer(0));
    mesh.RefreshMaterialState();
    EXPECT_EQ(DrawCentre(*square, "vertex_color_white"), 0xFFFFFFFFu) << "untinted before the animation";
    RedToBlue(catalogue, *square->mSubMeshes[0], 0.0f, 1);
    // The first frame is at time 0 with no delay, so each time is also the key time. 500 gives
    // half red and half blue; 1000 falls on the last key, which still belongs to the pair, and
    // gives full blue.
    const struct {
        float at;
        uint32_t pixel;
        const char* tag;
    } frames[] = {{0.0f, 0xFFFF0000u, "vertex_color_red"},
                  {500.0f, 0xFF800080u, "vertex_color_purple"},
                  {1000.0f, 0xFF0000FFu, "vertex_color_blue"}};
    for (const auto& frame : frames) {
        // Only the time is set here; drawing the sub-mesh steps the animation.
        catalogue.Update(frame.at, nullptr);
        EXPECT_EQ(DrawCentre(*square, frame.tag), frame.pixel) << frame.tag;
    }
}

// The sample sign's flip-book, its three frame files beside it.
class TextureAnimDrawTest : public VertexColorAnimDrawTest {
protected:
    TsSampleTextureFolder mFolder{
        TESS_SAMPLE_TEXTURES_DIR,
        {"flipbook_sign.kvb", "flipbook_sign_1.kvb", "flipbook_sign_2.kvb", "flipbook_sign_3.kvb"}};
};

TEST_F(TextureAnimDrawTest, TheSignShowsEachFrameOfItsFlipBookInTurn) {
    // The sign worn through texture pass C drives type 0; as the first of a texture list, type 1.
    for (const bool textureList : {false, true}) {
        EffectManager catalogue;
        auto square = Square(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
        KvSubMesh& mesh = *square->mSubMeshes[0];
        KvTextureMgr* textures = mRenderer->GetTextureMgr();
        KvSurface* sign = textures->AcquireSurface(KvFileName("flipbook_sign.kvb"), 2, 1);
        ASSERT_NE(sign, nullptr) << mLog.Text();
        mesh.GetMaterial()->AddLayer(mRenderer->GetCullModeLayer(0));
        if (textureList) {
            mesh.GetMaterial()->AddLayer(
                mRenderer->GetTextureListLayer(std::vector<KvSurface*>{sign}, {4}, {3}, {1}, {0xFFFFFFFFu}));
        } else {
            mesh.GetMaterial()->AddLayer(mRenderer->GetTextureCLayer(sign, 0, 0, 0));
        }
        mesh.RefreshMaterialState();
        // The cast brings the two instance types to their shared base, so one pointer serves both
        // runs.
        SubMeshTextureAnim* anim =
            textureList ? static_cast<SubMeshTextureAnim*>(catalogue.CreateTextureSetAnim(&mesh, 0.0f))
                        : catalogue.CreateTextureAnim(&mesh, 0.0f);
        ASSERT_EQ(anim->mFrameCount, 3u);
        textures->QueueSurfaces(2);
        // Keeps the frame tags of the two runs apart.
        const std::string prefix = textureList ? "flipbook_list_" : "flipbook_";
        // The fourth sample shows the first picture's red again: after its third frame the
        // flip-book starts over.
        const struct {
            float at;
            uint32_t pixel;
            const char* tag;
        } frames[] = {{0.0f, 0xFFFF0000u, "red"},
                      {600.0f, 0xFF00FF00u, "green"},
                      {1100.0f, 0xFF0000FFu, "blue"},
                      {1600.0f, 0xFFFF0000u, "red_again"}};
        for (const auto& frame : frames) {
            catalogue.Update(frame.at, nullptr);
            const std::string tag = prefix + frame.tag;
            EXPECT_EQ(DrawCentre(*square, tag.c_str()), frame.pixel) << tag;
        }
        // The square goes first, and its material layers with it; then the reference taken by
        // AcquireSurface is given back.
        square.reset();
        textures->ReleaseSurface(sign);
    }
}

// The sign's flip-book worn by a square whose corners a vertex-colour animation tints: each frame
// shows multiplied by the key colour of its moment. The red frame under red, then under the
// quarter-way tint (0.75, 0, 0.25); the green frame under the purple of halfway goes black; the
// blue frame under blue stays blue.
TEST_F(TextureAnimDrawTest, AVertexColourAnimationTintsTheFlipBookByItsKeyColours) {
    EffectManager catalogue;
    auto square = Square(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    KvSubMesh& mesh = *square->mSubMeshes[0];
    KvTextureMgr* textures = mRenderer->GetTextureMgr();
    KvSurface* sign = textures->AcquireSurface(KvFileName("flipbook_sign.kvb"), 2, 1);
    ASSERT_NE(sign, nullptr) << mLog.Text();
    // Worn as a model file's sub-mesh wears its texture: under the white colour layer every loaded
    // sub-mesh has, which has the texture take the corners' colours.
    mesh.GetMaterial()->AddLayer(mRenderer->GetColorLayer(1, KvColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f));
    mesh.GetMaterial()->AddLayer(mRenderer->GetCullModeLayer(0));
    mesh.GetMaterial()->AddLayer(mRenderer->GetTextureCLayer(sign, 0, 0, 0));
    mesh.RefreshMaterialState();
    ASSERT_NE(catalogue.CreateTextureAnim(&mesh, 0.0f), nullptr);
    RedToBlue(catalogue, mesh, 0.0f, 1);
    textures->QueueSurfaces(2);
    // At 250 the tint's red is 0.75, and 0.75 of 255 is 191, or 0xBF; its blue of 0.25 meets no
    // blue in the red picture. At 500 black also proves the picture has changed, since red under
    // the same tint would leave 0x80.
    const struct {
        float at;
        uint32_t pixel;
        const char* tag;
    } frames[] = {{0.0f, 0xFFFF0000u, "tinted_red"},
                  {250.0f, 0xFFBF0000u, "tinted_quarter"},
                  {500.0f, 0xFF000000u, "tinted_purple"},
                  {1000.0f, 0xFF0000FFu, "tinted_blue"}};
    for (const auto& frame : frames) {
        // The draw below steps the animation again at the same time. That is harmless, as the tint
        // is worked out from the corners' own colours each time.
        Step(catalogue, mesh, frame.at);
        const uint32_t shown = DrawCentre(*square, frame.tag);
        // Compared channel by channel, so that a rounding difference of 1 is accepted in each
        // without carrying into its neighbour.
        for (const uint32_t shift : {0u, 8u, 16u, 24u}) {
            EXPECT_NEAR(static_cast<int>((shown >> shift) & 0xFF),
                        static_cast<int>((frame.pixel >> shift) & 0xFF), 1)
                << frame.tag << std::hex << " " << shown;
        }
    }
    square.reset();
    textures->ReleaseSurface(sign);
}

} // namespace
