#include "display/display_switches.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/console/console.h"

namespace {

std::string Describe(const KvDisplaySwitches& s) {
    return "corpses " + std::to_string(s.mCorpseLabels) + ", names " + std::to_string(s.mDebugNames) +
           " within " + std::to_string(s.mLabelRangeSquared) + ", evil twin " + std::to_string(s.mEvilTwin) +
           ", range " + std::to_string(s.mRangeReadout) + ", textures " + std::to_string(s.mTextureReadout) +
           ", reticle " + std::to_string(s.mReticle);
}

// Each line is typed into the console in turn, from the switches' start; the whole set is
// compared after every line, so a command that touches a neighbour's switch shows too.
TEST(KvDisplaySwitches, TypedLinesSwitchTheFrameAidsAsThePlayerExpects) {
    KvConsole::Destroy();
    KvConsole::Create();
    KvRegisterDisplayCommands();
    KvConsole* console = KvConsole::Get();
    console->BuildMaps();
    gKvDisplaySwitches = KvDisplaySwitches();
    // Corpses, names, range squared, evil twin, range readout, texture readout, reticle.
    EXPECT_EQ(Describe(gKvDisplaySwitches), Describe({0, 0, 250000.0f, 0, 0, 0, 1}))
        << "labels reach 500 m and the reticle shows from the start";

    const struct {
        const char* line;
        KvDisplaySwitches after;
    } steps[] = {
        {"names 20", {0, 1, 400.0f, 0, 0, 0, 1}},
        {"names", {0, 0, 400.0f, 0, 0, 0, 1}},
        {"NAMES", {0, 1, 400.0f, 0, 0, 0, 1}},
        {"names 7.5 30", {0, 1, 56.25f, 0, 0, 0, 1}},
        {"names abc", {0, 1, 0.0f, 0, 0, 0, 1}},
        {"names", {0, 0, 0.0f, 0, 0, 0, 1}},
        {"togglereticule", {0, 0, 0.0f, 0, 0, 0, 0}},
        {"togglereticule", {0, 0, 0.0f, 0, 0, 0, 1}},
        {"eviltwin", {0, 0, 0.0f, 1, 0, 0, 1}},
        {"eviltwin", {0, 0, 0.0f, 1, 0, 0, 1}},
        {"hidecorpse", {1, 0, 0.0f, 1, 0, 0, 1}},
        {"range now", {1, 0, 0.0f, 1, 1, 0, 1}},
        {"showtextureprops", {1, 0, 0.0f, 1, 1, 1, 1}},
        {"hidecorpse; range; showtextureprops", {0, 0, 0.0f, 1, 0, 0, 1}},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(console->ExecuteText(false, step.line)) << step.line;
        EXPECT_EQ(Describe(gKvDisplaySwitches), Describe(step.after)) << "after \"" << step.line << "\"";
    }
    gKvDisplaySwitches = KvDisplaySwitches();
    KvConsole::Destroy();
}

} // namespace
