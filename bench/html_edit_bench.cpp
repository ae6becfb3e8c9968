// Inline edits of a 1 MiB HTML edit document: bold over one word in the middle (goal: at most
// 2 ms) and an empty splice at the same place, each with the rescan that every edit does (it
// reads again only around the change). The document is paragraphs, lists and headings of prose
// with links, styled spans, references and line breaks, so the rescan meets the markup a pasted
// web page brings; the same edit on a mail as a word processor writes it (every paragraph inside
// one section element, with line ends between them) shows the rescan where one open element
// lists many blocks.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ui/html_document/html_document.h"
#include "ui/html_document/html_inline_edits.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

constexpr std::size_t kDocumentBytes = 1 << 20;

std::string words(std::mt19937& rng, int count) {
    static const std::vector<std::string_view> vocabulary = {
        "the",    "of",      "and",    "report", "meeting", "notes",  "invoice", "quarter",
        "server", "deploy",  "config", "error",  "request", "table",  "budget",  "release",
        "draft",  "summary", "order",  "item",   "batch",   "version"};
    std::uniform_int_distribution<std::size_t> pick(0, vocabulary.size() - 1);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += vocabulary[pick(rng)];
    }
    return text;
}

std::string document_source(std::size_t bytes) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> shape(0, 5);
    std::string source = "<html><body>";
    while (source.size() < bytes) {
        switch (shape(rng)) {
            case 0:
                source += "<h2>" + words(rng, 4) + "</h2>";
                break;
            case 1:
                source += "<ul><li>" + words(rng, 6) + "</li><li><b>" + words(rng, 2) + "</b> " +
                          words(rng, 5) + "</li></ul>";
                break;
            case 2:
                source += "<p>" + words(rng, 8) + " <a href=\"https://example.test/" +
                          words(rng, 1) + "\">" + words(rng, 3) + "</a> &amp; " + words(rng, 6) +
                          "</p>";
                break;
            case 3:
                source +=
                    "<div style=\"margin:0\"><span style=\"color:#336699;font-weight:bold\">" +
                    words(rng, 5) + "</span><br>" + words(rng, 9) + "</div>";
                break;
            default:
                source += "<p>" + words(rng, 12) + " <em>" + words(rng, 3) + "</em> " +
                          words(rng, 10) + "</p>";
                break;
        }
    }
    source += "</body></html>";
    return source;
}

// A mail as word processors write it: one section element around every paragraph, CR LF between
// paragraphs, an empty element of their own at each paragraph's end.
std::string mail_source(std::size_t bytes) {
    std::mt19937 rng(13);
    std::string source =
        "<html><head><meta charset=\"utf-8\"><style>p.MsoNormal{margin:0}</style></head>\r\n"
        "<body lang=EN-US><div class=WordSection1>\r\n";
    while (source.size() < bytes) {
        source += "<p class=MsoNormal>" + words(rng, 9) + " <b>" + words(rng, 2) + "</b> " +
                  words(rng, 7) + "<o:p></o:p></p>\r\n";
    }
    source += "</div></body></html>";
    return source;
}

// The run in the middle of the document and the byte range of its first word.
struct WordTarget {
    std::uint64_t run = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

WordTarget middle_word(const HtmlEditDocument& document) {
    for (std::uint64_t r = document.runs.size() / 2; r < document.runs.size(); ++r) {
        const std::string& text = document.runs[r].text;
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string::npos) {
            continue;
        }
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        return {r, start, end};
    }
    return {};
}

void bold_over_a_word(benchmark::State& state, const std::string& source) {
    const HtmlEditDocument original = make_html_document(source);
    const WordTarget target = middle_word(original);
    const InlineFormat bold{InlineFormatKind::Bold, std::nullopt};
    for (auto _ : state) {
        state.PauseTiming();
        HtmlEditDocument document = clone_html_document(original);
        state.ResumeTiming();
        auto result = wrap_run_selection(document, target.run, target.start, target.end, bold);
        if (!result) {
            state.SkipWithError("the edit was refused");
            break;
        }
        benchmark::DoNotOptimize(document.runs.data());
        state.PauseTiming();
        document = HtmlEditDocument();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(original.source.size()));
}

void BM_BoldOverAWord(benchmark::State& state) {
    bold_over_a_word(state, document_source(kDocumentBytes));
}
BENCHMARK(BM_BoldOverAWord)->Unit(benchmark::kMillisecond);

void BM_BoldOverAWordInAMail(benchmark::State& state) {
    bold_over_a_word(state, mail_source(kDocumentBytes));
}
BENCHMARK(BM_BoldOverAWordInAMail)->Unit(benchmark::kMillisecond);

// The share of the rescan: an empty splice at the same place, which changes no byte and still
// rebuilds every table.
void BM_EmptySplice(benchmark::State& state) {
    HtmlEditDocument document = make_html_document(document_source(kDocumentBytes));
    const WordTarget target = middle_word(document);
    const std::uint64_t at = document.runs[target.run].source_start + target.start;
    for (auto _ : state) {
        splice_html_source(document, at, at, {});
        benchmark::DoNotOptimize(document.runs.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(document.source.size()));
}
BENCHMARK(BM_EmptySplice)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
