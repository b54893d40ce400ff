// The video ad document reader on a 20 KB inline document (impressions,
// errors, a linear creative with tracking events, clicks and media files,
// some of them of unsupported types), against expat reading the same bytes
// with no handler installed: the ratio is what our table building costs on
// top of the XML reading itself. Beside it, expat with empty handlers, and
// that pass plus building the same table from rows already cut out: the
// floor of any reader that returns this table. The table alone (its nodes
// and texts made and dropped, no XML) shows what of that floor is the
// table's type.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/SideBySide.h"
#include "cloud/ads/HVTVastParser.h"

namespace {

const std::string& document() {
    static const std::string text = [] {
        std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VAST version=\"3.0\"><Ad id=\"bench\"><InLine>"
                        "<AdSystem>tessel</AdSystem><AdTitle>Twenty kilobytes</AdTitle>\n";
        for (int i = 0; i < 20; ++i)
            d += "<Impression><![CDATA[https://track.test/impression?ad=bench&n=" + std::to_string(i) +
                 "]]></Impression>\n<Error>https://track.test/error?code=[ERRORCODE]&amp;n=" + std::to_string(i) +
                 "</Error>\n";
        d += "<Creatives><Creative id=\"c1\"><Linear><Duration>00:00:30</Duration><TrackingEvents>\n";
        const char* events[] = {"start", "firstQuartile", "midpoint", "thirdQuartile", "complete", "skip"};
        int n = 0;
        while (d.size() < 17000) {
            d += std::string("  <Tracking event=\"") + events[n % 6] + "\">\n    https://track.test/" + events[n % 6] +
                 "?ad=bench&amp;n=" + std::to_string(n) + "\n  </Tracking>\n";
            ++n;
        }
        d += "</TrackingEvents><VideoClicks><ClickThrough>https://landing.test/</ClickThrough>"
             "<ClickTracking>https://track.test/click</ClickTracking></VideoClicks><MediaFiles>\n";
        const char* types[] = {"video/webm", "video/mp4", "video/3gpp", "video/quicktime"};
        for (int i = 0; d.size() < 20480 - 60; ++i)
            d += std::string("<MediaFile delivery=\"progressive\" type=\"") + types[i % 4] +
                 "\" width=\"1280\" height=\"720\">https://media.test/video-" + std::to_string(i) + ".bin</MediaFile>\n";
        d += "</MediaFiles></Linear></Creative></Creatives></InLine></Ad></VAST>\n";
        return d;
    }();
    return text;
}

void BM_Vast_Ours(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        qcs::ads::VastTable table = qcs::ads::HVTVastParser(text).parse();
        benchmark::DoNotOptimize(table);
        if (table.count("MediaFile") == 0) state.SkipWithError("no media file read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

// One pass of expat over the text, with empty element and text handlers or
// with none; false when it refuses the text.
bool expatPass(const std::string& text, bool handlers) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (handlers) {
        XML_SetElementHandler(
            parser, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
    }
    const int status = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
    XML_ParserFree(parser);
    return status == XML_STATUS_OK;
}

void BM_Vast_Expat(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state)
        if (!expatPass(text, false)) state.SkipWithError("expat refused the document");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Expat with empty element and text handlers: what any reader built on its
// callbacks pays before doing anything with them.
void BM_Vast_ExpatEmptyHandlers(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state)
        if (!expatPass(text, true)) state.SkipWithError("expat refused the document");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// The floor of any reader that returns this table: the same expat pass, plus
// the table built from its rows already cut out (each row is a tree node and,
// past the short-string size, a text of its own) and dropped, as ours is.
void BM_Vast_ExpatAndTable(benchmark::State& state) {
    const std::string& text = document();
    const qcs::ads::VastTable made = qcs::ads::HVTVastParser(text).parse();
    const std::vector<std::pair<std::string, std::string>> rows(made.begin(), made.end());
    for (auto _ : state) {
        if (!expatPass(text, true)) state.SkipWithError("expat refused the document");
        qcs::ads::VastTable table;
        for (const auto& [key, value] : rows) table.emplace_hint(table.end(), key, value);
        benchmark::DoNotOptimize(table);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["rows"] = static_cast<double>(rows.size());
}

// The table alone: the rows of the same document put into a table and
// dropped, as the reader's callers get and drop it.
void BM_Vast_TableOnly(benchmark::State& state) {
    const std::string& text = document();
    const qcs::ads::VastTable made = qcs::ads::HVTVastParser(text).parse();
    const std::vector<std::pair<std::string, std::string>> rows(made.begin(), made.end());
    for (auto _ : state) {
        qcs::ads::VastTable table;
        for (const auto& [key, value] : rows) table.emplace_hint(table.end(), key, value);
        benchmark::DoNotOptimize(table);
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

[[maybe_unused]] const bool kRatios = bench::compare({{"BM_Vast_Ours", "BM_Vast_Expat", ""},
                                                      {"BM_Vast_Ours", "BM_Vast_ExpatEmptyHandlers", ""},
                                                      {"BM_Vast_Ours", "BM_Vast_ExpatAndTable", ""},
                                                      // The floor itself, against the same anchor.
                                                      {"BM_Vast_ExpatAndTable", "BM_Vast_Expat", ""}});

}  // namespace

BENCHMARK(BM_Vast_Ours);
BENCHMARK(BM_Vast_Expat);
BENCHMARK(BM_Vast_ExpatEmptyHandlers);
BENCHMARK(BM_Vast_ExpatAndTable);
BENCHMARK(BM_Vast_TableOnly);

int main(int argc, char** argv) {
    return bench::sideBySideMain(argc, argv);
}
