/*
 * Runs the reporting half of the awareness manager against real lists, with a clock that moves
 * only when a test moves it. Each test feeds in gunfire, sounds, passed-on news, id messages or a
 * saved block, then walks a list's chains to see which records are there and in what order. The
 * lists are built before a test begins, and sightings from the other half are added where a report
 * has to live beside one. Saved blocks are also damaged byte by byte to see that reading them
 * fails.
 */
#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/console/console.h"
#include "simulation/awareness/awareness_list.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/simulation/noise_test_fixture.h"

namespace {

// Collects the keys of one chain from its head: 0 is the main chain, 1 the perceived, 2 the noises
// and any other number the friendly one. Head and link must be picked by the same number, as a
// record can be in several chains at once.
std::vector<int32_t> ReportsChainKeys(const AwarenessList& list, int chain) {
    std::vector<int32_t> keys;
    const AwarenessRecord* r = chain == 0   ? list.GetMainHead()
                               : chain == 1 ? list.GetPerceivedHead()
                               : chain == 2 ? list.GetNoiseHead()
                                            : list.GetFriendlyHead();
    while (r) {
        keys.push_back(r->key);
        r = chain == 0   ? r->next
            : chain == 1 ? r->nextPerceived
            : chain == 2 ? r->nextNoise
                         : r->nextFriendly;
    }
    return keys;
}

// Three bodies near each other: the listener and its mate on side 1, the shooter on side 0. That
// lets a sound from the shooter pass the company test of ReportNoise and one from the mate fail
// it.
class AwarenessReportsTest : public TsNoiseTest {
protected:
    void SetUp() override {
        TsNoiseTest::SetUp();
        mClock.Reset();
        mListener = Make(10, 0, {2.0f, 3.0f, 0.0f}, 1);
        mShooter = Make(11, 0, {5.0f, 3.0f, 0.0f}, 0);
        mMate = Make(12, 0, {3.0f, 3.0f, 0.0f}, 1);
        for (TsNoiseBody* body : {mListener, mShooter, mMate}) {
            body->mInSimulation = true;
        }
        // List dereferences what GetList returns, so the lists have to stand before a test asks
        // for one.
        Awareness().EnsureIndexed();
    }
    AwarenessMgr& Awareness() { return *mSim->GetAwarenessMgr(); }
    AwarenessList& List(const OruSimController* c) { return *Awareness().GetList(c); }
    // The game clock moves at most 100 ms a frame.
    void Advance(int32_t ms) {
        // Advance(250) takes steps of 100, 100 and 50 with a clock update after each; one big step
        // would be cut to 100.
        for (; ms > 0; ms -= 100) {
            mTime.AdvanceMs(static_cast<uint64_t>(std::min(ms, 100)));
            mClock.Update();
        }
    }
    // Straight to the handler: the object manager must not delete the fixture's bodies.
    void PostIds(uint16_t id, std::vector<int32_t> ids) {
        // The test holds the reference from Create and gives it back at the end, after the handler
        // has read the parameters.
        KvGameMessage* message = KvGameMessage::Create(id);
        for (int32_t value : ids) {
            message->AddLong(value);
        }
        // Every id but the delete message goes to the renumbering handler.
        if (id == kMsgID_DeleteGameObject) {
            Awareness().HandleObjectDeleted(message);
        } else {
            Awareness().HandleObjectRenumbered(message);
        }
        message->RemoveRef();
    }

    TsFakeTimeSource mTime;
    TsNoiseBody* mListener = nullptr;
    TsNoiseBody* mShooter = nullptr;
    TsNoiseBody* mMate = nullptr;
};

TEST_F(AwarenessReportsTest, NoisesAreNewRecordsWithTheirOwnKeysAndLeaveTwoSecondsAfterTheirTime) {
    AwarenessMgr& a = Awareness();
    struct Case {
        const char* what;
        int which;
        uint32_t type;
    };
    // The first two rows are the same shot twice, to show that equal noises are not merged.
    const Case cases[] = {{"gunfire", 0, 3},
                          {"the same gunfire again", 0, 3},
                          {"flagged gunfire", 1, 9},
                          {"a shot passing close", 2, 7},
                          {"a sound through the rooms", 3, 5}};
    const KvVector3 at(5.0f, 3.0f, 1.0f);
    // Steps down with each case, as the manager's own counter does, so the five noises must carry
    // -1 to -5 without a gap.
    int32_t key = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        switch (c.which) {
        case 0:
        case 1:
            a.ReportGunfire(mListener, mShooter, at, c.which == 1);
            break;
        case 2:
            a.ReportShotPassing(mListener, mShooter, at);
            break;
        default:
            a.ReportNoise(mListener, mShooter, at, 5, 42.0f);
        }
        // The newest noise is at the tail of its chain, though it heads the main one.
        const AwarenessRecord* r = List(mListener).GetNoiseTail();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->key, key--);
        EXPECT_EQ(r->sourceId, 11);
        EXPECT_EQ(r->GetKind(), AwarenessRecord::kSensed);
        EXPECT_EQ(r->GetStimulusType(), c.type);
        EXPECT_EQ(r->GetLevel(), 1u);
        EXPECT_FLOAT_EQ(r->value, c.which == 3 ? 42.0f : 100.0f);
        EXPECT_NE(r->status & AwarenessRecord::kUpdated, 0u);
        EXPECT_EQ(r->status & AwarenessRecord::kHandled, 0u);
        EXPECT_EQ(List(mListener).GetMainHead(), r) << "newest first on the main chain";
        // Five steps of 300 ms put the first noise 1.5 s in the past when the loop ends.
        Advance(300);
    }
    EXPECT_EQ(ReportsChainKeys(List(mListener), 2), (std::vector<int32_t>{-1, -2, -3, -4, -5}));
    EXPECT_EQ(a.GetNextNoiseKey(), -6);

    // Nobody ever saw the shooter; the first noise is 1.5 s old, then 2.1 s.
    a.Update();
    EXPECT_EQ(ReportsChainKeys(List(mListener), 2).front(), -1);
    // The first noise is now 2.1 s old and goes; the second, made 0.3 s later, is at 1.8 s and
    // stays.
    Advance(600);
    a.Update();
    EXPECT_EQ(ReportsChainKeys(List(mListener), 2), (std::vector<int32_t>{-2, -3, -4, -5}));
    EXPECT_EQ(List(mListener).Find(-1), nullptr);
    // Now even the last noise, made 1.2 s after the first, is 2.9 s old, so the queue must be
    // empty, its tail pointer included.
    Advance(2000);
    a.Update();
    EXPECT_TRUE(ReportsChainKeys(List(mListener), 2).empty());
    EXPECT_EQ(List(mListener).GetNoiseTail(), nullptr);
}

TEST_F(AwarenessReportsTest, SoundsFromFriendsAndFromTheUnawareAreNotHeard) {
    AwarenessMgr& a = Awareness();
    a.ReportNoise(mListener, mMate, {}, 5, 50.0f);
    mShooter->mInAwareness = 0;
    a.ReportNoise(mListener, mShooter, {}, 5, 50.0f);
    EXPECT_EQ(List(mListener).GetMainHead(), nullptr);
    // The same call gets through once the flag is back, so it was the flag that kept the sound out
    // before.
    mShooter->mInAwareness = 1;
    a.ReportNoise(mListener, mShooter, {}, 5, 50.0f);
    EXPECT_NE(List(mListener).GetMainHead(), nullptr);
}

TEST_F(AwarenessReportsTest, PassedOnNewsIsFoundByItsMakerAndNeverOverridesASighting) {
    AwarenessMgr& a = Awareness();
    a.ReportGunfire(mMate, mShooter, {5.0f, 3.0f, 1.0f}, false);
    // A copy, so the news handed on below does not depend on the mate's list keeping its record.
    const AwarenessRecord noise = *List(mMate).GetNoiseHead();

    // The news carries the noise key -1, while the lookup goes by maker 11. The second report
    // therefore finds nothing to reuse and adds another record with the same key.
    a.ReportStimulus(mListener, noise);
    a.ReportStimulus(mListener, noise);
    std::vector<int32_t> keys = ReportsChainKeys(List(mListener), 0);
    EXPECT_EQ(keys, (std::vector<int32_t>{-1, -1})) << "looked up by the maker, so twice is two";
    const AwarenessRecord* reported = List(mListener).GetMainHead();
    EXPECT_EQ(reported->GetKind(), AwarenessRecord::kReported);
    EXPECT_EQ(reported->sourceId, 11);
    EXPECT_FLOAT_EQ(reported->value, 100.0f);
    EXPECT_TRUE(ReportsChainKeys(List(mListener), 1).empty());
    EXPECT_TRUE(ReportsChainKeys(List(mListener), 2).empty()) << "news is no noise of one's own";

    // The listener that sees the maker keeps its sighting.
    a.RecordSighting(mMate, mShooter, {5.0f, 3.0f, 1.5f}, true, false, 0, AwarenessRecord::kSeen);
    // The sighting has z 1.5 and the news z 1.0, so the height checked below tells which of the
    // two survived.
    a.ReportStimulus(mMate, noise);
    const AwarenessRecord* seen = a.FindRecord(mMate, 11);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->GetKind(), AwarenessRecord::kSeen);
    EXPECT_FLOAT_EQ(seen->position.z, 1.5f);
}

TEST_F(AwarenessReportsTest, ARemovedObjectsRecordLeavesEveryChainItWasIn) {
    AwarenessMgr& a = Awareness();
    // One round for each chain; in round 0 the records are in the main chain only.
    for (int chain = 0; chain < 4; ++chain) {
        SCOPED_TRACE(chain);
        AwarenessList& list = List(mListener);
        AwarenessRecord* kept = list.Add(a.GetRecordPool(), 12);
        // Added between two others, so taking it out must join its neighbours on both sides, not
        // just move a head or tail.
        AwarenessRecord* gone = list.Add(a.GetRecordPool(), 11);
        AwarenessRecord* after = list.Add(a.GetRecordPool(), -7);
        for (AwarenessRecord* r : {kept, gone, after}) {
            r->SetKind(AwarenessRecord::kSensed);
            switch (chain) {
            case 1:
                list.PushPerceived(r);
                break;
            case 2:
                list.AppendNoise(r);
                break;
            case 3:
                list.PushFriendly(r);
                break;
            default:
                break;
            }
        }
        PostIds(kMsgID_DeleteGameObject, {11});
        for (int c = 0; c < 4; ++c) {
            for (int32_t key : ReportsChainKeys(list, c)) {
                EXPECT_NE(key, 11) << "chain " << c;
            }
        }
        EXPECT_EQ(list.Find(11), nullptr);
        if (chain == 2) {
            // The tail must still be the last record, or the next noise would be appended in the
            // wrong place.
            EXPECT_EQ(list.GetNoiseTail(), after);
            EXPECT_EQ(ReportsChainKeys(list, 2), (std::vector<int32_t>{12, -7}));
        }
        // Reused from the pool, the record must not drag the old chains along.
        AwarenessRecord* reused = a.GetRecordPool().Take();
        // The pool hands out the record released last, so this is the very one that was just
        // deleted.
        EXPECT_EQ(reused, gone);
        a.GetRecordPool().Release(reused);
        // Empties the list so that the next round starts with no keys left from this one.
        list.Clear(a.GetRecordPool());
    }
}

TEST_F(AwarenessReportsTest, ANewIdTurnsWhatWasKnownIntoALostRecordOfTheNewId) {
    AwarenessMgr& a = Awareness();
    a.RecordSighting(mListener, mShooter, {5.0f, 3.0f, 1.5f}, true, false, 2, AwarenessRecord::kSeen);
    // The sighting has key 11 and the noise key -1 with source 11, so both branches of the
    // renumbering loop are used.
    a.ReportGunfire(mListener, mShooter, {5.0f, 3.0f, 1.0f}, false);
    PostIds(kMsgID_HumanReplaced, {11, 31});
    EXPECT_EQ(a.FindRecord(mListener, 11), nullptr);
    const AwarenessRecord* moved = a.FindRecord(mListener, 31);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->sourceId, 31);
    EXPECT_EQ(moved->GetKind(), AwarenessRecord::kLost);
    // Level 2 and type 1 come from the old sighting; only the kind, the visible bits and the value
    // were reset.
    EXPECT_EQ(moved->GetLevel(), 2u);
    EXPECT_EQ(moved->GetStimulusType(), 1u);
    EXPECT_EQ(moved->status & AwarenessRecord::kVisibleMask, 0u);
    EXPECT_TRUE(ReportsChainKeys(List(mListener), 1).empty());
    EXPECT_EQ(List(mListener).GetNoiseHead()->sourceId, 31) << "the noise's maker moves too";
    EXPECT_EQ(List(mListener).GetNoiseHead()->key, -1);
}

TEST_F(AwarenessReportsTest, SetAlertTakesOnlyTheLevelsZeroToThree) {
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    struct Case {
        const char* line;
        int32_t level;
    };
    // The order matters: a refused line must leave the level of the last accepted one. After
    // "setAlert 3" the bad lines still show 3, and after "setAlert 0" the -1 still shows 0.
    const Case cases[] = {{"setAlert 3", 3}, {"setAlert 4", 3}, {"setAlert", 3},
                          {"setAlert x", 3}, {"setAlert 0", 0}, {"setAlert -1", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        console->ExecuteText(false, c.line);
        for (TsNoiseBody* body : {mListener, mShooter, mMate}) {
            EXPECT_EQ(body->mAlertLevel, c.level);
        }
    }
}

// The block of a saved game, read back into lists and chains; its bytes come back in another
// order, so the round trip compares records.
TEST_F(AwarenessReportsTest, SavedNoisesComeBackQueuedOldestFirstAndPerceivedSensingsStayPerceived) {
    // The listener ends up with four records: two noises, the mate it senses and the shooter it
    // sees. The other two lists stay empty.
    AwarenessMgr& a = Awareness();
    a.ReportGunfire(mListener, mShooter, {5.0f, 3.0f, 1.0f}, false);
    Advance(100);
    a.ReportShotPassing(mListener, mShooter, {5.0f, 3.0f, 1.0f});
    a.SenseNearby(mListener, mMate);
    a.RecordSighting(mListener, mShooter, {5.0f, 3.0f, 1.5f}, true, false, 2, AwarenessRecord::kSeen);
    KvBinaryWriter out;
    a.Write(out);
    const std::vector<uint8_t> bytes = out.Bytes();
    // Flag, next noise key and list count, then a record count for each of the three lists, and
    // the four records.
    ASSERT_EQ(bytes.size(), 1u + 4 + 4 + 3 * 4 + 4 * AwarenessMgr::kRecordSize);

    // Empties the manager, so whatever is found afterwards came out of the stream.
    a.Reset();
    KvBinaryReader in(bytes.data(), bytes.size(), "aware.sav");
    AwarenessMgr::SavedLists saved;
    AwarenessMgr::Read(in, saved);
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    a.ApplySaved(saved);
    // Keys -1 and -2 are taken, so the next noise after loading must not use them again.
    EXPECT_EQ(a.GetNextNoiseKey(), -3);
    const AwarenessList& list = List(mListener);
    EXPECT_EQ(ReportsChainKeys(list, 2), (std::vector<int32_t>{-1, -2}));
    std::vector<int32_t> perceived = ReportsChainKeys(list, 1);
    // The order within this chain is not promised across a save, so only its members are compared.
    // The noise chain above is compared as it stands.
    std::sort(perceived.begin(), perceived.end());
    EXPECT_EQ(perceived, (std::vector<int32_t>{11, 12}));
    std::vector<int32_t> all = ReportsChainKeys(list, 0);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int32_t>{-2, -1, 11, 12}));
    const AwarenessRecord* sensed = a.FindRecord(mListener, 12);
    ASSERT_NE(sensed, nullptr);
    EXPECT_EQ(sensed->GetKind(), AwarenessRecord::kSensed) << "kind 4 only in the stream";
    const AwarenessRecord* passing = list.Find(-2);
    ASSERT_NE(passing, nullptr);
    EXPECT_EQ(passing->GetStimulusType(), 7u);
    EXPECT_EQ(passing->sourceId, 11);
    // The clock has not moved since this noise was made, so its restored time equals the present
    // one; the first noise lies 100 ms earlier.
    EXPECT_FLOAT_EQ(passing->time, mClock.GetGameTime());
    EXPECT_NEAR(list.Find(-1)->time, passing->time - 0.1f, 1e-5f);
}

TEST_F(AwarenessReportsTest, ABlockWithAnUnknownKindOrACountPastItsBytesFailsTheLoad) {
    AwarenessMgr& a = Awareness();
    a.ReportGunfire(mListener, mShooter, {5.0f, 3.0f, 1.0f}, false);
    KvBinaryWriter out;
    a.Write(out);
    const std::vector<uint8_t> good = out.Bytes();
    // The only record is the listener's, after the flag, the key, the list count and its count.
    const size_t status = 1 + 4 + 4 + 4 + 40;
    // The record starts at byte 13 and its status at 13 + 40 = 53. The kind is the low three bits,
    // so the cases can change it and leave the rest of the byte alone.
    ASSERT_EQ(good[status] & 0x7u, AwarenessRecord::kSensed);
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        const char* log;
    };
    const Case cases[] = {
        {"kind 0", status, static_cast<uint8_t>(good[status] & ~0x7u), "kind 0"},
        {"kind 6", status, static_cast<uint8_t>((good[status] & ~0x7u) | 6u), "kind 6"},
        {"a record count past the end", 1 + 4 + 4, 200, ""},
        {"a list count past the end", 1 + 4, 0xFF, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        TsLogCapture log;
        KvBinaryReader in(bad.data(), bad.size(), "aware.sav");
        AwarenessMgr::SavedLists saved;
        AwarenessMgr::Read(in, saved);
        EXPECT_TRUE(in.Failed());
        // The rows without a text fail on a count, and only the flag on the reader is checked for
        // them. Where there is a text, c.log + 5 skips "kind " and leaves the digit.
        if (*c.log) {
            EXPECT_EQ(log.Text(),
                      std::string("AwarenessMgr::Read: aware.sav: list 0 record at offset 13 has the "
                                  "unknown kind ") +
                          (c.log + 5) + "; load failed\n");
        }
    }
    // The counts are right here but the last byte is gone, so the reader runs out inside the
    // record.
    KvBinaryReader shortBlock(good.data(), good.size() - 1, "aware.sav");
    AwarenessMgr::SavedLists saved;
    AwarenessMgr::Read(shortBlock, saved);
    EXPECT_TRUE(shortBlock.Failed());
}

} // namespace
