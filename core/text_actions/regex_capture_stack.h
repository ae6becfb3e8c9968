#pragma once
// The capture history of one regex search: every group keeps all the captures it made, and a
// balancing group pops the latest capture of another. The backtracking executor saves and
// restores whole states, so the history is kept as persistent stacks in one append-only store:
// a state holds per group slot only the index of that group's top node, pushing or popping
// appends a node and moves the slot, and restoring an older state brings back older indices.
// Nothing is ever removed or changed in place while a search runs.
//
// Positions on the stacks are UTF-16 indices of the unreversed text; the position table turns
// them into byte offsets of the text the executor walks (the reversed text when matching right
// to left) and back.
//
// A node's start and length are either values (>= 0), the empty marker (start -1, length -2: the
// stack holds no capture at this point) or references: a negative v names k = -3 - v, the start
// (k even) or length (k odd) of the ancestor of depth k / 2 + 1 on the same stack. A pop leaves a
// node of references to the capture it exposes, or the empty marker.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text_actions/regex_messages.h"
#include "core/util/expected.h"

namespace qm {

// The error of every invalid reference and every capture that has no byte range.
inline constexpr RegexMessage kInvalidCaptureRangeText{
    "平衡组产生无效捕获范围，已停止替换。",
    "A balancing group produced an invalid capture range; nothing was replaced."};
std::string invalid_capture_range();

inline constexpr std::int64_t kEmptyMarkerStart = -1;
inline constexpr std::int64_t kEmptyMarkerLength = -2;

using CaptureNodeIndex = std::size_t;
// A group slot of an executor state: unset, or the index of its stack's top node.
using CaptureSlot = std::optional<CaptureNodeIndex>;

struct CaptureNode {
    std::optional<CaptureNodeIndex> parent;  // the node below on the same stack
    std::optional<CaptureNodeIndex> jump;    // a farther ancestor, for logarithmic look-ups
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::uint64_t depth = 1;  // 1 for a node without parent, else the parent's + 1
};

// A capture as UTF-16 index and length.
struct CaptureInterval {
    std::int64_t start = 0;
    std::int64_t length = 0;
    friend bool operator==(const CaptureInterval&, const CaptureInterval&) = default;
};

// A capture's bytes in the walked text: begin <= end.
struct CaptureByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const CaptureByteRange&, const CaptureByteRange&) = default;
};

struct PositionPair {
    std::int64_t utf16_index = 0;
    std::size_t byte_offset = 0;
    friend bool operator==(const PositionPair&, const PositionPair&) = default;
};

// One pair per character boundary of the searched text, both ends included, by ascending UTF-16
// index (a character above U+FFFF counts 2 units, any other 1). Byte offsets ascend, or descend
// when the executor walks the text reversed character by character.
class PositionTable {
public:
    PositionTable() = default;  // empty: no capture converts to bytes

    // The table of `text` (the unreversed text). With `right_to_left` the byte offsets are those
    // of its character-by-character reversal: the boundary at offset o becomes size - o.
    static PositionTable of_text(std::string_view text, bool right_to_left);

    const std::vector<PositionPair>& pairs() const { return pairs_; }
    bool right_to_left() const { return right_to_left_; }

private:
    std::vector<PositionPair> pairs_;
    bool right_to_left_ = false;
};

// The nodes of one search's stacks, shared by every run and nested run of that search, with the
// position table of the searched text (kept for every search of that text).
class CaptureStore {
public:
    CaptureStore() = default;
    explicit CaptureStore(PositionTable positions) : positions_(std::move(positions)) {}

    // At the start of each search: every slot of earlier searches becomes invalid.
    void clear_nodes() { nodes_.clear(); }

    const std::vector<CaptureNode>& nodes() const { return nodes_; }
    const PositionTable& positions() const { return positions_; }
    // True when the walked text is the reversed text: byte offsets descend along the table.
    bool right_to_left() const { return positions_.right_to_left(); }

private:
    friend Expected<void, std::string> push_capture(CaptureStore&, CaptureSlot&, std::int64_t,
                                                    std::int64_t);
    friend Expected<void, std::string> pop_capture(CaptureStore&, CaptureSlot&);
    void append(CaptureSlot& slot, std::int64_t start, std::int64_t length);

    std::vector<CaptureNode> nodes_;
    PositionTable positions_;
};

// Pushes the capture (UTF-16 start and length) on the slot's stack and moves the slot to it.
// A negative start or length has no reading as a capture (those values encode markers and
// references) and fails with the invalid-range error, as does a slot naming no node; the slot
// then stays as it was.
Expected<void, std::string> push_capture(CaptureStore& store, CaptureSlot& slot, std::int64_t start,
                                         std::int64_t length);

// Hides the slot's top capture: appends the node that exposes the capture below it (or the empty
// marker when there is none) and moves the slot to it. A slot that is unset or whose top is the
// empty marker holds nothing to pop and fails, as does a reference naming no ancestor.
Expected<void, std::string> pop_capture(CaptureStore& store, CaptureSlot& slot);

// The start (k even) or length (k odd) of the ancestor of depth k / 2 + 1 on `node`'s stack;
// fails when k is negative, when `node` is not deeper than k / 2 or names no node.
Expected<std::int64_t, std::string> capture_endpoint(const CaptureStore& store,
                                                     CaptureNodeIndex node, std::int64_t k);

// Whether the group has a capture: the slot is set and its top is not the empty marker.
bool slot_holds_capture(const CaptureStore& store, const CaptureSlot& slot);

// The slot's top capture with its references resolved, none when the slot is unset or its top
// is the empty marker; an unresolvable reference fails.
Expected<std::optional<CaptureInterval>, std::string> top_capture(const CaptureStore& store,
                                                                  const CaptureSlot& slot);

// The UTF-16 index of a byte offset of the walked text. The executor passes character
// boundaries only; any other offset is a programming error and stops the program with
// "capture endpoint is a character boundary".
std::int64_t utf16_index_of(const CaptureStore& store, std::size_t byte_offset);

// The bytes of a capture, smaller offset first whatever the direction. Fails when start or
// length is negative, the table is empty, start + length overflows, or either end is no entry of
// the table (inside a surrogate pair, past the text).
Expected<CaptureByteRange, std::string> capture_byte_range(const PositionTable& table,
                                                           std::int64_t start, std::int64_t length);

// The final captures of a match, one item per slot in slot order.
class GroupCaptureIterator {
public:
    GroupCaptureIterator(std::span<const CaptureSlot> slots, const CaptureStore& store,
                         std::string& error_sink)
        : slots_(slots), store_(&store), error_sink_(&error_sink) {}

    // Gives the next slot's capture in `range` (none when the slot is unset or every capture was
    // popped) and returns true; returns false after the last slot, or after storing the error of
    // a capture without byte range in the sink (no item follows it).
    bool next(std::optional<CaptureByteRange>& range);

private:
    std::span<const CaptureSlot> slots_;
    const CaptureStore* store_;
    std::string* error_sink_;
    std::size_t at_ = 0;
    bool stopped_ = false;
};

inline GroupCaptureIterator next_group_capture(std::span<const CaptureSlot> slots,
                                               const CaptureStore& store, std::string& error_sink) {
    return GroupCaptureIterator(slots, store, error_sink);
}

}  // namespace qm
