#include "ui/screens/mp_host_join.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/options/options.h"
#include "net/game/game_info_mgr.h"
#include "state/records/game_records.h"
#include "testsupport/ui/menu_test_fixture.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/controls/text_box.h"
#include "ui/screens/connect_screen.h"
#include "ui/screens/server_browser.h"

namespace {

class MPPCHostJoinMenuTest : public MenuScreenTest {
protected:
    static constexpr int32_t kRows = 4;

    void SetUp() override {
        MenuScreenTest::SetUp();
        mPreviousInfo = gKvGameInfoMgr;
        gKvGameInfoMgr = mInfo.get();
        // Nothing is asked of the network: no target port.
        mInfo->SetLanTarget("127.0.0.1", 0, 0);
        std::unique_ptr<KvComponent> menu = UIComponentFactory(MPPCHostJoinMenu::kUIType);
        menu->SetStateWord(0x92);
        menu->SetName(KvWString("MULTI_SETUP"));
        std::unique_ptr<KvComponent> box = Box("SERVERBOX");
        for (int32_t row = 0; row < kRows; ++row) {
            for (const char* column : {"SERVERS", "PINGS", "PLAYERS", "MOD"}) {
                box->AddChild(Button((column + std::to_string(row)).c_str()));
            }
        }
        box->AddChild(Field("IP"));
        box->AddChild(Button("ADD"));
        box->AddChild(Button("DELETE"));
        box->AddChild(Button("REFRESH"));
        box->AddChild(Button("PREV"));
        box->AddChild(Button("NEXT"));
        menu->AddChild(std::move(box));
        menu->AddChild(Field("JOINPWRD"));
        for (const char* name : {"INDICATOR0", "INDICATOR1", "JOINGAME", "CREATEGAME", "BACK"}) {
            menu->AddChild(Button(name));
        }
        mMenu = &AddScreen<MPPCHostJoinMenu>(std::move(menu));
        mRoot.AddChild(TsUIComponent(UIConnectScreen::kUIType, "CONNECTING", 0x92u));
        ASSERT_EQ(mRoot.Initialize(), 0);
        // As a screen read from the interface's file is.
        ASSERT_EQ(mMenu->Initialize(), 0);
        mMenu->CreateGraphics();
        mMenu->SetVisible(true);
    }
    void TearDown() override {
        mInfo->StopClientQueries();
        gKvGameInfoMgr = mPreviousInfo;
        MenuScreenTest::TearDown();
    }
    static std::unique_ptr<KvComponent> Field(const char* name) {
        std::unique_ptr<KvComponent> field = UIComponentFactory(kUIType_TextField);
        field->SetStateWord(KvComponent::kDefaultState);
        field->SetName(KvWString(name));
        return field;
    }
    KvComponent* Cell(int32_t row, const char* column = "SERVERS") const {
        return mMenu->FindChildPath(u"SERVERBOX", KvWString((column + std::to_string(row)).c_str()).Units());
    }
    std::string CellText(int32_t row, const char* column = "SERVERS") const {
        const auto* box = dynamic_cast<const UITextComponent*>(Cell(row, column));
        const KvString text = box ? box->GetText().ToKvString() : KvString("<none>");
        return text.Chars() ? text.Chars() : "";
    }
    // A LAN server, and its answer when it gives a name.
    void AddServer(const char* host, uint16_t port, const char* answeredName, const char* mods = "") {
        mInfo->AddLanHost(KvString(host), KvAddress(KvAddress::kUdp, host, 2348),
                          KvAddress(KvAddress::kTcpIp, host, port), KvAddress(KvAddress::kUdp, host, 2349));
        if (answeredName) {
            OruGameInfo answer;
            answer.mGameName = KvString(answeredName);
            answer.mPingTime = 41;
            answer.mNumPlayers = 3;
            answer.mMaxPlayers = 12;
            answer.mActiveMod = KvString(mods);
            mInfo->UpdateHostInfo(KvString(host), answer);
        }
    }
    void Click(const char* name) {
        KvComponent* control = mMenu->FindChildA(name);
        if (!control) {
            control = mMenu->FindChildPath(u"SERVERBOX", KvWString(name).Units());
        }
        Activate(*mMenu, control);
    }
    std::string LastHost() const {
        const char* text = mInfo->GetLastHost().mGameAddress.GetHostText();
        return mInfo->GetLastHost().mSet && text
                   ? text + (":" + std::to_string(mInfo->GetLastHost().mGameAddress.GetPort()))
                   : "<none>";
    }

    std::unique_ptr<KvGameInfoMgr> mInfo = std::make_unique<KvGameInfoMgr>();
    KvGameInfoMgr* mPreviousInfo = nullptr;
    MPPCHostJoinMenu* mMenu = nullptr;
};

// A server's answer fills its row only as far as the row holds it, with nothing that would break
// the line; a LAN server is listed once it answered, a typed one by its address until then; rows
// past the list are empty and cannot be picked.
TEST_F(MPPCHostJoinMenuTest, TheRowsShowEachServersAnsweredNameBoundedAndTheAddressUntilThen) {
    AddServer("10.0.0.7", 2346, nullptr);
    AddServer("10.0.0.8", 2400, "Hill\nserver with a name far longer than any row");
    AddServer("10.0.0.9", 2400, "Ford", "\\mods\\desert;\\mods\\winter_camo;");
    mMenu->RefreshTable();
    EXPECT_EQ(CellText(1, "PINGS") + " " + CellText(1, "PLAYERS") + " " + CellText(1, "MOD"),
              "41 3/12 desert, winter_c")
        << "two mod paths joined, cut at 16";
    EXPECT_EQ(CellText(2, "PINGS") + CellText(2, "PLAYERS") + CellText(2, "MOD"), "");
    EXPECT_EQ(mMenu->GetShownRows(), 2);
    EXPECT_EQ(CellText(0), "Hill?server with a name far long");
    EXPECT_EQ(CellText(0).size(), static_cast<size_t>(UIServerBrowser::kServerNameLength));
    EXPECT_EQ(CellText(1), "Ford");
    EXPECT_EQ(CellText(2), "");
    EXPECT_FALSE(Cell(2)->HasState(KvComponent::kEnabled));
    EXPECT_TRUE(Cell(1)->HasState(KvComponent::kEnabled));

    Click("SERVERS1");
    EXPECT_EQ(mMenu->GetSelectedEntry(), 2) << "the row's entry, past the one that did not answer";
    Click("INDICATOR1");
    ASSERT_GE(mInfo->AddManualHost("10.0.1.1:2500", KvString("")), 0);
    mMenu->RefreshTable();
    EXPECT_EQ(CellText(0), "10.0.1.1:2500") << "by its address while it has not answered";
    Click("SERVERS0");
    EXPECT_EQ(std::string(static_cast<UITextBox*>(mMenu->FindChildPath(u"SERVERBOX", u"IP"))
                              ->GetText()
                              .ToKvString()
                              .Chars()),
              "10.0.1.1:2500")
        << "a picked address goes into the address box";
}

// JOINGAME needs a picked row in the LAN list, never in the typed list; the menu itself waits for
// the host it joins, over its own place.
TEST_F(MPPCHostJoinMenuTest, JoinTakesThePickedRowOrTheTypedAddressAndWaitsForIt) {
    const struct {
        const char* indicator;
        const char* row;
        const char* typed;
        const char* joined;
    } cases[] = {
        {"INDICATOR0", nullptr, nullptr, "<none>"},
        {"INDICATOR0", "SERVERS3", nullptr, "<none>"},
        {"INDICATOR0", "SERVERS1", nullptr, "10.0.0.8:2400"},
        {"INDICATOR1", nullptr, "10.0.0.9:2500", "10.0.0.9:2500"},
        {"INDICATOR1", "SERVERS1", "10.0.0.9:2501", "10.0.0.9:2501"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.indicator) + " " + (c.row ? c.row : "-") + " " +
                     (c.typed ? c.typed : "-"));
        // A fresh manager each time: nothing selected, nothing listed.
        mInfo = std::make_unique<KvGameInfoMgr>();
        gKvGameInfoMgr = mInfo.get();
        mInfo->SetLanTarget("127.0.0.1", 0, 0);
        mRoot.CloseAllScreens();
        Open("MULTI_SETUP");
        ASSERT_TRUE(mMenu->HasState(KvComponent::kVisible));
        // A query forgets every answer: the servers answer after it.
        Click(c.indicator);
        AddServer("10.0.0.7", 2346, "Hill");
        AddServer("10.0.0.8", 2400, "Ford");
        mMenu->RefreshTable();
        if (c.row) {
            Click(c.row);
        }
        if (c.typed) {
            static_cast<UITextBox*>(mMenu->FindChildPath(u"SERVERBOX", u"IP"))->SetText(KvWString(c.typed));
        }
        EXPECT_EQ(mMenu->FindChildA("JOINGAME")->HasState(KvComponent::kEnabled),
                  std::string(c.joined) != "<none>");
        Click("JOINGAME");
        // The typed host's selection comes back in the next frame.
        mMessages.DrainFrameQueue();
        EXPECT_EQ(LastHost(), c.joined);
        const bool joined = std::string(c.joined) != "<none>";
        EXPECT_EQ(mMenu->IsConnecting(), joined);
        EXPECT_TRUE(mMenu->HasState(KvComponent::kVisible));
        EXPECT_FALSE(mRoot.FindChild(u"CONNECTING")->HasState(KvComponent::kVisible));
    }
}

// The LAN list pages over the servers that answered, a row at a time, and stops at either end;
// the picked server stays picked only while its row is on the page.
TEST_F(MPPCHostJoinMenuTest, TheLanListPagesOverTheAnsweredServersAndStopsAtEitherEnd) {
    for (int32_t i = 0; i < KvGameInfoMgr::kMaxLanHosts; ++i) {
        const std::string host = "10.0.2." + std::to_string(i);
        AddServer(host.c_str(), 2346, i == 3 ? nullptr : ("S" + std::to_string(i)).c_str());
    }
    mMenu->RefreshTable();
    const auto next = [this] {
        return mMenu->FindChildPath(u"SERVERBOX", u"NEXT")->HasState(KvComponent::kEnabled);
    };
    const auto prev = [this] {
        return mMenu->FindChildPath(u"SERVERBOX", u"PREV")->HasState(KvComponent::kEnabled);
    };
    EXPECT_EQ(CellText(0) + CellText(3), "S0S4") << "the silent one is not listed";
    EXPECT_TRUE(next());
    EXPECT_FALSE(prev());
    Click("SERVERS1");
    EXPECT_EQ(mMenu->GetSelectedEntry(), 1);
    Click("PREV");
    EXPECT_EQ(mMenu->GetPageOffset(), 0);
    for (int i = 0; i < 20; ++i) {
        Click("NEXT");
    }
    // 15 answered, 4 rows: the last page begins at the twelfth.
    EXPECT_EQ(mMenu->GetPageOffset(), 11);
    EXPECT_EQ(CellText(0) + "," + CellText(3), "S12,S15");
    EXPECT_FALSE(next());
    EXPECT_TRUE(prev());
    EXPECT_EQ(mMenu->GetSelectedEntry(), -1) << "its row left the page";
    Click("PREV");
    EXPECT_EQ(mMenu->GetPageOffset(), 10);
    EXPECT_EQ(CellText(0), "S11");
}

// The address box is only there for the typed list, and starts as the pattern to type over.
TEST_F(MPPCHostJoinMenuTest, TheAddressBoxShowsOnlyForTheTypedListWithItsPattern) {
    KvComponent* address = mMenu->FindChildPath(u"SERVERBOX", u"IP");
    EXPECT_FALSE(address->HasState(KvComponent::kVisible));
    Click("INDICATOR1");
    EXPECT_TRUE(address->HasState(KvComponent::kVisible));
    EXPECT_FALSE(mMenu->IsServerListMode());
    EXPECT_TRUE(static_cast<UITextBox*>(address)->GetText().EqualsUnits(u"000.000.000.000:0000"));
    Click("INDICATOR0");
    EXPECT_FALSE(address->HasState(KvComponent::kVisible));
}

// The typed list keeps every address it was given: a deletion takes out only the address typed, a
// later addition is stored beside the others and overwrites none, and the password typed for
// joining goes with none of them.
TEST_F(MPPCHostJoinMenuTest, TheAddressBookKeepsTheOtherAddressesAcrossADeletionAndNoPassword) {
    Click("INDICATOR1");
    UIScreen::SetControlText(mMenu->FindChildA("JOINPWRD"), KvWString("hush-hush"));
    const auto type = [this](const char* address) {
        UIScreen::SetControlText(mMenu->FindChildPath(u"SERVERBOX", u"IP"), KvWString(address));
    };
    for (const char* address : {"127.0.0.2:2347", "127.0.0.3:2347", "127.0.0.4:2347"}) {
        type(address);
        Click("ADD");
    }
    type("127.0.0.3:2347");
    Click("DELETE");
    type("127.0.0.5:2347");
    Click("ADD");
    std::vector<std::string> kept;
    for (int32_t i = 0; i < mInfo->GetHostCount(true); ++i) {
        const KvString text = mInfo->GetManualHostText(i);
        kept.push_back(text.Chars() ? text.Chars() : "");
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"127.0.0.2:2347", "127.0.0.4:2347", "127.0.0.5:2347"}));
    OruOptions stored;
    mInfo->StoreManualHosts(stored);
    ASSERT_EQ(stored.mAddressCountUsed, 3);
    for (int32_t i = 0; i < stored.mAddressCountUsed; ++i) {
        const std::string address = stored.mAddresses[i].Chars() ? stored.mAddresses[i].Chars() : "";
        EXPECT_EQ(address, kept[static_cast<size_t>(i)]);
        EXPECT_EQ(address.find("hush"), std::string::npos);
    }
    EXPECT_FALSE(mLog.Contains("hush-hush")) << mLog.Text();
}

} // namespace
