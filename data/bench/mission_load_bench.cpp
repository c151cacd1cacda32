// The cost of loading a large mission to engine depth, as a game start does: the parse of the
// file up to its "Editor" section and the build of the whole setup (units, zones, waypoints).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/mission/mission_file.h"
#include "foundation/files/file_data.h"
#include "platform/files/path.h"

namespace {

// A mission of 4 companies of 5 platoons of 5 teams whose actors, with one zone and one
// waypoint for every ten actors, fill up to about `entries` setup entries. The editor section
// is large too, to show that the engine depth never parses it.
std::string MissionBenchText(int entries) {
    const int companies = 4;
    const int platoons = 5;
    const int teams = 5;
    const int structure = companies + companies * platoons + companies * platoons * teams;
    const int actors = (entries - structure) * 10 / 12;
    const int actorsPerTeam = actors / (companies * platoons * teams);
    const int extras = actors / 10;
    std::ostringstream text;
    int id = 1;
    text << "<MissionFile>\n<VersionNumber>2.000000</VersionNumber>\n"
         << "<Shell><Environment>woodland_day.env</Environment><Name>Bench</Name><Coop>1</Coop></Shell>\n"
         << "<Engine><BriefingText>Hold.</BriefingText><Units>";
    for (int c = 0; c < companies; ++c) {
        text << "<Company VaskId = \"" << id++ << "\" Name = \"Company\" Allied = \"" << (c % 2) << "\">";
        for (int p = 0; p < platoons; ++p) {
            text << "<Platoon VaskId = \"" << id++ << "\" Name = \"Platoon\">";
            for (int t = 0; t < teams; ++t) {
                text << "<Team VaskId = \"" << id++ << "\" Name = \"Team\" Plan = \"7\">";
                for (int a = 0; a < actorsPerTeam; ++a) {
                    text << "<Actor VaskId = \"" << id++ << "\" ScriptId = \"3\" Name = \"Soldier\" "
                         << "File = \"rifleman.atr\" Kit = \"rifle.kit\" Pos = \"12.50;-3.25;1.00;\"/>";
                }
                text << "</Team>";
            }
            text << "</Platoon>";
        }
        text << "</Company>";
    }
    text << "</Units><ZoneList>";
    for (int z = 0; z < extras; ++z) {
        text << "<Zone VaskId = \"" << id++ << "\" Name = \"Zone\" Pos0 = \"0.00;0.00;0.00;\" "
             << "Pos1 = \"5.00;3.00;5.00;\" Insertion = \"1\"/>";
    }
    text << "</ZoneList><WaypointList>";
    const int firstWaypoint = id;
    for (int w = 0; w < extras; ++w) {
        // Each waypoint links back to the one before, the first to itself.
        const int link = w > 0 ? id - 1 : firstWaypoint;
        text << "<Waypoint VaskId = \"" << id++ << "\" Pos = \"1.00;0.00;1.00;\" Links = \"" << link
             << ";\"/>";
    }
    text << "</WaypointList></Engine>\n<Editor><NoteList>";
    for (int n = 0; n < extras * 5; ++n) {
        text << "<Note VaskId = \"" << id++ << "\" Text = \"A long note that only the editor shows.\"/>";
    }
    text << "</NoteList></Editor>\n</MissionFile>\n";
    return text.str();
}

// One mission file in a temporary folder, removed at exit.
class MissionBenchFile {
public:
    explicit MissionBenchFile(int entries) {
        char pattern[] = "/tmp/tess-mission-bench-XXXXXX";
        mRoot = mkdtemp(pattern);
        mPath = mRoot / "bench.mis";
        std::ofstream(mPath, std::ios::binary) << MissionBenchText(entries);
    }
    ~MissionBenchFile() {
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }
    int32_t Register(KvFileData& files) const {
        return files.RegisterPath(KvFileName(PlatGamePath(mPath.string()).c_str()));
    }

private:
    std::filesystem::path mRoot;
    std::filesystem::path mPath;
};

int32_t MissionBenchEntryCount(const SetupFile& setup) {
    return setup.mCompanies.GetCount() + setup.mPlatoons.GetCount() + setup.mTeams.GetCount() +
           setup.mActors.GetCount() + setup.mZones.GetCount() + setup.mWaypoints.GetCount();
}

void BM_MissionLoadEngine(benchmark::State& state) {
    const MissionBenchFile file(static_cast<int>(state.range(0)));
    KvFileData files;
    const int32_t id = file.Register(files);
    int32_t entries = 0;
    for (auto _ : state) {
        MissionFile mission;
        if (!mission.LoadEngine(id)) {
            state.SkipWithError("the mission did not load");
            break;
        }
        entries = MissionBenchEntryCount(*mission.mSetup);
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = entries;
}
BENCHMARK(BM_MissionLoadEngine)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
