// The messenger document's canvas text and position map, and the HTML images' local paths and
// CSS sizes.
#include "ui/editor/model/rich_canvas_model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

#include "core/util/percent.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

// Three bytes in UTF-8, so an object takes up three canvas offsets.
constexpr std::string_view kRichObjectChar = "\xEF\xBF\xBC";  // U+FFFC

// The offset just after the envelope's start tag in the rendered XML: the first ">" after the
// prefix that is outside quoted attribute values (the end of the XML when there is none).
std::size_t rich_canvas_body_start(std::string_view xml, std::size_t from) {
    const std::size_t close = find_unquoted_tag_close(xml, from);
    return close == std::string_view::npos ? xml.size() : close + 1;
}

// Only the pair is changed; a lone CR stays in the text.
std::string rich_canvas_lf_text(std::string_view text) {
    return replace_all(text, "\r\n", "\n");
}

}  // namespace

// Walks the nodes with two positions at once, one in the rendered XML and one in the canvas text.
// Canvas ranges follow on without gaps: text "ab" and then an object give 0 to 2 and 2 to 5.
// Source ranges can have gaps where decoration was skipped.
ImCanvasText flatten_im_document(const RichEditDocument& document) {
    const std::string xml = render_rich_edit_document(document);
    std::size_t cursor = rich_canvas_body_start(xml, document.prefix.size());
    ImCanvasText out;
    for (const RichEditNode& node : document.nodes) {
        const std::size_t source_start = cursor;
        // Must move on before the decoration test: a decoration has no item but still takes up
        // source bytes, and the later items would point too far left.
        cursor += node.text.size();
        if (node.is_decoration)
            continue;
        ImCanvasItem item;
        item.node_id = node.id;
        item.source_start = source_start;
        item.source_end = cursor;
        item.canvas_start = out.text.size();
        // Text that is not plain falls to the other branch and shows as one object character, like
        // the other node kinds.
        if (node.kind == RichEditNodeKind::Text && node.is_plain_text) {
            out.text += rich_canvas_lf_text(node.display_text);
        } else {
            item.is_object = true;
            item.is_protected = (static_cast<unsigned>(node.kind) & 3u) == 0;
            out.text += kRichObjectChar;
        }
        item.canvas_end = out.text.size();
        out.items.push_back(item);
    }
    return out;
}

// Finds the single replacement that turns one text into the other, by cutting off the common start
// and the common end. The start and end offsets are in the old text, the replacement comes from
// the new one.
std::optional<CanvasTextChange> canvas_text_difference(std::string_view before,
                                                       std::string_view after) {
    if (before == after)
        return std::nullopt;
    const std::size_t limit = std::min(before.size(), after.size());
    std::size_t prefix = 0;
    while (prefix < limit && before[prefix] == after[prefix])
        ++prefix;
    // Two different characters can share their first bytes. For "é" (C3 A9) against "è" (C3 A8)
    // the common prefix is 1 byte, which goes back to 0 so that the whole character is replaced.
    prefix = std::min(utf8_boundary_at_or_before(before, prefix),
                      utf8_boundary_at_or_before(after, prefix));
    std::size_t suffix = 0;
    // The limit keeps the tail from reusing bytes of the prefix. From "aa" to "aaa" the prefix
    // takes both bytes, the tail gets none, and the change is an "a" inserted at 2.
    while (suffix < limit - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    // The common tail is the same bytes in both texts: start it on a character's first byte.
    while (suffix > 0 &&
           (static_cast<unsigned char>(before[before.size() - suffix]) & 0xC0) == 0x80) {
        // Different characters can also end alike: "é" (C3 A9) and "ĩ" (C4 A9) share A9, which is
        // given back here.
        --suffix;
    }
    return CanvasTextChange{prefix, before.size() - suffix,
                            std::string(after.substr(prefix, after.size() - suffix - prefix))};
}

// Carries an offset from a text holding the raw insertion to one holding the inserted form, which
// may be shorter because of its line ends. Offsets before, after and within the insertion are
// treated apart.
std::uint64_t map_offset_through_edit(const CanvasInsertionMap& edit, std::uint64_t offset) {
    const std::uint64_t raw_end = edit.start + edit.raw_text.size();
    std::uint64_t mapped = 0;
    if (offset < edit.start) {
        mapped = std::min(offset, edit.inserted_start);
    } else if (offset > raw_end) {
        // Keeps the distance from the insertion's end. With the raw end at 9 and the inserted end
        // at 8, offset 11 becomes 10.
        mapped = offset - raw_end + edit.inserted_end;
    } else {
        // A CR LF pair counts as the one LF it became; a cut inside a character goes back.
        const std::string_view before =
            edit.raw_text.substr(0, utf8_boundary_at_or_before(edit.raw_text, offset - edit.start));
        // For raw text "a\r\nb" starting at 5, offset 8 lies after "a\r\n", which is two bytes
        // once normalised, so the result is inserted_start + 2.
        const std::string normalised = replace_all(before, "\r\n", "\n");
        mapped = edit.inserted_start + normalised.size();
    }
    // The result is held within the new text and moved back to a character's start, so it can be
    // used as a caret.
    mapped = std::min<std::uint64_t>(mapped, edit.result.size());
    return utf8_boundary_at_or_before(edit.result, mapped);
}

// Reads a number that must fill the whole text: ".5", "+3" and "1e2" pass, while "5.", "1e", " 5"
// and an empty text do not. The syntax is checked by hand first, because from_chars alone would
// accept other forms such as "inf".
std::optional<float> parse_css_number(std::string_view text) {
    std::size_t i = 0;
    std::string_view body = text;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t mantissa_start = i;
    std::size_t int_digits = 0;
    while (i < text.size() && is_ascii_digit(static_cast<unsigned char>(text[i]))) {
        ++i;
        ++int_digits;
    }
    bool int_part_zero = true;
    for (std::size_t k = mantissa_start; k < mantissa_start + int_digits; ++k) {
        if (text[k] != '0')
            int_part_zero = false;
    }
    std::size_t frac_digits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_ascii_digit(static_cast<unsigned char>(text[i]))) {
            ++i;
            ++frac_digits;
        }
        if (frac_digits == 0)
            return std::nullopt;  // a trailing "." is not a number
    }
    if (int_digits + frac_digits == 0)
        return std::nullopt;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negative_exponent = text[i] == '-';
            ++i;
        }
        std::size_t exp_digits = 0;
        while (i < text.size() && is_ascii_digit(static_cast<unsigned char>(text[i]))) {
            ++i;
            ++exp_digits;
        }
        if (exp_digits == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;

    // from_chars takes no leading "+".
    if (!body.empty() && body.front() == '+')
        body.remove_prefix(1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero (of the number's sign), too large as infinite.
        if (!(negative_exponent || int_part_zero))
            return std::nullopt;
        value = body.front() == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    // A double can hold what a float cannot, such as 1e39, so finiteness is tested after the
    // conversion. Negative numbers are refused, but -0 passes because it is not less than zero.
    const float result = static_cast<float>(value);
    if (!std::isfinite(result) || result < 0.0f)
        return std::nullopt;
    return result;
}

namespace {

enum class RichCssSlot { Width, Height, MaxWidth, MaxHeight };

// Units recognised but not converted to pixels. The texts are in lower case, as the values
// compared with them are lowered first.
constexpr std::array<std::string_view, 48> kRichCssUnits = {
    "em",  "rem", "ex",  "rex", "ch",    "rch",   "cap", "rcap", "ic",  "ric", "lh",    "rlh",
    "cm",  "mm",  "q",   "in",  "pt",    "pc",    "vw",  "vh",   "vi",  "vb",  "vmin",  "vmax",
    "svw", "svh", "svi", "svb", "svmin", "svmax", "lvw", "lvh",  "lvi", "lvb", "lvmin", "lvmax",
    "dvw", "dvh", "dvi", "dvb", "dvmin", "dvmax", "cqw", "cqh",  "cqi", "cqb", "cqmin", "cqmax"};

constexpr std::array<std::string_view, 10> kRichCssKeywords = {
    "unset",   "revert",  "revert-layer", "inherit",     "initial",
    "stretch", "contain", "min-content",  "max-content", "fit-content"};

constexpr std::array<std::string_view, 7> kRichCssFunctions = {
    "calc(", "var(", "env(", "min(", "max(", "clamp(", "fit-content("};

// The result is dereferenced without a test, so a new slot needs its own case here.
ImageLength* rich_css_slot_of(ImageSizing& sizing, RichCssSlot slot) {
    switch (slot) {
        case RichCssSlot::Width:
            return &sizing.width;
        case RichCssSlot::Height:
            return &sizing.height;
        case RichCssSlot::MaxWidth:
            return &sizing.max_width;
        case RichCssSlot::MaxHeight:
            return &sizing.max_height;
    }
    return nullptr;
}

std::optional<RichCssSlot> rich_css_slot_named(std::string_view name) {
    if (name == "width")
        return RichCssSlot::Width;
    if (name == "height")
        return RichCssSlot::Height;
    if (name == "max-width")
        return RichCssSlot::MaxWidth;
    if (name == "max-height")
        return RichCssSlot::MaxHeight;
    return std::nullopt;
}

// Sets the slot from one lower-cased, trimmed value; values it does not know leave it.
void apply_rich_css_length(ImageLength& length, RichCssSlot slot, std::string_view value) {
    const bool is_max = slot == RichCssSlot::MaxWidth || slot == RichCssSlot::MaxHeight;
    // Each kind of slot has its own word for no limit: "none" on a width or "auto" on a max-width
    // does not match here and leaves the slot alone.
    if (value == (is_max ? "none" : "auto")) {
        length = {ImageLengthKind::Auto, 0.0f};
        return;
    }
    // Returns even when the number is bad, so "-5px" keeps whatever the slot held before.
    if (value.ends_with("px")) {
        if (auto number = parse_css_number(value.substr(0, value.size() - 2))) {
            length = {ImageLengthKind::Pixels, *number};
        }
        return;
    }
    if (value.ends_with("%")) {
        if (auto number = parse_css_number(value.substr(0, value.size() - 1))) {
            // A percentage is kept as such for the widths alone; for heights it becomes
            // Unresolved, though the number is stored.
            const bool horizontal = slot == RichCssSlot::Width || slot == RichCssSlot::MaxWidth;
            length = {horizontal ? ImageLengthKind::Percent : ImageLengthKind::Unresolved, *number};
        }
        return;
    }
    // Zero is the one number that needs no unit. A bare "12" is ignored.
    if (auto number = parse_css_number(value)) {
        if (*number == 0.0f)
            length = {ImageLengthKind::Pixels, 0.0f};
        return;
    }
    for (std::string_view unit : kRichCssUnits) {
        // Several units end in another one, so the rest must be a number too: "2rem" ends with
        // "em", but "2r" does not parse, and the search goes on to "rem".
        if (value.size() > unit.size() && value.ends_with(unit) &&
            parse_css_number(value.substr(0, value.size() - unit.size()))) {
            length = {ImageLengthKind::Unresolved, 0.0f};
            return;
        }
    }
    for (std::string_view keyword : kRichCssKeywords) {
        if (value == keyword) {
            length = {ImageLengthKind::Unresolved, 0.0f};
            return;
        }
    }
    // Functions are told by their opening name and closing bracket. Their arguments are not
    // evaluated, so calc(10px) is Unresolved as well.
    if (value.ends_with(")")) {
        for (std::string_view function : kRichCssFunctions) {
            if (value.starts_with(function)) {
                length = {ImageLengthKind::Unresolved, 0.0f};
                return;
            }
        }
    }
}

// Reads the declarations of one priority and passes over the others. Within a pass a later
// declaration overwrites an earlier one, unless its value is not understood.
void apply_rich_css_style(ImageSizing& sizing, std::string_view style, bool important_pass) {
    constexpr std::string_view kImportant = "!important";
    std::size_t begin = 0;
    while (begin <= style.size()) {
        std::size_t stop = style.find(';', begin);
        if (stop == std::string_view::npos)
            stop = style.size();
        const std::string_view declaration = style.substr(begin, stop - begin);
        // Moves on before the checks below, as each of their continue statements relies on it to
        // reach the next declaration. After the last one, begin is past the size and the loop
        // ends.
        begin = stop + 1;
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string name = ascii_lower(trim_unicode(declaration.substr(0, colon)));
        const auto slot = rich_css_slot_named(name);
        if (!slot)
            continue;
        std::string_view value = trim_unicode(declaration.substr(colon + 1));
        const bool important = ends_with_ascii_ci(value, kImportant);
        if (important != important_pass)
            continue;
        if (important)
            value = trim_unicode(value.substr(0, value.size() - kImportant.size()));
        apply_rich_css_length(*rich_css_slot_of(sizing, *slot), *slot, ascii_lower(value));
    }
}

// A drive letter needs a separator after its colon, so "C:a.png" is not absolute, and neither is a
// path with a single leading backslash.
bool rich_path_is_absolute(std::string_view path) {
    const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    if (path.size() >= 3 && is_ascii_letter(static_cast<unsigned char>(path[0])) &&
        path[1] == ':' && is_separator(path[2])) {
        return true;  // a drive letter with a root
    }
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        return true;  // a UNC or device path
    }
    return path.starts_with("/");  // from the file system's root
}

}  // namespace

// Builds the sizes from weakest to strongest source: the width and height attributes, then the
// style. With a width attribute of 100, "width:50%" gives 50 percent, while "width:abc" leaves the
// 100 pixels.
ImageSizing html_image_sizing(const HtmlImage& image) {
    ImageSizing sizing;
    if (image.width)
        sizing.width = {ImageLengthKind::Pixels, static_cast<float>(*image.width)};
    if (image.height) {
        sizing.height = {ImageLengthKind::Pixels, static_cast<float>(*image.height)};
    }
    if (image.style) {
        apply_rich_css_style(sizing, *image.style, false);
        // Runs second so that important declarations win wherever they stand: "width:10px
        // !important;width:20px" is set to 20 by the first pass and to 10 by this one.
        apply_rich_css_style(sizing, *image.style, true);
    }
    return sizing;
}

// Gives an absolute path, or nothing. Escapes are decoded for file URLs alone, so a "%20" in a
// plain path stays as it is.
std::optional<std::string> resolve_image_local_path(std::string_view source) {
    constexpr std::string_view kFileScheme = "file:///";
    if (starts_with_ascii_ci(source, kFileScheme)) {
        // The third slash stays when a root path follows ("file:///home/a.png"); a drive path
        // ("file:///C:/a.png") starts after it.
        // A "%" too near the end for two digits stays; one before two other characters
        // refuses the source.
        std::optional<std::string> escaped =
            percent_decode_strict(source.substr(kFileScheme.size() - 1), {.keep_cut_escape = true});
        if (!escaped)
            return std::nullopt;
        std::string decoded = std::move(*escaped);
        if (decoded.size() >= 4 && decoded[0] == '/' &&
            is_ascii_letter(static_cast<unsigned char>(decoded[1])) && decoded[2] == ':') {
            // Turns "/C:/a.png" into "C:/a.png". What is left may still be relative, as with
            // "/C:a.png", and then the check below refuses it.
            decoded.erase(0, 1);
        }
        // Has to follow the decoding, since escapes can produce any bytes: "%FF" decodes to
        // something that is not UTF-8.
        if (!is_valid_utf8(decoded) || !rich_path_is_absolute(decoded))
            return std::nullopt;
        return decoded;
    }
    if (rich_path_is_absolute(source))
        return std::string(source);
    return std::nullopt;
}

// Sorts a source by its scheme before treating it as a path. The lowered copy serves the
// comparisons, and the original is passed on so that the path keeps its case.
std::optional<std::string> html_image_local_path(std::string_view src) {
    const std::string lower = ascii_lower(src);
    // A leading "//" means a network address in HTML. It has to be caught here, because
    // resolve_image_local_path would take it for an absolute path.
    if (lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("//")) {
        return std::nullopt;
    }
    if (lower.size() >= 11 && lower.starts_with("data:image/"))
        return std::nullopt;
    if (lower.starts_with("file:"))
        return resolve_image_local_path(src);
    if (lower.find(':') == std::string::npos)
        return resolve_image_local_path(src);
    // A drive path has a colon too, so it missed the test above. Other schemes, such as "cid:",
    // end with nothing.
    if (lower.size() >= 3 && lower[1] == ':' && (lower[2] == '/' || lower[2] == '\\')) {
        return resolve_image_local_path(src);
    }
    return std::nullopt;
}

}  // namespace qm
