#pragma once

#include <cstdint>

// The game's key codes: one number per key of the keyboard's layout, the numbers its screens
// compare (Backspace 8, Tab 9, Enter 13, Escape 27, Page Up 33, Page Down 34, the arrows 37 to
// 40, the letters and digits as their upper-case characters, F1 to F12 from 112). Both Shift, Ctrl
// and Alt keys give one code each, as the game never tells left from right.
inline constexpr uint32_t kPlatKeyBackspace = 8;
inline constexpr uint32_t kPlatKeyTab = 9;
inline constexpr uint32_t kPlatKeyEnter = 13;
inline constexpr uint32_t kPlatKeyEscape = 27;

// The code of an SDL key code (the layout's key, not its scan code); 0 for a key the game has
// no code for.
uint32_t PlatKeyCodeOfSdlKey(int32_t sdlKey);
