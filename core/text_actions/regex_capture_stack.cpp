/*
 * Keeps each group's captures as a linked stack inside one shared, append-only node list, and
 * turns the surviving captures into byte ranges. A push and a pop both append a node and move the
 * slot to it; a pop's node is a marker whose negative values refer to the capture it exposes, or
 * say that none is left. The functions here never alter or remove a node, so an earlier copy of a
 * slot still names the stack as it was then. Captures are measured in UTF-16 units, and the
 * position table translates between those units and byte offsets for both matching directions.
 */
#include "core/text_actions/regex_capture_stack.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/util/utf.h"

namespace qm {
namespace {

std::unexpected<std::string> invalid_range() {
    return std::unexpected(invalid_capture_range());
}

// The reference value that names k (k >= 0).
std::int64_t reference_to(std::int64_t k) {
    // The mapping is its own inverse, so the same call also decodes: 0 gives -3, and -3 gives 0.
    // Results are at most -3 and so can't be confused with a real start or length.
    return -3 - k;
}

// The ancestor of `from` (itself included) whose depth is `depth`, following a jump whenever it
// does not pass the target; none when the walk runs out of parents.
std::optional<CaptureNodeIndex> ancestor_at_depth(const std::vector<CaptureNode>& nodes,
                                                  CaptureNodeIndex from, std::uint64_t depth) {
    std::optional<CaptureNodeIndex> at = from;
    while (at) {
        const CaptureNode& node = nodes[*at];
        if (node.depth == depth) {
            return at;
        }
        if (node.depth < depth) {
            return std::nullopt;
        }
        // A jump is taken only if it lands at or below the wanted depth number's far side, that
        // is, not shallower than `depth`; otherwise the single step to the parent is the one that
        // can't skip the target.
        at = node.jump && nodes[*node.jump].depth >= depth ? node.jump : node.parent;
    }
    return std::nullopt;
}

// False both for an empty slot and for an index past the list; callers that accept an empty slot
// have to test for it separately.
bool names_node(const CaptureStore& store, const CaptureSlot& slot) {
    return slot && *slot < store.nodes().size();
}

}  // namespace

std::string invalid_capture_range() {
    return kInvalidCaptureRangeText.text();
}

// `text` is in walking order, so under `right_to_left` it is the reversed text while the stored
// byte offsets count in the unreversed one. For a one-byte character followed by a four-byte one,
// the pairs are (0,0), (1,1), (3,5) from left to right, and (0,5), (1,4), (3,0) from right to
// left.
PositionTable PositionTable::of_text(std::string_view text, bool right_to_left) {
    PositionTable table;
    table.right_to_left_ = right_to_left;
    const auto walked = [&](std::size_t offset) {
        return right_to_left ? text.size() - offset : offset;
    };
    std::int64_t units = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        table.pairs_.push_back({units, walked(offset)});
        const Utf8Char c = decode_utf8_at(text, offset);
        units += c.code_point > 0xFFFF ? 2 : 1;
        offset += c.length;
    }
    // The end needs its own pair, since a capture may end there; an empty text therefore still
    // gets one pair.
    table.pairs_.push_back({units, walked(text.size())});
    return table;
}

void CaptureStore::append(CaptureSlot& slot, std::int64_t start, std::int64_t length) {
    CaptureNode node{.start = start, .length = length};
    if (slot) {
        const CaptureNodeIndex parent = *slot;
        const std::uint64_t e = nodes_[parent].depth;
        node.parent = parent;
        node.depth = e + 1;
        // The jump of depth e + 1 lands on depth e AND (e + 1): the walk there is short because
        // the ancestors' own jumps skip ahead.
        if (const std::uint64_t t = e & (e + 1); t != 0) {
            // A node at depth 6 has e = 5 and jumps to 5 & 6 = 4; one at depth 4 has e = 3, and 3
            // & 4 = 0 leaves it with its parent only.
            node.jump = ancestor_at_depth(nodes_, parent, t);
        }
    }
    nodes_.push_back(node);
    slot = nodes_.size() - 1;
}

Expected<void, std::string> push_capture(CaptureStore& store, CaptureSlot& slot, std::int64_t start,
                                         std::int64_t length) {
    // An empty slot is fine and starts a new stack; a filled one must name an existing node,
    // because append indexes the list unchecked.
    if (start < 0 || length < 0 || (slot && !names_node(store, slot))) {
        return invalid_range();
    }
    store.append(slot, start, length);
    return {};
}

Expected<void, std::string> pop_capture(CaptureStore& store, CaptureSlot& slot) {
    if (!names_node(store, slot)) {
        return invalid_range();
    }
    const CaptureNodeIndex top = *slot;
    // This reference points into the node list, which append may reallocate, so everything needed
    // from it is read before appending.
    const CaptureNode& t = store.nodes()[top];
    if (t.length == kEmptyMarkerLength) {
        return invalid_range();
    }
    // u names the capture the top stands for: the top itself, or the one a pop marker exposes.
    const std::int64_t u =
        t.start >= 0 ? 2 * static_cast<std::int64_t>(t.depth) - 2 : reference_to(t.start);
    // u is the value index of the exposed capture's start, two values per depth. Below 2 there is
    // nothing underneath, so the stack becomes empty.
    if (u - 2 < 0) {
        store.append(slot, kEmptyMarkerStart, kEmptyMarkerLength);
        return {};
    }
    QM_ASSIGN_OR_RETURN(const std::int64_t below_start, capture_endpoint(store, top, u - 2));
    if (below_start >= 0) {
        // With captures at depths 1 and 2, u is 2 and the marker at depth 3 holds (-3, -4): values
        // 0 and 1, the start and length at depth 1.
        store.append(slot, reference_to(u - 2), reference_to(u - 1));
        return {};
    }
    // The node below is itself a marker: its own values are copied, so every reference still
    // names a real capture, or the copy is the empty marker.
    QM_ASSIGN_OR_RETURN(const std::int64_t below_length, capture_endpoint(store, top, u - 1));
    store.append(slot, below_start, below_length);
    return {};
}

Expected<std::int64_t, std::string> capture_endpoint(const CaptureStore& store,
                                                     CaptureNodeIndex node, std::int64_t k) {
    if (k < 0 || node >= store.nodes().size()) {
        return invalid_range();
    }
    // Value k = 5 belongs to depth 3 and, being odd, is its length. The result is raw and may
    // itself be a marker's negative value.
    const std::uint64_t depth = static_cast<std::uint64_t>(k) / 2 + 1;
    const auto found = ancestor_at_depth(store.nodes(), node, depth);
    if (!found) {
        return invalid_range();
    }
    const CaptureNode& target = store.nodes()[*found];
    return k % 2 == 0 ? target.start : target.length;
}

bool slot_holds_capture(const CaptureStore& store, const CaptureSlot& slot) {
    return names_node(store, slot) && store.nodes()[*slot].length != kEmptyMarkerLength;
}

Expected<std::optional<CaptureInterval>, std::string> top_capture(const CaptureStore& store,
                                                                  const CaptureSlot& slot) {
    if (!slot) {
        return std::nullopt;
    }
    if (!names_node(store, slot)) {
        return invalid_range();
    }
    const CaptureNode& top = store.nodes()[*slot];
    if (top.length == kEmptyMarkerLength) {
        return std::nullopt;
    }
    CaptureInterval capture{top.start, top.length};
    if (capture.start < 0) {
        // One lookup is enough because pop_capture copies a marker's values instead of referring
        // to the marker.
        QM_TRY_ASSIGN(capture.start, capture_endpoint(store, *slot, reference_to(capture.start)));
    }
    if (capture.length < 0) {
        QM_TRY_ASSIGN(capture.length, capture_endpoint(store, *slot, reference_to(capture.length)));
    }
    // References name real captures; a value still negative has no reading.
    if (capture.start < 0 || capture.length < 0) {
        return invalid_range();
    }
    return capture;
}

// The byte offsets fall from right to left, so the comparison must flip with the direction for the
// binary search to work. An offset inside a character has no pair and ends the process.
std::int64_t utf16_index_of(const CaptureStore& store, std::size_t byte_offset) {
    const std::vector<PositionPair>& pairs = store.positions().pairs();
    const auto it =
        store.right_to_left()
            ? std::lower_bound(
                  pairs.begin(), pairs.end(), byte_offset,
                  [](const PositionPair& p, std::size_t b) { return p.byte_offset > b; })
            : std::lower_bound(
                  pairs.begin(), pairs.end(), byte_offset,
                  [](const PositionPair& p, std::size_t b) { return p.byte_offset < b; });
    if (it == pairs.end() || it->byte_offset != byte_offset) {
        std::fputs("capture endpoint is a character boundary\n", stderr);
        std::abort();
    }
    return it->utf16_index;
}

Expected<CaptureByteRange, std::string> capture_byte_range(const PositionTable& table,
                                                           std::int64_t start,
                                                           std::int64_t length) {
    const std::vector<PositionPair>& pairs = table.pairs();
    // The order matters: length is known to be non-negative before it is subtracted, and the sum
    // below can't overflow.
    if (start < 0 || length < 0 || pairs.empty() ||
        start > std::numeric_limits<std::int64_t>::max() - length) {
        return invalid_range();
    }
    const auto byte_at = [&](std::int64_t index) -> std::optional<std::size_t> {
        const auto it = std::lower_bound(
            pairs.begin(), pairs.end(), index,
            [](const PositionPair& p, std::int64_t i) { return p.utf16_index < i; });
        // An index between the two units of a surrogate pair has no entry and is refused.
        if (it == pairs.end() || it->utf16_index != index) {
            return std::nullopt;
        }
        return it->byte_offset;
    };
    const auto first = byte_at(start);
    const auto second = first ? byte_at(start + length) : std::nullopt;
    if (!second) {
        return invalid_range();
    }
    // From right to left the capture's end has the smaller byte offset, so the two are put in
    // ascending order.
    return CaptureByteRange{std::min(*first, *second), std::max(*first, *second)};
}

// True with an empty `range` means a group without a capture; false means the end or a failure,
// and only a failure writes to the error sink.
bool GroupCaptureIterator::next(std::optional<CaptureByteRange>& range) {
    if (stopped_ || at_ >= slots_.size()) {
        return false;
    }
    const CaptureSlot& slot = slots_[at_++];
    range.reset();
    if (!slot) {
        return true;
    }
    const std::vector<CaptureNode>& nodes = store_->nodes();
    if (*slot >= nodes.size()) {
        *error_sink_ = invalid_capture_range();
        stopped_ = true;
        return false;
    }
    std::vector<const CaptureNode*> stack;  // top first
    for (std::optional<CaptureNodeIndex> at = slot; at; at = nodes[*at].parent) {
        stack.push_back(&nodes[*at]);
    }
    // Replayed from the bottom: a value is appended, a marker or reference removes the value
    // before it, so every marker cancels exactly one earlier capture.
    std::vector<std::int64_t> values;
    const auto replay = [&](std::int64_t value) {
        if (value >= 0) {
            values.push_back(value);
        } else if (!values.empty()) {
            values.pop_back();
        }
    };
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        replay((*it)->start);
        replay((*it)->length);
    }
    if (values.size() < 2) {
        return true;
    }
    // An unpaired last value is ignored; the pair before it is the group's current capture.
    const std::size_t pair_end = values.size() - values.size() % 2;
    auto bytes =
        capture_byte_range(store_->positions(), values[pair_end - 2], values[pair_end - 1]);
    if (!bytes) {
        *error_sink_ = std::move(bytes).error();
        stopped_ = true;
        return false;
    }
    range = *bytes;
    return true;
}

}  // namespace qm
