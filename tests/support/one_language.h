#pragma once
// Reading what a window lays out and failing on the other language: in English, any Chinese
// character (CJK ideographs, CJK symbols and punctuation, full-width forms); in Chinese, any
// English word outside a short list of names a Chinese text keeps as they are (product and
// format names, key names) and words that are file names or paths. The test's own content (the
// clips and names it made) is passed as allowed texts: each occurrence of one is the user's and
// is cut out, and what the program wrote around it is checked.
//
// Usage:
//   test::DrawnTexts drawn;                  // opens the process's record of laid-out texts
//   ... open a window, draw it ...
//   drawn.expect_one_language("history window, empty");   // checks and starts again empty

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/utf.h"
#include "uikit/laid_out_texts.h"

namespace qm::test {

// Whether `cp` is a Chinese character or a CJK punctuation or full-width form.
inline bool is_cjk_code_point(char32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x2FDF) ||  // radicals
           (cp >= 0x3000 && cp <= 0x303F) ||  // CJK symbols and punctuation: 。、【】「」
           (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) ||  // compatibility ideographs
           (cp >= 0xFE30 && cp <= 0xFE4F) ||  // CJK compatibility forms
           (cp >= 0xFF00 && cp <= 0xFFEF) ||  // full-width forms: ，：（）
           (cp >= 0x20000 && cp <= 0x2FA1F);
}

inline bool has_cjk(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8_at(text, at);
        if (is_cjk_code_point(c.code_point))
            return true;
        at += c.length;
    }
    return false;
}

// Words a Chinese text keeps in Latin letters: the product's and its formats' names, key
// names, units. Anything else in Latin letters in the Chinese UI is an untranslated text.
inline const std::set<std::string, std::less<>>& chinese_ui_latin_words() {
    static const std::set<std::string, std::less<>> words = {
        // the product and the names of what it works with
        "Quillmarsh", "Ulvoran", "Linux", "X11", "GTK", "Qt", "SQLite", "Wi-Fi",
        "HTML", "XML", "RTF", "URL", "URI", "PNG", "GIF", "JPEG", "JPG", "BMP", "SVG", "WebP",
        "UTF-8", "UTF", "JSON", "CSV", "API", "HTTP", "HTTPS", "IP", "IPv4", "IPv6", "LAN", "TCP",
        "UDP", "ID", "PC", "DPI", "RGB", "RGBA", "HEX", "PID", "CPU", "PIN", "QR", "SHA-256",
        "SHA", "TLS", "DNS", "RPC", "MIME", "Unicode", "ASCII", "Base64", "Markdown", "GB",
        "MB", "KB", "ms", "px", "dpi", "pt", "KiB", "MiB", "GiB", "x", "OK",
        // key names
        "Ctrl", "Alt", "Shift", "Win", "Super", "Meta", "Enter", "Esc", "Escape", "Tab", "Space",
        "Home", "End", "Del", "Delete", "Backspace", "Insert", "Ins", "PgUp", "PgDn", "PageUp",
        "PageDown", "Up", "Down", "Left", "Right", "CapsLock", "PrtSc", "Pause", "Menu",
        "QQ",          // the category editor: rich text as the QQ messenger copies it
        "Json",        // the text actions' built-in operations 格式化Json, 压缩Json
        "foreground",  // the process filter editor: the member a preset stores for the foreground
        // settings window, trigger page: the letters typed for the vv+Tab / vvv text command
        "vv", "vvv",
        // the mouse's side buttons: settings window, quick paste page; the quick-paste hint
        "X1", "X2",
        "Wayland",     // management window, help page: the display protocol of a shortcuts note
        "quillmarsh",  // management window, help page: the program's command in the terminal
        "Galvorine",   // management window, software page: the launcher plugin's name
        // super menu, bookmarks: the browsers whose bookmark files are read
        "Google", "Chrome", "Microsoft", "Edge", "Chromium", "Firefox",
        // the date format the history window's filter panel asks for in its date boxes
        "YYYY-MM-DD",
        // the editor's rich toolbar: the HTML block names its buttons carry in either language
        "H1", "H2", "H3", "pre",
    };
    return words;
}

// Whether `word` (letters, digits and - + ') may stand in a Chinese text: a listed word, a
// number with a listed unit, a single letter, a function key (F1..F24) or a hex colour.
inline bool latin_word_allowed_in_chinese(std::string_view word) {
    if (word.size() <= 1 || chinese_ui_latin_words().contains(word))
        return true;
    // a number with its unit: "240KB", "16ms"
    const std::size_t unit = word.find_first_not_of("0123456789");
    if (unit > 0 && unit != std::string_view::npos &&
        chinese_ui_latin_words().contains(word.substr(unit)))
        return true;
    if (word[0] == 'F' && word.size() <= 3 &&
        std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return false;
}

// The English words of `text` a Chinese text may not hold. A token holding '.', '/', '\\', '_',
// '@', ':' or '=' between letters is a file name, path, address or key=value and is skipped, and
// so is a word in braces (a placeholder: "{text}").
inline std::vector<std::string> english_words_outside_the_list(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto is_word_char = [&](char c) {
        return is_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '\'';
    };
    const auto is_name_char = [&](char c) {
        return is_word_char(c) || c == '.' || c == '/' || c == '\\' || c == '_' || c == '@' ||
               c == ':' || c == '=' || c == '~' || c == '%' || c == '#' || c == '?' || c == '&';
    };
    while (i < text.size()) {
        if (!is_name_char(text[i]) || static_cast<unsigned char>(text[i]) >= 0x80) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_name_char(text[end]))
            ++end;
        std::string_view token = text.substr(i, end - i);
        // A word in braces is a placeholder the user types ("{text}" in an expression).
        const bool placeholder =
            i > 0 && text[i - 1] == '{' && end < text.size() && text[end] == '}';
        i = end;
        if (placeholder)
            continue;
        // trailing sentence punctuation is not part of a name
        while (!token.empty() && (token.back() == '.' || token.back() == ':' ||
                                  token.back() == '?' || token.back() == '-'))
            token.remove_suffix(1);
        if (token.find_first_of("./\\_@:=~%#?&") != std::string_view::npos)
            continue;  // a file name, path, address or option
        // the token's words split at '+' (key chords: Ctrl+Shift+V)
        std::size_t start = 0;
        while (start <= token.size()) {
            const std::size_t plus = token.find('+', start);
            const std::string_view part =
                token.substr(start, plus == std::string_view::npos ? token.npos : plus - start);
            const bool has_letter = std::any_of(part.begin(), part.end(), is_letter);
            if (has_letter && !latin_word_allowed_in_chinese(part))
                out.emplace_back(part);
            if (plus == std::string_view::npos)
                break;
            start = plus + 1;
        }
    }
    return out;
}

// Exact texts either UI shows as they are: a language's own name in the language choice.
inline bool shown_in_every_language(std::string_view text) {
    return text == "中文" || text == "English";
}

// `text` with every occurrence of the test's own texts replaced by a mark that is neither Chinese
// nor a word, so what the program wrote around a name ("Delete folder「Archive」?") is still
// checked; empty when the whole text is a piece of one content. Longer contents go first: a
// content holding a shorter one is cut out whole.
inline std::string without_content(std::string_view text, std::span<const std::string> content) {
    // A piece of one content (a line of it wrapped, or its start before an ellipsis) is content.
    std::string_view piece = text;
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\n'))
        piece.remove_suffix(1);
    if (piece.ends_with("…"))
        piece.remove_suffix(std::string_view("…").size());
    while (!piece.empty() && piece.front() == ' ')
        piece.remove_prefix(1);
    if (!piece.empty() && std::any_of(content.begin(), content.end(), [&](const std::string& c) {
            return c.find(piece) != std::string::npos;
        }))
        return {};
    std::vector<std::string_view> by_length;
    for (const std::string& c : content)
        if (!c.empty())
            by_length.emplace_back(c);
    std::sort(by_length.begin(), by_length.end(),
              [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    std::string out(text);
    for (const std::string_view c : by_length) {
        for (std::size_t at = out.find(c); at != std::string::npos; at = out.find(c, at + 1))
            out.replace(at, c.size(), "\x01");
    }
    return out;
}

// The texts among `texts` that are not in `language`, each with why; `content` are the test's
// own texts, cut out of each text before the program's words around them are checked.
inline std::vector<std::string> texts_outside_language(std::span<const std::string> texts,
                                                       UiLanguageCode language,
                                                       std::span<const std::string> content = {}) {
    std::vector<std::string> out;
    for (const std::string& text : texts) {
        if (shown_in_every_language(text))
            continue;
        const std::string program_part = without_content(text, content);
        if (language == UiLanguageCode::English) {
            if (has_cjk(program_part))
                out.push_back("\"" + text + "\"");
        } else {
            const auto words = english_words_outside_the_list(program_part);
            if (!words.empty()) {
                std::string why = "\"" + text + "\" (";
                for (std::size_t k = 0; k < words.size(); ++k)
                    why += (k ? ", " : "") + words[k];
                out.push_back(why + ")");
            }
        }
    }
    return out;
}

// The process's record of laid-out texts for one test, and the check of what it holds.
class DrawnTexts {
public:
    DrawnTexts() {
        auto opened = uikit::LaidOutTexts::open();
        EXPECT_TRUE(opened.has_value()) << opened.error();
        if (opened)
            record_ = std::move(*opened);
    }

    // The texts laid out since the last take (the record starts again empty).
    std::vector<std::string> take() { return record_ ? record_->take() : std::vector<std::string>{}; }

    // Fails the test for each text laid out since the last check that is not in the process's
    // UI language, naming `where` (the window and its state) and the text; starts again empty.
    // Also fails when nothing was laid out (the window did not draw).
    void expect_one_language(std::string_view where, std::span<const std::string> content = {}) {
        const std::vector<std::string> texts = take();
        EXPECT_FALSE(texts.empty()) << where << ": nothing was laid out";
        const UiLanguageCode language = process_ui_is_chinese() ? UiLanguageCode::Chinese
                                                                : UiLanguageCode::English;
        for (const std::string& found : texts_outside_language(texts, language, content)) {
            ADD_FAILURE() << where << " ("
                          << (language == UiLanguageCode::English ? "English" : "Chinese")
                          << " UI) shows " << found;
        }
    }

private:
    std::unique_ptr<uikit::LaidOutTexts> record_;
};

}  // namespace qm::test
