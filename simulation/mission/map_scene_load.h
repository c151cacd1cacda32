#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

class KvBinaryReader;
class KvCollisionModel;
class KvGeometryObject;
class KvMapRoomGeometry;

// The simulation's reader of the collision section a map's or model's geometry carries after its
// body: the record it makes is kept by KvMapRoomRecords under the handle returned (0 for none).
uint32_t ReadMapModelExtension(KvBinaryReader& in, const KvString& name, uint32_t version,
                               KvGeometryObject* geometry);

// The polygon model of a model's collision record, made the first time an object asks and kept
// with the record.
KvCollisionModel* MapModelCollisionModel(KvMapRoomGeometry& record);

// The map load step of a new map: reads the map at the full path and builds its simulation scene.
// False when the map could not be loaded; the simulation is then not ready.
bool LoadMapScene(const KvString& path);
