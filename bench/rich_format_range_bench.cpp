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
#include <string>

#include "bench/support/rich_prose.h"
#include "ui/editor/model/rich_html_helpers.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

std::string format_range_bench_html(std::size_t bytes) {
    return bench::rich_prose_html(bytes, 11);
}

const HtmlEditDocument& format_range_bench_document() {
    static const HtmlEditDocument document =
        make_html_document(format_range_bench_html(100 * 1024));
    return document;
}

// Switches bold on over [0, length) of a fresh copy of `original` each iteration, handing the
// replaced document back; the copy, the old document and the result are made and dropped outside
// the timing.
void bold_all_of_copies(benchmark::State& state, const HtmlEditDocument& original,
                        std::uint64_t length) {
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

void BM_FormatRangeBoldAll(benchmark::State& state) {
    const HtmlEditDocument& original = format_range_bench_document();
    const std::uint64_t length = flatten_html_model_to_canvas_text(original).text.size();
    bold_all_of_copies(state, original, length);
    state.counters["runs"] = double(original.runs.size());
}
BENCHMARK(BM_FormatRangeBoldAll)->Unit(benchmark::kMillisecond);

// The same as the editor meets it: its document keeps the canvas text of the last edit or node
// build, which the copy shares, so the format need not flatten the document before it.
void BM_FormatRangeBoldAllKeptCanvasText(benchmark::State& state) {
    HtmlEditDocument original = clone_html_document(format_range_bench_document());
    const std::uint64_t length = html_canvas_text(original)->text.size();
    bold_all_of_copies(state, original, length);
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
