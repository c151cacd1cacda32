#pragma once

#include <cstdint>
#include <string>

class TsFakeTimeSource;
class TsTempDir;
struct TsSynthMap;

// Starts the real game manager as a test runs it. Time moves a little with every reading while
// it starts, so start-up's clock measurement ends. Nothing a test starts broadcasts: LAN queries
// and descriptions stay on the loopback, and a server joins on a free port.
int32_t TsStartGame(TsFakeTimeSource& clock, const char* commandLine);
// A dedicated server of the real managers whose ports keep to the loopback, set up, started and
// through its first frame, for peers to join; the start-up's code.
int32_t TsStartLoopbackServer(TsFakeTimeSource& clock);
// Shuts the game manager down and releases it, when there is one.
void TsStopGame();

// A copy of the sample data set as "data" in `root`, and its mods, not enabled, as "mods".
void TsCopySampleData(const TsTempDir& root);
// Takes the sample server script out of that copy: a dedicated server started there runs no
// rotation, and the test loads the mission it wants.
void TsDropSampleRotation(const TsTempDir& root);
// Takes the places of the copied sample missions' actors out of them, so that each is placed by
// the population's rules: a test's own map does not hold the sample map's places.
void TsUnplaceSampleActors(const TsTempDir& root);
// The path of a file of the sample set, e.g. "controls/watch.txt".
std::string TsSampleFile(const char* relative);
// `map` as the map file the sample environment names, in `root`; the copied missions' actors
// lose their places, which that map does not hold.
void TsWriteSampleMap(const TsTempDir& root, const TsSynthMap& map);

// The player chooses the mission and it loads, as the menus ask for it.
void TsLoadMissionFile(const char* mission);

// The loaded data's straightest-shooting gun that fires bullets (no launcher or thrown item, a
// range past 10 m); -1 for none.
int32_t TsStraightestBulletGun();
// Whether the log holds a "Could not" line other than the kits' item models, which the sample
// data does not ship.
bool TsSampleRunLoggedFailure(const std::string& text);
