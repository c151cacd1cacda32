/*
 * Checks the pooled record lists and their stream form: linking, reuse of freed records, the
 * search for the last started one, the exact bytes saved, and pool growth. The records come from
 * pools the whole program shares, so one handed out here may have been given back by an earlier
 * test, with the fields Reset skips still set. A list gives its records back when it goes out of
 * scope, and the growth checks depend on that. The stream tests resolve clip names through a small
 * map that does not own the clips.
 */
#include "animation/motion/motion_records.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "animation/motion/motion_clip.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

class TableOfClips : public IMotionTable {
public:
    MotionClip* FindMotion(const KvString& name) const override {
        // A string's characters may be null, and building a std::string key from a null pointer is
        // undefined, so null is looked up as the empty name.
        auto found = mClips.find(name.Chars() ? name.Chars() : "");
        return found == mClips.end() ? nullptr : found->second;
    }
    std::map<std::string, MotionClip*> mClips;
};

TEST(MotionRecordList, AddTailOnAnEmptyListMakesHeadAndTail) {
    MotionPlayList list;
    MotionPlayInfo* record = list.AddTail();
    EXPECT_EQ(list.GetHead(), record);
    EXPECT_EQ(list.GetTail(), record);
    EXPECT_EQ(record->next, nullptr);
    EXPECT_EQ(record->previous, nullptr);
    EXPECT_EQ(list.GetCount(), 1u);
    MotionPlayInfo* second = list.AddTail();
    EXPECT_EQ(record->next, second);
    EXPECT_EQ(second->previous, record);
    // Removing the head must also cut the new head's back link, or a walk from the tail would run
    // on into a record the pool already has.
    list.RemoveHead();
    EXPECT_EQ(list.GetHead(), second);
    EXPECT_EQ(second->previous, nullptr);
}

TEST(MotionRecordList, ClearedRecordsComeBackLastFreedFirstAndResetButTheFadeOut) {
    MotionPlayList list;
    std::vector<MotionPlayInfo*> taken;
    for (int i = 0; i < 3; ++i) {
        MotionPlayInfo* record = list.AddTail();
        record->fadeOutFrames = static_cast<float>(i + 5);
        record->weight = 1.0f;
        record->started = 1;
        taken.push_back(record);
    }
    // Clear frees from the head, so the records go back in the order 0, 1, 2 and the pool hands
    // them out again as 2, 1, 0. That is why the loop below counts down.
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetHead(), nullptr);
    for (int i = 2; i >= 0; --i) {
        MotionPlayInfo* record = list.AddTail();
        EXPECT_EQ(record, taken[static_cast<size_t>(i)]);
        // Reset leaves this one field alone, so the records come back with 7, 6 and 5 from their
        // former use, while weight and started are zero again.
        EXPECT_EQ(record->fadeOutFrames, static_cast<float>(i + 5));
        EXPECT_EQ(record->weight, 0.0f);
        EXPECT_EQ(record->started, 0);
    }

    LimbAnchorList anchors;
    LimbAnchor* anchor = anchors.AddTail();
    anchor->active = 1;
    anchor->point = {1, 2, 3};
    anchor->duration = 4;
    anchors.Clear();
    EXPECT_EQ(anchors.AddTail(), anchor);
    EXPECT_EQ(anchor->active, 0);
    EXPECT_EQ(anchor->duration, 0.0f);
    // The point outlives the reset as well; an anchor's user has to set it before relying on it.
    EXPECT_EQ(anchor->point, KvVector3(1, 2, 3));
}

TEST(MotionRecordList, FindLastStartedNeedsAStartedHead) {
    MotionPlayList list;
    EXPECT_EQ(list.FindLastStarted(), nullptr);
    MotionPlayInfo* a = list.AddTail();
    MotionPlayInfo* b = list.AddTail();
    list.AddTail();
    b->started = 1;
    // A started record further down does not count while the head is still waiting.
    EXPECT_EQ(list.FindLastStarted(), nullptr);
    a->started = 1;
    // The walk from the tail passes the third record, which has not started, and stops at b before
    // it gets to a.
    EXPECT_EQ(list.FindLastStarted(), b);
}

TEST(MotionRecordList, PlayRecordStreamNamesTheClipAndItsKeyFrames) {
    MotionClip clip(0, 4, 0);
    clip.AllocateKeys(16, 1);
    clip.name = "walk";
    TableOfClips table;
    table.mClips["walk"] = &clip;

    MotionPlayList list;
    MotionPlayInfo* playing = list.AddTail();
    playing->clip = &clip;
    playing->loop = 1;
    playing->started = 1;
    playing->time = 6.5f;
    playing->byte16 = 2;
    playing->fadeOutFrames = 3;
    playing->weight = 0.25f;
    // This clip's key frames lie four frames apart, so frames 4 and 8 are keyFrames[1] and
    // keyFrames[2], which the reloaded record is checked against below.
    playing->keyA = clip.GetKeyFrame(4);
    playing->keyB = clip.GetKeyFrame(8);
    playing->fraction = 0.625f;
    MotionPlayInfo* queued = list.AddTail();
    // Set by hand because a reused record keeps its old fade-out length, and the bytes expected
    // below need a zero here.
    queued->fadeOutFrames = 0;
    KvBinaryWriter out;
    list.Save(out);
    // The count comes first, then each record: the clip's name with its length (5 for "walk" and
    // its terminator), the four flag bytes from loop to started, and the timing values. Keys are
    // stored as frame numbers behind a presence byte, keyB (8) before keyA (4). The second record
    // has no name and no keys and takes 4 + 4 + 8 + 1 + 16 + 1 + 1 + 4 = 39 bytes, which is
    // kMinStreamBytes.
    const TsBytes expected = TsBytes()
                                 .U32(2)
                                 .U32(5)
                                 .Str("walk")
                                 .U8(0)
                                 .Raw({1, 0, 0, 1})
                                 .F32(0)
                                 .F32(6.5f)
                                 .U8(2)
                                 .F32(0)
                                 .F32(0)
                                 .F32(3)
                                 .F32(0.25f)
                                 .U8(1)
                                 .U32(8)
                                 .U8(1)
                                 .U32(4)
                                 .F32(0.625f)
                                 // no clip and null keys: one zero byte each
                                 .U32(0)
                                 .Raw({0, 0, 0, 0})
                                 .F32(0)
                                 .F32(0)
                                 .U8(0)
                                 .F32(0)
                                 .F32(0)
                                 .F32(0)
                                 .F32(0)
                                 .U8(0)
                                 .U8(0)
                                 .F32(0);
    EXPECT_EQ(out.Bytes(), expected.Bytes());

    KvBinaryReader in(out.Data(), out.Size());
    MotionPlayList back;
    ASSERT_TRUE(back.Load(in, table));
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(back.GetCount(), 2u);
    // The name on the stream leads back to the very same clip, and the frame numbers to key frames
    // inside it.
    EXPECT_EQ(back.GetHead()->clip, &clip);
    EXPECT_EQ(back.GetHead()->keyA, &clip.keyFrames[1]);
    EXPECT_EQ(back.GetHead()->keyB, &clip.keyFrames[2]);
    EXPECT_EQ(back.GetHead()->fraction, 0.625f);
    KvBinaryWriter again;
    back.Save(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());

    // Without the motion loaded the record keeps its place but plays nothing.
    TableOfClips none;
    KvBinaryReader missing(out.Data(), out.Size());
    MotionPlayList lost;
    ASSERT_TRUE(lost.Load(missing, none));
    // Keys are found through the clip, so without one both stay null, while plain values such as
    // the time are still restored.
    EXPECT_EQ(lost.GetHead()->clip, nullptr);
    EXPECT_EQ(lost.GetHead()->keyA, nullptr);
    EXPECT_EQ(lost.GetHead()->keyB, nullptr);
    EXPECT_EQ(lost.GetHead()->time, 6.5f);
}

TEST(MotionRecordList, AnchorStreamAndAHugeCount) {
    LimbAnchorList anchors;
    LimbAnchor* anchor = anchors.AddTail();
    anchor->active = 1;
    anchor->point = {1, 2, 3};
    anchor->elapsed = 0.5f;
    anchor->duration = 2;
    KvBinaryWriter out;
    anchors.Save(out);
    // One anchor is a flag byte, three floats for the point and two for the times: 1 + 12 + 4 + 4
    // = 21 bytes after the count.
    EXPECT_EQ(out.Bytes(), TsBytes().U32(1).U8(1).F32(1).F32(2).F32(3).F32(0.5f).F32(2).Bytes());

    TableOfClips table;
    // The 210 bytes after the count could hold only ten anchors of 21 bytes, and 100000 is also
    // above kMaxRecords. The load must refuse before it adds a record.
    const TsBytes huge = TsBytes().U32(100000).Zeros(210);
    KvBinaryReader in(huge.Data(), huge.Size());
    LimbAnchorList back;
    EXPECT_FALSE(back.Load(in, table));
    EXPECT_EQ(back.GetCount(), 0u);
}

// The pools are the program's own, so the test fills whatever is free first.
template <typename List> void ExpectGrowth(int32_t blocksAdded) {
    using Record = std::remove_pointer_t<decltype(std::declval<List>().GetHead())>;
    auto& pool = Record::Pool();
    const int32_t blocks = pool.GetBlockCount();
    List list;
    // Taking as many records as the pool's blocks hold uses up the free ones without growth,
    // provided no other list holds any at that moment. With 2 blocks of 150 that is 300 records.
    for (int32_t i = 0; i < blocks * pool.GetObjectsPerBlock(); ++i) {
        list.AddTail();
    }
    EXPECT_EQ(pool.GetBlockCount(), blocks);
    list.AddTail();
    EXPECT_EQ(pool.GetBlockCount(), blocks + blocksAdded);
}

TEST(MotionRecordList, PoolsGrowByTheirStep) {
    EXPECT_EQ(MotionPlayInfo::Pool().GetObjectsPerBlock(), 150);
    EXPECT_EQ(LimbAnchor::Pool().GetObjectsPerBlock(), 16);
    EXPECT_TRUE(MotionPlayInfo::Pool().GetName().EqualsChars("Motion Play Info Data"));
    EXPECT_TRUE(LimbAnchor::Pool().GetName().EqualsChars("Limb Anchor Data"));
    // Other tests in the same run may have grown the pool already, so the check on its starting
    // size runs only while that size is untouched.
    if (MotionPlayInfo::Pool().GetBlockCount() == 2) {
        // A fresh program: the 301st record is the first the pool has to grow for.
        ExpectGrowth<MotionPlayList>(1);
    }
    if (LimbAnchor::Pool().GetBlockCount() == 8) {
        ExpectGrowth<LimbAnchorList>(8);
    }
    // Growth is the same from whatever size the pool has reached; from 3 blocks, for example, the
    // 451st record adds the next one.
    ExpectGrowth<MotionPlayList>(1);
    ExpectGrowth<LimbAnchorList>(8);
}

} // namespace
