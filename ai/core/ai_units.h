#pragma once

#include "ai/core/ai_object.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_platoon.h"
#include "ai/vehicle/ai_vehicle.h"
#include "framework/interfaces/ai_mgr_interface.h"
