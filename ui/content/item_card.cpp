/*
 * Turns a copied item's JSON payload into one small card body, trying the forms in a fixed order:
 * decoded picture, step list, file rows, a fixed word for images, a colour swatch, and last plain
 * text. render_item_card_body makes that choice, and item_card_text supplies the string for the
 * last two forms. A payload without a usable "clipItem" is read as an empty object, so it falls
 * through to the text branch unless a picture or step list was supplied. Nothing is remembered
 * between calls.
 */
#include "ui/content/item_card.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "ui/content/content_colors.h"
#include "ui/content/content_icons.h"
#include "ui/content/image_holders.h"
#include "ui/content/step_list.h"
#include "ui/content/text_body.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::px;

constexpr std::size_t kCardFileRows = 3;
constexpr float kCardTextWidth = 280;

// The reference points either into `payload` or at the static empty object, so it is valid for as
// long as the payload is. It is an object in both cases, which lets callers use `find` on it
// without a type check.
const Json& clip_item_of(const Json& payload) {
    static const Json kNone = Json::object();
    if (!payload.is_object())
        return kNone;
    const auto found = payload.find("clipItem");
    return found != payload.end() && found->is_object() ? *found : kNone;
}

// U+FEFF is tested separately because Unicode does not class it as white space.
bool is_card_space(char32_t c) {
    return is_unicode_whitespace(c) || c == U'\uFEFF';
}

// Every run of white space as one blank, none at either end.
std::string collapse_card_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8_at(text, at);
        // Counting at least one byte guarantees that the loop advances; a decoded length of 0
        // would otherwise leave `at` where it is forever.
        const std::size_t length = std::max<std::size_t>(c.length, 1);
        if (is_card_space(c.code_point)) {
            pending_space = true;
        } else {
            // The blank is held back until a visible character follows, which drops a trailing
            // run, and it needs earlier output, which drops a leading one: "  a \n b " gives "a
            // b".
            if (pending_space && !out.empty())
                out.push_back(' ');
            pending_space = false;
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

// The name of a path: what follows its last separator (empty when it ends in one).
std::string card_file_name(std::string_view path) {
    // Both separators count, whatever the platform, and a path without one is returned whole.
    const auto cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// The zero minimum width lets the line shrink below its text's width inside a flex row, so that a
// long name is cut with an ellipsis instead of widening the card.
uikit::AnyElement one_line(std::string text) {
    return uikit::div().min_w(px(0)).overflow_hidden().whitespace_nowrap().text_ellipsis().child(
        uikit::text(std::move(text)));
}

// Fits the picture into 112 x 64 with its proportions kept and never enlarges it: 400 x 200 gets
// the scale min(0.28, 0.32, 1) and is drawn at 112 x 56.
uikit::AnyElement preview_picture(const ContentImage& image) {
    using namespace uikit;
    // A side that is not finite or is below 1 becomes 1, which keeps the divisions below finite.
    const float w = std::isfinite(image.width) ? std::max(image.width, 1.0f) : 1.0f;
    const float h = std::isfinite(image.height) ? std::max(image.height, 1.0f) : 1.0f;
    const float scale = std::min({112 / w, 64 / h, 1.0f});
    Div box = div();
    box.id("item-card-image")
        .flex_none()
        .w(px(w * scale))
        .h(px(h * scale))
        .rounded(4.0f)
        .overflow_hidden();
    if (image.image)
        box.child(holder_image_element(image.image, std::nullopt, {}, 4));
    return box;
}

uikit::AnyElement file_rows(const Json& item, const DesignTokens& tokens,
                            const ThemeTokens& palette) {
    using namespace uikit;
    // The views borrow strings owned by `item` and are used only before this function returns;
    // card_file_name copies out the part that is shown.
    std::vector<std::string_view> paths;
    if (const auto found = item.find("filePaths"); found != item.end() && found->is_array()) {
        for (const Json& path : *found) {
            if (path.is_string())
                paths.push_back(path.get_ref<const std::string&>());
        }
    }
    // The number of listed paths is only the fallback. A non-negative integer "fileCount" replaces
    // it, so the total can exceed the paths listed; a negative or non-integer value is ignored.
    std::uint64_t count = paths.size();
    if (const auto found = item.find("fileCount");
        found != item.end() && (found->is_number_unsigned() || found->is_number_integer())) {
        if (found->is_number_unsigned())
            count = found->get<std::uint64_t>();
        else if (found->get<std::int64_t>() >= 0)
            count = static_cast<std::uint64_t>(found->get<std::int64_t>());
    }
    Div column = div();
    column.flex().flex_col().gap(px(2)).min_w(px(0));
    const Rgba muted = theme_color_hsla(palette.text_muted);
    for (std::size_t i = 0; i < std::min(paths.size(), kCardFileRows); ++i) {
        Div row = div();
        row.flex().flex_row().items_center().gap(px(5)).min_w(px(0));
        if (auto icon = token_icon(tokens, "file", muted, 13))
            row.child(std::move(*icon));
        row.child(one_line(card_file_name(paths[i])));
        column.child(std::move(row));
    }
    // With three paths listed and a "fileCount" of 10, the three rows are followed by "+7". The
    // test also keeps the unsigned subtraction from wrapping.
    if (count > kCardFileRows)
        column.child(one_line(fmt::format("+{}", count - kCardFileRows)));
    return column;
}

uikit::AnyElement colour_row(std::string text, Rgba8 color, const ThemeTokens& palette) {
    using namespace uikit;
    // Byte channels become fractions of 1, so 255 gives 1.0 and 51 gives 0.2; alpha is carried
    // over too.
    const Rgba fill{color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
    return div()
        .flex()
        .flex_row()
        .items_center()
        .gap(px(6))
        .min_w(px(0))
        .child(div()
                   .flex_none()
                   .size(px(22))
                   .rounded(5.0f)
                   .border(1.0f)
                   .border_color(theme_color_hsla(palette.border))
                   .bg(fill))
        .child(div()
                   .min_w(px(0))
                   .overflow_hidden()
                   .whitespace_nowrap()
                   .text_ellipsis()
                   .text_size(13.0f)
                   .child(uikit::text(std::move(text))));
}

}  // namespace

// The choice is made on the raw value, before collapsing: a "displayText" of blanks alone still
// ends the search, and the result is then empty.
std::string item_card_text(const Json& clip_item) {
    std::string text;
    for (const std::string_view key : {"displayText", "summary", "title"}) {
        if (const auto value = string_member_view(clip_item, key); value && !value->empty()) {
            text = collapse_card_spaces(*value);
            break;
        }
    }
    // Only these three kinds get the placeholder; for other kinds an empty string is returned.
    if (text.empty()) {
        const std::string_view kind = string_member_view(clip_item, "kind").value_or("");
        if (kind == "TextClipItem" || kind == "HtmlClipItem" || kind == "QQRichTextItem")
            text = process_ui_text("空文本", "Empty text");
    }
    return text;
}

uikit::AnyElement render_item_card_body(const ItemCard& card, const DesignTokens& tokens,
                                        bool dark) {
    using namespace uikit;
    const ThemeTokens& palette = active_palette(tokens.themes, dark);
    const Json& item = clip_item_of(card.payload);
    if (card.preview_image)
        return preview_picture(*card.preview_image);
    // A step presentation outranks the item's kind. The list is clipped at 56 pixels, whatever its
    // length.
    if (card.step_presentation) {
        const std::string id(string_member_view(item, "id").value_or(""));
        const InlineFlowStyle style{1, kCardTextWidth, 11, 1.35f};
        return div().w_full().max_h(px(56)).overflow_hidden().child(
            render_step_list(id, ItemContentModel(*card.step_presentation), card.step_resources,
                             style, tokens, dark, BodyHoverArgs{}));
    }
    const std::string_view kind = string_member_view(item, "kind").value_or("");
    if (kind == "FileClipItem")
        return file_rows(item, tokens, palette);
    if (kind == "ImageClipItem")
        return one_line(std::string(process_ui_text("图片", "Image")));
    std::string text = item_card_text(item);
    // The colour is looked for in the collapsed text, and the whole text must match, so a sentence
    // that merely mentions a colour stays text.
    if (const auto literal = match_whole_text_color(text); literal && literal->color)
        return colour_row(std::move(text), *literal->color, palette);
    const std::string id(string_member_view(item, "id").value_or(""));
    // Two lines of 13 pixel text at line height 1.4 make 2 x 13 x 1.4 = 36.4, the maximum height
    // below; change these numbers together.
    const InlineFlowStyle style{2, kCardTextWidth, 13, 1.4f};
    // A text longer than the two lines ends in an ellipsis, so the card shows it goes on.
    return div().w_full().max_h(px(36.4f)).overflow_hidden().text_ellipsis().child(render_text_body(
        id, false, LinkedText{std::move(text), {}, {}}, style, tokens.themes, dark, {}, {}));
}

}  // namespace qm
