/*
 * Turns pattern text into a CompiledPattern by one of two routes. The direct one parses the
 * automaton syntax and hands the rewritten tree to the automaton engine; the full one masks,
 * parses, converts and numbers the pattern before it picks an engine. An empty optional from the
 * direct route leads on to the full one, while an error from either ends the compilation. Both
 * fill a capture list whose entry 0 stands for the whole match and derive the group table from it,
 * and engine_slots ties an engine's own group numbers back to those slots.
 */
#include "core/text_actions/regex_pattern.h"

#include <algorithm>
#include <utility>

#include "core/text_actions/regex_advanced.h"
#include "core/text_actions/regex_messages.h"
#include "core/text_actions/regex_parser.h"

namespace qm {

namespace {

// The option letters of the four bits the engines' syntax spells inline, in this order.
std::string pattern_option_letters(RegexOptions options) {
    std::string letters;
    if ((options & kRegexIgnoreCase) != 0) {
        letters += 'i';
    }
    if ((options & kRegexMultiline) != 0) {
        letters += 'm';
    }
    if ((options & kRegexSingleline) != 0) {
        letters += 's';
    }
    if ((options & kRegexIgnorePatternWhitespace) != 0) {
        letters += 'x';
    }
    return letters;
}

// The direct route hands the options to the parser as these flags; translate_pattern spells the
// same four bits as an inline group instead. A bit added to one must be added to the other, or the
// two routes would read a pattern differently.
RegexParseFlags pattern_parse_flags(RegexOptions options) {
    return RegexParseFlags{.ignore_case = (options & kRegexIgnoreCase) != 0,
                           .multi_line = (options & kRegexMultiline) != 0,
                           .dot_all = (options & kRegexSingleline) != 0,
                           .ignore_whitespace = (options & kRegexIgnorePatternWhitespace) != 0};
}

// True when some slot is owned by another one, which means two groups carry one number: owners {0,
// 1, 2} give false, {0, 1, 1} give true.
bool joins_slots(const GroupTable& table) {
    for (std::size_t slot = 0; slot < table.owners.size(); ++slot) {
        if (table.owners[slot] != slot) {
            return true;
        }
    }
    return false;
}

// Parser group number -> name text, by a preorder walk (the order of opening parentheses).
void collect_parser_group_names(const RegexNode& node, std::string_view generated_prefix,
                                const MaskedPattern& masked, std::uint64_t& counter,
                                ParserGroupNames& names) {
    if (node.kind == RegexNode::Kind::Group) {
        // Unnamed groups are counted too, so the count stays equal to the parser's own group
        // number; with `counter` starting at 0 the first group gets 1.
        ++counter;
        if (node.name) {
            const auto generated = masked.group_names.find(*node.name);
            // A name is turned back only when it has the generated prefix and is also in the
            // mask's table. Any other name is kept as the pattern wrote it.
            if (node.name->starts_with(generated_prefix) && generated != masked.group_names.end()) {
                names.emplace(counter, generated->second);
            } else {
                names.emplace(counter, *node.name);
            }
        }
    }
    for (const RegexNode& child : node.children) {
        collect_parser_group_names(child, generated_prefix, masked, counter, names);
    }
}

// Site list -> where each group number opens first, for the scanner's second pass.
Expected<GroupPositions, std::string> group_positions_of(const MaskedPattern& first) {
    // `sites` and `positions` run in parallel, and entry 0 is the whole match at position 0.
    CaptureList sites{std::nullopt};
    std::vector<std::size_t> positions{0};
    for (const CaptureSite& site : first.capture_sites) {
        // A name already listed is skipped, so its first site keeps the position. The test of
        // site.name must come first: an unnamed site equals the empty entry 0, so without it every
        // unnamed group would be dropped.
        if (site.name && std::find(sites.begin(), sites.end(), site.name) != sites.end()) {
            continue;
        }
        sites.push_back(site.name);
        positions.push_back(site.position);
    }
    QM_ASSIGN_OR_RETURN(const GroupTable table, number_capture_groups(sites));
    for (std::size_t entry = 0; entry < sites.size(); ++entry) {
        // Entries joined under one number pool their positions, and the owner ends up with the
        // smallest. With owners {0, 1, 1} and positions {0, 9, 4}, positions[1] becomes 4.
        const std::size_t owner = table.owners[entry];
        positions[owner] = std::min(positions[owner], positions[entry]);
    }
    GroupPositions result;
    std::uint64_t largest = 0;
    for (const auto& [number, slot] : table.numbers) {
        result.positions.emplace(number, positions[slot]);
        largest = std::max(largest, number);
    }
    // One above the largest number in use, held at 2147483647: numbers 0, 1 and 5 give 6. The sum
    // is taken in 64 bits, before the limit is applied.
    result.capture_top = std::min<std::uint64_t>(largest + 1, 2147483647);
    return result;
}

std::vector<std::size_t> engine_slot_order(const DialectExpr& expr, bool right_to_left) {
    std::vector<std::size_t> order{0};
    written_group_order(expr, right_to_left, order);
    return order;
}

}  // namespace

std::string choose_reference_prefix(std::string_view pattern) {
    std::string prefix(kRegexReferencePrefix);
    // The loop ends because each round lengthens the prefix, and one longer than the pattern
    // cannot occur in it. A pattern holding StowLarkRefX takes two rounds and gets StowLarkRefXX.
    while (pattern.find(prefix) != std::string_view::npos) {
        prefix += 'X';
    }
    return prefix;
}

DialectExpr rewrite_for_automaton(const RegexNode& expression, bool explicit_capture,
                                  CaptureList& names) {
    DialectExpr out;
    switch (expression.kind) {
        case RegexNode::Kind::Group: {
            if (explicit_capture && !expression.name) {
                // The child takes the group's place and no slot is used. It is rewritten rather
                // than returned as it is, so that unnamed groups deeper inside vanish as well.
                return rewrite_for_automaton(expression.children.front(), explicit_capture, names);
            }
            out.kind = DialectExpr::Kind::Capture;
            // The name is appended before the child is visited, so slots follow the opening
            // parentheses: `(a(b))(c)` gives the outer group slot 1, `(b)` slot 2 and `(c)` slot
            // 3.
            names.push_back(expression.name);
            out.slot = names.size() - 1;
            out.children.push_back(
                rewrite_for_automaton(expression.children.front(), explicit_capture, names));
            return out;
        }
        case RegexNode::Kind::Concat:
            out.kind = DialectExpr::Kind::Concat;
            break;
        case RegexNode::Kind::Alternation:
            out.kind = DialectExpr::Kind::Alternation;
            break;
        case RegexNode::Kind::Repeat:
            out.kind = DialectExpr::Kind::Repeat;
            out.minimum = expression.minimum;
            out.maximum = expression.maximum;
            out.greedy = expression.greedy;
            break;
        default:
            // The automaton syntax gives nothing else: leaves.
            out.kind = DialectExpr::Kind::Leaf;
            out.leaf = expression.leaf;
            return out;
    }
    out.children.reserve(expression.children.size());
    for (const RegexNode& child : expression.children) {
        out.children.push_back(rewrite_for_automaton(child, explicit_capture, names));
    }
    return out;
}

Expected<std::optional<CompiledPattern>, std::string> compile_direct_route(std::string_view pattern,
                                                                           RegexOptions options) {
    auto tree = parse_regex(pattern, RegexSyntax::Automaton, pattern_parse_flags(options));
    if (!tree) {
        // The parser's text is dropped on purpose: the full translation parses with the wider
        // syntax and reports its own error if the pattern is really wrong.
        return std::nullopt;
    }
    const bool right_to_left = (options & kRegexRightToLeft) != 0;
    CompiledPattern compiled;
    compiled.kind = CompiledPattern::Kind::Automaton;
    compiled.right_to_left = right_to_left;
    compiled.captures = {std::nullopt};
    const DialectExpr expr =
        rewrite_for_automaton(*tree, (options & kRegexExplicitCapture) != 0, compiled.captures);
    // Numbering has to wait for the rewrite, which is what fills compiled.captures.
    QM_ASSIGN_OR_RETURN(compiled.table, number_capture_groups(compiled.captures));
    // This route does not renumber groups onto their owning slots as translate_pattern does, so a
    // pattern with joined groups is left to that one.
    if (joins_slots(compiled.table)) {
        return std::nullopt;
    }
    const auto text = build_automaton_expression(expr, right_to_left);
    if (!text) {
        return std::nullopt;
    }
    auto regex = AutomatonRegex::build(*text);
    if (!regex) {
        return std::nullopt;
    }
    compiled.automaton = std::move(*regex);
    // The order must come from the same expression and direction as the text given to the engine,
    // or spans would land in the wrong slots.
    compiled.engine_slots = engine_slot_order(expr, right_to_left);
    return compiled;
}

Expected<CompiledPattern, std::string> translate_pattern(std::string_view pattern,
                                                         RegexOptions options) {
    const std::string prefix = choose_reference_prefix(pattern);
    // The pattern is masked twice: the first pass serves to find where the groups open, and the
    // second is given those positions and yields the text that is parsed.
    QM_ASSIGN_OR_RETURN(const MaskedPattern first, mask_pattern(pattern, prefix, options));
    QM_ASSIGN_OR_RETURN(const GroupPositions positions, group_positions_of(first));
    QM_ASSIGN_OR_RETURN(const MaskedPattern masked,
                        mask_pattern(pattern, prefix, options, positions));

    const std::string letters = pattern_option_letters(options);
    // The options become a group around the whole text, so ignore-case with single-line gives
    // `(?is:...)`. That form does not capture, so group numbers do not shift.
    const std::string text =
        letters.empty() ? masked.text : "(?" + letters + ":" + masked.text + ")";
    QM_ASSIGN_OR_RETURN(RegexNode tree, parse_regex(text, RegexSyntax::Backtracking));

    ParserGroupNames names;
    std::uint64_t walked = 0;
    // The names are collected first because the conversion below consumes the tree.
    collect_parser_group_names(tree, prefix + "Group", masked, walked, names);

    CompiledPattern compiled;
    compiled.captures = {std::nullopt};
    // Counting starts from 0 again, as the name walk did, since `names` is keyed by that count.
    std::uint64_t counter = 0;
    QM_ASSIGN_OR_RETURN(
        DialectExpr expr,
        convert_expression(std::move(tree), counter, names, prefix, masked.references,
                           (options & kRegexExplicitCapture) != 0, compiled.captures));
    QM_ASSIGN_OR_RETURN(compiled.table, number_capture_groups(compiled.captures));
    // This comes before any engine text or slot order is derived from the expression, so that both
    // see the owning slots.
    renumber_groups(expr, compiled.table.owners);

    const bool right_to_left = (options & kRegexRightToLeft) != 0;
    compiled.right_to_left = right_to_left;
    if ((options & kRegexNonBacktracking) != 0) {
        QM_ASSIGN_OR_RETURN(const std::string automaton_text, build_automaton_expression(expr));
        auto automaton = AutomatonRegex::build(automaton_text);
        if (!automaton) {
            // The engine's own text is the detail of a whole message in the UI language.
            return std::unexpected(regex_message_with(
                {"正则表达式无法构建：", "The regular expression cannot be built: "},
                automaton.error()));
        }
        compiled.automaton = std::move(*automaton);
        compiled.kind = CompiledPattern::Kind::Automaton;
        // Left to right is fixed here, in line with the text built above without a direction;
        // run_single_replace_action refuses NonBacktracking together with RightToLeft before
        // compiling.
        compiled.engine_slots = engine_slot_order(expr, false);
        return compiled;
    }

    std::vector<std::size_t> order = engine_slot_order(expr, right_to_left);
    // More written groups than group numbers means that two groups share a number: an order of {0,
    // 1, 1} has three entries for the two numbers 0 and 1. Such patterns go to the directional
    // executor, as do ECMAScript patterns with references.
    const bool directional = order.size() > compiled.table.numbers.size() ||
                             needs_directional_executor(expr) ||
                             ((options & kRegexEcmaScript) != 0 && !masked.references.empty());
    if (directional) {
        QM_ASSIGN_OR_RETURN(compiled.directional,
                            compile_directional(expr, options, compiled.table, compiled.captures));
        // engine_slots stays empty for this kind, because the executor reports its groups by slot
        // already.
        compiled.kind = CompiledPattern::Kind::Directional;
        return compiled;
    }

    WrittenPositions written;
    for (std::size_t k = 0; k < order.size(); ++k) {
        // The inverse of `order`, from slot to engine group: {0, 2, 1} maps slot 2 to group 1 and
        // slot 1 to group 2.
        written.emplace(order[k], k);
    }
    std::string engine_text;
    QM_TRY(write_backtracking_pattern(expr, right_to_left, compiled.captures,
                                      compiled.table.numbers, written, engine_text));
    auto regex = BacktrackingRegex::build(engine_text);
    if (!regex) {
        return std::unexpected(backtracking_build_error(std::move(regex.error())));
    }
    compiled.backtracking = std::move(*regex);
    compiled.kind = CompiledPattern::Kind::Backtracking;
    compiled.engine_slots = std::move(order);
    return compiled;
}

Expected<CompiledPattern, std::string> compile_replace_pattern(std::string_view pattern,
                                                               RegexOptions options) {
    QM_ASSIGN_OR_RETURN(auto direct, compile_direct_route(pattern, options));
    if (direct) {
        return std::move(*direct);
    }
    return translate_pattern(pattern, options);
}

}  // namespace qm
