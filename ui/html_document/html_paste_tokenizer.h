#pragma once
// A streaming HTML5 tokenizer for pasted markup. It reads the text once, left to right, by the
// tokenizer states of HTML5 (data, tags and attributes, comments, doctypes, bogus comments, and
// the RCDATA, raw text, script data and plain text states a start tag can switch to) and hands
// start tags, end tags and decoded text to a sink. There is no tree builder behind it: nothing
// is closed, reordered or inserted, which is what a sanitiser that writes its own balanced
// markup needs.
//
// The input is first made valid UTF-8 (a malformed sequence becomes U+FFFD), a leading
// byte-order mark is dropped and every CR and CR LF pair becomes one LF. Tag and attribute
// names are ASCII-lower-cased; a repeated attribute name keeps its first value; character
// references are decoded in text and attribute values by the HTML5 rules (through gumbo, only
// for text that holds "&"). A NUL character in data text is dropped; elsewhere it becomes
// U+FFFD. Doctypes, comments and parse errors produce nothing; a tag cut off by the end of the
// input is dropped. Every step moves forward, so any input ends in linear time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Where the tokenizer continues after a start tag (the sink chooses).
enum class HtmlTokenizerState : std::uint8_t {
    Data,        // markup as usual
    Rcdata,      // text with character references, up to the element's end tag
    RawText,     // text as it stands, up to the element's end tag
    ScriptData,  // script text with its comment-like escapes, up to the element's end tag
    PlainText,   // text as it stands, to the end of the input
};

struct HtmlTokenAttribute {
    std::string name;   // ASCII-lower-cased
    std::string value;  // decoded; empty when the attribute has none
};

struct HtmlStartTagToken {
    std::string name;                            // ASCII-lower-cased
    std::vector<HtmlTokenAttribute> attributes;  // in source order, first of each name only
    bool self_closing = false;                   // written with "/>"
};

// Receives the tokens in input order.
class HtmlTokenSink {
public:
    virtual ~HtmlTokenSink() = default;
    // Decoded character data; consecutive calls may split one stretch of text.
    virtual void on_text(std::string_view text) = 0;
    // Returns the state the tokenizer continues in after the tag.
    virtual HtmlTokenizerState on_start_tag(const HtmlStartTagToken& tag) = 0;
    virtual void on_end_tag(std::string_view name) = 0;
};

// Tokenizes the whole input in one piece, then signals nothing more: the end of the input ends
// the call.
void tokenize_html(std::string_view input, HtmlTokenSink& sink);

// The text with its character references decoded by the HTML5 rules; `in_attribute` applies the
// attribute-value rule (a named reference without ";" followed by "=" or a letter or digit stays
// as written). The text must not contain "<" or NUL.
std::string decode_html_character_references(std::string_view raw, bool in_attribute);

}  // namespace qm
