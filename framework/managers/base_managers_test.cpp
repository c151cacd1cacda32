/*
 * Runs the six framework managers through one life each, from Initialize to Terminate, and
 * compares what each does for a child and for base messages with a row of expectations. A counting
 * child shows whether Update and Reset reach the children, and a recording message manager shows
 * whether handlers were registered. A second test covers the instance slots: an existing manager
 * is handed out, otherwise a plain one is built and can be destroyed again.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "framework/managers/ai_mgr.h"
#include "framework/managers/audio_mgr.h"
#include "framework/managers/effects_mgr.h"
#include "framework/managers/game_data_mgr.h"
#include "framework/managers/input_mgr.h"
#include "framework/managers/ui_data_mgr.h"
#include "testsupport/framework/recording_message_mgr.h"

namespace {

class BaseMgrTestChild final : public KvRunnable {
public:
    void Update() override { ++mUpdates; }
    void Reset(uint8_t) override { ++mResets; }
    int mUpdates = 0;
    int mResets = 0;
};

TEST(BaseManagers, EachAnswersItsIdNameFrameStepResetAndBaseHandlers) {
    struct Case {
        std::unique_ptr<KvManager> manager;
        uint16_t classId;
        std::string name;
        bool updatesChildren;
        bool resetsChildren;
        bool hearsBaseMessages;
    };
    Case cases[] = {
        {std::make_unique<KvAIMgr>(), 20, "AI", true, true, true},
        {std::make_unique<KvGameDataMgr>(), 26, "Data Manager", false, false, true},
        {std::make_unique<KvEffectsMgr>(), 34, "Effects", false, true, true},
        {std::make_unique<KvInputMgr>(), 35, "Input", false, true, false},
        {std::make_unique<KvAudioMgr>(), 36, "Sound", false, true, false},
        {std::make_unique<KvUIDataMgr>(), 52, "Sim Data Manager", false, false, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each row, so that the registrations and counts of the row before cannot answer
        // for this one.
        TsRecordingMessageMgr messages;
        BaseMgrTestChild child;
        c.manager->AddChild(&child);
        ASSERT_EQ(c.manager->Initialize(), 0);
        EXPECT_TRUE(c.manager->IsInitialized());
        EXPECT_EQ(c.manager->GetClassId(), c.classId);
        EXPECT_EQ(c.manager->GetClassName(), c.name);
        EXPECT_EQ(c.manager->GetManager(), c.manager.get());
        c.manager->Update();
        EXPECT_EQ(child.mUpdates, c.updatesChildren ? 1 : 0);
        c.manager->Reset(0);
        EXPECT_EQ(child.mResets, c.resetsChildren ? 1 : 0);
        EXPECT_EQ(messages.IsRegistered(c.manager.get()), c.hearsBaseMessages);
        c.manager->Terminate();
        EXPECT_TRUE(c.manager->IsTerminated());
        // The recorder and the child die at the end of this pass while the array lives on, so the
        // manager has to go first.
        c.manager.reset();
    }
}

TEST(BaseManagers, GetInstanceMakesAPlainManagerOnlyWhenThereIsNone) {
    // Its constructor takes the empty gKvEffectsMgr slot, so GetInstance finds it and builds
    // nothing.
    KvEffectsMgr engine;
    EXPECT_EQ(KvEffectsMgr::GetInstance(), &engine);
    EXPECT_EQ(KvUIDataMgr::GetInstance(), gKvUIDataMgr);
    EXPECT_NE(gKvUIDataMgr, nullptr);
    KvUIDataMgr::DestroyInstance();
    EXPECT_EQ(gKvUIDataMgr, nullptr);
}

} // namespace
