#include "platform/window/event_pump.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "platform/input/input_devices.h"
#include "platform/window/key_codes.h"
#include "platform/window/window.h"

namespace {

// Main thread only, like the frame loop that pumps.
struct PlatPumpState {
    int32_t mStarts = 0;
    bool mPointerSeen = false;
    int32_t mPointerX = 0;
    int32_t mPointerY = 0;
    bool mPutPending = false;
    int32_t mPutX = 0;
    int32_t mPutY = 0;
};

PlatPumpState& PlatPumpStateOf() {
    static PlatPumpState pump;
    return pump;
}

void PlatTakeWindowEvent(const SDL_WindowEvent& window) {
    switch (window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        PlatPushEvent({PlatEventKind::FocusGained, true, 0});
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        PlatPushEvent({PlatEventKind::FocusLost, false, 0});
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        PlatPushEvent({PlatEventKind::Exposed, false, 0});
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        PlatPushEvent({PlatEventKind::Resized, false, 0, window.data1, window.data2});
        break;
    default:
        break;
    }
}

void PlatTakeMotion(const SDL_MouseMotionEvent& motion) {
    PlatPumpState& pump = PlatPumpStateOf();
    pump.mPointerSeen = true;
    pump.mPointerX = motion.x;
    pump.mPointerY = motion.y;
    // The game holds the pointer in the middle of the window during a mission by putting it there
    // each frame; counted, each put would turn the view back.
    if (pump.mPutPending && motion.x == pump.mPutX && motion.y == pump.mPutY) {
        pump.mPutPending = false;
        return;
    }
    PlatFeedMouseMotion(motion.xrel, motion.yrel);
}

// A key with a code joins the queue as well as the keyboard's state. The keys that type a control
// character (Backspace, Tab, Enter) give it too, as SDL's text gives none for them.
void PlatTakeKey(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    PlatFeedKey(key.keysym.scancode, down);
    const uint32_t code = PlatKeyCodeOfSdlKey(key.keysym.sym);
    if (code == 0) {
        return;
    }
    PlatEvent event;
    event.mKind = down ? PlatEventKind::KeyDown : PlatEventKind::KeyUp;
    event.mKey = code;
    PlatPushEvent(event);
    if (down && (code == kPlatKeyBackspace || code == kPlatKeyTab || code == kPlatKeyEnter)) {
        PlatPushEvent({PlatEventKind::Char, false, code});
    }
}

void PlatPushChar(uint32_t unit) {
    PlatPushEvent({PlatEventKind::Char, false, unit});
}

// SDL's text is UTF-8; the game's characters are 16-bit units, a pair for a character past
// 0xFFFF. A malformed sequence is skipped up to the next lead byte.
void PlatTakeText(const char* text, size_t capacity) {
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    const auto* end = at + strnlen(text, capacity);
    while (at < end) {
        const unsigned char lead = *at++;
        uint32_t value = 0;
        int32_t more = 0;
        uint32_t least = 0;
        if (lead < 0x80) {
            PlatPushChar(lead);
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            value = lead & 0x1Fu;
            more = 1;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            value = lead & 0x0Fu;
            more = 2;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            value = lead & 0x07u;
            more = 3;
            least = 0x10000;
        } else {
            continue;
        }
        bool whole = true;
        for (int32_t i = 0; i < more; ++i) {
            if (at == end || (*at & 0xC0) != 0x80) {
                whole = false;
                break;
            }
            value = value << 6 | (*at++ & 0x3Fu);
        }
        // Overlong forms, surrogates and values past Unicode are not characters.
        if (!whole || value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            continue;
        }
        if (value < 0x10000) {
            PlatPushChar(value);
        } else {
            value -= 0x10000;
            PlatPushChar(0xD800 + (value >> 10));
            PlatPushChar(0xDC00 + (value & 0x3FFu));
        }
    }
}

} // namespace

bool PlatStartEventPump(std::string* error) {
    // The game answers SIGINT and SIGTERM itself (platform/signals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        if (error) {
            *error = SDL_GetError();
        }
        return false;
    }
    ++PlatPumpStateOf().mStarts;
    return true;
}

void PlatStopEventPump() {
    PlatPumpState& pump = PlatPumpStateOf();
    if (pump.mStarts == 0) {
        return;
    }
    --pump.mStarts;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    // Once the last user stops, where the pointer was is no longer known: a game started after
    // this one sees it nowhere until it moves or is put.
    if (pump.mStarts == 0) {
        pump = PlatPumpState{};
    }
}

void PlatPumpEvents() {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            PlatPushEvent({PlatEventKind::Quit, false, 0});
            break;
        case SDL_WINDOWEVENT:
            PlatTakeWindowEvent(event.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            PlatTakeKey(event.key);
            break;
        case SDL_TEXTINPUT:
            PlatTakeText(event.text.text, sizeof event.text.text);
            break;
        case SDL_MOUSEMOTION:
            PlatTakeMotion(event.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            PlatFeedMouseButton(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEWHEEL: {
            const int32_t notches =
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            PlatFeedMouseWheel(notches);
            break;
        }
        default:
            break;
        }
    }
}

bool PlatGetPointerInWindow(int32_t& x, int32_t& y) {
    const PlatPumpState& pump = PlatPumpStateOf();
    x = pump.mPointerX;
    y = pump.mPointerY;
    return pump.mPointerSeen;
}

void PlatNotePointerPut(int32_t x, int32_t y, bool moved) {
    PlatPumpState& pump = PlatPumpStateOf();
    pump.mPointerSeen = true;
    pump.mPointerX = x;
    pump.mPointerY = y;
    pump.mPutPending = moved;
    pump.mPutX = x;
    pump.mPutY = y;
}
