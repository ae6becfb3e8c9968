/*
 * Turns clipboard and drag bytes into plain text or into launcher action JSON. The opening bytes
 * of a payload choose its decoder: the serialized-object marker first, then the signs of UTF-16,
 * with UTF-8 as the fallback. The action entry point tries that text route first and lets any text
 * it yields decide the outcome. When no text comes out, it parses the bytes as an object stream,
 * looks for the action item and writes its string members as JSON. Both routes finish with the
 * same action id check.
 */
#include "core/launcher/payloads/launcher_payloads.h"

#include <array>
#include <cstdint>

#include "core/launcher/payloads/nrbf_reader.h"
#include "core/model/launcher_action_data.h"
#include "core/util/json.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// The keys of the action item JSON, in the order they are written.
constexpr std::array<std::string_view, 6> kActionItemKeys = {
    "Id", "Title", "Description", "Icon", "TemplateId", "SharedActionId"};

// The caller guarantees that at + 4 does not pass the end, since nothing is checked here. Going
// from the highest byte down makes the first byte the lowest: 01 00 00 00 gives 1, and FF FF FF FF
// gives -1.
std::int32_t read_i32_at(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return static_cast<std::int32_t>(value);
}

// The one string a marked stream holds: header, a BinaryObjectString whose id is the root,
// MessageEnd, then zero bytes only.
std::optional<std::string> decode_serialized_string(std::string_view stream) {
    // The fixed part takes 22 bytes: 17 of header, the record type at 17 and the object id at 18.
    // A length byte and the end record bring it to 24, so this test also covers the fixed offsets
    // read below.
    if (stream.size() < 24 || stream[0] != '\0') {
        return std::nullopt;
    }
    const std::int32_t root = read_i32_at(stream, 1);
    if (root < 1 || read_i32_at(stream, 5) != -1 || read_i32_at(stream, 9) != 1 ||
        read_i32_at(stream, 13) != 0 || stream[17] != 6 || read_i32_at(stream, 18) != root) {
        return std::nullopt;
    }
    std::size_t position = 22;
    const std::optional<std::string_view> text = read_nrbf_string_at(stream, position);
    // The string reader has moved position past the text, so it must now stand on the end record,
    // type 11.
    if (!text || text->empty() || position >= stream.size() || stream[position] != 11) {
        return std::nullopt;
    }
    for (std::size_t i = position + 1; i < stream.size(); ++i) {
        if (stream[i] != '\0') {
            return std::nullopt;
        }
    }
    return std::string(*text);
}

// Units are read low byte first, so 7B 00 is "{". An unpaired surrogate refuses the whole text,
// but whatever follows the first zero unit is not looked at.
std::optional<std::string> decode_utf16_text(std::string_view bytes) {
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    if (bytes.starts_with("\xFF\xFE")) {
        bytes.remove_prefix(2);
    }
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const char32_t unit = static_cast<std::uint8_t>(bytes[i]) |
                              (static_cast<char32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8);
        if (unit == 0) {
            break;
        }
        if (!is_surrogate(unit)) {
            append_utf8(text, unit);
            continue;
        }
        // The size is even, so testing i + 3 tells whether a whole second unit follows.
        if (!is_high_surrogate(unit) || i + 3 >= bytes.size()) {
            return std::nullopt;
        }
        const char32_t low = static_cast<std::uint8_t>(bytes[i + 2]) |
                             (static_cast<char32_t>(static_cast<std::uint8_t>(bytes[i + 3])) << 8);
        if (!is_low_surrogate(low)) {
            return std::nullopt;
        }
        append_utf8(text, combine_surrogates(unit, low));
        // With the loop's own step this passes all four bytes of the pair.
        i += 2;
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> decode_utf8_text(std::string_view bytes) {
    if (bytes.starts_with(kUtf8ByteOrderMark)) {
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    }
    // Without a zero byte, find gives npos and substr keeps everything. Cutting before the UTF-8
    // check keeps bytes behind the terminator from spoiling good text.
    bytes = bytes.substr(0, bytes.find('\0'));
    if (bytes.empty() || !is_valid_utf8(bytes)) {
        return std::nullopt;
    }
    return std::string(bytes);
}

// Launcher action data as the decoders keep it: a JSON object (itself or an envelope) whose
// action id is valid. A bare id, which the data reader also takes, is no object.
bool is_action_object(std::string_view text) {
    return trim_unicode_start(text).starts_with('{') && parse_launcher_action_id(text).has_value();
}

// The member of the class object whose name, backing-field form resolved, is `name` (the first
// such member); none when there is no such member.
const NrbfMemberValue* find_member(const NrbfClassObject& object, std::string_view name) {
    const std::vector<std::string>& names = object.metadata->member_names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (nrbf_member_name(names[i]) == name) {
            // The stream reader stores one value for each name in the same order, so the name's
            // index is also valid for members.
            return &object.members[i];
        }
    }
    return nullptr;
}

// The action item of a stream: the root when it is an item, the item its "Action" member names
// when the root is a drag object.
const NrbfClassObject* find_action_item(const NrbfStream& stream) {
    const NrbfClassObject* root = find_nrbf_class_object(stream, stream.root_id);
    if (root == nullptr) {
        return nullptr;
    }
    if (root->metadata->class_name == kLauncherActionItemClass) {
        return root;
    }
    if (root->metadata->class_name != kLauncherActionDragObjectClass) {
        return nullptr;
    }
    const NrbfMemberValue* action = find_member(*root, "Action");
    // An item written in place and a reference to one both appear as an NrbfObjectId, so one
    // lookup serves both. A null or primitive value gives no id and therefore no item.
    const NrbfObjectId* id = action ? std::get_if<NrbfObjectId>(action) : nullptr;
    const NrbfClassObject* item = id ? find_nrbf_class_object(stream, id->id) : nullptr;
    if (item == nullptr || item->metadata->class_name != kLauncherActionItemClass) {
        return nullptr;
    }
    return item;
}

std::optional<std::string> read_serialized_action(std::string_view bytes) {
    if (bytes.starts_with(kSerializedObjectMarker)) {
        bytes.remove_prefix(kSerializedObjectMarker.size());
    }
    const std::optional<NrbfStream> stream = read_nrbf_stream(bytes);
    if (!stream) {
        return std::nullopt;
    }
    const NrbfClassObject* item = find_action_item(*stream);
    if (item == nullptr) {
        return std::nullopt;
    }
    Json action = Json::object();
    for (const std::string_view key : kActionItemKeys) {
        const NrbfMemberValue* value = find_member(*item, key);
        if (value == nullptr || std::holds_alternative<NrbfNull>(*value)) {
            continue;
        }
        const NrbfObjectId* id = std::get_if<NrbfObjectId>(value);
        const std::string* text = id ? find_nrbf_string(*stream, id->id) : nullptr;
        // A present member that is neither null nor a string refuses the whole action instead of
        // being dropped.
        if (text == nullptr) {
            return std::nullopt;
        }
        action[std::string(key)] = *text;
    }
    std::string written = dump_json_compact(action);
    if (!parse_launcher_action_id(written)) {
        return std::nullopt;
    }
    return written;
}

}  // namespace

std::optional<std::string> decode_drag_payload_text(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kLauncherPayloadMaxBytes) {
        return std::nullopt;
    }
    if (bytes.starts_with(kSerializedObjectMarker)) {
        return decode_serialized_string(bytes.substr(kSerializedObjectMarker.size()));
    }
    // The second-byte test finds UTF-16 without a byte-order mark when the first character is
    // below U+0100, as in 7B 00.
    if (bytes.size() >= 2 && (bytes.starts_with("\xFF\xFE") || bytes[1] == '\0')) {
        return decode_utf16_text(bytes);
    }
    return decode_utf8_text(bytes);
}

std::optional<std::string> parse_action_drag_object(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kLauncherPayloadMaxBytes) {
        return std::nullopt;
    }
    // An unmarked object stream starts with a zero byte, so it decodes to empty text and falls
    // through to the object reader. A marked stream holding a class fails the one-string check and
    // gets there too.
    if (std::optional<std::string> text = decode_drag_payload_text(bytes)) {
        if (!is_action_object(*text)) {
            return std::nullopt;
        }
        return text;
    }
    return read_serialized_action(bytes);
}

}  // namespace qm
