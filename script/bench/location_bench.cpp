// The once-a-second location check of a mission of 100 location blocks over 4 companies of 40
// soldiers. The check must take at most 1 % of a 16 ms frame (160 us).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "testsupport/script/script_test_world.h"

namespace {

void BM_LocationCheck(benchmark::State& state) {
    ScrTestWorld world;
    // 4 companies of 2 platoons of 4 fire teams of 5, on a 40 m grid.
    int32_t id = 1;
    for (int32_t c = 0; c < 4; ++c) {
        MPCompanyRecord* company = world.AddCompany("Company");
        for (int32_t p = 0; p < 2; ++p) {
            MPPlatoonRecord* platoon = ScrTestWorld::AddPlatoon(company, "_Platoon");
            for (int32_t t = 0; t < 4; ++t) {
                std::vector<int32_t> members;
                for (int32_t m = 0; m < 5; ++m, ++id) {
                    members.push_back(id);
                    world.AddObject(id,
                                    KvVector3(static_cast<float>(id % 40), static_cast<float>(id / 40), 0));
                }
                ScrTestWorld::AddTeam(platoon, "_Team", members);
            }
        }
    }
    // Ten zones, boxes and spheres, none of which holds anybody, so every member is tested.
    for (int32_t z = 0; z < 10; ++z) {
        SetupFileZoneEntry zone;
        zone.mScriptId = 100 + z;
        zone.mType = z % 2;
        zone.mPos0 = KvVector3(500.0f + 10.0f * static_cast<float>(z), 500.0f, 0.0f);
        zone.mPos1 = zone.mPos0 + KvVector3(5, 5, 5);
        zone.mLvl = -1;
        world.Setup().mZones.Add(zone);
    }
    OruScriptMgr script;
    OruCompiledScriptWriter writer;
    const int32_t types[] = {4, 5, 16, 6};
    for (int32_t b = 0; b < 100; ++b) {
        writer.AddBlock(-1, types[b % 4],
                        {static_cast<uint32_t>(1 + b % 40), static_cast<uint32_t>(100 + b % 10), 0},
                        {{KvScriptMgr::kCode_Integer, 1}});
    }
    script.LoadCompiledScript(writer.Letters().c_str());
    for (int32_t s = 1; s <= 40; ++s) {
        script.GetObjectIds()[s] = s * 4;
    }
    // Script ids 1 to 40 also name units: every company, platoon and fire team address.
    for (int32_t s = 1; s <= 40; ++s) {
        const uint32_t c = static_cast<uint32_t>(s % 4);
        const uint32_t p = static_cast<uint32_t>(s % 2);
        const uint32_t t = static_cast<uint32_t>(s % 4);
        script.GetUnitAddresses()[s] = s % 3 == 0   ? (c << 24 | 0xFFFF00u)
                                       : s % 3 == 1 ? (c << 24 | p << 16 | 0xFF00u)
                                                    : (c << 24 | p << 16 | t << 8);
    }
    for (auto _ : state) {
        script.CheckLocationEvents();
        benchmark::DoNotOptimize(script.GetQueuedCount());
    }
}
BENCHMARK(BM_LocationCheck)->Unit(benchmark::kMicrosecond);

} // namespace
