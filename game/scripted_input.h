#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/managers/input_device.h"

// Controls played from a text file instead of a keyboard, for a machine nobody sits at: a test or
// a tool drives a joined client with it, and has any machine say where every soldier stands. One
// step a line, '#' starting a comment:
//   <seconds> <control> <1 pressed or 0 released>  in the mission, seconds of game time since it
//                                                   began (since this machine was given its
//                                                   soldier, where it has one)
//   <seconds> look                                 in the mission: logs every soldier known here
//   <seconds> ready                                in the lobby, seconds since this machine joined
//                                                   it: tells the server its player is ready
// The next mission, a new soldier or the next lobby plays its steps again.
//
//     # ready at once, then walk two seconds, fire once and look around
//     0.5 ready
//     1.0 forward 1
//     3.0 forward 0
//     4.0 use 1
//     4.2 use 0
//     5.0 look
class OruScriptedInput final : public IKvInput {
public:
    enum class Kind : uint8_t {
        // To the soldier, with his id.
        kSoldier,
        // To the game itself.
        kGame,
        kLook,
        kReady,
    };
    struct Step {
        float mSeconds = 0.0f;
        Kind mKind = Kind::kSoldier;
        // The message id of a control; 0 for a look or a ready.
        uint32_t mAction = 0;
        bool mPressed = false;
    };

    static constexpr size_t kMaxSteps = 1024;
    static constexpr size_t kMaxFileBytes = 64u * 1024u;
    static constexpr float kLatestSecond = 86400.0f;
    // Where the composition root looks for the file's path.
    static constexpr const char* kPathVariable = "TESS_INPUT_SCRIPT";

    // A bad line is logged with the source's name and its number, and skipped; false when no step
    // was read.
    bool LoadText(const std::string& text, const std::string& source);
    bool LoadFile(const std::string& hostPath);
    // In time order.
    const std::vector<Step>& GetSteps() const { return mSteps; }
    // The action number of a control's name; 0 for a name it does not know.
    static uint32_t FindControl(const std::string& name);
    // One line per soldier: id, owner's slot, position, aim and whether he is hurt.
    static void LogSoldiers();

    bool Initialize(void* window) override;
    void Shutdown() override {}
    // Takes this frame's steps: those whose time has come.
    void Update() override;
    const KvInputEvent* GetEvents(int32_t& count) override;
    // Its events name their actions: it needs no keys.
    void ResetBindings() override {}
    bool SetBinding(int32_t key, int32_t action, uint32_t flags, int32_t releaseAction) override;
    bool IsAltDown() const override { return false; }
    int32_t GetPressedKey() const override { return 0; }
    const char* GetKeyName(int32_t key) const override;
    void GetCursorPosition(int32_t& x, int32_t& y) const override;
    void SetCursorPosition(int32_t x, int32_t y) override;

private:
    // Where one of the two timelines, the mission's or the lobby's, has got to.
    struct Timeline {
        bool mPlaying = false;
        float mStart = 0.0f;
        size_t mNext = 0;
    };

    void PlayMission();
    void PlayLobby();
    void Play(const Step& step, int32_t soldier);

    std::vector<Step> mSteps;
    std::vector<KvInputEvent> mEvents;
    // Those handed out last, kept until they are next handed out.
    std::vector<KvInputEvent> mHandedOut;
    Timeline mMission;
    Timeline mLobby;
    int32_t mSoldier = -1;
    int32_t mCursorX = 0;
    int32_t mCursorY = 0;
};
