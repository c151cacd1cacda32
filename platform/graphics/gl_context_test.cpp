/*
 * Checks off-screen and windowed contexts by clearing a framebuffer to a known colour and reading
 * a pixel back, which shows that the context really draws. The tests share one off-screen context
 * and fetch it again after another context has come and gone, since that may have changed what is
 * current on the thread.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/graphics/gl_context.h"
#include "platform/window/window.h"
#include "testsupport/platform/shared_gl_context.h"

namespace {

// Four bytes in the order glReadPixels writes them for GL_RGBA with GL_UNSIGNED_BYTE, so a pixel
// can be read straight into it.
struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// Clears whatever framebuffer is bound and reads one pixel of it back.
Rgba ClearAndRead(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    Rgba pixel{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads the pixel at (1, 1), so the bound framebuffer must be at least two pixels wide and
    // high.
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}

TEST(PlatGLContext, TheOffscreenContextIsCoreAndDrawsIntoAFramebuffer) {
    std::string error;
    PlatGLContext* context = TsSharedGLContext(&error);
    ASSERT_NE(context, nullptr) << "no off-screen OpenGL context: " << error;
    EXPECT_FALSE(context->HasWindow());
    EXPECT_GE(epoxy_gl_version(), 33);
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_NE(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0) << context->GetVersionText();
    // Expects Mesa's software renderer by name; on a hardware driver this check fails.
    EXPECT_NE(context->GetRendererName().find("llvmpipe"), std::string::npos) << context->GetRendererName();

    GLuint framebuffer = 0;
    GLuint colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(ClearAndRead(1.0f, 0.0f, 0.0f, 1.0f), (Rgba{255, 0, 0, 255}));
    // 0.5 times 255 is 127.5, stored as 128. The zero alpha shows that alpha is written as well,
    // not fixed at 255.
    EXPECT_EQ(ClearAndRead(0.0f, 0.5f, 1.0f, 0.0f), (Rgba{0, 128, 255, 0}));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
    // GL keeps an error until it is asked for, so this also covers the calls above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(PlatGLContext, AWindowHasItsOwnContextAndTheOffscreenOneSurvivesIt) {
    // SDL's off-screen video driver gives real windows without a display server.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    // Built directly and not through OpenOnDesktop, this window has no native window to give,
    // which is the case CreateInWindow refuses.
    PlatWindow unseen("Tessaryne", {0, 0, 32, 16, false});
    EXPECT_EQ(PlatGLContext::CreateInWindow(unseen, &error), nullptr);
    EXPECT_EQ(error, "the window is not on a desktop");
    std::unique_ptr<PlatWindow> desktop =
        PlatWindow::OpenOnDesktop("Tessaryne", {0, 0, 32, 16, false}, &error);
    ASSERT_NE(desktop, nullptr) << error;
    std::unique_ptr<PlatGLContext> window = PlatGLContext::CreateInWindow(*desktop, &error);
    ASSERT_NE(window, nullptr) << error;
    EXPECT_TRUE(window->HasWindow());
    int32_t shownWidth = 0;
    int32_t shownHeight = 0;
    EXPECT_TRUE(window->GetDrawableSize(shownWidth, shownHeight));
    EXPECT_EQ(shownWidth, 32);
    EXPECT_EQ(shownHeight, 16);
    GLint viewport[4] = {};
    // A new context takes its viewport from the window when it first becomes current, so 32 by 16
    // shows it is bound to this one.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(viewport[3], 16);
    EXPECT_EQ(ClearAndRead(0.0f, 1.0f, 0.0f, 1.0f), (Rgba{0, 255, 0, 255}));
    window->SwapBuffers();
    // The context goes before the window, because its destructor still hands the SDL window to
    // SDL.
    window.reset();
    desktop.reset();

    PlatGLContext* shared = TsSharedGLContext(&error);
    ASSERT_NE(shared, nullptr) << error;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    EXPECT_NE(texture, 0u) << "the off-screen context is current again and works";
    glDeleteTextures(1, &texture);
}

// EGL gives both contexts one display: the one that goes first must not take it from the other.
TEST(PlatGLContext, AnOffscreenContextThatGoesLeavesTheOtherDrawing) {
    std::string error;
    ASSERT_NE(TsSharedGLContext(&error), nullptr) << error;
    std::unique_ptr<PlatGLContext> second = PlatGLContext::CreateOffscreen(&error);
    ASSERT_NE(second, nullptr) << error;
    // The shared context still counts as a user of the display, so this lowers the count without
    // terminating it.
    second.reset();

    PlatGLContext* shared = TsSharedGLContext(&error);
    ASSERT_NE(shared, nullptr) << error;
    // The destructor of `second` left no context current on this thread, so GL calls need this
    // first.
    ASSERT_TRUE(shared->MakeCurrent());
    GLuint framebuffer = 0;
    GLuint colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(ClearAndRead(0.0f, 0.0f, 1.0f, 1.0f), (Rgba{0, 0, 255, 255}));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
}

} // namespace
