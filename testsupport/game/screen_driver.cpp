/*
 * Works a running game by pushing SDL events and stepping frames, then reads the outcome from the
 * UI tree and the presented pixels. Time moves only in Frame, so MoveTo, Click and TypeKey each
 * push an event and call it to let the game take the event in. Click rests on Find for the target
 * and on MoveTo for the pointer. The pixel counters and WritePng read through Pixel, which drops
 * the top byte so that colours compare as plain 0xRRGGBB.
 */
#include "testsupport/game/screen_driver.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>

#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "render/device/gl_renderer.h"
#include "render/renderer/renderer.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/sdl_events.h"
#include "testsupport/render/png_file.h"
#include "ui/controls/text_box.h"
#include "ui/framework/component.h"
#include "ui/framework/container.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

// The pixel counters clip to this size, while WritePng asks the renderer for its own.
constexpr uint32_t kDriverWidth = 640;
constexpr uint32_t kDriverHeight = 480;

} // namespace

TsScreenDriver::TsScreenDriver(TsFakeTimeSource& clock) : mClock(clock) {
    // The cast gives null when the active renderer is of another kind or there is none; IsReady
    // then reports false.
    mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    mRoot = gOruUIMgr ? gOruUIMgr->GetRootContainer() : nullptr;
}

void TsScreenDriver::Frame(uint32_t ms) {
    mClock.AdvanceMs(ms);
    // The event pump follows the update, so what it delivers is there for the next frame's update.
    gOruGameMgr->Update();
    PumpGameEvents();
}

KvComponent* TsScreenDriver::Find(std::initializer_list<const char*> path) const {
    KvComponent* at = mRoot;
    for (const char* name : path) {
        KvContainer* container = at ? at->AsContainer() : nullptr;
        // Once a name is missing, or a step is not a container, `at` stays null for the rest of
        // the path. An empty path gives the root itself.
        at = container ? container->FindChildA(name) : nullptr;
    }
    return at;
}

bool TsScreenDriver::MoveTo(int32_t x, int32_t y) {
    // The input manager scales what the device reports, so step until the pointer is there.
    for (int32_t step = 0; step < 40 && (gOruUIMgr->GetCursorX() != x || gOruUIMgr->GetCursorY() != y);
         ++step) {
        // Each step asks for the distance still left, so an overshoot or a shortfall is corrected
        // by the next one. After 40 steps the loop gives up and the final comparison decides the
        // result.
        TsPushSdlMotion(x - gOruUIMgr->GetCursorX(), y - gOruUIMgr->GetCursorY());
        Frame();
    }
    Frame();
    return gOruUIMgr->GetCursorX() == x && gOruUIMgr->GetCursorY() == y;
}

bool TsScreenDriver::Click(std::initializer_list<const char*> path) {
    const KvComponent* target = Find(path);
    if (!target || !target->HasState(KvComponent::kVisible) || !target->HasState(KvComponent::kEnabled)) {
        return false;
    }
    // Halves round down: a component at x 100 with width 51 is clicked at x 125.
    if (!MoveTo(target->GetX() + target->GetWidth() / 2, target->GetY() + target->GetHeight() / 2)) {
        return false;
    }
    // Past the double-click time first (the clock takes at most 100 ms a frame).
    for (int32_t i = 0; i < 6; ++i) {
        Frame(100);
    }
    TsPushSdlButton(SDL_BUTTON_LEFT, true);
    // Press and release get a frame each, so that the game can see the button held before it goes
    // up.
    Frame();
    TsPushSdlButton(SDL_BUTTON_LEFT, false);
    Frame();
    Frame();
    return true;
}

void TsScreenDriver::TypeKey(int32_t sdlScanCode) {
    TsPushSdlKey(sdlScanCode, true);
    Frame();
    TsPushSdlKey(sdlScanCode, false);
    Frame();
}

std::vector<std::string> TsScreenDriver::OpenScreens() const {
    std::vector<std::string> names;
    if (mRoot) {
        for (const KvComponent* screen : mRoot->GetOpenScreens()) {
            names.push_back(screen->GetName().ToKvString().Chars());
        }
    }
    return names;
}

uint32_t TsScreenDriver::Pixel(uint32_t x, uint32_t y) const {
    // Without a GL renderer each pixel reads as 0, which is also black, so check IsReady before
    // trusting a count of black.
    return mRenderer ? mRenderer->ReadPresentedPixel(x, y) & 0xFFFFFFu : 0;
}

int32_t TsScreenDriver::CountPixels(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t rgb) const {
    int32_t n = 0;
    // Both ends are clipped to the frame, so a rectangle reaching past it counts only its visible
    // part. An `rgb` with anything in its top byte matches nothing.
    for (uint32_t y = y0; y < y1 && y < kDriverHeight; ++y) {
        for (uint32_t x = x0; x < x1 && x < kDriverWidth; ++x) {
            n += Pixel(x, y) == rgb ? 1 : 0;
        }
    }
    return n;
}

int32_t TsScreenDriver::CountOtherPixels(const KvComponent& component, uint32_t rgb) const {
    // Negative positions and sizes become 0 before the casts, which would otherwise wrap them to
    // huge unsigned values.
    const auto x0 = static_cast<uint32_t>(std::max(component.GetX(), 0));
    const auto y0 = static_cast<uint32_t>(std::max(component.GetY(), 0));
    const uint32_t x1 = x0 + static_cast<uint32_t>(std::max(component.GetWidth(), 0));
    const uint32_t y1 = y0 + static_cast<uint32_t>(std::max(component.GetHeight(), 0));
    // The area is clipped just as CountPixels clips it. At x 600 and width 100, 640 - 600 leaves
    // 40 columns; with 20 visible rows that is 800 pixels, and 790 of them in `rgb` give a result
    // of 10. A component wholly off the right edge gives 640 - 640 = 0 columns.
    const int32_t all = static_cast<int32_t>((std::min(x1, kDriverWidth) - std::min(x0, kDriverWidth)) *
                                             (std::min(y1, kDriverHeight) - std::min(y0, kDriverHeight)));
    return all - CountPixels(x0, y0, x1, y1, rgb);
}

std::string TsScreenDriver::TextOf(const KvComponent* component) {
    // Text lines and text boxes are tried separately; a null component fails both casts and ends
    // as an empty string.
    const auto* line = dynamic_cast<const UITextComponent*>(component);
    const auto* box = dynamic_cast<const UITextBox*>(component);
    const KvWString* text = line ? &line->GetText() : box ? &box->GetText() : nullptr;
    if (!text || text->Length() == 0) {
        return std::string();
    }
    const KvString narrow = text->ToKvString();
    return narrow.Chars() ? std::string(narrow.Chars()) : std::string();
}

std::string TsScreenDriver::WritePng(const char* tag) const {
    const char* folder = std::getenv("TESS_FRAME_DUMP");
    if (!folder || !mRenderer) {
        return std::string();
    }
    // The whole frame as shown: a mission may run in a larger mode than the menus.
    const uint32_t width = mRenderer->GetWidth();
    const uint32_t height = mRenderer->GetHeight();
    std::vector<uint32_t> argb(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Pixel has removed the top byte, so full alpha is put back here to keep the image
            // opaque.
            argb[size_t{y} * width + x] = 0xFF000000u | Pixel(x, y);
        }
    }
    const std::string path = std::string(folder) + tag + ".png";
    return TsWritePng(path, width, height, argb) ? path : std::string();
}
