#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ui/framework/container.h"

class KvColorMesh;
class KvGameMessage;
class UIImageBox;

// The screen shown while a mission loads (UI type 33, "LOADING"): the connect screen's frame over
// the whole display, the mission about to be played (title, picture, place, date and time,
// weather, game type, difficulty, the first four objectives), a dot per loading step and a hint
// picked at random from the loading-text files.
class UILoadingScreen : public KvContainer {
public:
    static constexpr uint16_t kUIType = 33;
    // A hint is a few lines: more is a wrong file, cut here.
    static constexpr size_t kMaxHintBytes = 4096;
    static constexpr int32_t kObjectiveRows = 4;
    static constexpr uint32_t kWeatherText = 0x0260016Fu;
    static constexpr uint32_t kDifficultyLabel = 0x0260008Eu;
    static constexpr uint32_t kDifficultyText = 0x026000C9u;
    static constexpr uint32_t kGameModeText = 0x0260012Cu;
    static constexpr uint32_t kGameModeAndType = 0x02600142u;

    UILoadingScreen();
    ~UILoadingScreen() override;

    void CreateGraphics() override;
    // Nothing while mAllowRelease is false: the root keeps this screen's graphics through a load.
    void ReleaseGraphics() override;
    void RestoreGraphics() override;
    // Nothing while a mission is played.
    void Update() override;
    void Draw() override;
    // Shown, it takes the display's size, fills and centres the mission's box (the replay's while
    // the rules mark a return) and the hint and hears the loading steps; hidden, it stops hearing
    // them and lets its graphics go.
    void SetVisible(bool show) override;
    // 190 adds a dot; 180 is taken without effect.
    void ProcessMessage(KvGameMessage* message) override;
    void UnregisterHandlers() override;

    // A load holds the frame it runs in: `step` runs once this screen has been drawn and the frame
    // shown, at its next update; at once without a display to show it on.
    void RunOnceShown(std::function<void()> step);
    // What a load to be started in this frame asks: a loading screen shown first, or the step at once.
    static void StartLoad(KvContainer* root, std::function<void()> step);

    // The hint of a loading-text file drawn on the global random generator; none without files.
    void ShowRandomText();

    bool mAllowRelease = true;
    KvColorMesh* GetFrameMesh() const { return mFrameMesh.get(); }

private:
    void LayOutMission(int32_t width, int32_t height, int32_t gap);
    void LayOutReplay(int32_t width, int32_t height, int32_t gap);
    // The objective rows from `from` on emptied.
    static void ClearObjectiveRows(KvContainer& box, int32_t from);
    void HearProgress(bool on);

    std::unique_ptr<KvColorMesh> mFrameMesh;
    UIImageBox* mMapShots = nullptr;
    bool mHearing = false;
    bool mDrawn = false;
    std::function<void()> mPendingStep;
};
