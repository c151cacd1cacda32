#pragma once

// The drawables the renderer draws besides the geometry: the flat ones of the interface and the
// world-space ones of the effects.
#include "render/objects/color_mesh.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/line_list.h"
#include "render/objects/point_list.h"
#include "render/objects/scene_object.h"
#include "render/objects/sub_mesh.h"
