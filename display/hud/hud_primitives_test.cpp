/*
 * Checks the HUD's snapping, quad meshes and ammunition readout against values worked out by hand.
 * The snapping calls take fractions of the screen and no frame size, so the tests keep a sized
 * renderer alive around them and multiply the results back into pixels. The quad tests build a
 * batch, write one quad through its first vertex index and then read the vertices, triangles and
 * material layers directly. The ammunition test fires a rifle down to chosen counts and reads the
 * state back through output references.
 */
#include "display/hud/hud_primitives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/files/inventory.h"
#include "data/files/kit_firearm.h"
#include "foundation/strings/string.h"
#include "render/layers/render_layer.h"
#include "render/materials/layered_material.h"
#include "render/objects/color_mesh.h"
#include "render/objects/scene_object.h"
#include "testsupport/data/kit_test_fixture.h"
#include "testsupport/display/hud_test_fixture.h"
#include "testsupport/render/fake_texture_mgr.h"

namespace {

// The whole design pixel is scaled first, then half a screen pixel is added when the design
// fraction lies between 0.25 and 0.75, both ends excluded. So 100.4 becomes 100.5 at 640 wide and
// 200.5 at 1280, not 201. From 0.75 up the value drops back to the whole pixel: 100.8 gives 100,
// not 101.
TEST(HudSnap, LayoutEdgesLandOnWholeOrHalfPixelsOfTheScaledDesign) {
    const struct {
        float design;
        float pixels640;
        float pixels1280;
    } cases[] = {
        {100.2f, 100.0f, 200.0f}, {100.4f, 100.5f, 200.5f},  {100.75f, 100.0f, 200.0f},
        {100.8f, 100.0f, 200.0f}, {100.25f, 100.0f, 200.0f}, {100.5f, 100.5f, 200.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design);
        {
            // The inner braces end this renderer's life before the 1280 x 960 one is made, so the
            // two frame sizes don't overlap.
            HudSizedRenderer renderer(640, 480);
            EXPECT_FLOAT_EQ(HudSnapLeft(c.design / 640.0f) * 640.0f, c.pixels640);
            EXPECT_FLOAT_EQ(HudSnapTop(c.design / 480.0f) * 480.0f, c.pixels640);
        }
        // Both axes double here, so the horizontal and vertical snaps share one expected column.
        HudSizedRenderer renderer(1280, 960);
        EXPECT_FLOAT_EQ(HudSnapLeft(c.design / 640.0f) * 1280.0f, c.pixels1280);
        EXPECT_FLOAT_EQ(HudSnapTop(c.design / 480.0f) * 960.0f, c.pixels1280);
    }
}

TEST(HudSnap, EachAnchorKeepsItsDistanceTimesTheWholeScale) {
    // 32 design lines tall, 30 above the bottom edge, 40 right of the centre, 12 from the right.
    const HudRect layout = HudDesignRect(468.0f, 418.0f, 628.0f, 450.0f);
    // At scale 2 the same rectangle must be 64 pixels tall, 60 above the bottom and 24 from the
    // right edge, so sizes and margins grow together.
    for (const uint32_t scale : {1u, 2u}) {
        SCOPED_TRACE(scale);
        HudSizedRenderer renderer(640 * scale, 480 * scale);
        const auto w = static_cast<float>(640 * scale);
        const auto h = static_cast<float>(480 * scale);
        HudRect out;
        HudSnapRectBottomRight(out, layout);
        EXPECT_FLOAT_EQ((out.mBottom - out.mTop) * h, 32.0f * static_cast<float>(scale));
        EXPECT_FLOAT_EQ(h - out.mBottom * h, 30.0f * static_cast<float>(scale));
        EXPECT_FLOAT_EQ(w - out.mRight * w, 12.0f * static_cast<float>(scale));
        HudSnapRectBottomLeft(out, layout);
        EXPECT_FLOAT_EQ(out.mLeft * w, 468.0f * static_cast<float>(scale));
        // This square reaches 40 design pixels to either side of the centre at (320, 240). Its
        // distances are therefore measured from half the width and half the height, not from an
        // edge.
        HudSnapRectCentre(out, HudDesignRect(280.0f, 200.0f, 360.0f, 280.0f));
        EXPECT_FLOAT_EQ(out.mRight * w - w * 0.5f, 40.0f * static_cast<float>(scale));
        EXPECT_FLOAT_EQ(h * 0.5f - out.mTop * h, 40.0f * static_cast<float>(scale));
        // Whole distances from the centre that the fraction's rounding leaves a hair short.
        for (const float pixels : {14.0f, 10.0f, 3.0f}) {
            // For 14 pixels the fraction is 0.5 - 14 / 640 = 0.478125. If the product came out
            // just under 14 and were cut to a whole number, the result would be 13, a full pixel
            // off.
            EXPECT_FLOAT_EQ(w * 0.5f - HudSnapCentreX(0.5f - pixels / 640.0f) * w,
                            pixels * static_cast<float>(scale))
                << pixels;
        }
    }
    // 800 x 600 still draws the design at its own size, hung on the bottom-right corner.
    HudSizedRenderer renderer(800, 600);
    HudRect out;
    HudSnapRectBottomRight(out, layout);
    EXPECT_FLOAT_EQ(800.0f - out.mRight * 800.0f, 12.0f);
    EXPECT_FLOAT_EQ((out.mBottom - out.mTop) * 600.0f, 32.0f);
}

// Installs the factory for scene materials before a test body runs, so the meshes built there
// carry a KvLayeredMaterial that LayerTypes can walk. The hook is global, so the destructor clears
// it again to keep it from reaching other tests.
class HudQuadMeshTest : public ::testing::Test {
protected:
    HudQuadMeshTest() { gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty; }
    ~HudQuadMeshTest() override { gKvMakeSceneMaterial = nullptr; }

    // Returns the layer types in list order, so a comparison checks the sequence as well as the
    // set. The static_cast is unchecked and holds because of the fixture's factory; the mesh must
    // already have its material.
    std::vector<uint32_t> LayerTypes(const KvColorMesh& mesh) const {
        std::vector<uint32_t> types;
        const auto* material = static_cast<const KvLayeredMaterial*>(mesh.GetMaterial());
        for (auto* node = material->GetLayers().Begin(); node; node = node->mNext) {
            types.push_back(node->mValue->mType);
        }
        return types;
    }

    HudSizedRenderer mRenderer{640, 480};
};

// Corners run top left, top right, bottom left, bottom right. Mirroring exchanges the cell's edges
// on one axis, while a swap exchanges the coordinates of two corners: swapping 1 and 2 gives
// corner 1 the pair (0, 0.25) and corner 2 the pair (0.5, 0). The values are exact in binary, so
// plain equality is enough.
TEST_F(HudQuadMeshTest, TexCoordFlagsMirrorSwapAndTurnTheCorners) {
    KvColorMesh mesh;
    HudInitQuadMesh(&mesh, 2, nullptr);
    const HudRect cell{0.0f, 0.0f, 0.5f, 0.25f};
    const struct {
        const char* name;
        bool mirrorU, mirrorV, swap12, swap03;
        float uv[4][2];
    } cases[] = {
        {"plain", false, false, false, false, {{0, 0}, {0.5f, 0}, {0, 0.25f}, {0.5f, 0.25f}}},
        {"mirror U", true, false, false, false, {{0.5f, 0}, {0, 0}, {0.5f, 0.25f}, {0, 0.25f}}},
        {"mirror V", false, true, false, false, {{0, 0.25f}, {0.5f, 0.25f}, {0, 0}, {0.5f, 0}}},
        {"swap 1-2", false, false, true, false, {{0, 0}, {0, 0.25f}, {0.5f, 0}, {0.5f, 0.25f}}},
        {"swap 0-3", false, false, false, true, {{0.5f, 0.25f}, {0.5f, 0}, {0, 0.25f}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second quad, so the first vertex index is honoured.
        EXPECT_TRUE(HudSetQuadTexCoords(&mesh, 4, cell, c.mirrorU, c.mirrorV, c.swap12, c.swap03));
        for (uint32_t corner = 0; corner < 4; ++corner) {
            EXPECT_EQ(mesh.GetTexCoord(4 + corner, 0)[0], c.uv[corner][0]) << "corner " << corner;
            EXPECT_EQ(mesh.GetTexCoord(4 + corner, 0)[1], c.uv[corner][1]) << "corner " << corner;
        }
        // Had the first vertex index been ignored, the "mirror U" case would have left 0.5 here.
        EXPECT_EQ(mesh.GetTexCoord(0, 0)[0], 0.0f) << "the first quad is left alone";
    }
    // A quad past the batch writes nothing, and nothing fails.
    EXPECT_TRUE(HudSetQuadTexCoords(&mesh, 8, cell, false, false, false, false));
    HudSetQuadRect(&mesh, 8, cell);
}

TEST_F(HudQuadMeshTest, AQuadBatchIsWhiteBlendedUndepthedAndTexturedOnlyWhenNamed) {
    KvColorMesh plain;
    // Three quads need 3 x 4 vertices and 3 x 2 triangles, the 12 and 6 expected below. The null
    // name asks for no texture layer.
    HudInitQuadMesh(&plain, 3, nullptr);
    EXPECT_EQ(LayerTypes(plain),
              (std::vector<uint32_t>{KvRenderLayer::kBlend, KvRenderLayer::kDepth, KvRenderLayer::kColor}));
    ASSERT_EQ(plain.mVertices.size(), 12u);
    EXPECT_EQ(plain.mTriangleCount, 6u);
    EXPECT_EQ(plain.mPrimitiveCount, 6u);
    // Quad 1: triangles 2 and 3 join corners (2, 3, 0) and (3, 1, 0) of vertices 4-7.
    const KvColorTriangle& first = plain.mTriangles[2];
    const KvColorTriangle& second = plain.mTriangles[3];
    // Triangles store pointers into the mesh's own vertex array, so the corners are compared by
    // address. Corner n of quad 1 is vertex 4 + n.
    EXPECT_EQ(first.mCorners[0], &plain.mVertices[6]);
    EXPECT_EQ(first.mCorners[1], &plain.mVertices[7]);
    EXPECT_EQ(first.mCorners[2], &plain.mVertices[4]);
    EXPECT_EQ(second.mCorners[0], &plain.mVertices[7]);
    EXPECT_EQ(second.mCorners[1], &plain.mVertices[5]);
    EXPECT_EQ(second.mCorners[2], &plain.mVertices[4]);
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(plain.GetPackedColor(i), 0xFFFFFFFFu);
    }

    // Half a pixel of the 640 x 480 frame on, where the frame's pixel centres lie.
    HudSetQuadRect(&plain, 4, HudRect{0.25f, 0.5f, 0.75f, 1.0f});
    // Vertex 5 is the top right corner and takes the right edge; vertex 6 is the bottom left and
    // takes the bottom edge. Each axis is shifted by half a pixel of its own size, 1/640 across
    // and 1/480 down.
    EXPECT_EQ(plain.mVertices[5].mPosition.x, 0.75f + 0.5f / 640.0f);
    EXPECT_EQ(plain.mVertices[6].mPosition.y, 1.0f + 0.5f / 480.0f);
    EXPECT_EQ(plain.mVertices[7].mPosition.z, 0.001f);
    KvColor orange;
    orange.SetFromBytes(242, 174, 93, 255);
    EXPECT_TRUE(HudSetQuadColor(&plain, 4, orange));
    // Packed colours hold alpha, red, green and blue from the high byte down: 255, 174 and so on
    // become FF, F2, AE, 5D. Vertex 3 belongs to quad 0 and must stay white.
    EXPECT_EQ(plain.GetPackedColor(7), 0xFFF2AE5Du);
    EXPECT_EQ(plain.GetPackedColor(3), 0xFFFFFFFFu);

    // Fake textures go in before a mesh asks for one by name; the batch above passed null and
    // needed none.
    mRenderer.UseFakeTextures();
    KvColorMesh textured;
    const KvString name("HUD.kvb");
    HudInitQuadMesh(&textured, 1, &name);
    EXPECT_EQ(LayerTypes(textured), (std::vector<uint32_t>{KvRenderLayer::kBlend, KvRenderLayer::kDepth,
                                                           KvRenderLayer::kColor, KvRenderLayer::kTextureC}));
}

// A rifle of 30 rounds, a launcher of motion type 4 and a charge; at difficulty 0 outside arcade
// mode only the rifle's magazines are hidden.
class HudAmmoTest : public KitTest {};

// A level is low below a third of the capacity: 10 of 30 rounds is still normal, 9 is low and 0 is
// empty. The loaded magazine counts while it holds a round, so the count falls from 3 to 2 at the
// last shot.
TEST_F(HudAmmoTest, TheLevelFollowsTheRoundsLeftOfTheCapacity) {
    Inventory inventory;
    inventory.AddFirearmById(0, Gun("ar.gun"), 3);
    inventory.AddHandHeldItemByName(3, KvFileName("charge.itm"), 2);
    auto* rifle = dynamic_cast<KitFirearm*>(inventory.GetItem(0));
    ASSERT_NE(rifle, nullptr);
    const struct {
        int32_t rounds;
        HudAmmoLevel level;
    } cases[] = {
        {30, kHudAmmoNormal}, {10, kHudAmmoNormal}, {9, kHudAmmoLow}, {1, kHudAmmoLow}, {0, kHudAmmoEmpty}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rounds);
        // Puts a full magazine of 30 back before each case. The count of 3 has to survive this, or
        // later cases would start with fewer magazines.
        rifle->SwitchMagazine(0, true);
        // Fires 30 - c.rounds times: 21 shots to reach 9, and none for the full magazine.
        for (int32_t used = 30; used > c.rounds; --used) {
            rifle->UseRound();
        }
        int32_t rounds = 0;
        int32_t magazines = 0;
        HudAmmoLevel level = kHudAmmoNormal;
        uint8_t hidden = 0;
        EXPECT_TRUE(HudGetItemAmmoState(&inventory, 0, rounds, magazines, level, hidden));
        EXPECT_EQ(rounds, c.rounds);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(magazines, c.rounds > 0 ? 3 : 2);
    }
    int32_t rounds = 0;
    // The 7 and the low level are deliberately wrong starting values, so a normal level afterwards
    // must have been written by the call.
    int32_t magazines = 7;
    HudAmmoLevel level = kHudAmmoLow;
    uint8_t hidden = 0;
    EXPECT_TRUE(HudGetItemAmmoState(&inventory, 3, rounds, magazines, level, hidden));
    EXPECT_EQ(level, kHudAmmoNormal) << "a hand-held item is never low";
    // An empty slot, a slot past the inventory, and no inventory at all.
    for (const int8_t slot : {int8_t{1}, int8_t{9}, int8_t{-1}}) {
        EXPECT_FALSE(HudGetItemAmmoState(&inventory, slot, rounds, magazines, level, hidden));
        EXPECT_EQ(rounds, -1);
        EXPECT_EQ(magazines, 0);
        EXPECT_EQ(level, kHudAmmoNormal);
        EXPECT_EQ(hidden, 1);
    }
    EXPECT_FALSE(HudGetItemAmmoState(nullptr, 0, rounds, magazines, level, hidden));
}

} // namespace
