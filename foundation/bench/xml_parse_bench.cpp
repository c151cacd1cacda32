// Parse throughput of a generated mission-like file, by our parser and, for scale, by pugixml
// and tinyxml2 on the same bytes. Warm runs parse the file again and again in one process; cold
// runs parse it once in a fresh child process, as the game's first load does. Compare the
// bytes_per_second columns within one run: the machine may be shared.
//
// glibc hands freed memory back to the system (it trims the top of the heap and unmaps large
// chunks) and the next parse takes it again one page fault at a time. Where faults are dear that
// swamps the parse and lands on whichever parser happens to free the larger blocks, so every
// parser here runs with it switched off the same way: one mallopt before the first allocation of
// the benchmarks, inherited by the cold children, puts every chunk in the heap and never trims it.
//
// Counters: file_MB is the input; kept_MB what the parser still holds once its document is gone
// (bytes in use by malloc after minus before, mallinfo2), kept_per_file the same as a share of the
// file; touched_MB the memory the parse made resident (cold only: with nothing handed back, that
// is every page it wrote to, the part of a cold parse that costs most); child_cpu_ms the CPU time
// of the cold parse in its child (user and system, page faults included), which a loaded machine
// disturbs less than the wall time the Time column shows.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/files/mapped_file.h"
#include "foundation/xml/xml_document.h"

namespace {

void KeepFreedPagesInTheHeap() {
    // 32 MiB is the largest mmap threshold glibc accepts; the file is far smaller.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

const std::string& MissionText() {
    static const std::string text = [] {
        KeepFreedPagesInTheHeap();
        std::string t;
        // Made at its final size, so no freed growth steps lie in the heap the parsers share.
        t.reserve(4500u * 1000);
        t = "<Mission version = \"3\" name = \"Night &amp; Fog\">\n";
        int actor = 0;
        while (t.size() < 4400u * 1000) {
            const std::string n = std::to_string(actor++);
            t += "\t<Actor name = \"soldier_" + n + "\" kit = \"rifle_scoped.kit\" team = \"" + n + "\">\n";
            t += "\t\t<Position>1.00;2.50;-3.00;</Position>\n";
            t += "\t\t<Alive>TRUE</Alive>\n";
            t += "\t\t<Description>Leads the second fire team &lt;Bravo&gt; up the ridge</Description>\n";
            t += "\t\t<!-- waypoints -->\n";
            t += "\t\t<Orders>\n\t\t\t<Move x = \"12.5\" y = \"-4.25\" z = \"0.0\"/>\n";
            t += "\t\t\t<Hold seconds = \"30\"/>\n\t\t</Orders>\n";
            t += "\t</Actor>\n";
        }
        t += "</Mission>\n";
        return t;
    }();
    return text;
}

// Over the same kind of stream as the file registry hands out for a mapped file.
bool KvParseOnce(const std::string& text) {
    KvViewInputStream in(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    KvXMLDocument document;
    return document.Load(in) && document.GetRootIfNamed("Mission");
}

bool PugiParseOnce(const std::string& text) {
    pugi::xml_document document;
    return document.load_buffer(text.data(), text.size()) && document.child("Mission");
}

bool TinyParseOnce(const std::string& text) {
    tinyxml2::XMLDocument document;
    return document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS &&
           document.FirstChildElement("Mission");
}

double BytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

long ResidentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

void SetMemoryCounters(benchmark::State& state, double fileBytes, double kept) {
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["kept_MB"] = kept / 1e6;
    state.counters["kept_per_file"] = kept / fileBytes;
}

template <bool (*Parse)(const std::string&)> void BM_Warm(benchmark::State& state) {
    const std::string& text = MissionText();
    const double before = BytesInUse();
    Parse(text);
    for (auto _ : state) {
        const bool ok = Parse(text);
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("parse failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    SetMemoryCounters(state, static_cast<double>(text.size()), BytesInUse() - before);
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct ColdResult {
    double seconds;
    double cpuSeconds;
    double kept;
    long touched;
    int ok;
};

// One parse in a forked child, whose heap is the parent's as it stood before any parse.
template <bool (*Parse)(const std::string&)> bool ColdParse(const std::string& text, ColdResult& result) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return false;
    }
    if (child == 0) {
        close(pipeEnds[0]);
        ColdResult own{};
        const long residentBefore = ResidentBytes();
        const double inUseBefore = BytesInUse();
        const double cpuStart = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        own.ok = Parse(text) ? 1 : 0;
        own.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        own.cpuSeconds = CpuSeconds() - cpuStart;
        own.kept = BytesInUse() - inUseBefore;
        own.touched = ResidentBytes() - residentBefore;
        const ssize_t written = write(pipeEnds[1], &own, sizeof own);
        _exit(written == static_cast<ssize_t>(sizeof own) ? 0 : 1);
    }
    close(pipeEnds[1]);
    const ssize_t got = read(pipeEnds[0], &result, sizeof result);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == static_cast<ssize_t>(sizeof result) && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           result.ok;
}

template <bool (*Parse)(const std::string&)> void BM_Cold(benchmark::State& state) {
    const std::string& text = MissionText();
    double keptSum = 0;
    double touchedSum = 0;
    double cpuSum = 0;
    for (auto _ : state) {
        ColdResult result{};
        if (!ColdParse<Parse>(text, result)) {
            state.SkipWithError("parse failed");
            break;
        }
        state.SetIterationTime(result.seconds);
        keptSum += result.kept;
        cpuSum += result.cpuSeconds;
        touchedSum += static_cast<double>(result.touched);
    }
    const double runs = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    SetMemoryCounters(state, static_cast<double>(text.size()), keptSum / runs);
    state.counters["touched_MB"] = touchedSum / runs / 1e6;
    state.counters["child_cpu_ms"] = cpuSum / runs * 1e3;
}

// The cold runs come first: a child inherits the parent's tag pool and heap, so they must run
// before any warm parse has grown them.
BENCHMARK(BM_Cold<KvParseOnce>)
    ->Name("BM_XMLCold/Kv")
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cold<PugiParseOnce>)
    ->Name("BM_XMLCold/pugixml")
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cold<TinyParseOnce>)
    ->Name("BM_XMLCold/tinyxml2")
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Warm<KvParseOnce>)->Name("BM_XMLWarm/Kv")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Warm<PugiParseOnce>)->Name("BM_XMLWarm/pugixml")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Warm<TinyParseOnce>)->Name("BM_XMLWarm/tinyxml2")->Unit(benchmark::kMillisecond);

} // namespace
