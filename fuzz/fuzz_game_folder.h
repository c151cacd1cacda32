#pragma once

#include <string>

// An installation folder inside the scratch folder, made once per process and the current
// folder from then on: "data", the built-in mod "origmiss" and two mods, one with its folder
// capitalised. The mods targets read their files there.
const std::string& FzGameFolder();
