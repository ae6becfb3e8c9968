// Serialising and parsing typical clip records: a 1 KiB text clip and a 20 KiB HTML clip.

#include <benchmark/benchmark.h>

#include <string>

#include "core/model/clip_record.h"
#include "core/util/time.h"

namespace qm {
namespace {

// Appends whole units until the text is at least the wanted size, then cuts it to exactly that
// many bytes, so the last unit may be partial. The unit must not be empty, or the loop would never
// end.
std::string repeat_to_size(std::string_view unit, std::size_t size) {
    std::string out;
    while (out.size() < size) {
        out.append(unit);
    }
    out.resize(size);
    return out;
}

ClipRecord text_clip() {
    ClipRecord record = new_text_clip(
        repeat_to_size("The quick brown fox jumps over the lazy dog.\n\t\"quoted\" ", 1024),
        "code.exe");
    record.last_access = record.create_time;
    record.usage_count = 3;
    return record;
}

// Starts as a text clip and is then switched to the HTML kind, so it carries 4 KiB of plain text
// besides the 20 KiB of markup.
ClipRecord html_clip() {
    ClipRecord record =
        new_text_clip(repeat_to_size("Plain text of the copied page. ", 4096), "firefox.exe");
    record.kind = ClipKind::HtmlClipItem;
    // The unit is 83 bytes in UTF-8: 247 copies are cut to 20,480 bytes, and the last keeps 62,
    // past its two multi-byte characters, so none is split.
    record.html_data = repeat_to_size(
        "<div class=\"row\"><span style=\"color:#333\">Copied 文本 &amp; markup</span></div>\r\n",
        20 * 1024);
    record.html_source_url = "https://example.org/articles/clipboard";
    record.title = "An article";
    return record;
}

void serialize(benchmark::State& state, const ClipRecord& record) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = serialize_clip_record(record);
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    // Throughput counts serialised bytes, not the clip's body. The record never changes, so the
    // last pass's size stands for each pass.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void parse(benchmark::State& state, const ClipRecord& record) {
    // Serialised once before the loop, so that only parsing is timed.
    const std::string text = *serialize_clip_record(record);
    for (auto _ : state) {
        auto parsed = deserialize_clip_record(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_SerializeTextClip1KiB(benchmark::State& state) {
    serialize(state, text_clip());
}
void BM_ParseTextClip1KiB(benchmark::State& state) {
    parse(state, text_clip());
}
void BM_SerializeHtmlClip20KiB(benchmark::State& state) {
    serialize(state, html_clip());
}
void BM_ParseHtmlClip20KiB(benchmark::State& state) {
    parse(state, html_clip());
}

BENCHMARK(BM_SerializeTextClip1KiB);
BENCHMARK(BM_ParseTextClip1KiB);
BENCHMARK(BM_SerializeHtmlClip20KiB);
BENCHMARK(BM_ParseHtmlClip20KiB);

}  // namespace
}  // namespace qm
