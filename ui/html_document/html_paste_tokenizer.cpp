// The streaming HTML5 tokenizer for pasted markup (see html_paste_tokenizer.h).

#include "ui/html_document/html_paste_tokenizer.h"

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/util/utf.h"
#include "ui/html_values/html_parser_input.h"

namespace qm {

namespace {

// Splits pasted markup into text, start tags and end tags and passes them to an HtmlTokenSink in
// document order. tokenize_html normalises the input once, and PasteTokenizer then walks it with a
// single position, handling each stretch by the current state. The sink's answer to a start tag is
// the next state, so the sink decides whether what follows is read as markup or as raw content up
// to the matching end tag. Text gathers in pending_text_ and is flushed before the state changes,
// because the state tells whether it still needs decoding. Character references are decoded by
// Gumbo.
constexpr std::string_view kTokenizerReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The white space that separates a tag's name and attributes (CR is gone after preprocessing).
bool is_tokenizer_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == ' ';
}

bool is_tokenizer_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Touches A to Z only; the bytes of a multi-byte UTF-8 character pass unchanged, whatever the
// locale.
char tokenizer_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Valid UTF-8 without a leading byte-order mark, every CR and CR LF as LF.
std::string preprocess_tokenizer_input(std::string_view input) {
    const std::string valid = to_valid_utf8(input);
    std::string_view text = without_utf8_bom(valid);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "a\r\nb\rc" becomes "a\nb\nc": the LF after a CR is skipped, since the CR has already
        // given one.
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// For raw content and attribute values; ordinary data text drops its NULs in data_step instead.
void append_nul_as_replacement(std::string& out, std::string_view raw) {
    for (const char c : raw) {
        if (c == '\0') {
            out.append(kTokenizerReplacement);
        } else {
            out.push_back(c);
        }
    }
}

// Concatenates the character data of the direct children of a parsed fragment's root.
std::string gumbo_fragment_text(const GumboNode* root) {
    std::string out;
    if (root == nullptr || root->type != GUMBO_NODE_ELEMENT) {
        return out;
    }
    const GumboVector& children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        // A reference that decodes to a space makes a whitespace node rather than a text node, so
        // both types are needed.
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
            child->type == GUMBO_NODE_CDATA) {
            out.append(child->v.text.text);
        }
    }
    return out;
}

// Parses markup as the content of a `div` and returns what `read` makes of the fragment's root.
template <typename Read>
std::string with_gumbo_fragment(const std::string& markup, Read read) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // errors are not read; unlimited, each would be recorded
    options.fragment_context = GUMBO_TAG_DIV;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    // `clamped` or `markup` owns the bytes Gumbo parses, and its nodes keep pointers into them, so
    // that string has to outlive the call to `read`.
    const std::optional<std::string> clamped = clamp_numeric_references(markup);
    const std::string& parsed = clamped ? *clamped : markup;
    GumboOutput* output = gumbo_parse_with_options(&options, parsed.data(), parsed.size());
    // `read` is not called then; decode_html_character_references finds no decoded pieces and
    // keeps the text as written.
    if (output == nullptr) {
        return {};
    }
    // `read` has to copy what it wants to keep, since the tree is destroyed before the result is
    // returned.
    std::string result = read(output->root);
    gumbo_destroy_output(&options, output);
    return result;
}

// Decodes text that may hold a literal "<": a reference never reaches across one, so each piece
// between them decodes alone.
std::string decode_text_pieces(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    // "x < y &amp; z" is decoded as "x " and " y &amp; z", with the "<" put back between them,
    // giving "x < y & z".
    while (true) {
        const std::size_t lt = text.find('<', start);
        const std::size_t end = lt == std::string_view::npos ? text.size() : lt;
        out.append(decode_html_character_references(text.substr(start, end - start), false));
        if (lt == std::string_view::npos) {
            return out;
        }
        out.push_back('<');
        start = lt + 1;
    }
}

class PasteTokenizer {
public:
    PasteTokenizer(std::string_view input, HtmlTokenSink& sink) : in_(input), sink_(sink) {}

    void run() {
        // Each step moves pos_ forward, which ends the loop. The state is read anew on each turn,
        // since a start tag may have changed it.
        while (pos_ < in_.size()) {
            switch (state_) {
                case HtmlTokenizerState::Data:
                    data_step();
                    break;
                case HtmlTokenizerState::Rcdata:
                case HtmlTokenizerState::RawText:
                    raw_text_step();
                    break;
                case HtmlTokenizerState::ScriptData:
                    script_data_step();
                    break;
                case HtmlTokenizerState::PlainText:
                    // Plain text has no end tag: the rest of the input is its content.
                    emit_raw_text(in_.substr(pos_), false);
                    pos_ = in_.size();
                    break;
            }
        }
        flush_text();
    }

private:
    // A "\0" from at() can mean the end or a real NUL in the input; where the difference matters,
    // has() tells them apart.
    char at(std::size_t i) const { return i < in_.size() ? in_[i] : '\0'; }
    bool has(std::size_t i) const { return i < in_.size(); }

    // Data state: text up to the next markup, then the markup.
    void data_step() {
        const std::size_t lt = in_.find('<', pos_);
        const std::size_t stop = lt == std::string_view::npos ? in_.size() : lt;
        for (std::size_t i = pos_; i < stop; ++i) {
            if (in_[i] != '\0') {  // a NUL in data is dropped
                pending_text_.push_back(in_[i]);
            }
        }
        pos_ = stop;
        if (lt == std::string_view::npos) {
            return;
        }
        const std::size_t next = lt + 1;
        if (!has(next)) {
            pending_text_.push_back('<');
            pos_ = next;
            return;
        }
        const char c = in_[next];
        if (c == '!') {
            // Flushed first, so the sink gets the text before the markup that follows it.
            flush_text();
            pos_ = markup_declaration(next + 1);
        } else if (c == '/') {
            end_tag_open(next + 1);
        } else if (is_tokenizer_alpha(c)) {
            flush_text();
            pos_ = tag(next, false);
        } else if (c == '?') {
            flush_text();
            pos_ = bogus_comment(next);
        } else {
            // Only the "<" is taken as text and the next character is looked at afresh: "<<b>"
            // gives the text "<" and then the tag b, and "a < b" reaches the sink as one text.
            pending_text_.push_back('<');
            pos_ = next;
        }
    }

    // A "</" at the very end of the input is text and joins what is already pending; in the other
    // cases that text is flushed first. "</3>" is skipped as a bogus comment up to its ">".
    void end_tag_open(std::size_t p) {
        if (!has(p)) {
            pending_text_.append("</");
            pos_ = p;
            return;
        }
        flush_text();
        if (is_tokenizer_alpha(in_[p])) {
            pos_ = tag(p, true);
        } else if (in_[p] == '>') {
            pos_ = p + 1;  // "</>" is nothing
        } else {
            pos_ = bogus_comment(p);
        }
    }

    // After "<!".
    std::size_t markup_declaration(std::size_t p) {
        // `p` is at most in_.size(), because the "!" before it exists, so neither substr nor the
        // subtraction below can go out of range.
        if (in_.substr(p, 2) == "--") {
            return comment(p + 2);
        }
        if (in_.size() - p >= 7) {
            std::string word;
            for (std::size_t i = 0; i < 7; ++i) {
                word.push_back(tokenizer_lower(in_[p + i]));
            }
            if (word == "doctype") {
                // Every doctype state ends at the first ">".
                const std::size_t gt = in_.find('>', p + 7);
                return gt == std::string_view::npos ? in_.size() : gt + 1;
            }
        }
        // "[CDATA[" outside foreign content is a bogus comment as well.
        return bogus_comment(p);
    }

    // Nothing is reported to the sink. Without a ">" the rest of the input is swallowed.
    std::size_t bogus_comment(std::size_t p) const {
        const std::size_t gt = in_.find('>', p);
        return gt == std::string_view::npos ? in_.size() : gt + 1;
    }

    // After "<!--": the end of the comment ("-->", "--!>", or "<!-->" and "<!--->" at once).
    std::size_t comment(std::size_t p) const {
        if (at(p) == '>' && has(p)) {
            return p + 1;
        }
        // How much of a closing sequence has just been read: nothing, "-", "--" or "--!".
        enum class Step { Text, EndDash, End, EndBang };
        Step step = Step::Text;
        std::size_t i = p;
        if (at(p) == '-' && has(p)) {
            if (!has(p + 1)) {
                return in_.size();
            }
            if (in_[p + 1] == '>') {
                return p + 2;
            }
            // The two dashes here already count as a closing pair, so "<!---->" is an empty
            // comment.
            if (in_[p + 1] == '-') {
                step = Step::End;
                i = p + 2;
            } else {
                i = p + 1;
            }
        }
        while (i < in_.size()) {
            const char c = in_[i];
            switch (step) {
                case Step::Text:
                    if (c == '-') {
                        step = Step::EndDash;
                    }
                    ++i;
                    break;
                case Step::EndDash:
                    if (c == '-') {
                        step = Step::End;
                        ++i;
                    } else {
                        // The character is not consumed but read again as Text, which always
                        // advances, so no character is looked at more than twice.
                        step = Step::Text;
                    }
                    break;
                case Step::End:
                    if (c == '>') {
                        return i + 1;
                    }
                    if (c == '!') {
                        step = Step::EndBang;
                        ++i;
                    } else if (c == '-') {
                        // Further dashes keep the state, so "--->" ends the comment as well.
                        ++i;
                    } else {
                        step = Step::Text;
                    }
                    break;
                case Step::EndBang:
                    if (c == '>') {
                        return i + 1;
                    }
                    // The dash counts as the first of a new pair, so "--!-->" still closes.
                    if (c == '-') {
                        step = Step::EndDash;
                        ++i;
                    } else {
                        step = Step::Text;
                    }
                    break;
            }
        }
        return in_.size();
    }

    // A tag whose name starts at `p`; returns the position after it. A tag cut off by the end of
    // the input is dropped.
    std::size_t tag(std::size_t p, bool is_end) {
        // Serves end tags too: their attributes are read in the same way, so that a ">" in a
        // quoted value does not end the tag, and emit_tag then ignores them.
        HtmlStartTagToken token;
        std::size_t i = p;
        while (i < in_.size() && !is_tokenizer_space(in_[i]) && in_[i] != '/' && in_[i] != '>') {
            append_name_char(token.name, in_[i]);
            ++i;
        }
        while (true) {
            // Before an attribute name.
            while (i < in_.size() && is_tokenizer_space(in_[i])) {
                ++i;
            }
            if (i >= in_.size()) {
                return in_.size();
            }
            // A slash counts only directly before ">": "<br / >" is not self-closing, and in
            // "<a/b>" the slash just separates the attribute b.
            if (in_[i] == '/') {
                // Self-closing start tag state.
                ++i;
                if (i >= in_.size()) {
                    return in_.size();
                }
                if (in_[i] == '>') {
                    token.self_closing = true;
                    emit_tag(token, is_end);
                    return i + 1;
                }
                continue;
            }
            if (in_[i] == '>') {
                emit_tag(token, is_end);
                return i + 1;
            }
            // Attribute name; a leading "=" belongs to it.
            HtmlTokenAttribute attribute;
            // Taken without a further test, so each turn that reads an attribute consumes at least
            // one character.
            append_name_char(attribute.name, in_[i]);
            ++i;
            while (i < in_.size() && !is_tokenizer_space(in_[i]) && in_[i] != '/' &&
                   in_[i] != '>' && in_[i] != '=') {
                append_name_char(attribute.name, in_[i]);
                ++i;
            }
            // After the attribute name.
            while (i < in_.size() && is_tokenizer_space(in_[i])) {
                ++i;
            }
            if (i >= in_.size()) {
                return in_.size();
            }
            // No "=" follows, so the attribute has an empty value, as b does in "<a b c=1>".
            if (in_[i] != '=') {
                add_attribute(token, std::move(attribute));
                continue;  // "/", ">" or the next attribute's name
            }
            ++i;
            // Before the attribute value.
            while (i < in_.size() && is_tokenizer_space(in_[i])) {
                ++i;
            }
            if (i >= in_.size()) {
                return in_.size();
            }
            const char quote = in_[i];
            if (quote == '"' || quote == '\'') {
                // Searching for the quote lets a value hold ">" and white space. Without a closing
                // quote the tag never ends and is dropped.
                const std::size_t close = in_.find(quote, i + 1);
                if (close == std::string_view::npos) {
                    return in_.size();
                }
                attribute.value = attribute_value(in_.substr(i + 1, close - i - 1));
                add_attribute(token, std::move(attribute));
                i = close + 1;
                // After a quoted value: anything but white space, "/" and ">" starts the next
                // attribute at once (a parse error), which the loop above does as well.
                continue;
            }
            // "<a href=>" gives href an empty value and ends the tag.
            if (quote == '>') {
                add_attribute(token, std::move(attribute));
                emit_tag(token, is_end);
                return i + 1;
            }
            const std::size_t start = i;
            // A "/" does not end an unquoted value: "<a href=x/>" has the value "x/" and is not
            // self-closing.
            while (i < in_.size() && !is_tokenizer_space(in_[i]) && in_[i] != '>') {
                ++i;
            }
            if (i >= in_.size()) {
                return in_.size();
            }
            attribute.value = attribute_value(in_.substr(start, i - start));
            add_attribute(token, std::move(attribute));
        }
    }

    static void append_name_char(std::string& name, char c) {
        if (c == '\0') {
            name.append(kTokenizerReplacement);
        } else {
            name.push_back(tokenizer_lower(c));
        }
    }

    static std::string attribute_value(std::string_view raw) {
        std::string value;
        append_nul_as_replacement(value, raw);
        if (value.find('&') == std::string::npos) {
            return value;
        }
        return decode_html_character_references(value, true);
    }

    static void add_attribute(HtmlStartTagToken& token, HtmlTokenAttribute attribute) {
        for (const HtmlTokenAttribute& existing : token.attributes) {
            if (existing.name == attribute.name) {
                return;  // a repeated name keeps its first value
            }
        }
        token.attributes.push_back(std::move(attribute));
    }

    void emit_tag(const HtmlStartTagToken& token, bool is_end) {
        if (is_end) {
            sink_.on_end_tag(token.name);
            return;
        }
        // Remembered because raw text, RCDATA and script data end only at an end tag of this name.
        // An end tag leaves state_ alone, so finish_raw_content sets Data itself.
        last_start_tag_ = token.name;
        state_ = sink_.on_start_tag(token);
    }

    // True when an end tag for the element that switched the state starts at `i` (its "<"):
    // "</", the name in any ASCII case, then white space, "/" or ">".
    bool appropriate_end_tag_at(std::size_t i) const {
        if (last_start_tag_.empty() || at(i) != '<' || at(i + 1) != '/') {
            return false;
        }
        const std::size_t name = i + 2;
        // One character has to follow the name, so "</script" at the end of the input is content.
        // The subtraction cannot wrap, since a "/" was found at i + 1.
        if (in_.size() - name <= last_start_tag_.size()) {
            return false;
        }
        for (std::size_t k = 0; k < last_start_tag_.size(); ++k) {
            const char c = in_[name + k];
            if (!is_tokenizer_alpha(c) || tokenizer_lower(c) != last_start_tag_[k]) {
                return false;
            }
        }
        // Rejects a longer name: "</titles>" does not close "title".
        const char after = in_[name + last_start_tag_.size()];
        return is_tokenizer_space(after) || after == '/' || after == '>';
    }

    // Ends raw content at the appropriate end tag (read as a tag) or at the end of the input.
    void finish_raw_content(std::size_t end_tag, bool decode) {
        emit_raw_text(in_.substr(pos_, end_tag - pos_), decode);
        // state_ stays as it is here, so the last flush in run() passes the text on without
        // decoding it a second time.
        if (end_tag >= in_.size()) {
            pos_ = in_.size();
            return;
        }
        // Has to run before state_ becomes Data, or flush_text would decode text that is already
        // decoded: the title "&amp;lt;" gives "&lt;" and would turn into "<".
        flush_text();
        state_ = HtmlTokenizerState::Data;
        pos_ = tag(end_tag + 2, true);
    }

    void raw_text_step() {
        const bool decode = state_ == HtmlTokenizerState::Rcdata;
        std::size_t i = in_.find('<', pos_);
        // A "<" that opens no matching end tag is content: "a<b>c" in a title is passed on as it
        // stands.
        while (i != std::string_view::npos && !appropriate_end_tag_at(i)) {
            i = in_.find('<', i + 1);
        }
        finish_raw_content(i == std::string_view::npos ? in_.size() : i, decode);
    }

    // Script data with its escaped ("<!--") and double-escaped ("<script" inside the escape)
    // stretches, in which the end tag does not end the script.
    void script_data_step() {
        enum class Script {
            Plain,
            Escaped,
            EscapedDash,
            EscapedDashDash,
            Double,
            DoubleDash,
            DoubleDashDash
        };
        Script s = Script::Plain;
        // pos_ stays at the start of the script while `i` moves on; finish_raw_content takes the
        // text between them.
        std::size_t i = pos_;
        // Reads the letters from `from` and leaves `after` on the first non-letter. At most seven
        // letters are stored, enough to tell "script" from a longer name. The first result says
        // whether a character that can end a tag name follows.
        const auto alpha_run_is_script = [&](std::size_t from, std::size_t& after) {
            std::string run;
            after = from;
            while (after < in_.size() && is_tokenizer_alpha(in_[after])) {
                if (run.size() <= 6) {
                    run.push_back(tokenizer_lower(in_[after]));
                }
                ++after;
            }
            const char c = at(after);
            const bool ends = has(after) && (is_tokenizer_space(c) || c == '/' || c == '>');
            return std::pair{ends, run == "script"};
        };
        while (i < in_.size()) {
            const char c = in_[i];
            switch (s) {
                case Script::Plain:
                    if (c == '<') {
                        if (appropriate_end_tag_at(i)) {
                            finish_raw_content(i, false);
                            return;
                        }
                        if (in_.substr(i + 1, 3) == "!--") {
                            // The opening's own two dashes count towards a closing "-->", so
                            // "<!-->" returns to Plain at once.
                            s = Script::EscapedDashDash;
                            i += 4;
                            continue;
                        }
                    }
                    ++i;
                    break;
                case Script::Escaped:
                case Script::EscapedDash:
                case Script::EscapedDashDash:
                    if (c == '-') {
                        s = s == Script::Escaped ? Script::EscapedDash : Script::EscapedDashDash;
                        ++i;
                    } else if (c == '<') {
                        // Within a single escape the script's own end tag still ends it; only the
                        // double states pass over it.
                        if (appropriate_end_tag_at(i)) {
                            finish_raw_content(i, false);
                            return;
                        }
                        s = Script::Escaped;
                        std::size_t after = 0;
                        if (is_tokenizer_alpha(at(i + 1))) {
                            const auto [ends, is_script] = alpha_run_is_script(i + 1, after);
                            if (ends && is_script) {
                                s = Script::Double;
                            }
                            i = after;
                        } else {
                            ++i;
                        }
                    } else if (c == '>' && s == Script::EscapedDashDash) {
                        s = Script::Plain;
                        ++i;
                    } else {
                        s = Script::Escaped;
                        ++i;
                    }
                    break;
                case Script::Double:
                case Script::DoubleDash:
                case Script::DoubleDashDash:
                    if (c == '-') {
                        s = s == Script::Double ? Script::DoubleDash : Script::DoubleDashDash;
                        ++i;
                    } else if (c == '<') {
                        // An inner "</script>" leads back to Escaped, not to Plain. In
                        // "<!--<script></script>--></script>" the first end tag closes the inner
                        // one, "-->" leaves the escape and the last end tag ends the script.
                        s = Script::Double;
                        if (at(i + 1) == '/') {
                            std::size_t after = 0;
                            const auto [ends, is_script] = alpha_run_is_script(i + 2, after);
                            if (ends && is_script) {
                                s = Script::Escaped;
                            }
                            i = after;
                        } else {
                            ++i;
                        }
                    } else if (c == '>' && s == Script::DoubleDashDash) {
                        s = Script::Plain;
                        ++i;
                    } else {
                        s = Script::Double;
                        ++i;
                    }
                    break;
            }
        }
        finish_raw_content(in_.size(), false);
    }

    // Text of a non-data state: NUL as U+FFFD, references decoded in RCDATA.
    void emit_raw_text(std::string_view raw, bool decode) {
        std::string text;
        append_nul_as_replacement(text, raw);
        if (!decode || text.find('&') == std::string::npos) {
            pending_text_.append(text);
            return;
        }
        // pending_text_ receives decoded text here, whereas data_step adds it raw; flush_text
        // tells the two apart by state_.
        pending_text_.append(decode_text_pieces(text));
    }

    // Sends nothing when no text is pending. The view handed over is good only during the call,
    // since the text behind it is cleared or destroyed afterwards, so a sink that keeps it has to
    // copy.
    void flush_text() {
        if (pending_text_.empty()) {
            return;
        }
        if (state_ == HtmlTokenizerState::Data && pending_text_.find('&') != std::string::npos) {
            sink_.on_text(decode_text_pieces(pending_text_));
        } else {
            sink_.on_text(pending_text_);
        }
        pending_text_.clear();
    }

    // Views the string that tokenize_html owns for the length of the run.
    std::string_view in_;
    HtmlTokenSink& sink_;
    std::size_t pos_ = 0;
    HtmlTokenizerState state_ = HtmlTokenizerState::Data;
    std::string last_start_tag_;
    // Data text waiting for the next markup (raw, references not yet decoded), or decoded text
    // of the other states.
    std::string pending_text_;
};

}  // namespace

std::string decode_html_character_references(std::string_view raw, bool in_attribute) {
    if (raw.find('&') == std::string_view::npos) {
        return std::string(raw);
    }
    // Only the references go to the parser, each in an element of its own and all in one parse:
    // the parser would also replace control characters of the text around them, which the
    // tokenizer passes as they are wherever a text holds no reference. A reference reaches over
    // letters, digits, "#" and one ";"; in an attribute the "=" after it goes along, since it
    // keeps a named reference without ";" as written.
    struct Piece {
        // Offsets into `raw`, end exclusive.
        std::size_t start = 0;
        std::size_t end = 0;
    };
    std::vector<Piece> pieces;
    std::string markup;
    // The body sets `at` to the end of the piece, so the next search starts behind it. "&&amp;"
    // gives two pieces, "&" and "&amp;".
    for (std::size_t at = raw.find('&'); at != std::string_view::npos; at = raw.find('&', at)) {
        std::size_t end = at + 1;
        while (end < raw.size() && (is_tokenizer_alpha(raw[end]) ||
                                    (raw[end] >= '0' && raw[end] <= '9') || raw[end] == '#')) {
            ++end;
        }
        if (end < raw.size() && (raw[end] == ';' || (in_attribute && raw[end] == '='))) {
            ++end;
        }
        // A piece holds only "&", letters, digits, "#", ";" and "=", so it cannot close the quotes
        // or the element it is put into.
        const std::string_view piece = raw.substr(at, end - at);
        if (in_attribute) {
            // No end tag is needed: a new "a" start tag closes the open one, so the elements end
            // up side by side under the root.
            markup.append("<a title=\"").append(piece).append("\">");
        } else {
            markup.append("<span>").append(piece).append("</span>");
        }
        pieces.push_back({at, end});
        at = end;
    }
    std::vector<std::string> decoded;
    with_gumbo_fragment(markup, [&](const GumboNode* root) -> std::string {
        if (root == nullptr || root->type != GUMBO_NODE_ELEMENT) {
            return {};
        }
        const GumboVector& children = root->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (child->type != GUMBO_NODE_ELEMENT) {
                continue;
            }
            if (in_attribute) {
                const GumboAttribute* title =
                    gumbo_get_attribute(&child->v.element.attributes, "title");
                // An entry is added even without a title, so that the indices keep matching
                // `pieces`.
                decoded.emplace_back(title != nullptr ? title->value : "");
            } else {
                decoded.push_back(gumbo_fragment_text(child));
            }
        }
        return {};
    });
    std::string out;
    out.reserve(raw.size());
    std::size_t copied = 0;
    // Copies the text between pieces as it is and puts the decoded form in place of each piece:
    // "a&lt;b" has one piece at 1..5 and gives "a", "<" and "b".
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        out.append(raw.substr(copied, pieces[i].start - copied));
        // One element per piece; were it ever otherwise, the piece stays as written.
        out.append(decoded.size() == pieces.size()
                       ? std::string_view(decoded[i])
                       : raw.substr(pieces[i].start, pieces[i].end - pieces[i].start));
        copied = pieces[i].end;
    }
    out.append(raw.substr(copied));
    return out;
}

void tokenize_html(std::string_view input, HtmlTokenSink& sink) {
    const std::string text = preprocess_tokenizer_input(input);
    PasteTokenizer(text, sink).run();
}

}  // namespace qm
