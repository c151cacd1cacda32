#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/device/gl_draw_device.h"
#include "render/device/gl_draw_queue.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_state_defaults.h"
#include "render/objects/drawables.h"
#include "render/renderer/draw_device.h"
#include "render/renderer/material_state.h"
#include "render/renderer/primitive_drawer.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_pass.h"
#include "render/surfaces/surface.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/shared_gl_context.h"

namespace {

constexpr uint32_t kStageSide = 64;

// Whether two ARGB colours are within one step in every channel.
bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) {
            return false;
        }
    }
    return true;
}

std::string Hex(uint32_t argb) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", argb);
    return text;
}

// A 64 x 64 off-screen frame with the GL material state, applier and fog, drawing full-frame quads of kind 1
// (two texture sets running 0 to 1) straight through the primitive drawer, so the stages are exactly what a
// test set.
class KvGLStageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        PlatGLContext* context = TsSharedGLContext(&error);
        ASSERT_NE(context, nullptr) << "no off-screen OpenGL context: " << error;
        mRenderer = MakeRenderer(context);
        ASSERT_TRUE(mRenderer->Create(nullptr, KvGLRenderer::kOffscreen)) << mLog.Text();
        mQueue = dynamic_cast<KvGLDrawQueue*>(mRenderer->GetMaterialState());
        ASSERT_NE(mQueue, nullptr);
        mDevice = mRenderer->GetGLDrawDevice();
        mRenderer->mClearColor = 0xFF000000u;
        mRenderer->Clear(0);
    }
    void TearDown() override {
        if (mDevice) {
            mDevice->SetSentLog(nullptr);
        }
        for (uint32_t texture : mTextures) {
            const GLuint name = texture;
            glDeleteTextures(1, &name);
        }
    }
    virtual std::unique_ptr<KvGLRenderer> MakeRenderer(PlatGLContext* context) {
        return std::make_unique<KvGLRenderer>(kStageSide, kStageSide, context);
    }
    // A surface of ARGB texels, row by row, with a device texture of its own.
    KvSurface* Texture(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        std::vector<uint8_t> bytes;
        for (uint32_t texel : argb) {
            bytes.insert(bytes.end(), {static_cast<uint8_t>(texel), static_cast<uint8_t>(texel >> 8),
                                       static_cast<uint8_t>(texel >> 16), static_cast<uint8_t>(texel >> 24)});
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                     GL_BGRA, GL_UNSIGNED_BYTE, bytes.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        mTextures.push_back(texture);
        auto surface = std::make_unique<KvSurface>();
        surface->mDeviceTexture = texture;
        surface->mWidth = width;
        surface->mHeight = height;
        mSurfaces.push_back(std::move(surface));
        return mSurfaces.back().get();
    }
    // A quad over the whole frame at a depth, in one diffuse colour: its corners as given (x, y, u,
    // v), its two triangles by the indices.
    KvSubMesh Quad(uint32_t argb, float z, const float (&corners)[4][4], const uint16_t (&indices)[6]) {
        std::vector<uint8_t> bytes;
        for (const auto& corner : corners) {
            const float words[3] = {corner[0], corner[1], z};
            const float uv[4] = {corner[2], corner[3], corner[2], corner[3]};
            const size_t at = bytes.size();
            bytes.resize(at + 32);
            std::memcpy(&bytes[at], words, 12);
            std::memcpy(&bytes[at + 12], &argb, 4);
            std::memcpy(&bytes[at + 16], uv, 16);
        }
        KvSubMesh mesh;
        mesh.mVertexKind = 1;
        mesh.mVertexBuffer = mDevice->CreateVertexBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
        mesh.mIndexBuffer = mDevice->CreateIndexBuffer(indices, sizeof indices);
        mesh.mVertexCount = 4;
        mesh.mTriangleCount = 2;
        return mesh;
    }
    // Top left, top right, bottom right, bottom left: two clockwise triangles.
    KvSubMesh Quad(uint32_t argb, float z = 0.5f) {
        static const float kCorners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
        static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
        return Quad(argb, z, kCorners, kIndices);
    }
    void DrawAsSet(const KvSubMesh& mesh) {
        mRenderer->GetPrimitiveDrawer()->BindSubMesh(mesh);
        mRenderer->GetPrimitiveDrawer()->DrawSubMesh(mesh, 0);
    }
    // The pass list of one draw: one record per surface with its operation code (a code of 8 and
    // above carries a factor colour), no pass counted.
    void Passes(const std::vector<std::pair<KvSurface*, uint32_t>>& records) {
        KvTexturePassList& passes = mQueue->mPasses;
        passes.SetSize(0);
        passes.mFirstRecord = 0;
        for (uint32_t& count : mQueue->mPassCounts) {
            count = 0;
        }
        int32_t set = 0;
        for (const auto& [surface, operation] : records) {
            passes.AddTexturePass(surface, operation & 7, 4, 6,
                                  operation >= 8 ? 0x808080u : KvTexturePass::kNoValue3, 0, 1, set++);
        }
    }
    // Commits the stages of the pass list's records from `first` on, as the draw preparation does.
    void Commit(uint32_t stages, uint32_t first = 0) {
        mQueue->mPasses.mFirstRecord = first;
        for (uint32_t stage = 0; stage < stages; ++stage) {
            mQueue->SetStageTexture(stage, mQueue->mPasses[first + stage].mSurface);
        }
        mQueue->mStagesUsed = stages;
        mQueue->CommitStages(stages);
    }
    uint32_t Centre() const { return mRenderer->ReadPixel(32, 32); }
    uint32_t Pixel(uint32_t x, uint32_t y) const { return mRenderer->ReadPixel(x, y); }

    TsLogCapture mLog;
    // Outlive the renderer, whose streaming queue lets go of them when it goes.
    std::vector<std::unique_ptr<KvSurface>> mSurfaces;
    std::vector<uint32_t> mTextures;
    std::unique_ptr<KvGLRenderer> mRenderer;
    KvGLDrawQueue* mQueue = nullptr;
    KvGLDrawDevice* mDevice = nullptr;
};

// Texture 0 (a .50, r 1, g .50, b .25), texture 1 (a 1, r .25, g 1, b .50), the diffuse colour
// (a .25, r .50, g .25, b 1) and the texture factor (a .75, r .50, g 1, b .50). Each expected
// colour is worked out by hand from the set-up's combiners, every result clamped to 1.
constexpr uint32_t kTexel0 = 0x80FF8040u;
constexpr uint32_t kTexel1 = 0xFF40FF80u;
constexpr uint32_t kDiffuse = 0x408040FFu;
constexpr uint32_t kFactor = 0xC080FF80u;

TEST_F(KvGLStageFixture, EachSetUpAndOperationCombinesTextureDiffuseAndFactorAsWorkedOut) {
    enum SetUp { kFirstPass = 1, kLit, kPlain, kFirstPassTwo, kLitTwo, kPlainTwo };
    struct Case {
        int mSetUp;
        uint32_t mOperation;
        uint32_t mOperation2;
        uint32_t mExpected;
        const char* mWorking;
    };
    const Case cases[] = {
        {kFirstPass, 0, 0, 0x40FFC0FFu, "T + D; D.a"},
        {kFirstPass, 8, 0, 0x40FFC0FFu, "T F + D; D.a"},
        {kFirstPass, 14, 0, 0x40FFFFFFu, "2 T F + D; D.a"},
        {kFirstPass, 15, 0, 0x40FFFFFFu, "4 T F + D; D.a"},
        {kLit, 0, 0, 0x40FF8040u, "T; D.a"},
        {kLit, 1, 0, 0x80FF8040u, "T; T.a"},
        {kLit, 2, 0, 0x40FFC0FFu, "T + D; D.a"},
        {kLit, 3, 0, 0x40802040u, "T D; D.a"},
        {kLit, 4, 0, 0x20802040u, "T D; T.a D.a"},
        {kLit, 5, 0, 0x40C0609Fu, "D + (T - D) T.a; D.a"},
        {kLit, 6, 0, 0x20FF4080u, "2 T D; T.a D.a"},
        {kLit, 7, 0, 0x20FF81FFu, "4 T D; T.a D.a"},
        {kLit, 8, 0, 0x40808020u, "T F; D.a"},
        {kLit, 9, 0, 0x60808020u, "T F; T.a F.a"},
        {kLit, 10, 0, 0x40FFC0FFu, "T F + D; D.a"},
        {kLit, 11, 0, 0x40402020u, "T F D; D.a"},
        {kLit, 12, 0, 0x18402020u, "T F D; T.a F.a D.a"},
        {kLit, 14, 0, 0x40FF8081u, "2 (2 T F) D; D.a"},
        {kLit, 15, 0, 0x40FFFFFFu, "4 (4 T F) D; D.a"},
        {kPlain, 0, 0, 0xC0FF8040u, "T; F.a"},
        {kPlain, 1, 0, 0x80FF8040u, "T; T.a"},
        {kPlain, 6, 0, 0x20FF4080u, "2 T D; T.a D.a"},
        {kPlain, 7, 0, 0x20FF81FFu, "4 T D; T.a D.a"},
        {kPlain, 8, 0, 0xFF808020u, "T F; 4 T.a F.a"},
        {kPlain, 9, 0, 0x60808020u, "T F; T.a F.a"},
        {kPlain, 14, 0, 0x60FFFF40u, "2 T F; T.a F.a"},
        {kPlain, 15, 0, 0x60FFFF81u, "4 T F; T.a F.a"},
        {kFirstPassTwo, 9, 0, 0x4040FF80u, "U; D.a"},
        {kFirstPassTwo, 1, 3, 0x4040C080u, "U (T + D); D.a"},
        {kLitTwo, 0, 4, 0xC0408020u, "U T; U.a F.a"},
        {kLitTwo, 3, 2, 0x40C0FFC0u, "U + T D; D.a"},
        {kLitTwo, 5, 7, 0x40C1FFFFu, "4 U (D + (T - D) T.a); U.a D.a"},
        {kPlainTwo, 1, 6, 0x8080FF40u, "2 U T; U.a T.a"},
        {kPlainTwo, 9, 1, 0xFF40FF80u, "U; U.a"},
        {kPlainTwo, 2, 7, 0xC0FFFF81u, "4 U T; U.a F.a"},
    };
    KvSurface* first = Texture(1, 1, {kTexel0});
    KvSurface* second = Texture(1, 1, {kTexel1});
    const KvSubMesh quad = Quad(kDiffuse);
    for (const Case& c : cases) {
        mQueue->Initialize();
        mDevice->SetTextureFactor(kFactor);
        const bool two = c.mSetUp >= kFirstPassTwo;
        if (two) {
            Passes({{first, c.mOperation}, {second, c.mOperation2}});
        } else {
            Passes({{first, c.mOperation}});
        }
        mQueue->mAddsDiffuse = c.mSetUp == kFirstPass || c.mSetUp == kFirstPassTwo;
        mQueue->mColorModulation = c.mSetUp == kLit || c.mSetUp == kLitTwo;
        Commit(two ? 2 : 1);
        mRenderer->Clear(0);
        DrawAsSet(quad);
        EXPECT_TRUE(Near(Centre(), c.mExpected))
            << "set-up " << c.mSetUp << " codes " << c.mOperation << ", " << c.mOperation2 << " ("
            << c.mWorking << "): " << Hex(Centre()) << " instead of " << Hex(c.mExpected);
    }
}

// The first pass draws P, the second Q (a .50, r .25, g .50, b .75) over it with the blend the
// pass's operation code asks for.
TEST_F(KvGLStageFixture, EachPassBlendLaysTheSecondPassOverTheFirstAsItsFactorsSay) {
    constexpr uint32_t kFirst = 0xFF808040u;
    constexpr uint32_t kSecond = 0x804080C0u;
    struct Case {
        uint32_t mOperation;
        uint32_t mPassACount;
        uint32_t mExpected;
        const char* mWorking;
    };
    const Case cases[] = {
        {0, 0, 0x804080C0u, "one, zero: Q"},
        {9, 0, 0x804080C0u, "one, zero: Q"},
        {2, 0, 0xFFC0FFFFu, "one, one: P + Q"},
        {10, 0, 0xFFC0FFFFu, "one, one: P + Q"},
        {4, 0, 0x80204030u, "destination colour, zero: P Q"},
        {12, 0, 0x80204030u, "destination colour, zero: P Q"},
        {5, 0, 0xBF608080u, "source alpha: P + (Q - P) Q.a"},
        {13, 0, 0xBF608080u, "source alpha: P + (Q - P) Q.a"},
        // Pass A counted: the pass at the first record after A, B and the fifth count modulates.
        {2, 1, 0x80204030u, "at A + B + X: P Q"},
        // Codes 14 and up keep the factors last set, here one and one.
        {14, 0, 0xFFC0FFFFu, "kept: P + Q"},
    };
    const KvSubMesh firstQuad = Quad(kFirst);
    const KvSubMesh secondQuad = Quad(kSecond);
    for (const Case& c : cases) {
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        mRenderer->Clear(0);
        Passes({{nullptr, 0}, {nullptr, c.mOperation}});
        mQueue->mPassCounts[KvMaterialState::kPassCountA] = c.mPassACount;
        Commit(0);
        DrawAsSet(firstQuad);
        mQueue->mPasses.mFirstRecord = 1;
        mQueue->BeginPass();
        DrawAsSet(secondQuad);
        EXPECT_TRUE(Near(Centre(), c.mExpected))
            << "code " << c.mOperation << " (" << c.mWorking << "): " << Hex(Centre()) << " instead of "
            << Hex(c.mExpected);
    }
    glDisable(GL_BLEND);
}

// Each draw state that chooses the shaders' code has a program of its own, and GL keeps uniforms
// per program: a value set while another program is bound must still reach the first one when its
// state comes back. Each case draws with state A, then with state B while the value changes, then
// with A again.
TEST_F(KvGLStageFixture, AValueSetWhileAnotherStateIsDrawnReachesTheFirstStateWhenItReturns) {
    const KvGLStageCombiner off[2];
    KvGLStageCombiner factor[2];
    factor[0].mColor[0] = KvGLStageCombiner::kSelectArg1;
    factor[0].mColor[1] = KvGLStageCombiner::kFactor;
    factor[0].mAlpha[0] = KvGLStageCombiner::kSelectArg1;
    factor[0].mAlpha[1] = KvGLStageCombiner::kFactor;
    const auto ambientLight = [](float level) {
        KvDeviceLight light;
        light.mType = KvDeviceLight::kDirectional;
        light.mAmbient = KvColor(level, level, level, 1.0f);
        return light;
    };
    KvMatrix44 aside;
    aside.m[12] = 4.0f;
    struct Case {
        const char* mName;
        std::function<void()> mStart;
        std::function<void()> mStateA;
        std::function<void()> mStateB;
        std::function<void()> mChange;
        uint32_t mFirst;
        uint32_t mAfter;
    };
    const Case cases[] = {
        {"texture factor", [&] { mDevice->SetTextureFactor(0xFF00FF00u); },
         [&] { mDevice->SetCombiners(factor); }, [&] { mDevice->SetCombiners(off); },
         [&] { mDevice->SetTextureFactor(0xFFFF0000u); }, 0xFF00FF00u, 0xFFFF0000u},
        // Linear fog from -2 to -1 lies wholly in front of the quad at depth 0.5: all fog colour.
        {"fog colour",
         [&] {
             mDevice->SetFogColor(0x0000FFu);
             mDevice->SetFogRange(-2.0f, -1.0f);
         },
         [&] { mDevice->SetFogMode(3); }, [&] { mDevice->SetFogMode(0); },
         [&] { mDevice->SetFogColor(0xFFFF00u); }, 0x400000FFu, 0x40FFFF00u},
        // The quad's alpha 0x40 passes "at least 0x30" and fails "at least 0x50".
        {"alpha reference", [&] { mDevice->SetAlphaReference(0x30); },
         [&] {
             mDevice->SetAlphaTestEnable(true);
             mDevice->SetAlphaFunction(7);
         },
         [&] { mDevice->SetAlphaTestEnable(false); }, [&] { mDevice->SetAlphaReference(0x50); }, kDiffuse,
         0xFF000000u},
        {"world transform", [] {}, [&] { mDevice->SetCombiners(off); },
         [&] { mDevice->SetCombiners(factor); },
         [&] { mDevice->SetTransform(KvTransformKind::World, aside); }, kDiffuse, 0xFF000000u},
        // Without normals only the light's ambient part lights the quad: the diffuse colour times it.
        {"light",
         [&] {
             mDevice->SetAmbient(0);
             mDevice->SetLight(0, ambientLight(1.0f));
             mDevice->LightEnable(0, true);
         },
         [&] { mDevice->SetLighting(true); }, [&] { mDevice->SetLighting(false); },
         [&] { mDevice->SetLight(0, ambientLight(0.5f)); }, kDiffuse, 0x40402080u},
    };
    const KvSubMesh quad = Quad(kDiffuse);
    for (const Case& c : cases) {
        mQueue->Initialize();
        mDevice->SetTransform(KvTransformKind::World, KvMatrix44());
        c.mStart();
        c.mStateA();
        mRenderer->Clear(0);
        DrawAsSet(quad);
        EXPECT_TRUE(Near(Centre(), c.mFirst)) << c.mName << " first: " << Hex(Centre());
        c.mStateB();
        c.mChange();
        DrawAsSet(quad);
        c.mStateA();
        mRenderer->Clear(0);
        DrawAsSet(quad);
        EXPECT_TRUE(Near(Centre(), c.mAfter))
            << c.mName << " after: " << Hex(Centre()) << " instead of " << Hex(c.mAfter);
        mDevice->SetFogMode(0);
        mDevice->SetAlphaTestEnable(false);
        mDevice->SetLighting(false);
        mDevice->LightEnable(0, false);
    }
}

// What the caches let through to GL, as the device's log of sent states shows it.
class KvGLStageCacheTest : public KvGLStageFixture {
protected:
    void SetUp() override {
        KvGLStageFixture::SetUp();
        mDevice->SetSentLog(&mSent);
        gKvRenderer = mRenderer.get();
    }
    void TearDown() override {
        gKvRenderer = nullptr;
        KvGLStageFixture::TearDown();
    }
    // One draw through the renderer with pass C alone on a surface, lit or not: one stage.
    void DrawWithPassC(KvSurface* surface, uint32_t lightingMode, KvSubMesh& mesh) {
        const uint32_t address = 0;
        const uint32_t filter = 1;
        mRenderer->SetTexturePassC(surface, 0, &address, &filter);
        mesh.mLightingMode = lightingMode;
        mRenderer->GetPrimitiveDrawer()->BindSubMesh(mesh);
        mRenderer->DrawSubMesh(mesh, 0);
    }
    // The lines logged since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        lines.swap(mSent);
        return lines;
    }
    size_t CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
        size_t n = 0;
        for (const std::string& line : lines) {
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    std::vector<std::string> mSent;
};

TEST_F(KvGLStageCacheTest, ASecondDrawOfOneMaterialSendsNoStageStateButTheLitSetUpIsSentAgain) {
    KvSurface* surface = Texture(1, 1, {kTexel0});
    KvSubMesh quad = Quad(kDiffuse);
    struct Case {
        const char* mName;
        uint32_t mLightingMode;
        std::vector<std::string> mSecondDraw;
    };
    const Case cases[] = {
        {"unlit, the plain set-up", 0, {}},
        // Lighting mode 3 turns the diffuse colour on: the pass is then drawn lit, texture times
        // diffuse, and that set-up keys on nothing.
        {"lit", 3, {"Combiners 3 0 1 3 0 1 | 0 0 2 0 0 2"}},
    };
    for (const Case& c : cases) {
        mQueue->ResetDeviceStages();
        Take();
        DrawWithPassC(surface, c.mLightingMode, quad);
        const std::vector<std::string> firstDraw = Take();
        EXPECT_EQ(CountStarting(firstDraw, "Combiners"), 1u) << c.mName;
        EXPECT_EQ(CountStarting(firstDraw, "Texture 0 "), 1u) << c.mName;
        DrawWithPassC(surface, c.mLightingMode, quad);
        EXPECT_EQ(Take(), c.mSecondDraw) << c.mName;
    }
    // Another surface on the stage is bound; after a reset of the stages the first is bound again.
    KvSurface* other = Texture(1, 1, {kTexel1});
    DrawWithPassC(other, 0, quad);
    EXPECT_EQ(CountStarting(Take(), "Texture 0 "), 1u);
    mQueue->ResetDeviceStages();
    Take();
    DrawWithPassC(other, 0, quad);
    EXPECT_EQ(CountStarting(Take(), "Texture 0 "), 1u) << "the reset forgets the bound surface";
}

TEST_F(KvGLStageCacheTest, ASurfaceMadeResidentAgainWithAnotherTextureIsBoundAgain) {
    KvSurface* surface = Texture(1, 1, {kTexel0});
    KvSubMesh quad = Quad(kDiffuse);
    DrawWithPassC(surface, 0, quad);
    Take();
    // As after an eviction and a new upload: the same surface, a new GL texture.
    Texture(1, 1, {kTexel1});
    surface->mDeviceTexture = mTextures.back();
    DrawWithPassC(surface, 0, quad);
    EXPECT_EQ(CountStarting(Take(), "Texture 0 "), 1u);
    EXPECT_TRUE(Near(Centre(), 0xFF40FF80u)) << Hex(Centre());
}

TEST_F(KvGLStageCacheTest, SetUpEdgesSendWhatTheyShould) {
    KvSurface* surface = Texture(1, 1, {kTexel0});
    // A first pass with code 6 or 7 programs nothing, and the cache keeps the set-up.
    for (uint32_t operation : {6u, 7u}) {
        mQueue->ResetDeviceStages();
        Take();
        Passes({{surface, operation}});
        mQueue->mAddsDiffuse = 1;
        Commit(1);
        EXPECT_EQ(CountStarting(Take(), "Combiners"), 0u) << operation;
        Commit(1);
        EXPECT_EQ(CountStarting(Take(), "Combiners"), 0u) << operation;
    }
    mQueue->mAddsDiffuse = 0;
    // Three or four stages program nothing and bind nothing.
    for (uint32_t stages : {3u, 4u}) {
        mQueue->ResetDeviceStages();
        Take();
        Passes({{surface, 1}, {surface, 1}, {surface, 1}, {surface, 1}});
        mQueue->mPasses.mFirstRecord = 0;
        mQueue->mStagesUsed = stages;
        mQueue->CommitStages(stages);
        EXPECT_EQ(Take(), std::vector<std::string>{}) << stages;
    }
    // Two stages at the first pass under the diffuse colour with one counted pass: the first
    // record becomes texture times diffuse.
    Passes({{surface, 0}, {surface, 1}});
    mQueue->mPassCounts[KvMaterialState::kPassCountA] = 1;
    mQueue->mColorModulation = 1;
    Commit(2);
    EXPECT_EQ(mQueue->mPasses[0].mOperation, 3u);
    mQueue->mColorModulation = 0;
    // Reflection mapping on stage 1 gives that stage the camera matrix as its transform.
    Take();
    mQueue->SetStageTexcoordIndex(1, -1);
    EXPECT_EQ(Take(), std::vector<std::string>{"ReflectionTransform 1"});
}

// The applier and the fog on the frame's device, with its log of sent states.
class KvGLRenderStateTest : public KvGLStageCacheTest {
protected:
    std::vector<std::string> Lines(std::initializer_list<std::string> lines) { return lines; }
};

TEST_F(KvGLRenderStateTest, CachedStatesAreSentWhenTheyChangeAndAgainAfterInitialize) {
    KvGLStateApplier applier(mDevice);
    Take();
    using Step = void (*)(KvGLStateApplier&);
    struct Case {
        const char* mName;
        std::vector<Step> mSteps;
        std::vector<std::string> mSent;
    };
    // Device codes: cull 2 clockwise, 3 counter-clockwise; compare 2 less, 7 greater-equal.
    const Case cases[] = {
        {"cull twice",
         {[](KvGLStateApplier& a) { a.ApplyCullMode(2); }, [](KvGLStateApplier& a) { a.ApplyCullMode(2); }},
         {"CullMode 2"}},
        {"cull again after Initialize",
         {[](KvGLStateApplier& a) { a.ApplyCullMode(2); }, [](KvGLStateApplier& a) { a.Initialize(); },
          [](KvGLStateApplier& a) { a.ApplyCullMode(2); }},
         {"CullMode 2", "CullMode 2"}},
        // A code outside the table sends nothing but is kept, so the valid one after it goes out.
        {"cull outside the table",
         {[](KvGLStateApplier& a) { a.ApplyCullMode(2); }, [](KvGLStateApplier& a) { a.ApplyCullMode(9); },
          [](KvGLStateApplier& a) { a.ApplyCullMode(2); }},
         {"CullMode 2", "CullMode 2"}},
        {"fill twice",
         {[](KvGLStateApplier& a) { a.ApplyFillMode(3); }, [](KvGLStateApplier& a) { a.ApplyFillMode(3); }},
         {"FillMode 3"}},
        {"depth bias 4 twice, then 5",
         {[](KvGLStateApplier& a) { a.ApplyDepth(1, 2, 1, 4); },
          [](KvGLStateApplier& a) { a.ApplyDepth(1, 2, 1, 4); },
          [](KvGLStateApplier& a) { a.ApplyDepth(1, 2, 1, 5); }},
         {"DepthTest 1", "DepthFunction 2", "DepthWrite 1", "DepthBias 4", "DepthBias 5"}},
        {"depth codes outside their tables",
         {[](KvGLStateApplier& a) { a.ApplyDepth(2, 9, 2, 0); }},
         {"DepthBias 0"}},
        {"alpha test off sends neither reference nor function",
         {[](KvGLStateApplier& a) { a.ApplyAlphaTest(0, 7, 128); }},
         {"AlphaTestEnable 0"}},
        {"alpha test on, every time",
         {[](KvGLStateApplier& a) { a.ApplyAlphaTest(1, 7, 128); },
          [](KvGLStateApplier& a) { a.ApplyAlphaTest(1, 7, 128); }},
         {"AlphaReference 128", "AlphaTestEnable 1", "AlphaFunction 7", "AlphaReference 128",
          "AlphaTestEnable 1", "AlphaFunction 7"}},
        {"blend every time, factors even while off",
         {[](KvGLStateApplier& a) { a.ApplyBlend(0, 5, 6); },
          [](KvGLStateApplier& a) { a.ApplyBlend(0, 5, 6); }},
         {"BlendEnable 0", "SourceBlend 5", "DestinationBlend 6", "BlendEnable 0", "SourceBlend 5",
          "DestinationBlend 6"}},
    };
    for (const Case& c : cases) {
        applier.Initialize();
        for (Step step : c.mSteps) {
            step(applier);
        }
        EXPECT_EQ(Take(), c.mSent) << c.mName;
    }
}

TEST_F(KvGLRenderStateTest, FogSendsItsColourDensityAndModeAsItsSettersAsk) {
    KvGLFogState fog(mDevice);
    const std::string white = "FogColor " + std::to_string(0xFFFFFFFFu);
    struct Case {
        const char* mName;
        void (*mSteps)(KvGLFogState&);
        std::vector<std::string> mSent;
    };
    const Case cases[] = {
        {"mode 0 sends colour and density, then turns fog off",
         [](KvGLFogState& f) { f.Set(0, 255, 255, 255, 0, 1, 1); },
         {white, "FogDensity 1", "FogMode 0"}},
        {"linear",
         [](KvGLFogState& f) { f.Set(3, 255, 255, 255, 10, 20, 0.5f); },
         {white, "FogDensity 0.5", "FogMode 3", "FogRange 10 20"}},
        {"mode 5 is measured by distance as 4 is",
         [](KvGLFogState& f) { f.Set(5, 255, 255, 255, 10, 20, 0.5f); },
         {white, "FogDensity 0.5", "FogMode 4", "FogRange 10 20"}},
        {"a mode above 5 sends colour and density alone",
         [](KvGLFogState& f) { f.Set(6, 255, 255, 255, 10, 20, 0.5f); },
         {white, "FogDensity 0.5"}},
        {"blue after red 10 and green 20",
         [](KvGLFogState& f) {
             f.Set(0, 10, 20, 0, 0, 1, 1);
             f.SetBlue(255);
         },
         {"FogColor " + std::to_string(0xFF000000u | 10u << 16 | 20u << 8), "FogDensity 1", "FogMode 0",
          "FogColor " + std::to_string(0xFF0A14FFu)}},
        {"SetMode sends the mode's states with the stored range, no colour",
         [](KvGLFogState& f) {
             f.Set(0, 0, 0, 0, 2, 3, 1);
             f.SetMode(1);
         },
         {"FogColor " + std::to_string(0xFF000000u), "FogDensity 1", "FogMode 0", "FogMode 1",
          "FogRange 2 3"}},
    };
    for (const Case& c : cases) {
        c.mSteps(fog);
        EXPECT_EQ(Take(), c.mSent) << c.mName;
    }
    EXPECT_TRUE(fog.SupportsRangeFog());
}

// Layer codes through the renderer: cull 1 drops clockwise faces, 2 counter-clockwise ones. A
// sub-mesh's corners listed counter-clockwise (top left, bottom left, bottom right, top right)
// and drawn in corner order 0, 2, 1 give clockwise, front, faces.
TEST_F(KvGLRenderStateTest, CullCodesKeepTheFacesTheSubMeshCornerOrderMakesFront) {
    static const float kCounterClockwise[4][4] = {{-1, 1, 0, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}};
    static const uint16_t kCornerOrder021[6] = {0, 2, 1, 0, 3, 2};
    static const uint16_t kAsListed[6] = {0, 1, 2, 0, 2, 3};
    struct Case {
        uint32_t mCull;
        bool mFileOrder;
        bool mKept;
    };
    const Case cases[] = {{0, true, true},  {0, false, true}, {1, true, false},
                          {1, false, true}, {2, true, true},  {2, false, false}};
    for (const Case& c : cases) {
        mRenderer->Clear(0);
        mQueue->Initialize();
        KvSendLayer(mRenderer->GetCullModeLayer(c.mCull));
        DrawAsSet(Quad(0xFFFF0000u, 0.5f, kCounterClockwise, c.mFileOrder ? kCornerOrder021 : kAsListed));
        EXPECT_EQ(Centre(), c.mKept ? 0xFFFF0000u : 0xFF000000u)
            << "cull " << c.mCull << (c.mFileOrder ? " corner order 0, 2, 1" : " as listed");
    }
}

TEST_F(KvGLRenderStateTest, ACoplanarQuadWithABiasWinsTheDepthTest) {
    struct Case {
        uint32_t mBiasCode;
        uint32_t mBiasValue;
        uint32_t mExpected;
    };
    // Depth test on, less (code 1), written.
    const Case cases[] = {{0, 0, 0xFFFF0000u}, {1, 1, 0xFF00FF00u}, {0, 4, 0xFFFF0000u}, {1, 4, 0xFF00FF00u}};
    for (const Case& c : cases) {
        mRenderer->Clear(0);
        mQueue->Initialize();
        KvSendLayer(mRenderer->GetDepthLayer(1, 1, 1, 0, 0));
        DrawAsSet(Quad(0xFFFF0000u));
        KvSendLayer(mRenderer->GetDepthLayer(1, 1, 1, c.mBiasCode, c.mBiasValue));
        DrawAsSet(Quad(0xFF00FF00u));
        EXPECT_EQ(Centre(), c.mExpected) << "bias " << c.mBiasCode << ", " << c.mBiasValue;
    }
    KvSendLayer(mRenderer->GetDepthLayer(1, 3, 1, 0, 0));
}

// Greater-or-equal (layer code 6) against the reference: exactly the texels below it go.
TEST_F(KvGLRenderStateTest, TheAlphaTestReferenceDiscardsExactlyTheTexelsBelowIt) {
    KvSurface* ramp = Texture(4, 1, {0x7FFFFFFFu, 0x80FFFFFFu, 0x81FFFFFFu, 0xFFFFFFFFu});
    const KvSubMesh quad = Quad(0xFFFFFFFFu);
    struct Case {
        uint8_t mReference;
        uint32_t mColumns[4];
    };
    const Case cases[] = {
        {0x80, {0xFF000000u, 0x80FFFFFFu, 0x81FFFFFFu, 0xFFFFFFFFu}},
        {0x81, {0xFF000000u, 0xFF000000u, 0x81FFFFFFu, 0xFFFFFFFFu}},
        {0x00, {0x7FFFFFFFu, 0x80FFFFFFu, 0x81FFFFFFu, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        mRenderer->Clear(0);
        mQueue->Initialize();
        KvSendLayer(mRenderer->GetAlphaTestLayer(0, 6, c.mReference));
        Passes({{ramp, 1}});
        Commit(1);
        DrawAsSet(quad);
        for (uint32_t column = 0; column < 4; ++column) {
            EXPECT_EQ(Pixel(column * 16 + 8, 32), c.mColumns[column])
                << "reference " << int{c.mReference} << " column " << column;
        }
    }
    KvSendLayer(mRenderer->GetAlphaTestLayer(1, 7, 0));
}

// A red quad at view depth z under green fog from 0 to 1.5, density 2, read at (63, 32) where
// x is 0.984 and y -0.016: the pixel is red f and green 1 - f.
struct KvFogCase {
    uint32_t mMode;
    float mZ;
    float mFactor;
    const char* mWorking;
};

const KvFogCase kFogCases[] = {
    {1, 0.2f, 0.6703f, "exp(-0.4)"},         {1, 0.5f, 0.3679f, "exp(-1)"},
    {1, 0.8f, 0.2019f, "exp(-1.6)"},         {2, 0.2f, 0.8521f, "exp(-0.16)"},
    {2, 0.5f, 0.3679f, "exp(-1)"},           {2, 0.8f, 0.0773f, "exp(-2.56)"},
    {3, 0.2f, 0.8667f, "(1.5 - 0.2) / 1.5"}, {3, 0.5f, 0.6667f, "(1.5 - 0.5) / 1.5"},
    {3, 0.8f, 0.4667f, "(1.5 - 0.8) / 1.5"}, {4, 0.2f, 0.3303f, "distance 1.0046"},
    {4, 0.5f, 0.2639f, "distance 1.1042"},   {4, 0.8f, 0.1543f, "distance 1.2686"},
    {5, 0.2f, 0.3303f, "distance 1.0046"},   {5, 0.5f, 0.2639f, "distance 1.1042"},
    {5, 0.8f, 0.1543f, "distance 1.2686"},
};

uint32_t FoggedRed(float factor) {
    const auto channel = [](float value) { return static_cast<uint32_t>(value * 255.0f + 0.5f); };
    return 0xFF000000u | channel(factor) << 16 | channel(1.0f - factor) << 8;
}

TEST_F(KvGLRenderStateTest, FogModesFadeToTheFogColourByDepthOrDistance) {
    for (const KvFogCase& c : kFogCases) {
        mRenderer->Clear(0);
        mQueue->Initialize();
        mRenderer->ApplyFog(&c.mMode, 0.0f, 255.0f, 0.0f, 0.0f, 1.5f, 2.0f);
        DrawAsSet(Quad(0xFFFF0000u, c.mZ));
        const uint32_t expected = FoggedRed(c.mFactor);
        EXPECT_TRUE(Near(Pixel(63, 32), expected))
            << "mode " << c.mMode << " at " << c.mZ << " (" << c.mWorking << "): " << Hex(Pixel(63, 32))
            << " instead of " << Hex(expected);
    }
    const uint32_t off = 0;
    mRenderer->ApplyFog(&off, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_TRUE(mRenderer->SupportsRangeFog());
}

// The default pass and a texture-list entry that adds (code 2) cannot share a device pass: the
// second pass is drawn over the first with one and one, and the draw after it blends as the
// layers set (not at all).
TEST_F(KvGLRenderStateTest, ADrawOfTwoDevicePassesAddsTheSecondAndLeavesTheLayersBlend) {
    KvSurface* const surfaces[1] = {Texture(1, 1, {0xFF204060u})};
    const uint32_t kinds[1] = {2};
    const uint32_t address[1] = {0};
    const uint32_t filter[1] = {0};
    const uint32_t factor[1] = {KvTexturePass::kNoValue3};
    mRenderer->SetTextureList(surfaces, kinds, address, filter, factor, 1);
    KvSubMesh quad = Quad(0xFF402010u);
    mRenderer->GetPrimitiveDrawer()->BindSubMesh(quad);
    mRenderer->DrawSubMesh(quad, 0);
    EXPECT_EQ(mRenderer->GetPrimitiveDrawer()->mPassCounter, 2u);
    EXPECT_EQ(mRenderer->mFrameTotals[KvRenderer::kPrimitivesDrawn], 2u);
    EXPECT_TRUE(Near(Centre(), 0xFF606070u)) << "diffuse plus texture: " << Hex(Centre());

    mRenderer->SetTextureList(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    KvSubMesh over = Quad(0xFF0000FFu, 0.4f);
    mRenderer->GetPrimitiveDrawer()->BindSubMesh(over);
    mRenderer->DrawSubMesh(over, 0);
    EXPECT_EQ(Centre(), 0xFF0000FFu);
}

class KvNoRangeFogDevice : public KvGLDrawDevice {
public:
    using KvGLDrawDevice::KvGLDrawDevice;
    bool SupportsRangeFog() const override { return false; }
};

class KvNoRangeFogRendererDouble : public KvGLRenderer {
public:
    using KvGLRenderer::KvGLRenderer;

protected:
    std::unique_ptr<KvGLDrawDevice> MakeDrawDevice(uint32_t frameHeight) override {
        return std::make_unique<KvNoRangeFogDevice>(frameHeight);
    }
};

// On a device without range fog, mode 4 is kept, reported and drawn as linear fog by depth.
class KvGLNoRangeFogTest : public KvGLRenderStateTest {
protected:
    std::unique_ptr<KvGLRenderer> MakeRenderer(PlatGLContext* context) override {
        return std::make_unique<KvNoRangeFogRendererDouble>(kStageSide, kStageSide, context);
    }
};

TEST_F(KvGLNoRangeFogTest, RangeFogIsRecordedReportedAndDrawnAsLinearFog) {
    EXPECT_FALSE(mRenderer->SupportsRangeFog());
    const uint32_t range = 4;
    mRenderer->ApplyFog(&range, 0.0f, 255.0f, 0.0f, 0.0f, 1.5f, 2.0f);
    uint32_t mode = 0;
    float red = 0, green = 0, blue = 0, start = 0, end = 0, density = 0;
    mRenderer->GetFog(&mode, &red, &green, &blue, &start, &end, &density);
    EXPECT_EQ(mode, 3u);
    EXPECT_EQ(CountStarting(Take(), "FogMode 3"), 1u);
    DrawAsSet(Quad(0xFFFF0000u, 0.5f));
    EXPECT_TRUE(Near(Pixel(63, 32), FoggedRed(0.6667f))) << Hex(Pixel(63, 32));
    mRenderer->GetFogState()->SetMode(4);
    EXPECT_EQ(mRenderer->GetFogState()->mMode, 3u) << "SetMode falls back alike";
}

} // namespace
