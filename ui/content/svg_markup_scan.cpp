/*
 * Splits SVG text into HTML-style tokens that carry byte offsets, then decides in one pass whether
 * the markup is a self-contained icon with a single svg root. scan_svg_markup pulls tokens from
 * SvgTokenizer one at a time and feeds them in document order to scan_svg_token, which keeps the
 * open elements, the collected style text, the root's offsets and the first error in SvgScanState.
 * The tokenizer recovers from malformed markup and goes on, but the scan treats a parse error as a
 * refusal. On success the result holds the intrinsic size, the embedded raster references and the
 * root's offsets in the scanned text.
 */
#include "ui/content/svg_markup_scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/util/text.h"
#include "ui/content/svg_source_checks.h"
#include "ui/html_values/html_values.h"

namespace qm {
namespace {

// White space between the parts of a tag (carriage return included: an HTML5 reader turns it
// into a line feed before tokenizing).
constexpr bool is_tag_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// ASCII letters only: read_markup opens a tag when one of these follows '<' or '</', and takes
// other bytes down its error or comment paths.
constexpr bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The byte length of a control character at `at` (C0 but tab, line feed, form feed, carriage
// return and NUL; DEL; C1), or 0.
std::size_t control_length(std::string_view text, std::size_t at) {
    // The cast keeps bytes above 0x7F positive, so the range tests below hold where char is
    // signed.
    const auto c = static_cast<unsigned char>(text[at]);
    if ((c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F)
        return 1;
    // C1 controls take two bytes in UTF-8. C2 85 gives 2, while C2 A0 (a no-break space) or a C2
    // at the very end of the text gives 0.
    if (c == 0xC2 && at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F)
            return 2;
    }
    return 0;
}

// Tries each offset from `from` on, ignoring ASCII case. `from` may equal the text size, as it
// does when check_svg_css resumes after a final ')'; a non-empty needle then gives npos.
std::size_t find_ascii_ci(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.size() > text.size())
        return std::string_view::npos;
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        if (equals_ascii_ci(text.substr(at, needle.size()), needle))
            return at;
    }
    return std::string_view::npos;
}

// Names are compared exactly, and the tokenizer has lower-cased them, so callers must ask for
// "viewbox" rather than "viewBox".
const SvgAttribute* first_attribute(std::span<const SvgAttribute> attributes,
                                    std::string_view name) {
    for (const SvgAttribute& attribute : attributes) {
        if (attribute.name == name)
            return &attribute;
    }
    return nullptr;
}

// Expects a lower-case name with its prefix already removed; "svg:use" passed as it stands would
// not match.
bool is_refused_element(std::string_view local) {
    static constexpr std::array<std::string_view, 5> kRefused = {"use", "script", "filter",
                                                                 "pattern", "foreignobject"};
    return std::find(kRefused.begin(), kRefused.end(), local) != kRefused.end();
}

// The four numbers of a viewBox (split on runs of white space and commas), or none.
std::optional<std::array<double, 4>> read_view_box(std::string_view value) {
    // "0,0 24 24" gives {0, 0, 24, 24}. A run of separators counts as one, so "0,,0 24 24" reads
    // the same. Signs are not judged here; validate_svg_root requires a positive width and height.
    std::array<double, 4> numbers{};
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < value.size()) {
        const char c = value[at];
        if (is_xml_white_space(c) || c == ',') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < value.size() && !is_xml_white_space(value[end]) && value[end] != ',')
            ++end;
        const std::optional<double> number = parse_svg_number(value.substr(at, end - at));
        // The count test comes before the store below, so a fifth number refuses the value instead
        // of writing past the array.
        if (!number || !std::isfinite(*number) || count == numbers.size())
            return std::nullopt;
        numbers[count++] = *number;
        at = end;
    }
    if (count != numbers.size())
        return std::nullopt;
    return numbers;
}

}  // namespace

// ----- tokenizer

SvgTokenizer::SvgTokenizer(std::string_view text) : text_(text) {}

// One read can queue several tokens, such as parse errors ahead of the tag they belong to, and
// these are handed out in order before more text is read. Once the text is used up, each further
// call returns EndOfInput again.
SvgToken SvgTokenizer::next() {
    while (pending_.empty()) {
        if (pos_ >= text_.size()) {
            SvgToken end;
            end.kind = SvgTokenKind::EndOfInput;
            end.begin = end.end = text_.size();
            return end;
        }
        if (text_[pos_] == '<')
            read_markup();
        else
            read_data();
    }
    SvgToken token = std::move(pending_.front());
    pending_.pop_front();
    return token;
}

// The error token is empty and sits at the current pos_, so a caller that moves pos_ first reports
// the place after the faulty markup.
void SvgTokenizer::error(std::string_view message) {
    SvgToken token;
    token.kind = SvgTokenKind::ParseError;
    token.text = message;
    token.begin = token.end = pos_;
    pending_.push_back(std::move(token));
}

// An empty range queues nothing, so read_data can flush its run without checking whether a special
// byte came first.
void SvgTokenizer::characters(std::size_t begin, std::size_t end) {
    if (begin >= end)
        return;
    SvgToken token;
    token.kind = SvgTokenKind::Characters;
    token.text = text_.substr(begin, end - begin);
    token.begin = begin;
    token.end = end;
    pending_.push_back(std::move(token));
}

// Reads up to the next '<', splitting the run at special bytes. For "a", the byte 0x01 and "b" it
// queues Characters "a", a ParseError and Characters "b"; the control byte itself is dropped. A
// NUL gets its own token and ends this read, and next() resumes after it.
void SvgTokenizer::read_data() {
    std::size_t begin = pos_;
    while (pos_ < text_.size() && text_[pos_] != '<') {
        if (text_[pos_] == '\0') {
            characters(begin, pos_);
            SvgToken null;
            null.kind = SvgTokenKind::NullCharacter;
            null.begin = pos_;
            null.end = pos_ + 1;
            pending_.push_back(std::move(null));
            ++pos_;
            return;
        }
        if (const std::size_t length = control_length(text_, pos_); length != 0) {
            characters(begin, pos_);
            error("control character in input stream");
            pos_ += length;
            begin = pos_;
            continue;
        }
        ++pos_;
    }
    characters(begin, pos_);
}

// Chooses the reader by the byte after '<'; pos_ must be on a '<'. Each branch moves pos_ forward,
// which is what lets the loop in next() finish.
void SvgTokenizer::read_markup() {
    const std::size_t begin = pos_;
    const std::string_view rest = text_.substr(pos_);
    if (rest.size() == 1) {
        error("eof before tag name");
        characters(pos_, pos_ + 1);
        ++pos_;
        return;
    }
    const char c = rest[1];
    if (c == '!') {
        if (rest.starts_with("<!--")) {
            read_comment(begin);
            return;
        }
        // The 9 is the length of "<!doctype". The token runs to the first '>', even one inside
        // quotes or an internal subset, and its text keeps that '>': "<!DOCTYPE svg>" gives "
        // svg>". The rough end does not matter to the scan, which refuses any doctype.
        if (rest.size() >= 9 && equals_ascii_ci(rest.substr(2, 7), "doctype")) {
            const std::size_t close = text_.find('>', pos_);
            SvgToken doctype;
            doctype.kind = SvgTokenKind::Doctype;
            doctype.begin = begin;
            doctype.end = close == std::string_view::npos ? text_.size() : close + 1;
            doctype.text = text_.substr(begin + 9, doctype.end - begin - 9);
            pending_.push_back(std::move(doctype));
            pos_ = doctype.end;
            return;
        }
        // The tokenizer does not track whether it is inside svg, so a CDATA section is reported
        // and read as a comment wherever it stands, and the scan refuses the markup.
        error(rest.substr(2).starts_with("[CDATA[") ? "CDATA section outside foreign content"
                                                    : "incorrectly opened comment");
        read_bogus_comment(begin, begin + 2);
        return;
    }
    if (c == '/') {
        if (rest.size() == 2) {
            error("eof before tag name");
            characters(pos_, pos_ + 2);
            pos_ += 2;
            return;
        }
        if (is_letter(rest[2])) {
            read_tag(true);
            return;
        }
        // "</>" leaves just the error; no tag token is queued for its three bytes.
        if (rest[2] == '>') {
            error("missing end tag name");
            pos_ += 3;
            return;
        }
        error("invalid first character of tag name");
        read_bogus_comment(begin, begin + 2);
        return;
    }
    if (is_letter(c)) {
        read_tag(false);
        return;
    }
    // The comment text starts at the '?' itself. An XML declaration in the text takes this path,
    // so scan_svg_markup refuses text that still contains one.
    if (c == '?') {
        error("unexpected question mark instead of tag name");
        read_bogus_comment(begin, begin + 1);
        return;
    }
    // A '<' before a space or digit, as in "a < b", is an error and also plain text; reading goes
    // on with the next byte.
    error("invalid first character of tag name");
    characters(pos_, pos_ + 1);
    ++pos_;
}

// `content` is where the comment text starts, past the opener. The first '>' ends the comment
// whatever precedes it, and without one the comment takes the rest of the text.
void SvgTokenizer::read_bogus_comment(std::size_t begin, std::size_t content) {
    const std::size_t close = text_.find('>', content);
    const std::size_t end = close == std::string_view::npos ? text_.size() : close;
    SvgToken comment;
    comment.kind = SvgTokenKind::Comment;
    comment.text = text_.substr(content, end - content);
    comment.begin = begin;
    comment.end = close == std::string_view::npos ? end : end + 1;
    pos_ = comment.end;
    pending_.push_back(std::move(comment));
}

void SvgTokenizer::read_comment(std::size_t begin) {
    const std::size_t content = begin + 4;
    SvgToken comment;
    comment.kind = SvgTokenKind::Comment;
    comment.begin = begin;
    const std::string_view after = text_.substr(content);
    // In "<!-->" and "<!--->" the opening dashes also serve as the closing ones, so the comment is
    // empty and ends here rather than at a later "-->".
    if (after.starts_with(">") || after.starts_with("->")) {
        pos_ = content + (after.starts_with(">") ? 1 : 2);
        error("abrupt closing of empty comment");
        comment.end = pos_;
        pending_.push_back(std::move(comment));
        return;
    }
    std::size_t at = content;
    while (true) {
        const std::size_t dashes = text_.find("--", at);
        if (dashes == std::string_view::npos) {
            pos_ = text_.size();
            error("eof in comment");
            comment.text = text_.substr(content);
            comment.end = pos_;
            break;
        }
        const std::string_view tail = text_.substr(dashes + 2);
        if (tail.starts_with(">") || tail.starts_with("!>")) {
            pos_ = dashes + (tail.starts_with(">") ? 3 : 4);
            if (tail.starts_with("!>"))
                error("incorrectly closed comment");
            comment.text = text_.substr(content, dashes - content);
            comment.end = pos_;
            break;
        }
        // Moving on by one dash rather than two lets an overlapping pair close the comment: in
        // "<!--a--->" the first "--" is followed by "->", the second by ">", and the text is "a-".
        at = dashes + 1;
    }
    // Runs before the comment is queued, so its errors reach the scan first.
    if (std::memchr(comment.text.data(), '\0', comment.text.size()) != nullptr)
        error("unexpected null character");
    pending_.push_back(std::move(comment));
}

// Reads one start or end tag whole and queues its errors first, then the tag. If the text ends
// before the closing '>', no tag is queued: the rest of the text is consumed and the errors end
// with "eof in tag".
void SvgTokenizer::read_tag(bool end_tag) {
    SvgToken token;
    token.kind = end_tag ? SvgTokenKind::EndTag : SvgTokenKind::StartTag;
    token.begin = pos_;
    // Errors are collected instead of queued at once because error() stamps pos_, which stays at
    // the tag's start until the tag has been read.
    std::vector<std::string_view> errors;
    std::size_t at = pos_ + (end_tag ? 2 : 1);
    const std::size_t size = text_.size();
    const auto end_of_input = [&] {
        pos_ = size;
        for (const std::string_view message : errors)
            error(message);
        error("eof in tag");
    };
    const std::size_t name_begin = at;
    while (at < size && !is_tag_space(text_[at]) && text_[at] != '/' && text_[at] != '>')
        ++at;
    if (at >= size) {
        end_of_input();
        return;
    }
    token.name = ascii_lower(text_.substr(name_begin, at - name_begin));
    while (true) {
        while (at < size && is_tag_space(text_[at]))
            ++at;
        if (at >= size) {
            end_of_input();
            return;
        }
        const char c = text_[at];
        if (c == '>') {
            ++at;
            break;
        }
        // A '/' closes the tag only when '>' follows directly. In "<a/b>" it is an error and is
        // skipped, and b becomes an attribute.
        if (c == '/') {
            if (at + 1 >= size) {
                end_of_input();
                return;
            }
            if (text_[at + 1] == '>') {
                token.self_closing = true;
                at += 2;
                break;
            }
            errors.push_back("unexpected solidus in tag");
            ++at;
            continue;
        }
        SvgAttribute attribute;
        attribute.begin = at;
        // A leading '=' becomes part of the name, since attribute.begin is already set: "=x" is an
        // attribute named "=x" with no value.
        if (c == '=') {
            errors.push_back("unexpected equals sign before attribute name");
            ++at;
        }
        while (at < size && !is_tag_space(text_[at]) && text_[at] != '/' && text_[at] != '>' &&
               text_[at] != '=') {
            if (text_[at] == '"' || text_[at] == '\'' || text_[at] == '<')
                errors.push_back("unexpected character in attribute name");
            ++at;
        }
        attribute.name = ascii_lower(text_.substr(attribute.begin, at - attribute.begin));
        // A second cursor looks past white space for '='. `at` moves only when one is found, so
        // "width = 5" is one attribute while "a b" stays two.
        std::size_t look = at;
        while (look < size && is_tag_space(text_[look]))
            ++look;
        if (look < size && text_[look] == '=') {
            ++look;
            while (look < size && is_tag_space(text_[look]))
                ++look;
            if (look >= size) {
                end_of_input();
                return;
            }
            const char quote = text_[look];
            if (quote == '"' || quote == '\'') {
                // Only the same quote character ends the value, so '<', '>' and the other quote
                // may stand inside it. The stored offsets leave the quotes out.
                const std::size_t close = text_.find(quote, look + 1);
                if (close == std::string_view::npos) {
                    end_of_input();
                    return;
                }
                attribute.value_begin = look + 1;
                attribute.value_end = close;
                at = close + 1;
                if (at < size && !is_tag_space(text_[at]) && text_[at] != '/' && text_[at] != '>') {
                    errors.push_back("missing whitespace between attributes");
                }
            } else if (quote == '>') {
                // In "a=>" the '>' is not consumed; the outer loop then sees it and closes the
                // tag.
                errors.push_back("missing attribute value");
                attribute.value_begin = attribute.value_end = look;
                at = look;
            } else {
                std::size_t end = look;
                // A '/' does not end an unquoted value, so in "<a href=x/>" the value is "x/" and
                // the tag is not self-closing.
                while (end < size && !is_tag_space(text_[end]) && text_[end] != '>') {
                    // strchr also matches the terminator of its string, so a NUL byte in the value
                    // is reported here as well as by the check over the whole tag.
                    if (std::strchr("\"'<=`", text_[end]) != nullptr)
                        errors.push_back("unexpected character in unquoted attribute value");
                    ++end;
                }
                if (end >= size) {
                    end_of_input();
                    return;
                }
                attribute.value_begin = look;
                attribute.value_end = end;
                at = end;
            }
        } else {
            // An attribute without '=' gets an empty value placed at the end of its name.
            attribute.value_begin = attribute.value_end = at;
        }
        attribute.end = at;
        attribute.value =
            text_.substr(attribute.value_begin, attribute.value_end - attribute.value_begin);
        // Counts duplicates and attributes that are not stored, so scan_svg_token can judge the
        // real number although the stored list stops at kSvgAttributeLimit + 1 entries.
        ++token.attribute_count;
        // The first attribute of a name wins, and later ones leave only an error.
        const bool duplicate =
            std::any_of(token.attributes.begin(), token.attributes.end(),
                        [&](const SvgAttribute& seen) { return seen.name == attribute.name; });
        if (duplicate)
            errors.push_back("duplicate attribute");
        else if (token.attributes.size() <= kSvgAttributeLimit)
            token.attributes.push_back(std::move(attribute));
    }
    token.end = at;
    pos_ = at;
    if (end_tag && token.attribute_count != 0)
        errors.push_back("end tag with attributes");
    if (end_tag && token.self_closing)
        errors.push_back("end tag with trailing solidus");
    // One pass over the raw tag covers names and values together. It stops at the first NUL or
    // control character, so a tag reports at most one of them from here.
    for (std::size_t i = token.begin; i < token.end; ++i) {
        if (text_[i] == '\0') {
            errors.push_back("unexpected null character");
            break;
        }
        if (control_length(text_, i) != 0) {
            errors.push_back("control character in input stream");
            break;
        }
    }
    // The errors go ahead of the tag, so the scan has already refused the markup before it would
    // act on the tag's attributes.
    for (const std::string_view message : errors)
        error(message);
    pending_.push_back(std::move(token));
}

// ----- scan

std::string_view svg_local_name(std::string_view name) {
    // Cuts at the last colon: "svg:rect" gives "rect" and "a:b:use" gives "use".
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Gives bytes only for a reference that resolves to inline image data and then decodes; other
// kinds of source give none. scan_svg_token uses it as a test and drops the bytes.
std::optional<std::vector<std::uint8_t>> decode_svg_embedded_raster(std::string_view reference) {
    const HtmlImageSource source = resolve_html_image_source(reference);
    if (!std::holds_alternative<HtmlImageData>(source))
        return std::nullopt;
    std::optional<DataUriImage> image = decode_data_uri_image(source);
    if (!image)
        return std::nullopt;
    return std::vector<std::uint8_t>(image->bytes.begin(), image->bytes.end());
}

Expected<void, std::string> check_svg_css(std::string_view text) {
    // A CSS escape can spell a keyword without its letters, as `u\72l(` does for "url(", so the
    // searches below would miss it; a backslash anywhere therefore refuses the text.
    if (text.find('\\') != std::string_view::npos ||
        find_ascii_ci(text, "@import", 0) != std::string_view::npos) {
        return svg_refusal("SVG CSS external/escaped references are unsupported");
    }
    std::size_t at = 0;
    while (true) {
        const std::size_t open = find_ascii_ci(text, "url(", at);
        if (open == std::string_view::npos)
            return {};
        // The first ')' ends the target even inside quotes. `url("#a)")` leaves `"#a`, whose
        // quotes do not match, so it starts with no '#' and is refused.
        const std::size_t close = text.find(')', open + 4);
        if (close == std::string_view::npos)
            return svg_refusal("Incomplete SVG CSS URL");
        std::string_view target = trim_xml_white_space(text.substr(open + 4, close - open - 4));
        // Removes one matching pair of quotes and the white space on both sides of it: `url( '#g'
        // )` becomes "#g".
        if (target.size() >= 2 && (target.front() == '"' || target.front() == '\'') &&
            target.back() == target.front()) {
            target = trim_xml_white_space(target.substr(1, target.size() - 2));
        }
        // The size test refuses a lone '#', which names no fragment.
        if (target.size() < 2 || target.front() != '#')
            return svg_refusal("SVG CSS URL must be a local fragment");
        at = close + 1;
    }
}

// Splits at ';' and compares the whole property name before the first colon, so "fill:red; Width :
// 5" counts but "stroke-width:2" does not.
bool css_declares_size(std::string_view text) {
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(';', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view piece = text.substr(at, end - at);
        if (const std::size_t colon = piece.find(':'); colon != std::string_view::npos) {
            const std::string property = ascii_lower(trim_xml_white_space(piece.substr(0, colon)));
            if (property == "width" || property == "height")
                return true;
        }
        // When no ';' is left, `end` is the text size and this step passes it, which ends the
        // loop; text ending in ';' gets one more, empty, piece.
        at = end + 1;
    }
    return false;
}

// Expects the root tag's attributes with lower-cased names. A missing xmlns is accepted, a
// different one is not. Width and height together decide the size; with one or neither of them,
// the viewBox must supply the rest.
Expected<SvgIntrinsicSize, std::string> validate_svg_root(
    std::span<const SvgAttribute> attributes) {
    if (const SvgAttribute* xmlns = first_attribute(attributes, "xmlns");
        xmlns && xmlns->value != kSvgNamespace) {
        return svg_refusal("SVG root uses an unsupported namespace");
    }
    if (const SvgAttribute* style = first_attribute(attributes, "style");
        style && css_declares_size(style->value)) {
        return svg_refusal("SVG CSS root sizing/position requires the generic fallback");
    }
    for (const std::string_view name : {"x", "y"}) {
        if (const SvgAttribute* offset = first_attribute(attributes, name)) {
            const std::string_view value = trim_xml_white_space(offset->value);
            // The comparison is with the text, not the number, so "0.0" is refused although it is
            // zero.
            if (value != "0" && value != "0px")
                return svg_refusal("SVG CSS root sizing/position requires the generic fallback");
        }
    }
    std::optional<std::array<double, 4>> view_box;
    // The viewBox is checked even when width and height are both given, so a malformed one still
    // refuses the icon. Its first two numbers, the origin, may be negative.
    if (const SvgAttribute* attribute = first_attribute(attributes, "viewbox")) {
        view_box = read_view_box(attribute->value);
        if (!view_box)
            return svg_refusal("Invalid SVG viewBox");
        const double width = (*view_box)[2];
        const double height = (*view_box)[3];
        if (!(width > 0) || !(height > 0) || width > kSvgDimensionLimit ||
            height > kSvgDimensionLimit) {
            return svg_refusal("SVG intrinsic dimensions must be positive and finite");
        }
    }
    std::optional<double> width;
    std::optional<double> height;
    if (const SvgAttribute* attribute = first_attribute(attributes, "width")) {
        auto parsed = parse_svg_dimension(attribute->value);
        if (!parsed)
            return std::unexpected(std::move(parsed.error()));
        width = *parsed;
    }
    if (const SvgAttribute* attribute = first_attribute(attributes, "height")) {
        auto parsed = parse_svg_dimension(attribute->value);
        if (!parsed)
            return std::unexpected(std::move(parsed.error()));
        height = *parsed;
    }
    if (width && height)
        return SvgIntrinsicSize{*width, *height};
    if (!view_box)
        return svg_refusal("SVG icon has no usable intrinsic dimensions");
    const double box_width = (*view_box)[2];
    const double box_height = (*view_box)[3];
    SvgIntrinsicSize size;
    // The missing side follows from the viewBox ratio. With "0 0 48 24", a height of 12 gives a
    // width of 48 * 12 / 24 = 24, and a width of 12 gives a height of 24 * 12 / 48 = 6.
    if (height) {
        size = {box_width * *height / box_height, *height};
    } else if (width) {
        size = {*width, box_height * *width / box_width};
    } else {
        size = {box_width, box_height};
    }
    // A derived side can grow far beyond its inputs: "0 0 1000 1" with a height of 100 gives a
    // width of 100000. Both sides are therefore checked again.
    for (const double value : {size.width, size.height}) {
        auto checked = check_intrinsic_dimension(value);
        if (!checked)
            return std::unexpected(std::move(checked.error()));
    }
    return size;
}

// Advances the state by one token. Tokens must come in document order, and after the first error
// the later ones are ignored, so the reported reason is the earliest.
void scan_svg_token(SvgScanState& state, const SvgToken& token) {
    if (state.error)
        return;
    const auto fail = [&](std::string message) { state.error = std::move(message); };
    switch (token.kind) {
        case SvgTokenKind::Doctype:
        case SvgTokenKind::NullCharacter:
            fail("SVG DTD/null markup is unsupported");
            return;
        case SvgTokenKind::ParseError:
            fail("Invalid SVG markup: " + std::string(token.text));
            return;
        case SvgTokenKind::Comment:
        case SvgTokenKind::EndOfInput:
            return;
        case SvgTokenKind::Characters:
            // Text inside elements is ignored except for styles. It is gathered rather than
            // checked at once because a comment can split it into several tokens; the end tag then
            // checks the joined text, where a "url(" cut in two is whole again.
            if (!state.open_elements.empty()) {
                if (svg_local_name(state.open_elements.back()) == "style")
                    state.style_text.append(token.text);
                return;
            }
            if (!std::all_of(token.text.begin(), token.text.end(), is_xml_white_space))
                fail("Text outside SVG root");
            return;
        case SvgTokenKind::EndTag: {
            // Full names are compared, prefix included, so "<svg:g></g>" is unbalanced. An end tag
            // with nothing open, such as one after the root, fails here too.
            if (state.open_elements.empty() || state.open_elements.back() != token.name) {
                fail("Unbalanced SVG markup");
                return;
            }
            if (svg_local_name(token.name) == "style") {
                if (auto css = check_svg_css(state.style_text); !css) {
                    fail(std::move(css.error()));
                    return;
                }
                // Turning braces into ';' lets the declaration splitter work on whole rules:
                // "svg{width:5px}" becomes "svg;width:5px;". Selectors are not considered, so a
                // width set on any element refuses the icon.
                if (css_declares_size(replace_chars_with(state.style_text, '{', '}', ';'))) {
                    fail("SVG stylesheet sizing requires the generic fallback");
                    return;
                }
                // The next style element must start empty, or this one's text would be checked
                // again with it.
                state.style_text.clear();
            }
            state.open_elements.pop_back();
            if (state.open_elements.empty()) {
                state.root_closed = true;
                state.root.end_begin = token.begin;
                state.root.end_end = token.end;
            }
            return;
        }
        case SvgTokenKind::StartTag:
            break;
    }
    if (state.root_closed) {
        fail("SVG icon must have exactly one root");
        return;
    }
    // The count includes this tag, but the depth is taken before it is pushed, so up to
    // kSvgOpenElementLimit + 1 elements can be open.
    ++state.start_tags;
    if (state.start_tags > kSvgStartTagLimit || state.open_elements.size() > kSvgOpenElementLimit ||
        token.attribute_count > kSvgAttributeLimit) {
        fail("SVG icon exceeds markup limits");
        return;
    }
    if (state.open_elements.empty()) {
        // The root is matched by its full name, so "svg:svg" is refused here although later checks
        // ignore prefixes.
        if (token.name != "svg" || state.root_seen) {
            fail("SVG icon must have exactly one SVG root");
            return;
        }
        auto size = validate_svg_root(token.attributes);
        if (!size) {
            fail(std::move(size.error()));
            return;
        }
        state.intrinsic_size = *size;
        state.root_seen = true;
        state.root.start_begin = token.begin;
        state.root.start_end = token.end;
        state.root.self_closing = token.self_closing;
        state.root.attributes = token.attributes;
    }
    // An XML reader resolving namespaces goes by the local name, so a prefix hides nothing.
    const std::string_view local = svg_local_name(token.name);
    if (is_refused_element(local)) {
        fail("SVG active/unbounded content requires the generic fallback");
        return;
    }
    // Only these two elements may carry data: references; on other elements an href must be a
    // local fragment.
    const bool raster_element = local == "image" || local == "feimage";
    for (const SvgAttribute& attribute : token.attributes) {
        const std::string_view value = trim_xml_white_space(attribute.value);
        if (attribute.name == "href" || attribute.name.ends_with(":href")) {
            if (value.size() >= 2 && value.front() == '#')
                continue;
            if (raster_element && starts_with_ascii_ci(value, "data:")) {
                if (!decode_svg_embedded_raster(value)) {
                    fail("SVG embedded reference must be a supported raster image");
                    return;
                }
                // The stored text is trimmed but the offsets span the whole attribute value, so
                // the range can include white space that the text lacks.
                state.embedded.push_back(
                    {std::string(value), attribute.value_begin, attribute.value_end});
                continue;
            }
            fail("SVG reference must be a local fragment");
            return;
        }
        // A style attribute is checked in full, so an escape or @import refuses it even without a
        // URL. Other attributes, such as fill="url(#g)", are checked only when they contain
        // "url(".
        if (attribute.name == "style" ||
            find_ascii_ci(attribute.value, "url(", 0) != std::string_view::npos) {
            if (auto css = check_svg_css(attribute.value); !css) {
                fail(std::move(css.error()));
                return;
            }
        }
    }
    // A self-closing element is not pushed, since no end tag will pop it. If it is the root, the
    // root closes at once with an empty end-tag range right after the tag.
    if (token.self_closing) {
        if (state.open_elements.empty()) {
            state.root_closed = true;
            state.root.end_begin = state.root.end_end = token.end;
        }
        return;
    }
    state.open_elements.push_back(token.name);
}

// Stops at the first error or at the end of the text. Reaching the end is not enough: empty text
// has no root, and text with elements still open has not closed it, so both are refused as
// incomplete.
Expected<SvgMarkupScan, std::string> scan_svg_markup(std::string_view root_text) {
    SvgScanState state;
    SvgTokenizer tokenizer(root_text);
    while (!state.error) {
        const SvgToken token = tokenizer.next();
        scan_svg_token(state, token);
        if (token.kind == SvgTokenKind::EndOfInput)
            break;
    }
    if (state.error)
        return std::unexpected(std::move(*state.error));
    if (!state.root_seen || !state.root_closed)
        return svg_refusal("Incomplete SVG root");
    return SvgMarkupScan{state.intrinsic_size, std::move(state.embedded), std::move(state.root)};
}

}  // namespace qm
