#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/managers/input_device.h"

// Controls played from a text file instead of a keyboard, for a machine nobody sits at: a test or
// a tool drives a joined client's soldier with it, and has any machine say where every soldier
// stands. One step a line: the seconds of game time since this machine's mission began (since it
// was given its soldier, where it has one), a control's name and 1 (pressed) or 0 (released), or
// "look" alone; '#' starts a comment. The next mission, or a new soldier, plays the file again.
//
//     # walk two seconds, fire once, then log every soldier
//     1.0 forward 1
//     3.0 forward 0
//     4.0 use 1
//     4.2 use 0
//     5.0 look
class OruScriptedInput final : public IKvInput {
public:
    struct Step {
        float mSeconds = 0.0f;
        uint32_t mAction = 0;
        bool mPressed = false;
        // Sent to the soldier (with his id), or to the game itself.
        bool mSoldier = true;
        // Logs every soldier this machine knows instead of sending anything.
        bool mLook = false;
    };

    static constexpr size_t kMaxSteps = 1024;
    static constexpr size_t kMaxFileBytes = 64u * 1024u;
    // Where the composition root looks for the file's path.
    static constexpr const char* kPathVariable = "TESS_INPUT_SCRIPT";

    // A bad line is logged with the source's name and its number, and skipped; false when no step
    // was read.
    bool LoadText(const std::string& text, const std::string& source);
    bool LoadFile(const std::string& hostPath);
    const std::vector<Step>& GetSteps() const { return mSteps; }
    // The action number of a control's name; 0 for a name it does not know.
    static uint32_t FindControl(const std::string& name);
    // One line per soldier: id, owner's slot, position and whether he is hurt.
    static void LogSoldiers();

    int32_t Initialize(void* window) override;
    // Takes this frame's steps: those whose time has come since the soldier was given.
    void Update() override;
    const KvInputEvent* GetEvents(int32_t& count) const override;
    bool IsAltDown() const override { return false; }
    uint32_t GetPressedKey() const override { return 0; }
    void GetCursorPosition(int32_t& x, int32_t& y) const override;
    void SetCursorPosition(int32_t x, int32_t y) override;

private:
    std::vector<Step> mSteps;
    std::vector<KvInputEvent> mEvents;
    size_t mNext = 0;
    bool mPlaying = false;
    int32_t mSoldier = -1;
    float mStart = 0.0f;
    int32_t mCursorX = 0;
    int32_t mCursorY = 0;
};
