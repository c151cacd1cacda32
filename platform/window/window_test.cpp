/*
 * Checks the queue's order, the quit signal's way into it and the event source, then opens real
 * and unseen windows and follows them until they close. The queue tests share the process-wide
 * queue, so their fixture empties it before and after each one. The window test switches SDL's
 * video driver through the environment and relies on each window giving the video back before the
 * next is opened.
 */
#include "platform/window/window.h"

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/signals/quit_signals.h"
#include "testsupport/platform/shared_gl_context.h"

namespace {

class PlatEventQueueTest : public ::testing::Test {
protected:
    // A quit request left by an earlier test would turn into a Quit event at the first poll, so it
    // is taken and dropped here.
    void SetUp() override {
        PlatClearEvents();
        PlatTakeQuitSignal();
    }
    void TearDown() override { PlatClearEvents(); }

    // Taking n events needs n + 1 polls, as the last one finds the queue empty; the source is
    // asked at that one too.
    static std::vector<PlatEvent> TakeAll() {
        std::vector<PlatEvent> taken;
        PlatEvent event;
        while (PlatPollEvent(&event)) {
            taken.push_back(event);
        }
        return taken;
    }
};

TEST_F(PlatEventQueueTest, EventsComeOutInTheOrderTheyHappenedWithTheirValues) {
    // The values follow PlatEvent's field order: kind, active, character, width, height, key.
    PlatPushEvent({PlatEventKind::FocusGained, false, 0});
    PlatPushEvent({PlatEventKind::Char, false, 'a'});
    PlatPushEvent({PlatEventKind::AppActive, true, 0});
    PlatPushEvent({PlatEventKind::Quit, false, 0});
    EXPECT_EQ(PlatPendingEventCount(), 4);

    std::vector<PlatEvent> taken = TakeAll();
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].mKind, PlatEventKind::FocusGained);
    EXPECT_EQ(taken[1].mKind, PlatEventKind::Char);
    EXPECT_EQ(taken[1].mCharacter, uint32_t('a'));
    EXPECT_EQ(taken[2].mKind, PlatEventKind::AppActive);
    EXPECT_TRUE(taken[2].mActive);
    EXPECT_EQ(taken[3].mKind, PlatEventKind::Quit);
    EXPECT_EQ(PlatPendingEventCount(), 0);
    // Polling an empty queue with a null event is allowed and returns false.
    EXPECT_FALSE(PlatPollEvent(nullptr));
}

TEST_F(PlatEventQueueTest, TerminationSignalBecomesOneQuitAfterWhatCameBefore) {
    // Must come before the raises: by default either signal would end the test process.
    ASSERT_TRUE(PlatInstallQuitSignals());
    EXPECT_FALSE(PlatPollEvent(nullptr));
    // The second round also shows that the handlers are still in place after a first request was
    // taken.
    for (int signal : {SIGTERM, SIGINT}) {
        PlatPushEvent({PlatEventKind::FocusLost, false, 0});
        // raise returns only after the handler has run, so the request is waiting before the next
        // poll.
        ASSERT_EQ(raise(signal), 0);
        std::vector<PlatEvent> taken = TakeAll();
        ASSERT_EQ(taken.size(), 2u) << "one request, one quit";
        EXPECT_EQ(taken[0].mKind, PlatEventKind::FocusLost);
        EXPECT_EQ(taken[1].mKind, PlatEventKind::Quit);
    }
    PlatRemoveQuitSignals();
}

TEST_F(PlatEventQueueTest, AnOpenWindowReportsThroughItsSourceAtEveryPoll) {
    // The source is a plain function pointer, so its lambda can capture nothing and the count has
    // to be static. It is set to 0 separately because a repeated run in the same process would
    // find the old count.
    static int sPolls = 0;
    sPolls = 0;
    PlatSetEventSource([] {
        if (++sPolls == 1) {
            PlatPushEvent({PlatEventKind::Resized, false, 0, 800, 600});
            PlatPushEvent({PlatEventKind::Exposed, false, 0});
        }
    });
    // Poll 1 queues both events and returns Resized, poll 2 returns Exposed, and poll 3 finds
    // nothing: three calls of the source.
    std::vector<PlatEvent> taken = TakeAll();
    // Taken away before the first ASSERT, which could leave the test and pass the source on to the
    // next one.
    PlatSetEventSource(nullptr);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].mKind, PlatEventKind::Resized);
    EXPECT_EQ(taken[0].mWidth, 800);
    EXPECT_EQ(taken[0].mHeight, 600);
    EXPECT_EQ(taken[1].mKind, PlatEventKind::Exposed);
    EXPECT_EQ(sPolls, 3) << "asked at each of the three polls";
    EXPECT_FALSE(PlatPollEvent(nullptr));
    EXPECT_EQ(sPolls, 3) << "and no more once the window is gone";
}

// A window on SDL's desktop opens hidden where it is asked, at the size asked, shows when shown
// and holds SDL's video up only while it exists; a driver without OpenGL opens none and says why.
// A window nobody sees keeps what was asked of it the same way.
TEST(PlatWindow, WindowsOpenWhereTheyAreAskedAndTellWhatIsDoneToThem) {
    // SDL loads the graphics driver for the window and unloads it at the end; the shared context
    // keeps it loaded, so what the driver keeps for its lifetime stays reachable.
    std::string contextError;
    ASSERT_NE(TsSharedGLContext(&contextError), nullptr) << contextError;
    const char* old = std::getenv("SDL_VIDEODRIVER");
    // Copied, because the setenv calls below may invalidate the pointer that getenv returned.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    // A null driver stands for the unseen window, which needs no SDL at all.
    const struct {
        const char* driver;
        bool opens;
    } cases[] = {{"offscreen", true}, {"dummy", false}, {nullptr, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver ? c.driver : "unseen");
        std::string error;
        std::unique_ptr<PlatWindow> window;
        const PlatWindowPlace place{50, 50, 640, 480, false};
        if (c.driver) {
            // SDL reads this variable when its video starts, so it takes effect only while no
            // video is up.
            setenv("SDL_VIDEODRIVER", c.driver, 1);
            window = PlatDesktopWindows().Open("Tessaryne", place, &error);
        } else {
            window = PlatUnseenWindows().Open("Tessaryne", place, &error);
        }
        if (!c.opens) {
            EXPECT_EQ(window, nullptr);
            // rfind from position 0 is a test for the beginning; SDL's own reason follows the
            // prefix and differs between systems.
            EXPECT_EQ(error.rfind("no window could be opened: ", 0), 0u) << error;
            EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "a window that did not open holds no video";
            continue;
        }
        ASSERT_NE(window, nullptr) << error;
        EXPECT_EQ(window->GetTitle(), "Tessaryne");
        EXPECT_EQ(window->GetPlace().mX, 50);
        EXPECT_EQ(window->GetPlace().mHeight, 480);
        auto* native = static_cast<SDL_Window*>(window->GetNativeWindow());
        // An SDL window exists exactly when a desktop window was asked for.
        EXPECT_EQ(native != nullptr, c.driver != nullptr);
        if (native) {
            int x = 0;
            int y = 0;
            int width = 0;
            int height = 0;
            SDL_GetWindowPosition(native, &x, &y);
            SDL_GetWindowSize(native, &width, &height);
            EXPECT_EQ(x, 50);
            EXPECT_EQ(y, 50);
            EXPECT_EQ(width, 640);
            EXPECT_EQ(height, 480);
            EXPECT_NE(SDL_GetWindowFlags(native) & SDL_WINDOW_HIDDEN, 0u);
            EXPECT_NE(SDL_GetWindowFlags(native) & SDL_WINDOW_OPENGL, 0u);
        }
        // The flags are checked for both kinds of window, as they are kept whether or not SDL has
        // a window behind them.
        EXPECT_FALSE(window->IsShown());
        window->Show();
        EXPECT_TRUE(window->IsShown());
        if (native) {
            EXPECT_EQ(SDL_GetWindowFlags(native) & SDL_WINDOW_HIDDEN, 0u);
        }
        window->BringToFront();
        EXPECT_TRUE(window->IsInFront());
        window->Minimise();
        EXPECT_TRUE(window->IsMinimised());
        EXPECT_FALSE(window->IsInFront());
        // Destroyed by hand, so that the video can be checked within the same round.
        window.reset();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the window gave SDL's video back";
    }
    // A variable that was not set before is removed again, since an empty value is not the same as
    // none.
    if (saved) {
        setenv("SDL_VIDEODRIVER", saved->c_str(), 1);
    } else {
        unsetenv("SDL_VIDEODRIVER");
    }
}

} // namespace
