#include "ui/screens/options_mods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/mods/mods_system.h"
#include "platform/files/file_search.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/ui/options_test_fixture.h"
#include "ui/controls/selector.h"

namespace {

using Texts = std::vector<std::string>;

// The data manager as the mods page asks it: how often the data was read again.
class OptModsData final : public OruDefaultDataMgr {
public:
    OptModsData() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~OptModsData() { gIOruDataMgr = mPrevious; }
    OptModsData(const OptModsData&) = delete;
    OptModsData& operator=(const OptModsData&) = delete;

    // As the game's: the mods settings read from their file first, which orders the sources.
    void ReloadData() override {
        GetModsSystem()->LoadModsSettings(nullptr);
        ++mReloads;
    }

    int32_t mReloads = 0;

private:
    IOruDataMgr* mPrevious;
};

// A game folder with the built-in source and three mods, two of them enabled by "ModsSet.txt";
// the game runs in it, its mods system as start-up makes it.
class OptModsFolder {
public:
    OptModsFolder() : mOld(PlatGetCurrentFolder()) {
        mDir.Write("data/shell/readme.txt", "data");
        mDir.Write("mods/origmiss/missions/m01.xml", "origmiss");
        for (const char* mod : {"alpha", "bravo", "charlie"}) {
            std::string name(mod);
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
            mDir.Write(std::string("mods/") + mod + "/ModsCont.txt", "NAME \"" + name + " Pack\"\n");
        }
        mDir.Write("ModsSet.txt",
                   std::string(KvModsSystem::kModsSetHeader) + "\r\n\"\\mods\\alpha\"\r\nbravo\r\n");
        PlatSetCurrentFolder(PlatGamePath(mDir.Path()));
        KvModsSystem* mods = KvModsSystem::Create();
        mods->AddMod(KvString("origmiss"), true);
        mods->EnableModByName(KvString("origmiss"));
        mods->SetCurrentMod(KvString("origmiss"));
        mods->ScanMods();
    }
    ~OptModsFolder() {
        KvModsSystem::Destroy();
        PlatSetCurrentFolder(mOld);
    }
    OptModsFolder(const OptModsFolder&) = delete;
    OptModsFolder& operator=(const OptModsFolder&) = delete;

    // The enabled sources in the order they win, by their folders.
    static Texts Enabled() {
        Texts names;
        const KvModsSystem* mods = GetModsSystem();
        for (int32_t i = 0; i < mods->GetModCount(); ++i) {
            if (mods->IsModEnabled(i)) {
                names.push_back(TsText(mods->GetModName(i, true)));
            }
        }
        return names;
    }
    uint64_t SetFileTime() const {
        PlatFileInfo info;
        return PlatGetFileInfo(PlatGamePath(mDir.File("ModsSet.txt")), info) ? info.mWriteTime : 0;
    }

    TsTempDir mDir;
    std::string mOld;
};

class OptionsModsTest : public ::testing::Test {
protected:
    const UIOptionsMods& Page() const { return mWorld.mScreen->GetModsPage(); }
    void OpenOnMods() {
        mWorld.OpenFromMain();
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"TAB_MODS"}));
    }
    static Texts Names(const std::vector<KvWString>& names) {
        Texts out;
        for (const KvWString& name : names) {
            out.push_back(TsText(name.ToKvString()));
        }
        return out;
    }
    Texts Rows(const char16_t* box, const char16_t* list) {
        const auto* selector = dynamic_cast<const UISelector*>(mWorld.Find({u"MODS", box, list}));
        Texts rows;
        for (int32_t i = 0; selector && i < selector->GetItemCount(); ++i) {
            rows.push_back(TsText(selector->GetItem(i).ToKvString()));
        }
        return rows;
    }
    int32_t Cursor(const char16_t* box, const char16_t* list) {
        const auto* selector = dynamic_cast<const UISelector*>(mWorld.Find({u"MODS", box, list}));
        return selector ? selector->mCursor : -1;
    }

    OptModsFolder mFolder;
    OptModsData mData;
    OptionsWorld mWorld;
};

// The lists as the buttons leave them: SWAP0 with nothing available only takes both lists back to
// their first rows, PRIORITY on the last active mod moves nothing, a mod activated goes last. The
// permanent sources are never in either list.
TEST_F(OptionsModsTest, TheListsMoveModsAsTheButtonsSayAndNeverShowThePermanentSources) {
    struct Case {
        const char* what;
        std::vector<std::vector<const char16_t*>> clicks;
        Texts active;
        Texts available;
        bool changed;
    };
    const Case cases[] = {
        {"as the mods system has them", {}, {"Alpha Pack", "Bravo Pack"}, {"Charlie Pack"}, false},
        {"a mod activated goes last",
         {{u"AVAILBOX", u"MODSAVAIL_LIST", u"AV_0"}, {u"SWAP0"}},
         {"Alpha Pack", "Bravo Pack", "Charlie Pack"},
         {},
         true},
        {"SWAP0 with nothing available moves nothing",
         {{u"AVAILBOX", u"MODSAVAIL_LIST", u"AV_0"},
          {u"SWAP0"},
          {u"ACTIVEBOX", u"MODSACTIVE_LIST", u"AC_2"},
          {u"SWAP0"}},
         {"Alpha Pack", "Bravo Pack", "Charlie Pack"},
         {},
         true},
        {"PRIORITY on the last active mod moves nothing",
         {{u"ACTIVEBOX", u"MODSACTIVE_LIST", u"AC_1"}, {u"PRIORITY"}},
         {"Alpha Pack", "Bravo Pack"},
         {"Charlie Pack"},
         false},
        {"PRIORITY moves the selected mod a place later",
         {{u"ACTIVEBOX", u"MODSACTIVE_LIST", u"AC_0"}, {u"PRIORITY"}},
         {"Bravo Pack", "Alpha Pack"},
         {"Charlie Pack"},
         true},
        {"a mod put back goes last of the available",
         {{u"ACTIVEBOX", u"MODSACTIVE_LIST", u"AC_0"}, {u"SWAP1"}},
         {"Bravo Pack"},
         {"Charlie Pack", "Alpha Pack"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(OpenOnMods());
        for (const auto& click : c.clicks) {
            KvComponent* at = mWorld.Find({u"MODS"});
            for (const char16_t* name : click) {
                at = at && at->AsContainer() ? at->AsContainer()->FindChild(name) : nullptr;
            }
            ASSERT_NE(at, nullptr);
            at->GetParent()->ClickChild(at);
        }
        EXPECT_EQ(Names(Page().GetActiveModNames()), c.active);
        EXPECT_EQ(Names(Page().GetAvailableModNames()), c.available);
        EXPECT_EQ(Rows(u"ACTIVEBOX", u"MODSACTIVE_LIST"), c.active);
        EXPECT_EQ(Rows(u"AVAILBOX", u"MODSAVAIL_LIST"), c.available);
        EXPECT_EQ(Page().IsChanged(), c.changed);
        if (!c.clicks.empty()) {
            EXPECT_EQ(Cursor(u"ACTIVEBOX", u"MODSACTIVE_LIST"), 0) << "both lists back at their first row";
            EXPECT_EQ(Cursor(u"AVAILBOX", u"MODSAVAIL_LIST"), 0);
        }
        ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"CANCEL"}));
        EXPECT_EQ(OptModsFolder::Enabled(),
                  (Texts{"\\data", "\\mods\\origmiss", "\\mods\\alpha", "\\mods\\bravo"}))
            << "nothing reaches the mods system before ACCEPT";
    }
}

// ACCEPT without an edit leaves the mods, their file (its bytes and its time) and the data alone;
// with one, the sources take the lists' order, the file says so and the data is read again.
TEST_F(OptionsModsTest, AcceptAppliesAnEditedListOnlyAndReadsTheDataAgain) {
    const std::string before = mFolder.mDir.Read("ModsSet.txt");
    const uint64_t written = mFolder.SetFileTime();
    ASSERT_NO_FATAL_FAILURE(OpenOnMods());
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MODS", u"ACTIVEBOX", u"MODSACTIVE_LIST", u"AC_1"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MODS", u"PRIORITY"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
    EXPECT_EQ(mFolder.mDir.Read("ModsSet.txt"), before);
    EXPECT_EQ(mFolder.SetFileTime(), written);
    EXPECT_EQ(mData.mReloads, 0);

    ASSERT_NO_FATAL_FAILURE(OpenOnMods());
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MODS", u"AVAILBOX", u"MODSAVAIL_LIST", u"AV_0"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MODS", u"SWAP0"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MODS", u"ACTIVEBOX", u"MODSACTIVE_LIST", u"AC_0"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MODS", u"PRIORITY"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
    EXPECT_EQ(OptModsFolder::Enabled(),
              (Texts{"\\data", "\\mods\\origmiss", "\\mods\\bravo", "\\mods\\alpha", "\\mods\\charlie"}));
    EXPECT_EQ(mFolder.mDir.Read("ModsSet.txt"),
              std::string(KvModsSystem::kModsSetHeader) +
                  "\r\n\"\\mods\\bravo\"\r\n\"\\mods\\alpha\"\r\n\"\\mods\\charlie\"\r\n");
    EXPECT_EQ(mData.mReloads, 1);
    // Shown again, the lists are the mods system's.
    ASSERT_NO_FATAL_FAILURE(OpenOnMods());
    EXPECT_EQ(Names(Page().GetActiveModNames()), (Texts{"Bravo Pack", "Alpha Pack", "Charlie Pack"}));
    EXPECT_FALSE(Page().IsChanged());
}

// An order the disk did not take is not kept: the old file stays whole and the data is read in
// its order, as the game will start next time.
TEST_F(OptionsModsTest, AnOrderThatCannotBeSavedGivesWayToTheFilesOrder) {
    const std::string before = mFolder.mDir.Read("ModsSet.txt");
    const Texts enabled = OptModsFolder::Enabled();
    // A folder where the new list would be written first.
    std::filesystem::create_directories(mFolder.mDir.File("ModsSet.txt.tmp"));
    TsLogCapture log;
    ASSERT_NO_FATAL_FAILURE(OpenOnMods());
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MODS", u"ACTIVEBOX", u"MODSACTIVE_LIST", u"AC_0"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"MODS", u"PRIORITY"}));
    ASSERT_NO_FATAL_FAILURE(mWorld.Click({u"ACCEPT"}));
    EXPECT_TRUE(log.Contains("KvModsSYSTEM: Could not open output file ")) << log.Text();
    EXPECT_EQ(mFolder.mDir.Read("ModsSet.txt"), before);
    EXPECT_EQ(OptModsFolder::Enabled(), enabled);
    EXPECT_EQ(mData.mReloads, 1);
}

} // namespace
