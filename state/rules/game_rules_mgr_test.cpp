#include "state/rules/game_rules_mgr.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/messages/game_message.h"
#include "testsupport/fake_network_mgr.h"
#include "testsupport/recording_message_mgr.h"

namespace {

TEST(GameRulesMgrGroupsTest, GroupOperationsSetTheMasks) {
    using Op = std::function<void(KvGameRulesMgr&)>;
    struct GroupCase {
        std::string name;
        Op op;
        uint8_t group;
        uint64_t masks[4];
        int8_t owner;
    };
    const std::vector<GroupCase> cases = {
        {"reset", [](KvGameRulesMgr&) {}, 1, {1, 1, 1, 0}, 0},
        {"local slot 4 joins group 0",
         [](KvGameRulesMgr& r) { r.SetLocalPlayerSlot(4); },
         0,
         {0x10, 0x11, 1, 0},
         0},
        {"owner leaves mode 3",
         [](KvGameRulesMgr& r) {
             r.AddToGroupMask(2, 1, 3);
             r.AddToGroupMask(7, 1, 3);
             r.SetGroupOwner(7, 1);
         },
         1,
         {1, 1, 0x80, 0x04},
         7},
        {"removed from every mask",
         [](KvGameRulesMgr& r) {
             r.AddToGroupMask(9, 5, 1);
             r.AddToGroupMask(9, 5, 3);
             r.RemoveFromAllGroupMasks(0);
         },
         5,
         {0, 0x200, 0, 0x200},
         0},
        {"slot 255 has no bit",
         [](KvGameRulesMgr& r) { r.AddToGroupMask(static_cast<int8_t>(255), 2, 1); },
         2,
         {1, 1, 1, 0},
         0},
        {"no group 6", [](KvGameRulesMgr& r) { r.AddToGroupMask(3, 6, 1); }, 6, {0, 0, 0, 0}, 0},
    };
    for (const GroupCase& c : cases) {
        KvGameRulesMgr rules;
        c.op(rules);
        for (uint8_t mode = 0; mode < 4; ++mode) {
            EXPECT_EQ(rules.GetGroupMask(c.group, mode), c.masks[mode]) << c.name << " mode " << int{mode};
        }
        EXPECT_EQ(rules.GetGroupOwner(c.group), c.owner) << c.name;
    }
}

// A client in slot 2 of a game served from slot 0, with a third player in slot 6.
TEST(GameRulesMgrGroupsTest, MessagesAreAddressedAndSplitThroughTheRulesManagersGroups) {
    KvGameRulesMgr rules;
    rules.SetLocalPlayerSlot(2);
    for (int8_t slot : {0, 2, 6}) {
        rules.AddToGroupMask(slot, 1, 1);
        rules.AddToGroupMask(slot, 1, 3);
    }
    rules.SetGroupOwner(0, 1);
    gKvRecipientGroups = &rules;
    TsRecordingMessageMgr messages;
    messages.SetPassThrough(true);
    TsFakeNetworkMgr network;

    KvGameMessage* toAll = KvGameMessage::Create(90);
    toAll->SetRecipientsMode1(1);
    EXPECT_EQ(toAll->GetSender(), 2);
    messages.PostAndRelease(toAll);
    ASSERT_EQ(network.Sent().size(), 1u);
    EXPECT_EQ(network.Sent()[0].recipients, KvSlotBit(0) | KvSlotBit(6));

    KvGameMessage* toServer = KvGameMessage::Create(91);
    toServer->SetRecipient(0);
    toServer->AddServerRecipient();
    messages.PostIfGroupOwner(1, toServer, 0);
    EXPECT_EQ(messages.Count(91), 0u) << "a client does not own group 1";
    messages.PostAndRelease(toServer);
    EXPECT_EQ(network.Sent().back().recipients, KvSlotBit(0));

    gKvRecipientGroups = nullptr;
}

} // namespace
