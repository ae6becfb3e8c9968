// An inline format over a whole 100 KiB HTML document (paragraphs, list items and headings of
// words, a third of them bold, italic or linked), as the rich editor's select all + bold makes
// it, without the editor around it: BM_FormatRangeBoldAll switches bold on over the whole
// canvas text of a fresh copy each time, handing the replaced document back as the editor does
// for its undo entry (the copy, the old document and the result are made and dropped outside the
// timing; the editor keeps the last two). That copy keeps no canvas text, so the format
// flattens it first; BM_FormatRangeBoldAllKeptCanvasText does the same over a copy that shares
// the canvas text its original keeps, as in the editor. The other cases show its parts: the copy of
// the document, one flattening into canvas text and one scan of the source from scratch.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "ui/editor/model/rich_html_helpers.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

std::string format_range_bench_html(std::size_t bytes) {
    static constexpr std::string_view kWords[] = {"clip",   "history", "favorite", "paste",
                                                  "window", "search",  "text",     "quill",
                                                  "marsh",  "row",     "preview",  "a"};
    std::mt19937 random(11);
    std::string out;
    int block = 0;
    while (out.size() < bytes) {
        const int shape = block++ % 10;
        const char* open = shape == 0 ? "<h2>" : shape < 3 ? "<ul><li>" : "<p>";
        const char* close = shape == 0 ? "</h2>" : shape < 3 ? "</li></ul>" : "</p>";
        out += open;
        for (int w = 0; w < 14; ++w) {
            const std::string word(kWords[random() % std::size(kWords)]);
            switch (random() % 6) {
                case 0:
                    out += "<b>" + word + "</b>";
                    break;
                case 1:
                    out += "<i>" + word + "</i>";
                    break;
                case 2:
                    out += "<a href=\"https://example.org/" + word + "\">" + word + "</a>";
                    break;
                default:
                    out += word;
                    break;
            }
            out += ' ';
        }
        out += close;
    }
    return out;
}

const HtmlEditDocument& format_range_bench_document() {
    static const HtmlEditDocument document =
        make_html_document(format_range_bench_html(100 * 1024));
    return document;
}

void BM_FormatRangeBoldAll(benchmark::State& state) {
    const HtmlEditDocument& original = format_range_bench_document();
    const std::uint64_t length = flatten_html_model_to_canvas_text(original).text.size();
    bool refused = false;
    HtmlEditDocument document;
    HtmlEditDocument previous;
    for (auto _ : state) {
        state.PauseTiming();
        document = clone_html_document(original);
        previous = {};
        state.ResumeTiming();
        refused |= !apply_inline_format_to_range(
            document, 0, length, InlineFormat{InlineFormatKind::Bold, {}}, true, &previous);
        benchmark::DoNotOptimize(document.source.data());
    }
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["runs"] = double(original.runs.size());
}
BENCHMARK(BM_FormatRangeBoldAll)->Unit(benchmark::kMillisecond);

// The same as the editor meets it: its document keeps the canvas text of the last edit or node
// build, which the copy shares, so the format need not flatten the document before it.
void BM_FormatRangeBoldAllKeptCanvasText(benchmark::State& state) {
    HtmlEditDocument original = clone_html_document(format_range_bench_document());
    const std::uint64_t length = html_canvas_text(original)->text.size();
    bool refused = false;
    HtmlEditDocument document;
    HtmlEditDocument previous;
    for (auto _ : state) {
        state.PauseTiming();
        document = clone_html_document(original);
        previous = {};
        state.ResumeTiming();
        refused |= !apply_inline_format_to_range(
            document, 0, length, InlineFormat{InlineFormatKind::Bold, {}}, true, &previous);
        benchmark::DoNotOptimize(document.source.data());
    }
    state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(BM_FormatRangeBoldAllKeptCanvasText)->Unit(benchmark::kMillisecond);

void BM_FormatRangeClone(benchmark::State& state) {
    const HtmlEditDocument& original = format_range_bench_document();
    for (auto _ : state) {
        HtmlEditDocument document = clone_html_document(original);
        benchmark::DoNotOptimize(document.source.data());
    }
}
BENCHMARK(BM_FormatRangeClone)->Unit(benchmark::kMillisecond);

void BM_FormatRangeFlatten(benchmark::State& state) {
    const HtmlEditDocument& original = format_range_bench_document();
    for (auto _ : state) {
        const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(original);
        benchmark::DoNotOptimize(canvas.text.data());
    }
}
BENCHMARK(BM_FormatRangeFlatten)->Unit(benchmark::kMillisecond);

void BM_FormatRangeScan(benchmark::State& state) {
    const HtmlEditDocument& original = format_range_bench_document();
    for (auto _ : state) {
        HtmlEditDocument document = make_html_document(original.source);
        benchmark::DoNotOptimize(document.runs.data());
    }
}
BENCHMARK(BM_FormatRangeScan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
