#pragma once
// The translation of a replace pattern (the class pass's output) into something that runs: the
// direct route to the automaton engine when the pattern needs nothing else, otherwise the full
// translation (scanner, parser, conversion, numbering) to the automaton engine (NonBacktracking),
// the backtracking engine or the directional executor. Every compiled pattern keeps its capture
// list and .NET group table; match results and replacements go through them.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_actions/regex_captures.h"
#include "core/text_actions/regex_directional.h"
#include "core/text_actions/regex_engines.h"
#include "core/text_actions/regex_mask.h"
#include "core/text_actions/regex_tree.h"
#include "core/util/expected.h"

namespace qm {

struct CompiledPattern {
    enum class Kind { Automaton, Backtracking, Directional };
    Kind kind = Kind::Automaton;
    std::shared_ptr<const AutomatonRegex> automaton;
    std::shared_ptr<const BacktrackingRegex> backtracking;
    DirectionalProgram directional;
    // Automaton and backtracking: the slot of each engine group (entry k for the engine's group
    // k; entry 0 is the whole match). The engines number groups as they stand in the written
    // text, which under right-to-left matching is the mirrored order.
    std::vector<std::size_t> engine_slots;
    CaptureList captures;
    GroupTable table;
    // Written for the text reversed character by character.
    bool right_to_left = false;
};

// The reference prefix for `pattern`: "StowLarkRef" and as many "X" as it takes not to occur in
// the pattern.
std::string choose_reference_prefix(std::string_view pattern);

// The direct route's rewrite of an automaton-syntax tree: unnamed groups vanish under
// ExplicitCapture, every other group gets the next capture slot (its name, or an empty entry,
// appended to `names`, which the caller starts with one entry for the whole match).
DialectExpr rewrite_for_automaton(const RegexNode& expression, bool explicit_capture,
                                  CaptureList& names);

// The direct route: none when the automaton syntax refuses the pattern, when two of its groups
// carry one number or when the engine cannot take the written text (take the full translation
// then); a group-numbering error is returned.
Expected<std::optional<CompiledPattern>, std::string> compile_direct_route(std::string_view pattern,
                                                                           RegexOptions options);

// The full translation.
Expected<CompiledPattern, std::string> translate_pattern(std::string_view pattern,
                                                         RegexOptions options);

// The direct route, else the full translation.
Expected<CompiledPattern, std::string> compile_replace_pattern(std::string_view pattern,
                                                               RegexOptions options);

}  // namespace qm
