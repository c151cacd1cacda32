#pragma once

#include "ai/ai_object.h"
#include "ai/ai_platoon.h"
#include "ai/ai_soldier.h"
#include "ai/ai_vehicle.h"
#include "framework/interfaces/ai_mgr_interface.h"
