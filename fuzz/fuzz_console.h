#pragma once

#include "framework/console/console.h"

// A fresh console over every registered command and variable, as the game manager makes it,
// with a few variables of each type for the lines to work on.
KvConsole* FzFreshConsole();
