#include "display/oru_display_mgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "state/game_state_mgr.h"
#include "testsupport/effects/frame_call_recorder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

TEST(OruDisplayMgrTextLine, TheLastTextLineIsKeptByItsIdOrItsOwnText) {
    TsLogCapture log;
    OruDisplayMgr display(0);
    const struct {
        uint32_t id;
        const char* text;
    } cases[] = {{(12u << 20) + 1u, ""}, {0xFFFFFFFFu, "Stand by"}};
    for (const auto& c : cases) {
        KvGameMessage* line = KvGameMessage::Create(kMsgID_TextLine);
        line->AddUInt(c.id);
        line->AddStr(c.text);
        display.HandleTextLine(line);
        line->RemoveRef();
        EXPECT_EQ(display.GetTextLineId(), c.id);
        EXPECT_STREQ(display.GetTextLine().Chars(), c.text);
    }
    KvGameMessage* bad = KvGameMessage::Create(kMsgID_TextLine);
    bad->AddStr("no id");
    display.HandleTextLine(bad);
    bad->RemoveRef();
    EXPECT_STREQ(display.GetTextLine().Chars(), "Stand by");
    EXPECT_TRUE(log.Contains("OruDisplayMgr::HandleTextLine: message 478 lacks its parameters, dropped"));
    // Both reached the HUD's messages in yellow, the message's own text as it came; the dropped
    // one did not.
    OruHudMessageList& messages = display.GetHudMessages();
    ASSERT_EQ(messages.GetLineCount(), 2);
    EXPECT_STREQ(messages.GetLine(1).ToKvString().Chars(), "Stand by");
    EXPECT_EQ(messages.GetLineColor(1).b, 0.0f);
    EXPECT_EQ(messages.GetLineColor(1).g, 1.0f);
}

// The effects manager's frame calls, in order; a dedicated server only sets the map up and
// updates; the map is set up once until a reset clears the mark.
TEST(OruDisplayMgrEffects, EachFrameMakesTheEffectsCallsInTheirOrder) {
    const std::vector<std::string> drawn = {"Update",
                                            "BeginSceneEffects",
                                            "DrawWorldEffects",
                                            "ApplyProjectileLights",
                                            "DrawWeatherAndHalos",
                                            "EndSceneEffects",
                                            "DrawScreenOverlays"};
    const struct {
        const char* mName;
        bool mDedicated;
        bool mSetUp;
        std::vector<std::string> mCalls;
    } cases[] = {
        {"a map to set up", false, false,
         [&drawn] {
             std::vector<std::string> calls = {"SetUpMapEffects"};
             calls.insert(calls.end(), drawn.begin(), drawn.end());
             return calls;
         }()},
        {"a map set up", false, true, drawn},
        {"a dedicated server", true, false, {"SetUpMapEffects", "Update"}},
        {"a dedicated server's map set up", true, true, {"Update"}},
    };
    KvGameStateMgr state;
    KvGameStateMgr* previous = gKvGameStateMgr;
    gKvGameStateMgr = &state;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        state.SetModeFlag(kStateFlag_AutoServe, c.mDedicated);
        OruDisplayMgr display(0);
        TsFrameCallRecorder effects;
        if (c.mSetUp) {
            effects.SetUpMapEffects();
            effects.mCalls.clear();
            effects.mCameras.clear();
        }
        display.Update();
        EXPECT_EQ(effects.mCalls, c.mCalls);
        effects.mCalls.clear();
        display.Update();
        std::vector<std::string> again = c.mCalls;
        if (!c.mSetUp) {
            again.erase(again.begin());
        }
        EXPECT_EQ(effects.mCalls, again) << "set up once";
    }
    gKvGameStateMgr = previous;
}

} // namespace
