/*
 * Drives a real network manager through recording and playback of packet journals and checks which
 * messages come out, when, and what is logged. The fixture wires the manager to globals that hold
 * the current time, the two streams and the close counts, so a test steers it by changing those.
 * Journals come from a real recording or are built by hand, record by record. A test hands in a
 * start message, moves the time, runs updates and compares the sends caught by the recording
 * message manager. Playback has to be ended before the fixture's reader is replaced by the next
 * journal.
 */
#include "net/game/packet_journal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/object_factory.h"
#include "net/game/compact_packets.h"
#include "net/game/game_packet.h"
#include "state/rules/game_rules_mgr.h"
#include "state/saves/save_game.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// Shared with callbacks that capture nothing: they read these at call time, so a test may set the
// time or swap a stream after SetUp has installed them.
float gPjNow = 0.0f;
KvJournalOutputStream* gPjOut = nullptr;
KvBinaryReader* gPjIn = nullptr;
int gPjOutCloses = 0;
int gPjInCloses = 0;

// The callbacks come in pairs, get and close, for output and then input. Closing the output really
// closes the stream, so that the file can be opened for reading afterwards; closing the input only
// counts, since the reader belongs to the fixture or the test.
KvJournalStreams PjStreams() {
    return KvJournalStreams{[] { return gPjOut; },
                            [] {
                                ++gPjOutCloses;
                                if (gPjOut) {
                                    gPjOut->Close();
                                }
                            },
                            [] { return gPjIn; }, [] { ++gPjInCloses; }};
}

// One message in a journal record: its class, then its stream form. A compact 414 carries the
// value alone, without a time.
void PjRecord(KvBinaryWriter& out, uint16_t classId, uint16_t id, float time, int32_t value) {
    // ReadNext reads the class id first to pick the packet that parses the rest, so it leads the
    // record.
    out.WriteU16(classId);
    // This branch ignores `id` and `time`: the message is a BeginFiring whatever the caller
    // passes, and its value is a long, which Delivered has to read back as one.
    if (classId == kClassId_OruMessage414Packet) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_BeginFiring);
        message->AddLong(value);
        OruMessage414Packet packet;
        packet.SetMessage(message);
        // The creator's reference goes before the body is written, so this relies on the packet
        // holding the message by itself.
        message->RemoveRef();
        packet.WriteJournalBody(out);
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(id);
    message->SetTime(time);
    message->AddInt(value);
    if (classId == kClassId_KvRoutedMessagePacket) {
        out.WriteU64(KvSlotBit(1));
    }
    message->Write(out);
    message->RemoveRef();
}

// A server (slot 0, owner of every group) whose network manager records into and plays from
// the test's streams on the test's clock.
class PacketJournalTest : public ::testing::Test {
protected:
    // The globals are in place before the manager is initialized. The log is cleared last, so
    // tests that compare its whole text see only their own lines.
    void SetUp() override {
        gKvObjectFactory = &mFactory;
        mFactory.Initialize();
        gKvRecipientGroups = &mRules;
        gKvGameRulesMgr = &mRules;
        ASSERT_EQ(mRules.Initialize("Tessaryne", 13, 0x01010000, 0x01010000), 0);
        gKvNetworkMgr = &mNetwork;
        ASSERT_EQ(mNetwork.Initialize(), 0);
        mNetwork.SetTimeSource([] { return gPjNow; });
        mNetwork.SetJournalStreams(PjStreams());
        gPjOutCloses = gPjInCloses = 0;
        mLog.Clear();
    }
    // Each test gets a new fixture, so globals left pointing at members of this one would dangle
    // in the next test. That includes the clock, which SetGameTime alone sets.
    void TearDown() override {
        mNetwork.Reset();
        gKvClock = nullptr;
        gPjOut = nullptr;
        gPjIn = nullptr;
        gKvNetworkMgr = nullptr;
        gKvRecipientGroups = nullptr;
        gKvGameRulesMgr = nullptr;
        gKvObjectFactory = nullptr;
    }
    void Handle(uint16_t id) {
        KvGameMessage* message = KvGameMessage::Create(id);
        mNetwork.HandleJournal(message);
        message->RemoveRef();
    }
    // Plays `bytes` from local time 50 on; the updates at the given times.
    void Play(const KvBinaryWriter& bytes, const std::vector<float>& updates) {
        // The fixture owns the reader because a player keeps a bare pointer to it after this
        // function returns. Assigning a new one destroys the old, so a loop must end each playback
        // before it calls Play again.
        mReader = std::make_unique<KvBinaryReader>(bytes.Data(), bytes.Size(), "journal");
        gPjIn = mReader.get();
        // Local time 50 matches the journal's start time: with a start of 10, an update at 52
        // plays up to 52 - 50 + 10 = 12.
        gPjNow = 50.0f;
        Handle(kMsgID_AddSlot62);
        // Drops whatever starting sent, so the counts and deliveries checked later come from the
        // updates.
        mMessages.Clear();
        for (float t : updates) {
            gPjNow = t;
            mNetwork.Update();
        }
    }
    // Times are compared exactly, which works because they are small whole numbers that are passed
    // along and not computed.
    struct Seen {
        uint16_t id;
        float time;
        int32_t value;
        bool operator==(const Seen&) const = default;
    };
    // What playback delivered, then whether it ended.
    std::vector<Seen> Delivered() const {
        std::vector<Seen> seen;
        for (const TsRecordedMessage& m : mMessages.Messages()) {
            if (m.operation == "Send") {
                // Whatever recipients a message had when recorded, playback must mark it as coming
                // from the network and address it to slot 0 alone, this machine.
                EXPECT_TRUE(m.fromNetwork) << m.id;
                EXPECT_EQ(m.recipients, KvSlotBit(0)) << m.id;
                const KvObject* first = m.Param(0);
                // The getter has to fit the type the value was added with: a long for BeginFiring,
                // an int for the others. A message without parameters counts as 0.
                const int32_t value = !first                       ? 0
                                      : m.id == kMsgID_BeginFiring ? first->GetLong()
                                                                   : first->GetInt();
                seen.push_back({m.id, m.message->GetTime(), value});
            }
        }
        return seen;
    }

    // The game clock of this machine reads `seconds`, far from the journal's times.
    void SetGameTime(float seconds) {
        // The clock is set through its saved form, so the order and widths here must match what
        // KvClock::Read expects.
        KvBinaryWriter state;
        for (int i = 0; i < 6; ++i) {
            state.WriteU32(0);
        }
        for (float value : {0.0f, seconds, seconds, 0.0f, seconds, 1.0f}) {
            state.WriteF32(value);
        }
        state.WriteU8(0);
        KvBinaryReader in(state.Data(), state.Size(), "clock");
        mClock.Read(in);
        // Catches a state layout that no longer fits. A failed assert leaves only this helper,
        // with gKvClock not yet set.
        ASSERT_EQ(mClock.GetGameTime(), seconds);
        gKvClock = &mClock;
    }

    TsLogCapture mLog;
    KvClock mClock;
    KvObjectFactory mFactory;
    TsRecordingMessageMgr mMessages;
    // Serves two globals, the recipient groups and the game rules manager.
    KvGameRulesMgr mRules;
    KvNetworkMgr mNetwork;
    std::unique_ptr<KvBinaryReader> mReader;
};

TEST_F(PacketJournalTest, ARecordedServerPlaysBackAtTheRecordedPace) {
    TsTempDir dir;
    KvJournalOutputStream out;
    ASSERT_TRUE(out.Open(dir.File("match.rpf")));
    gPjOut = &out;
    // Gives one of the sent ids the routed class, so playback must get through a record of that
    // class and still find the next one.
    mNetwork.SetPacketClass(302, kClassId_KvRoutedMessagePacket);

    // This becomes the start time at the head of the journal.
    gPjNow = 10.0f;
    Handle(kMsgID_AddSlot61);
    EXPECT_TRUE(mNetwork.IsRecording());
    const TsRecordedMessage* recorder = mMessages.Find(kMsgID_PlayerJoinedGroup);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->Param(0)->GetChar(), 61);
    EXPECT_EQ(recorder->Param(1)->GetUChar(), 1);
    EXPECT_EQ(recorder->Param(2)->GetUChar(), 3);
    // Hands the manager its own join announcement, which must not make slot 61 count as a filled
    // player slot.
    mNetwork.OnPlayerJoined(recorder->message);
    EXPECT_FALSE(mNetwork.IsSlotFilled(61)) << "the recorder is no player";

    // The third entry lacks the bit of slot 61, and its value 3 is missing from the playback
    // below.
    const struct {
        uint16_t id;
        float time;
        uint64_t mask;
    } sent[] = {
        {300, 10.0f, KvSlotBit(61)},
        {302, 12.0f, KvSlotBit(1) | KvSlotBit(61)},
        {kMsgID_PlayerJoined, 12.0f, KvSlotBit(1)},
        {301, 12.0f, KvSlotBit(61)},
        {300, 15.0f, KvSlotBit(61)},
    };
    int32_t value = 0;
    for (const auto& s : sent) {
        KvGameMessage* message = KvGameMessage::Create(s.id);
        message->SetTime(s.time);
        // Values number the sends from 1, so a lost or reordered record shows up in the
        // comparison.
        message->AddInt(++value);
        message->SetRecipients(s.mask);
        mNetwork.SendGameMessage(message, 0);
        // Slot 61 is a pseudo slot: sending must strip its bit from the recipients.
        EXPECT_EQ(message->GetRecipients() & KvSlotBit(61), 0u);
        message->RemoveRef();
    }
    Handle(kMsgID_RemoveSlot61);
    EXPECT_FALSE(mNetwork.IsRecording());
    EXPECT_EQ(gPjOutCloses, 1);
    gPjOut = nullptr;

    KvJournalInputStream in;
    ASSERT_TRUE(in.Open(dir.File("match.rpf")));
    gPjIn = &in.Reader();
    gPjNow = 50.0f;
    Handle(kMsgID_AddSlot62);
    EXPECT_TRUE(mNetwork.IsPlayingBack());
    EXPECT_EQ(mNetwork.GetPlaybackSlot(), 62);
    mMessages.Clear();
    // Playback time is now - 50 + 10. At 50 it is 10 and the first record is due at once, as equal
    // times count as due; 51.99 gives 11.99, just short of 12; 52 releases both records of time 12
    // in one update; 55 delivers the last and finds the end in the same call.
    const struct {
        float now;
        std::vector<Seen> delivered;
        bool ended;
    } steps[] = {
        {50.0f, {{300, 10.0f, 1}}, false},
        {51.99f, {}, false},
        {52.0f, {{302, 12.0f, 2}, {301, 12.0f, 4}}, false},
        {55.0f, {{300, 15.0f, 5}}, true},
    };
    for (const auto& step : steps) {
        mMessages.Clear();
        gPjNow = step.now;
        mNetwork.Update();
        EXPECT_EQ(Delivered(), step.delivered) << step.now;
        EXPECT_EQ(mMessages.Count(kMsgID_EndMissionA), step.ended ? 1u : 0u) << step.now;
    }
    Handle(kMsgID_EndMissionA);
    EXPECT_FALSE(mNetwork.IsPlayingBack());
    EXPECT_EQ(mNetwork.GetPlaybackSlot(), 0xFF);
    EXPECT_EQ(gPjInCloses, 1);
    // A clean round trip logs nothing.
    EXPECT_EQ(mLog.Text(), "");
}

TEST_F(PacketJournalTest, PlaybackKeepsStreamOrderAndEndsWhereNothingMoreReads) {
    // Record i carries the value i + 1, so `delivered` also shows which record each message came
    // from.
    struct Case {
        const char* text;
        std::vector<uint16_t> classes; // one record each, at the times below
        std::vector<float> times;
        std::vector<float> updates;
        std::vector<Seen> delivered;
        bool ended;
        const char* log;
    };
    // The journals start at 10, so an update at 51.5 plays up to 11.5. A pending record of time 12
    // then holds back the one of time 11 behind it, and at 52 both come out in stream order. A
    // class that cannot be read ends playback on the spot, even with a good record after it. For
    // records without a time the `times` entry is unused.
    const std::vector<Case> cases = {
        {"only the start time", {}, {}, {50.0f}, {}, true, ""},
        {"a packet stamped at the start", {39}, {10.0f}, {50.0f}, {{300, 10.0f, 1}}, true, ""},
        {"a later record waits for a pending one", {39, 39}, {12.0f, 11.0f}, {51.5f}, {}, false, ""},
        {"falling times keep stream order",
         {39, 39},
         {12.0f, 11.0f},
         {51.5f, 52.0f},
         {{300, 12.0f, 1}, {300, 11.0f, 2}},
         true,
         ""},
        {"a class no factory makes",
         {39, 7, 39},
         {10.0f, 10.0f, 10.0f},
         {50.0f},
         {{300, 10.0f, 1}},
         true,
         "KvPacketPlayer::Update - class id 7 is no journal packet, playback ends\n"},
        {"a made class that no journal holds",
         {31},
         {10.0f},
         {50.0f},
         {},
         true,
         "KvPacketPlayer::Update - class id 31 is no journal packet, playback ends\n"},
        {"a body without a time is due with the record before it",
         {kClassId_OruMessage414Packet, 39, kClassId_OruMessage414Packet},
         {0.0f, 12.0f, 0.0f},
         {50.0f, 51.5f, 52.0f},
         {{kMsgID_BeginFiring, 100.0f, 1}, {300, 12.0f, 2}, {kMsgID_BeginFiring, 100.0f, 3}},
         true,
         ""},
    };
    // With a creator registered, class 31 could be made; it is the list in IsJournalClass that has
    // to refuse it.
    mNetwork.RegisterPacketCreator(31,
                                   [] { return std::unique_ptr<KvGamePacket>(new KvGameMessagePacket()); });
    mNetwork.RegisterPacketCreator(kClassId_OruMessage414Packet,
                                   [] { return std::unique_ptr<KvGamePacket>(new OruMessage414Packet()); });
    // Messages without a recorded time are stamped from this clock. As 100 lies far beyond the
    // playback times, they would be held back if that stamp decided when they are due.
    SetGameTime(100.0f);
    for (const Case& c : cases) {
        KvBinaryWriter bytes;
        bytes.WriteF32(10.0f);
        for (size_t i = 0; i < c.classes.size(); ++i) {
            PjRecord(bytes, c.classes[i], 300, c.times[i], static_cast<int32_t>(i + 1));
        }
        mLog.Clear();
        Play(bytes, c.updates);
        EXPECT_EQ(Delivered(), c.delivered) << c.text;
        EXPECT_EQ(mMessages.Count(kMsgID_EndMissionA), c.ended ? 1u : 0u) << c.text;
        EXPECT_EQ(mLog.Text(), c.log) << c.text;
        // Ends playback before the next Play replaces the reader. A playback still running would
        // also add a line to the next case's log.
        Handle(kMsgID_EndMissionB);
    }
}

TEST_F(PacketJournalTest, ADamagedJournalEndsPlaybackOnce) {
    // Cut at growing lengths: the first two are too short for the four-byte start time, the third
    // ends inside the class id, the fourth inside the packet body.
    const std::vector<std::vector<uint8_t>> journals = {
        {},
        {0x00, 0x00},
        {0x00, 0x00, 0x20, 0x41, 0x27},
        {0x00, 0x00, 0x20, 0x41, 0x27, 0x00, 0x2C, 0x01},
    };
    for (const auto& journal : journals) {
        KvBinaryWriter bytes;
        bytes.WriteBytes(journal.data(), journal.size());
        // Three updates against one expected end message: the end is reported once, not on each
        // later update.
        Play(bytes, {50.0f, 51.0f, 52.0f});
        EXPECT_TRUE(Delivered().empty()) << journal.size();
        EXPECT_EQ(mMessages.Count(kMsgID_EndMissionA), 1u) << journal.size();
        Handle(kMsgID_EndMissionA);
    }
}

TEST_F(PacketJournalTest, AStartTimeThatIsNoGameTimeCountsAsZero) {
    // One value far below zero, one just below, one above the clock's limit, and NaN, which fails
    // every comparison and so needs the negated range check in Start.
    for (float start : {-3.0e38f, -1.0f, 1.0e30f, std::numeric_limits<float>::quiet_NaN()}) {
        KvBinaryWriter bytes;
        bytes.WriteF32(start);
        PjRecord(bytes, 39, 300, 1.0f, 1);
        mLog.Clear();
        // With 0 in use, the update at 51 reaches 1 and the record is due. A start of -1 taken as
        // it stands would reach only 0 and deliver nothing.
        Play(bytes, {50.0f, 51.0f});
        EXPECT_EQ(Delivered(), (std::vector<Seen>{{300, 1.0f, 1}})) << start;
        EXPECT_EQ(mMessages.Count(kMsgID_EndMissionA), 1u) << start;
        EXPECT_TRUE(mLog.Contains("KvPacketPlayer::Start - start time ")) << start;
        EXPECT_TRUE(mLog.Contains(" is no game time, 0 is used")) << start;
        Handle(kMsgID_EndMissionA);
    }
}

TEST_F(PacketJournalTest, AStartWhileRunningClosesTheOldJournalFirst) {
    TsTempDir dir;
    KvJournalOutputStream out;
    ASSERT_TRUE(out.Open(dir.File("a.rpf")));
    gPjOut = &out;
    Handle(kMsgID_AddSlot61);
    // The second start must close the first recording once and leave a new one running.
    Handle(kMsgID_AddSlot61);
    EXPECT_EQ(gPjOutCloses, 1);
    EXPECT_TRUE(mNetwork.IsRecording());
    EXPECT_TRUE(mLog.Contains("KvNetworkMgr::StartRecording - a recording was running, it is closed first"));

    KvBinaryWriter bytes;
    bytes.WriteF32(0.0f);
    // Without updates the player does not reach the end of the journal, so playback is still
    // running when the second start arrives.
    Play(bytes, {});
    Handle(kMsgID_AddSlot62);
    EXPECT_EQ(gPjInCloses, 1);
    EXPECT_TRUE(mNetwork.IsPlayingBack());
    EXPECT_TRUE(mLog.Contains("KvNetworkMgr::StartPlayback - a playback was running, it is closed first"));
}

// Neither close callback may run when nothing was started, and no departure may be announced for a
// slot that was never added.
TEST_F(PacketJournalTest, StopsWithoutAJournalOnlyClearTheFlags) {
    Handle(kMsgID_RemoveSlot61);
    Handle(kMsgID_EndMissionA);
    EXPECT_EQ(gPjOutCloses + gPjInCloses, 0);
    EXPECT_EQ(mMessages.Count(kMsgID_PlayerLeft), 0u) << "no pseudo slot had a kind";
    EXPECT_FALSE(mNetwork.IsRecording());
    EXPECT_FALSE(mNetwork.IsPlayingBack());

    // gPjIn is null here, so the start is refused with one log line and the update that follows
    // must not report an end.
    Handle(kMsgID_AddSlot62);
    mNetwork.Update();
    EXPECT_FALSE(mNetwork.IsPlayingBack());
    EXPECT_EQ(mMessages.Count(kMsgID_EndMissionA), 0u) << "a playback that never began ends nothing";
    EXPECT_EQ(mLog.Text(), "KvNetworkMgr::StartPlayback - no journal is open, nothing played\n");
}

} // namespace
