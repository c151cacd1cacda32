#include "platform/window/window.h"

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/signals/quit_signals.h"

namespace {

struct SeenWindowMessage {
    PlatWindow* mWindow;
    uint32_t mMessage;
    uintptr_t mW;
};

std::vector<SeenWindowMessage> gSeenByProc;

intptr_t RecordingWindowProc(PlatWindow* window, uint32_t message, uintptr_t w, intptr_t l) {
    (void)l;
    gSeenByProc.push_back({window, message, w});
    return 40 + static_cast<intptr_t>(message);
}

class PlatWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        gSeenByProc.clear();
        PlatClearMessageQueue();
        PlatTakeQuitSignal();
        PlatWindowClass windowClass;
        windowClass.mName = "TestClass";
        windowClass.mProc = RecordingWindowProc;
        ASSERT_TRUE(PlatRegisterWindowClass(windowClass));
    }
    void TearDown() override {
        PlatUnregisterWindowClass("TestClass");
        PlatClearMessageQueue();
    }
};

TEST_F(PlatWindowTest, ClassRegistrationRefusesDuplicatesAndIncompleteClasses) {
    PlatWindowClass again;
    again.mName = "TestClass";
    again.mProc = RecordingWindowProc;
    EXPECT_FALSE(PlatRegisterWindowClass(again));
    PlatWindowClass noName;
    noName.mProc = RecordingWindowProc;
    EXPECT_FALSE(PlatRegisterWindowClass(noName));
    PlatWindowClass emptyName = noName;
    emptyName.mName = "";
    EXPECT_FALSE(PlatRegisterWindowClass(emptyName));
    PlatWindowClass noProc;
    noProc.mName = "Other";
    EXPECT_FALSE(PlatRegisterWindowClass(noProc));
    EXPECT_EQ(PlatCreateWindow("Unknown", "x"), nullptr);
}

TEST_F(PlatWindowTest, PostedMessagesComeOutInOrderThenTheQuit) {
    PlatWindow* window = PlatCreateWindow("TestClass", "Title");
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(PlatGetWindowTitle(window), "Title");
    PlatPostQuitMessage(3);
    EXPECT_TRUE(PlatPostMessage(window, kPlatMsg_SetFocus, 0, 0));
    EXPECT_TRUE(PlatPostMessage(window, kPlatMsg_Char, 'a', 0));
    EXPECT_EQ(PlatPendingMessageCount(), 3);

    std::vector<uint32_t> taken;
    PlatWindowMessage message;
    while (PlatPeekMessage(&message)) {
        taken.push_back(message.mMessage);
        EXPECT_EQ(PlatDispatchMessage(message), message.mWindow ? 40 + intptr_t(message.mMessage) : 0);
        if (message.mMessage == kPlatMsg_Quit) {
            EXPECT_EQ(message.mWindow, nullptr);
            EXPECT_EQ(message.mW, 3u);
        }
    }
    EXPECT_EQ(taken, (std::vector<uint32_t>{kPlatMsg_SetFocus, kPlatMsg_Char, kPlatMsg_Quit}));
    ASSERT_EQ(gSeenByProc.size(), 2u);
    EXPECT_EQ(gSeenByProc[1].mW, uintptr_t('a'));
    PlatDestroyWindow(window);
}

TEST_F(PlatWindowTest, DestroyingSendsDestroyAndOrphansQueuedMessages) {
    PlatWindow* window = PlatCreateWindow("TestClass", "T");
    ASSERT_TRUE(PlatSetForegroundWindow(window));
    PlatPostMessage(window, kPlatMsg_KillFocus, 0, 0);
    PlatDestroyWindow(window);
    ASSERT_EQ(gSeenByProc.size(), 1u);
    EXPECT_EQ(gSeenByProc[0].mMessage, kPlatMsg_Destroy);
    EXPECT_FALSE(PlatIsWindow(window));
    EXPECT_EQ(PlatGetForegroundWindow(), nullptr);
    EXPECT_FALSE(PlatPostMessage(window, kPlatMsg_Char, 0, 0));
    EXPECT_EQ(PlatSendMessage(window, kPlatMsg_Char, 0, 0), 0);

    PlatWindowMessage message;
    ASSERT_TRUE(PlatPeekMessage(&message));
    EXPECT_EQ(message.mWindow, nullptr);
    EXPECT_EQ(PlatDispatchMessage(message), 0);
    EXPECT_EQ(gSeenByProc.size(), 1u);
}

TEST_F(PlatWindowTest, TerminationSignalBecomesTheQuitMessage) {
    ASSERT_TRUE(PlatInstallQuitSignals());
    PlatWindowMessage message;
    EXPECT_FALSE(PlatPeekMessage(&message));
    for (int signal : {SIGTERM, SIGINT}) {
        ASSERT_EQ(raise(signal), 0);
        ASSERT_TRUE(PlatPeekMessage(&message));
        EXPECT_EQ(message.mMessage, kPlatMsg_Quit);
        EXPECT_FALSE(PlatPeekMessage(&message)) << "one request, one quit";
    }
    PlatRemoveQuitSignals();
}

} // namespace
