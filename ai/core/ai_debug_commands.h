#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

class KvSimLevel;

// The console commands for testing the AI in a running mission, and the small debug state that
// other AI code reads: the information display mode and two marked places. The state lasts the
// whole run; a mission reset only turns the display off.

// 0 off, 1 the AI information shown, 2 the rules of engagement shown.
int32_t GetAIInfoMode();
void SetAIInfoMode(int32_t mode);
bool IsAIInfoShown();
bool IsAIROEShown();

// Where "mark" and "mark2" were given; the level is null until then.
const KvVector3* GetMarkPosition();
KvSimLevel* GetMarkLevel();
const KvVector3* GetSecondMarkPosition();
KvSimLevel* GetSecondMarkLevel();

// The fourteen commands, once.
void RegisterAIConsoleCommands();
