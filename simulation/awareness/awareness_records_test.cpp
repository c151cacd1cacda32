/*
 * Checks the record keeping beneath enemy awareness at two levels. The first four tests drive a
 * bare list or pool: a record is taken from the pool, joins the list's main chain, and may also
 * stand on the perceived chain or in the noise queue. The last three go through the manager, which
 * finds the observer's list and changes the record there, and then read the outcome back from the
 * list. Two of the tests run a table of changes against one list, so each row starts from what the
 * rows before it left and cannot be moved freely.
 */
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/awareness/awareness_list.h"
#include "testsupport/simulation/noise_test_fixture.h"

namespace {

// Walks the main chain from its head, so the front of the result is the record added last.
std::vector<int32_t> AwarenessMainKeys(const AwarenessList& list) {
    std::vector<int32_t> keys;
    for (const AwarenessRecord* r = list.GetMainHead(); r; r = r->next) {
        keys.push_back(r->key);
    }
    return keys;
}

// Follows nextPerceived, a separate link from next: a record can leave this chain and still be on
// the main one.
std::vector<int32_t> AwarenessPerceivedKeys(const AwarenessList& list) {
    std::vector<int32_t> keys;
    for (const AwarenessRecord* r = list.GetPerceivedHead(); r; r = r->nextPerceived) {
        keys.push_back(r->key);
    }
    return keys;
}

TEST(AwarenessListTest, RecordsAreFoundByKeyAmongManyNoisesAndTheMainChainStaysNewestFirst) {
    // Declared before the list, so it is destroyed after it; the list's records come from this
    // pool.
    AwarenessRecordPool pool;
    AwarenessList list;
    list.Add(pool, 7);
    // Noise keys share buckets with the object ids; the index must still give the right one.
    for (int32_t key = -1; key >= -300; --key) {
        AwarenessRecord* noise = list.Add(pool, key);
        // Times rise with arrival, from 0.01 for key -1 to 3.00 for key -300, so the head of the
        // queue is the oldest noise.
        noise->time = static_cast<float>(-key) * 0.01f;
        list.AppendNoise(noise);
    }
    list.Add(pool, 7 + AwarenessList::kBuckets);
    AwarenessRecord* seven = list.Find(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->key, 7);
    EXPECT_EQ(list.Find(7 + AwarenessList::kBuckets)->key, 7 + AwarenessList::kBuckets);
    EXPECT_EQ(list.Find(-150)->key, -150);
    EXPECT_EQ(list.Find(8), nullptr);
    const std::vector<int32_t> keys = AwarenessMainKeys(list);
    // Object 7, 300 noises and the object added last make 302.
    ASSERT_EQ(keys.size(), 302u);
    EXPECT_EQ(keys.front(), 7 + AwarenessList::kBuckets);
    EXPECT_EQ(keys[1], -300);
    EXPECT_EQ(keys.back(), 7);

    // Noises updated 2.0 s or more before 3.0 leave from the head, in arrival order.
    list.AgeNoises(pool, 3.0f, 2.0f);
    // Key -100 has time 1.00 and is exactly 2.0 s old at 3.0, so the limit itself counts as
    // expired. Key -101 is 1.99 s old and stays. That takes 100 noises out of 302 records and
    // leaves 202.
    EXPECT_EQ(list.Find(-100), nullptr);
    EXPECT_EQ(list.Find(-99), nullptr) << "0.99 is 2.01 s old";
    ASSERT_NE(list.Find(-101), nullptr);
    EXPECT_EQ(list.GetNoiseHead()->key, -101);
    EXPECT_EQ(AwarenessMainKeys(list).size(), 202u);
    list.AgeNoises(pool, 100.0f, 2.0f);
    EXPECT_EQ(list.GetNoiseHead(), nullptr);
    // The tail has to be emptied along with the head, or it would still point at a released
    // record.
    EXPECT_EQ(list.GetNoiseTail(), nullptr);
    EXPECT_EQ(AwarenessMainKeys(list), (std::vector<int32_t>{7 + AwarenessList::kBuckets, 7}));
    // The same pointer as before: ageing the noises neither moves nor replaces the records of
    // objects.
    EXPECT_EQ(list.Find(7), seven);
    list.Clear(pool);
    EXPECT_EQ(list.Find(7), nullptr);
}

// What a reader may remember of a list stays true while the edit count stands: every change
// of which record Find returns, or of that record's kind, moves it; what Find and the kind do
// not show leaves it.
TEST(AwarenessListTest, TheEditCountMovesWithEveryChangeOfWhatFindReturnsOrItsKindAndOnlyThen) {
    AwarenessRecordPool pool;
    AwarenessList list;
    AwarenessRecord* seven = list.Add(pool, 7);
    seven->SetKind(AwarenessRecord::kSeen);
    AwarenessRecord* noise = list.Add(pool, -1);
    noise->time = 0.0f;
    list.AppendNoise(noise);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool moves;
    };
    // By the later rows the record seven has key 9, which is why UnlinkPerceived(9) takes off the
    // very record just pushed. The noise has time 0, so ageing at 5.0 finds it 5 s old and removes
    // it. The last row makes another list, yet the count must move, because it is shared by the
    // lists and not kept in each.
    const std::vector<Case> cases = {
        {"a record added", [&] { list.Add(pool, 8); }, true},
        {"a kind changed", [&] { seven->SetKind(AwarenessRecord::kLost); }, true},
        {"the same kind set again", [&] { seven->SetKind(AwarenessRecord::kLost); }, false},
        {"a record rekeyed", [&] { list.Rekey(seven, 9); }, true},
        {"rekeyed to its own key", [&] { list.Rekey(seven, 9); }, false},
        {"a record removed", [&] { list.Remove(pool, list.Find(8)); }, true},
        {"a noise aged out", [&] { list.AgeNoises(pool, 5.0f, 2.0f); }, true},
        {"handled, level, time and place",
         [&] {
             seven->status |= AwarenessRecord::kHandled;
             seven->RaiseLevel(2);
             seven->time = 3.0f;
             seven->position = KvVector3(1, 2, 3);
             list.PushPerceived(seven);
             list.UnlinkPerceived(9);
         },
         false},
        {"the list cleared", [&] { list.Clear(pool); }, true},
        {"a new list", [&] { AwarenessList other; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = gAwarenessEdits;
        c.change();
        // Asks only whether the count moved, not by how much, so one change may raise it by
        // several.
        EXPECT_EQ(gAwarenessEdits != before, c.moves);
    }
}

// The perceived chain's array is what the soldiers' walks read instead of the links: after any
// change it must hold the chain's records and keys in the chain's order.
TEST(AwarenessListTest, ThePerceivedArrayFollowsTheChainThroughEveryChange) {
    AwarenessRecordPool pool;
    AwarenessList list;
    std::vector<AwarenessRecord*> records;
    for (int32_t key = 1; key <= 6; ++key) {
        records.push_back(list.Add(pool, key));
    }
    const auto same = [&list] {
        std::vector<std::pair<AwarenessRecord*, int32_t>> chain;
        for (AwarenessRecord* r = list.GetPerceivedHead(); r; r = r->nextPerceived) {
            chain.emplace_back(r, r->key);
        }
        std::vector<std::pair<AwarenessRecord*, int32_t>> slots;
        for (size_t i = 0; i < list.GetPerceivedCount(); ++i) {
            slots.emplace_back(list.GetPerceived()[i].mRecord, list.GetPerceived()[i].mKey);
        }
        // Compares record and key, position by position. A rekey that updated the record but not
        // the key copied into the array would fail here, as would a slot left over at the end.
        return chain == slots;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<int32_t> keys;
    };
    // records[i] was added with key i + 1, so records[3] is key 4 until it becomes 14. A rekey
    // keeps the place in the chain: 5, 4, 2 turns into 5, 14, 2. Pushing a key that is already
    // there moves nothing, so a record comes to the front only after being unlinked first, as key
    // 2 does.
    const std::vector<Case> cases = {
        {"pushed",
         [&] {
             for (AwarenessRecord* r : records)
                 list.PushPerceived(r);
         },
         {6, 5, 4, 3, 2, 1}},
        {"pushed again", [&] { list.PushPerceived(records[2]); }, {6, 5, 4, 3, 2, 1}},
        {"the head unlinked", [&] { list.UnlinkPerceived(6); }, {5, 4, 3, 2, 1}},
        {"the middle unlinked", [&] { list.UnlinkPerceived(3); }, {5, 4, 2, 1}},
        {"the tail removed", [&] { list.Remove(pool, records[0]); }, {5, 4, 2}},
        {"a key gone", [&] { list.UnlinkPerceived(9); }, {5, 4, 2}},
        {"rekeyed", [&] { list.Rekey(records[3], 14); }, {5, 14, 2}},
        {"the old key free again", [&] { list.PushPerceived(list.Add(pool, 4)); }, {4, 5, 14, 2}},
        {"the new key taken", [&] { list.PushPerceived(list.Add(pool, 14)); }, {4, 5, 14, 2}},
        {"unlinked back in front",
         [&] { list.UnlinkPerceived(2), list.PushPerceived(records[1]); },
         {2, 4, 5, 14}},
        {"cleared", [&] { list.Clear(pool); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(AwarenessPerceivedKeys(list), c.keys);
        EXPECT_TRUE(same());
    }
}

TEST(AwarenessListTest, ThePoolStartsAtItsSizeGrowsByFiveAndHandsOutConstructedRecords) {
    AwarenessRecordPool pool;
    EXPECT_EQ(pool.GetBlockCount(), 372);
    std::vector<AwarenessRecord*> taken;
    // 372 blocks of five records make 1860, so this loop empties the pool without growing it; the
    // next Take adds block 373.
    for (int i = 0; i < 1860; ++i) {
        taken.push_back(pool.Take());
    }
    EXPECT_EQ(pool.GetBlockCount(), 372);
    AwarenessRecord* extra = pool.Take();
    EXPECT_EQ(pool.GetBlockCount(), 373);
    // A reused record keeps none of its flags but hostile, and none of its links.
    extra->status = 0xFFFFFFFFu;
    // Linked to itself, so a link that survived the release would make a chain walk endless.
    extra->next = extra;
    pool.Release(extra);
    AwarenessRecord* again = pool.Take();
    ASSERT_EQ(again, extra);
    EXPECT_EQ(again->status, AwarenessRecord::kHostile);
    EXPECT_EQ(again->next, nullptr);
    for (AwarenessRecord* r : taken) {
        pool.Release(r);
    }
    // The records again and extra are one and the same, so it is released once, through this
    // pointer.
    pool.Release(again);
}

// Two bodies in the simulation, observer 10 and target 11, with the manager's lists already built.
class AwarenessRecordsTest : public TsNoiseTest {
protected:
    void SetUp() override {
        TsNoiseTest::SetUp();
        mObserver = Make(10, 1, {10.0f, 3.0f, 0.0f}, 1);
        mTarget = Make(11, 1, {15.0f, 3.0f, 0.0f}, 2);
        // Has to come before EnsureIndexed, which hands out the lists once per mission and to what
        // is in the simulation.
        mObserver->mInSimulation = mTarget->mInSimulation = true;
        Awareness().EnsureIndexed();
    }
    AwarenessMgr& Awareness() { return *mSim->GetAwarenessMgr(); }
    // Looked up anew on each call, and null while the observer has no record of object 11.
    AwarenessRecord* Record() { return Awareness().FindRecord(mObserver, 11); }

    TsNoiseBody* mObserver = nullptr;
    TsNoiseBody* mTarget = nullptr;
};

TEST_F(AwarenessRecordsTest, SightStaysUntilEveryVisiblePointIsClearedThenTheRecordIsLost) {
    AwarenessMgr& a = Awareness();
    ASSERT_NE(a.GetList(mObserver), nullptr);
    // Each frame number stands for one of the six body points, so frames 0 to 5 mark them all.
    // Only the last sighting is identified.
    for (uint32_t frame = 0; frame < 6; ++frame) {
        a.RecordSighting(mObserver, mTarget, {15.0f, 3.0f, 1.0f}, frame == 5, false, frame, 5);
    }
    ASSERT_NE(Record(), nullptr);
    EXPECT_EQ(Record()->GetKind(), AwarenessRecord::kSeen);
    EXPECT_EQ(Record()->GetLevel(), 2u);
    EXPECT_EQ(Record()->GetStimulusType(), 1u);
    EXPECT_EQ(Record()->status & AwarenessRecord::kVisibleMask, AwarenessRecord::kVisibleMask);
    EXPECT_EQ(AwarenessPerceivedKeys(*a.GetList(mObserver)), (std::vector<int32_t>{11})) << "never twice";

    // Frames 6 to 11 name the same six points again. After frame 10 one is still seen, which is
    // enough to keep the record in sight.
    for (uint32_t frame = 6; frame < 11; ++frame) {
        a.ClearVisiblePoint(mObserver, mTarget, frame);
        EXPECT_EQ(Record()->GetKind(), AwarenessRecord::kSeen) << frame;
    }
    a.ClearVisiblePoint(mObserver, mTarget, 11);
    EXPECT_EQ(Record()->GetKind(), AwarenessRecord::kLost);
    EXPECT_EQ(Record()->GetLevel(), 2u) << "the level is never lowered";
    EXPECT_TRUE(AwarenessPerceivedKeys(*a.GetList(mObserver)).empty());

    // Sensed afterwards it is kind 3 and perceived again.
    a.SenseNearby(mObserver, mTarget);
    EXPECT_EQ(Record()->GetKind(), AwarenessRecord::kSensed);
    EXPECT_EQ(AwarenessPerceivedKeys(*a.GetList(mObserver)), (std::vector<int32_t>{11}));
    // Loses the target in one call, with no points to clear first.
    a.LoseSight(mObserver, mTarget);
    EXPECT_EQ(Record()->GetKind(), AwarenessRecord::kLost);
}

// The record of a removed source goes back to the pool and is the next one handed out: the
// next source sighted must be lost with the one point it was seen by, not kept in sight by the
// points seen of the old one.
TEST_F(AwarenessRecordsTest, ARecordTakenAgainForgetsTheBodyPointsSeenOfItsLastSource) {
    AwarenessMgr& a = Awareness();
    for (uint32_t frame = 0; frame < 6; ++frame) {
        a.RecordSighting(mObserver, mTarget, {15.0f, 3.0f, 1.0f}, true, false, frame, 5);
    }
    AwarenessRecord* old = Record();
    ASSERT_NE(old, nullptr);
    // From here old belongs to the pool; it is kept only to compare addresses below.
    a.GetList(mObserver)->Remove(a.GetRecordPool(), old);
    TsNoiseBody* next = Make(12, 1, {16.0f, 3.0f, 0.0f}, 2);
    next->mInSimulation = true;
    a.RecordSighting(mObserver, next, {16.0f, 3.0f, 1.0f}, true, false, 0, 5);
    AwarenessRecord* reused = a.FindRecord(mObserver, 12);
    ASSERT_EQ(reused, old) << "the pool hands the freed record out first";
    // Only the point of frame 0 may be set. If the other five bits had survived, the single clear
    // below would leave the record seen.
    EXPECT_EQ(reused->status & AwarenessRecord::kVisibleMask, AwarenessRecord::VisibleBit(0));
    a.ClearVisiblePoint(mObserver, next, 0);
    EXPECT_EQ(reused->GetKind(), AwarenessRecord::kLost);
    EXPECT_TRUE(AwarenessPerceivedKeys(*a.GetList(mObserver)).empty());
}

TEST_F(AwarenessRecordsTest, StimulusTypesAndWhoKeepsLists) {
    EXPECT_EQ(AwarenessMgr::GetStimulusType(mTarget), 1);
    mTarget->mHuman = false;
    EXPECT_EQ(AwarenessMgr::GetStimulusType(mTarget), 0);
    EXPECT_EQ(Awareness().GetListCount(), 2);
    // A controller that keeps no list, or one numbered before a reset, finds none.
    Awareness().Reset();
    EXPECT_EQ(Awareness().GetList(mObserver), nullptr);
    // With no list to write to, the call must pass without effect and must not create a list or
    // record.
    Awareness().SenseNearby(mObserver, mTarget);
    EXPECT_EQ(Record(), nullptr);
}

} // namespace
