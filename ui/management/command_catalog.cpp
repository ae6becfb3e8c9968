// The command catalogue: its parse, its search and its block on the help page.

#include "ui/management/command_catalog.h"

#include <unicode/unistr.h>

#include <cctype>
#include <utility>

#include "core/util/text.h"
#include "ui/management/help_view_state.h"
#include "ui/management/management_page.h"
#include "ui/theme/theme_colors.h"
#include "uikit/clipboard.h"
#include "uikit/text_element.h"

namespace qm::assets {
std::string_view command_catalog_document();          // assets/help/command-catalog.ts
std::string_view command_catalog_english_document();  // assets/help/command-catalog.en.ts
}  // namespace qm::assets

namespace qm {

using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Window;

namespace {

// Ends with the colon, so what follows it in the document is the type annotation and then the
// array.
constexpr std::string_view kMarker = "export const commandDocCatalogItems:";
// The error for both a missing marker and a marker with no "= [" after it.
constexpr std::string_view kMissing = "Command catalogue declaration is missing.";
constexpr std::chrono::milliseconds kExampleCopyFeedback{2000};

// Spelled out instead of calling std::isspace, which depends on the locale and is undefined for
// negative char values, as the bytes of UTF-8 text can be.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// ASCII letters and the underscore alone. A key that starts with any other character is not quoted
// by literal_to_json, and the JSON parser then refuses it.
bool is_identifier_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_identifier_char(char c) {
    return is_identifier_start(c) || (c >= '0' && c <= '9');
}

// The first character at or after `from` that is not white space; '\0' at the end.
char next_significant(std::string_view text, std::size_t from) {
    // The '\0' for the end equals none of the characters callers test for, so a word or comma at
    // the very end needs no case of its own.
    while (from < text.size() && is_space(text[from]))
        ++from;
    return from < text.size() ? text[from] : '\0';
}

// Object-literal syntax to JSON: keys quoted, trailing commas dropped, strings copied as they
// are; everything else unchanged.
std::string literal_to_json(std::string_view text) {
    // Strings are recognised first, so commas, colons and words inside them are left alone. For
    // example {command: "a,b", rows: [1,],} becomes {"command": "a,b", "rows": [1]}. Double quotes
    // are the one string form known here; single-quoted strings, template strings and comments get
    // no handling, so the embedded documents must do without them.
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t start = i++;
            // A backslash skips the character after it too, so an escaped quote does not end the
            // string.
            while (i < text.size() && text[i] != '"')
                i += text[i] == '\\' ? 2 : 1;
            // The skip over an escape can run past the end of an unfinished string. The clamp
            // keeps the index within the text, and the JSON parser reports the missing quote
            // later.
            i = std::min(i + 1, text.size());
            out.append(text.substr(start, i - start));
        } else if (is_identifier_start(c)) {
            const std::size_t start = i;
            while (i < text.size() && is_identifier_char(text[i]))
                ++i;
            const std::string_view word = text.substr(start, i - start);
            // A word is a key when a colon comes next, even after white space. Others, such as
            // true, false and null, are values and must stay unquoted.
            if (next_significant(text, i) == ':') {
                out.push_back('"');
                out.append(word);
                out.push_back('"');
            } else {
                out.append(word);
            }
        } else if (c == ',') {
            // Looks past line breaks, since a trailing comma usually stands on the line before its
            // closing bracket.
            const char next = next_significant(text, i + 1);
            if (next != ']' && next != '}')
                out.push_back(',');
            ++i;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

// Goes through ICU so that letters outside ASCII are lowered too. The result can differ in byte
// length from the input, so positions found in it do not apply to the original text.
std::string unicode_lower(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower()
        .toUTF8String(out);
    return out;
}

// The query must already be in lower case; only the member is lowered here. A member that is
// absent or not a string counts as no match.
bool string_contains(const Json& object, std::string_view key, std::string_view query) {
    const auto it = object.find(std::string(key));
    return it != object.end() && it->is_string() &&
           unicode_lower(it->get_ref<const std::string&>()).find(query) != std::string::npos;
}

// Gives an empty string for a missing member, a member of another type or a value that is not an
// object, so the rendering code can use incomplete entries without checks of its own.
std::string string_member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return {};
    const auto it = object.find(std::string(key));
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The pointers lead into the catalogue's own vector and hold only while that catalogue is neither
// replaced nor changed, so they are used within one call and not stored. A catalogue that holds an
// error text gives no matches.
std::vector<const Json*> catalog_matches(const CommandCatalog& catalog, std::string_view query) {
    std::vector<const Json*> matches;
    if (const auto* entries = std::get_if<std::vector<Json>>(&catalog)) {
        for (const Json& entry : *entries) {
            if (catalog_item_matches(entry, query))
                matches.push_back(&entry);
        }
    }
    return matches;
}

// The index of the active command among the matches; 0 when it is not among them.
std::size_t shown_index(const std::vector<const Json*>& matches, std::string_view active) {
    // When the search hides the active command, the first match stands in for it and the stored
    // active command is left as it is. Callers index the list with the result, so they must rule
    // out an empty list first.
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (string_member(*matches[i], "command") == active)
            return i;
    }
    return 0;
}

// The key names this one row among all copy buttons. It is compared with the page's copied key, so
// the "Copied" label appears on the row that was copied last and not on others with the same text.
Div render_example_row(ManagementPage& page, const Json& row, std::string key,
                       Context<ManagementPage>& cx) {
    const ThemeTokens& palette = management_palette(page);
    const std::string line = string_member(row, "line");
    const bool copied = page.help.copied_key == key;
    Div copy = render_management_button(
        copied ? management_text("已复制", "Copied") : management_text("复制", "Copy"),
        "copy:" + key, true, page.read_only, palette);
    // The key and line are captured by value, because the click comes after this function has
    // returned and its locals are gone.
    copy.flex_none().on_click(cx.listener([key, line](ManagementPage& p, const uikit::ClickEvent&,
                                                      Window&, Context<ManagementPage>& pcx) {
        copy_with_feedback(p, key, line, kExampleCopyFeedback, pcx.app(), pcx);
    }));
    // The text column may shrink to zero width while the button may not, so a long example line
    // does not push the button out of the row.
    return uikit::div()
        .flex()
        .flex_row()
        .items_center()
        .gap(px(8))
        .p(px(9))
        .rounded(6)
        .border(1.0f)
        .border_color(theme_color_hsla(palette.border))
        .child(uikit::div()
                   .flex()
                   .flex_col()
                   .flex_1()
                   .min_w(px(0))
                   .gap(px(4))
                   .child(uikit::div().font_family("Consolas").child(uikit::text(line)))
                   .child(uikit::div()
                              .text_color(theme_color_hsla(palette.text_muted))
                              .child(uikit::text(string_member(row, "hint")))))
        .child(std::move(copy));
}

Div render_command_detail(ManagementPage& page, const Json& entry, Context<ManagementPage>& cx) {
    const std::string command = string_member(entry, "command");
    Div detail = uikit::div();
    detail.id("command-detail").flex().flex_col().gap(px(8));
    detail.child(uikit::div()
                     .font_weight(uikit::FontWeight::Semibold)
                     .child(uikit::text(string_member(entry, "label") + " · " + command)));
    if (entry.contains("description") && entry.at("description").is_string())
        detail.child(uikit::div()
                         .font_weight(uikit::FontWeight::Normal)
                         .child(uikit::text(entry.at("description").get<std::string>())));
    const auto sections = entry.find("exampleSections");
    // An entry without an array of sections is still shown, with its heading and any description.
    if (sections == entry.end() || !sections->is_array())
        return detail;
    for (std::size_t s = 0; s < sections->size(); ++s) {
        const Json& section = (*sections)[s];
        const std::string title = string_member(section, "title");
        // The title is added before the rows are checked, so a section with a title but no usable
        // rows still shows its title.
        if (!title.empty())
            detail.child(
                uikit::div().font_weight(uikit::FontWeight::Semibold).child(uikit::text(title)));
        if (!section.is_object())
            continue;
        const auto rows = section.find("rows");
        if (rows == section.end() || !rows->is_array())
            continue;
        // The section and row numbers become part of the copy key: the third row of the first
        // section of a command "x" has the key "command:x:0:2". Skipped sections still count, and
        // identical example lines keep separate keys.
        for (std::size_t r = 0; r < rows->size(); ++r) {
            detail.child(render_example_row(
                page, (*rows)[r],
                "command:" + command + ":" + std::to_string(s) + ":" + std::to_string(r), cx));
        }
    }
    return detail;
}

}  // namespace

std::string_view embedded_command_catalog(help::HelpEdition edition) {
    return edition == help::HelpEdition::English ? assets::command_catalog_english_document()
                                                 : assets::command_catalog_document();
}

// Looks the edition up on each call, so a view kept from an earlier call does not follow a later
// change of edition.
std::string_view embedded_command_catalog() {
    return embedded_command_catalog(help::help_edition_for_ui());
}

// Returns either the entries or an error text, which the page shows in place of the commands. The
// array must be the last thing in the document apart from white space and semicolons, since the
// JSON parser refuses anything after the closing bracket.
CommandCatalog parse_command_catalog(std::string_view source) {
    const std::size_t marker = source.find(kMarker);
    if (marker == std::string_view::npos)
        return std::string(kMissing);
    const std::string_view after = source.substr(marker + kMarker.size());
    // Searching for "= [" instead of a bare bracket skips a type annotation such as "Item[]",
    // whose brackets come before the array.
    const std::size_t open = after.find("= [");
    if (open == std::string_view::npos)
        return std::string(kMissing);
    // The three characters skipped include the opening bracket, so it is put back here.
    std::string text = "[" + std::string(after.substr(open + 3));
    // A view into text, which must therefore stay alive and unchanged until the conversion below
    // is done.
    std::string_view trimmed = trim_unicode(text);
    while (!trimmed.empty() && trimmed.back() == ';')
        trimmed.remove_suffix(1);
    try {
        Json parsed = Json::parse(literal_to_json(trimmed));
        if (!parsed.is_array())
            return std::string("The command catalogue is not an array.");
        std::vector<Json> entries;
        entries.reserve(parsed.size());
        // Each entry is moved out of the parsed array, so the returned vector owns the entries and
        // nothing refers to the temporary document.
        for (Json& entry : parsed)
            entries.push_back(std::move(entry));
        return entries;
    } catch (const Json::exception& error) {
        return std::string(error.what());
    }
}

// A blank query matches every entry, even one that is not an object, because that test comes
// before the type check. Otherwise one hit in the command, label, description, a section title or
// an example row is enough.
bool catalog_item_matches(const Json& entry, std::string_view query) {
    // Trimmed and lowered once here, as string_contains expects, so spaces around the typed text
    // do not affect the search.
    const std::string wanted = unicode_lower(trim_unicode(query));
    if (wanted.empty())
        return true;
    if (!entry.is_object())
        return false;
    for (const std::string_view key : {"command", "label", "description"}) {
        if (string_contains(entry, key, wanted))
            return true;
    }
    const auto sections = entry.find("exampleSections");
    if (sections == entry.end() || !sections->is_array())
        return false;
    for (const Json& section : *sections) {
        // Malformed sections are passed over, so one bad section does not hide a match in a later
        // one.
        if (!section.is_object())
            continue;
        if (string_contains(section, "title", wanted))
            return true;
        const auto rows = section.find("rows");
        if (rows == section.end() || !rows->is_array())
            continue;
        for (const Json& row : *rows) {
            if (row.is_object() &&
                (string_contains(row, "line", wanted) || string_contains(row, "hint", wanted)))
                return true;
        }
    }
    return false;
}

// Returns true when the key was used, which tells the key handler to stop it and redraw. Other
// keys and an empty match list give false, so the event can travel on. The matches are worked out
// again from the current search text, so the keys step through the same list as the buttons show.
bool cycle_catalogue_selection(ManagementPage& page, std::string_view key, uikit::App& app) {
    if (key != "left" && key != "right")
        return false;
    const std::string query = app.read(page.command_search).text();
    const std::vector<const Json*> matches = catalog_matches(page.catalog, query);
    if (matches.empty())
        return false;
    const std::size_t at = shown_index(matches, page.help.active_command);
    // Wraps at both ends. The size is added before 1 is taken away because the index is unsigned:
    // with three matches, left from 0 gives (0 + 3 - 1) % 3 = 2, and right from 2 gives 0.
    const std::size_t next =
        key == "right" ? (at + 1) % matches.size() : (at + matches.size() - 1) % matches.size();
    page.help.active_command = string_member(*matches[next], "command");
    return true;
}

// Ends in one of three ways: the catalogue's error, a note that nothing matches, or the buttons
// with the detail of one command. The search field is added before any of them, so a query without
// matches can still be edited.
uikit::AnyElement render_command_catalog_block(ManagementPage& page, Window& window,
                                               Context<ManagementPage>& cx) {
    const ThemeTokens& palette = management_palette(page);
    Div block = uikit::div();
    block.id("command-catalog").flex().flex_col().gap(px(10));
    block.child(uikit::div()
                    .id("command-search")
                    .rounded(6)
                    .border(1.0f)
                    .border_color(theme_color_hsla(palette.border))
                    .bg(theme_color_hsla(palette.surface))
                    .overflow_hidden()
                    .child(uikit::AnyView(page.command_search)));
    if (const auto* error = std::get_if<std::string>(&page.catalog)) {
        block.child(uikit::div()
                        .id("command-catalog-error")
                        .text_color(theme_color_hsla(palette.error))
                        .child(uikit::text(*error)));
        return block;
    }
    const std::string query = cx.app().read(page.command_search).text();
    const std::vector<const Json*> matches = catalog_matches(page.catalog, query);
    if (matches.empty()) {
        block.child(
            uikit::div()
                .id("command-no-match")
                .child(uikit::text(management_text("无匹配命令。", "No matching commands."))));
        return block;
    }
    // The list is known not to be empty here, which shown_index needs for its fallback to 0.
    const Json& shown = *matches[shown_index(matches, page.help.active_command)];
    const std::string shown_command = string_member(shown, "command");

    Div buttons = uikit::div();
    buttons.id("command-buttons")
        .flex()
        .flex_row()
        .flex_wrap()
        .gap(px(5))
        .track_focus(page.help.focus_handle)
        .on_key_down(cx.listener([](ManagementPage& p, const uikit::KeyDownEvent& event, Window& w,
                                    Context<ManagementPage>& pcx) {
            // The event is stopped only when the selection handled it, so other keys still reach
            // the handlers further out.
            if (cycle_catalogue_selection(p, event.keystroke.key, pcx.app())) {
                w.stop_propagation();
                pcx.notify();
            }
        }));
    for (const Json* entry : matches) {
        const std::string command = string_member(*entry, "command");
        Div button = render_management_button(string_member(*entry, "label"), "command:" + command,
                                              true, page.read_only, palette);
        // Compared with the command actually shown and not with the stored active one, so the
        // marked button and the detail agree when the first match stands in.
        if (command == shown_command)
            button.bg(theme_color_hsla(palette.selected));
        // Captures the command text and not the entry pointer, since the catalogue may have been
        // replaced by the time of the click.
        button.on_click(cx.listener([command](ManagementPage& p, const uikit::ClickEvent&,
                                              Window& w, Context<ManagementPage>& pcx) {
            // Tested at the time of the click, so the page's present state decides and not the one
            // it was drawn with.
            if (p.read_only)
                return;
            p.help.active_command = command;
            // The key handler sits on the button container, so focusing it lets the left and right
            // keys go on from the clicked command.
            w.focus(p.help.focus_handle);
            pcx.notify();
        }));
        buttons.child(std::move(button));
    }
    block.child(std::move(buttons));
    block.child(render_command_detail(page, shown, cx));
    (void)window;
    return block;
}

// Copies the text and marks the key as copied for the given duration. When the clipboard refuses,
// the error becomes the page's notice and no new mark is set, so the button does not claim a copy
// that did not happen.
void copy_with_feedback(ManagementPage& page, std::string key, std::string text,
                        std::chrono::milliseconds duration, uikit::App& app,
                        Context<ManagementPage>& cx) {
    if (auto written = app.clipboard().write_text(text); !written) {
        page.notice = ManagementNotice{.tone = NoticeTone::Error, .text = written.error()};
        cx.notify();
        return;
    }
    page.help.copied_key = key;
    // Numbers each copy so that an older timer cannot clear a newer mark. With 2000 ms, copy 1 at
    // 0 and copy 2 at 1500, the first timer ends at 2000, finds number 2 and does nothing; the
    // second clears the mark at 3500.
    const std::uint64_t generation = ++page.help.copy_generation;
    cx.notify();
    // The task holds the page weakly, so a pending timer does not keep a closed page alive. It is
    // detached because nothing waits for it or cancels it; the generation check makes a late timer
    // harmless.
    cx.spawn([duration, generation](uikit::WeakEntity<ManagementPage> self,
                                    uikit::AsyncApp& acx) -> uikit::Task<void> {
          co_await acx.app().foreground().timer(duration);
          (void)self.update(acx.app(), [&](ManagementPage& p, Context<ManagementPage>& pcx) {
              if (p.help.copy_generation != generation)
                  return;
              p.help.copied_key.reset();
              pcx.notify();
          });
      }).detach();
}

}  // namespace qm
