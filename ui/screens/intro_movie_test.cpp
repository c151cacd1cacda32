#include "ui/screens/intro_movie.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/managers/game_mgr.h"
#include "platform/window/window.h"
#include "sound/device/media_player.h"
#include "testsupport/ui/menu_test_fixture.h"
#include "ui/screens/sp_after_action.h"

namespace {

// What the screen asked of its players: the movies opened, in order, and how many updates each
// plays before it ends. A file that says "broken" does not open.
struct IntroMovies {
    std::vector<std::string> opened;
    int32_t updates = 3;
    int32_t players = 0;
};
IntroMovies* gIntroMovies = nullptr;

class IntroFakePlayer final : public IKvMediaPlayer {
public:
    IntroFakePlayer() { ++gIntroMovies->players; }
    ~IntroFakePlayer() override {
        if (gIntroMovies) {
            --gIntroMovies->players;
        }
    }
    bool Open(const char* fileName, KvSurface*) override {
        const std::string name = KvFileName(fileName).GetFileName().Chars();
        gIntroMovies->opened.push_back(name);
        mLeft = gIntroMovies->updates;
        std::ifstream in(fileName);
        std::string first;
        in >> first;
        mOpen = !first.empty() && first != "broken";
        return mOpen;
    }
    bool Close() override { return !(mOpen = false); }
    bool Play() override { return mOpen; }
    bool Update() override { return mOpen && mLeft-- > 0; }
    bool Pause() override { return true; }
    bool Stop() override { return true; }
    bool Rewind() override { return true; }
    void GetShownSize(uint32_t* width, uint32_t* height) const override { *width = *height = 0; }

private:
    bool mOpen = false;
    int32_t mLeft = 0;
};

std::unique_ptr<IKvMediaPlayer> IntroMakeFakePlayer() {
    return std::make_unique<IntroFakePlayer>();
}

// The intro over "MAIN" and "AFTER_ACTION" in a game folder of its own, whose movies are the
// files written there; the window's events are handed to the root a frame at a time.
class UIIntroMovieTest : public MenuScreenTest {
protected:
    void SetUp() override {
        MenuScreenTest::SetUp();
        gIntroMovies = &mMovies;
        mPreviousFactory = UIIntroMovie::SetPlayerFactory(&IntroMakeFakePlayer);
        ASSERT_NE(getcwd(mStartFolder, sizeof mStartFolder), nullptr);
        ASSERT_EQ(chdir(mFolder.Path().c_str()), 0);
        PlatClearEvents();
        for (const char* name : {"MAIN", "DIALOG_INFO"}) {
            std::unique_ptr<KvComponent> screen = UIComponentFactory(kUIType_FirstScreen);
            screen->SetStateWord(0x92);
            screen->SetName(KvWString(name));
            mRoot.AddChild(std::move(screen));
        }
        std::unique_ptr<KvComponent> after = UIComponentFactory(SPAfterAction::kUIType);
        after->SetStateWord(0x92);
        after->SetName(KvWString("AFTER_ACTION"));
        mRoot.AddChild(std::move(after));
    }
    void TearDown() override {
        mRoot.CloseAllScreens();
        PlatClearEvents();
        UIIntroMovie::SetPlayerFactory(mPreviousFactory);
        gIntroMovies = nullptr;
        EXPECT_EQ(chdir(mStartFolder), 0);
        MenuScreenTest::TearDown();
    }
    // The intro made as the UI file's reading makes it, with the movies in the folder then.
    UIIntroMovie& MakeIntro(const std::vector<std::string>& movies) {
        for (const std::string& movie : movies) {
            mFolder.Write(movie, "movie");
        }
        std::unique_ptr<KvComponent> intro = UIComponentFactory(kUIType_IntroMovie);
        intro->SetStateWord(0x92);
        intro->SetName(KvWString("INTRO_MOVIE"));
        auto* made = dynamic_cast<UIIntroMovie*>(intro.get());
        mRoot.AddChild(std::move(intro));
        EXPECT_NE(made, nullptr);
        EXPECT_EQ(mRoot.Initialize(), 0);
        return *made;
    }
    // One frame: the window's events to the top screen, the screens drawn, the queued messages.
    int32_t Frame() {
        int32_t events = 0;
        PlatEvent event;
        while (PlatPollEvent(&event)) {
            ++events;
            mRoot.HandleWindowMessage(event);
        }
        for (KvComponent* screen : mRoot.GetOpenScreens()) {
            screen->Update();
        }
        mMessages.DrainFrameQueue();
        return events;
    }
    void Key(uint16_t id, int32_t code) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddLong(code);
        key->AddBool(true);
        TsDeliver(*mRoot.FindChildA("INTRO_MOVIE"), key);
    }

    IntroMovies mMovies;
    UIIntroMovie::PlayerFactory mPreviousFactory = nullptr;
    char mStartFolder[4096] = {};
};

TEST_F(UIIntroMovieTest, TheStartUpMoviesThatExistPlayInTurnThenTheMenu) {
    const struct {
        const char* what;
        std::vector<std::string> present;
        std::vector<std::string> opened;
        int32_t escapes;              // those a failed open sent
        const char* broken = nullptr; // a file there that does not open
    } cases[] = {
        {"all three",
         {"logomrv.avi", "logocorvane.avi", "intro.avi"},
         {"logomrv.avi", "logocorvane.avi", "intro.avi"},
         0},
        {"only the last: the first's absence sends one Escape", {"intro.avi"}, {"intro.avi"}, 1},
        {"none", {}, {}, 1},
        {"the first there but not a movie",
         {"logomrv.avi", "intro.avi"},
         {"logomrv.avi", "intro.avi"},
         1,
         "logomrv.avi"},
    };
    UIIntroMovie& intro = MakeIntro({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mMovies = IntroMovies();
        for (const char* movie : {"logomrv.avi", "logocorvane.avi", "intro.avi"}) {
            std::remove(mFolder.File(movie).c_str());
        }
        for (const std::string& movie : c.present) {
            mFolder.Write(movie, c.broken && movie == c.broken ? "broken" : "movie");
        }
        mRoot.CloseAllScreens();
        PlatClearEvents();
        // As the game starts.
        intro.SetSequenceDone(false);
        intro.SetMovie(KvFileName(UIIntroMovie::kFirstMovie));
        Open("INTRO_MOVIE");
        EXPECT_EQ(PlatPendingEventCount(), c.escapes);
        mMessages.Clear();
        for (int32_t frame = 0; frame < 40 && OpenNames() != std::vector<std::string>{"MAIN"}; ++frame) {
            Frame();
        }
        EXPECT_EQ(OpenNames(), std::vector<std::string>{"MAIN"});
        EXPECT_EQ(mMovies.opened, c.opened);
        EXPECT_TRUE(intro.IsSequenceDone());
        EXPECT_FALSE(intro.HasPlayer()) << "given back";
        EXPECT_EQ(mMovies.players, 0);
        // The menu after the intro is the single-player shell's.
        const TsRecordedMessage* shell = mMessages.Find(kMsgID_StateChangeRequest);
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(shell->Param(0)->GetULong(), kGameState_Shell);
    }
}

TEST_F(UIIntroMovieTest, AKeyAButtonOrACharacterSkipsTheMoviePlayingOnceEach) {
    MakeIntro({"logomrv.avi", "logocorvane.avi", "intro.avi"});
    mMovies.updates = 1000;
    Open("INTRO_MOVIE");
    Frame();
    ASSERT_EQ(mMovies.opened, std::vector<std::string>{"logomrv.avi"});
    // A mouse button's release reaches the screen once, through its own processor.
    KvGameMessage* button = KvGameMessage::Create(kMsgID_RightButtonUp);
    button->SetRecipient(KvLocalPlayerSlot());
    mMessages.Post(button, 0);
    button->RemoveRef();
    EXPECT_EQ(mMovies.opened, (std::vector<std::string>{"logomrv.avi", "logocorvane.avi"}));
    // A letter's key-down during the second, then the character it typed: one skip, to the last.
    Key(kMsgID_KeyDown, 'A');
    Key(kMsgID_Char, 'a');
    EXPECT_EQ(mMovies.opened, (std::vector<std::string>{"logomrv.avi", "logocorvane.avi", "intro.avi"}));
    Key(kMsgID_Char, UIIntroMovie::kEscape);
    Frame();
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"MAIN"});
    EXPECT_EQ(mMovies.opened.size(), 3u);
}

TEST_F(UIIntroMovieTest, ShownItHearsEachMouseButtonOnceAndHiddenNone) {
    UIIntroMovie& intro = MakeIntro({"logomrv.avi"});
    mMovies.updates = 1000;
    EXPECT_FALSE(mMessages.IsRegistered(&intro));
    Open("INTRO_MOVIE");
    EXPECT_EQ(mMessages.RegisteredIds(&intro),
              (std::vector<uint16_t>{kMsgID_ButtonUp, kMsgID_RightButtonUp, kMsgID_MiddleButtonUp}));
    // Shown again while shown, it registers nothing more.
    intro.SetVisible(true);
    EXPECT_EQ(mMessages.RegisteredIds(&intro).size(), 3u);
    mRoot.CloseAllScreens();
    EXPECT_FALSE(mMessages.IsRegistered(&intro));
}

// A movie that fails to open sends its Escape; when another screen over the intro takes the
// window's characters, the intro goes on by itself, and the Escape that comes late skips nothing.
TEST_F(UIIntroMovieTest, AMovieThatFailsToOpenIsNeverWaitedOn) {
    MakeIntro({"logocorvane.avi", "intro.avi"});
    mMovies.updates = 1000;
    Open("INTRO_MOVIE");
    Open("DIALOG_INFO");
    ASSERT_EQ(PlatPendingEventCount(), 1);
    for (int32_t frame = 0; frame <= UIIntroMovie::kEscapeFrames + 1; ++frame) {
        Frame();
    }
    EXPECT_EQ(mMovies.opened, (std::vector<std::string>{"logocorvane.avi"}));
    EXPECT_TRUE(mLog.Contains("UIIntroMovie: the end of logomrv.avi did not come back as a key; going on"))
        << mLog.Text();
    static_cast<KvContainer*>(mRoot.FindChildA("DIALOG_INFO"))->CloseSelf();
    Key(kMsgID_Char, UIIntroMovie::kEscape);
    EXPECT_EQ(mMovies.opened.size(), 1u) << "the late Escape was the failed movie's own";
    Key(kMsgID_Char, UIIntroMovie::kEscape);
    EXPECT_EQ(mMovies.opened.back(), "intro.avi");
}

// After the start-up sequence the intro plays a single movie for the debriefing: its end closes
// the screen and tells the debriefing, and "MAIN" does not open again.
TEST_F(UIIntroMovieTest, AfterTheSequenceASingleMovieClosesTheScreen) {
    UIIntroMovie& intro = MakeIntro({"outro.avi"});
    mMovies.updates = 2;
    Open("INTRO_MOVIE");
    for (int32_t frame = 0; frame < 10 && OpenNames() != std::vector<std::string>{"MAIN"}; ++frame) {
        Frame();
    }
    ASSERT_TRUE(intro.IsSequenceDone());
    mRoot.CloseAllScreens();
    Open("AFTER_ACTION");
    mMovies.opened.clear();
    intro.SetMovie(KvFileName("outro.avi"));
    Open("INTRO_MOVIE");
    for (int32_t frame = 0; frame < 10 && mRoot.IsScreenOpen(u"INTRO_MOVIE"); ++frame) {
        Frame();
    }
    EXPECT_EQ(mMovies.opened, std::vector<std::string>{"outro.avi"});
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"AFTER_ACTION"});
    EXPECT_TRUE(intro.IsSequenceDone());
    EXPECT_EQ(mMovies.players, 0);
}

} // namespace
