#pragma once
// The dialect's expression tree and what is done with it: the conversion of the parser's tree
// (placeholders of the scanner resolved, capture slots assigned), the renumbering of slots by
// .NET group numbers, the written order of the groups, whether a pattern needs the directional
// executor, and the writers of pattern text for the two engines (mirrored for right-to-left
// matching: a mirrored text, matched against the text reversed character by character, finds
// what the pattern finds from right to left).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_actions/regex_captures.h"
#include "core/text_actions/regex_mask.h"
#include "core/text_actions/regex_messages.h"
#include "core/text_actions/regex_tree.h"
#include "core/util/expected.h"

namespace qm {

inline constexpr RegexMessage kUnsupportedStructureText{
    "当前正则引擎暂不支持此表达式结构，已停止替换。",
    "The regular expression engine does not support this expression structure yet; nothing was "
    "replaced."};
inline constexpr RegexMessage kInvalidGroupNameText{
    "捕获组名称无效，已停止替换。", "The capture group name is invalid; nothing was replaced."};
inline constexpr RegexMessage kUnsupportedAssertionText{
    "暂不支持此边界断言。", "This boundary assertion is not supported yet."};
inline constexpr RegexMessage kNeedsDirectionalText{
    "条件组和平衡组必须使用方向执行器，已停止替换。",
    "Conditional and balancing groups need the directional executor; nothing was replaced."};
inline constexpr RegexMessage kMissingBackReferencePrefix{"反向引用的分组不存在：",
                                                          "The back-reference names no group: "};
inline constexpr RegexMessage kTooManyGroupsText{
    "捕获组数量过多，已停止替换。",
    "The pattern has too many capture groups; nothing was replaced."};
inline constexpr RegexMessage kRepeatTooLargeText{
    "重复次数过大，已停止替换。", "The repetition count is too large; nothing was replaced."};
inline constexpr RegexMessage kNonBacktrackingUnsupportedText{
    "非回溯模式不支持断言、反向引用、原子组、条件组或平衡组，已停止替换。",
    "Non-backtracking mode does not support assertions, back-references, atomic, conditional or "
    "balancing groups; nothing was replaced."};

// Parser group number (1, 2, ... by opening parentheses) -> the group's name text: the name as
// the user wrote it for a generated name, the placeholder's own name for a placeholder. Unnamed
// groups have no entry.
using ParserGroupNames = std::map<std::uint64_t, std::string>;

// The parser's tree as a DialectExpr. `counter` starts at 0 and is raised once per parser group
// before its child is converted; `capture_list` starts with entry 0 and gets one entry per new
// capture slot. Fails with kUnsupportedStructureText for an Unsupported node and with
// kInvalidGroupNameText for a name that is neither a valid name, digits nor a balancing name.
//
// A group's name is looked up in `names` by its parser number; a group without an entry there
// uses the node's own name, if any. A name of `prefix` followed by decimal N is the scanner's
// placeholder for group_refs[N] (a back-reference or a conditional's group test); groups of
// one name share one slot; with `explicit_capture` an unnamed group is its child alone. On
// failure `counter` and `capture_list` are as they were before the call.
Expected<DialectExpr, std::string> convert_expression(
    RegexNode node, std::uint64_t& counter, const ParserGroupNames& names, std::string_view prefix,
    const std::vector<PatternReference>& group_refs, bool explicit_capture,
    CaptureList& capture_list);

// convert_expression over a list of nodes in order; the first failure ends it (the nodes after
// it are dropped unconverted).
Expected<std::vector<DialectExpr>, std::string> convert_children(
    std::vector<RegexNode> children, std::uint64_t& counter, const ParserGroupNames& names,
    std::string_view prefix, const std::vector<PatternReference>& group_refs, bool explicit_capture,
    CaptureList& capture_list);

// The direct children of a node: a Concat's or Alternation's list, the one child of Capture,
// Balancing, LookAround, Repeat and Atomic, a Conditional's condition, yes and no; none for
// Leaf, BackReference and GroupTest.
const std::vector<DialectExpr>& child_expressions(const DialectExpr& expr);

// Every Capture slot and Balancing own slot replaced by owners[slot] (the group table's owner
// list).
void renumber_groups(DialectExpr& expr, const std::vector<std::size_t>& owners);

// Appends the slot of every Capture and Balancing own capture in written order: depth first, a
// node before its children; under `right_to_left` a Concat's children last to first.
void written_group_order(const DialectExpr& expr, bool right_to_left,
                         std::vector<std::size_t>& list);

// Whether the node or a descendant is a Capture or a Balancing node with an own capture.
bool contains_capture(const DialectExpr& expr);

// Whether the node or a descendant is a Balancing, GroupTest or Conditional node, or a
// LookAround around a capture.
bool needs_directional_executor(const DialectExpr& expr);

// Slot -> the number under which the engine knows the group (its position in the written-order
// list).
using WrittenPositions = std::map<std::size_t, std::size_t>;

// Appends the backtracking engine's pattern text for `expr` (compiled as UTF-8 with Unicode
// properties; the writer spells out every character, class and word boundary itself, so no
// engine option changes what the text means). Fails with kUnsupportedAssertionText,
// kNeedsDirectionalText, kMissingBackReferencePrefix + the text as written, or
// kRepeatTooLargeText for a count above 65535 (the largest the engine takes in braces). On
// failure `out` is as it was.
//
// A back-reference is written by the group's written position: "\1" to "\9", then "\g{10}"
// and up (the engine would read "\12" before twelve groups as an octal escape); one to the
// whole match never matches, since that group is not captured while matching.
Expected<void, std::string> write_backtracking_pattern(
    const DialectExpr& expr, bool right_to_left, const CaptureList& capture_list,
    const std::map<std::uint64_t, std::size_t>& number_map,
    const WrittenPositions& written_position, std::string& out);

// The automaton engine's pattern text for `expr`; its groups stand in the order
// written_group_order gives with the same `right_to_left` (mirrored as the backtracking
// writer mirrors). Fails with kTooManyGroupsText, kRepeatTooLargeText (a count above 1000, the
// largest the engine takes), kNonBacktrackingUnsupportedText, kUnsupportedAssertionText, or
// (for word boundaries, which the engine knows for ASCII only)
// kNonBacktrackingWordBoundaryText.
inline constexpr RegexMessage kNonBacktrackingWordBoundaryText{
    "非回溯模式不支持 Unicode 单词边界，已停止替换。",
    "Non-backtracking mode does not support Unicode word boundaries; nothing was replaced."};
Expected<std::string, std::string> build_automaton_expression(const DialectExpr& expr,
                                                              bool right_to_left = false);

// "正则表达式无法执行：" + the engine's error text.
std::string backtracking_build_error(std::string engine_error);

}  // namespace qm
