#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The sample map of sample/data/maps, by file name, as the map writer makes it: the indoor rooms
// "3" and "4" and the yard "101", the gate between "3" and the yard with its door, a window from
// "4", lamps and the sun, an occluding wall, cover and path points, the crate, and the
// simulation's room and transition-line lists.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleMapFiles();

// The shell map behind the main menu, "MAIN.map": one lit room with its camera points "MAIN0" and
// "MAIN1".
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleShellMapFiles();
