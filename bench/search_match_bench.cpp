// Prepared search texts over 100,000 mixed clips (texts of 20 to 2,000 characters, a fifth
// Chinese, some with full-width punctuation): building them, and matching and scoring a new
// query against all of them, on the calling thread and in parallel chunks. Counters report the
// time per record and the bytes the texts hold per record.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/support/mixed_history.h"
#include "core/history/items/search_sort.h"
#include "core/search/items/clip_search_texts.h"
#include "core/search/matching/text_match.h"

namespace qm {
namespace {

// Times search over two sets of clip texts, each held in a function-local static that is filled on
// first use and then shared by the benchmarks that read it. One set comes from random records
// generated here, the other from the shared mixed history, and kRecords is the size asked of both.
// The first set meets the fixed list in kQueries, the second meets queries cut from that history's
// own vocabulary, and in both the benchmark argument is the index that picks the query or the kind
// of query. The sets are fetched before the timing loops, so the cost of building them stays out
// of the figures.
constexpr std::size_t kRecords = 100'000;

const std::vector<std::string>& latin_words() {
    // Every entry is plain ASCII, which latin_text relies on when it cuts its text at a byte
    // count. A word with a multi-byte character could be split there and leave broken UTF-8.
    static const std::vector<std::string> words = {
        "the",
        "of",
        "and",
        "to",
        "in",
        "is",
        "for",
        "that",
        "with",
        "on",
        "as",
        "are",
        "this",
        "be",
        "by",
        "from",
        "at",
        "or",
        "an",
        "it",
        "report",
        "meeting",
        "notes",
        "invoice",
        "quarter",
        "project",
        "update",
        "server",
        "deploy",
        "config",
        "error",
        "warning",
        "request",
        "response",
        "table",
        "select",
        "insert",
        "where",
        "order",
        "group",
        "value",
        "string",
        "number",
        "function",
        "return",
        "class",
        "public",
        "private",
        "static",
        "import",
        "export",
        "module",
        "package",
        "version",
        "release",
        "branch",
        "commit",
        "merge",
        "review",
        "design",
        "customer",
        "account",
        "payment",
        "address",
        "phone",
        "email",
        "schedule",
        "tomorrow",
        "morning",
        "evening",
        "budget",
        "forecast",
        "analysis",
        "summary",
        "draft",
        "final",
        "copy",
        "paste",
        "clipboard",
        "history",
        "search",
        "filter",
        "window",
        "button",
        "Hello",
        "World",
        "Linux",
        "GitHub",
        "Docker",
        "Python",
        "Rust",
        "https://example.org/path?q=1",
        "C:\\Users\\me\\Documents",
        "2024-06-11",
        "12:30",
        "#42",
        "(draft)",
        "x86_64",
        "UTF-8",
        "JSON",
        "API",
    };
    return words;
}

// Common characters, so that pinyin queries find what they would in real text.
const std::u32string& chinese_characters() {
    // A UTF-32 string, so one index is one whole character and a random pick can't land inside a
    // byte sequence. Both 中 and 国 are in the pool, so the query 中国 can occur where the two happen
    // to be drawn side by side.
    static const std::u32string chars =
        U"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工"
        U"也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小"
        U"物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相"
        U"全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公"
        U"无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头"
        U"基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任"
        U"取据处队南给色光门即保治北造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共"
        U"权收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类八"
        U"离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算"
        U"低持音众书布复容儿须际商非验连断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸"
        U"历市克何除消构府称太准精值号率族维划选标写存候毛亲快效斯院查江型眼王按格养易置派层片始"
        U"却专状育厂京识适属圆包火住调满县局照参红细引听该铁价严";
    return chars;
}

// Joins random words until the text is long enough, then cuts it to exactly `chars` bytes. The cut
// may fall inside the last word: with chars = 8, "the report " becomes "the repo".
std::string latin_text(std::mt19937& rng, std::size_t chars) {
    const auto& words = latin_words();
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::string text;
    while (text.size() < chars) {
        text += words[pick(rng)];
        // One word in 13 on average ends a sentence and a line; the others are followed by a
        // space.
        text += std::uniform_int_distribution<int>(0, 12)(rng) == 0 ? ".\n" : " ";
    }
    text.resize(chars);
    return text;
}

// Returns UTF-8 text of `chars` characters, not bytes: a Chinese character takes three bytes, so
// 2,000 characters can come to nearly 6,000 bytes. The text is drawn as code points first and
// encoded afterwards, which keeps the count in characters.
std::string chinese_text(std::mt19937& rng, std::size_t chars, bool full_width_punctuation) {
    const std::u32string& pool = chinese_characters();
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    std::u32string text;
    for (std::size_t i = 0; i < chars; ++i) {
        // Of 20 equally likely rolls, one gives a comma, one a full stop or a space, one a Latin
        // letter and the other 17 a Chinese character, so about 85% of the text is Chinese.
        const int roll = std::uniform_int_distribution<int>(0, 19)(rng);
        if (roll == 0) {
            text += full_width_punctuation ? U'，' : U',';
        } else if (roll == 1) {
            text += full_width_punctuation ? U'。' : U' ';
        } else if (roll == 2) {
            // The index stops at 2, which keeps the literal's terminating zero out of the text.
            text += U"abc"[std::uniform_int_distribution<int>(0, 2)(rng)];
        } else {
            text += pool[pick(rng)];
        }
    }
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // Three bytes cover code points up to U+FFFF, enough for the pool and the full-width
            // punctuation; a character beyond that would need a four-byte branch. For example 中 is
            // U+4E2D: 0xE0 | 4, 0x80 | 0x38 and 0x80 | 0x2D give E4 B8 AD.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::vector<ClipRecord> history() {
    // The fixed seed makes every run with the same standard library build the same records, so
    // figures can be compared. All draws share this one generator: adding, removing or reordering
    // a draw changes the records that come after it.
    std::mt19937 rng(42);
    std::vector<ClipRecord> records;
    records.reserve(kRecords);
    for (std::size_t i = 0; i < kRecords; ++i) {
        const std::size_t chars = std::uniform_int_distribution<std::size_t>(20, 2000)(rng);
        // A percentage roll that picks the kind: 20% Chinese text, 55% Latin text, 10% HTML, 5%
        // links, 4% files, 3% images and 3% commands. The tests below run in ascending order, so
        // each bound is the running total of the shares up to it.
        const int shape = std::uniform_int_distribution<int>(0, 99)(rng);
        ClipRecord record;
        record.id = std::to_string(i);
        if (shape < 20) {
            record.kind = ClipKind::TextClipItem;
            // Shapes 0 to 11 get full-width punctuation and 12 to 19 the ASCII kind, so 12% of all
            // records have the former.
            record.body_text = chinese_text(rng, chars, shape < 12);
        } else if (shape < 85) {
            record.kind = shape < 75 ? ClipKind::TextClipItem : ClipKind::HtmlClipItem;
            record.body_text = latin_text(rng, chars);
        } else if (shape < 90) {
            record.kind = ClipKind::LinkClipItem;
            record.title = latin_text(rng, 40);
            record.body_text = "https://example.org/" + latin_text(rng, 60);
        } else if (shape < 94) {
            record.kind = ClipKind::FileClipItem;
            record.file_paths = {"/home/me/" + latin_text(rng, 30) + ".pdf",
                                 "/home/me/" + latin_text(rng, 20) + ".txt"};
        } else if (shape < 97) {
            record.kind = ClipKind::ImageClipItem;
            record.image_path = "/home/me/Pictures/shot_" + std::to_string(i) + ".png";
        } else {
            record.kind = ClipKind::CmdClipItem;
            record.body_text = latin_text(rng, 60);
        }
        // True for 3, 13 and so on up to 93, one record in ten. By the ranges above, these are
        // text, HTML and file clips; links (85 to 89), images (94 to 96) and commands (97 to 99)
        // never get a description.
        if (shape % 10 == 3) {
            record.description = latin_text(rng, 30);
        }
        records.push_back(std::move(record));
    }
    return records;
}

const std::vector<ClipRecord>& records() {
    static const std::vector<ClipRecord> built = history();
    return built;
}

const std::vector<ClipSearchTexts>& prepared_texts() {
    // Built once per process, because the library may call a benchmark function several times
    // while it settles on an iteration count.
    static const std::vector<ClipSearchTexts> built = [] {
        std::vector<ClipSearchTexts> out;
        out.reserve(kRecords);
        for (const ClipRecord& record : records()) {
            out.push_back(make_clip_search_texts(record));
        }
        return out;
    }();
    return built;
}

void BM_MakeClipSearchTexts(benchmark::State& state) {
    const std::vector<ClipRecord>& source = records();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Starts again at each pass, so the counter after the loop divides the bytes of one pass
        // by the number of records, however many iterations ran.
        bytes = 0;
        for (const ClipRecord& record : source) {
            const ClipSearchTexts texts = make_clip_search_texts(record);
            // The heap figure leaves out the object itself, so its size is added. This sum and the
            // destruction of the texts fall inside the timing.
            bytes += clip_search_texts_heap_bytes(texts) + sizeof(ClipSearchTexts);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
    // A rate turned upside down, which gives seconds per record, and the console shows it with an
    // SI prefix. For example 10 passes over 100,000 records in 0.1 s are 10,000,000 records per
    // second, inverted 1e-7 s, shown as 100n.
    state.counters["ns/record"] =
        benchmark::Counter(static_cast<double>(state.iterations() * source.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes/record"] = static_cast<double>(bytes) / source.size();
}
BENCHMARK(BM_MakeClipSearchTexts)->Unit(benchmark::kMillisecond);

// Picked by the benchmark argument, so the DenseRange(0, 5) of the four benchmarks that use this
// list must follow its length.
const char* const kQueries[] = {"abc", "zg", "zhongguo", "中国", "report", "hello wor"};

// Match every record, then score the ones that match (the way the history search does).
void run_search(benchmark::State& state, std::size_t processors) {
    const std::vector<ClipSearchTexts>& texts = prepared_texts();
    const std::string query_text = prepare_search_query(kQueries[state.range(0)]);
    std::size_t hits = 0;
    for (auto _ : state) {
        // Inside the timing, since a real search prepares its query's forms once before it goes
        // over the records.
        const ClipSearchQuery query = make_clip_search_query(query_text);
        const std::vector<std::int32_t> scores = map_chunks_in_order(
            std::span<const ClipSearchTexts>(texts), processors,
            [&](const ClipSearchTexts& t) -> std::int32_t {
                // -1 marks a record that did not match, and the count below takes every score from
                // 0 up as a hit. This needs real scores never to be negative. With more than one
                // processor the callback may run on several threads, so it only reads the texts
                // and the query.
                return clip_search_texts_match(t, query) ? clip_search_rank_score(t, query) : -1;
            });
        hits = static_cast<std::size_t>(
            std::count_if(scores.begin(), scores.end(), [](std::int32_t s) { return s >= 0; }));
        benchmark::DoNotOptimize(scores.data());
    }
    state.SetLabel(query_text);
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["ns/record"] =
        benchmark::Counter(static_cast<double>(state.iterations() * texts.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MatchAndScoreCallingThread(benchmark::State& state) {
    run_search(state, 1);
}
BENCHMARK(BM_MatchAndScoreCallingThread)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_MatchAndScoreParallel(benchmark::State& state) {
    run_search(state, 8);
}
// Wall time is needed here: the default CPU time covers the calling thread alone and would leave
// out work done on others. The ns/record counter then divides by wall time too.
BENCHMARK(BM_MatchAndScoreParallel)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through the one call that shares the match's work with the score.
void BM_MatchAndScoreSharedCallingThread(benchmark::State& state) {
    const std::vector<ClipSearchTexts>& texts = prepared_texts();
    const std::string query_text = prepare_search_query(kQueries[state.range(0)]);
    for (auto _ : state) {
        const ClipSearchQuery query = make_clip_search_query(query_text);
        std::size_t hits = 0;
        for (const ClipSearchTexts& t : texts) {
            // A miss is an empty optional, so no score value has to be set aside to mark it.
            hits += clip_search_match_and_score(t, query).has_value() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel(query_text);
    state.counters["ns/record"] =
        benchmark::Counter(static_cast<double>(state.iterations() * texts.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MatchAndScoreSharedCallingThread)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Typed queries over the history of the search benchmarks (bench/support/mixed_history): how
// many records the key signatures admit, how many match, and the time per record of the
// signature test alone and of the whole match (signature first) on the calling thread.
const std::vector<ClipSearchTexts>& mixed_texts() {
    static const std::vector<ClipSearchTexts> built = [] {
        std::vector<ClipSearchTexts> out;
        for (const ClipRecord& record : bench::mixed_history(static_cast<int>(kRecords))) {
            out.push_back(make_clip_search_texts(record));
        }
        return out;
    }();
    return built;
}

// Builds the distinct queries of one kind, in the order first met. Kind 0 cuts pieces from the
// English words; 1, 2 and 3 take the initials, the pinyin or the characters of the Chinese words.
// Another kind yields an empty list, which the callers can't use, as they take an index modulo its
// size.
std::vector<std::string> typed_queries(int kind) {
    std::set<std::string> seen;
    std::vector<std::string> out;
    const auto add = [&](std::string q) {
        if (seen.insert(q).second) {
            out.push_back(std::move(q));
        }
    };
    if (kind == 0) {
        for (const std::string_view word : bench::kEnglishWords) {
            // Three-letter pieces starting at every second letter: "report" gives "rep" and "por",
            // and stops at 4 because 4 + 3 is more than 6. Adding on the left avoids an unsigned
            // wrap-around for words under three letters, which give nothing.
            for (std::size_t i = 0; i + 3 <= word.size(); i += 2) {
                add(std::string(word.substr(i, 3)));
            }
        }
    }
    for (const bench::ChineseWord& word : bench::kChineseWords) {
        add(kind == 1 ? word.initials : kind == 2 ? word.pinyin : kind == 3 ? word.text : "");
    }
    // For kind 0 the loop above adds an empty string, which is dropped here so that it is not
    // timed as a query.
    out.erase(std::remove(out.begin(), out.end(), std::string()), out.end());
    return out;
}

// Labels in the order of the kind numbers in typed_queries; the two must change together.
const char* const kTypedKinds[] = {"latin_trigram", "pinyin_initials", "full_pinyin",
                                   "chinese_characters"};

void BM_SignatureAdmits(benchmark::State& state) {
    const std::vector<ClipSearchTexts>& texts = mixed_texts();
    const std::vector<std::string> queries = typed_queries(static_cast<int>(state.range(0)));
    std::vector<ClipSearchQuery> prepared;
    for (const std::string& q : queries) {
        // All queries are prepared ahead of the loop, so the timing holds the signature test
        // alone.
        prepared.push_back(make_clip_search_query(prepare_search_query(q)));
    }
    std::size_t admitted = 0;
    std::size_t tested = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        // One query per iteration, going round the list. `admitted` and `tested` add up over all
        // iterations, so their ratio is an average over the queries the loop reached.
        const ClipSearchQuery& query = prepared[next++ % prepared.size()];
        for (const ClipSearchTexts& t : texts) {
            admitted += clip_search_may_match(t, query) ? 1 : 0;
        }
        tested += texts.size();
    }
    // The timer has stopped once the loop ends, so this full match of every query against every
    // text adds to the run's length but not to the reported time.
    std::size_t hits = 0;
    for (const ClipSearchQuery& query : prepared) {
        for (const ClipSearchTexts& t : texts) {
            hits += clip_search_texts_match(t, query) ? 1 : 0;
        }
    }
    state.SetLabel(kTypedKinds[state.range(0)]);
    state.counters["admitted_%"] =
        100.0 * static_cast<double>(admitted) / static_cast<double>(tested);
    state.counters["hits_%"] =
        100.0 * static_cast<double>(hits) / static_cast<double>(prepared.size() * texts.size());
    state.counters["ns/record"] = benchmark::Counter(
        static_cast<double>(tested), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SignatureAdmits)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_TypedMatchAndScore(benchmark::State& state) {
    const std::vector<ClipSearchTexts>& texts = mixed_texts();
    const std::vector<std::string> queries = typed_queries(static_cast<int>(state.range(0)));
    std::size_t tested = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        // Unlike in BM_SignatureAdmits, the query is prepared within the timing, so ns/record
        // includes that cost spread over all the texts.
        const ClipSearchQuery query =
            make_clip_search_query(prepare_search_query(queries[next++ % queries.size()]));
        std::size_t hits = 0;
        for (const ClipSearchTexts& t : texts) {
            hits += clip_search_match_and_score(t, query).has_value() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
        tested += texts.size();
    }
    state.SetLabel(kTypedKinds[state.range(0)]);
    state.counters["ns/record"] = benchmark::Counter(
        static_cast<double>(tested), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TypedMatchAndScore)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Preparing a query's forms, once per search.
void BM_MakeClipSearchQuery(benchmark::State& state) {
    const std::string query_text = prepare_search_query(kQueries[state.range(0)]);
    for (auto _ : state) {
        // Keeps the otherwise unused result alive, so that the compiler can't drop the work being
        // timed.
        benchmark::DoNotOptimize(make_clip_search_query(query_text));
    }
    state.SetLabel(query_text);
}
BENCHMARK(BM_MakeClipSearchQuery)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm
