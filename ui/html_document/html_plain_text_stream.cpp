#include "ui/html_document/html_plain_text_stream.h"

#include <gumbo.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/text.h"
#include "ui/html_document/html_plain_text_lines.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

// Well below the depth and attribute counts at which the tree's path changes the markup first.
constexpr std::size_t kStreamMaxDepth = 200;
constexpr std::size_t kStreamMaxAttributes = 100;
// Fewer formatting elements open at once than the tree's path keeps active.
constexpr std::size_t kStreamMaxFormatting = 10;
// The longest numeric character reference read; longer ones go through the tree.
constexpr std::size_t kStreamMaxReferenceDigits = 7;

bool stream_name_in(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The white space of HTML markup.
bool stream_is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool stream_starts_markup(char c) {
    return is_ascii_letter(static_cast<unsigned char>(c)) || c == '/' || c == '!' || c == '?';
}

bool stream_is_cell(std::string_view name) {
    return name == "td" || name == "th";
}

bool stream_is_heading(std::string_view name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

bool stream_is_table_context(std::string_view name) {
    return stream_name_in(name, {"table", "tbody", "thead", "tfoot", "tr"});
}

bool stream_is_formatting(std::string_view name) {
    return stream_name_in(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small",
                                 "strike", "strong", "tt", "u"});
}

// Start tags that close an open paragraph first (a table does so in a document with a doctype,
// and stays inside it without one, so the pass takes it only with no paragraph open either way).
bool stream_closes_paragraph(std::string_view name) {
    return stream_is_heading(name) ||
           stream_name_in(name,
                          {"address", "article", "aside",  "blockquote", "center",   "details",
                           "dialog",  "dir",     "div",    "dl",         "fieldset", "figcaption",
                           "figure",  "footer",  "header", "hgroup",     "main",     "menu",
                           "nav",     "ol",      "p",      "section",    "summary",  "ul",
                           "li",      "dd",      "dt",     "table",      "hr"});
}

// Elements that end the search of a list item start for an open item to close; every one of
// them is in the tree builder's special category.
bool stream_is_special(std::string_view name) {
    return stream_is_heading(name) ||
           stream_name_in(
               name,
               {"address", "article", "aside",  "blockquote", "body",    "center",   "dd",
                "details", "dir",     "div",    "dl",         "dt",      "fieldset", "figcaption",
                "figure",  "footer",  "header", "hgroup",     "li",      "main",     "menu",
                "nav",     "ol",      "p",      "section",    "summary", "table",    "tbody",
                "td",      "tfoot",   "th",     "thead",      "tr",      "ul"});
}

// Elements with no special rule in the body: the tree builder opens them where they stand.
bool stream_is_ordinary(std::string_view name) {
    if (stream_name_in(name, {"span", "sub", "sup",  "mark", "abbr",  "acronym", "cite",
                              "q",    "kbd", "samp", "var",  "del",   "ins",     "dfn",
                              "time", "bdi", "bdo",  "data", "label", "map"})) {
        return true;
    }
    // A name the tree builder does not know (a writer's own, such as o:p) is an ordinary element.
    return gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size())) == GUMBO_TAG_UNKNOWN;
}

void stream_append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// A code point the tree builder takes as it is, without a parse error's replacement: no control
// character but tab, line feed, form feed and carriage return, no surrogate, no noncharacter.
bool stream_code_point_plain(char32_t code_point) {
    if (code_point < 0x20) {
        return code_point == '\t' || code_point == '\n' || code_point == '\f' || code_point == '\r';
    }
    if (code_point >= 0x7F && code_point <= 0x9F) {
        return false;
    }
    if (code_point >= 0xD800 && code_point <= 0xDFFF) {
        return false;
    }
    if ((code_point >= 0xFDD0 && code_point <= 0xFDEF) || (code_point & 0xFFFE) == 0xFFFE) {
        return false;
    }
    return code_point <= 0x10FFFF;
}

// True when the markup is valid UTF-8 of plain code points, with no byte-order mark first.
bool stream_characters_plain(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            if ((lead < 0x20 || lead == 0x7F) && !stream_code_point_plain(lead)) {
                return false;
            }
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code_point = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code_point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code_point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code_point = lead & 0x07;
        } else {
            return false;
        }
        if (size - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return false;
            }
            code_point = (code_point << 6) | (bytes[i + k] & 0x3F);
        }
        if ((length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000) ||
            !stream_code_point_plain(code_point) || (code_point == 0xFEFF && i == 0)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Appends `raw` with its character references read. Only the references every writer uses are
// read (&amp; &lt; &gt; &quot; &apos; &nbsp; and numeric ones of plain code points, each with
// its semicolon); false for any other, whose reading depends on the tree builder's table of
// names. A "&" that starts no reference is itself.
bool stream_append_referenced(std::string& out, std::string_view raw) {
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t amp = raw.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(pos));
            return true;
        }
        out.append(raw.substr(pos, amp - pos));
        pos = amp + 1;
        if (pos == raw.size()) {
            out += '&';
            return true;
        }
        const char next = raw[pos];
        if (next != '#' && !is_ascii_letter(static_cast<unsigned char>(next)) &&
            !is_ascii_digit(static_cast<unsigned char>(next))) {
            out += '&';
            continue;
        }
        const std::size_t semicolon = raw.find(';', pos);
        if (semicolon == std::string_view::npos) {
            return false;
        }
        const std::string_view body = raw.substr(pos, semicolon - pos);
        pos = semicolon + 1;
        if (body == "amp") {
            out += '&';
        } else if (body == "lt") {
            out += '<';
        } else if (body == "gt") {
            out += '>';
        } else if (body == "quot") {
            out += '"';
        } else if (body == "apos") {
            out += '\'';
        } else if (body == "nbsp") {
            out += "\xC2\xA0";
        } else if (body.size() >= 2 && body[0] == '#') {
            const bool hex = body[1] == 'x' || body[1] == 'X';
            const std::string_view digits = body.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > kStreamMaxReferenceDigits) {
                return false;
            }
            char32_t code_point = 0;
            for (const char d : digits) {
                unsigned value = 0;
                if (d >= '0' && d <= '9') {
                    value = static_cast<unsigned>(d - '0');
                } else if (hex && d >= 'a' && d <= 'f') {
                    value = static_cast<unsigned>(d - 'a' + 10);
                } else if (hex && d >= 'A' && d <= 'F') {
                    value = static_cast<unsigned>(d - 'A' + 10);
                } else {
                    return false;
                }
                code_point = code_point * (hex ? 16 : 10) + value;
            }
            if (code_point < 0x20 || !stream_code_point_plain(code_point)) {
                return false;
            }
            stream_append_utf8(out, code_point);
        } else {
            return false;
        }
    }
    return true;
}

// An element open in the body, as the walk over the tree keeps it.
struct StreamFrame {
    std::string name;
    // Ends its line when it closes.
    bool block = false;
    // The nearest element child so far is a table cell: a cell after it starts with a tab.
    bool previous_is_cell = false;
    // A table body the tree builder adds around rows written straight into a table.
    bool implicit = false;
};

class PlainStream {
public:
    explicit PlainStream(std::string_view markup) : in_(markup) {}

    // False when the markup is outside what the pass models.
    bool run();
    std::string take_output() { return std::move(output_); }

private:
    enum class Phase { BeforeBody, InBody, AfterBody };

    bool markup();
    bool character_data();
    bool comment();
    bool read_tag(bool& self_closing, std::string* alt, bool& has_alt);
    bool read_name(std::string& name);
    bool skip_raw_text(std::string_view name);
    bool start_tag(const std::string& name, bool has_alt, const std::string& alt);
    bool body_start_tag(const std::string& name, bool has_alt, const std::string& alt);
    bool end_tag(const std::string& name);
    void begin_body();
    void flush_text();
    void element_child(std::string_view name);
    bool push(const std::string& name, bool implicit);
    void pop();
    bool paragraph_in_button_scope() const;
    bool open_item_to_close(std::initializer_list<std::string_view> items) const;
    bool open_since_cell(std::string_view name) const;

    std::string_view in_;
    std::size_t pos_ = 0;
    std::string output_;
    // The character data read since the last markup in the body.
    std::string text_;
    std::vector<StreamFrame> frames_;
    Phase phase_ = Phase::BeforeBody;
    // Something but a doctype, a comment or white space was read.
    bool seen_content_ = false;
    bool seen_head_ = false;
    bool head_open_ = false;
    std::size_t formatting_ = 0;
};

bool PlainStream::run() {
    if (!stream_characters_plain(in_)) {
        return false;
    }
    output_.reserve(in_.size() / 2);
    while (pos_ < in_.size()) {
        const bool is_markup =
            in_[pos_] == '<' && pos_ + 1 < in_.size() && stream_starts_markup(in_[pos_ + 1]);
        if (!(is_markup ? markup() : character_data())) {
            return false;
        }
    }
    flush_text();
    return true;
}

void PlainStream::flush_text() {
    if (!text_.empty()) {
        plain_text_append(output_, text_, false);
        text_.clear();
    }
}

bool PlainStream::character_data() {
    std::size_t end = pos_;
    while (true) {
        end = in_.find('<', end);
        if (end == std::string_view::npos) {
            end = in_.size();
            break;
        }
        if (end + 1 < in_.size() && stream_starts_markup(in_[end + 1])) {
            break;
        }
        ++end;
    }
    std::string_view raw = in_.substr(pos_, end - pos_);
    pos_ = end;
    const bool all_space = std::all_of(raw.begin(), raw.end(), stream_is_space);
    switch (phase_) {
        case Phase::AfterBody:
            // White space after the body adds only white space at the text's end.
            return all_space;
        case Phase::BeforeBody: {
            // White space before the body goes to the head or the root; the first other
            // character starts the body.
            while (!raw.empty() && stream_is_space(raw.front())) {
                raw.remove_prefix(1);
            }
            if (raw.empty()) {
                return true;
            }
            if (raw.front() == '&') {
                return false;  // a reference to white space would stay out of the body
            }
            seen_content_ = true;
            begin_body();
            return stream_append_referenced(text_, raw);
        }
        case Phase::InBody:
            break;
    }
    if (stream_is_table_context(frames_.back().name)) {
        // Other characters in a table are moved out in front of it.
        if (!all_space) {
            return false;
        }
        text_.append(raw);
        return true;
    }
    return stream_append_referenced(text_, raw);
}

bool PlainStream::comment() {
    // "<!--" read; "<!-->" and "<!--->" end at once and "--!>" ends a comment too.
    const std::size_t body = pos_ + 4;
    if (in_.compare(body, 1, ">") == 0 || in_.compare(body, 2, "->") == 0) {
        return false;
    }
    const std::size_t end = in_.find("-->", body);
    if (end == std::string_view::npos) {
        return false;
    }
    const std::size_t bang = in_.find("--!>", body);
    if (bang != std::string_view::npos && bang < end) {
        return false;
    }
    if (phase_ == Phase::InBody) {
        flush_text();  // the comment parts the text on either side
    }
    pos_ = end + 3;
    return true;
}

bool PlainStream::read_name(std::string& name) {
    const std::size_t begin = pos_;
    while (pos_ < in_.size() && !stream_is_space(in_[pos_]) && in_[pos_] != '/' &&
           in_[pos_] != '>') {
        ++pos_;
    }
    name = ascii_lower(in_.substr(begin, pos_ - begin));
    return pos_ < in_.size();
}

// Reads a tag's attributes through its ">", keeping the first alt. False at the markup's end
// within the tag (the tree builder drops such a tag) and for very many attributes.
bool PlainStream::read_tag(bool& self_closing, std::string* alt, bool& has_alt) {
    std::size_t attributes = 0;
    while (true) {
        while (pos_ < in_.size() && stream_is_space(in_[pos_])) {
            ++pos_;
        }
        if (pos_ >= in_.size()) {
            return false;
        }
        if (in_[pos_] == '>') {
            ++pos_;
            return true;
        }
        if (in_[pos_] == '/') {
            ++pos_;
            if (pos_ < in_.size() && in_[pos_] == '>') {
                self_closing = true;
                ++pos_;
                return true;
            }
            continue;
        }
        // The name's first character may be "=".
        const std::size_t name_begin = pos_++;
        while (pos_ < in_.size() && !stream_is_space(in_[pos_]) && in_[pos_] != '/' &&
               in_[pos_] != '>' && in_[pos_] != '=') {
            ++pos_;
        }
        const std::string_view attribute_name = in_.substr(name_begin, pos_ - name_begin);
        if (++attributes > kStreamMaxAttributes) {
            return false;
        }
        while (pos_ < in_.size() && stream_is_space(in_[pos_])) {
            ++pos_;
        }
        std::string_view value;
        if (pos_ < in_.size() && in_[pos_] == '=') {
            ++pos_;
            while (pos_ < in_.size() && stream_is_space(in_[pos_])) {
                ++pos_;
            }
            if (pos_ >= in_.size()) {
                return false;
            }
            const char quote = in_[pos_];
            if (quote == '"' || quote == '\'') {
                const std::size_t end = in_.find(quote, pos_ + 1);
                if (end == std::string_view::npos) {
                    return false;
                }
                value = in_.substr(pos_ + 1, end - pos_ - 1);
                pos_ = end + 1;
            } else if (quote != '>') {
                const std::size_t begin = pos_;
                while (pos_ < in_.size() && !stream_is_space(in_[pos_]) && in_[pos_] != '>') {
                    ++pos_;
                }
                value = in_.substr(begin, pos_ - begin);
            }
        }
        if (alt != nullptr && !has_alt && equals_ascii_ci(attribute_name, "alt")) {
            has_alt = true;
            if (!stream_append_referenced(*alt, value)) {
                return false;
            }
        }
    }
}

// Skips the text of a raw text or RCDATA element through its end tag.
bool PlainStream::skip_raw_text(std::string_view name) {
    std::size_t search = pos_;
    while (true) {
        const std::size_t open = in_.find("</", search);
        if (open == std::string_view::npos) {
            return false;
        }
        const std::size_t after = open + 2 + name.size();
        if (after < in_.size() && equals_ascii_ci(in_.substr(open + 2, name.size()), name) &&
            (stream_is_space(in_[after]) || in_[after] == '/' || in_[after] == '>')) {
            pos_ = open + 2;
            std::string end_name;
            if (!read_name(end_name)) {
                return false;
            }
            bool self_closing = false;
            bool has_alt = false;
            return read_tag(self_closing, nullptr, has_alt);
        }
        search = open + 2;
    }
}

bool PlainStream::markup() {
    const char next = in_[pos_ + 1];
    if (next == '!') {
        if (in_.compare(pos_, 4, "<!--") == 0) {
            return comment();
        }
        if (phase_ == Phase::BeforeBody && !seen_content_ && !seen_head_ &&
            starts_with_ascii_ci(in_.substr(pos_), "<!doctype")) {
            const std::size_t end = in_.find('>', pos_);
            if (end == std::string_view::npos) {
                return false;
            }
            pos_ = end + 1;
            return true;
        }
        return false;
    }
    if (next == '?') {
        return false;
    }
    if (next == '/') {
        pos_ += 2;
        if (pos_ >= in_.size() || !is_ascii_letter(static_cast<unsigned char>(in_[pos_]))) {
            return false;
        }
        std::string name;
        bool self_closing = false;
        bool has_alt = false;
        if (!read_name(name) || !read_tag(self_closing, nullptr, has_alt)) {
            return false;
        }
        return end_tag(name);
    }
    ++pos_;
    std::string name;
    std::string alt;
    bool self_closing = false;
    bool has_alt = false;
    if (!read_name(name)) {
        return false;
    }
    const bool wants_alt = name == "img" || name == "area";
    if (!read_tag(self_closing, wants_alt ? &alt : nullptr, has_alt)) {
        return false;
    }
    // A self-closing mark on an element that is not void opens it all the same.
    return start_tag(name, has_alt, alt);
}

void PlainStream::begin_body() {
    phase_ = Phase::InBody;
    head_open_ = false;
    frames_.push_back(StreamFrame{"body", false, false, false});
}

bool PlainStream::start_tag(const std::string& name, bool has_alt, const std::string& alt) {
    if (phase_ == Phase::AfterBody) {
        return false;
    }
    if (phase_ == Phase::BeforeBody) {
        if (name == "html") {
            const bool first = !seen_content_ && !seen_head_;
            seen_content_ = true;
            return first;
        }
        seen_content_ = true;
        if (name == "head") {
            if (seen_head_) {
                return false;
            }
            seen_head_ = head_open_ = true;
            return true;
        }
        seen_head_ = true;  // a head element opens the head if no tag did
        if (stream_name_in(name, {"meta", "link", "base"})) {
            return true;
        }
        if (name == "title" || name == "style") {
            return skip_raw_text(name);
        }
        if (name == "body") {
            begin_body();
            return true;
        }
        if (stream_name_in(name, {"script", "noscript", "template", "frameset", "frame", "basefont",
                                  "bgsound", "noframes"})) {
            return false;
        }
        begin_body();
    }
    if (stream_name_in(name, {"html", "head", "body", "frameset", "frame"})) {
        return false;
    }
    return body_start_tag(name, has_alt, alt);
}

void PlainStream::element_child(std::string_view name) {
    StreamFrame& parent = frames_.back();
    const bool cell = stream_is_cell(name);
    if (cell && parent.previous_is_cell) {
        output_ += '\t';
    }
    parent.previous_is_cell = cell;
}

bool PlainStream::push(const std::string& name, bool implicit) {
    if (frames_.size() >= kStreamMaxDepth) {
        return false;
    }
    element_child(name);
    if (stream_is_formatting(name)) {
        ++formatting_;
    }
    const bool cell = stream_is_cell(name);
    frames_.push_back(StreamFrame{name, is_html_block_element(name) && !cell, false, implicit});
    return true;
}

void PlainStream::pop() {
    const StreamFrame& frame = frames_.back();
    if (frame.block && !plain_text_ends_line(output_)) {
        output_ += '\n';
    }
    if (stream_is_formatting(frame.name)) {
        --formatting_;
    }
    frames_.pop_back();
}

bool PlainStream::paragraph_in_button_scope() const {
    for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
        if (frame->name == "p") {
            return true;
        }
        if (stream_name_in(frame->name, {"table", "td", "th"})) {
            return false;
        }
    }
    return false;
}

// True when a list item start would close an open item first: one of `items` is open above the
// nearest special element other than address, div and p.
bool PlainStream::open_item_to_close(std::initializer_list<std::string_view> items) const {
    for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
        if (stream_name_in(frame->name, items)) {
            return true;
        }
        if (stream_is_special(frame->name) &&
            !stream_name_in(frame->name, {"address", "div", "p"})) {
            return false;
        }
    }
    return false;
}

// True when `name` is open inside the nearest table, cell or the body: a second link or nobr
// there makes the tree builder close and reopen elements.
bool PlainStream::open_since_cell(std::string_view name) const {
    for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
        if (frame->name == name) {
            return true;
        }
        if (stream_name_in(frame->name, {"table", "td", "th"})) {
            return false;
        }
    }
    return false;
}

bool PlainStream::body_start_tag(const std::string& name, bool has_alt, const std::string& alt) {
    flush_text();
    const StreamFrame& top = frames_.back();
    if (stream_is_table_context(top.name)) {
        // Anything but the table's own parts would be moved out in front of the table.
        if (top.name == "table" && stream_name_in(name, {"tbody", "thead", "tfoot"})) {
            return push(name, false);
        }
        if (name == "tr" && top.name == "table") {
            return push("tbody", true) && push(name, false);
        }
        if (name == "tr" && stream_name_in(top.name, {"tbody", "thead", "tfoot"})) {
            return push(name, false);
        }
        if (stream_is_cell(name) && top.name == "tr") {
            return push(name, false);
        }
        return false;
    }
    if (stream_name_in(
            name, {"tbody", "thead", "tfoot", "tr", "td", "th", "caption", "col", "colgroup"})) {
        return false;  // outside its table the tree builder drops it or closes the cell
    }
    if (stream_closes_paragraph(name)) {
        if (paragraph_in_button_scope()) {
            return false;
        }
        if (stream_is_heading(name) && stream_is_heading(top.name)) {
            return false;
        }
        if (name == "li" && open_item_to_close({"li"})) {
            return false;
        }
        if ((name == "dd" || name == "dt") && open_item_to_close({"dd", "dt"})) {
            return false;
        }
    }
    if (name == "br") {
        element_child(name);
        output_ += '\n';
        return true;
    }
    if (name == "hr") {
        element_child(name);
        if (!plain_text_ends_line(output_)) {
            output_ += '\n';
        }
        output_ += "---\n";
        return true;
    }
    if (name == "img" || name == "area") {
        element_child(name);
        if (has_alt) {
            const std::string_view trimmed = trim_unicode(alt);
            if (!trimmed.empty()) {
                plain_text_append(output_, "[" + std::string(trimmed) + "]", false);
            }
        }
        return true;
    }
    if (stream_name_in(name, {"wbr", "meta", "link"})) {
        element_child(name);
        return true;
    }
    if (name == "style") {
        // Left out of the text whole.
        element_child(name);
        return skip_raw_text(name);
    }
    if (stream_is_formatting(name)) {
        if (formatting_ >= kStreamMaxFormatting) {
            return false;
        }
        if ((name == "a" || name == "nobr") && open_since_cell(name)) {
            return false;
        }
        return push(name, false);
    }
    if (stream_closes_paragraph(name) || stream_is_ordinary(name)) {
        return push(name, false);
    }
    return false;
}

bool PlainStream::end_tag(const std::string& name) {
    switch (phase_) {
        case Phase::BeforeBody:
            if (name == "head" && head_open_) {
                head_open_ = false;
                return true;
            }
            return false;
        case Phase::AfterBody:
            return name == "html";
        case Phase::InBody:
            break;
    }
    flush_text();
    if (name == "body" || name == "html") {
        // The tree builder keeps the body open after it and adds white space to it; anything
        // else after it would go back into the body.
        if (frames_.size() != 1) {
            return false;
        }
        phase_ = Phase::AfterBody;
        return true;
    }
    if (name == "table" && frames_.back().implicit) {
        pop();
    }
    if (frames_.size() < 2 || frames_.back().name != name) {
        return false;
    }
    pop();
    return true;
}

}  // namespace

std::optional<std::string> html_plain_text_streamed(std::string_view markup) {
    PlainStream stream(markup);
    if (!stream.run()) {
        return std::nullopt;
    }
    return plain_text_clean_up(stream.take_output());
}

}  // namespace qm
