/*
 * Draws small shapes through an off-screen KvGLRenderer and compares pixels read back from its
 * frame with colours worked out beforehand. The base fixture builds the renderer on the shared
 * OpenGL context, opens a frame and clears it; a test then makes buffers through the draw device,
 * sets a state or a texture pass, draws, and reads pixels back. Derived fixtures run the base
 * SetUp first, because their textures need the context and the renderer's managers. Shapes are
 * given in pixels of a 64 x 64 frame under identity transforms, so an expected colour can be tied
 * to one pixel.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/maths/matrix44.h"
#include "render/device/gl_draw_queue.h"
#include "render/device/gl_renderer.h"
#include "render/images/image.h"
#include "render/objects/drawables.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/material_state.h"
#include "render/renderer/primitive_drawer.h"
#include "render/renderer/texture_mgr.h"
#include "render/renderer/view_state.h"
#include "render/surfaces/surface.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/render/sample_texture_folder.h"

namespace {

// The 32 in Vertices is half of this side and the full-frame quads are written with 64, so
// changing the side alone would move the shapes away from the pixels that are probed.
constexpr uint32_t kSide = 64;
// Opaque black as ARGB. None of the shapes is drawn in it, so reading it back proves that nothing
// covered the pixel.
constexpr uint32_t kBackground = 0xFF000000u;

// A corner in pixels of the 64 x 64 frame, counted from the top left, at a depth of 0 to 1.
struct Corner {
    float mX;
    float mY;
    // Halfway into the depth range, which leaves room for a case to put a quad behind another one,
    // as the depth cases do with 0.9.
    float mZ = 0.5f;
    float mU = 0.0f;
    float mV = 0.0f;
};

// Vertices of a kind at the pixel corners, under identity transforms: clip space is the frame.
std::vector<uint8_t> Vertices(uint32_t kind, uint32_t argb, std::initializer_list<Corner> corners) {
    const uint32_t stride = KvVertexStride(kind);
    std::vector<uint8_t> bytes;
    for (const Corner& corner : corners) {
        // Pixels become clip space, with y turned over because clip space points up: x 0 gives -1
        // and 64 gives 1, while y 0 gives 1 and 64 gives -1. The corner (16, 48) becomes (-0.5,
        // -0.5).
        std::vector<float> words = {corner.mX / 32.0f - 1.0f, 1.0f - corner.mY / 32.0f, corner.mZ};
        // Kinds 4 and 5 have a normal between position and colour, which moves the colour from
        // byte 12 to byte 24. The normal points back along z, towards the viewer.
        if (kind == 4 || kind == 5) {
            words.insert(words.end(), {0.0f, 0.0f, -1.0f});
        }
        const size_t at = bytes.size();
        // The buffer grows by a whole stride before anything is copied, and the zeros fill
        // whatever a kind has after its first texture coordinates. The stride must hold the words,
        // the colour and the pair: 12 + 4 + 8 = 24 bytes without a normal, 36 with one. A shorter
        // stride would make the copies below run past the end.
        bytes.resize(at + stride, 0);
        std::memcpy(&bytes[at], words.data(), words.size() * 4);
        std::memcpy(&bytes[at + words.size() * 4], &argb, 4);
        const float uv[2] = {corner.mU, corner.mV};
        std::memcpy(&bytes[at + words.size() * 4 + 4], uv, sizeof uv);
    }
    return bytes;
}

// The two clockwise triangles of a rectangle, as six corners or as four with indices.

std::vector<Corner> Quad6(float left, float top, float right, float bottom, float z = 0.5f) {
    // For the draws that take no index buffer: both triangles repeat the corners of the diagonal
    // from top left to bottom right. They run clockwise on the screen, the direction that the
    // default culling keeps.
    return {{left, top, z}, {right, top, z},    {right, bottom, z},
            {left, top, z}, {right, bottom, z}, {left, bottom, z}};
}

// Vertices takes an initializer list, which cannot be made from a vector at run time, so the
// corners go through it one at a time and the bytes are joined in order.
std::vector<uint8_t> VerticesOf(uint32_t kind, uint32_t argb, const std::vector<Corner>& corners) {
    std::vector<uint8_t> bytes;
    for (const Corner& corner : corners) {
        const std::vector<uint8_t> one = Vertices(kind, argb, {corner});
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// Expects the corners in the order top left, top right, bottom right, bottom left. Both triangles
// are then clockwise and share the diagonal from corner 0 to corner 2.
const uint16_t kQuadIndices[] = {0, 1, 2, 0, 2, 3};

class KvGLDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        PlatGLContext* context = TsSharedGLContext(&error);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so tests can use the
        // renderer without checking it again.
        ASSERT_NE(context, nullptr) << "no off-screen OpenGL context: " << error;
        mRenderer = std::make_unique<KvGLRenderer>(kSide, kSide, context);
        ASSERT_TRUE(mRenderer->Create(nullptr, KvGLRenderer::kOffscreen)) << mLog.Text();
        mDevice = mRenderer->GetDrawDevice();
        // Set ahead of the first Clear, which paints the frame with it.
        mRenderer->mClearColor = kBackground;
        ASSERT_TRUE(mRenderer->BeginFrame());
        ASSERT_TRUE(mRenderer->Clear(0));
    }
    uint32_t VertexBuffer(const std::vector<uint8_t>& bytes) {
        return mDevice->CreateVertexBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    uint32_t QuadIndexBuffer() { return mDevice->CreateIndexBuffer(kQuadIndices, sizeof kQuadIndices); }
    // An indexed quad of a kind over the rectangle.
    KvSubMesh SubMesh(uint32_t kind, uint32_t argb, float left, float top, float right, float bottom) {
        // Corners go clockwise from the top left to match kQuadIndices. Depth stays at 0.5 and the
        // texture coordinates at zero, so a test that needs others replaces the vertex buffer and
        // keeps the indices.
        KvSubMesh mesh;
        mesh.mVertexKind = kind;
        mesh.mVertexBuffer =
            VertexBuffer(Vertices(kind, argb, {{left, top}, {right, top}, {right, bottom}, {left, bottom}}));
        mesh.mIndexBuffer = QuadIndexBuffer();
        mesh.mVertexCount = 4;
        mesh.mTriangleCount = 2;
        return mesh;
    }
    void Draw(const KvSubMesh& mesh, int32_t category = 0) {
        // The drawer has to have the mesh's buffers bound before the renderer issues the draw. The
        // category picks the column of the frame counters that the draw is added to.
        mRenderer->GetPrimitiveDrawer()->BindSubMesh(mesh);
        mRenderer->DrawSubMesh(mesh, category);
    }
    uint32_t Pixel(uint32_t x, uint32_t y) { return mRenderer->ReadPixel(x, y); }

    // Declared before the renderer, so it is built earlier and destroyed later, and messages from
    // the renderer's creation to its destruction are captured.
    TsLogCapture mLog;
    std::unique_ptr<KvGLRenderer> mRenderer;
    // Borrowed from mRenderer and of no use once that is replaced; SetUp renews the two together.
    IKvDrawDevice* mDevice = nullptr;
};

// Eight cells of 16 x 32 pixels, one drawable each, every shape inset by 2 pixels.
TEST_F(KvGLDrawTest, EveryDrawableKindReadsBackInItsColourAndIsCounted) {
    struct Cell {
        const char* mName;
        uint32_t mColor;
    };
    // Eight different opaque colours, so a shape that lands in the wrong cell or takes another
    // shape's colour fails by name.
    const Cell cells[] = {{"sub-mesh kind 0", 0xFFFF0000u}, {"sub-mesh kind 1", 0xFF00FF00u},
                          {"sub-mesh kind 4", 0xFF0000FFu}, {"sub-mesh kind 5", 0xFFFFFF00u},
                          {"colour mesh", 0xFF00FFFFu},     {"line list", 0xFFFF00FFu},
                          {"effect mesh", 0xFF808080u},     {"point list", 0xFFFFFFFFu}};
    // Four cells to a row: cell 6 is column 2 of row 1, so its left is 2 x 16 + 2 = 34 and its top
    // 1 x 32 + 2 = 34. A shape of 12 x 28 pixels then leaves 2 pixels free on all sides of its
    // cell.
    auto left = [](int cell) { return static_cast<float>((cell % 4) * 16 + 2); };
    auto top = [](int cell) { return static_cast<float>((cell / 4) * 32 + 2); };
    const uint32_t kinds[] = {0, 1, 4, 5};
    for (int cell = 0; cell < 4; ++cell) {
        Draw(SubMesh(kinds[cell], cells[cell].mColor, left(cell), top(cell), left(cell) + 12, top(cell) + 28),
             0);
    }
    KvColorMesh colorMesh;
    // Goes to category 3 with two triangles and four vertices, which the counters list as screen
    // triangles and not under kTrianglesDrawn.
    colorMesh.mVertexKind = 1;
    colorMesh.mVertexBuffer = VertexBuffer(Vertices(
        1, cells[4].mColor,
        {{left(4), top(4)}, {left(4) + 12, top(4)}, {left(4) + 12, top(4) + 28}, {left(4), top(4) + 28}}));
    colorMesh.mIndexBuffer = QuadIndexBuffer();
    colorMesh.mVertexCount = 4;
    colorMesh.mTriangleCount = 2;
    colorMesh.mVerticesInUse = 4;
    colorMesh.mPrimitiveCount = 2;
    mRenderer->DrawColorMesh(colorMesh, 3);
    // Three horizontal lines through pixel rows 40, 45 and 50.
    KvLineList lines;
    // The half pixel puts the lines through the centres of their rows. On a whole number they
    // would run along the border between two rows, and which row lights up would hang on rounding.
    lines.mVertexBuffer = VertexBuffer(Vertices(0, cells[5].mColor,
                                                {{left(5), 40.5f},
                                                 {left(5) + 12, 40.5f},
                                                 {left(5), 45.5f},
                                                 {left(5) + 12, 45.5f},
                                                 {left(5), 50.5f},
                                                 {left(5) + 12, 50.5f}}));
    lines.mVertexCount = 6;
    lines.mLineCount = 3;
    mRenderer->DrawLineList(lines, 3);
    KvEffectMesh effect;
    // No index buffer here: two triangles are six corners of their own, as Quad6 lays them out.
    // The live count is set as well as the capacity, and both are 2.
    effect.SetVertexCount(6);
    effect.SetTriangleCount(2);
    effect.SetLiveCount(2);
    effect.mVertexBuffer =
        VertexBuffer(VerticesOf(0, cells[6].mColor, Quad6(left(6), top(6), left(6) + 12, top(6) + 28)));
    mRenderer->DrawEffectMesh(effect, 2);
    KvPointList points;
    // Each point takes three corners of the buffer, so the two points are the two triangles of the
    // rectangle and together fill the cell.
    points.SetPointCount(2);
    points.SetLiveCount(2);
    points.mVertexBuffer =
        VertexBuffer(VerticesOf(0, cells[7].mColor, Quad6(left(7), top(7), left(7) + 12, top(7) + 28)));
    mRenderer->DrawPointList(points, 2);

    for (int cell = 0; cell < 8; ++cell) {
        const auto x = static_cast<uint32_t>(left(cell));
        const auto y = static_cast<uint32_t>(top(cell));
        // Cell 5 holds lines and not a filled shape, so its inside probe has to sit on the middle
        // line, row 45. The other cells are probed halfway down, 14 pixels below their top.
        const uint32_t insideY = cell == 5 ? 45 : y + 14;
        EXPECT_EQ(Pixel(x + 6, insideY), cells[cell].mColor) << cells[cell].mName;
        // The corner of the line cell is empty, since its first line is in row 40 and the corner
        // probe would read row 35.
        if (cell != 5) {
            EXPECT_EQ(Pixel(x + 1, y + 1), cells[cell].mColor) << cells[cell].mName << ": top-left corner";
        }
        // These probes lie in the 2 pixel margin. Cell 0 starts at 2, so the subtraction reaches
        // pixel 1 and does not wrap below zero.
        EXPECT_EQ(Pixel(x - 1, y + 14), kBackground) << cells[cell].mName << ": left of it";
        EXPECT_EQ(Pixel(x + 6, y - 1), kBackground) << cells[cell].mName << ": above it";
    }
    const auto linesX = static_cast<uint32_t>(left(5)) + 6;
    EXPECT_EQ(Pixel(linesX, 43), kBackground) << "between two lines";
    EXPECT_EQ(Pixel(linesX, 50), cells[5].mColor);

    struct Row {
        KvRenderer::Counter mCounter;
        uint32_t mByCategory[4];
    };
    // Category 0 has the four sub-meshes: 4 x 2 triangles, 4 x 4 vertices, 4 primitives. Category
    // 3 has the colour mesh and the line list, 4 + 6 = 10 vertices. Category 2 has the effect mesh
    // and the point list, which come to 4 vertices although 12 corners were uploaded, so the
    // vertex counter does not follow the buffer size there.
    const Row rows[] = {
        {KvRenderer::kTrianglesDrawn, {8, 0, 2, 0}},   {KvRenderer::kScreenTrianglesDrawn, {0, 0, 0, 2}},
        {KvRenderer::kScreenLinesDrawn, {0, 0, 0, 3}}, {KvRenderer::kPointsDrawn, {0, 0, 2, 0}},
        {KvRenderer::kVerticesDrawn, {16, 0, 4, 10}},  {KvRenderer::kPrimitivesDrawn, {4, 0, 2, 2}},
    };
    for (const Row& row : rows) {
        // The frame total has to be the sum of the four categories, for example 16 + 0 + 4 + 10 =
        // 30 vertices.
        uint32_t total = 0;
        for (uint32_t category = 0; category < 4; ++category) {
            EXPECT_EQ(mRenderer->mFrameCategoryCounters[row.mCounter][category], row.mByCategory[category])
                << "counter " << row.mCounter << " category " << category;
            total += row.mByCategory[category];
        }
        EXPECT_EQ(mRenderer->mFrameTotals[row.mCounter], total) << "counter " << row.mCounter;
    }
    EXPECT_TRUE(mRenderer->EndFrame(nullptr, true));
}

} // namespace

namespace {

// A full-frame quad over a blue one, under one render state each; the centre pixel read back.
TEST_F(KvGLDrawTest, RenderStatesInTheirLeastFormChangeWhatIsDrawn) {
    using Apply = void (*)(KvRenderer&);
    struct Case {
        const char* mName;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        Apply mApply;
        uint32_t mTopColor;
        float mTopDepth;
        bool mCounterClockwise;
        uint32_t mExpected;
    };
    // Static because the lambdas without captures read them, and because the state calls take
    // addresses.
    static const uint32_t kOne = 1;
    static const uint32_t kZero = 0;
    // The quad underneath is blue, 0xFF0000FF. An expected blue therefore means that the top quad
    // was rejected, and red that it was drawn.
    const Case cases[] = {
        {"plain", [](KvRenderer&) {}, 0xFFFF0000u, 0.5f, false, 0xFFFF0000u},
        // Alpha blends as well: 0.5 x 0.5 + 1 x 0.5.
        {"blend source alpha",
         [](KvRenderer& r) {
             // With these factors the top counts by its alpha and the blue by the rest. Alpha 0x80
             // is 128/255, so red becomes 128 (0x80), blue 127 (0x7F), and alpha 64 + 127 = 191
             // (0xBF).
             const uint32_t source = 5;
             const uint32_t destination = 6;
             r.ApplyBlend(&kOne, &source, &destination);
         },
         0x80FF0000u, 0.5f, false, 0xBF80007Fu},
        {"alpha test greater than 0x80 discards 0x40",
         [](KvRenderer& r) {
             // The quad's alpha of 0x40 is not greater than the reference 0x80, so its pixels are
             // dropped and the blue stays.
             const uint32_t greater = 5;
             const uint32_t reference = 0x80;
             r.ApplyAlphaTest(&kOne, &greater, &reference);
         },
         0x40FF0000u, 0.5f, false, 0xFF0000FFu},
        {"alpha test passes 0xC0",
         [](KvRenderer& r) {
             // The same test with alpha 0xC0 lets the quad through. Blending is off, so its alpha
             // reaches the frame unchanged.
             const uint32_t greater = 5;
             const uint32_t reference = 0x80;
             r.ApplyAlphaTest(&kOne, &greater, &reference);
         },
         0xC0FF0000u, 0.5f, false, 0xC0FF0000u},
        {"counter-clockwise faces culled", [](KvRenderer&) {}, 0xFFFF0000u, 0.5f, true, 0xFF0000FFu},
        {"no culling",
         [](KvRenderer& r) {
             // Shown with the same reversed indices as the case before it, which is hidden, so the
             // difference comes from this state alone.
             const uint32_t none = 1;
             r.ApplyCullMode(&none);
         },
         0xFFFF0000u, 0.5f, true, 0xFFFF0000u},
        {"farther is hidden", [](KvRenderer&) {}, 0xFFFF0000u, 0.9f, false, 0xFF0000FFu},
        {"depth test off",
         [](KvRenderer& r) {
             // At 0.9 the quad lies behind the blue at 0.5. The previous case hides it, and with
             // the test off it is drawn over the blue.
             const uint32_t always = 8;
             r.ApplyDepth(&kZero, &always, &kOne, &kZero, 0);
         },
         0xFFFF0000u, 0.9f, false, 0xFFFF0000u},
        {"fog beyond its end is the fog colour",
         [](KvRenderer& r) {
             // Fog runs from -2 to -1 and the quad is at 0.5, past the end, so nothing of its red
             // is left. The colour is given as channels of 0 to 255: 0, 255, 0 reads back as
             // 0xFF00FF00.
             const uint32_t linear = 3;
             r.ApplyFog(&linear, 0.0f, 255.0f, 0.0f, -2.0f, -1.0f, 1.0f);
         },
         0xFFFF0000u, 0.5f, false, 0xFF00FF00u},
    };
    for (const Case& c : cases) {
        // Run again for each case to get a new renderer in its default states; otherwise the
        // blending of one case would still be on in the next. It renews mDevice too, so buffers
        // must be made after this line.
        SetUp();
        // Drawn before the case's state is applied, so the blue is there under default states in
        // all the cases.
        Draw(SubMesh(0, 0xFF0000FFu, 0, 0, 64, 64));
        c.mApply(*mRenderer);
        KvSubMesh top = SubMesh(0, c.mTopColor, 0, 0, 64, 64);
        if (c.mCounterClockwise) {
            // The triangles of kQuadIndices with their last two corners swapped: the same area,
            // turned the other way.
            static const uint16_t kBackwards[] = {0, 2, 1, 0, 3, 2};
            top.mIndexBuffer = mDevice->CreateIndexBuffer(kBackwards, sizeof kBackwards);
        }
        // SubMesh draws at 0.5, so the buffer needs replacing only for another depth. The exact
        // comparison works because the table holds the same literal.
        if (c.mTopDepth != 0.5f) {
            top.mVertexBuffer = VertexBuffer(Vertices(
                0, c.mTopColor,
                {{0, 0, c.mTopDepth}, {64, 0, c.mTopDepth}, {64, 64, c.mTopDepth}, {0, 64, c.mTopDepth}}));
        }
        Draw(top);
        EXPECT_EQ(Pixel(32, 32), c.mExpected) << c.mName;
    }
}

// The viewport is counted from the top; GL counts from the bottom.
TEST_F(KvGLDrawTest, AViewportDrawsIntoItsRectangleCountedFromTheTop) {
    const KvVector3 origin;
    // The rectangle is given as left, right, top, bottom. The origin is cut to 8, 4, and the size
    // is the cut difference: 24.2 - 8.7 = 15.5 gives 15, and 20.9 - 4.5 = 16.4 gives 16. Cutting
    // the edges first would give a width of 16.
    mRenderer->SetView(&origin, &origin, &origin, &origin, -1, 1, 1, -1, 1, 100,
                       KvRect(8.7f, 24.2f, 4.5f, 20.9f));
    // The quad spans all of clip space, so it fills the viewport and shows where that ends.
    Draw(SubMesh(0, 0xFFFFFFFFu, 0, 0, 64, 64));
    // The first two probes are the first and last pixels inside: 8 + 15 - 1 = 22 and 4 + 16 - 1 =
    // 19. The other four lie one pixel beyond the left, right, top and bottom edges.
    struct Case {
        uint32_t mX, mY, mPixel;
    };
    // 8, 4, 15 x 16.
    const Case cases[] = {{8, 4, 0xFFFFFFFFu},   {22, 19, 0xFFFFFFFFu}, {7, 10, kBackground},
                          {23, 10, kBackground}, {10, 3, kBackground},  {10, 20, kBackground}};
    for (const Case& c : cases) {
        EXPECT_EQ(Pixel(c.mX, c.mY), c.mPixel) << c.mX << ", " << c.mY;
    }
}

} // namespace

namespace {

// A 2 x 2 texture made here, as the upload will make one: red, green over blue, white.
class KvGLTextureStageTest : public KvGLDrawTest {
protected:
    void SetUp() override {
        KvGLDrawTest::SetUp();
        // Bytes in the order blue, green, red, alpha, to match GL_BGRA below: 0, 0, 255, 255 is
        // opaque red. The first row is the one at v = 0, which the quads put at the top.
        const uint8_t texels[] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
        // The texture has a single level. With GL's default maximum level a mip-mapping filter
        // would find the texture incomplete and sample it as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Kept apart from the surface, because a test sets the surface's device texture to 0 and
        // TearDown must still find the texture to delete.
        mTexture = texture;
        mSurface.mDeviceTexture = texture;
    }
    void TearDown() override {
        const GLuint texture = mTexture;
        glDeleteTextures(1, &texture);
    }
    // A full-frame quad whose texture coordinates run from 0 to `extent`, drawn with pass A.
    void DrawTextured(uint32_t address, uint32_t filter, float extent) {
        const uint32_t none = KvTexturePass::kNoValue3;
        mRenderer->SetTexturePassA(&mSurface, &address, &filter, none);
        KvSubMesh mesh = SubMesh(0, 0xFFFFFFFFu, 0, 0, 64, 64);
        // SubMesh leaves texture coordinates at zero, so its vertices are replaced by the same
        // corners with coordinates. The order is unchanged and the index buffer still fits.
        mesh.mVertexBuffer = VertexBuffer(Vertices(0, 0xFFFFFFFFu,
                                                   {{0, 0, 0.5f, 0, 0},
                                                    {64, 0, 0.5f, extent, 0},
                                                    {64, 64, 0.5f, extent, extent},
                                                    {0, 64, 0.5f, 0, extent}}));
        Draw(mesh);
    }

    KvSurface mSurface;
    uint32_t mTexture = 0;
};

TEST_F(KvGLTextureStageTest, SelectorsGiveTheStagesSamplerItsAddressingAndFilters) {
    // Address 2 clamps u and wraps v; filter 5 is linear with linear mip maps. The two directions
    // differ, so a swap of S and T would be noticed.
    DrawTextured(2, 5, 1.0f);
    // GetMaterialState returns the general interface, and the sampler can be asked for only on the
    // OpenGL class.
    auto* queue = dynamic_cast<KvGLDrawQueue*>(mRenderer->GetMaterialState());
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->mMaxSimultaneousTextures, 2u);
    const GLuint sampler = queue->GetSampler(0);
    const GLenum names[] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_MAG_FILTER,
                            GL_TEXTURE_MIN_FILTER};
    // In the order of names. Magnification has no mip maps in GL, so filter 5 shows up there as
    // plain GL_LINEAR.
    const GLint expected[] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR};
    for (int i = 0; i < 4; ++i) {
        GLint value = 0;
        glGetSamplerParameteriv(sampler, names[i], &value);
        EXPECT_EQ(value, expected[i]) << i;
    }
}

TEST_F(KvGLTextureStageTest, PassATexturesTheDrawWrappedOrClamped) {
    // At pixel 40 the coordinate is 40.5 / 64 x 2 = 1.27. Wrapped that is 0.27, the first texel,
    // red; clamped it is the last texel, green. Address 1 wraps u, so it gives red there as well.
    struct Case {
        uint32_t mAddress;
        uint32_t mX, mY, mPixel;
    };
    // Coordinates 0 to 2 over 64 pixels: a texel is 16 pixels while wrapped.
    const Case cases[] = {
        {0, 8, 8, 0xFFFF0000u},   {0, 24, 8, 0xFF00FF00u},  {0, 40, 8, 0xFFFF0000u}, {0, 40, 24, 0xFF0000FFu},
        {0, 56, 56, 0xFFFFFFFFu}, {3, 8, 8, 0xFFFF0000u},   {3, 40, 8, 0xFF00FF00u}, {3, 56, 8, 0xFF00FF00u},
        {3, 8, 56, 0xFF0000FFu},  {3, 56, 56, 0xFFFFFFFFu}, {1, 40, 8, 0xFFFF0000u}, {1, 8, 56, 0xFF0000FFu},
    };
    for (const Case& c : cases) {
        // Without the clear, a draw that does nothing would leave the previous case's pixels to be
        // read.
        mRenderer->Clear(0);
        DrawTextured(c.mAddress, 0, 2.0f);
        EXPECT_EQ(Pixel(c.mX, c.mY), c.mPixel) << "address " << c.mAddress << " at " << c.mX << ", " << c.mY;
    }
    // Without a device texture the stage leaves the colour.
    mSurface.mDeviceTexture = 0;
    mRenderer->Clear(0);
    DrawTextured(0, 0, 2.0f);
    EXPECT_EQ(Pixel(8, 8), 0xFFFFFFFFu);
}

} // namespace

namespace {

// The sample flag picture in a folder of its own, acquired through the renderer's texture
// manager by name and drawn over the whole frame with pass A, point-filtered.
class KvGLSampleTextureTest : public KvGLDrawTest {
protected:
    void SetUp() override {
        KvGLDrawTest::SetUp();
        mFolder = std::make_unique<TsSampleTextureFolder>(TESS_SAMPLE_TEXTURES_DIR,
                                                          std::initializer_list<const char*>{"flag.tga"});
        mPath = "flag.tga";
        // A second copy of the picture, loaded on the CPU side, is the reference that the drawn
        // pixels are compared with.
        ASSERT_TRUE(mPicture.Load(KvFileName(mPath.c_str()), false)) << mLog.Text();
        // Texel reads two bytes a texel and four bits a channel, so a picture of another format
        // would be misread.
        ASSERT_EQ(mPicture.mFormat, kKvImageFormat_A4R4G4B4);
    }
    void TearDown() override {
        // Null when the test failed before acquiring. The surface goes back while the renderer is
        // still alive, as members are destroyed after TearDown.
        if (mSurface) {
            mRenderer->GetTextureMgr()->ReleaseSurface(mSurface);
        }
        mFolder.reset();
    }
    // Acquiring gives the surface and queueing gives it its device texture, so a draw needs both.
    // It takes one reference, which TearDown returns.
    void Acquire() {
        mSurface = mRenderer->GetTextureMgr()->AcquireSurface(KvFileName(mPath.c_str()), 1, 0);
        ASSERT_NE(mSurface, nullptr) << mLog.Text();
        mRenderer->GetTextureMgr()->QueueSurfaces(1);
        ASSERT_NE(mSurface->mDeviceTexture, 0u) << mLog.Text();
    }
    void DrawQuad(uint32_t address, float extent) {
        mRenderer->Clear(0);
        // Point filtering gives a pixel the colour of a single texel, which is what makes an exact
        // comparison possible.
        const uint32_t filter = 0;
        mRenderer->SetTexturePassA(mSurface, &address, &filter, KvTexturePass::kNoValue3);
        KvSubMesh mesh = SubMesh(0, 0xFFFFFFFFu, 0, 0, 64, 64);
        mesh.mVertexBuffer = VertexBuffer(Vertices(0, 0xFFFFFFFFu,
                                                   {{0, 0, 0.5f, 0, 0},
                                                    {64, 0, 0.5f, extent, 0},
                                                    {64, 64, 0.5f, extent, extent},
                                                    {0, 64, 0.5f, 0, extent}}));
        Draw(mesh);
    }
    // Texel (u, v) of the picture as ARGB, each 4-bit channel c as c x 17.
    uint32_t Texel(uint32_t u, uint32_t v) const {
        const size_t at = (size_t{v} * mPicture.mWidth + u) * 2;
        const uint32_t word = uint32_t{mPicture.mPixels[at]} | uint32_t{mPicture.mPixels[at + 1]} << 8;
        uint32_t argb = 0;
        for (int shift = 0; shift < 16; shift += 4) {
            // Four bits at a shift of 8 move to a shift of 16, and times 17 repeats the digit: 0xA
            // becomes 0xAA. The word 0xF1A0 turns into 0xFF11AA00.
            argb |= ((word >> shift) & 0xF) * 17 << (shift * 2);
        }
        return argb;
    }
    // Every pixel of the frame against the texel that coordinates 0 to `extent` put there.
    void ExpectFrame(uint32_t address, float extent, uint32_t width, uint32_t height) {
        // Gives up after five wrong pixels; a draw that fails altogether would otherwise report up
        // to 4096 failures.
        int wrong = 0;
        for (uint32_t y = 0; y < 64 && wrong < 5; ++y) {
            for (uint32_t x = 0; x < 64 && wrong < 5; ++x) {
                // Sampled at the pixel's centre: for x = 40, an extent of 2 and a width of 32 this
                // is 40.5 / 64 x 2 x 32 = 40.5, texel 40. Wrapping makes it 8 and clamping 31.
                uint32_t u =
                    static_cast<uint32_t>((static_cast<float>(x) + 0.5f) / 64.0f * extent * float(width));
                uint32_t v =
                    static_cast<uint32_t>((static_cast<float>(y) + 0.5f) / 64.0f * extent * float(height));
                // Any address but 0 is treated as clamped both ways, so the mixed modes 1 and 2
                // must not be passed in.
                u = address == 0 ? u % width : std::min(u, width - 1);
                v = address == 0 ? v % height : std::min(v, height - 1);
                // Pass A takes its colour from the texture and, unlit, its alpha from the opaque
                // texture factor.
                const uint32_t expected =
                    Texel(u * mPicture.mWidth / width, v * mPicture.mHeight / height) | 0xFF000000u;
                if (Pixel(x, y) != expected) {
                    ++wrong;
                    ADD_FAILURE() << "address " << address << " at " << x << ", " << y << ": " << std::hex
                                  << Pixel(x, y) << " instead of " << expected;
                }
            }
        }
    }

    std::unique_ptr<TsSampleTextureFolder> mFolder;
    std::string mPath;
    KvImage mPicture;
    // Belongs to the texture manager; the fixture holds a reference between Acquire and TearDown.
    KvSurface* mSurface = nullptr;
};

TEST_F(KvGLSampleTextureTest, TheSamplePictureDrawsAsItsTexelsWrappedOrClamped) {
    Acquire();
    EXPECT_EQ(mSurface->mWidth, 32u);
    EXPECT_EQ(mSurface->mHeight, 16u);
    DrawQuad(0, 1.0f);
    ExpectFrame(0, 1.0f, 32, 16);
    DrawQuad(0, 2.0f);
    ExpectFrame(0, 2.0f, 32, 16);
    // The picture now appears once, in the top left quarter, and its edge texels fill the rest;
    // with address 0 the same extent showed it four times.
    DrawQuad(3, 2.0f);
    ExpectFrame(3, 2.0f, 32, 16);
    EXPECT_NE(Texel(0, 0), Texel(31, 15)) << "a picture of one colour would show nothing";
}

TEST_F(KvGLSampleTextureTest, AfterTheDeviceTexturesGoTheReloadedPictureDrawsTheSameAndLessDetailHalvesIt) {
    Acquire();
    KvTextureMgr& textures = *mRenderer->GetTextureMgr();
    // The surface stays acquired and loses just its device texture, so the pointer remains good
    // for the reload.
    mRenderer->GetMaterialState()->ReleaseDeviceTextures();
    EXPECT_EQ(mSurface->mDeviceTexture, 0u);
    textures.ReloadSurfaces(1);
    textures.QueueSurfaces(1);
    ASSERT_NE(mSurface->mDeviceTexture, 0u) << mLog.Text();
    DrawQuad(0, 1.0f);
    ExpectFrame(0, 1.0f, 32, 16);

    // Detail level 1 of the type: one halving at or below the threshold.
    textures.SetDetailRecord(1, {1, 0, 1});
    textures.ReloadSurfaces(1);
    // One halving takes 32 x 16 to 16 x 8. The device texture is expected back from the reload
    // alone, with no QueueSurfaces in between.
    EXPECT_EQ(mSurface->mWidth, 16u);
    EXPECT_EQ(mSurface->mHeight, 8u);
    ASSERT_NE(mSurface->mDeviceTexture, 0u) << mLog.Text();
    GLint width = 0;
    // Bound behind the draw queue's back, which remembers the textures it bound and may skip
    // binding one again. Nothing is drawn after this, so it does no harm at the end of the test.
    glBindTexture(GL_TEXTURE_2D, mSurface->mDeviceTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, 16);
}

} // namespace

namespace {

// A cube map of 2 x 2 faces, each of one colour, on pass D: its stage reads camera-space reflection
// vectors, so a flat quad facing the eye shows the face behind the eye in the middle and the side
// faces towards its edges.
class KvGLReflectionTest : public KvGLDrawTest {
protected:
    void SetUp() override {
        KvGLDrawTest::SetUp();
        mCube.mCubeMap = 1;
        // One image a face, in the order of kFaces.
        mCube.mImages.resize(6);
        for (size_t face = 0; face < 6; ++face) {
            KvImage& image = mCube.mImages[face];
            image.mWidth = 2;
            image.mHeight = 2;
            image.SetPixelFormat(8, 8, 8, 8);
            for (int i = 0; i < 4; ++i) {
                const uint32_t argb = kFaces[face];
                // The channels are stored from alpha down to blue, the reverse of the byte order
                // used for the 2 x 2 texture above. Face 2, 0xFF0000FF, is stored as FF 00 00 FF.
                image.mPixels.insert(image.mPixels.end(),
                                     {static_cast<uint8_t>(argb >> 24), static_cast<uint8_t>(argb >> 16),
                                      static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb)});
            }
        }
        mCube.mWidth = 2;
        mCube.mHeight = 2;
        mCube.mFormat = kKvSurfaceFormat_A8R8G8B8;
        mCube.mPerformanceType = 0;
        mCube.ComputeMemorySize();
        // The cube is the fixture's own and did not come from the texture manager, so it is handed
        // to the material state directly to get its device texture.
        ASSERT_TRUE(mRenderer->GetMaterialState()->QueueSurface(&mCube)) << mLog.Text();
    }
    // mCube is destroyed before the base fixture's renderer, so it has to be taken out of the
    // material state while it still exists.
    void TearDown() override { mRenderer->GetMaterialState()->RemoveSurface(&mCube); }

    // +X, -X, +Y, -Y, +Z, -Z.
    static constexpr uint32_t kFaces[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                           0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FFFFu};
    KvSurface mCube;
};

TEST_F(KvGLReflectionTest, PassDWithACubeMapShowsTheFacesTheEyesRaysAreReflectedTo) {
    const uint32_t clamp = 3;
    const uint32_t point = 0;
    mRenderer->SetTexturePassD(&mCube, 0, &clamp, &point);
    // Kind 4 carries normals: (0, 0, -1), towards the eye at the origin of camera space.
    KvSubMesh mesh = SubMesh(4, 0xFFFFFFFFu, 0, 0, 64, 64);
    Draw(mesh);
    // A pixel at (x, y) in clip space is seen along (x, y, 0.5), and the normal turns this into
    // (x, y, -0.5). In the middle z is largest, giving -Z, face 5. At pixel 62, x is 62.5 / 32 - 1
    // = 0.95, more than 0.5, giving +X, face 0. Face 4, +Z, cannot be reached this way.
    struct Case {
        const char* mWhere;
        uint32_t mX, mY;
        uint32_t mFace;
    };
    const Case cases[] = {
        {"the middle", 32, 32, 5},  {"the right edge", 62, 32, 0},  {"the left edge", 1, 32, 1},
        {"the top edge", 32, 1, 2}, {"the bottom edge", 32, 62, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pixel(c.mX, c.mY), kFaces[c.mFace]) << c.mWhere;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The same stage with a flat picture reads set 0 again.
    mRenderer->SetTexturePassD(nullptr, 0, &clamp, &point);
    mRenderer->Clear(0);
    // Grey is not the colour of a face, so a cube map left on the stage would show in the pixel
    // read below.
    KvSubMesh plain = SubMesh(4, 0xFF808080u, 0, 0, 64, 64);
    Draw(plain);
    EXPECT_EQ(Pixel(32, 32), 0xFF808080u) << "no cube map stays bound to an untextured draw";
}

} // namespace
