/*
 * Pins how a SimDynamic and its SimDynamicState go out to a byte stream or a message and come
 * back. The state tests drive the five-byte record, the flags parameter and the due rule on bare
 * states. The object tests write one object, read the bytes into another one, and compare fields,
 * log lines or the bytes written again. The fixture's display, effects, clock and log are shared
 * within a test, so several tests clear a recording just before the step they measure.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/objects/sim_dynamic_test_fixture.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

using SimDynamicSaveTest = SimDynamicTest;

// Gives the record exactly as the object's own Write lays it out, so a test can compare, cut or
// patch it byte by byte.
std::vector<uint8_t> DynSaveBytes(const KvObject& object) {
    KvBinaryWriter out;
    object.Write(out);
    return out.Bytes();
}

// Puts the object id at index 0 and the flags at index 1, which is why the tests call ApplyUpdate
// with first = 1. With null flags the message ends after the id, and the update must be refused.
KvGameMessage* DynSaveStateMessage(int32_t id, KvObject* flags) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_DynamicState);
    message->AddLong(id);
    if (flags) {
        message->AddParam(flags);
    }
    return message;
}

TEST_F(SimDynamicSaveTest, TheStateStreamsItsWordThenItsFlags) {
    // The word is stored low byte first: 0x11223344 becomes 44 33 22 11, and the flag byte follows
    // as the fifth. The two rows swap which field is zero, so a dropped or misplaced field shows
    // up.
    const struct {
        uint32_t word;
        uint8_t flags;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, 0x01, {0x00, 0x00, 0x00, 0x00, 0x01}},
        {0x11223344u, 0x00, {0x44, 0x33, 0x22, 0x11, 0x00}},
    };
    for (const auto& c : cases) {
        SimDynamicState state;
        state.mBaseWord = c.word;
        state.mFlags = c.flags;
        EXPECT_EQ(DynSaveBytes(state), c.bytes);
        SimDynamicState back;
        KvBinaryReader in(c.bytes.data(), c.bytes.size(), "state.sav");
        back.Read(in);
        // AtEnd shows that the read took all five bytes, and Ok that it asked for no more.
        EXPECT_TRUE(in.Ok() && in.AtEnd());
        EXPECT_EQ(back.mBaseWord, c.word);
        EXPECT_EQ(back.mFlags, c.flags);
    }
    // A record cut short leaves the state as it was.
    SimDynamicState kept;
    kept.mFlags = 0x01;
    // Four bytes hold a whole word, 9, but no flag byte. Read must drop the 9 as well, so the word
    // checked below is still 0.
    const uint8_t cut[] = {0x09, 0x00, 0x00, 0x00};
    KvBinaryReader in(cut, sizeof cut, "state.sav");
    kept.Read(in);
    EXPECT_FALSE(in.Ok());
    EXPECT_EQ(kept.mFlags, 0x01);
    EXPECT_EQ(kept.mBaseWord, 0u);
}

TEST_F(SimDynamicSaveTest, TheStateMessageCarriesTheFlagsAsOneByte) {
    SimDynamicState state;
    state.mFlags = 0x01;
    // Created with id 0, so the id checked below must come from AppendTo. The 7 takes the place of
    // the object id that precedes the state's own parameter.
    KvGameMessage* message = KvGameMessage::Create(0);
    message->AddLong(7);
    state.AppendTo(message);
    EXPECT_EQ(message->GetId(), kMsgID_DynamicState);
    ASSERT_EQ(message->GetParamCount(), 2);
    EXPECT_EQ(message->GetParam(1)->GetTypedClassId(), kClassId_KvUChar);
    EXPECT_EQ(message->GetParam(1)->GetUChar(), 0x01);
    message->RemoveRef();

    // Each state starts at 0x01, so the accepted 0x00 is the one row that changes it. 0x81 holds
    // the animating bit together with 0x80 and is refused whole, not masked down to 0x01. KvLong 0
    // has a fitting value but the wrong class.
    const struct {
        KvObject* param;
        bool taken;
        int flags;
    } cases[] = {
        {KvUChar::CreateWith(0x00), true, 0x00},
        {KvUChar::CreateWith(0x02), false, 0x01},
        {KvUChar::CreateWith(0x81), false, 0x01},
        {KvLong::CreateWith(0), false, 0x01},
        {nullptr, false, 0x01},
    };
    for (const auto& c : cases) {
        SimDynamicState received;
        received.mFlags = 0x01;
        KvGameMessage* in = DynSaveStateMessage(7, c.param);
        EXPECT_EQ(received.ApplyUpdate(*in, 1), c.taken);
        EXPECT_EQ(received.mFlags, c.flags);
        in->RemoveRef();
    }
}

TEST_F(SimDynamicSaveTest, OnlyADueSnapshotTakesTheFlags) {
    SimDynamicState live;
    live.mFlags = 0x01;
    // Any value but zero means not due, the unset marker included. UpdateFrom looks at the
    // receiving snapshot's own count, not at the one in live.
    for (const uint16_t notDue : {uint16_t{0}, uint16_t{1}, KvGameObjectState::kUnset}) {
        SimDynamicState snapshot;
        snapshot.SetNotDue(notDue);
        EXPECT_EQ(snapshot.UpdateFrom(live), notDue == 0);
        EXPECT_EQ(snapshot.mFlags, notDue == 0 ? 0x01 : 0x00);
    }
}

TEST_F(SimDynamicSaveTest, AStopReceivedWhileAnimatingShowsInThePairUntilTheNextUpdate) {
    mDisplay.mLength = 2.0f;
    DynTestNode node("lift<dyn>", "");
    SimDynamic& object = Make(node);
    object.Update();
    SetTime(1.0f);
    // The run starts at 1.0 and lasts 2.0, so it would go on until 3.0: the stop seen at 1.5
    // cannot be its natural end.
    object.SetAnimating(true, false);
    object.Update();
    KvGameMessage* message = DynSaveStateMessage(object.GetId(), KvUChar::CreateWith(0x00));
    mObjects.Deliver(message);
    message->RemoveRef();
    // The message changes the current state while the previous one still shows the animation. That
    // difference lasts until Update copies current over previous.
    EXPECT_TRUE(object.GetPreviousState()->IsAnimating());
    EXPECT_FALSE(object.GetCurrentState()->IsAnimating());
    mDisplay.mTimes.clear();
    SetTime(1.5f);
    object.Update();
    // With the current flag off, Update skips SetAnimationTime, so no time reaches the display.
    EXPECT_TRUE(mDisplay.mTimes.empty());
    EXPECT_FALSE(object.GetPreviousState()->IsAnimating());
    EXPECT_FALSE(object.GetCurrentState()->IsAnimating());
}

TEST_F(SimDynamicSaveTest, TheSaveFormIsPinnedAndReadsBackToTheSameBytes) {
    DynTestNode node("crate<dyn>", "destroycatagory=medium\r\ncollision2d=cylinder\r\n");
    SimDynamic& object = Make(node, 7);
    ASSERT_NE(object.mRoom, nullptr);
    ASSERT_NE(object.mLevel, nullptr);
    // Differs from the 10 that "medium" gives and from the 1 that the second object's empty text
    // gives, so after the load this value can have come only from the record.
    object.mHitPoints = 4.5f;
    object.mAnimationStartTime = 2.0f;
    object.mReversed = 1;
    const std::vector<uint8_t> bytes = DynSaveBytes(object);

    KvBinaryWriter controller;
    // The qualified call writes just the base class's part, which opens the record. The bytes
    // spelled out below therefore start where SimDynamic's own fields start.
    object.OruSimController::Write(controller);
    KvBinaryWriter names;
    WriteKvString(names, object.mRoom->GetSourceName());
    WriteKvString(names, object.mLevel->mName);
    TsBytes middle;
    middle.U8(1)
        .Raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
        .F32(4.5f)
        .U8(0)
        .F32(2.0f)
        .F32(0.0f)
        .F32(0.0f)
        .F32(0.0f)
        .U8(1)
        .U32(0) // never loaded an animation file
        .U8(1);
    // The last eight bytes are the 2D kind and then the 3D kind. The cylinder comes from the
    // collision2d line; no line sets a 3D kind, so that one is kCollisionNone.
    TsBytes kinds;
    kinds.U32(static_cast<uint32_t>(kCollisionCylinder)).U32(static_cast<uint32_t>(kCollisionNone));
    std::vector<uint8_t> expected = controller.Bytes();
    for (const std::vector<uint8_t>* part : {&middle.Bytes(), &names.Bytes(), &kinds.Bytes()}) {
        expected.insert(expected.end(), part->begin(), part->end());
    }
    EXPECT_EQ(bytes, expected);

    DynTestNode other("crate<dyn>", "");
    SimDynamic& loaded = Make(other, 8);
    mEffects.mAnimations.clear();
    KvBinaryReader in(bytes.data(), bytes.size(), "dyn.sav");
    loaded.Read(in);
    EXPECT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_TRUE(mEffects.mAnimations.empty()) << "an empty name starts nothing";
    EXPECT_EQ(loaded.mRoom, object.mRoom);
    EXPECT_EQ(loaded.mLevel, object.mLevel);
    // Writing the loaded object again compares all streamed fields at once, including those
    // without a check of their own. It was made as object 8, so equal bytes also mean that it took
    // over the saved id 7.
    EXPECT_EQ(DynSaveBytes(loaded), bytes);
}

TEST_F(SimDynamicSaveTest, ASavedAnimationPlaysAgainFromItsSavedTimes) {
    mDisplay.mLength = 2.0f;
    DynTestNode node("lift<dyn>", "");
    SimDynamic& object = Make(node, 7);
    SetTime(3.0f);
    ASSERT_TRUE(object.PlayAnimationFile(KvString("up.kfa")));
    const std::vector<uint8_t> bytes = DynSaveBytes(object);

    DynTestNode other("lift<dyn>", "");
    SimDynamic& loaded = Make(other, 8);
    // Loading at 9.0 separates the saved start, 3.0, from the present time that SetAnimating would
    // stamp. With a length of 2.0 the run was over at 5.0, yet the load itself leaves it playing.
    SetTime(9.0f);
    mEffects.mAnimations.clear();
    KvBinaryReader in(bytes.data(), bytes.size(), "dyn.sav");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(mEffects.mAnimations, std::vector<std::string>{"up.kfa"});
    EXPECT_FLOAT_EQ(loaded.mAnimationStartTime, object.mAnimationStartTime);
    EXPECT_TRUE(loaded.GetCurrentState()->IsAnimating());
    EXPECT_TRUE(other.mPlaying);
    // Its length has run out by now: the first update ends it.
    loaded.Update();
    EXPECT_FALSE(loaded.GetCurrentState()->IsAnimating());
}

TEST_F(SimDynamicSaveTest, ADestroyedObjectComesBackAsItsDestroyedModel) {
    mDisplay.mModel = std::make_unique<DynTestNode>("crate_d", "collision2d=box\r\n");
    DynTestNode node("crate<dyn>", "specialfx=crate_d.pob\r\n");
    SimDynamic& object = Make(node, 7);
    // Setting the field by hand leaves this object on its intact node. The record then says
    // destroyed, and the swap to the crate_d model is left to the load.
    object.mDestroyed = 1;
    const std::vector<uint8_t> bytes = DynSaveBytes(object);

    DynTestNode other("crate<dyn>", "specialfx=crate_d.pob\r\n");
    SimDynamic& loaded = Make(other, 8);
    KvBinaryReader in(bytes.data(), bytes.size(), "dyn.sav");
    loaded.Read(in);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(loaded.IsDestroyed());
    EXPECT_EQ(loaded.mSceneNode, mDisplay.mModel.get());

    // Without a destroyed model or a destruction animation it is hidden.
    DynTestNode plain("box<dyn>", "");
    // The same record goes onto a node without a specialfx line. What replaces the intact model
    // thus depends on the receiving object's properties, not on the save.
    SimDynamic& hidden = Make(plain, 9);
    KvBinaryReader again(bytes.data(), bytes.size(), "dyn.sav");
    hidden.Read(again);
    EXPECT_TRUE(plain.mHidden);
}

TEST_F(SimDynamicSaveTest, ADamagedSaveFailsWithALogLineAndNeverCrashes) {
    DynTestNode node("crate<dyn>", "");
    SimDynamic& object = Make(node, 7);
    std::vector<uint8_t> bytes = DynSaveBytes(object);
    // Cuts the record at each length from 0 to one byte short of the whole, so every field is at
    // some point the one that is missing. The id 100 + n keeps the objects apart.
    for (size_t n = 0; n < bytes.size(); ++n) {
        DynTestNode other("crate<dyn>", "");
        SimDynamic& loaded = Make(other, static_cast<int32_t>(100 + n));
        KvBinaryReader in(bytes.data(), n, "dyn.sav");
        loaded.Read(in);
        EXPECT_FALSE(in.Ok()) << n;
    }
    // The 3D collision kind is the record's last word.
    bytes[bytes.size() - 4] = 9;
    DynTestNode other("crate<dyn>", "");
    SimDynamic& loaded = Make(other, 99);
    // The short reads above may have logged too. Emptying the log ties the line checked below to
    // this read.
    mLog.Clear();
    // The length is right this time; what makes the reader fail is the 9 in the last word.
    KvBinaryReader in(bytes.data(), bytes.size(), "dyn.sav");
    loaded.Read(in);
    EXPECT_FALSE(in.Ok());
    EXPECT_TRUE(mLog.Contains("SimDynamic: damaged record in [dyn.sav] at offset "));
}

TEST_F(SimDynamicSaveTest, AnObjectLoadedWithoutItsNodeOrOntoAnUnknownLevelSaysSo) {
    DynTestNode node("crate<dyn>", "");
    SimDynamic& object = Make(node, 7);
    ASSERT_NE(object.mLevel, nullptr);
    const std::vector<uint8_t> bytes = DynSaveBytes(object);

    // The record names the object: it is object 7 again.
    SimDynamic bare;
    KvBinaryReader in(bytes.data(), bytes.size(), "dyn.sav");
    bare.Read(in);
    EXPECT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_TRUE(mLog.Contains("SimDynamic: object id 7 has no model node, its saved pose is not shown"))
        << mLog.Text();
    // This object is a local of the test and was not built by Make, so the test itself takes it
    // out of the voxels and the room.
    bare.UnlinkFromVoxels();
    bare.SetRoom(nullptr);

    // The level's name, one letter changed.
    const std::string level(object.mLevel->mName.Chars());
    std::vector<uint8_t> renamed = bytes;
    // Patches the name in place. Its length stays the same, so later fields keep their offsets and
    // the reader stays Ok: an unknown level is logged and left null, not treated as damage.
    const auto at = std::search(renamed.begin(), renamed.end(), level.begin(), level.end());
    // Without a match the iterator would be the end of the vector, and the write below must not
    // happen there.
    ASSERT_NE(at, renamed.end());
    *at = 'X';
    DynTestNode other("crate<dyn>", "");
    SimDynamic& loaded = Make(other, 9);
    KvBinaryReader renamedIn(renamed.data(), renamed.size(), "dyn.sav");
    loaded.Read(renamedIn);
    EXPECT_TRUE(renamedIn.Ok());
    EXPECT_EQ(loaded.mLevel, nullptr);
    EXPECT_TRUE(mLog.Contains("SimDynamic: the saved level [X" + level.substr(1) +
                              "] of [crate<dyn>] is not in room [box], it stays on no level"))
        << mLog.Text();
}

} // namespace
