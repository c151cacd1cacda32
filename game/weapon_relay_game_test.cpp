/*
 * Checks that a server applies a remote player's magazine and fire option changes to its own copy
 * of a soldier, relays them to the other player and refuses indices the rifle lacks. A network
 * manager adds a third player as it initialises, and the fixture puts slots 1 and 2 in group 1, so
 * a relay has a recipient besides the sender. The test posts messages marked as coming from slot
 * 1, while a recorder placed in front of the network hand-off keeps what goes out for the
 * assertions to compare.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "data/files/kit_firearm.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/network_hand_off.h"
#include "framework/messages/recipient_groups.h"
#include "objects/human/sim_human.h"
#include "state/records/game_records.h"
#include "state/rules/game_rules_mgr.h"
#include "testsupport/game/sample_mission_server.h"

namespace {

// The lobby's two slots and a third player, Bob, so that a relay has somebody to reach.
class RelayLobbyNetworkMgr final : public TsLobbyNetworkMgr {
public:
    // The base runs first and its failure code is returned unchanged, so Bob joins only once it
    // has succeeded. His join message goes straight to OnPlayerJoined instead of being posted.
    int32_t Initialize() override {
        const int32_t code = TsLobbyNetworkMgr::Initialize();
        if (code != 0) {
            return code;
        }
        auto* record = new OruPlayerInfo();
        record->mSystemId = 2;
        record->mUserName = "Bob";
        record->mPlatoon = 1;
        record->mFireTeam = 1;
        record->mActorFile = KvFileName("mp_plt1_male.atr");
        record->mKitFile = KvFileName("rifle.kit");
        KvGameMessage* joined = KvGameMessage::Create(kMsgID_PlayerJoinedGroup);
        joined->AddChar(2);
        joined->AddUChar(2);
        joined->AddUChar(0);
        joined->AddParam(record);
        joined->AddInt(0);
        OnPlayerJoined(joined);
        joined->RemoveRef();
        return 0;
    }
};

// What the message manager hands the network to send, before the network manager sends it.
class RelayHandOffRecorder final : public IKvNetworkHandOff {
public:
    // Puts itself in the global hand-off's place and keeps the previous one to forward to. The
    // destructor puts that one back, so nested recorders must end in reverse order of creation,
    // and copying is barred because a copy's destructor would take the original out of the chain.
    RelayHandOffRecorder() : mNext(gKvNetworkHandOff) { gKvNetworkHandOff = this; }
    ~RelayHandOffRecorder() { gKvNetworkHandOff = mNext; }
    RelayHandOffRecorder(const RelayHandOffRecorder&) = delete;
    RelayHandOffRecorder& operator=(const RelayHandOffRecorder&) = delete;

    void SendGameMessage(KvGameMessage* message, uint8_t flush) override {
        Sent sent;
        sent.mId = message->GetId();
        sent.mRecipients = message->GetRecipients();
        for (int32_t i = 0; i < message->GetParamCount(); ++i) {
            const KvObject* p = message->GetParam(i);
            // Parameters are flattened to int32_t by their class, so that whole messages compare
            // as plain lists: a long id, an unsigned short 4 and a false bool become {id, 4, 0}. A
            // class not named here is read with GetUChar.
            sent.mValues.push_back(p->GetClassId() == kClassId_KvBool   ? (p->GetBool() ? 1 : 0)
                                   : p->GetClassId() == kClassId_KvLong ? p->GetLong()
                                   : p->GetClassId() == kClassId_KvUShort
                                       ? p->GetUShort()
                                       : static_cast<int32_t>(p->GetUChar()));
        }
        // The AI's own soldiers handle their weapons too; only the watched soldier's count.
        if (mWatched < 0 || (!sent.mValues.empty() && sent.mValues.front() == mWatched)) {
            mSent.push_back(sent);
        }
        // Forwarding stands outside the filter above, so messages that are not recorded still
        // reach the network.
        if (mNext) {
            mNext->SendGameMessage(message, flush);
        }
    }
    std::vector<std::vector<int32_t>> ValuesOf(uint16_t id) const {
        std::vector<std::vector<int32_t>> out;
        for (const Sent& s : mSent) {
            if (s.mId == id) {
                out.push_back(s.mValues);
            }
        }
        return out;
    }

    struct Sent {
        uint16_t mId = 0;
        uint64_t mRecipients = 0;
        std::vector<int32_t> mValues;
    };
    std::vector<Sent> mSent;
    // Object id that a message's first value must equal for the message to be kept; a negative
    // value keeps them all, even those without parameters.
    int32_t mWatched = -1;

private:
    IKvNetworkHandOff* mNext;
};

class WeaponRelayGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        TsDropSampleRotation(mRoot);
        const TsSynthMap map = TsSyntheticRoomsMap(1);
        TsDescribeSynthMap(map, mWorld);
        TsWriteSampleMap(mRoot, map);
        EnterFolder();
        // Put in place before StartGame, so that the game starts with the network manager that
        // adds Bob.
        OruGameMgr::Create()->GetManagers().mNetworkMgr = std::make_unique<RelayLobbyNetworkMgr>();
        ASSERT_EQ(StartGame("-autoserve"), 0) << mLog.Text();
        gOruGameMgr->Setup();
        gOruGameMgr->Start();
        // Ann and Bob in the game's group, as their joining puts them.
        for (int8_t slot : {int8_t{1}, int8_t{2}}) {
            gKvGameRulesMgr->AddToGroup(slot, 1, kRecipientMode_Members);
            gKvGameRulesMgr->AddToGroup(slot, 1, kRecipientMode_Others);
        }
    }
    // The message as it arrives from Ann's machine, slot 1.
    void ArriveFromAnn(KvGameMessage* message) {
        // Both marks are set before posting, so that the handlers see a message from slot 1's
        // machine and not one of the server's own.
        message->SetFromNetwork(true);
        message->SetSender(1);
        PostAndRun(message);
    }
};

TEST_F(WeaponRelayGameTest, ServerRelaysMagazineAndFireOptionToTheOthersAndRefusesWhatTheRifleLacks) {
    LoadMission();
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_FALSE(soldiers.empty()) << mLog.Text();
    SimHuman& soldier = *soldiers[0];
    if (!soldier.GetInventory()->IsFirearm(0)) {
        soldier.GetInventory()->AddFirearmByName(0, KvFileName("rifle_ar7.gun"), 3);
    }
    soldier.SelectItem(0);
    KitFirearm* rifle = soldier.GetCurrentFirearm();
    ASSERT_NE(rifle, nullptr);
    ASSERT_EQ(rifle->GetFireOptionCount(), 3) << "the sample rifle";
    ASSERT_GE(rifle->GetMagazineCount(), 2);
    // Ann's machine drives the soldier; the server holds a copy.
    soldier.SetOwner(1);
    soldier.SetActivationState(2);
    ASSERT_FALSE(soldier.IsLocalAuthority());
    // One round is spent from magazine 0, which leaves 29, so that a refill by the later magazine
    // change would show in GetRounds(0).
    rifle->UseRound();
    const int32_t id = soldier.GetId();
    const uint16_t lastMagazine = static_cast<uint16_t>(rifle->GetMagazineCount() - 1);

    // The recorder starts after the soldier and rifle are set up, so messages sent during that
    // set-up are not counted as relays.
    RelayHandOffRecorder sent;
    sent.mWatched = id;
    KvGameMessage* option = KvGameMessage::Create(kMsgID_MagazineSelected);
    option->AddLong(id);
    option->AddUChar(2);
    ArriveFromAnn(option);
    KvGameMessage* magazine = KvGameMessage::Create(kMsgID_MagazineChanged);
    magazine->AddLong(id);
    magazine->AddUShort(lastMagazine);
    // The true asks for a refill; the relay expected below carries 0 in this place, so the request
    // must not be passed on as it came.
    magazine->AddBool(true);
    ArriveFromAnn(magazine);

    // The server's copy took both, and the others of group 1 but Ann hear of them; the server
    // decides the refill itself.
    EXPECT_EQ(rifle->mCurrentFireOption, 2);
    EXPECT_EQ(rifle->GetCurrentMagazine(), lastMagazine);
    EXPECT_EQ(rifle->GetRounds(0), 29) << "no refill granted";
    const uint64_t others = KvGroupMask(1, 3) & ~KvSlotBit(1);
    EXPECT_NE(others & KvSlotBit(2), 0u) << "Bob is in group 1";
    for (uint16_t msg : {kMsgID_MagazineSelected, kMsgID_MagazineChanged}) {
        SCOPED_TRACE(msg);
        int32_t relays = 0;
        for (const RelayHandOffRecorder::Sent& s : sent.mSent) {
            if (s.mId == msg) {
                ++relays;
                EXPECT_EQ(s.mRecipients & KvSlotBit(1), 0u) << "not back to the owner";
                EXPECT_NE(s.mRecipients & KvSlotBit(2), 0u);
            }
        }
        EXPECT_EQ(relays, 1);
    }
    EXPECT_EQ(sent.ValuesOf(kMsgID_MagazineSelected), (std::vector<std::vector<int32_t>>{{id, 2}}));
    EXPECT_EQ(sent.ValuesOf(kMsgID_MagazineChanged),
              (std::vector<std::vector<int32_t>>{{id, lastMagazine, 0}}));

    // Indices the rifle does not have are refused and go no further.
    sent.mSent.clear();
    // The recorder and the log are both emptied, so the checks below see just what the refused
    // messages cause.
    mLog.Clear();
    KvGameMessage* badOption = KvGameMessage::Create(kMsgID_MagazineSelected);
    badOption->AddLong(id);
    // With three fire options the valid indices are 0 to 2, so 3 is the first one out of range;
    // likewise lastMagazine + 1 below equals the magazine count.
    badOption->AddUChar(3);
    ArriveFromAnn(badOption);
    KvGameMessage* badMagazine = KvGameMessage::Create(kMsgID_MagazineChanged);
    badMagazine->AddLong(id);
    badMagazine->AddUShort(static_cast<uint16_t>(lastMagazine + 1));
    badMagazine->AddBool(false);
    ArriveFromAnn(badMagazine);
    EXPECT_TRUE(sent.ValuesOf(kMsgID_MagazineSelected).empty());
    EXPECT_TRUE(sent.ValuesOf(kMsgID_MagazineChanged).empty());
    EXPECT_EQ(rifle->mCurrentFireOption, 2);
    EXPECT_EQ(rifle->GetCurrentMagazine(), lastMagazine);
    EXPECT_TRUE(mLog.Contains("OruSimulationMgr::HandleMagazineSelected: fire option 3 for object "))
        << mLog.Text();
    EXPECT_TRUE(mLog.Contains(", which its firearm does not have, refused")) << mLog.Text();
}

} // namespace
