// Fuzz target: the bytes under one of the launcher's clipboard or drag formats, through both
// payload decoders. Besides not crashing and keeping the object reader's bounds, a decoded text
// is valid UTF-8 and not empty; action data is a JSON object text with a valid
// action id; and a payload that decodes as text gives either that text or nothing as action
// data (the object reader is never asked then).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/launcher/payloads/launcher_payloads.h"
#include "core/model/launcher_action_data.h"
#include "core/util/json.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "fuzz/fuzz_target.h"
#include "tests/core/launcher/nrbf_stream_builder.h"

namespace qm::fuzz {

namespace {

void check_text(const std::optional<std::string>& text) {
    if (!text) {
        return;
    }
    if (text->empty() || !is_valid_utf8(*text)) {
        fail("a decoded payload text is empty or not UTF-8");
    }
}

void check_action(const std::optional<std::string>& action,
                  const std::optional<std::string>& text) {
    if (text && action && *action != *text) {
        fail("action data of a text payload is not that text");
    }
    if (!action) {
        return;
    }
    // Action data is read as the action reader reads it: trimmed of Unicode white space (a
    // text payload keeps the white space it came with, form feeds included).
    const auto parsed = parse_json(trim_unicode(*action), DuplicateKeys::KeepFirst);
    if (!parsed || !parsed->is_object()) {
        fail("action data is not a JSON object");
    }
    if (!parse_launcher_action_id(*action)) {
        fail("action data without a valid action id");
    }
}

// A serialized drag object whose action item is written after it, with members of every kind.
std::string drag_object_stream() {
    test::NrbfBytes s;
    test::NrbfBytes info;
    info.string(kLauncherActionItemClass).i32(2);
    s.marker().header(1).library(2);
    s.class_record(5, 1, kLauncherActionDragObjectClass,
                   {{test::backing_field("Action"), 4, info.bytes()}}, 2);
    s.reference(5);
    s.class_record(5, 5, kLauncherActionItemClass,
                   {{test::backing_field("Id"), 1, {}},
                    {test::backing_field("Title"), 1, {}},
                    {"Count", 0, "\x08"},
                    {"Tags", 6, {}},
                    {"Extra", 2, {}}},
                   2);
    s.object_string(6, "act-1").null().i32(3);
    s.byte(17).i32(7).i32(3).object_string(8, "t").byte(13).byte(1).reference(6);
    s.byte(7).i32(9).byte(2).i32(2).i32(2).i32(2).byte(0).byte(8);
    for (int i = 0; i < 4; ++i) {
        s.i32(i);
    }
    return s.end().bytes();
}

// A long chain of nested records, near the depth limit.
std::string nested_stream(int depth) {
    test::NrbfBytes s;
    s.header(1).library(2);
    s.class_record(5, 1, kLauncherActionItemClass, {{"Id", 1, {}}, {"Next", 2, {}}}, 2);
    s.object_string(2, "deep");
    for (int i = 0; i < depth; ++i) {
        s.class_record(2, 10 + i, "Chain", {{"Next", 2, {}}});
    }
    return s.null().end().bytes();
}

}  // namespace

std::vector<std::string> generated_inputs() {
    return {drag_object_stream(), nested_stream(63), nested_stream(64)};
}

}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> text = qm::decode_drag_payload_text(bytes);
    qm::fuzz::check_text(text);
    qm::fuzz::check_action(qm::parse_action_drag_object(bytes), text);
    return 0;
}
