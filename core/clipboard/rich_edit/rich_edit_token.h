#pragma once
// The lexical layer of the messengers' rich-edit XML: a tolerant tokenizer that keeps every
// token's exact byte span (nothing is re-serialised), the strict entity decoder and the escapes
// used when values are read or written. Positions are byte offsets into UTF-8 text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum class RichEditTokenKind {
    StartTag,
    EmptyElementTag,
    EndTag,
    Text,
    Cdata,
    Comment,
    ProcessingInstruction,
    Declaration,
    EndOfInput,
    Error,
};

// One attribute of a tag; the value is kept raw (not decoded) as a byte range between quotes.
struct RichEditAttribute {
    std::string name;
    std::size_t value_start = 0;
    std::size_t value_end = 0;
    char quote = '"';

    bool operator==(const RichEditAttribute&) const = default;
};

// A start or empty-element tag. All offsets are positions in the tokenized text.
struct RichEditTag {
    std::string name;
    std::vector<RichEditAttribute> attributes;
    std::size_t start = 0;
    std::size_t end = 0;
    // Position of the "/" of "/>"; present exactly for empty-element tags.
    std::optional<std::size_t> self_closing_slash;

    bool operator==(const RichEditTag&) const = default;
};

// The first fault the tokenizer met: where, and one of its fixed messages.
struct RichEditTokenError {
    std::size_t position = 0;
    std::string message;

    bool operator==(const RichEditTokenError&) const = default;
};

// One token: its kind and byte span [start, end), plus what its kind carries.
struct RichEditToken {
    RichEditTokenKind kind = RichEditTokenKind::EndOfInput;
    std::size_t start = 0;
    std::size_t end = 0;
    std::optional<RichEditTag> tag;           // start and empty-element tags
    std::string end_tag_name;                 // end tags, Unicode white space trimmed
    std::optional<RichEditTokenError> error;  // error tokens
};

// Reads the token at `position` and moves `position` to its end. At the end of the text it
// returns EndOfInput; an Error token leaves `position` where it was.
RichEditToken next_rich_edit_token(std::string_view text, std::size_t& position);

// The first attribute named exactly `name`, if any.
std::optional<RichEditAttribute> find_rich_edit_attribute(const RichEditTag& tag,
                                                          std::string_view name);

// Strict decoding of the five named references and numeric references to XML 1.0 characters;
// none when any reference is malformed or unknown.
std::optional<std::string> decode_xml_entities(std::string_view text);
// A numeric reference body after "#" (base 10) or "#x" (base 16): one optional "+", then at least
// one digit, the value within 32 bits; none otherwise.
std::optional<std::uint32_t> parse_reference_number(std::string_view digits, int base);
// The same on the byte range [start, end) of `text` (none when the range is out of bounds).
std::optional<std::string> decode_rich_edit_attribute_range(std::string_view text,
                                                            std::size_t start, std::size_t end);

// Escapes "&", "<" and ">" for element content.
std::string escape_xml_text(std::string_view text);
// Escapes a value written between `quote` characters (the double quote or the apostrophe).
std::string escape_xml_attribute(std::string_view text, char quote);
// The content escape, or one CDATA section (every "]]>" split across two sections).
std::string escape_xml_text_or_cdata(std::string_view text, bool as_cdata);

// True when every character is one XML 1.0 can carry (and the text is valid UTF-8).
bool is_xml10_text(std::string_view text);

// A deep copy of a tag.
RichEditTag clone_rich_edit_tag(const RichEditTag& tag);

}  // namespace qm
