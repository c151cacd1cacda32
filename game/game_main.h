#pragma once

#include <cstdint>

class PlatWindow;

// The game's title: the window class, the window and the data manager all go by it.
extern const char* const kGameTitle;

// Brings the game up, runs the frame loop until the game manager stops, and takes it down
// again. 0 after a normal run, otherwise the first failing start-up step's code.
int32_t GameMain(void* instance, void* previousInstance, const char* commandLine, int32_t showCommand);

// 0, or -1 when the class could not be registered.
int32_t RegisterGameWindowClass(void* instance, bool dedicatedServer);
// Opens "Game.log", builds the fast-root tables and logs the system configuration.
int32_t PreInitialize();
// Closes the game log.
int32_t PostShutdown();
// Hands every window message to the UI manager first, then turns focus, activation and typed
// characters into game messages.
intptr_t GameWindowProc(PlatWindow* window, uint32_t message, uintptr_t w, intptr_t l);
