/*
 * Times rays through each room of the loaded scene at a series of voxel sizes and leaves the room
 * built with the size that was fastest for it. Settings are checked first; then come one timing
 * pass per size and a last pass that rebuilds the rooms and writes the report. Portal cells are
 * cleared and controllers unlinked before a partition is replaced, and the controllers are linked
 * again after it. The two global voxel sizes carry the chosen size into the partition code, so a
 * run changes them.
 */
#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "platform/files/atomic_file.h"
#include "simulation/mission/portal_attachment.h"
#include "simulation/simulation_mgr.h"
#include "world/rooms/partition_group.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr const char* kVoxelReportFile = "voxeltest.txt";
// Turns the sum of kVoxelTimings timings into their mean, so the two constants must change
// together.
constexpr float kVoxelThird = 0.33333334f;
constexpr int32_t kVoxelTimings = 3;

struct VoxelRoomBest {
    float mSize = 0.0f;
    // Starts at the largest float so that an ordinary average beats it; without increments it
    // stays and is what the report prints.
    float mMilliseconds = FLT_MAX;
};

void VoxelResetPortalLinks(KvSimScene& scene) {
    for (KvSimPortal* portal : scene.mPortals) {
        portal->ClearCells();
    }
}

// A room's partition made anew with the size of its kind; the old partition's bounds are the
// room's own, before an outdoor room stretched them up and down.
void VoxelRebuildRoom(KvSimRoom& room, float indoor, float outdoor) {
    const bool outdoorRoom = room.IsOutdoor();
    // Copied before the partition is replaced, since FillPartition needs these bounds afterwards.
    // A room without a partition falls back on mBounds.
    const KvBoundingBox bounds = room.mPartition ? room.mPartition->GetSetupBounds() : room.mBounds;
    if (outdoorRoom) {
        gKvOutdoorVoxelSize = outdoor;
        room.CreateOutdoorPartition();
    } else {
        gKvIndoorVoxelSize = indoor;
        room.CreateIndoorPartition();
    }
    if (!room.FillPartition(bounds)) {
        KvLog("OruSimulationMgr::RunVoxelPerformanceTest: a face of room ", room.GetSourceName(),
              " lies outside its voxels");
    }
}

// The sizes change by equal steps, so checking the first and the last covers those between. Start
// 1, step -0.5 and 3 increments end at 1 - 0.5 * 2 = 0 and are refused; NaN and infinity fail
// isfinite.
bool VoxelSizesUsable(float start, float step, int32_t increments) {
    const float last = start + step * static_cast<float>(increments > 0 ? increments - 1 : 0);
    return std::isfinite(start) && std::isfinite(last) && start > 0.0f && last > 0.0f;
}

} // namespace

void OruSimulationMgr::UnlinkAllControllers() {
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        c->UnlinkFromVoxels();
    }
}

void OruSimulationMgr::RelinkAllControllers() {
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        if (!c->IsDynamic()) {
            continue;
        }
        c->RelinkToVoxels();
        if (c->IsDoor() || c->IsGlass()) {
            // Linked again from its new voxels, so it must not stay in its portals twice.
            c->DetachFromPortals();
            AttachToNearbyPortals(*c);
        }
    }
}

// False means a refusal, which comes before the first rebuild, so the rooms and the global sizes
// are then unchanged.
bool OruSimulationMgr::RunVoxelPerformanceTest() {
    const VoxelTest& test = mVoxelTest;
    if (!gKvSimScene) {
        KvLog("OruSimulationMgr::RunVoxelPerformanceTest: no map is loaded");
        return false;
    }
    if (!VoxelSizesUsable(test.mIndoorStart, test.mIndoorStep, test.mIncrements) ||
        !VoxelSizesUsable(test.mOutdoorStart, test.mOutdoorStep, test.mIncrements)) {
        KvLog("OruSimulationMgr::RunVoxelPerformanceTest: voxel sizes must stay above 0, test not run");
        return false;
    }
    if (test.mIncrements < 0 || test.mIncrements > kVoxelTestMaxIncrements || test.mLineChecks < 1 ||
        test.mLineChecks > kVoxelTestMaxLineChecks) {
        KvLog("OruSimulationMgr::RunVoxelPerformanceTest: ", test.mIncrements, " increments or ",
              test.mLineChecks, " line checks out of range, test not run");
        return false;
    }
    KvSimScene& scene = *gKvSimScene;
    const int32_t rooms = scene.mRooms.GetCount();
    // Without a single timing a room keeps the starting size of its kind.
    std::vector<VoxelRoomBest> best(static_cast<size_t>(rooms));
    for (int32_t i = 0; i < rooms; ++i) {
        best[static_cast<size_t>(i)].mSize =
            scene.mRooms[i]->IsOutdoor() ? test.mOutdoorStart : test.mIndoorStart;
    }
    float indoor = test.mIndoorStart;
    float outdoor = test.mOutdoorStart;
    const float increments = static_cast<float>(test.mIncrements);
    for (int32_t k = 0; static_cast<float>(k) < increments; ++k) {
        for (int32_t i = 0; i < rooms; ++i) {
            KvSimRoom& room = *scene.mRooms[i];
            VoxelResetPortalLinks(scene);
            UnlinkAllControllers();
            VoxelRebuildRoom(room, indoor, outdoor);
            RelinkAllControllers();
            float sum = 0.0f;
            for (int32_t t = 0; t < kVoxelTimings; ++t) {
                double milliseconds = 0.0;
                room.MeasureRayCost(test.mLineChecks, milliseconds);
                sum += static_cast<float>(milliseconds);
            }
            const float average = sum * kVoxelThird;
            VoxelRoomBest& record = best[static_cast<size_t>(i)];
            // Strictly less, so on a tie the size tried earlier stays: averages of 4, 2 and 2 for
            // sizes 1, 2 and 3 keep size 2.
            if (average < record.mMilliseconds) {
                record = {room.IsOutdoor() ? outdoor : indoor, average};
            }
        }
        indoor += test.mIndoorStep;
        outdoor += test.mOutdoorStep;
    }
    // Cleared once here and not inside the loop below, so the cells listed for one rebuilt room
    // are still there when the next room is built.
    VoxelResetPortalLinks(scene);

    std::ostringstream report;
    report << "Voxel Performance Test\n";
    report << "# Increments: " << increments << ", # Line Checks: " << static_cast<float>(test.mLineChecks)
           << "\n";
    report << "Starting indoor voxel size: " << test.mIndoorStart << ", increment: " << test.mIndoorStep
           << "\n";
    report << "Starting outdoor voxel size: " << test.mOutdoorStart << ", increment: " << test.mOutdoorStep
           << "\n";
    report << "\n";
    for (int32_t i = 0; i < rooms; ++i) {
        KvSimRoom& room = *scene.mRooms[i];
        const VoxelRoomBest& record = best[static_cast<size_t>(i)];
        UnlinkAllControllers();
        // The best size goes in twice because only the argument for the room's kind is read. The
        // globals end with the best size of the last room of each kind.
        VoxelRebuildRoom(room, record.mSize, record.mSize);
        RelinkAllControllers();
        // The local keeps the string alive while Chars() is in use; a null char pointer must not
        // be streamed.
        const KvString name = room.GetSourceName();
        report << "Room: " << (name.Chars() ? name.Chars() : "") << ", best voxel size: " << record.mSize
               << " meters"
               << ", best time: " << record.mMilliseconds << " milliseconds.\n";
    }
    const std::string text = report.str();
    // A failed write is only logged: the rooms already have their new sizes, so the run still
    // returns true.
    if (!PlatWriteFileAtomically(kVoxelReportFile, text.data(), text.size())) {
        KvLog("OruSimulationMgr::RunVoxelPerformanceTest: ", kVoxelReportFile, " could not be written");
    }
    return true;
}
