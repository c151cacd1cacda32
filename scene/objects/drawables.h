#pragma once

// The drawables the renderer draws besides the geometry: the flat ones of the interface and the
// world-space ones of the effects.
#include "scene/objects/color_mesh.h"
#include "scene/objects/effect_mesh.h"
#include "scene/objects/line_list.h"
#include "scene/objects/point_list.h"
#include "scene/objects/scene_object.h"
#include "scene/objects/sub_mesh.h"
