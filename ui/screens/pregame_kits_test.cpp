#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/options/options.h"
#include "testsupport/ui/pregame_test_fixture.h"

namespace {

// The lobby's restriction "lobby.kil": three soldiers in list 1 (three kits, one, two), one in
// list 2, and in list 4 one of the scheme and one outside it. The data manager holds each as a
// multiplayer soldier of his list, and the kits' items: a rifle and five kinds of kit.
class PregameKitsTest : public PregameTest {
protected:
    void SetUp() override {
        PregameTest::SetUp();
        mData.AddKitRestriction("lobby.kil", {{"mp_plt1_able.atr", {"k1.kit", "k2.kit", "k3.kit"}},
                                              {"mp_plt1_baker.atr", {"solo.kit"}},
                                              {"mp_plt1_charlie.atr", {"k1.kit", "five.kit"}},
                                              {"mp_plt2_dog.atr", {"k1.kit"}},
                                              {"mp_plt4_easy.atr", {"k1.kit"}},
                                              {"scout.atr", {"k2.kit"}}});
        const struct {
            const char* file;
            const char* name;
            int32_t list;
        } actors[] = {{"mp_plt1_able.atr", "Able", 1},       {"mp_plt1_baker.atr", "Baker", 1},
                      {"mp_plt1_charlie.atr", "Charlie", 1}, {"mp_plt2_dog.atr", "Dog", 2},
                      {"mp_plt4_easy.atr", "Easy", 4},       {"scout.atr", "Scout", 4}};
        for (const auto& a : actors) {
            mData.AddActor(a.file, a.name, a.list);
        }
        Info().mKitRestriction = "lobby.kil";
        mData.AddGun("rifle.gun", "RIFLE", 30);
        for (const char* item : {"rope.itm", "knife.itm", "flare.itm", "pick.itm", "map.itm"}) {
            std::string token = item;
            token = token.substr(0, token.find('.'));
            for (char& c : token) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            mData.AddHandHeldItem(item, token.c_str());
        }
        mKits.WriteItems("k1.kit", {{"rifle.gun", 6, true}, {"rope.itm", 2}});
        mKits.Write("k2.kit", {{"knife.itm", 3}});
        mKits.Write("k3.kit", {{"flare.itm", 4}});
        mKits.Write("solo.kit", {{"rope.itm", 1}});
        mKits.Write("five.kit",
                    {{"rope.itm", 1}, {"knife.itm", 2}, {"flare.itm", 3}, {"pick.itm", 4}, {"map.itm", 5}});
    }
    KvComponent* Soldier(const char16_t* name) const {
        return Control({u"ROSTERBOX", u"SOLDIER_VIEW"}, name);
    }
    void Click(const char16_t* name) { Activate(Soldier(name)); }
    std::string Items() const {
        std::string shown;
        for (const char16_t* name : {u"PRIMARY", u"PRIMARYAMMO", u"SECONDARY", u"SECONDARYAMMO", u"ITEM1",
                                     u"ITEM1AMMO", u"ITEM2", u"ITEM2AMMO"}) {
            shown += Text(Soldier(name)) + "|";
        }
        return shown;
    }
    bool Pictured(const char16_t* name) const { return Soldier(name)->HasState(KvComponent::kVisible); }
    // The player holds the position in the platoon, whose type the lobby gives.
    void Take(int32_t platoon, int32_t type) {
        Place(mLobby.mOwn, platoon, 1, 1);
        Info().mPlatoonCompany[platoon] = type;
    }
    void Store(int32_t soldier, int32_t kit) {
        mLobby.mOptions.mCharIndex = soldier;
        mLobby.mOptions.mKitIndex = kit;
    }
    static std::string Key(const char* key) { return std::string("!find key [") + key + "]"; }

    MenuTestKits mKits{mDir};
};

// Stepping the soldier wraps at both ends of his list, stepping the kit within his kits; a
// shorter list met at the next showing puts the soldier back to the first and the kit to the
// last there is. The options keep every step.
TEST_F(PregameKitsTest, TheSoldierAndTheKitStepWithinTheListsTheLobbyAllows) {
    const struct {
        const char* what;
        int32_t soldier, kit;
        std::function<void()> act;
        int32_t wantSoldier, wantKit;
        const char* soldierName;
        const char* kitLabel;
    } cases[] = {
        {"right from the last soldier", 2, 0, [this] { Click(u"RIGHTSOLDIER"); }, 0, 0, "Able", "Kit 1"},
        {"left from the first soldier", 0, 0, [this] { Click(u"LEFTSOLDIER"); }, 2, 0, "Charlie", "Kit 1"},
        {"right kit of a soldier with one", 1, 0, [this] { Click(u"RIGHTKIT"); }, 1, 0, "Baker", "Kit 1"},
        {"left kit of a soldier with one", 1, 0, [this] { Click(u"LEFTKIT"); }, 1, 0, "Baker", "Kit 1"},
        {"left from the first kit", 0, 0, [this] { Click(u"LEFTKIT"); }, 0, 2, "Able", "Kit 3"},
        {"right from the last kit", 0, 2, [this] { Click(u"RIGHTKIT"); }, 0, 0, "Able", "Kit 1"},
        {"a platoon whose list is shorter", 2, 0,
         [this] {
             Take(3, 2);
             mScreen->ShowSoldier();
         },
         0, 0, "Dog", "Kit 1"},
        {"a soldier with fewer kits", 0, 2, [this] { Click(u"RIGHTSOLDIER"); }, 1, 0, "Baker", "Kit 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mLobby.mOwn->mAssigned = false;
        mLobby.mOwn->mPlatoon = 0;
        Store(c.soldier, c.kit);
        Show();
        c.act();
        EXPECT_EQ(mScreen->GetSoldierIndex(), c.wantSoldier);
        EXPECT_EQ(mScreen->GetKitIndex(), c.wantKit);
        EXPECT_EQ(mLobby.mOptions.mCharIndex, c.wantSoldier);
        EXPECT_EQ(mLobby.mOptions.mKitIndex, c.wantKit);
        EXPECT_EQ(Text(Soldier(u"SOLDIERNUMBER")), c.soldierName);
        EXPECT_EQ(Text(Soldier(u"KITNUMBER")), c.kitLabel);
        mRoot.CloseAllScreens();
    }
    EXPECT_TRUE(mMessages.WithId(257).empty() && mMessages.WithId(255).empty()) << "stepping sends nothing";
}

// The options' stored choice, read when the screen shows: past a list it comes back inside it,
// -1 is the first entry, and anything below -1 is read as the first with one line.
TEST_F(PregameKitsTest, AStoredChoiceNeverIndexesOutsideTheLists) {
    const struct {
        int32_t soldier, kit;
        int32_t wantSoldier, wantKit;
        const char* line;
    } cases[] = {
        {3, 0, 0, 0, nullptr},
        {7, 9, 0, 2, nullptr},
        {0, 3, 0, 2, nullptr},
        {-1, -1, 0, 0, nullptr},
        {-2, 1, 0, 1, "MPPCPregame::SetVisible - stored soldier index -2 read as the first\n"},
        {2, -40, 2, 0, "MPPCPregame::SetVisible - stored kit index -40 read as the first\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.soldier) + "/" + std::to_string(c.kit));
        TsLogCapture log;
        Store(c.soldier, c.kit);
        Show();
        EXPECT_EQ(mScreen->GetSoldierIndex(), c.wantSoldier);
        EXPECT_EQ(mScreen->GetKitIndex(), c.wantKit);
        const std::string text = log.Text();
        if (c.line) {
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
            EXPECT_EQ(text.find(c.line), text.rfind(c.line)) << "said once";
        } else {
            EXPECT_EQ(text.find("read as the first"), std::string::npos) << text;
        }
        mRoot.CloseAllScreens();
    }
}

// The page shows the kit's first four items with their ammunition, a firearm as its rounds over
// its magazines; a kit of one item empties the rest and hides the second picture, and a kit
// that does not load empties them all.
TEST_F(PregameKitsTest, TheKitShowsItsFirstFourItems) {
    Store(2, 1);
    Show();
    EXPECT_EQ(Items(),
              Key("ROPE") + "|1|" + Key("KNIFE") + "|2|" + Key("FLARE") + "|3|" + Key("PICK") + "|4|")
        << "the fifth item is not shown";
    EXPECT_TRUE(Pictured(u"KITWEAPON1"));
    EXPECT_TRUE(Pictured(u"KITWEAPON2"));
    EXPECT_STREQ(Soldier(u"KITWEAPON1")->GetTextureName().ToKvString().Chars(), "rope.kvb");
    EXPECT_STREQ(Soldier(u"KITWEAPON2")->GetTextureName().ToKvString().Chars(), "knife.kvb");

    Click(u"LEFTKIT");
    EXPECT_EQ(Items(), Key("RIFLE") + "|180/6|" + Key("ROPE") + "|2|||||");
    EXPECT_STREQ(Soldier(u"KITWEAPON1")->GetTextureName().ToKvString().Chars(), "rifle.kvb");

    Click(u"LEFTSOLDIER");
    EXPECT_EQ(Items(), Key("ROPE") + "|1|||||||");
    EXPECT_TRUE(Pictured(u"KITWEAPON1"));
    EXPECT_FALSE(Pictured(u"KITWEAPON2"));

    mData.mKitRestrictions.front()->mEntries[1].mKits[0] = KvString("lost.kit");
    mScreen->ShowKit();
    EXPECT_EQ(Items(), "||||||||");
    EXPECT_FALSE(Pictured(u"KITWEAPON1"));
    EXPECT_FALSE(Pictured(u"KITWEAPON2"));
}

// The choice travels when the mission starts: the soldier's actor file, then his kit, both as
// bare lower-case names, to the server; an observer sends neither, nor does a machine whose data
// is not the server's yet.
TEST_F(PregameKitsTest, TheChoiceIsSentWhenTheMissionStartsUnlessThePlayerObserves) {
    mData.mKitRestrictions.front()->mEntries[0].mKits[1] = KvString("\\kits\\K2.KIT");
    Store(0, 1);
    Show();
    // Each request as "id:slot:name".
    const auto start = [this] {
        mMessages.Clear();
        KvGameMessage* starts = KvGameMessage::Create(kMsgID_MissionStarts);
        mScreen->HandleSendSelection(starts);
        starts->RemoveRef();
        std::string sent;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            sent += std::to_string(m.id) + ":" + std::to_string(m.Param(0)->GetChar()) + ":" +
                    m.Param(1)->GetStr() + " ";
            EXPECT_EQ(m.recipients, KvSlotBit(0)) << "to the server";
        }
        return sent;
    };
    EXPECT_EQ(start(), "257:1:mp_plt1_able.atr 255:1:k2.kit ");
    mLobby.mOwn->mObserver = true;
    EXPECT_EQ(start(), "");
    mLobby.mOwn->mObserver = false;
    mData.mSelectionSync = false;
    EXPECT_EQ(start(), "");
}

// The server's assignments come back into the choice, for the local player only: the soldier is
// looked for in the list his name files him in (outside the "mp_plt" scheme, list 4), the kit
// among his kits; a name not found is the first. Nothing is drawn until the next showing.
TEST_F(PregameKitsTest, TheServersAssignmentsBecomeTheChoice) {
    Show();
    const auto assign = [this](uint16_t id, int8_t slot, const char* name) {
        KvGameMessage* assignment = KvGameMessage::Create(id);
        assignment->AddParam(KvChar::CreateWith(slot));
        assignment->AddStr(name);
        id == kMsgID_ActorAssignment ? mScreen->HandleActorAssigned(assignment)
                                     : mScreen->HandleKitAssigned(assignment);
        assignment->RemoveRef();
    };
    assign(kMsgID_ActorAssignment, kLocal, "scout.atr");
    EXPECT_EQ(mScreen->GetSoldierIndex(), 1) << "list 4's second";
    EXPECT_EQ(mLobby.mOptions.mCharIndex, 1);
    EXPECT_EQ(Text(Soldier(u"SOLDIERNUMBER")), "Able") << "drawn at the next showing";
    assign(kMsgID_ActorAssignment, 4, "mp_plt1_charlie.atr");
    EXPECT_EQ(mScreen->GetSoldierIndex(), 1) << "another player's";
    assign(kMsgID_ActorAssignment, kLocal, "mp_plt1_charlie.atr");
    EXPECT_EQ(mScreen->GetSoldierIndex(), 2);
    assign(kMsgID_KitAssignment, kLocal, "five.kit");
    EXPECT_EQ(mScreen->GetKitIndex(), 1);
    EXPECT_EQ(mLobby.mOptions.mKitIndex, 1);
    assign(kMsgID_KitAssignment, kLocal, "k9.kit");
    EXPECT_EQ(mScreen->GetKitIndex(), 0);
    assign(kMsgID_ActorAssignment, kLocal, "mp_plt1_nobody.atr");
    EXPECT_EQ(mScreen->GetSoldierIndex(), 0);
    mScreen->ShowSoldier();
    EXPECT_EQ(Text(Soldier(u"SOLDIERNUMBER")), "Able");
}

} // namespace
