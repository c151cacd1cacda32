#include "ui/screens/loading_screen.h"

#include <string>
#include <vector>

#include "foundation/maths/random.h"
#include "ui/screens/menu_test_fixture.h"
#include "ui/screens/ui_screen.h"

namespace {

// The mission about to be played and the hint files the loading screen picks from.
class LoadingTestData final : public OruDefaultDataMgr {
public:
    LoadingTestData() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~LoadingTestData() { gIOruDataMgr = mPrevious; }
    LoadingTestData(const LoadingTestData&) = delete;
    LoadingTestData& operator=(const LoadingTestData&) = delete;

    MissionFile* GetCurrentMission() override { return &mMission; }
    int32_t GetLoadingTextFileCount() const override { return static_cast<int32_t>(mHints.size()); }
    const KvFileName* GetLoadingTextFile(int32_t i) const override {
        return i >= 0 && i < static_cast<int32_t>(mHints.size()) ? &mHints[static_cast<size_t>(i)] : nullptr;
    }

    MissionFile mMission;
    std::vector<KvFileName> mHints;

private:
    IOruDataMgr* mPrevious;
};

class LoadingScreenTest : public MenuScreenTest {
protected:
    void SetUp() override {
        MenuScreenTest::SetUp();
        std::unique_ptr<KvComponent> screen = UIComponentFactory(UILoadingScreen::kUIType);
        screen->SetStateWord(0x92);
        screen->SetName(KvWString("LOADING"));
        screen->SetSize(800, 600);
        auto& container = static_cast<KvContainer&>(*screen);
        container.AddChild(Text("MISSION", 40, 6));
        std::unique_ptr<KvComponent> box = Box("BOX");
        box->SetSize(400, 300);
        auto& boxed = static_cast<KvContainer&>(*box);
        boxed.AddChild(Text("LOC", 0, 0));
        boxed.AddChild(Text("AREA0", 0, 0));
        // Five rows after "OBJ0" would be one too many: the fourth is the box's last child.
        for (const char* row : {"OBJ0", "OBJ1", "OBJ2", "OBJ3"}) {
            boxed.AddChild(Text(row, 0, 0));
        }
        container.AddChild(std::move(box));
        std::unique_ptr<KvComponent> hints = Box("RANDOMTEXTBOX");
        hints->SetSize(300, 50);
        static_cast<KvContainer&>(*hints).AddChild(Text("RANDOMTEXT", 0, 0));
        container.AddChild(std::move(hints));
        container.AddChild(Text("PROGRESS", 20, 0));
        mScreen = &AddScreen<UILoadingScreen>(std::move(screen));
        mLoadData.mMission.mName = "Hill Patrol";
        mLoadData.mMission.mLocationText = "The hills";
        mLoadData.mMission.mDateText = "May 3";
        mLoadData.mMission.mTimeText = "05:40";
    }
    static std::unique_ptr<KvComponent> Text(const char* name, int32_t x, int32_t y) {
        std::unique_ptr<KvComponent> text = UIComponentFactory(kUIType_TextBox);
        text->SetStateWord(KvComponent::kDefaultState);
        text->SetName(KvWString(name));
        text->SetRelativePosition(x, y);
        text->SetSize(200, 14);
        return text;
    }
    std::string TextOf(std::initializer_list<const char16_t*> path) const {
        const KvComponent* at = mScreen;
        for (const char16_t* name : path) {
            const auto* container = dynamic_cast<const KvContainer*>(at);
            at = container ? container->FindChild(name) : nullptr;
        }
        return at ? UIScreen::GetControlText(at).ToKvString().Chars() : "<missing>";
    }
    void Progress() {
        KvGameMessage* step = KvGameMessage::Create(kMsgID_DisplayProgress);
        TsDeliver(*mScreen, step);
    }

    LoadingTestData mLoadData;
    UILoadingScreen* mScreen = nullptr;
};

TEST_F(LoadingScreenTest, ShownItFillsTheMissionCentresBoxAndHintAndCountsTheLoadingSteps) {
    mScreen->SetVisible(true);
    EXPECT_EQ(TextOf({u"MISSION"}), "HILL PATROL");
    EXPECT_EQ(TextOf({u"BOX", u"LOC"}), "The hills");
    EXPECT_EQ(TextOf({u"BOX", u"AREA0"}), "May 3   |   05:40");
    for (const char16_t* row : {u"OBJ0", u"OBJ1", u"OBJ2", u"OBJ3"}) {
        EXPECT_EQ(TextOf({u"BOX", row}), "");
    }
    // Display 600 high, box 300, hint box 50: gap 30, the box at 150 - 30 + 3, the hints 10 below.
    const KvComponent* box = mScreen->FindChild(u"BOX");
    const KvComponent* hints = mScreen->FindChild(u"RANDOMTEXTBOX");
    EXPECT_EQ(box->GetY(), 123);
    EXPECT_EQ(box->GetX(), 200);
    EXPECT_EQ(hints->GetY(), 433);
    EXPECT_EQ(hints->GetX(), 250);
    EXPECT_EQ(mScreen->FindChild(u"PROGRESS")->GetY(), 600 - 18);
    EXPECT_EQ(mSound.mLoadMusicStarts, 1);

    for (int i = 0; i < 3; ++i) {
        Progress();
    }
    EXPECT_EQ(TextOf({u"PROGRESS"}), "...");
    // Each showing counts from none again.
    mScreen->SetVisible(false);
    mScreen->SetVisible(true);
    EXPECT_EQ(TextOf({u"PROGRESS"}), "");
}

TEST_F(LoadingScreenTest, TheHintComesFromAFileCutAt4KiBAndNoFileLeavesItAsItWas) {
    const std::string longHint(UILoadingScreen::kMaxHintBytes + 100, 'x');
    const struct {
        const char* file;
        const char* content; // null: the file is not written
        size_t shown;
        bool logged;
    } cases[] = {
        {"loading1.txt", "Check your corners.", 19, false},
        {"loading2.txt", longHint.c_str(), UILoadingScreen::kMaxHintBytes, true},
        {"loading3.txt", nullptr, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        UIScreen::SetControlText(
            static_cast<KvContainer*>(mScreen->FindChild(u"RANDOMTEXTBOX"))->FindChild(u"RANDOMTEXT"),
            KvWString(""));
        if (c.content) {
            mFolder.Write(c.file, c.content);
        }
        mLoadData.mHints = {KvFileName(PlatGamePath(mFolder.Path() + "/" + c.file).c_str())};
        mLog.Clear();
        mScreen->ShowRandomText();
        EXPECT_EQ(TextOf({u"RANDOMTEXTBOX", u"RANDOMTEXT"}).size(), c.shown);
        EXPECT_EQ(mLog.Contains("is longer than 4096 bytes; the rest is cut"), c.logged) << mLog.Text();
    }
    mLoadData.mHints.clear();
    mScreen->ShowRandomText();
    EXPECT_EQ(TextOf({u"RANDOMTEXTBOX", u"RANDOMTEXT"}), "") << "no files, no hint";
}

TEST_F(LoadingScreenTest, HiddenWhileTheRootHoldsItsGraphicsItKeepsThem) {
    mScreen->RestoreGraphics();
    ASSERT_NE(mScreen->GetFrameMesh(), nullptr);
    mScreen->mAllowRelease = false;
    mScreen->SetVisible(false);
    EXPECT_NE(mScreen->GetFrameMesh(), nullptr);
    mScreen->mAllowRelease = true;
    mScreen->SetVisible(false);
    EXPECT_EQ(mScreen->GetFrameMesh(), nullptr);
}

} // namespace
