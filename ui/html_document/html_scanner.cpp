// The HTML source scanner (see html_scanner.h).

#include "ui/html_document/html_scanner.h"

#include <algorithm>
#include <array>

#include "core/util/text.h"

namespace qm {

namespace {

template <std::size_t N>
bool scanner_name_in(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr std::array<std::string_view, 35> kScannerBlockElements = {
    "p",       "dd",      "dl",      "dt",      "h1",       "h2",         "h3",
    "h4",      "h5",      "h6",      "li",      "ol",       "tr",         "ul",
    "div",     "nav",     "pre",     "form",    "main",     "menu",       "aside",
    "table",   "center",  "dialog",  "figure",  "footer",   "header",     "address",
    "article", "details", "section", "summary", "fieldset", "blockquote", "figcaption"};

constexpr std::array<std::string_view, 14> kScannerVoidElements = {
    "area",  "base", "br",   "col",   "embed",  "hr",    "img",
    "input", "link", "meta", "param", "source", "track", "wbr"};

constexpr std::array<std::string_view, 17> kScannerSkippedElements = {
    "svg",    "xmp",    "head",   "math",   "style",    "video",    "audio",    "embed",    "title",
    "script", "iframe", "object", "canvas", "template", "noscript", "textarea", "plaintext"};

constexpr std::array<std::string_view, 6> kScannerRawTextElements = {
    "script", "style", "title", "textarea", "xmp", "plaintext"};

constexpr std::array<std::string_view, 19> kScannerModelledElements = {
    "a",    "b",    "i",    "s",    "u",    "em",   "del",   "sub",    "sup",   "big",
    "html", "head", "body", "span", "font", "code", "small", "strong", "strike"};

}  // namespace

bool is_html_block_element(std::string_view name) {
    return scanner_name_in(kScannerBlockElements, name);
}

bool is_void_html_element(std::string_view name) {
    return scanner_name_in(kScannerVoidElements, name);
}

bool is_skipped_html_element(std::string_view name) {
    return scanner_name_in(kScannerSkippedElements, name);
}

bool is_raw_text_html_element(std::string_view name) {
    return scanner_name_in(kScannerRawTextElements, name);
}

bool is_modelled_html_element(std::string_view name) {
    return scanner_name_in(kScannerModelledElements, name);
}

std::optional<std::string> find_html_attribute(const std::vector<HtmlAttribute>& attributes,
                                               std::string_view name) {
    for (const HtmlAttribute& attribute : attributes) {
        if (attribute.name == name) {
            return attribute.value;
        }
    }
    return std::nullopt;
}

std::string strip_css_important(std::string_view value) {
    std::string_view v = trim_unicode(value);
    constexpr std::string_view kImportant = "!important";
    if (ends_with_ascii_ci(v, kImportant)) {
        v.remove_suffix(kImportant.size());
        v = trim_unicode_end(v);
    }
    return std::string(v);
}

}  // namespace qm
