#include "core/model/clip_kind.h"

#include <string>

namespace qm {

namespace {

// Indexed by the enumerator's value, which is the kinds' declared order.
constexpr std::array<std::string_view, kAllClipKinds.size()> kClipKindNames = {
    "TextClipItem", "HtmlClipItem", "ImageClipItem", "FileClipItem",   "QQRichTextItem",
    "LinkClipItem", "CmdClipItem",  "StepClipItem",  "ActionClipItem", "FavoriteClipItem"};

Result<ClipKind> kind_named(std::string_view name) {
    if (const auto kind = clip_kind_from_name(name)) {
        return *kind;
    }
    std::string message = "unknown clip kind `";
    message.append(name);
    message.append("`, expected one of ");
    for (std::size_t i = 0; i < kClipKindNames.size(); ++i) {
        if (i > 0) {
            message.append(", ");
        }
        message.append(kClipKindNames[i]);
    }
    return std::unexpected(CoreError::json(std::move(message)));
}

}  // namespace

std::string_view clip_kind_name(ClipKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < kClipKindNames.size() ? kClipKindNames[index] : std::string_view{};
}

std::optional<ClipKind> clip_kind_from_name(std::string_view name) {
    for (const ClipKind kind : kAllClipKinds) {
        if (clip_kind_name(kind) == name) {
            return kind;
        }
    }
    return std::nullopt;
}

void insert_clip_kind_value(Json& object, ClipKind kind) {
    object["kind"] = std::string(clip_kind_name(kind));
}

Result<ClipKind> deserialize_clip_kind(const Json& value) {
    if (value.is_string()) {
        return kind_named(value.get_ref<const std::string&>());
    }
    if (value.is_object()) {
        // The externally tagged form of a kind: {"TextClipItem": null}.
        if (value.size() != 1) {
            return std::unexpected(
                CoreError::json("expected a clip kind object with exactly one member, found " +
                                std::to_string(value.size()) + " members"));
        }
        const auto member = value.items().begin();
        auto kind = kind_named(member.key());
        if (kind && !member.value().is_null()) {
            return std::unexpected(CoreError::json("invalid type for the value of clip kind `" +
                                                   member.key() + "`: expected null, found " +
                                                   json_type_description(member.value())));
        }
        return kind;
    }
    return std::unexpected(
        CoreError::json("invalid type: expected a clip kind name or an object holding one, found " +
                        json_type_description(value)));
}

}  // namespace qm
