#pragma once
// The ten kinds of clip, in their declared order.

#include <array>
#include <optional>
#include <string_view>

#include "core/util/core_error.h"
#include "core/util/json.h"

namespace qm {

enum class ClipKind {
    TextClipItem = 0,
    HtmlClipItem = 1,
    ImageClipItem = 2,
    FileClipItem = 3,
    QQRichTextItem = 4,
    LinkClipItem = 5,
    CmdClipItem = 6,
    StepClipItem = 7,
    ActionClipItem = 8,
    FavoriteClipItem = 9,
};

inline constexpr std::array<ClipKind, 10> kAllClipKinds = {
    ClipKind::TextClipItem,    ClipKind::HtmlClipItem,   ClipKind::ImageClipItem,
    ClipKind::FileClipItem,    ClipKind::QQRichTextItem, ClipKind::LinkClipItem,
    ClipKind::CmdClipItem,     ClipKind::StepClipItem,   ClipKind::ActionClipItem,
    ClipKind::FavoriteClipItem};

// The kinds whose content is a body text: TextClipItem, HtmlClipItem, QQRichTextItem.
constexpr bool is_text_clip_kind(ClipKind kind) {
    return kind == ClipKind::TextClipItem || kind == ClipKind::HtmlClipItem ||
           kind == ClipKind::QQRichTextItem;
}

// "TextClipItem" ... "FavoriteClipItem".
std::string_view clip_kind_name(ClipKind kind);
// The kind whose name is exactly the text (case-sensitive); none for any other text.
std::optional<ClipKind> clip_kind_from_name(std::string_view name);

// Puts the member `kind` with the kind's name into a JSON object value being built.
void insert_clip_kind_value(Json& object, ClipKind kind);
// Reads a kind: a string holding one of the ten names exactly, or an object whose only member
// is such a name with the value null. Other names fail naming the name and listing the ten.
Result<ClipKind> deserialize_clip_kind(const Json& value);

}  // namespace qm
