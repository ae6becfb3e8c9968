// The HTML edit document's messages, deep copy and value rules (see html_document.h).

#include "ui/html_document/html_document.h"

#include <array>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/color_text.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

// Each edit error's message: Chinese, English.
constexpr std::array<std::array<std::string_view, 2>, 10> kHtmlEditErrorMessages = {{
    {"HTML 文字片段已不存在", "HTML text run no longer exists"},
    {"HTML 图片已不存在", "HTML image no longer exists"},
    {"HTML 段落已不存在", "HTML block no longer exists"},
    {"所选 HTML 文字不是有效的 UTF-8 范围", "HTML text selection is not a valid UTF-8 range"},
    {"所选 HTML 源码已不再对应可编辑的文字",
     "HTML source selection no longer refers to an editable text span"},
    {"HTML 标题级别必须在 1 到 6 之间", "HTML header level must be between 1 and 6"},
    {"不支持此 HTML 颜色，只能使用不含脚本的 CSS 颜色",
     "HTML color is not a supported inert CSS color"},
    {"HTML 引用使用了不安全的协议或含有控制字符",
     "HTML reference uses an unsafe scheme or contains control characters"},
    {"此源码结构下无法安全更改 HTML 段落格式",
     "HTML block formatting cannot be changed safely in this source structure"},
    {"表格的单元格不能合并或拆分，请在单元格内编辑文字",
     "Table cells cannot be joined or split: edit the text inside a cell"},
}};

bool document_is_color_function_byte(char c) {
    switch (c) {
        case ' ':
        case '%':
        case '+':
        case ',':
        case '-':
        case '.':
        case '/':
            return true;
        default:
            return is_ascii_digit(static_cast<unsigned char>(c));
    }
}

// A control character: below U+0020, or U+007F to U+009F. Malformed bytes decode to U+FFFD and
// are no control characters.
bool document_has_control_character(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8_at(text, at);
        if (c.code_point < 0x20 || (c.code_point >= 0x7F && c.code_point <= 0x9F)) {
            return true;
        }
        at += c.length;
    }
    return false;
}

}  // namespace

std::string html_edit_error_message(HtmlEditError kind) {
    const auto index = static_cast<std::size_t>(kind);
    if (index >= kHtmlEditErrorMessages.size()) {
        // Only a value cast from outside the enumeration lands here; show the structural
        // refusal rather than nothing.
        const auto& structural =
            kHtmlEditErrorMessages[static_cast<std::size_t>(HtmlEditError::UnsafeBlockStructure)];
        return process_ui_string(structural[0], structural[1]);
    }
    const auto& message = kHtmlEditErrorMessages[index];
    return process_ui_string(message[0], message[1]);
}

HtmlEditDocument clone_html_document(const HtmlEditDocument& document) {
    // Every member is a value (texts, optionals, vectors of values): the copy is deep and keeps
    // the order of every list. The scanner's cache and the kept canvas text are never changed in
    // place, so the copy shares them.
    return document;
}

HtmlInlineStyle clone_inline_style(const HtmlInlineStyle& style) {
    return style;
}

bool is_inert_css_color(std::string_view text) {
    const std::string_view value = trim_unicode(text);
    if (value.empty()) {
        return false;
    }
    if (value.front() == '#') {
        return parse_css_hex_color_digits(value.substr(1)).has_value();
    }
    bool letters_only = true;
    for (char c : value) {
        if (!is_ascii_letter(static_cast<unsigned char>(c))) {
            letters_only = false;
            break;
        }
    }
    if (letters_only) {
        return true;
    }
    if (value.size() < 4 || value.back() != ')') {
        return false;
    }
    if (!value.starts_with("rgb(") && !value.starts_with("rgba(") && !value.starts_with("hsl(") &&
        !value.starts_with("hsla(")) {
        return false;
    }
    const std::size_t open = value.find('(');
    const std::size_t close = value.size() - 1;
    for (std::size_t i = open + 1; i < close; ++i) {
        if (!document_is_color_function_byte(value[i])) {
            return false;
        }
    }
    return true;
}

HtmlEditResult<void> check_html_reference(std::string_view text, bool image_source) {
    if (document_has_control_character(text)) {
        return std::unexpected(HtmlEditError::UnsafeReference);
    }
    const std::string lowered = ascii_lower(trim_unicode(text));
    const std::size_t colon = lowered.find(':');
    if (colon == std::string::npos) {
        return {};
    }
    const std::string_view scheme = std::string_view(lowered).substr(0, colon);
    bool scheme_checked = false;
    if (image_source && scheme.size() == 1) {
        // A drive path such as C:\ or c:/ (never a one-letter scheme).
        if (is_ascii_letter(static_cast<unsigned char>(scheme[0])) && lowered.size() > 2 &&
            (lowered[2] == '/' || lowered[2] == '\\')) {
            return {};
        }
        scheme_checked = true;
    }
    if (!scheme_checked) {
        constexpr std::array<std::string_view, 6> kSafeSchemes = {"http", "https", "mailto",
                                                                  "tel",  "file",  "cid"};
        for (std::string_view safe : kSafeSchemes) {
            if (scheme == safe) {
                return {};
            }
        }
    }
    if (image_source) {
        if (lowered.starts_with("data:image/") && lowered.size() > 10 &&
            !lowered.starts_with("data:image/svg")) {
            return {};
        }
    } else if (lowered == "about:blank") {
        return {};
    }
    return std::unexpected(HtmlEditError::UnsafeReference);
}

}  // namespace qm
