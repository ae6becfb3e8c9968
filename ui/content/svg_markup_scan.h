#pragma once
// The markup check of an SVG icon, run on the raw text before any SVG parser sees it: a small
// streaming tokenizer with HTML5 rules (tag and attribute names ASCII-lowercased, character
// references left as text, anything it cannot read reported as a parse error), and the scan
// that accepts only a bounded subset: one svg root with a usable size, at most 8,192 start
// tags nested at most 128 deep with at most 128 attributes each, no DTD, script, use, filter,
// pattern or foreignObject, references only to local fragments or to embedded raster images,
// and CSS that neither sizes the icon nor reaches outside.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"

namespace qm {

inline constexpr std::uint64_t kSvgStartTagLimit = 8'192;
// Elements that may already be open when a start tag comes (so at most 128 nested elements).
inline constexpr std::size_t kSvgOpenElementLimit = 127;
inline constexpr std::size_t kSvgAttributeLimit = 128;
inline constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

enum class SvgTokenKind : std::uint8_t {
    StartTag,
    EndTag,
    Characters,
    Comment,
    Doctype,
    NullCharacter,
    ParseError,
    EndOfInput,
};

// One attribute of a tag: its lower-cased name, its value as written (a view into the text;
// character references not expanded), and byte offsets into the tokenized text of the whole
// attribute and of its value (for an attribute without a value, an empty range after its name).
struct SvgAttribute {
    std::string name;
    std::string_view value;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t value_begin = 0;
    std::size_t value_end = 0;
};

// One token. Tags carry the lower-cased name, the attributes (at most kSvgAttributeLimit + 1
// are kept; `attribute_count` counts them all) and the self-closing flag; characters and
// comments carry their text; a parse error its message. `begin` and `end` are the token's byte
// range in the tokenized text.
struct SvgToken {
    SvgTokenKind kind = SvgTokenKind::EndOfInput;
    std::string name;
    std::vector<SvgAttribute> attributes;
    std::size_t attribute_count = 0;
    bool self_closing = false;
    std::string_view text;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Reads a text as a stream of tokens; after the last one it gives EndOfInput for ever. Parse
// errors come before the token they concern. The text must outlive the tokenizer and its tokens.
class SvgTokenizer {
public:
    explicit SvgTokenizer(std::string_view text);
    SvgToken next();

private:
    void read_data();
    void read_markup();
    void read_tag(bool end_tag);
    void read_comment(std::size_t begin);
    void read_bogus_comment(std::size_t begin, std::size_t content);
    void error(std::string_view message);
    void characters(std::size_t begin, std::size_t end);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::deque<SvgToken> pending_;
};

// The local part of a possibly prefixed name ("svg:use" -> "use"): what an XML reader that
// resolves namespaces, such as the renderer's, goes by.
std::string_view svg_local_name(std::string_view name);

// The decoded bytes of an embedded `data:` raster reference, when it is an inline image of a
// supported raster type that decodes.
std::optional<std::vector<std::uint8_t>> decode_svg_embedded_raster(std::string_view reference);

struct SvgIntrinsicSize {
    double width = 0;
    double height = 0;

    bool operator==(const SvgIntrinsicSize&) const = default;
};

// An embedded raster reference: its trimmed value and the byte range of the attribute value in
// the scanned text.
struct SvgEmbeddedReference {
    std::string text;
    std::size_t value_begin = 0;
    std::size_t value_end = 0;
};

// Where the root's tags are in the scanned text, so that the bounded document can replace them.
struct SvgRootTags {
    std::size_t start_begin = 0;
    std::size_t start_end = 0;
    bool self_closing = false;
    std::vector<SvgAttribute> attributes;
    // The root's end tag (equal to start_end when the root closed itself).
    std::size_t end_begin = 0;
    std::size_t end_end = 0;
};

// The state of one scan.
struct SvgScanState {
    std::vector<std::string> open_elements;
    bool root_seen = false;
    bool root_closed = false;
    std::uint64_t start_tags = 0;
    std::string style_text;
    std::optional<std::string> error;
    SvgIntrinsicSize intrinsic_size;
    std::vector<SvgEmbeddedReference> embedded;
    SvgRootTags root;
};

// What an accepted markup gives the rasteriser.
struct SvgMarkupScan {
    SvgIntrinsicSize intrinsic_size;
    std::vector<SvgEmbeddedReference> embedded;
    SvgRootTags root;
};

// Tokenizes the root text in one piece and scans every token; the first error wins.
Expected<SvgMarkupScan, std::string> scan_svg_markup(std::string_view root_text);
// One token of the scan; ignored once the state holds an error.
void scan_svg_token(SvgScanState& state, const SvgToken& token);
// The intrinsic size that the root's attributes give, or the message.
Expected<SvgIntrinsicSize, std::string> validate_svg_root(std::span<const SvgAttribute> attributes);
// CSS (a stylesheet or one attribute value) that escapes nothing and whose every url() names a
// local fragment; else the message.
Expected<void, std::string> check_svg_css(std::string_view text);
// True when a declaration of the text (split on ";") sets "width" or "height".
bool css_declares_size(std::string_view text);

}  // namespace qm
