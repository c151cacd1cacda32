#pragma once

#include <cstdint>

#include "framework/framework_ids.h"

// Class id of the state manager (part of the save format).
inline constexpr uint16_t kClassId_KvGameStateMgr = 24;
