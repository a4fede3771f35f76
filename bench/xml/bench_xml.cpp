// Parsing and writing a document of about 10 MB, shaped like a project file
// with long per-frame transformation lists.

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "xml/spirit/spirit.h"

namespace {

// Builds the tree through the element interface and returns its text.
const std::string& ten_megabytes()
{
    static const std::string text = [] {
        xml::spirit doc;
        doc.create("project");
        const xml::node_id root = doc.root_id();
        doc.set_attribute(root, "version", "1");
        std::size_t estimate = 0;
        for (int s = 0; estimate < 10u * 1024 * 1024; ++s) {
            const xml::node_id segment = doc.append_child(root, "segment");
            doc.set_attribute(segment, "name", "segment \"" + std::to_string(s) + "\" & <mask>");
            doc.set_attribute(segment, "key", std::to_string(s * 7));
            const xml::node_id frames = doc.append_child(segment, "frames");
            for (int f = 0; f < 500; ++f) {
                const xml::node_id frame = doc.append_child(frames, "frame");
                doc.set_attribute(frame, "n", std::to_string(f));
                doc.set_attribute(frame, "tx", std::to_string(f * 0.125));
                doc.set_attribute(frame, "ty", std::to_string(-f * 0.5));
                doc.set_attribute(frame, "a", "1.000244140625");
                doc.set_attribute(frame, "d", "0.999755859375");
                estimate += 90;
            }
        }
        std::ostringstream out;
        doc.write(out);
        return out.str();
    }();
    return text;
}

void BM_Parse10MB(benchmark::State& state)
{
    const std::string& text = ten_megabytes();
    for (auto _ : state) {
        xml::spirit doc;
        doc.parse(text);
        benchmark::DoNotOptimize(doc.root_id());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Parse10MB)->Unit(benchmark::kMillisecond);

void BM_Write10MB(benchmark::State& state)
{
    xml::spirit doc;
    doc.parse(ten_megabytes());
    std::size_t size = 0;
    for (auto _ : state) {
        std::ostringstream out;
        doc.write(out);
        size = out.str().size();
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Write10MB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
