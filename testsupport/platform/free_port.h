#pragma once

#include <cstdint>

// A port of the loopback that nobody holds now, for both streams and datagrams; 0 when none was
// found. Tests that start a server give it one, so that tests running side by side never meet.
uint16_t TsFreeLoopbackPort();
