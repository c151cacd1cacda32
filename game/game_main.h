#pragma once

#include <cstdint>

struct PlatEvent;

// The game's title: the window and the data manager go by it.
extern const char* const kGameTitle;

// Brings the game up from the program's arguments, runs the frame loop until the game manager
// stops, and takes it down again. 0 after a normal run, otherwise the first failing start-up
// step's code.
int32_t GameMain(int argc, char** argv);

// Opens "Game.log", builds the fast-root tables and logs the system configuration.
int32_t PreInitialize();
// Closes the game log.
int32_t PostShutdown();
// While the game runs, shows the event to the UI manager first, then turns focus, activation and
// typed characters into game messages. A quit becomes message 151 and stops the game manager
// whether or not a handler of 151 is there; false for a quit.
bool HandleGameEvent(const PlatEvent& event);
// Takes the frame's waiting events in order, up to and including a quit; false after a quit.
bool PumpGameEvents();
