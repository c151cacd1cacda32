#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/awareness/awareness_list.h"
#include "testsupport/simulation/noise_test_fixture.h"

namespace {

std::vector<int32_t> AwarenessMainKeys(const AwarenessList& list) {
    std::vector<int32_t> keys;
    for (const AwarenessRecord* r = list.GetMainHead(); r; r = r->next) {
        keys.push_back(r->key);
    }
    return keys;
}

std::vector<int32_t> AwarenessPerceivedKeys(const AwarenessList& list) {
    std::vector<int32_t> keys;
    for (const AwarenessRecord* r = list.GetPerceivedHead(); r; r = r->nextPerceived) {
        keys.push_back(r->key);
    }
    return keys;
}

TEST(AwarenessListTest, RecordsAreFoundByKeyAmongManyNoisesAndTheMainChainStaysNewestFirst) {
    AwarenessRecordPool pool;
    AwarenessList list;
    list.Add(pool, 7);
    // Noise keys share buckets with the object ids; the index must still give the right one.
    for (int32_t key = -1; key >= -300; --key) {
        AwarenessRecord* noise = list.Add(pool, key);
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
    ASSERT_EQ(keys.size(), 302u);
    EXPECT_EQ(keys.front(), 7 + AwarenessList::kBuckets);
    EXPECT_EQ(keys[1], -300);
    EXPECT_EQ(keys.back(), 7);

    // Noises updated 2.0 s or more before 3.0 leave from the head, in arrival order.
    list.AgeNoises(pool, 3.0f, 2.0f);
    EXPECT_EQ(list.Find(-100), nullptr);
    EXPECT_EQ(list.Find(-99), nullptr) << "0.99 is 2.01 s old";
    ASSERT_NE(list.Find(-101), nullptr);
    EXPECT_EQ(list.GetNoiseHead()->key, -101);
    EXPECT_EQ(AwarenessMainKeys(list).size(), 202u);
    list.AgeNoises(pool, 100.0f, 2.0f);
    EXPECT_EQ(list.GetNoiseHead(), nullptr);
    EXPECT_EQ(list.GetNoiseTail(), nullptr);
    EXPECT_EQ(AwarenessMainKeys(list), (std::vector<int32_t>{7 + AwarenessList::kBuckets, 7}));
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
        EXPECT_EQ(gAwarenessEdits != before, c.moves);
    }
}

TEST(AwarenessListTest, ThePoolStartsAtItsSizeGrowsByFiveAndHandsOutConstructedRecords) {
    AwarenessRecordPool pool;
    EXPECT_EQ(pool.GetBlockCount(), 372);
    std::vector<AwarenessRecord*> taken;
    for (int i = 0; i < 1860; ++i) {
        taken.push_back(pool.Take());
    }
    EXPECT_EQ(pool.GetBlockCount(), 372);
    AwarenessRecord* extra = pool.Take();
    EXPECT_EQ(pool.GetBlockCount(), 373);
    // A reused record keeps its stimulus and visible bits but not its kind, level or links.
    extra->status = 0xFFFFFFFFu;
    extra->next = extra;
    pool.Release(extra);
    AwarenessRecord* again = pool.Take();
    ASSERT_EQ(again, extra);
    EXPECT_EQ(again->GetKind(), 0u);
    EXPECT_EQ(again->GetLevel(), 0u);
    EXPECT_EQ(again->status & (AwarenessRecord::kUpdated | AwarenessRecord::kAiFlag), 0u);
    EXPECT_NE(again->status & AwarenessRecord::kHostile, 0u);
    EXPECT_EQ(again->GetStimulusType(), 0xFu);
    EXPECT_EQ(again->next, nullptr);
    for (AwarenessRecord* r : taken) {
        pool.Release(r);
    }
    pool.Release(again);
}

class AwarenessRecordsTest : public TsNoiseTest {
protected:
    void SetUp() override {
        TsNoiseTest::SetUp();
        mObserver = Make(10, 1, {10.0f, 3.0f, 0.0f}, 1);
        mTarget = Make(11, 1, {15.0f, 3.0f, 0.0f}, 2);
        mObserver->mInSimulation = mTarget->mInSimulation = true;
        Awareness().EnsureIndexed();
    }
    AwarenessMgr& Awareness() { return *mSim->GetAwarenessMgr(); }
    AwarenessRecord* Record() { return Awareness().FindRecord(mObserver, 11); }

    TsNoiseBody* mObserver = nullptr;
    TsNoiseBody* mTarget = nullptr;
};

TEST_F(AwarenessRecordsTest, SightStaysUntilEveryVisiblePointIsClearedThenTheRecordIsLost) {
    AwarenessMgr& a = Awareness();
    ASSERT_NE(a.GetList(mObserver), nullptr);
    for (uint32_t frame = 0; frame < 6; ++frame) {
        a.RecordSighting(mObserver, mTarget, {15.0f, 3.0f, 1.0f}, frame == 5, false, frame, 5);
    }
    ASSERT_NE(Record(), nullptr);
    EXPECT_EQ(Record()->GetKind(), AwarenessRecord::kSeen);
    EXPECT_EQ(Record()->GetLevel(), 2u);
    EXPECT_EQ(Record()->GetStimulusType(), 1u);
    EXPECT_EQ(Record()->status & AwarenessRecord::kVisibleMask, AwarenessRecord::kVisibleMask);
    EXPECT_EQ(AwarenessPerceivedKeys(*a.GetList(mObserver)), (std::vector<int32_t>{11})) << "never twice";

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
    a.LoseSight(mObserver, mTarget);
    EXPECT_EQ(Record()->GetKind(), AwarenessRecord::kLost);
}

TEST_F(AwarenessRecordsTest, StimulusTypesAndWhoKeepsLists) {
    EXPECT_EQ(AwarenessMgr::GetStimulusType(mTarget), 1);
    mTarget->mHuman = false;
    EXPECT_EQ(AwarenessMgr::GetStimulusType(mTarget), 0);
    EXPECT_EQ(Awareness().GetListCount(), 2);
    // A controller that keeps no list, or one numbered before a reset, finds none.
    Awareness().Reset();
    EXPECT_EQ(Awareness().GetList(mObserver), nullptr);
    Awareness().SenseNearby(mObserver, mTarget);
    EXPECT_EQ(Record(), nullptr);
}

} // namespace
