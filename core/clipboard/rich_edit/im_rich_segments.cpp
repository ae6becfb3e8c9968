#include "core/clipboard/rich_edit/im_rich_segments.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <unordered_set>

#include "core/clipboard/rich_edit/im_rich_family.h"
#include "core/clipboard/rich_edit/im_rich_images.h"
#include "core/clipboard/rich_edit/rich_edit_token.h"
#include "core/link_finder/url_parser.h"
#include "core/util/expected.h"
#include "core/util/path.h"
#include "core/util/percent.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// How far past an "&" the ";" that ends a reference may lie.
constexpr std::size_t kReferenceWindow = 31;

// Element type numbers of the two families.
constexpr unsigned kTextType = 0;
constexpr unsigned kQqImageType = 3;
constexpr unsigned kQqFileType = 4;
constexpr unsigned kWechatImageType = 1;
constexpr unsigned kWechatFileType = 3;

// The character a reference name (between "&" and ";") stands for, when it is one of the
// recognised forms.
std::optional<char32_t> html_reference(std::string_view name) {
    if (name == "lt") {
        return U'<';
    }
    if (name == "gt") {
        return U'>';
    }
    if (name == "amp") {
        return U'&';
    }
    if (name == "quot") {
        return U'"';
    }
    if (name == "apos") {
        return U'\'';
    }
    if (!name.starts_with('#')) {
        return std::nullopt;
    }
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::optional<std::uint32_t> code = hex ? parse_reference_number(name.substr(2), 16)
                                                  : parse_reference_number(name.substr(1), 10);
    if (!code || *code > 0x10FFFF || is_surrogate(*code)) {
        return std::nullopt;
    }
    return static_cast<char32_t>(*code);
}

// A word character of the picture-tag pattern's word boundaries: Unicode letters and other
// alphabetic characters, marks, decimal digits, connector punctuation and the join controls.
bool is_word_character(char32_t c) {
    if (c < 0x80) {
        return is_ascii_letter(c) || is_ascii_digit(c) || c == '_';
    }
    const auto code = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC) ||
        u_hasBinaryProperty(code, UCHAR_JOIN_CONTROL)) {
        return true;
    }
    return (U_GET_GC_MASK(code) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// The character that ends just before `offset` (offset > 0); U+FFFD for a malformed sequence.
char32_t character_before(std::string_view text, std::size_t offset) {
    std::size_t start = offset - 1;
    while (start > 0 && offset - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    const Utf8Char c = decode_utf8_at(text, start);
    return start + c.length == offset ? c.code_point : U'\uFFFD';
}

std::size_t skip_unicode_space(std::string_view text, std::size_t offset) {
    while (offset < text.size()) {
        const Utf8Char c = decode_utf8_at(text, offset);
        if (!is_unicode_whitespace(c.code_point)) {
            break;
        }
        offset += c.length;
    }
    return offset;
}

// Every match of the pattern "<[^>]+>" removed: a "<", at least one character other than ">",
// and the first ">" after them.
std::string without_tags(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::size_t copied = 0;
    std::size_t search = 0;
    while (true) {
        const std::size_t open = html.find('<', search);
        if (open == std::string_view::npos || open + 1 >= html.size()) {
            break;
        }
        if (html[open + 1] == '>') {
            search = open + 1;
            continue;
        }
        const std::size_t close = html.find('>', open + 2);
        if (close == std::string_view::npos) {
            // No ">" is left, so no later "<" can begin a tag either.
            break;
        }
        out.append(html.substr(copied, open - copied));
        copied = close + 1;
        search = close + 1;
    }
    out.append(html.substr(copied));
    return out;
}

// One picture tag of the HTML: the pattern
//   (?is)<img\b[^>]*\bsrc\s*=\s*(?:"([^"]+)"|'([^']+)')[^>]*>
// as a leftmost, greedy match: case-blind (the long s U+017F matches "s" as Unicode case
// folding has it), \s the Unicode white space, \b the Unicode word boundary.
struct PictureTag {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string_view source;  // the raw quoted value
};

// Finds picture tags left to right without backtracking, so that any input is read in linear
// time. The invariant that allows it: the attributes before "src" cannot hold a ">", so every
// "<img" up to the first ">" after it sees the same candidates (or fewer), and a tag whose
// candidates all fail rules out every other "<img" before that ">".
class PictureTagScanner {
public:
    explicit PictureTagScanner(std::string_view html)
        : html_(html), lowered_(ascii_lower(html)), last_close_(html.rfind('>')) {}

    // Whether "<img" occurs at all, in any ASCII letter case.
    bool mentions_pictures() const { return lowered_.find("<img") != std::string::npos; }

    std::optional<PictureTag> next(std::size_t from) const {
        std::size_t search = from;
        while (true) {
            const std::size_t start = lowered_.find("<img", search);
            if (start == std::string::npos) {
                return std::nullopt;
            }
            const std::size_t name_end = start + 4;
            if (name_end < html_.size() &&
                is_word_character(decode_utf8_at(html_, name_end).code_point)) {
                search = start + 1;
                continue;
            }
            const std::size_t tag_close = html_.find('>', name_end);
            if (tag_close == std::string_view::npos) {
                return std::nullopt;
            }
            // Greedy attributes before "src": the last candidate that completes wins.
            for (std::size_t at = tag_close; at > name_end;) {
                --at;
                if (auto tag = source_at(start, at)) {
                    return tag;
                }
            }
            search = tag_close;
        }
    }

private:
    // The rest of the pattern from a "src" candidate at `at`, for the tag that starts at `start`.
    std::optional<PictureTag> source_at(std::size_t start, std::size_t at) const {
        const std::string_view rest = std::string_view(lowered_).substr(at);
        std::size_t after_name = 0;
        if (rest.starts_with("src")) {
            after_name = at + 3;
        } else if (rest.starts_with("\xC5\xBFrc")) {
            after_name = at + 4;
        } else {
            return std::nullopt;
        }
        if (is_word_character(character_before(html_, at))) {
            return std::nullopt;
        }
        std::size_t p = skip_unicode_space(html_, after_name);
        if (p >= html_.size() || html_[p] != '=') {
            return std::nullopt;
        }
        p = skip_unicode_space(html_, p + 1);
        if (p >= html_.size() || (html_[p] != '"' && html_[p] != '\'')) {
            return std::nullopt;
        }
        const std::size_t value_start = p + 1;
        const std::size_t value_end = html_.find(html_[p], value_start);
        // The value is not empty, and a ">" follows its closing quote somewhere.
        if (value_end == std::string_view::npos || value_end == value_start ||
            last_close_ == std::string_view::npos || last_close_ < value_end) {
            return std::nullopt;
        }
        const std::size_t tag_end = html_.find('>', value_end + 1) + 1;
        return PictureTag{start, tag_end, html_.substr(value_start, value_end - value_start)};
    }

    std::string_view html_;
    std::string lowered_;
    std::size_t last_close_;
};

bool is_regular_file_text(std::string_view path) {
    const std::optional<std::filesystem::path> file = file_system_path(path);
    std::error_code error;
    return file && std::filesystem::is_regular_file(*file, error);
}

// The local path a "file:" URL names: no host (or "localhost"), the path's escapes decoded.
std::optional<std::string> file_url_local_path(std::string_view url_text) {
    const std::optional<ParsedUrl> url = parse_url(url_text);
    if (!url || url->scheme != "file" || !url->host.empty()) {
        return std::nullopt;
    }
    return percent_decode(serialize_url_path(*url));
}

// The picture an <img> source names on this machine: a "file:" URL or a path of an existing
// regular file. Remote and inline pictures are left out.
std::optional<std::string> local_picture_path(std::string_view raw_source) {
    const std::string decoded = decode_html_entities_lenient(raw_source);
    const std::string_view source = trim_unicode(decoded);
    if (source.empty()) {
        return std::nullopt;
    }
    const std::string lowered = ascii_lower(source);
    if (lowered.starts_with("file:")) {
        std::optional<std::string> path = file_url_local_path(source);
        if (path && is_regular_file_text(*path)) {
            return path;
        }
        return std::nullopt;
    }
    if (lowered.starts_with("http://") || lowered.starts_with("https://") ||
        lowered.starts_with("data:")) {
        return std::nullopt;
    }
    if (is_regular_file_text(source)) {
        return std::string(source);
    }
    return std::nullopt;
}

}  // namespace

std::string_view im_rich_segment_kind_name(ImRichSegmentKind kind) {
    switch (kind) {
        case ImRichSegmentKind::Text:
            return "text";
        case ImRichSegmentKind::Image:
            return "image";
        case ImRichSegmentKind::File:
            return "file";
        case ImRichSegmentKind::Placeholder:
            return "placeholder";
    }
    return "text";
}

std::optional<ImRichSegment> next_rich_edit_segment(std::span<const RichEditNode> nodes,
                                                    std::size_t& cursor) {
    while (cursor < nodes.size()) {
        const RichEditNode& node = nodes[cursor];
        ++cursor;
        switch (node.kind) {
            case RichEditNodeKind::Text:
                return ImRichSegment{ImRichSegmentKind::Text, node.display_text, {}};
            case RichEditNodeKind::Emoji:
                return ImRichSegment{ImRichSegmentKind::Placeholder, node.display_text, {}};
            case RichEditNodeKind::Image:
                return ImRichSegment{ImRichSegmentKind::Image, {}, node.file_path};
            case RichEditNodeKind::File:
                return ImRichSegment{ImRichSegmentKind::File, {}, node.file_path};
            case RichEditNodeKind::Other:
                break;
        }
    }
    return std::nullopt;
}

std::vector<ImRichSegment> rich_edit_segments(std::string_view rich_text, ImRichFamily hint) {
    const Expected<RichEditDocument, RichEditError> document =
        parse_rich_edit_document(rich_text, hint);
    std::vector<ImRichSegment> segments;
    if (!document) {
        return segments;
    }
    std::size_t cursor = 0;
    while (std::optional<ImRichSegment> segment = next_rich_edit_segment(document->nodes, cursor)) {
        segments.push_back(std::move(*segment));
    }
    return segments;
}

std::string im_rich_plain_text(std::span<const ImRichSegment> segments) {
    std::string out;
    for (const ImRichSegment& segment : segments) {
        switch (segment.kind) {
            case ImRichSegmentKind::Text:
            case ImRichSegmentKind::Placeholder:
                out += segment.text;
                break;
            case ImRichSegmentKind::Image:
                out += "[图片]";
                break;
            case ImRichSegmentKind::File:
                out += "[文件]";
                break;
        }
    }
    return out;
}

std::vector<std::string> distinct_image_segment_paths(std::span<const ImRichSegment> segments) {
    std::vector<std::string> paths;
    std::unordered_set<std::string> seen;
    for (const ImRichSegment& segment : segments) {
        if (segment.kind != ImRichSegmentKind::Image || is_blank(segment.path)) {
            continue;
        }
        // Windows file systems ignore letter case, so such paths meet case-blind; Linux paths
        // that differ in case name different pictures and must both be kept.
        std::string key =
            is_windows_style_path(segment.path) ? ascii_lower(segment.path) : segment.path;
        if (seen.insert(std::move(key)).second) {
            paths.push_back(segment.path);
        }
    }
    return paths;
}

std::string decode_html_entities_lenient(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    std::size_t search = 0;
    while (true) {
        const std::size_t amp = text.find('&', search);
        if (amp == std::string_view::npos) {
            break;
        }
        const std::string_view window = text.substr(amp + 1, kReferenceWindow);
        const std::size_t semicolon = window.find(';');
        const std::optional<char32_t> decoded = semicolon == std::string_view::npos
                                                    ? std::nullopt
                                                    : html_reference(window.substr(0, semicolon));
        if (!decoded) {
            // The "&" stays as written; decoding goes on right after it.
            search = amp + 1;
            continue;
        }
        out.append(text.substr(copied, amp - copied));
        append_utf8(out, *decoded);
        copied = amp + 1 + semicolon + 1;
        search = copied;
    }
    out.append(text.substr(copied));
    return out;
}

std::string escape_html_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string build_rich_edit_element(unsigned type_number, std::string_view text,
                                    std::string_view path) {
    std::string out = "<EditElement type=\"";
    out += std::to_string(type_number);
    out += '"';
    if (!path.empty()) {
        out += " filepath=\"";
        out += escape_html_text(path);
        out += '"';
    }
    out += '>';
    if (!text.empty()) {
        out += escape_xml_text_or_cdata(text, true);
    }
    out += "</EditElement>";
    return out;
}

std::string build_im_rich_xml(std::span<const ImRichSegment> segments, ImRichFamily family) {
    const bool wechat = is_wechat_family(family);
    std::string out = wechat ? "<WeChatRichEditFormat>" : "<QQRichEditFormat>";
    for (const ImRichSegment& segment : segments) {
        switch (segment.kind) {
            case ImRichSegmentKind::Image:
                out += build_rich_edit_element(wechat ? kWechatImageType : kQqImageType, {},
                                               segment.path);
                break;
            case ImRichSegmentKind::File:
                out += build_rich_edit_element(wechat ? kWechatFileType : kQqFileType, {},
                                               segment.path);
                break;
            case ImRichSegmentKind::Text:
            case ImRichSegmentKind::Placeholder:
                out += build_rich_edit_element(kTextType, segment.text, {});
                break;
        }
    }
    out += wechat ? "</WeChatRichEditFormat>" : "</QQRichEditFormat>";
    return out;
}

std::string html_fragment_text(std::string_view html) {
    if (html.empty()) {
        return {};
    }
    std::string text = replace_all(decode_html_entities_lenient(without_tags(html)), "\r\n", "\n");
    std::replace(text.begin(), text.end(), '\n', ' ');
    return std::string(trim_unicode(text));
}

std::optional<ImRichFromHtml> html_to_im_rich(std::string_view html, std::string_view plain_text,
                                              std::string_view source_process_path,
                                              const std::filesystem::path& image_folder) {
    const ImRichFamily family = classify_im_process(source_process_path);
    if (family == ImRichFamily::Unknown) {
        return std::nullopt;
    }
    const PictureTagScanner scanner(html);
    if (!scanner.mentions_pictures()) {
        return std::nullopt;
    }

    std::vector<ImRichSegment> segments;
    bool has_picture = false;
    const auto add_text = [&](std::string_view fragment) {
        std::string text = html_fragment_text(fragment);
        if (!text.empty()) {
            segments.push_back({ImRichSegmentKind::Text, std::move(text), {}});
        }
    };
    std::size_t cursor = 0;
    for (std::optional<PictureTag> tag = scanner.next(0); tag; tag = scanner.next(cursor)) {
        add_text(html.substr(cursor, tag->start - cursor));
        if (std::optional<std::string> path = local_picture_path(tag->source)) {
            segments.push_back({ImRichSegmentKind::Image, {}, std::move(*path)});
            has_picture = true;
        }
        cursor = tag->end;
    }
    add_text(html.substr(cursor));
    if (!has_picture) {
        return std::nullopt;
    }

    ImRichFromHtml result;
    result.rich_text =
        persist_rich_edit_images(build_im_rich_xml(segments, family), family, image_folder);
    result.text = im_rich_plain_text(rich_edit_segments(result.rich_text, family));
    if (result.text.empty()) {
        result.text = std::string(plain_text);
    }
    return result;
}

}  // namespace qm
