/*
 * Defines the shared sway rows, zero until something writes them.
 */
#include "effects/catalogue/sway_table.h"

KvFoliageWind SwayTable[kKvFoliageWindGroups] = {};
