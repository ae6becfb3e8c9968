// The find-and-replace text action over prose with numbers in it, on each of its routes: the
// automaton engine (left to right and right to left), the backtracking engine (word boundaries
// need it), and the directional executor (a balancing group on a smaller text, and two groups of
// one name over the whole megabyte). Goal: a typical replace over 1 MiB — a named group, a
// numbered one and word boundaries — in at most 20 ms; every route well inside the time limit of
// a run (kTextActionTimeLimit).
// The last two measure what compiling a pattern costs: 1,000 small replaces with one pattern,
// and 1,000 with a new pattern text each time (the same pattern with a different comment), so
// that nothing compiled before can be reused.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_actions/regex_replace.h"
#include "core/util/json.h"

namespace qm {
namespace {

constexpr std::size_t kProseBytes = 1 << 20;
constexpr std::size_t kNestedBytes = 64 << 10;
constexpr int kSmallRuns = 1000;

constexpr std::string_view kTypicalPattern = R"(\b(?<word>[A-Za-z]+)(\d+)\b)";
constexpr std::string_view kTypicalReplacement = "${word}-$2";
// The same groups without word boundaries, which the automaton engine runs as they are.
constexpr std::string_view kAutomatonPattern = R"((?<word>[A-Za-z]+)(\d+))";
// Two groups of one name, which only the directional executor runs.
constexpr std::string_view kSharedNamePattern = R"((?<word>item)(\d+)|(?<word>batch)(\d+))";
constexpr std::string_view kBalancedPattern = R"(\((?>[^()]+|\((?<d>)|\)(?<-d>))*(?(d)(?!))\))";

// Words, some with a number glued on ("item42"), some numbers alone, sentences ending in ".\n";
// about one word in six carries a number.
std::string prose(std::size_t bytes) {
    static const std::vector<std::string_view> words = {
        "the",     "of",      "and",    "to",      "in",     "report", "meeting", "notes",
        "invoice", "quarter", "server", "deploy",  "config", "error",  "request", "table",
        "budget",  "release", "draft",  "summary", "order",  "item",   "batch",   "version"};
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> roll(0, 11);
    std::uniform_int_distribution<int> number(0, 99999);
    std::string text;
    text.reserve(bytes + 32);
    while (text.size() < bytes) {
        const int shape = roll(rng);
        if (shape == 0) {
            text += std::to_string(number(rng));
        } else {
            text += words[pick(rng)];
            if (shape == 1) {
                text += std::to_string(number(rng));
            }
        }
        text += roll(rng) == 0 ? ".\n" : " ";
    }
    text.resize(bytes);
    return text;
}

// Short phrases, some with balanced parentheses nested up to three deep, some with a stray one.
std::string nested_text(std::size_t bytes) {
    static const std::vector<std::string_view> phrases = {
        "call(a, b) ", "f(g(x), h(y(z))) ", "plain words ", "(open ", "close) ", "((a)(b)) "};
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> pick(0, phrases.size() - 1);
    std::string text;
    while (text.size() < bytes) {
        text += phrases[pick(rng)];
    }
    text.resize(bytes);
    return text;
}

Json replace_data(std::string_view pattern, std::string_view replacement, int options = 0) {
    return Json{{"Pattern", std::string(pattern)},
                {"ReplaceMent", std::string(replacement)},
                {"UseRegex", true},
                {"Options", options}};
}

void run_replace(benchmark::State& state, const Json& data, const std::string& input) {
    // One run outside the loop: a refused pattern ends the benchmark with its message.
    const auto first = run_single_replace_action(data, input);
    if (!first.has_value()) {
        state.SkipWithError(first.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto output = run_single_replace_action(data, input);
        benchmark::DoNotOptimize(output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["output_bytes"] = static_cast<double>(first->size());
}

void BM_ReplaceTypicalBacktracking(benchmark::State& state) {
    static const std::string text = prose(kProseBytes);
    run_replace(state, replace_data(kTypicalPattern, kTypicalReplacement), text);
}
BENCHMARK(BM_ReplaceTypicalBacktracking)->Unit(benchmark::kMillisecond);

void BM_ReplaceAutomaton(benchmark::State& state) {
    static const std::string text = prose(kProseBytes);
    run_replace(state, replace_data(kAutomatonPattern, kTypicalReplacement), text);
}
BENCHMARK(BM_ReplaceAutomaton)->Unit(benchmark::kMillisecond);

void BM_ReplaceRightToLeft(benchmark::State& state) {
    static const std::string text = prose(kProseBytes);
    run_replace(state, replace_data(kAutomatonPattern, kTypicalReplacement, 64), text);
}
BENCHMARK(BM_ReplaceRightToLeft)->Unit(benchmark::kMillisecond);

void BM_ReplaceRightToLeftBacktracking(benchmark::State& state) {
    static const std::string text = prose(kProseBytes);
    run_replace(state, replace_data(kTypicalPattern, kTypicalReplacement, 64), text);
}
BENCHMARK(BM_ReplaceRightToLeftBacktracking)->Unit(benchmark::kMillisecond);

void BM_ReplaceDirectionalBalancing(benchmark::State& state) {
    static const std::string text = nested_text(kNestedBytes);
    run_replace(state, replace_data(kBalancedPattern, "[$0]"), text);
}
BENCHMARK(BM_ReplaceDirectionalBalancing)->Unit(benchmark::kMillisecond);

void BM_ReplaceDirectionalSharedName(benchmark::State& state) {
    static const std::string text = prose(kProseBytes);
    run_replace(state, replace_data(kSharedNamePattern, "${word}-$1"), text);
}
BENCHMARK(BM_ReplaceDirectionalSharedName)->Unit(benchmark::kMillisecond);

// A line as a user selects it: a handful of words and numbers.
constexpr std::string_view kSmallInput = "order 12 of item7, batch2 and version10 due";

void BM_SmallReplaceRepeatedPattern(benchmark::State& state) {
    const Json data = replace_data(kTypicalPattern, kTypicalReplacement);
    for (auto _ : state) {
        for (int i = 0; i < kSmallRuns; ++i) {
            auto output = run_single_replace_action(data, kSmallInput);
            benchmark::DoNotOptimize(output);
        }
    }
    state.counters["per_replace"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSmallRuns,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SmallReplaceRepeatedPattern)->Unit(benchmark::kMillisecond);

void BM_SmallReplaceFreshPattern(benchmark::State& state) {
    std::vector<Json> data;
    data.reserve(kSmallRuns);
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        data.clear();
        for (int i = 0; i < kSmallRuns; ++i) {
            // The comment makes every pattern text new; what it matches stays the same.
            data.push_back(replace_data(std::string(kTypicalPattern) + "(?#" +
                                            std::to_string(round) + "-" + std::to_string(i) + ")",
                                        kTypicalReplacement));
        }
        ++round;
        state.ResumeTiming();
        for (const Json& one : data) {
            auto output = run_single_replace_action(one, kSmallInput);
            benchmark::DoNotOptimize(output);
        }
    }
    state.counters["per_replace"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSmallRuns,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SmallReplaceFreshPattern)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
