// Fuzz target: the pasted HTML sanitiser, from any bytes a clipboard's HTML may hold. Besides not
// crashing, stalling or recursing without bound, the sanitised markup must read back, through
// the same tokenizer, as the allowed dialect alone: only the kept elements, only class (indent
// levels), style (inert colours, italic, bold) and href (safe schemes) attributes, no script or
// raw-text element, no event handler, no javascript:, vbscript: or data: target, no style
// expression, and balanced elements. The fragment built from it must be well formed (valid
// UTF-8, one break per line end, ordered runs that skip the line ends, safe links and inert
// colours), and pasting the sanitised markup again must give the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/numeric.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "fuzz/fuzz_target.h"
#include "ui/html_document/html_document.h"
#include "ui/html_document/html_paste_sanitiser.h"
#include "ui/html_document/html_paste_tokenizer.h"

namespace qm::fuzz {

std::vector<std::string> generated_inputs() {
    std::string nested;
    for (int i = 0; i < 200000; ++i) {
        nested += i % 3 == 0 ? "<div>" : (i % 3 == 1 ? "<b>" : "<li>");
    }
    std::string lists;
    for (int i = 0; i < 400; ++i) {
        lists += "<ul><li>x";
    }
    std::string stray = "<p><b><i>";
    for (int i = 0; i < 200000; ++i) {
        stray += i % 2 == 0 ? "</span>" : "</u>";
    }
    std::string references;
    for (int i = 0; i < 20000; ++i) {
        references += "<b>&amp;&lt;&#x41;</b><a href=\"&#106;avascript:x\">l</a>";
    }
    std::string suppressed;
    for (int i = 0; i < 100000; ++i) {
        suppressed += "<svg><p>";
    }
    std::string attributes = "<p";
    for (int i = 0; i < 20000; ++i) {
        attributes += " on" + std::to_string(i) + "=x style=\"color:red\"";
    }
    return {nested,
            lists,
            stray,
            references,
            suppressed,
            attributes + ">x</p>",
            "<p style=\"color:" + std::string(300000, '#') + "\">x</p>",
            "<script>" + std::string(300000, '<') + "</script>y",
            "<!--" + std::string(300000, '-') + "x"};
}

}  // namespace qm::fuzz

namespace {

using qm::fuzz::fail;

bool is_allowed_output_element(std::string_view name) {
    static const std::vector<std::string_view> kAllowed = {
        "a",   "b",   "i",   "p",   "s",      "u",    "em",        "ol", "ul",
        "li",  "h1",  "h2",  "h3",  "h4",     "h5",   "h6",        "br", "sub",
        "sup", "div", "pre", "img", "strong", "span", "blockquote"};
    for (const std::string_view allowed : kAllowed) {
        if (name == allowed) {
            return true;
        }
    }
    return false;
}

bool is_void_output_element(std::string_view name) {
    return name == "br" || name == "img";
}

void check_style(std::string_view style) {
    // A bare word such as "expression" is an inert (if unknown) colour name; what must never
    // appear is a function other than the four colour functions, or an escape.
    const std::string lowered = qm::ascii_lower(style);
    if (lowered.find('\\') != std::string::npos) {
        fail("a style holds an escape:", lowered.c_str());
    }
    for (std::size_t open = lowered.find('('); open != std::string::npos;
         open = lowered.find('(', open + 1)) {
        std::size_t word = open;
        while (word > 0 && qm::is_ascii_letter(static_cast<unsigned char>(lowered[word - 1]))) {
            --word;
        }
        const std::string_view function = std::string_view(lowered).substr(word, open - word);
        if (function != "rgb" && function != "rgba" && function != "hsl" && function != "hsla") {
            fail("a style holds a function other than a colour:", lowered.c_str());
        }
    }
    std::size_t start = 0;
    while (start < style.size()) {
        const std::size_t semicolon = style.find(';', start);
        if (semicolon == std::string_view::npos) {
            fail("a style declaration is not closed by ';':", std::string(style).c_str());
        }
        const std::string_view declaration = style.substr(start, semicolon - start);
        const auto kept = qm::filter_pasted_css_declaration(declaration);
        // The one declaration a heading's span carries that pasted styles never keep.
        if (declaration != "font-weight:normal" &&
            (!kept || *kept != std::string(declaration) + ";")) {
            fail("a style declaration outside the dialect:", std::string(declaration).c_str());
        }
        start = semicolon + 1;
    }
}

void check_href(std::string_view href) {
    if (qm::sanitize_pasted_href(href) != href) {
        fail("a link target the link rule would change:", std::string(href).c_str());
    }
    const std::string lowered = qm::ascii_lower(qm::trim_unicode(href));
    for (const std::string_view scheme : {"javascript:", "vbscript:", "data:"}) {
        if (lowered.starts_with(scheme)) {
            fail("a link target with an unsafe scheme:", lowered.c_str());
        }
    }
}

void check_class(std::string_view name, std::string_view value) {
    constexpr std::size_t npos = std::string_view::npos;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t space = value.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? value.size() : space;
        const std::string_view token = value.substr(start, end - start);
        // "ql-indent-" and a level from 1 to 8 as written (an optional "+", leading zeros).
        const auto level = token.starts_with("ql-indent-") && token.find('-', 10) == npos
                               ? qm::parse_decimal<std::uint8_t>(token.substr(10))
                               : std::nullopt;
        const bool indent = level && *level >= 1 && *level <= 8;
        if (!indent) {
            fail("a class token outside the dialect:", std::string(token).c_str());
        }
        if (name == "span" || name == "a" || name == "b") {
            fail("an indent class on an element that is not indentable");
        }
        if (space == std::string_view::npos) {
            break;
        }
        start = space + 1;
    }
}

// Reads the sanitised markup back and checks every token against the dialect.
class DialectCheck : public qm::HtmlTokenSink {
public:
    void on_text(std::string_view text) override {
        if (!qm::is_valid_utf8(text)) {
            fail("markup text is not UTF-8");
        }
    }

    qm::HtmlTokenizerState on_start_tag(const qm::HtmlStartTagToken& tag) override {
        if (!is_allowed_output_element(tag.name)) {
            fail("an element outside the dialect:", tag.name.c_str());
        }
        if (tag.self_closing) {
            fail("a self-closing tag was written:", tag.name.c_str());
        }
        for (const qm::HtmlTokenAttribute& attribute : tag.attributes) {
            if (attribute.name == "style") {
                check_style(attribute.value);
            } else if (attribute.name == "href" && tag.name == "a") {
                check_href(attribute.value);
            } else if (attribute.name == "class") {
                check_class(tag.name, attribute.value);
            } else {
                fail("an attribute outside the dialect:", attribute.name.c_str());
            }
        }
        if (tag.name == "a" && tag.attributes.empty()) {
            fail("a link was written without its target");
        }
        if (!is_void_output_element(tag.name)) {
            open_.push_back(tag.name);
        }
        return qm::HtmlTokenizerState::Data;
    }

    void on_end_tag(std::string_view name) override {
        if (open_.empty() || open_.back() != name) {
            fail("an end tag that does not close the innermost element:",
                 std::string(name).c_str());
        }
        open_.pop_back();
    }

    void finish() const {
        if (!open_.empty()) {
            fail("an element left open:", open_.back().c_str());
        }
    }

private:
    std::vector<std::string> open_;
};

void check_fragment(const qm::RichPasteFragment& fragment) {
    if (!qm::is_valid_utf8(fragment.text)) {
        fail("the fragment text is not UTF-8");
    }
    std::size_t next_break = 0;
    for (std::size_t i = 0; i < fragment.text.size(); ++i) {
        if (fragment.text[i] != '\n') {
            continue;
        }
        if (next_break >= fragment.breaks.size() || fragment.breaks[next_break].position != i) {
            fail("a line end without its break");
        }
        const qm::HtmlBlock& format = fragment.breaks[next_break].format;
        if (!format.items.empty() || format.source_start != 0 || format.source_end != 0 ||
            format.indent > 8) {
            fail("a break format is not an item-less block at 0..0 with an indent up to 8");
        }
        ++next_break;
    }
    if (next_break != fragment.breaks.size()) {
        fail("a break without its line end");
    }
    std::uint64_t previous_end = 0;
    for (const qm::RichPasteRun& run : fragment.runs) {
        if (run.start >= run.end || run.start < previous_end || run.end > fragment.text.size()) {
            fail("runs are empty, out of order, overlapping or past the text");
        }
        if (std::string_view(fragment.text).substr(run.start, run.end - run.start).find('\n') !=
            std::string_view::npos) {
            fail("a run covers a line end");
        }
        if (run.style.href && qm::sanitize_pasted_href(*run.style.href) != *run.style.href) {
            fail("a run links to an unsafe target:", run.style.href->c_str());
        }
        for (const auto* colour : {&run.style.color, &run.style.background}) {
            if (*colour && !qm::is_inert_css_color(**colour)) {
                fail("a run has a colour that is not inert:", (*colour)->c_str());
            }
        }
        if (run.style.code) {
            fail("a run kept the code flag");
        }
        previous_end = run.end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const std::string markup = qm::sanitize_pasted_html_markup(html);
    if (!qm::is_valid_utf8(markup)) {
        fail("the sanitised markup is not UTF-8");
    }
    DialectCheck check;
    qm::tokenize_html(markup, check);
    check.finish();
    const qm::RichPasteFragment fragment = qm::build_paste_fragment(markup);
    check_fragment(fragment);
    // A paste drops a leading byte-order mark, so markup that starts with U+FEFF (text of the
    // input that followed dropped content) is pasted again behind one of its own.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    const std::string again =
        markup.starts_with(kByteOrderMark) ? std::string(kByteOrderMark) + markup : markup;
    if (qm::sanitize_pasted_html(again).text != fragment.text) {
        fail("pasting the sanitised markup again gives another text");
    }
    return 0;
}
