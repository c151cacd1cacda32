#pragma once

#include "foundation/strings/string.h"

// The map load step of a new map: reads the map at the full path and builds its simulation scene.
// False when the map could not be loaded; the simulation is then not ready.
bool LoadMapScene(const KvString& path);
