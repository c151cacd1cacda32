// The scene cache as a start-up finds it beside a map: the two header words, then the three
// sections, read into the scene of a fixed two-room map (the one the seed was written from). A
// read that succeeds is written, read into a fresh scene of the same map and written again; the
// two writings must match. A refused read leaves no level and no transition line behind.
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "testsupport/world/synthetic_map.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/voxel_contents.h"
#include "world/scene/sim_map_loader.h"
#include "world/scene/sim_scene.h"

namespace {

// The map's rooms as the map load leaves them, waiting for their derived data.
struct FzCacheScene {
    FzCacheScene() {
        gKvSimLevelIdCounter = 0;
        mWorld.mLoadResult = true;
        TsDescribeSynthMap(Map(), mWorld);
        FzCheck(mLoader.LoadMapBytes(KvFileName("fuzz.map"), Bytes().data(), Bytes().size()),
                "the fixed map loads");
        for (KvSimRoom* room : gKvSimScene->mRooms) {
            room->BuildBounds();
        }
    }
    ~FzCacheScene() { KvSimScene::Destroy(); }

    static const TsSynthMap& Map() {
        static const TsSynthMap map = TsSyntheticRoomsMap(2);
        return map;
    }
    static const std::vector<uint8_t>& Bytes() {
        static const std::vector<uint8_t> bytes = TsSynthMapBytes(Map());
        return bytes;
    }

    TsFakeWorldInterface mWorld;
    KvSimMAPLoader mLoader;
};

bool FzReadCache(const uint8_t* data, size_t size) {
    KvBinaryReader in(data, size, "scene cache");
    in.ReadF32();
    in.ReadF32();
    return in.Ok() && gKvSimScene->Read(in, false);
}

// Rays from each room's middle along the axes, over the faces and voxels the cache gave: the
// face trees and the voxel walk alike must take whatever it holds.
void CastRaysThroughEveryRoom() {
    const KvVector3 directions[] = {{1, 0, 0},  {-1, 0, 0},         {0, 1, 0},
                                    {0, -1, 0}, {0.6f, 0.6f, 0.5f}, {0, 0, -1}};
    for (KvSimRoom* room : gKvSimScene->mRooms) {
        const KvVector3 middle = (room->mBounds.mMin + room->mBounds.mMax) * 0.5f;
        for (const KvVector3& direction : directions) {
            KvRayHitInfo hit;
            room->CastRay(KvRay(middle, direction), hit, 100.0f, nullptr, 0, 0, 0);
            room->CastRay(KvRay(middle, direction), hit, 100.0f, nullptr, kQueryCountHits, 0, 0);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    KvBinaryWriter first;
    {
        FzCacheScene scene;
        if (!FzReadCache(data, size)) {
            FzCheck(gKvSimScene->mTransitionLines.GetCount() == 0, "a refused cache leaves no line");
            for (const KvSimRoom* room : gKvSimScene->mRooms) {
                FzCheck(room->mLevels.GetCount() == 0 && room->mNeedsData == 1,
                        "a refused cache leaves every room waiting for the map's data");
            }
            return 0;
        }
        gKvSimScene->WriteCacheBytes(first);
        CastRaysThroughEveryRoom();
    }
    FzCacheScene again;
    FzCheck(FzReadCache(first.Data(), first.Size()), "a written cache reads back");
    KvBinaryWriter second;
    gKvSimScene->WriteCacheBytes(second);
    FzCheck(first.Bytes() == second.Bytes(), "a cache writes back to the same bytes");
    return 0;
}
