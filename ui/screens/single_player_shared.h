#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"

class KvComponent;
class KvContainer;
class MissionFile;
class UIImageBox;

// What the single-player set-up screens share: the screens' texts, the mission records they name
// by file, and the one request that locks the mission chosen.

// The text of an entry of the screens' table (38); empty without the string tables.
KvWString SPScreenText(uint32_t entry);
// The entry with its "%0" replaced by `argument`.
KvWString SPScreenText(uint32_t entry, const KvWString& argument);
// The mission record of a file, by its bare name; null when the data manager has none.
const MissionFile* SPMissionOfFile(const KvString& file);
// The mission's picture in the box, or an empty box for no mission or one without a picture.
void SPShowMapShots(UIImageBox* box, const MissionFile* mission);
// Enables or disables the child of the container, when both are there.
void SPEnableIn(KvContainer* box, const char* name, bool on);
// Asks the server to lock the mission, with no game type.
void SPRequestMissionLock(const KvString& missionFile);
// The value a row holds, as a signed index; -1 for a row emptied.
int32_t SPRowValue(const KvComponent& row);
