#include "sound/sound_mgr.h"

#include <gtest/gtest.h>

namespace {

TEST(OruSoundMgr, MakesSoundObjectsUntilSoundIsTurnedOffAndTakesBackOnlyItsOwn) {
    OruSoundMgr sound;
    IOruSoundObject* first = sound.CreateSoundObject(IOruSoundMgr::kSound3D);
    IOruSoundObject* second = sound.CreateSoundObject(IOruSoundMgr::kSound3D);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(sound.GetSoundObjectCount(), 2);

    OruSoundObject stranger;
    sound.ReleaseSoundObject(&stranger);
    sound.ReleaseSoundObject(nullptr);
    EXPECT_EQ(sound.GetSoundObjectCount(), 2) << "not its own";
    sound.ReleaseSoundObject(first);
    EXPECT_EQ(sound.GetSoundObjectCount(), 1);

    sound.SetSoundDisabled(true);
    EXPECT_EQ(sound.CreateSoundObject(IOruSoundMgr::kSound3D), nullptr) << "a dedicated server";
    sound.ReleaseSoundObject(second);
    EXPECT_EQ(sound.GetSoundObjectCount(), 0);
}

} // namespace
