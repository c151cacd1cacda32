// Parse throughput of a generated 5 MB mission-like file, by our parser and, for scale, by
// tinyxml2 on the same bytes. Compare the bytes_per_second columns.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <istream>
#include <streambuf>
#include <string>

#include "foundation/xml/xml_document.h"

namespace {

const std::string& MissionText() {
    static const std::string text = [] {
        std::string t = "<Mission version = \"3\" name = \"Night &amp; Fog\">\n";
        int actor = 0;
        while (t.size() < 5u * 1024 * 1024) {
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

// Reads a string in place, as the file registry's stream reads a mapped file.
class BenchMemoryBuf : public std::streambuf {
public:
    explicit BenchMemoryBuf(const std::string& text) {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

bool BenchParseOnce(const std::string& text) {
    BenchMemoryBuf buffer(text);
    std::istream in(&buffer);
    KvXMLDocument document;
    return document.Load(in);
}

void BM_KvXMLParse(benchmark::State& state) {
    const std::string& text = MissionText();
    // The first parse grows the tag pool to the file's size; the game pays that once per run.
    BenchParseOnce(text);
    for (auto _ : state) {
        const bool ok = BenchParseOnce(text);
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("parse failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_KvXMLParse)->Unit(benchmark::kMillisecond);

void BM_TinyXML2Parse(benchmark::State& state) {
    const std::string& text = MissionText();
    tinyxml2::XMLDocument document;
    for (auto _ : state) {
        const tinyxml2::XMLError error = document.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(error);
        if (error != tinyxml2::XML_SUCCESS) {
            state.SkipWithError("parse failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TinyXML2Parse)->Unit(benchmark::kMillisecond);

} // namespace
