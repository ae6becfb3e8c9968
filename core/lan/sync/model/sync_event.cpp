/*
 * Converts clipboard events between JSON and SyncEvent, and hashes them. Both the object and the
 * array form go through the same per-field readers: an object key is first turned into its index
 * in the key table, while an array element's position already is that index. The order of the key
 * tables, the switch cases and the array form therefore have to agree. Errors travel up as text,
 * and the first one ends the reading. The hash is taken over the writer's output, so a change to
 * the writer also changes the identity of events.
 */
#include "core/lan/sync/model/sync_event.h"

#include <array>
#include <concepts>
#include <utility>

#include "core/util/hash.h"

namespace qm {

namespace {

using ReadError = std::unexpected<std::string>;

ReadError type_error(const Json& value, std::string_view expected) {
    return ReadError("invalid type: " + json_type_description(value) + ", expected " +
                     std::string(expected));
}

ReadError missing_field(std::string_view key) {
    return ReadError("missing field `" + std::string(key) + "`");
}

Expected<std::string, std::string> read_string(const Json& value) {
    if (!value.is_string()) {
        return type_error(value, "a string");
    }
    return value.get<std::string>();
}

// The range check gives no number both for non-numbers and for numbers that do not fit, so
// `is_number` then picks the message. For a 32-bit field, -1 reports "invalid value: -1, expected
// an integer from 0 to 4294967295", while the string "5" reports an invalid type.
template <std::unsigned_integral T>
Expected<T, std::string> read_unsigned(const Json& value) {
    if (const std::optional<T> number = integer_in_range<T>(value)) {
        return *number;
    }
    if (value.is_number()) {
        return ReadError("invalid value: " + dump_json_compact(value) +
                         ", expected an integer from 0 to " +
                         std::to_string(std::numeric_limits<T>::max()));
    }
    return type_error(value, std::is_same_v<T, std::uint32_t> ? "u32" : "u64");
}

// Null yields an empty optional, the same state as a missing key. An empty string is a present
// text and stays distinct from it.
Expected<std::optional<std::string>, std::string> read_optional_text(const Json& value) {
    if (value.is_null()) {
        return std::optional<std::string>();
    }
    if (!value.is_string()) {
        return type_error(value, "a string or null");
    }
    return std::optional<std::string>(value.get<std::string>());
}

// The match is exact and case-sensitive, so "Text" is an unknown variant.
Expected<SyncEventKind, std::string> kind_from_word(std::string_view word) {
    if (word == "text") {
        return SyncEventKind::kText;
    }
    if (word == "image") {
        return SyncEventKind::kImage;
    }
    return ReadError("unknown variant `" + std::string(word) + "`, expected `text` or `image`");
}

// Positions here are the indices `read_image_field` switches on and the element order of the array
// form; reorder them only together.
constexpr std::array<std::string_view, 4> kImageKeys = {"mimeType", "sizeBytes", "width", "height"};

// One field of the image descriptor by its index in record order.
Expected<void, std::string> read_image_field(SyncImage& image, std::size_t index,
                                             const Json& value) {
    switch (index) {
        case 0: {
            auto text = read_string(value);
            if (!text) {
                return ReadError(text.error());
            }
            image.mime_type = std::move(*text);
            return {};
        }
        case 1: {
            auto number = read_unsigned<std::uint64_t>(value);
            if (!number) {
                return ReadError(number.error());
            }
            image.size_bytes = *number;
            return {};
        }
        // Indices 2 and 3 share this case, as width and height are both 32-bit; the index picks
        // the target.
        default: {
            auto number = read_unsigned<std::uint32_t>(value);
            if (!number) {
                return ReadError(number.error());
            }
            (index == 2 ? image.width : image.height) = *number;
            return {};
        }
    }
}

// Positions are the case numbers of `read_event_field`. Required keys must come first, because the
// missing-key check covers just the leading entries.
constexpr std::array<std::string_view, 9> kEventKeys = {
    "type", "version", "eventId", "originDeviceId", "originSeq", "kind", "sha256", "text", "image"};
// The first seven keys, `type` to `sha256`, are required; `text` and `image` may be absent. It is
// also the shortest array accepted.
constexpr std::size_t kRequiredEventKeys = 7;

// Stores one value by its index in `kEventKeys`. On a wrong form the target field keeps its
// earlier value and the error goes back to `read_sync_event`, which then drops the whole event.
Expected<void, std::string> read_event_field(SyncEvent& event, std::size_t index,
                                             const Json& value) {
    auto store_text = [&](std::string& target) -> Expected<void, std::string> {
        auto text = read_string(value);
        if (!text) {
            return ReadError(text.error());
        }
        target = std::move(*text);
        return {};
    };
    switch (index) {
        case 0:
            return store_text(event.type);
        case 1: {
            auto number = read_unsigned<std::uint32_t>(value);
            if (!number) {
                return ReadError(number.error());
            }
            event.version = *number;
            return {};
        }
        case 2:
            return store_text(event.event_id);
        case 3:
            return store_text(event.origin_device_id);
        case 4: {
            auto number = read_unsigned<std::uint64_t>(value);
            if (!number) {
                return ReadError(number.error());
            }
            event.origin_seq = *number;
            return {};
        }
        case 5: {
            auto kind = read_sync_event_kind(value);
            if (!kind) {
                return ReadError(kind.error());
            }
            event.kind = *kind;
            return {};
        }
        case 6:
            return store_text(event.sha256);
        case 7: {
            auto text = read_optional_text(value);
            if (!text) {
                return ReadError(text.error());
            }
            event.text = std::move(*text);
            return {};
        }
        // Index 8, `image`: callers pass indices below nine, from the key table or a bounded loop.
        // A null value leaves the event without an image.
        default: {
            auto image = read_sync_image(value);
            if (!image) {
                return ReadError(image.error());
            }
            event.image = std::move(*image);
            return {};
        }
    }
}

template <std::size_t N>
std::optional<std::size_t> key_index(const std::array<std::string_view, N>& keys,
                                     std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] == name) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view sync_event_kind_word(SyncEventKind kind) {
    return kind == SyncEventKind::kImage ? "image" : "text";
}

Expected<SyncEventKind, std::string> read_sync_event_kind(const Json& value) {
    if (value.is_string()) {
        return kind_from_word(value.get_ref<const std::string&>());
    }
    if (value.is_object()) {
        // Checked before `begin()` is read, since an empty object has no first member; it also
        // rules out naming both kinds at once.
        if (value.size() != 1) {
            return ReadError("invalid value: an object of " + std::to_string(value.size()) +
                             " members, expected exactly one member `text` or `image`");
        }
        const auto member = value.items().begin();
        auto kind = kind_from_word(member.key());
        if (!kind) {
            return kind;
        }
        // The member's name alone carries the kind: {"image": null} reads as an image, while
        // {"image": 1} is a type error.
        if (!member.value().is_null()) {
            return type_error(member.value(), "unit variant (null)");
        }
        return kind;
    }
    return type_error(value, "`text` or `image`");
}

Expected<std::optional<SyncImage>, std::string> read_sync_image(const Json& value) {
    if (value.is_null()) {
        return std::optional<SyncImage>();
    }
    SyncImage image;
    if (value.is_array()) {
        // All four fields are mandatory, so unlike the event's array form this one has a single
        // valid length.
        if (value.size() != kImageKeys.size()) {
            return ReadError("invalid length " + std::to_string(value.size()) +
                             ", expected struct SyncImage with 4 elements");
        }
        for (std::size_t i = 0; i < kImageKeys.size(); ++i) {
            if (auto read = read_image_field(image, i, value[i]); !read) {
                return ReadError(read.error());
            }
        }
        return std::optional<SyncImage>(std::move(image));
    }
    if (!value.is_object()) {
        return type_error(value, "struct SyncImage");
    }
    // Records which keys were present, because a missing `width` could not otherwise be told from
    // a given 0: both leave the field at zero.
    std::array<bool, 4> seen{};
    for (const auto& member : value.items()) {
        const auto index = key_index(kImageKeys, member.key());
        if (!index) {
            // Unknown members are skipped without looking at their values, so additional keys of
            // any JSON type do no harm to the reading.
            continue;
        }
        if (auto read = read_image_field(image, *index, member.value()); !read) {
            return ReadError(read.error());
        }
        seen[*index] = true;
    }
    for (std::size_t i = 0; i < kImageKeys.size(); ++i) {
        if (!seen[i]) {
            return missing_field(kImageKeys[i]);
        }
    }
    return std::optional<SyncImage>(std::move(image));
}

Expected<SyncEvent, std::string> read_sync_event(Json value) {
    SyncEvent event;
    if (value.is_array()) {
        const std::size_t count = value.size();
        // An array can leave out only trailing fields. Seven elements give neither text nor image,
        // eight add `text`, and an image needs all nine, with null in the eighth place when there
        // is no text.
        if (count < kRequiredEventKeys || count > kEventKeys.size()) {
            return ReadError("invalid length " + std::to_string(count) +
                             ", expected struct SyncEvent with 7 to 9 elements");
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (auto read = read_event_field(event, i, value[i]); !read) {
                return ReadError(read.error());
            }
        }
        return event;
    }
    if (!value.is_object()) {
        return type_error(value, "struct SyncEvent");
    }
    std::array<bool, 9> seen{};
    for (const auto& member : value.items()) {
        const auto index = key_index(kEventKeys, member.key());
        if (!index) {
            continue;
        }
        if (auto read = read_event_field(event, *index, member.value()); !read) {
            return ReadError(read.error());
        }
        seen[*index] = true;
    }
    // A wrong form is reported before a missing key, as the members were all read by now. Only the
    // first seven flags matter here; absent optional fields just stay empty.
    for (std::size_t i = 0; i < kRequiredEventKeys; ++i) {
        if (!seen[i]) {
            return missing_field(kEventKeys[i]);
        }
    }
    return event;
}

// `sync_event_hash` digests this object, so renaming a key, or writing an absent field as null,
// would change the hash of events whose contents stayed the same.
Json write_sync_event(const SyncEvent& event) {
    Json out = Json::object();
    out["type"] = event.type;
    out["version"] = event.version;
    out["eventId"] = event.event_id;
    out["originDeviceId"] = event.origin_device_id;
    out["originSeq"] = event.origin_seq;
    out["kind"] = std::string(sync_event_kind_word(event.kind));
    out["sha256"] = event.sha256;
    // Tests presence, not content: an empty text is still written, so it hashes differently from
    // no text.
    if (event.text) {
        out["text"] = *event.text;
    }
    if (event.image) {
        Json image = Json::object();
        image["mimeType"] = event.image->mime_type;
        image["sizeBytes"] = event.image->size_bytes;
        image["width"] = event.image->width;
        image["height"] = event.image->height;
        out["image"] = std::move(image);
    }
    return out;
}

// Because it hashes the rewritten event and not the received text, unknown members, the object or
// array form and an explicit null for `text` make no difference to the result.
std::string sync_event_hash(const SyncEvent& event) {
    return sha256_hex(dump_json_compact(write_sync_event(event)));
}

}  // namespace qm
