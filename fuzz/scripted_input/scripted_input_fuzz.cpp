// A file of scripted controls, as a test or a tool hands it to a client nobody plays: read from
// the scratch folder, then played through ten seconds of frames of a mission with a soldier
// given half-way. Every step is a known control at a time from 0 to a day, in time order, at most
// the cap of them, each played once per soldier, and a frame gives no more events than there are
// steps.
#include <cmath>
#include <string>

#include "framework/managers/game_state_view.h"
#include "framework/managers/input_mgr.h"
#include "framework/objects/clock.h"
#include "fuzz/fuzz_support.h"
#include "game/scripted_input.h"
#include "testsupport/platform/fake_time_source.h"

namespace {

class FzScriptedView final : public IKvGameStateView {
public:
    uint32_t GetGameState() const override { return 0x06000000u; }
    bool IsInMission() const override { return true; }
    bool HasCommandLineFlag(uint32_t) const override { return false; }
    int32_t GetModeValue() const override { return 0; }
    int32_t GetControlledObjectId() const override { return mSoldier; }
    bool IsHoldInput() const override { return false; }
    KvString GetLocalPlayerName() const override { return KvString("Fuzz"); }
    int32_t mSoldier = -1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    const std::string path = FzWriteScratch("controls.txt", data, size);
    OruScriptedInput input;
    const bool loaded = input.LoadFile(path);
    const auto& steps = input.GetSteps();
    FzCheck(loaded == !steps.empty(), "a file loads exactly when it gives a step");
    FzCheck(steps.size() <= OruScriptedInput::kMaxSteps, "the steps stay within their cap");
    size_t soldierSteps = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const OruScriptedInput::Step& step = steps[i];
        FzCheck(std::isfinite(step.mSeconds) && step.mSeconds >= 0.0f &&
                    step.mSeconds <= OruScriptedInput::kLatestSecond,
                "a step's time is from 0 to a day");
        FzCheck(i == 0 || steps[i - 1].mSeconds <= step.mSeconds, "the steps are in time order");
        const bool control =
            step.mKind == OruScriptedInput::Kind::kSoldier || step.mKind == OruScriptedInput::Kind::kGame;
        FzCheck(control == (step.mAction != 0), "a step is a look, a ready or a known control");
        soldierSteps += step.mKind == OruScriptedInput::Kind::kSoldier ? 1 : 0;
    }

    TsFakeTimeSource time(1000000000ull);
    KvClock clock;
    KvClock* const previousClock = gKvClock;
    gKvClock = &clock;
    clock.Update();
    FzScriptedView view;
    IKvGameStateView* const previousView = gKvGameStateView;
    gKvGameStateView = &view;
    size_t played = 0;
    for (int frame = 0; frame < 100; ++frame) {
        if (frame == 50) {
            view.mSoldier = 9;
        }
        time.AdvanceMs(100);
        clock.Update();
        input.Update();
        int32_t count = -1;
        const KvInputEvent* events = input.GetEvents(count);
        FzCheck(count >= 0 && static_cast<size_t>(count) <= steps.size(), "a frame gives at most every step");
        FzCheck((count == 0) == (events == nullptr), "events come with their count");
        for (int32_t e = 0; e < count; ++e) {
            FzCheck(events[e].mValue == 0 || events[e].mValue == 1, "a control is pressed or released");
            FzCheck(events[e].mFlags & KvInputMgr::kFlagPressed, "a control carries its pressed flag");
        }
        played += static_cast<size_t>(count);
    }
    // Before the soldier only the game's own steps play; after, every step may play once more.
    FzCheck(played <= 2 * steps.size() - soldierSteps, "each step plays at most once per soldier");
    gKvGameStateView = previousView;
    gKvClock = previousClock;
    return 0;
}
