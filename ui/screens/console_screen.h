#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/strings/wide_string.h"
#include "ui/framework/container.h"

class KvColorMesh;
class KvGameMessage;

// The drop-down console (UI type 34, "CONSOLE"): a strip across the top of the display with the
// console's newest output on five lines "LINE0" (top) to "LINE4", the command line "EDIT" and,
// while "gXHelp" is set, the panel "COMMANDHELP" listing the first commands. A line entered goes
// to the UI manager as console text (175); the commands typed are kept to be called back with the
// arrow keys. It paints its own background in its colour.
class UIConsole : public KvContainer {
public:
    static constexpr uint16_t kUIType = 34;
    static constexpr int32_t kOutputLines = 5;
    static constexpr int32_t kHelpLines = 20;
    // The strip's height without and with the help panel below it.
    static constexpr int32_t kHeight = 120;
    static constexpr int32_t kHelpExtraHeight = 200;
    // More commands than this, and the next one starts the history afresh.
    static constexpr int32_t kHistoryLimit = 25;
    static constexpr int32_t kPageLines = 5;

    UIConsole();
    ~UIConsole() override;

    // Finds its lines and builds its background; the help panel is filled when help is on.
    void CreateGraphics() override;
    void ReleaseGraphics() override;
    // The help panel shown or hidden as "gXHelp" asks, then the background over the strip.
    void Draw() override;
    // Shown, it spans the display and takes the typing.
    void SetVisible(bool show) override;
    // Keys up: Enter runs the line, Escape closes, Page Up and Down scroll the output, up and
    // down call the history back; typed characters go to the command line.
    void ProcessMessage(KvGameMessage* message) override;

    void ExecuteLine();
    void Close();
    void ShowOutput();
    void ShowHistory();
    // The panel and the height follow `show` when they differ from it.
    void ShowHelp(bool show);
    void FillHelpLines();

    int32_t GetScrollOffset() const { return mScrollOffset; }
    int32_t GetHistoryCursor() const { return mHistoryCursor; }
    const std::vector<KvWString>& GetHistory() const { return mHistory; }
    KvColorMesh* GetBackground() const { return mBackground.get(); }

    // The console variable that shows the help panel; registered with the first console screen.
    static bool IsHelpOn();
    static void SetHelpOn(bool on);

private:
    void FindControls();
    void BuildBackground();

    std::unique_ptr<KvColorMesh> mBackground;
    KvComponent* mEdit = nullptr;
    KvComponent* mCommandHelp = nullptr;
    std::array<KvComponent*, kOutputLines> mLines{};
    std::array<KvComponent*, kHelpLines> mHelpLines{};
    int32_t mScrollOffset = 0;
    int32_t mHistoryCursor = 0;
    std::vector<KvWString> mHistory;
    uint8_t mMissingLogged = 0;
};
