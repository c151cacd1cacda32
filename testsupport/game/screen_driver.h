#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class KvComponent;
class KvGLRenderer;
class KvRootContainer;
class TsFakeTimeSource;

// Works the menus of a game started off-screen as a player does: the pointer moved and clicked
// and keys typed as SDL events, the game stepped a frame at a time on the fake clock, and what
// shows read back from the presented frame. Components are found by their name path from the
// root ("QUICK_MISSION", "BOX", "MISSION_0").
class TsScreenDriver {
public:
    // The running game's renderer and root; call once the game has started.
    explicit TsScreenDriver(TsFakeTimeSource& clock);

    bool IsReady() const { return mRenderer && mRoot; }
    // One frame after `ms` of the clock.
    void Frame(uint32_t ms = 20);
    // Frames until `done` holds, at most `frames`; whether it came to hold.
    template <typename Done> bool FramesUntil(Done done, int32_t frames = 50) {
        for (int32_t i = 0; i < frames; ++i) {
            if (done()) {
                return true;
            }
            Frame();
        }
        return done();
    }

    KvComponent* Find(std::initializer_list<const char*> path) const;
    // The pointer to the point by relative motion; false when it does not get there.
    bool MoveTo(int32_t x, int32_t y);
    // The pointer to the middle of the component, then a left click there; false when the
    // component is missing, hidden or disabled, or the pointer does not get there.
    bool Click(std::initializer_list<const char*> path);
    // A key down and up.
    void TypeKey(int32_t sdlScanCode);

    std::vector<std::string> OpenScreens() const;
    // The presented frame's pixel, 0xRRGGBB.
    uint32_t Pixel(uint32_t x, uint32_t y) const;
    // How many pixels of the rectangle (x0, y0) - (x1, y1), ends excluded, are `rgb`.
    int32_t CountPixels(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t rgb) const;
    // How many pixels of the component's rectangle differ from `rgb`: glyphs over its background.
    int32_t CountOtherPixels(const KvComponent& component, uint32_t rgb) const;
    // A text component's text, narrowed; empty for anything else.
    static std::string TextOf(const KvComponent* component);
    // The presented frame as a PNG in the folder $TESS_FRAME_DUMP names, as <tag>.png; nothing
    // without it. The path written, or empty.
    std::string WritePng(const char* tag) const;

    KvRootContainer* Root() const { return mRoot; }

private:
    TsFakeTimeSource& mClock;
    KvGLRenderer* mRenderer = nullptr;
    KvRootContainer* mRoot = nullptr;
};
