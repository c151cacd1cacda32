// The simulation manager's block of a saved game.
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/sim_mini_map.h"
#include "simulation/simulation_mgr.h"
#include "world/scene/sim_scene.h"

namespace {

// A point takes 12 bytes, x first; SaveReadPoint has to mirror this.
void SaveWritePoint(KvBinaryWriter& out, const KvVector3& p) {
    out.WriteF32(p.x);
    out.WriteF32(p.y);
    out.WriteF32(p.z);
}

// Each coordinate gets its own statement because C++ leaves the evaluation order of constructor
// arguments open; reads placed inside the call could swap x, y and z.
KvVector3 SaveReadPoint(KvBinaryReader& in) {
    const float x = in.ReadF32();
    const float y = in.ReadF32();
    const float z = in.ReadF32();
    return KvVector3(x, y, z);
}

} // namespace

// Nothing in this class's part marks where a field begins, so Read must take the fields in the
// same order and widths; change both together.
void OruSimulationMgr::Write(KvBinaryWriter& out) const {
    KvSimulationMgr::Write(out);
    out.WriteU16(mControllerCount);
    // Written whatever the counter: a reader that skipped it at 0 would misread the rest.
    if (mAwarenessMgr) {
        mAwarenessMgr->Write(out);
    } else {
        out.WriteU8(0);
    }
    out.WriteU8(mMessage21Enabled);
    out.WriteU32(static_cast<uint32_t>(mPlacedMarkers.size()));
    for (const PlacedMarker& marker : mPlacedMarkers) {
        out.WriteU32(marker.mValue);
        SaveWritePoint(out, marker.mPoint);
        // Rooms are saved by id and mUnsaved is left out: 4 bytes of value, 12 of point and 2 of
        // room id make an 18-byte record.
        out.WriteU16(marker.mRoom ? marker.mRoom->mId : kNoRoomId);
    }
    out.WriteU32(static_cast<uint32_t>(mMarkedPositions.size()));
    for (const KvVector3& position : mMarkedPositions) {
        SaveWritePoint(out, position);
    }
    if (mMiniMap) {
        mMiniMap->Write(out);
    } else {
        SimMiniMap::WriteDefault(out);
    }
}

// This class's fields go into locals and reach the members only if the reader is still good at the
// end, so a short block leaves them unchanged. The base class's part is read before that check.
void OruSimulationMgr::Read(KvBinaryReader& in) {
    KvSimulationMgr::Read(in);
    const uint16_t counter = in.ReadU16();
    AwarenessMgr::SavedLists awareness;
    AwarenessMgr::Read(in, awareness);
    const uint8_t message21 = in.ReadU8();

    const uint32_t markerCount = in.ReadU32();
    std::vector<PlacedMarker> markers;
    // The count is checked before the resize, so a damaged one does not lead to a huge allocation.
    if (in.CheckCount(markerCount, kMarkerRecordSize, kMaxSavedRecords)) {
        markers.resize(markerCount);
        for (uint32_t i = 0; i < markerCount; ++i) {
            // The unsaved word stays what this manager's entry held.
            if (i < mPlacedMarkers.size()) {
                markers[i].mUnsaved = mPlacedMarkers[i].mUnsaved;
            }
            markers[i].mValue = in.ReadU32();
            markers[i].mPoint = SaveReadPoint(in);
            const uint16_t roomId = in.ReadU16();
            // An id that finds no room, or a load without a scene, gives a null room and does not
            // fail the reader.
            markers[i].mRoom =
                roomId != kNoRoomId && gKvSimScene ? gKvSimScene->FindRoomById(roomId) : nullptr;
        }
    }

    const uint32_t positionCount = in.ReadU32();
    std::vector<KvVector3> positions;
    if (in.CheckCount(positionCount, kPositionRecordSize, kMaxSavedRecords)) {
        positions.reserve(positionCount);
        for (uint32_t i = 0; i < positionCount; ++i) {
            positions.push_back(SaveReadPoint(in));
        }
    }

    const SimMiniMap::Saved miniMap = SimMiniMap::ReadSaved(in);
    if (!in.Ok()) {
        return;
    }
    mControllerCount = counter;
    mMessage21Enabled = message21;
    mPlacedMarkers = std::move(markers);
    mMarkedPositions = std::move(positions);
    // Without a mini map the saved values have still been consumed, and are dropped here.
    if (mMiniMap) {
        mMiniMap->ApplySaved(miniMap);
    }
    if (mAwarenessMgr) {
        // The saved game's records replace ours, and its doors may stand otherwise.
        mAwarenessMgr->ApplySaved(awareness);
        mAwarenessMgr->OnSavedGameLoaded();
    }
}
