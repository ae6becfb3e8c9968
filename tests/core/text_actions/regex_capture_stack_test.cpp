/*
 * Tests capture stacks kept as linked nodes in one shared store, where a slot is just the index of
 * its top node, or unset. A pop appends a marker that refers back to an older capture instead of
 * removing a node, so a slot saved earlier still reads as it did. The stack tests drive
 * push_capture and pop_capture, then compare raw nodes, top_capture and the byte range that
 * next_group_capture reports. The remaining tests cover the position table that turns UTF-16
 * indices into byte offsets in both directions, and the iteration over several slots, which stops
 * at the first range it can't convert.
 */
#include "core/text_actions/regex_capture_stack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace qm {
namespace {

// Held as a std::string so that std::unexpected(kInvalid) has the same error type as the results
// it is compared with.
const std::string kInvalid(kInvalidCaptureRangeText.english);

// A success, to compare a result with.
template <class T>
Expected<T, std::string> ok(T value) {
    // The value converts implicitly into the success state. Callers pass an optional when "no
    // capture" is itself a valid success, as distinct from an error.
    return value;
}

// "a", "é" (2 bytes), U+1F600 (4 bytes, 2 UTF-16 units), "b".
constexpr std::string_view kMixed =
    "a\xC3\xA9\xF0\x9F\x98\x80"
    "b";

// A store over ASCII text, so that byte offsets equal UTF-16 indices.
CaptureStore ascii_store(std::size_t size = 64) {
    return CaptureStore(PositionTable::of_text(std::string(size, 'x'), false));
}

// The ASSERT macros return from the enclosing function, so this helper must return void. A failure
// here ends the helper, not the test that called it.
void push(CaptureStore& store, CaptureSlot& slot, std::int64_t start, std::int64_t length) {
    ASSERT_TRUE(push_capture(store, slot, start, length).has_value());
}

void pop(CaptureStore& store, CaptureSlot& slot) {
    ASSERT_TRUE(pop_capture(store, slot).has_value());
}

// The final byte range of one slot, or none; the error text when the iteration stops instead.
Expected<std::optional<CaptureByteRange>, std::string> final_range(const CaptureStore& store,
                                                                   const CaptureSlot& slot) {
    // With a single slot, next() gives one item even if the slot is empty, in which case range is
    // none. A false first result therefore means the range was refused, and error holds the
    // reason.
    const std::vector<CaptureSlot> slots = {slot};
    std::string error;
    auto captures = next_group_capture(slots, store, error);
    std::optional<CaptureByteRange> range;
    if (!captures.next(range)) {
        return std::unexpected(error);
    }
    return range;
}

TEST(CaptureStack, JumpLinksOfEightPushes) {
    CaptureStore store = ascii_store();
    CaptureSlot slot;
    // Starts 0 to 7 with length 1 all fit the 64-character text, though this test looks only at
    // the links.
    for (int i = 0; i < 8; ++i) {
        push(store, slot, i, 1);
    }
    // Node i has depth i + 1; the jumps as depths (0 for none).
    const std::vector<std::uint64_t> jump_depths = {0, 0, 2, 0, 4, 4, 6, 0};
    // The expected jump of a node is its depth with the lowest set bit cleared: 7 (binary 111)
    // jumps to 6, 6 (110) to 4, and 8 (1000) to 0, which means no jump. Long jumps like these let
    // a lookup skip many parents.
    const std::vector<CaptureNode>& nodes = store.nodes();
    ASSERT_EQ(nodes.size(), 8u);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i].depth, i + 1);
        EXPECT_EQ(nodes[i].parent, i == 0 ? std::nullopt : std::optional<CaptureNodeIndex>(i - 1));
        // A jump is stored as a node index, so it is turned into that node's depth before
        // comparing.
        EXPECT_EQ(nodes[i].jump ? nodes[*nodes[i].jump].depth : 0, jump_depths[i]);
    }
    EXPECT_EQ(slot, CaptureNodeIndex{7});
}

TEST(CaptureStack, EndpointResolvesEveryAncestorOfADeepStack) {
    // The deepest capture starts at 2100 and ends at 2400, so the text must be longer than the
    // default 64.
    CaptureStore store = ascii_store(4096);
    CaptureSlot slot;
    constexpr std::int64_t kDepth = 300;
    for (std::int64_t d = 1; d <= kDepth; ++d) {
        // Start is 7 * d and length is d, so a lookup that lands on the wrong ancestor or picks
        // the wrong endpoint gives a different number.
        push(store, slot, 7 * d, d);
    }
    // From every node, every reference its depth allows names the right ancestor's endpoint.
    for (CaptureNodeIndex node = 0; node < kDepth; ++node) {
        const auto depth = static_cast<std::int64_t>(node) + 1;
        // Reference k counts from the bottom of the stack: k / 2 + 1 is the ancestor's depth, an
        // even k names its start and an odd k its length. For example, k = 5 names the length at
        // depth 3. The last two values reach the node itself.
        for (std::int64_t k = 0; k < 2 * depth; ++k) {
            const std::int64_t ancestor = k / 2 + 1;
            const auto value = capture_endpoint(store, node, k);
            ASSERT_TRUE(value.has_value()) << node << " " << k;
            ASSERT_EQ(*value, k % 2 == 0 ? 7 * ancestor : ancestor) << node << " " << k;
        }
        // The first reference past the node's own endpoints would need an ancestor deeper than the
        // node, so both halves of that pair are refused.
        EXPECT_EQ(capture_endpoint(store, node, 2 * depth), std::unexpected(kInvalid));
        EXPECT_EQ(capture_endpoint(store, node, 2 * depth + 1), std::unexpected(kInvalid));
    }
    EXPECT_EQ(capture_endpoint(store, 5, -1), std::unexpected(kInvalid));
    EXPECT_EQ(capture_endpoint(store, 5, std::numeric_limits<std::int64_t>::max()),
              std::unexpected(kInvalid));
    EXPECT_EQ(capture_endpoint(store, kDepth, 0), std::unexpected(kInvalid));  // no such node
}

// One stack driven by pushes ('A' to 'D', capture i starting at 10 * i with length i + 1) and
// pops ('-'): the encoding of the top node, how it reads, and the final report.
TEST(CaptureStack, PopSequences) {
    // top_start and top_length are the raw fields of the top node, not the capture it stands for.
    // In these cases a marker for reference k stores -3 - k: A at depth 1 has references 0 and 1,
    // giving -3 and -4, and B has 2 and 3, giving -5 and -6. The pair -1, -2 means the stack is
    // empty.
    struct Case {
        std::string_view ops;
        std::int64_t top_start;
        std::int64_t top_length;
        std::optional<char> reads_as;
    };
    const std::vector<Case> cases = {
        {"AB-", -3, -4, 'A'},      // a pop marker pointing at A
        {"AB--", -1, -2, {}},      // the bottom was exposed: the empty marker
        {"A-", -1, -2, {}},        //
        {"A-C-", -1, -2, {}},      // the marker below is copied: the empty marker again
        {"ABC--", -3, -4, 'A'},    // the second pop follows the first marker's reference
        {"AB-C-", -3, -4, 'A'},    // C's pop copies the marker below it
        {"AB-C", 20, 3, 'C'},      //
        {"A-C", 20, 3, 'C'},       //
        {"ABC-D--", -3, -4, 'A'},  //
        {"ABC-D-", -5, -6, 'B'},   //
        {"ABCD-D-", -7, -8, 'C'},  // D pushed twice: the second pop exposes C
        {"AB-B-C-", -3, -4, 'A'},  //
        {"A-B-C-D-", -1, -2, {}},  //
        {"AB--C", 20, 3, 'C'},     //
        {"ABCD----", -1, -2, {}},  //
        {"ABCD---", -3, -4, 'A'},  //
    };
    // Trace of "ABC-D--": the first pop appends a marker for B at depth 4 and D lands at depth 5.
    // The second pop exposes that marker and copies it. The third follows it to B and exposes A,
    // so the top holds -3, -4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ops);
        CaptureStore store = ascii_store();
        CaptureSlot slot;
        for (const char op : c.ops) {
            if (op == '-') {
                pop(store, slot);
            } else {
                const std::int64_t i = op - 'A';
                push(store, slot, 10 * i, i + 1);
            }
        }
        // The slot stays set even when every capture has been popped, because the empty state is a
        // marker node of its own.
        ASSERT_TRUE(slot.has_value());
        const CaptureNode& top = store.nodes()[*slot];
        EXPECT_EQ(top.start, c.top_start);
        EXPECT_EQ(top.length, c.top_length);
        EXPECT_EQ(slot_holds_capture(store, slot), c.reads_as.has_value());
        std::optional<CaptureInterval> expected;
        std::optional<CaptureByteRange> expected_bytes;
        if (c.reads_as) {
            const std::int64_t i = *c.reads_as - 'A';
            expected = CaptureInterval{10 * i, i + 1};
            // The end is start plus length, 10 * i + i + 1. For C, i is 2, so the bytes run from
            // 20 to 23.
            expected_bytes = CaptureByteRange{static_cast<std::size_t>(10 * i),
                                              static_cast<std::size_t>(11 * i + 1)};
        }
        EXPECT_EQ(top_capture(store, slot), ok(expected));
        EXPECT_EQ(final_range(store, slot), ok(expected_bytes));
    }
}

// Random pushes, pops and restores of saved slots against a plain vector of captures per saved
// state: the persistent stacks must read as the copies do, however states are mixed.
TEST(CaptureStack, MatchesCopiedStacksUnderRandomPushPopAndRestore) {
    // The slot and the plain vector must describe the same stack at every step. Copying a State
    // copies only an index for the slot but the whole contents for the vector.
    struct State {
        CaptureSlot slot;
        std::vector<CaptureInterval> copy;
    };
    // A fixed seed makes a failure repeat with the same round and step numbers.
    std::mt19937 random(53);
    for (int round = 0; round < 20; ++round) {
        CaptureStore store = ascii_store();
        State current;
        std::vector<State> saved;
        for (int step = 0; step < 400; ++step) {
            // Out of ten choices, four push, four pop, one saves the current state and one
            // restores a saved one.
            const unsigned choice = random() % 10;
            if (choice < 4) {
                // The largest end is 31 + 32 = 63, inside the 64-character text, so each pushed
                // capture also has a byte range. Zero-length captures are included.
                const auto start = static_cast<std::int64_t>(random() % 32);
                const auto length = static_cast<std::int64_t>(random() % 33);
                push(store, current.slot, start, length);
                current.copy.push_back({start, length});
            } else if (choice < 8) {
                if (current.copy.empty()) {
                    // A refused pop must leave the slot as it was, whether it is still unset or
                    // sits on the empty marker.
                    const CaptureSlot before = current.slot;
                    EXPECT_EQ(pop_capture(store, current.slot), std::unexpected(kInvalid));
                    EXPECT_EQ(current.slot, before);
                } else {
                    pop(store, current.slot);
                    current.copy.pop_back();
                }
            } else if (choice == 8) {
                saved.push_back(current);
            } else if (!saved.empty()) {
                // After a restore, new nodes branch off an older one while other saved slots still
                // use the nodes above it, so pushes and pops may not alter existing nodes.
                current = saved[random() % saved.size()];
            }
            SCOPED_TRACE(::testing::Message() << "round " << round << " step " << step);
            std::optional<CaptureInterval> top;
            std::optional<CaptureByteRange> bytes;
            if (!current.copy.empty()) {
                top = current.copy.back();
                bytes = CaptureByteRange{static_cast<std::size_t>(top->start),
                                         static_cast<std::size_t>(top->start + top->length)};
            }
            ASSERT_EQ(slot_holds_capture(store, current.slot), top.has_value());
            ASSERT_EQ(top_capture(store, current.slot), ok(top));
            ASSERT_EQ(final_range(store, current.slot), ok(bytes));
        }
    }
}

TEST(CaptureStack, RefusesWhatHasNoReadingAsACapture) {
    CaptureStore store = ascii_store();
    CaptureSlot slot;
    // Negative values encode markers and references; pushed as a capture they would be misread.
    for (const auto& [start, length] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {-1, 0}, {0, -1}, {-1, -2}, {-3, -4}, {4, -2}}) {
        SCOPED_TRACE(::testing::Message() << start << " " << length);
        EXPECT_EQ(push_capture(store, slot, start, length), std::unexpected(kInvalid));
        // One negative value is enough for a refusal, and it happens before anything is stored:
        // the slot stays unset and the store stays empty.
        EXPECT_FALSE(slot.has_value());
    }
    EXPECT_TRUE(store.nodes().empty());
    // Nothing to pop: an unset slot, and the empty marker.
    EXPECT_EQ(pop_capture(store, slot), std::unexpected(kInvalid));
    push(store, slot, 1, 1);
    pop(store, slot);
    const CaptureSlot empty = slot;
    EXPECT_EQ(pop_capture(store, slot), std::unexpected(kInvalid));
    EXPECT_EQ(slot, empty);
    // One node from the push and one from the pop; the refused pop added none.
    EXPECT_EQ(store.nodes().size(), 2u);
    // A slot of an earlier search names no node once the store is cleared.
    store.clear_nodes();
    // The slot still holds index 1 although the store has no nodes, so each operation has to check
    // the index before using it. slot_holds_capture can only answer false, while the others return
    // the error.
    EXPECT_EQ(push_capture(store, slot, 0, 1), std::unexpected(kInvalid));
    EXPECT_EQ(pop_capture(store, slot), std::unexpected(kInvalid));
    EXPECT_FALSE(slot_holds_capture(store, slot));
    EXPECT_EQ(top_capture(store, slot), std::unexpected(kInvalid));
    EXPECT_EQ(final_range(store, slot), std::unexpected(kInvalid));
    EXPECT_TRUE(store.nodes().empty());
}

// Each pair is a UTF-16 index and a byte offset. Index 3 is absent for kMixed because it falls
// between the two units of U+1F600. With right_to_left the indices still count from the front of
// the given text, but offsets are mirrored: the boundary after "é" at byte 3 becomes 8 - 3 = 5.
TEST(PositionTable, OneEntryPerCharacterBoundaryInBothDirections) {
    struct Case {
        std::string_view text;
        bool right_to_left;
        std::vector<PositionPair> pairs;
    };
    const std::vector<Case> cases = {
        {kMixed, false, {{0, 0}, {1, 1}, {2, 3}, {4, 7}, {5, 8}}},
        {kMixed, true, {{0, 8}, {1, 7}, {2, 5}, {4, 1}, {5, 0}}},
        {"", false, {{0, 0}}},
        {"", true, {{0, 0}}},
        {"ab", true, {{0, 2}, {1, 1}, {2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " " << c.right_to_left);
        const PositionTable table = PositionTable::of_text(c.text, c.right_to_left);
        EXPECT_EQ(table.pairs(), c.pairs);
        const CaptureStore store(table);
        EXPECT_EQ(store.right_to_left(), c.right_to_left);
        for (const PositionPair& pair : c.pairs) {
            // The reverse lookup must work for falling offsets as well as rising ones.
            EXPECT_EQ(utf16_index_of(store, pair.byte_offset), pair.utf16_index);
        }
    }
}

TEST(PositionTableDeathTest, AnOffsetInsideACharacterIsAProgrammingError) {
    const CaptureStore forward(PositionTable::of_text(kMixed, false));
    const CaptureStore backward(PositionTable::of_text(kMixed, true));
    // Offset 2 lies inside "é", 5 inside U+1F600, and 9 past the 8-byte text. EXPECT_DEATH runs
    // the call in a child process and matches the message against its error output.
    EXPECT_DEATH((void)utf16_index_of(forward, 2), "capture endpoint is a character boundary");
    EXPECT_DEATH((void)utf16_index_of(forward, 5), "capture endpoint is a character boundary");
    EXPECT_DEATH((void)utf16_index_of(forward, 9), "capture endpoint is a character boundary");
    // Offset 3 is a boundary in the forward table, but the mirrored offsets are 8, 7, 5, 1 and 0.
    EXPECT_DEATH((void)utf16_index_of(backward, 3), "capture endpoint is a character boundary");
}

// Both the start and start + length must be entries of the table, even for an empty range. Start 2
// with length 1 fails because its end, 3, splits U+1F600. Unlike a bad byte offset in
// utf16_index_of, a bad range here is an ordinary error result.
TEST(CaptureByteRange, ConvertsOnlyWholeCharacters) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        bool right_to_left;
        std::int64_t start;
        std::int64_t length;
        std::optional<CaptureByteRange> bytes;
    };
    const std::vector<Case> cases = {
        {false, 0, 1, CaptureByteRange{0, 1}},
        {false, 1, 1, CaptureByteRange{1, 3}},
        {false, 2, 2, CaptureByteRange{3, 7}},  // U+1F600: 2 units, 4 bytes
        {false, 0, 5, CaptureByteRange{0, 8}},
        {false, 5, 0, CaptureByteRange{8, 8}},
        {false, 3, 0, {}},  // between the two units of U+1F600
        {false, 3, 1, {}},
        {false, 2, 1, {}},
        {false, 0, 6, {}},  // past the end
        {false, 6, 0, {}},
        {false, -1, 1, {}},
        {false, 0, -1, {}},
        {false, kMax, 1, {}},  // the end overflows
        {false, 1, kMax, {}},
        {true, 2, 2, CaptureByteRange{1, 5}},  // the smaller offset first
        {true, 0, 1, CaptureByteRange{7, 8}},
        {true, 0, 5, CaptureByteRange{0, 8}},
        {true, 3, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.right_to_left << " " << c.start << " " << c.length);
        const PositionTable table = PositionTable::of_text(kMixed, c.right_to_left);
        const auto bytes = capture_byte_range(table, c.start, c.length);
        if (c.bytes) {
            EXPECT_EQ(bytes, ok(*c.bytes));
        } else {
            EXPECT_EQ(bytes, std::unexpected(kInvalid));
        }
    }
    // A default-built table refuses even the empty range at 0, whereas a table of empty text does
    // have the entry {0, 0}.
    EXPECT_EQ(capture_byte_range(PositionTable(), 0, 0), std::unexpected(kInvalid));
}

TEST(NextGroupCapture, OneItemPerSlotUntilTheFirstBadRange) {
    // "a", U+1F600, "b", "c": UTF-16 indices 0, 1, 3, 4, 5.
    const std::string text =
        "a\xF0\x9F\x98\x80"
        "bc";
    for (const bool right_to_left : {false, true}) {
        SCOPED_TRACE(right_to_left);
        CaptureStore store(PositionTable::of_text(text, right_to_left));
        // Slot 0 stays unset, slot 2 is pushed and then emptied, and slot 3 is popped back to its
        // first capture. Slot 5 is valid but sits behind the bad slot 4, so it must not be
        // reported in the first run.
        std::vector<CaptureSlot> slots(6);
        push(store, slots[1], 1, 2);
        push(store, slots[2], 0, 1);
        pop(store, slots[2]);
        push(store, slots[3], 3, 1);
        push(store, slots[3], 4, 1);
        pop(store, slots[3]);
        push(store, slots[4], 2, 1);  // starts inside U+1F600
        push(store, slots[5], 0, 1);

        // Mirrors a forward range within the 7-byte text: 1 to 5 becomes 2 to 6, with the smaller
        // offset still first.
        const auto bytes = [&](std::size_t begin, std::size_t end) {
            return right_to_left ? CaptureByteRange{text.size() - end, text.size() - begin}
                                 : CaptureByteRange{begin, end};
        };
        const std::vector<std::optional<CaptureByteRange>> expected = {std::nullopt, bytes(1, 5),
                                                                       std::nullopt, bytes(5, 6)};
        std::string error;
        auto captures = next_group_capture(slots, store, error);
        std::vector<std::optional<CaptureByteRange>> items;
        std::optional<CaptureByteRange> range;
        while (captures.next(range)) {
            items.push_back(range);
        }
        EXPECT_EQ(items, expected);
        EXPECT_EQ(error, kInvalid);
        // Once stopped, the iteration stays stopped and doesn't go on to slot 5.
        EXPECT_FALSE(captures.next(range));

        // Without the bad slot every slot gives its item and the sink stays empty.
        slots[4].reset();
        // The sink still holds the first run's text, so it is cleared to show that the second run
        // writes nothing.
        error.clear();
        auto all = next_group_capture(slots, store, error);
        items.clear();
        while (all.next(range)) {
            items.push_back(range);
        }
        std::vector<std::optional<CaptureByteRange>> every = expected;
        // Slot 4 is now unset and gives an empty item, and slot 5 is reached at last.
        every.push_back(std::nullopt);
        every.push_back(bytes(0, 1));
        EXPECT_EQ(items, every);
        EXPECT_EQ(error, "");
    }
}

}  // namespace
}  // namespace qm
