// Scanning HTML sources into edit documents: a realistic 1 MiB document (goal: at most 20 ms)
// and hostile sources of 5 MiB (nesting, unclosed tags and quotes, reference floods), which
// must stay linear. The plain text of a 10 MiB HTML item, which every save of its markup
// derives (a part of the editor's save, whose goal is at most 500 ms).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <string>

#include "bench/support/html_table.h"
#include "bench/support/rich_prose.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_plain_text.h"
#include "ui/html_document/html_scanner.h"

namespace {

// Paragraphs with styled spans and links, lists, tables and references, repeated to `bytes`.
std::string realistic_html(std::size_t bytes) {
    std::string out = "<html><head><style>p{margin:0}</style></head><body>\n";
    for (int i = 0; out.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        out += "<p class=\"ql-indent-1\">Paragraph " + n +
               " with <span style=\"color:#336699;font-weight:bold\">styled text</span>, "
               "<a href=\"https://example.com/page?id=" +
               n +
               "&amp;ref=mail\">a link</a>, "
               "<i>italics</i> and entities &amp; &lt;tags&gt; &nbsp;&mdash;&#8230;</p>\n";
        out += "<ul><li>First item " + n + "</li><li><b>Second</b> item</li></ul>\n";
        out += "<table><tr><td>cell " + n +
               "</td><td style=\"background:#eee\">&euro; 12</td>"
               "</tr><tr><td colspan=\"2\">total<br>line</td></tr></table>\n";
        out += "<div><img src=\"cid:image" + n + "\" alt=\"picture\" width=\"32\"><hr></div>\n";
    }
    return out + "</body></html>";
}

std::string repeated(std::string_view piece, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) {
        out += piece;
    }
    return out;
}

void scan(benchmark::State& state, const std::string& source) {
    for (auto _ : state) {
        qm::HtmlEditDocument document = qm::make_html_document(source);
        benchmark::DoNotOptimize(document.runs.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void BM_PlainText10MiB(benchmark::State& state) {
    const std::string source = qm::bench::rich_prose_html(10 << 20, 7);
    for (auto _ : state) {
        std::string text = qm::html_to_plain_text(source);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_PlainText10MiB)->Unit(benchmark::kMillisecond);

// The same for a table of 10 MiB (about 270,000 rows of two cells).
void BM_PlainTextTable10MiB(benchmark::State& state) {
    const std::string source = qm::bench::html_table(10 << 20);
    for (auto _ : state) {
        std::string text = qm::html_to_plain_text(source);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_PlainTextTable10MiB)->Unit(benchmark::kMillisecond);

void BM_ScanRealistic1MiB(benchmark::State& state) {
    static const std::string source = realistic_html(1u << 20);
    scan(state, source);
}
BENCHMARK(BM_ScanRealistic1MiB)->Unit(benchmark::kMillisecond);

void BM_ScanHostile5MiB(benchmark::State& state) {
    static const std::vector<std::string> sources = {
        repeated("<div>", 5u << 20),       repeated("<b>x", 5u << 20), repeated("<div>x", 5u << 20),
        repeated("<a\"", 5u << 20),        repeated("&#", 5u << 20),   repeated("<p>&#1", 5u << 20),
        repeated("<a x='&amp;", 5u << 20),
    };
    scan(state, sources[static_cast<std::size_t>(state.range(0))]);
}
BENCHMARK(BM_ScanHostile5MiB)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_EmptyBlockRanges1MiB(benchmark::State& state) {
    static const std::string source = realistic_html(1u << 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qm::find_empty_block_ranges(source, true));
    }
}
BENCHMARK(BM_EmptyBlockRanges1MiB)->Unit(benchmark::kMillisecond);

// The search's worst case: every paragraph a candidate, and the one empty paragraph last, so that
// the first look reads them all before the walk reads every tag.
void BM_EmptyBlockRangesOneAtTheEnd1MiB(benchmark::State& state) {
    static const std::string source = repeated("<p>text</p>", 1u << 20) + "<p></p>";
    for (auto _ : state) {
        benchmark::DoNotOptimize(qm::find_empty_block_ranges(source, true));
    }
}
BENCHMARK(BM_EmptyBlockRangesOneAtTheEnd1MiB)->Unit(benchmark::kMillisecond);

// The heap bytes in use.
std::uint64_t heap_in_use() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What a 10 MiB table costs in memory, layer by layer: the scanned document (its source
// included) and the canvas text the editor shows, in MiB of heap beside the source's size.
void BM_TableDocumentMemory10MiB(benchmark::State& state) {
    const std::string source = qm::bench::html_table(10 << 20);
    double document_mib = 0;
    double canvas_mib = 0;
    for (auto _ : state) {
        const std::uint64_t before = heap_in_use();
        qm::HtmlEditDocument document = qm::make_html_document(source);
        const std::uint64_t scanned = heap_in_use();
        const auto canvas = qm::html_canvas_text(document);
        benchmark::DoNotOptimize(canvas.get());
        document_mib = static_cast<double>(scanned - before) / (1 << 20);
        canvas_mib = static_cast<double>(heap_in_use() - scanned) / (1 << 20);
    }
    state.counters["source_MiB"] = static_cast<double>(source.size()) / (1 << 20);
    state.counters["document_MiB"] = document_mib;
    state.counters["canvas_text_MiB"] = canvas_mib;
}
BENCHMARK(BM_TableDocumentMemory10MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
