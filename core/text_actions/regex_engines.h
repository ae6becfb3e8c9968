#pragma once
// The two regular-expression engines the dialect compiles to: the automaton engine (linear
// time, no look-around or back-references) and the backtracking engine (everything else the
// engines can run, bounded by a backtrack limit). Both take the pattern text the dialect's
// writers produce; a compiled pattern is immutable and may be searched from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_actions/text_action_budget.h"
#include "core/util/expected.h"

namespace re2 {
class RE2;
}

namespace qm {

// A group's bytes in the searched text.
struct EngineSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const EngineSpan&, const EngineSpan&) = default;
};
// Per engine group (0 the whole match), its span, none when it took no part.
using EngineGroups = std::vector<std::optional<EngineSpan>>;

class AutomatonRegex {
public:
    // Compiles the automaton engine's pattern text (UTF-8, case-sensitive unless the text says
    // otherwise); the engine's error text on failure.
    static Expected<std::shared_ptr<const AutomatonRegex>, std::string> build(
        const std::string& pattern);
    ~AutomatonRegex();

    // The leftmost-first match starting at or after `from` (the text before `from` is context for
    // anchors); fills `groups` (1 + group_count() entries) and returns true, or false.
    bool search(std::string_view text, std::size_t from, EngineGroups& groups) const;
    std::size_t group_count() const;

private:
    explicit AutomatonRegex(std::unique_ptr<re2::RE2> regex);
    std::unique_ptr<re2::RE2> regex_;
};

inline constexpr std::uint32_t kBacktrackLimit = 100000;

class BacktrackingRegex {
public:
    // Compiles the backtracking engine's pattern text as UTF-8 with Unicode case folding, LF
    // line ends and '^' matching after a final line feed in multi-line mode; machine code when
    // the platform has it. The engine's error text on failure.
    static Expected<std::shared_ptr<const BacktrackingRegex>, std::string> build(
        const std::string& pattern);
    ~BacktrackingRegex();
    BacktrackingRegex(const BacktrackingRegex&) = delete;
    BacktrackingRegex& operator=(const BacktrackingRegex&) = delete;

    std::size_t group_count() const;

    // The search state of one run over one text: match data, the backtrack limit and the
    // machine-code stack. Not shared between threads.
    class Searcher {
    public:
        explicit Searcher(const BacktrackingRegex& regex);
        ~Searcher();
        Searcher(const Searcher&) = delete;
        Searcher& operator=(const Searcher&) = delete;
        // The first match starting at or after `from`: true and `groups` filled, false for none,
        // or the engine's error text (for instance when the backtrack limit is exceeded). The
        // start positions are tried a stretch at a time and `budget`'s clock read between
        // stretches; once it has run out the search ends with the budget's time limit text.
        // `text` must be valid UTF-8 (checked by the caller once per text).
        Expected<bool, std::string> search(std::string_view text, std::size_t from,
                                           EngineGroups& groups, TextActionBudget& budget);

    private:
        const BacktrackingRegex* regex_;
        void* match_data_ = nullptr;
        void* match_context_ = nullptr;
        void* jit_stack_ = nullptr;
    };

private:
    BacktrackingRegex() = default;
    void* code_ = nullptr;
    bool jit_ = false;
    std::size_t group_count_ = 0;
};

}  // namespace qm
