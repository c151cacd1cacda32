/*
 * Stands in for the simulation until one is wired: the lookups here find nothing and the voxel
 * test is refused. The global pointer starts at the one static instance, which Instance() also
 * returns. The callback getters hand out real functions, never null, so a caller can call the
 * result directly. The room reader and writer work as a pair, each handling one string per room.
 */
#include "framework/interfaces/simulation_mgr_interface.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {
OruDefaultSimulationMgr sDefaultSimulationMgr;

float DefaultSimOcclusion(const KvVector3&) {
    return 0.0f;
}

// On false the point, normal and distance keep what the caller had in them.
bool DefaultSimRoomRay(KvSimRoom*, const KvVector3&, const KvVector3&, KvVector3&, KvVector3&, float&) {
    return false;
}

// Without a scene no name finds a room; the stream keeps its form all the same.
bool DefaultSimRoomReader(KvBinaryReader& in, KvSimRoom*& room) {
    KvString name;
    // Read only to move the stream past the name, so that the next field is read from its right
    // place.
    ReadKvString(in, name);
    room = nullptr;
    // True comes with a null room, so success does not mean that a room was found.
    return true;
}

bool DefaultSimRoomWriter(KvBinaryWriter& out, const KvSimRoom*) {
    // A name is written whatever the room, because the reader takes one from the stream each time.
    WriteKvString(out, KvString(""));
    return true;
}
} // namespace

IOruSimulationMgr::OcclusionFunction OruDefaultSimulationMgr::GetCameraOcclusionCallback() const {
    return &DefaultSimOcclusion;
}

IOruSimulationMgr::RoomRayFunction OruDefaultSimulationMgr::GetRayCallback() const {
    return &DefaultSimRoomRay;
}

IOruSimulationMgr::RoomReaderFunction OruDefaultSimulationMgr::GetRoomReaderCallback() const {
    return &DefaultSimRoomReader;
}

IOruSimulationMgr::RoomWriterFunction OruDefaultSimulationMgr::GetRoomWriterCallback() const {
    return &DefaultSimRoomWriter;
}

IOruSimulationMgr* gIOruSimulationMgr = &sDefaultSimulationMgr;

OruDefaultSimulationMgr& OruDefaultSimulationMgr::Instance() {
    return sDefaultSimulationMgr;
}

IOruRulesSoldier* OruDefaultSimulationMgr::GetSimHumanOrVehicle(int32_t objectId) const {
    (void)objectId;
    return nullptr;
}

// The company index is left unwritten, so only a non-null result could give it meaning.
IOruRulesVehicle* OruDefaultSimulationMgr::GetVehicle(int32_t objectId, int32_t* company) const {
    (void)objectId;
    (void)company;
    return nullptr;
}

bool OruDefaultSimulationMgr::GetObjectOwner(int32_t objectId, int8_t* owner) const {
    (void)objectId;
    (void)owner;
    return false;
}

bool OruDefaultSimulationMgr::IsPlayerControlled(int32_t objectId, int8_t* player) const {
    (void)objectId;
    (void)player;
    return false;
}

bool OruDefaultSimulationMgr::SetVoxelTest(float indoorStart, float indoorStep, float outdoorStart,
                                           float outdoorStep, int32_t increments, int32_t lineChecks,
                                           bool writeCache) {
    (void)indoorStart;
    (void)indoorStep;
    (void)outdoorStart;
    (void)outdoorStep;
    (void)increments;
    (void)lineChecks;
    (void)writeCache;
    return false;
}
