/*
 * Calls the sound manager through its interface and checks the record it keeps of effect requests:
 * kind, number, file, place, room and values. A table covers one request by sound id, two by file
 * and two of rain, then a run of 40 requests checks the limit on what is kept.
 */
#include <string>

#include <gtest/gtest.h>

#include "sound/sound_mgr.h"

namespace {

// Until those sounds play, what the effects ask for by sound id, by file or of the rain is kept,
// the newest 32, through the interface every caller holds.
TEST(OruSoundMgrEffectSounds, EachEffectSoundIsKeptWithWhatItWasAskedWith) {
    OruSoundMgr sound;
    IOruSoundMgr& asked = sound;
    using Kind = OruSoundMgr::EffectSound::Kind;
    const struct {
        Kind mKind;
        void (*mAsk)(IOruSoundMgr&);
        int32_t mNumber;
        const char* mFile;
        float mX;
        uint16_t mRoomId;
        float mValues[2];
    } cases[] = {
        {Kind::kSoundId,
         [](IOruSoundMgr& s) {
             s.PlaySoundId(77, {4, 0, 0}, 3);
         },
         77,
         "",
         4,
         3,
         {0, 0}},
        {Kind::kOneShot,
         [](IOruSoundMgr& s) {
             s.PlayOneShot("glass.wav", {5, 0, 0}, 2, 0.25f, 0);
         },
         0,
         "glass.wav",
         5,
         2,
         {0.25f, 0}},
        {Kind::kOneShot,
         [](IOruSoundMgr& s) { s.PlayOneShot(nullptr, {}, 2, 1.0f, 0); },
         0,
         "",
         0,
         2,
         {1.0f, 0}},
        {Kind::kRainAmbience,
         [](IOruSoundMgr& s) { s.SetRainAmbience(true); },
         1,
         "",
         0,
         kSoundRoomNotLookedUp,
         {0, 0}},
        {Kind::kRainLevel,
         [](IOruSoundMgr& s) { s.SetRainLevel(3); },
         3,
         "",
         0,
         kSoundRoomNotLookedUp,
         {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mKind));
        c.mAsk(asked);
        // The newest record is at the back, so the list may grow from case to case without being
        // cleared.
        ASSERT_FALSE(sound.GetEffectSounds().empty());
        const OruSoundMgr::EffectSound& kept = sound.GetEffectSounds().back();
        // The rain requests are expected with x at 0 and a room not looked up, and a null file
        // name reads back as an empty string.
        EXPECT_EQ(kept.mKind, c.mKind);
        EXPECT_EQ(kept.mNumber, c.mNumber);
        EXPECT_STREQ(kept.mFileName.Chars(), c.mFile);
        EXPECT_EQ(kept.mPoint.x, c.mX);
        EXPECT_EQ(kept.mRoomId, c.mRoomId);
        EXPECT_EQ(kept.mValues[0], c.mValues[0]);
        EXPECT_EQ(kept.mValues[1], c.mValues[1]);
    }
    // Ids 0 to 39 push out what came before; with 32 kept, 40 - 32 = 8 is the oldest left.
    for (int32_t i = 0; i < 40; ++i) {
        asked.PlaySoundId(i, {}, 0);
    }
    ASSERT_EQ(sound.GetEffectSounds().size(), OruSoundMgr::kEffectSoundsKept);
    EXPECT_EQ(sound.GetEffectSounds().front().mNumber, 8) << "the oldest go first";
    EXPECT_EQ(sound.GetEffectSounds().back().mNumber, 39);
}

} // namespace
