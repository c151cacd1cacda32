#include <gtest/gtest.h>

#include "foundation/text/str_mgr.h"
#include "framework/managers/effects_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

// An effects manager that cannot come up, with the code it answers.
class FailingEffectsMgr final : public KvEffectsMgr {
public:
    int32_t Initialize() override {
        ++mInitializeCount;
        return 7;
    }
    int mInitializeCount = 0;
};

// The UI manager brings the effects manager up; one that fails stops it with its code and a line.
TEST(OruUIMgrEffects, AnEffectsManagerThatCannotInitializeStopsTheUIManagerWithItsCode) {
    TsLogCapture log;
    FailingEffectsMgr effects;
    ASSERT_EQ(gKvEffectsMgr, &effects);
    OruUIMgr ui;
    EXPECT_EQ(ui.Initialize("test", false), 7);
    EXPECT_EQ(effects.mInitializeCount, 1);
    EXPECT_TRUE(log.Contains("KvUIMgr::Initialize() : Could not initialize mEffectsMgr\n")) << log.Text();
    EXPECT_FALSE(ui.IsInitialized());
}

// An effects manager that comes up.
class ReadyEffectsMgr final : public KvEffectsMgr {
public:
    int32_t Initialize() override { return 0; }
};

// A UI data manager that cannot come up.
class FailingUIDataMgr final : public OruUIDataMgr {
public:
    int32_t Initialize() override { return 9; }
};

// The last manager the UI manager brings up fails: its code and its line, and nothing after it
// runs (the screens' file is not even looked for).
TEST(OruUIMgrEffects, AUIDataManagerThatCannotInitializeStopsTheUIManagerBeforeTheScreens) {
    TsLogCapture log;
    ReadyEffectsMgr effects;
    FailingUIDataMgr data;
    gOruUIDataMgr = &data;
    OruUIMgr ui;
    EXPECT_EQ(ui.Initialize("test", false), 9);
    gOruUIDataMgr = nullptr;
    EXPECT_TRUE(log.Contains("KvUIMgr::Initialize() : Could not initialize mUIDataMgr\n")) << log.Text();
    EXPECT_FALSE(log.Contains("could not load")) << log.Text();
    EXPECT_FALSE(ui.IsInitialized());
    EXPECT_FALSE(ui.GetRootContainer()->IsInitialized());
}

// Without the string, font and screen files the interface still comes up, saying which it lacks.
TEST(OruUIMgrEffects, MissingStringFontAndScreenFilesAreLoggedAndTheStartUpGoesOn) {
    TsLogCapture log;
    TsRecordingMessageMgr messages;
    ReadyEffectsMgr effects;
    CreateStrMgr();
    OruUIMgr ui;
    EXPECT_EQ(ui.Initialize("test", false), 0) << log.Text();
    EXPECT_TRUE(GetStrMgr()->IsInitialized());
    DestroyStrMgr();
    EXPECT_TRUE(log.Contains("ERROR: could not load strings.res\n")) << log.Text();
    EXPECT_TRUE(log.Contains("ERROR: could not load font.res\n")) << log.Text();
    EXPECT_TRUE(log.Contains("ERROR: could not load oru.res\n")) << log.Text();
    EXPECT_TRUE(ui.GetRootContainer()->IsInitialized());
}

} // namespace
