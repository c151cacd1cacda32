#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

constexpr uint64_t kFlowWrapMs = uint64_t{1} << 32;

// The text the string manager shows for 38/n while no table is loaded: enough to tell which
// entries a chat line was built from.
std::string FlowT(uint32_t id) {
    return "NULL table=38, idx=" + std::to_string(id & 0xFFFFF);
}

std::string FlowNarrow(const char16_t* units) {
    std::string text;
    for (; units && *units; ++units) {
        text += static_cast<char>(*units);
    }
    return text;
}

} // namespace

// The network manager's player records by slot; a slot without a record is free.
class FlowPlayers final : public OruDefaultNetworkMgr {
public:
    FlowPlayers() : mPrevious(gIOruNetworkMgr) { gIOruNetworkMgr = this; }
    ~FlowPlayers() { gIOruNetworkMgr = mPrevious; }
    FlowPlayers(const FlowPlayers&) = delete;
    FlowPlayers& operator=(const FlowPlayers&) = delete;

    OruPlayerInfo& Add(int8_t slot, const char* name) {
        auto& record = mRecords[slot];
        record = std::make_unique<OruPlayerInfo>();
        record->mSystemId = slot;
        record->mUserName = name;
        return *record;
    }
    OruPlayerInfo& operator[](int8_t slot) { return *mRecords.at(slot); }

    int32_t GetHighestPosition() const override { return GetHighestOccupiedSlot(); }
    OruPlayerInfo* GetPlayerAt(int32_t position) const override {
        return GetPlayerBySlot(static_cast<int8_t>(position));
    }
    OruPlayerInfo* GetPlayerBySlot(int8_t slot) const override {
        auto it = mRecords.find(slot);
        return it == mRecords.end() ? nullptr : it->second.get();
    }
    int32_t GetHighestOccupiedSlot() const override {
        return mRecords.empty() ? -1 : mRecords.rbegin()->first;
    }

private:
    IOruNetworkMgr* mPrevious;
    std::map<int8_t, std::unique_ptr<OruPlayerInfo>> mRecords;
};

// One message the lobby sent, at the real time of its frame.
struct FlowEvent {
    float time;
    uint16_t id;
    std::string text; // chat lines only
};

// The server (slot 0, owner of groups 1 and 5) in its pre-game lobby, with the real rules
// manager and the state manager's own handlers taking back what it sends. Time moves only in
// frames of the fake clock.
class LobbyFlowTest : public ::testing::Test {
protected:
    explicit LobbyFlowTest(uint64_t startMs = 1000) : mTime(startMs * 1000000ull) {}

    void SetUp() override {
        if (!GetStrMgr()) {
            CreateStrMgr();
            mOwnsStrings = true;
        }
        mClock.Reset();
        gKvClock = &mClock;
        mMessages.SetPassThrough(true);
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        gOruRulesMgr = &mRules;
        mPreviousState = gIOruStateMgr;
        gIOruStateMgr = &mState;
        ASSERT_EQ(mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
        ASSERT_EQ(mState.CreateGameRecords(), 0);
        ASSERT_EQ(mState.RegisterHandlers(), 0);
        mState.ChangeState(0x03020000);
        mMessages.Clear();
    }
    void TearDown() override {
        mMessages.ClearProcessors();
        gIOruStateMgr = mPreviousState;
        gOruRulesMgr = nullptr;
        gKvGameRulesMgr = nullptr;
        gKvRecipientGroups = nullptr;
        gKvClock = nullptr;
        if (mOwnsStrings) {
            DestroyStrMgr();
        }
    }

    OruGameInfo& Info() { return *mState.GetOruGameInfo(); }

    // An assignment as the server's rules manager sends it.
    void FromServer(uint16_t id, const std::function<void(KvGameMessage*)>& params) {
        KvGameMessage* m = KvGameMessage::Create(id);
        params(m);
        m->SetRecipientsForGroup(1, 1);
        mMessages.PostAndRelease(m);
    }
    // A message from another machine.
    void FromPeer(int8_t sender, uint16_t id, const std::function<void(KvGameMessage*)>& params) {
        KvGameMessage* m = KvGameMessage::Create(id);
        params(m);
        m->SetSender(sender);
        m->SetFromNetwork(true);
        m->SetRecipient(0);
        mMessages.PostAndRelease(m);
    }
    void StartSetupTime(float seconds, bool autoStart) {
        FromServer(261, [&](KvGameMessage* m) { m->AddBool(autoStart); });
        FromServer(kMsgID_SetupTimeAssignment, [&](KvGameMessage* m) { m->AddFloat(seconds); });
    }

    // Frames of `stepMs` for `seconds`, noting what each frame sent.
    void Run(float seconds, uint32_t stepMs = 50) {
        const uint64_t frames = static_cast<uint64_t>(std::lround(seconds * 1000.0f)) / stepMs;
        for (uint64_t i = 0; i < frames; ++i) {
            mTime.AdvanceMs(stepMs);
            mClock.Update();
            mState.Update();
            Note();
        }
    }
    // Frames until a message of the id goes out, at most `seconds`.
    void RunUntil(uint16_t id, float seconds, uint32_t stepMs = 100) {
        const size_t before = mMessages.Count(id);
        for (float t = 0.0f; t < seconds && mMessages.Count(id) == before;
             t += 0.001f * static_cast<float>(stepMs)) {
            Run(0.001f * static_cast<float>(stepMs), stepMs);
        }
    }
    // Two players, auto start on and 10 s of setup time, for 12 s. The countdown begins at the
    // first frame with 6.1 s or less left, announces 5 to 1 a second apart and starts the
    // mission a second after the 1.
    void RunAndCheckAutoStart();
    void Note() {
        const auto& all = mMessages.Messages();
        for (; mNoted < all.size(); ++mNoted) {
            const TsRecordedMessage& m = all[mNoted];
            std::string text = m.id == kMsgID_ChatLine ? FlowNarrow(m.Param(2)->GetUIStr()) : "";
            mEvents.push_back({mClock.GetRealTime(), m.id, text});
        }
    }
    std::vector<FlowEvent> Events(uint16_t id) const {
        std::vector<FlowEvent> found;
        for (const FlowEvent& e : mEvents) {
            if (e.id == id) {
                found.push_back(e);
            }
        }
        return found;
    }
    std::vector<std::string> ChatSince(size_t first) const {
        std::vector<std::string> texts;
        for (size_t i = first; i < mEvents.size(); ++i) {
            if (mEvents[i].id == kMsgID_ChatLine) {
                texts.push_back(mEvents[i].text);
            }
        }
        return texts;
    }
    const FlowEvent* First(uint16_t id) const {
        for (const FlowEvent& e : mEvents) {
            if (e.id == id) {
                return &e;
            }
        }
        return nullptr;
    }

    bool mOwnsStrings = false;
    TsLogCapture mLog;
    TsFakeTimeSource mTime;
    KvClock mClock;
    std::unique_ptr<OruConstants> mConstants = OruConstants::Create("Tessaryne");
    TsRecordingMessageMgr mMessages;
    OruRulesMgr mRules;
    FlowPlayers mPlayers;
    OruStateMgr mState;
    IOruStateMgr* mPreviousState = nullptr;
    size_t mNoted = 0;
    std::vector<FlowEvent> mEvents;
};

// The same lobby with the millisecond counter three seconds short of its wrap.
class LobbyFlowAtTheWrapTest : public LobbyFlowTest {
protected:
    LobbyFlowAtTheWrapTest() : LobbyFlowTest(kFlowWrapMs - 3000) {}
};

TEST(OruSetupTimeLeftTest, CountsAcrossTheCounterWrap) {
    const struct {
        uint32_t start;
        uint32_t now;
        float left;
    } cases[] = {
        {1000, 1000, 10.0f},
        {1000, 4500, 6.5f},
        {0xFFFFF448u, 0x00000BB8u, 4.0f}, // 3 s before the wrap, 3 s after it
        {0xFFFFFFFFu, 0x00000000u, 9.999f},
        // Near 2^32 a float of the counter is off by up to 256 ms; the difference is exact.
        {0xFFFFF000u, 0xFFFFF7D0u, 8.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(OruSetupTimeLeft(10.0f, c.now, c.start), c.left)
            << std::hex << c.start << " " << c.now;
    }
}

void LobbyFlowTest::RunAndCheckAutoStart() {
    mPlayers.Add(0, "Host");
    mPlayers.Add(1, "Ann");
    Info().mServerAccessHolder = 1;
    StartSetupTime(10.0f, true);
    Run(12.0f);

    // The setup time left, once a second from the millisecond counter.
    const auto left = Events(kMsgID_SetupTimeLeft);
    const auto& sent = mMessages.WithId(kMsgID_SetupTimeLeft);
    ASSERT_GE(left.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(left[i].time, 1.0f + static_cast<float>(i), 0.21f) << i;
        EXPECT_NEAR(sent[i]->Param(0)->GetFloat(), 10.0f - left[i].time, 0.001f) << i;
    }

    // The countdown begins on the frame after the first report of 6.1 s or less.
    const auto countdown = Events(kMsgID_StartCountdown);
    ASSERT_EQ(countdown.size(), 2u);
    const float on = countdown[0].time;
    EXPECT_TRUE(mMessages.WithId(kMsgID_StartCountdown)[0]->Param(0)->GetBool());
    size_t due = 0;
    while (due < sent.size() && sent[due]->Param(0)->GetFloat() > 6.1f) {
        ++due;
    }
    ASSERT_GT(due, 0u);
    ASSERT_LT(due, sent.size());
    EXPECT_GT(sent[due - 1]->Param(0)->GetFloat(), 6.1f);
    EXPECT_NEAR(on, left[due].time + 0.05f, 0.001f);

    const struct {
        std::string text;
        float after; // seconds after the countdown began
    } lines[] = {
        {FlowT(0x260020F) + "5", 0.0f}, {FlowT(0x260020F) + "4", 1.0f}, {FlowT(0x260020F) + "3", 2.0f},
        {FlowT(0x260020F) + "2", 3.0f}, {FlowT(0x260020F) + "1", 4.0f}, {FlowT(0x2600210), 5.0f},
    };
    const auto chat = Events(kMsgID_ChatLine);
    ASSERT_EQ(chat.size(), 7u) << "the countdown and the release of server access";
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(chat[i].text, lines[i].text) << i;
        // A second is counted from frame to frame: at most one frame late per line.
        EXPECT_GE(chat[i].time - on, lines[i].after - 0.001f) << i;
        EXPECT_LE(chat[i].time - on, lines[i].after + 0.05f * static_cast<float>(i) + 0.001f) << i;
    }
    EXPECT_EQ(chat[6].text, FlowT(0x26001D7) + "Ann");

    // The start, in the end line's frame: countdown off, server access released for the start
    // (reason 5), 297, then the state synchronisation 94.
    const auto starts = Events(kMsgID_MissionStarts);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].time, chat[5].time);
    EXPECT_EQ(countdown[1].time, chat[5].time);
    EXPECT_FALSE(mMessages.WithId(kMsgID_StartCountdown)[1]->Param(0)->GetBool());
    const TsRecordedMessage* released = mMessages.Find(kMsgID_ServerAccessAssigned);
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(released->Param(0)->GetChar(), 1);
    EXPECT_EQ(released->Param(2)->GetInt(), 5);
    const TsRecordedMessage* sync = mMessages.Find(kMsgID_OpenSyncWait);
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->Param(0)->GetInt(), 1);
    EXPECT_EQ(sync->Param(1)->GetInt(), 1);
    EXPECT_EQ(sync->Param(2)->GetULong(), 0x04021A00u);
    EXPECT_EQ(sync->Param(3)->GetFloat(), 60.0f);
    EXPECT_TRUE(sync->Param(4)->GetBool());
    EXPECT_EQ(sync->recipients, uint64_t{1}) << "the server itself";
    EXPECT_EQ(mState.mMissionStarting, 1);
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerReadyRequest), 0u) << "a start is not a cancel";
}

TEST_F(LobbyFlowTest, AutoStartCountsDownFiveToOneAndStartsTheMission) {
    RunAndCheckAutoStart();
}

// The same lobby with its setup time started three seconds before the millisecond counter
// wraps.
TEST_F(LobbyFlowAtTheWrapTest, ALobbyAcrossTheCounterWrapCountsLikeAnyOther) {
    ASSERT_GT(mClock.GetNow(), 0xFFFFF000u);
    RunAndCheckAutoStart();
    EXPECT_LT(mClock.GetNow(), 20000u) << "the counter wrapped";
}

// The countdown runs out with only observers present: the start is cancelled, and what else
// happens depends on why it began.
TEST_F(LobbyFlowTest, CancelStartForEachReason) {
    const struct {
        const char* why;
        int32_t reason;
        bool autoStart;
        bool ready;
    } cases[] = {
        {"auto start: the setup time starts again", 1, true, false},
        {"all ready: everyone is un-readied", 2, false, true},
        {"asked for otherwise: nothing more", 3, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        mMessages.Clear();
        mNoted = 0;
        mEvents.clear();
        mState.mMissionStarting = 0;
        mPlayers.Add(0, "Host").mObserver = true;
        mPlayers.Add(1, "Ann").mObserver = true;
        mPlayers[0].mReady = c.ready;
        mPlayers[1].mReady = c.ready;
        StartSetupTime(10.0f, c.autoStart);
        if (c.reason == 3) {
            mState.SetStartCountdown(true);
        }
        Run(11.0f);

        EXPECT_EQ(mMessages.Count(kMsgID_MissionStarts), 0u);
        const auto countdown = mMessages.WithId(kMsgID_StartCountdown);
        ASSERT_EQ(countdown.size(), 2u) << "on, then off, and not on again";
        EXPECT_TRUE(countdown[0]->Param(0)->GetBool());
        EXPECT_FALSE(countdown[1]->Param(0)->GetBool());
        const FlowEvent off = Events(kMsgID_StartCountdown)[1];
        // The server withdraws its own ready state and says the start was cancelled.
        const TsRecordedMessage* withdraw = mMessages.Find(kMsgID_PlayerReadyRequest);
        ASSERT_NE(withdraw, nullptr);
        EXPECT_EQ(withdraw->Param(0)->GetChar(), 0);
        EXPECT_FALSE(withdraw->Param(1)->GetBool());
        EXPECT_EQ(ChatSince(0).back(), FlowT(0x2600211));

        const auto restarts = Events(kMsgID_SetupTimeAssignment);
        EXPECT_EQ(restarts.size() == 2, c.reason == 1) << "the first is the test's own";
        if (c.reason == 1) {
            EXPECT_EQ(restarts[1].time, off.time);
            EXPECT_EQ(mMessages.WithId(kMsgID_SetupTimeAssignment)[1]->Param(0)->GetFloat(), 10.0f);
            EXPECT_GT(Info().mSetupTimeRemaining, 6.1f) << "the setup time started again";
        }
        std::vector<int> unready;
        for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_PlayerReadyAssignment)) {
            unready.push_back(m->Param(0)->GetChar());
        }
        if (c.reason == 2) {
            EXPECT_EQ(unready, (std::vector<int>{0, 0, 1})) << "the server's own request, then each player";
            EXPECT_FALSE(mPlayers[1].mReady);
        } else {
            EXPECT_EQ(unready, (std::vector<int>{0})) << "only the server's own request";
        }
        EXPECT_EQ(mState.mStartRequested, 0);
        EXPECT_FALSE(mState.IsStartCountdownActive());
    }
}

TEST_F(LobbyFlowTest, AllPlayersReady) {
    const struct {
        const char* what;
        std::vector<int8_t> slots;
        std::vector<int8_t> ready;
        bool dedicated;
        bool expected;
    } cases[] = {
        {"three players, two ready, the dedicated server's slot counted", {0, 1, 2}, {1, 2}, true, true},
        {"the same on a hosted game: the host is not ready", {0, 1, 2}, {1, 2}, false, false},
        {"everyone on a hosted game", {0, 1, 2}, {0, 1, 2}, false, true},
        {"nobody ready on an empty dedicated server (counted 0)", {0}, {}, true, false},
        {"nobody ready with players", {0, 4}, {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlowPlayers players;
        for (int8_t slot : c.slots) {
            players.Add(slot, "p");
        }
        for (int8_t slot : c.ready) {
            players[slot].mReady = true;
        }
        mState.SetModeFlag(kStateFlag_AutoServe, c.dedicated);
        EXPECT_EQ(mState.AreAllPlayersReady(), c.expected);
    }
}

// Five voters cast their votes as requests to the server; the first count 15 s into the vote
// decides or reports. A vote from a slot without a player and a second vote change nothing.
TEST_F(LobbyFlowTest, KickVoteOutcomesWithFiveVoters) {
    struct Extra {
        int8_t sender;
        int32_t vote;
    };
    const struct {
        const char* what;
        int32_t votes[5]; // slots 1 to 5: 0 kick, 1 keep, 2 none
        std::vector<Extra> extra;
        int outcome; // 1 kicked, 0 kept, -1 undecided
        int32_t kick, keep, none;
    } cases[] = {
        {"three kicks pass it", {0, 0, 0, 1, 1}, {}, 1, 3, 2, 0},
        {"three kicks and two silent pass it", {0, 2, 0, 2, 0}, {}, 1, 3, 0, 2},
        {"three keeps keep the player", {1, 1, 0, 1, 2}, {}, 0, 1, 3, 1},
        {"two and two stay undecided", {0, 0, 1, 1, 2}, {}, -1, 2, 2, 1},
        {"a second vote is ignored", {0, 0, 1, 1, 2}, {{3, 0}}, -1, 2, 2, 1},
        {"a slot without a player has no vote", {0, 0, 1, 1, 2}, {{9, 0}}, -1, 2, 2, 1},
    };
    const char* names[] = {"Host", "Ann", "Bob", "Cid", "Dan", "Eve"};
    for (int8_t slot = 0; slot <= 5; ++slot) {
        mPlayers.Add(slot, names[slot]);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int8_t slot = 1; slot <= 5; ++slot) {
            mPlayers[slot].mEligible = true;
            mPlayers[slot].mVote = 2;
        }
        mMessages.Clear();
        mNoted = 0;
        mEvents.clear();
        FromServer(kMsgID_KickVoteStart, [](KvGameMessage* m) { m->AddParam(KvChar::CreateWith(5)); });
        const float begun = mClock.GetRealTime();
        auto vote = [&](int8_t sender, int8_t slot, int32_t value) {
            FromPeer(sender, 313, [&](KvGameMessage* m) {
                m->AddParam(KvChar::CreateWith(slot));
                m->AddInt(value);
            });
        };
        for (int8_t slot = 1; slot <= 5; ++slot) {
            vote(slot, slot, c.votes[slot - 1]);
        }
        for (const Extra& e : c.extra) {
            vote(e.sender, e.sender, e.vote);
        }
        Note();
        const size_t first = mEvents.size();
        Run(17.0f, 100);

        const std::string report[] = {
            FlowT(0x26001DB) + "Eve" + FlowT(0x26001DC) + "5",
            FlowT(0x26001DD) + std::to_string(c.kick) + FlowT(0x26001DE) + std::to_string(c.keep) +
                FlowT(0x26001DF) + std::to_string(c.none),
        };
        const std::string head = FlowT(c.outcome < 0 ? 0x26001DA : 0x26001D9);
        EXPECT_EQ(ChatSince(first), (std::vector<std::string>{head, report[0], report[1]}));
        const auto chat = Events(kMsgID_ChatLine);
        ASSERT_FALSE(chat.empty());
        EXPECT_GE(chat[0].time - begun, 15.0f);
        EXPECT_LT(chat[0].time - begun, 16.2f);
        const TsRecordedMessage* kick = mMessages.Find(kMsgID_KickPlayer);
        EXPECT_EQ(kick != nullptr, c.outcome == 1);
        if (kick) {
            EXPECT_EQ(kick->Param(0)->GetChar(), 5);
            EXPECT_EQ(kick->recipients, (uint64_t{1} << 5) | 1u) << "the target and the server";
        }
        EXPECT_EQ(mMessages.Count(kMsgID_KickVoteStop), c.outcome < 0 ? 0u : 1u);
        EXPECT_EQ(Info().mVoteKickActive, c.outcome < 0);
        if (Info().mVoteKickActive) {
            FromServer(kMsgID_KickVoteStop, [](KvGameMessage*) {});
        }
    }
}

// Two kicks, two keeps and one silent voter stay undecided until the 60-second limit, which ends
// the vote without a kick.
TEST_F(LobbyFlowTest, AnUndecidedVoteEndsAtItsLimitWithoutAKick) {
    for (int8_t slot = 0; slot <= 5; ++slot) {
        mPlayers.Add(slot, "p").mEligible = slot > 0;
    }
    mPlayers[1].mVote = 0;
    mPlayers[2].mVote = 0;
    mPlayers[3].mVote = 1;
    mPlayers[4].mVote = 1;
    FromServer(kMsgID_KickVoteStart, [](KvGameMessage* m) { m->AddParam(KvChar::CreateWith(5)); });
    const float begun = mClock.GetRealTime();
    Run(62.0f, 100);

    const auto stops = Events(kMsgID_KickVoteStop);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_GE(stops[0].time - begun, 60.0f);
    EXPECT_LT(stops[0].time - begun, 61.2f);
    EXPECT_EQ(mMessages.Count(kMsgID_KickPlayer), 0u);
    EXPECT_GE(mMessages.Count(kMsgID_ChatLine), 3u * 3u) << "reports at 15, 30 and 45 s";
    EXPECT_FALSE(Info().mVoteKickActive);
}

// Asked to end from the lobby screen: only this machine, the server or the holder of server
// access may.
TEST_F(LobbyFlowTest, AVoteEndsWhenAskedWithoutAKick) {
    for (int8_t slot = 0; slot <= 3; ++slot) {
        mPlayers.Add(slot, "p").mEligible = slot > 0;
    }
    FromServer(kMsgID_KickVoteStart, [](KvGameMessage* m) { m->AddParam(KvChar::CreateWith(3)); });
    FromPeer(2, kMsgID_EndKickVote, [](KvGameMessage*) {});
    EXPECT_TRUE(mLog.Contains("OruStateMgr::HandleEndKickVote - Only server should send this"));
    EXPECT_EQ(mState.mVoteEnded, 0);
    Info().mServerAccessHolder = 2;
    FromPeer(2, kMsgID_EndKickVote, [](KvGameMessage*) {});
    EXPECT_EQ(mState.mVoteEnded, 1);
    Note();
    const size_t first = mEvents.size();
    RunUntil(kMsgID_KickVoteStop, 1.5f);
    EXPECT_EQ(ChatSince(first), (std::vector<std::string>{FlowT(0x260020E)}));
    EXPECT_EQ(mMessages.Count(kMsgID_KickVoteStop), 1u);
    EXPECT_EQ(mMessages.Count(kMsgID_KickPlayer), 0u);
    EXPECT_EQ(mState.mVoteEnded, 0);
    ASSERT_EQ(mMessages.Count(kMsgID_StartCountdown), 1u) << "the start countdown goes on";
    EXPECT_TRUE(mMessages.Find(kMsgID_StartCountdown)->Param(0)->GetBool());
}

// An end asked for after a vote was already decided does not end the next vote at once.
TEST_F(LobbyFlowTest, ALateEndRequestDoesNotEndTheNextVote) {
    mState.mVoteEnded = 1;
    for (int8_t slot = 0; slot <= 2; ++slot) {
        mPlayers.Add(slot, "p").mEligible = true;
    }
    FromServer(kMsgID_KickVoteStart, [](KvGameMessage* m) { m->AddParam(KvChar::CreateWith(2)); });
    Run(5.0f, 100);
    EXPECT_EQ(mMessages.Count(kMsgID_KickVoteStop), 0u);
    EXPECT_TRUE(Info().mVoteKickActive);
}

TEST_F(LobbyFlowTest, StartCountdownIsTakenOnlyFromTheServerOnTheServer) {
    const struct {
        const char* what;
        int8_t owner; // of group 1
        int8_t sender;
        bool taken;
    } cases[] = {
        {"the server's own", 0, 0, true},
        {"from a player", 0, 3, false},
        {"at a client", 2, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mRules.SetGroupOwner(c.owner, 1);
        Info().mStartCountdownActive = false;
        mState.mCountdownSeconds = 0;
        KvGameMessage* m = KvGameMessage::Create(kMsgID_StartCountdown);
        m->AddBool(true);
        m->SetSender(c.sender);
        m->SetFromNetwork(c.sender != 0);
        m->SetRecipient(0);
        mMessages.PostAndRelease(m);
        EXPECT_EQ(mState.IsStartCountdownActive(), c.taken);
        EXPECT_EQ(mState.mCountdownSeconds, c.taken ? 5 : 0);
    }
    mRules.SetGroupOwner(0, 1);
}

// A start asked for outside the pre-game lobby (a restart) counts down the same and then
// starts the restart; it waits for nobody, but players waiting to be admitted call it off.
TEST_F(LobbyFlowTest, RequestedRestartOutsideThePreGameLobby) {
    mPlayers.Add(0, "Host");
    mState.ChangeState(0x06020000);
    mState.RequestStart(true);
    EXPECT_EQ(mMessages.Count(kMsgID_ResetObjectives), 1u);
    Run(6.0f);
    const auto restart = mMessages.WithId(kMsgID_SetReplication);
    ASSERT_EQ(restart.size(), 1u);
    EXPECT_FALSE(restart[0]->Param(0)->GetBool());
    EXPECT_EQ(mMessages.Count(kMsgID_OpenSyncWait), 1u);
    EXPECT_EQ(mMessages.Find(kMsgID_OpenSyncWait)->Param(2)->GetULong(), 0x04021A00u);
    EXPECT_EQ(mMessages.Count(kMsgID_MissionStarts), 0u);
    EXPECT_EQ(mState.mStartRequested, 0);

    mState.mMissionStarting = 0;
    mRules.SetGroupOwner(0, 5);
    mRules.AddToGroup(3, 5, 3);
    mMessages.Clear();
    mState.RequestStart(true);
    Run(1.0f);
    EXPECT_EQ(mState.mStartRequested, 0);
    EXPECT_FALSE(mState.IsStartCountdownActive());
    EXPECT_EQ(mMessages.Count(kMsgID_SetReplication), 0u);
}

// Once a second every machine lists the players present, and the server tells the players
// waiting to be admitted whether it is in its lobby or in a mission, when that changes.
TEST_F(LobbyFlowTest, PlayerListAndServerStatusOnceASecond) {
    mPlayers.Add(0, "Host").mPlatoon = 1;
    mPlayers.Add(2, "Ann").mPlatoon = 9;
    mRules.SetGroupOwner(0, 5);
    mRules.AddToGroup(0, 5, 1);
    mRules.AddToGroup(4, 5, 1);
    mRules.AddToGroup(4, 5, 3);
    Info().mPlatoonCompany[1] = 3;
    Run(0.9f);
    EXPECT_EQ(Info().mNumPlayers, 0u) << "not before the first second";
    EXPECT_EQ(mMessages.Count(kMsgID_ServerSettings), 0u);
    Run(3.0f);
    ASSERT_EQ(Info().mNumPlayers, 2u);
    EXPECT_EQ(Info().mPlayerName[0], KvString("Host"));
    EXPECT_EQ(Info().mPlayerCompany[0], 3u);
    EXPECT_EQ(Info().mPlayerName[1], KvString("Ann"));
    EXPECT_EQ(Info().mPlayerCompany[1], 5u) << "a platoon outside the table";

    const auto status = mMessages.WithId(kMsgID_ServerSettings);
    ASSERT_EQ(status.size(), 1u) << "only when it changes";
    EXPECT_EQ(status[0]->Param(0)->GetUInt(), 0x10u);
    EXPECT_EQ(status[0]->Param(1)->GetInt(), 3);
    EXPECT_EQ(status[0]->recipients, uint64_t{1} << 4) << "the waiting players, not the owner";

    mState.ChangeState(0x06020000);
    Run(1.0f);
    ASSERT_EQ(mMessages.Count(kMsgID_ServerSettings), 2u);
    EXPECT_EQ(mMessages.WithId(kMsgID_ServerSettings)[1]->Param(1)->GetInt(), 4);
    EXPECT_EQ(Info().mServerStatus, 4);
}

TEST_F(LobbyFlowTest, ReturnToLobbyUnreadiesThePlayersAndIgnoresAPeer) {
    mPlayers.Add(0, "Host");
    mPlayers.Add(1, "Ann").mReady = true;
    mPlayers.Add(3, "Bob").mReady = true;
    mState.mMissionStarting = 1;
    mState.mStartRequested = 1;
    FromPeer(1, kMsgID_ReturnToLobby, [](KvGameMessage*) {});
    EXPECT_TRUE(mLog.Contains("OruStateMgr::HandleReturnToLobby - Only server should send this"));
    EXPECT_EQ(mState.mMissionStarting, 1);

    mMessages.PostAndRelease(KvGameMessage::Create(kMsgID_ReturnToLobby));
    EXPECT_EQ(mState.mMissionStarting, 0);
    EXPECT_EQ(mState.mStartRequested, 0);
    std::vector<int> unready;
    for (const TsRecordedMessage* m : mMessages.WithId(kMsgID_PlayerReadyAssignment)) {
        unready.push_back(m->Param(0)->GetChar());
    }
    EXPECT_EQ(unready, (std::vector<int>{1, 3}));
    EXPECT_FALSE(mPlayers[3].mReady);
}

TEST_F(LobbyFlowTest, AChangedGameRecordIsAnnouncedOnceAFrame) {
    FromServer(234, [](KvGameMessage* m) { m->AddUShort(12); });
    FromServer(236, [](KvGameMessage* m) { m->AddBool(true); });
    Run(0.05f);
    EXPECT_EQ(mMessages.Count(kMsgID_GameInfoChanged), 1u);
    Run(0.05f);
    EXPECT_EQ(mMessages.Count(kMsgID_GameInfoChanged), 1u);
}
