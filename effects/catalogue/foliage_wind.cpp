/*
 * Defines the shared wind table, zero from program start.
 */
#include "effects/catalogue/foliage_wind.h"

KvFoliageWind gKvFoliageWindTable[kKvFoliageWindGroups] = {};
