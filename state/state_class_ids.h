#pragma once

#include <cstdint>

// Class ids of the game-state classes: part of the save and network formats.
inline constexpr uint16_t kClassId_KvGameRulesMgr = 25;
inline constexpr uint16_t kClassId_KvGameInfo = 46;
inline constexpr uint16_t kClassId_KvPlayerInfo = 48;
inline constexpr uint16_t kClassId_KvSlotRecord = 53;
inline constexpr uint16_t kClassId_MPFireTeamInfo = 75;
inline constexpr uint16_t kClassId_OruGameInfo = 161;
inline constexpr uint16_t kClassId_OruPlayerInfo = 162;
