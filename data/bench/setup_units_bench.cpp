// The cost of a mission's unit tree of a given size: reading it from XML, writing it back (the
// writer finds each listed child through an index built once per write, so ten times the entries
// should cost about ten times the time), and one look-up of the last actor.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "data/mission/setup_file.h"
#include "foundation/xml/xml_document.h"

namespace {

// 4 companies of 5 platoons of 5 teams; the actors and vehicles fill up to `entries`.
std::string SetupBenchUnits(int entries) {
    // The fixed part of the tree is 4 companies, 20 platoons and 100 teams, 124 entries, plus 4
    // times 19 = 76 vehicles: 200 in all.
    const int companies = 4;
    const int platoons = 5;
    const int teams = 5;
    const int structure = companies + companies * platoons + companies * platoons * teams;
    const int vehiclesPerCompany = 19;
    // The rest is shared out evenly among the 100 teams. For 1000 entries that is (1000 - 124 -
    // 76) / 100 = 8 actors a team, and 800 + 200 gives exactly 1000 again. The division rounds
    // down, so a size that is not a multiple of 100 yields a slightly smaller tree, and one below
    // 300 yields no actors.
    const int actorsPerTeam =
        (entries - structure - companies * vehiclesPerCompany) / (companies * platoons * teams);
    std::ostringstream text;
    // One counter numbers all kinds of entries in document order, so no id occurs twice: the first
    // company is 1, its first platoon 2, that platoon's first team 3.
    int id = 1;
    text << "<Engine><Units>";
    for (int c = 0; c < companies; ++c) {
        text << "<Company VaskId = \"" << id++ << "\" Name = \"Company\">";
        for (int p = 0; p < platoons; ++p) {
            text << "<Platoon VaskId = \"" << id++ << "\" Name = \"Platoon\">";
            for (int t = 0; t < teams; ++t) {
                text << "<Team VaskId = \"" << id++ << "\" Name = \"Team\" Plan = \"7\">";
                for (int a = 0; a < actorsPerTeam; ++a) {
                    text << "<Actor VaskId = \"" << id++ << "\" ScriptId = \"3\" Name = \"Soldier\" "
                         << "File = \"rifleman.atr\" Kit = \"rifle.kit\" Pos = \"12.50;-3.25;1.00;\" Lvl = "
                            "\"1\" "
                         << "Facing = \"1.57\" Owner = \"2\"/>";
                }
                text << "</Team>";
            }
            text << "</Platoon>";
        }
        // Vehicles are direct children of the company, written after its platoons.
        for (int v = 0; v < vehiclesPerCompany; ++v) {
            text << "<Vehicle VaskId = \"" << id++ << "\" File = \"truck.vcl\" Pos = \"1;2;3;\"/>";
        }
        text << "</Company>";
    }
    text << "</Units></Engine>";
    return text.str();
}

void SetupBenchRead(SetupFile& setup, const std::string& text) {
    KvXMLDocument document;
    std::istringstream in(text);
    document.Load(in);
    // The root is "Engine" and its first child has to be "Units", so SetupBenchUnits must not put
    // another element in front.
    setup.ReadUnits(*document.GetRoot()->mFirstChild);
}

int32_t SetupBenchEntryCount(const SetupFile& setup) {
    return setup.mCompanies.GetCount() + setup.mPlatoons.GetCount() + setup.mTeams.GetCount() +
           setup.mActors.GetCount() + setup.mVehicles.GetCount();
}

// The timed part covers parsing the text as well as building the setup. BM_SetupParseOnly runs at
// the same sizes, so the difference between the two is the cost of the build.
void BM_SetupReadUnits(benchmark::State& state) {
    const std::string text = SetupBenchUnits(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SetupFile setup;
        SetupBenchRead(setup, text);
        benchmark::DoNotOptimize(setup.mActors.GetCount());
    }
    // The setups of the loop are gone by now, so one more is read, untimed, to count its entries.
    SetupFile setup;
    SetupBenchRead(setup, text);
    state.counters["entries"] = SetupBenchEntryCount(setup);
}
BENCHMARK(BM_SetupReadUnits)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_SetupWriteUnits(benchmark::State& state) {
    SetupFile setup;
    // Read once before the loop, so only the writing is timed.
    SetupBenchRead(setup, SetupBenchUnits(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // A new document for each pass, so that each write starts from an empty root.
        KvXMLDocument document("Engine");
        setup.WriteEngineSections(*document.GetRoot());
        benchmark::DoNotOptimize(document.GetRoot()->mFirstChild);
    }
    state.counters["entries"] = SetupBenchEntryCount(setup);
}
BENCHMARK(BM_SetupWriteUnits)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_SetupFindLastActor(benchmark::State& state) {
    SetupFile setup;
    SetupBenchRead(setup, SetupBenchUnits(static_cast<int>(state.range(0))));
    // The last actor is the one a search from the front of the list reaches last. The index needs
    // at least one actor, so the sizes must be 300 or more.
    const int32_t last = setup.mActors[setup.mActors.GetCount() - 1].mVaskId;
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup.FindActor(last));
    }
    state.counters["entries"] = SetupBenchEntryCount(setup);
}
BENCHMARK(BM_SetupFindLastActor)->Arg(1000)->Arg(5000);

} // namespace

namespace {
void BM_SetupParseOnly(benchmark::State& state) {
    const std::string text = SetupBenchUnits(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The document and the stream are made inside the loop, as SetupBenchRead does, to keep
        // the two measurements comparable.
        KvXMLDocument document;
        std::istringstream in(text);
        document.Load(in);
        benchmark::DoNotOptimize(document.GetRoot());
    }
}
BENCHMARK(BM_SetupParseOnly)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
} // namespace
