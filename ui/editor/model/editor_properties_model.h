#pragma once
// The model of the editor window's Properties page: the facts about the edited item that the
// page shows, in three sections (Item information, Source and time, Identifiers), each row with
// its caption in the UI language, the detail key it reads and its formatted value. Also the two
// small helpers the window header uses as well: the display name of a clip kind and the local
// form of a stored time stamp.
//
// The model is rebuilt from scratch on every refresh of the page (editor_properties.h); building
// it has no side effects, and the page compares the new model with the one it holds to skip all
// further work when nothing changed. Every text is chosen when the model is built, by the
// process-wide UI language (process_ui_text), so a change of language changes the next model.
//
// Reading a detail key: its string value is the JSON string the key holds; any other JSON type,
// a missing key or a detail that is no object reads as the empty string. A string is non-blank
// when something remains after trimming Unicode white space; values are always shown as stored.
// All pure; the page calls it on the UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/editor/model/editor_types.h"

namespace qm {

// One line of a section.
struct PropertyRow {
    std::string label;  // the caption in the UI language
    std::string value;  // may be empty: the page then shows its "not provided" text
    // The row's stable key; the page keys the row's text input by it.
    std::string_view key;
    bool monospace = false;  // the rows of the Identifiers section

    bool operator==(const PropertyRow&) const = default;
};

struct PropertySection {
    std::string title;
    std::vector<PropertyRow> rows;  // never empty
    std::string_view key;           // "item", "source" or "identifiers"
    bool collapsible = false;       // only the Identifiers section

    bool operator==(const PropertySection&) const = default;
};

struct PropertiesModel {
    // The kind of the icon and the kind label: "FavoriteClipItem" for a favorite folder, else
    // the detail's "kind".
    std::string effective_kind;
    std::string kind_label;
    // The working title when it is non-blank (untrimmed), else "未命名条目" / "Untitled item".
    std::string title;
    // Exactly three sections in a model built from a detail; none in the empty model.
    std::vector<PropertySection> sections;
    bool is_favorite = false;
    std::string id;  // the detail's "id"

    bool operator==(const PropertiesModel&) const = default;
};

// The display name of a clip kind (exact, case-sensitive), "其他条目" / "Other item" for any
// kind it does not know, the empty one included.
std::string clip_kind_label(std::string_view kind);

// The local form of a stored RFC 3339 time stamp (a four-digit year, "T" or "t" or one space,
// seconds, an optional fraction, "Z" or a signed hh:mm offset): the instant in the machine's
// time zone with the rules of that date, as "YYYY-MM-DD HH:MM:SS (UTC+hh:mm)", the fraction
// dropped. A text that does not parse comes back unchanged.
std::string format_item_time(std::string_view text);

// The size of n bytes: "n B" up to 1023, then one decimal place of KB up to 1048575, then MB
// (no larger unit), the decimal rounded from the exact quotient with ties to even.
std::string property_byte_size(std::uint64_t bytes);

// "c 字符 · l 行" / "c characters · l lines": Unicode scalar values of the text, and its lines
// (0 for the empty text, else the line breaks, CR LF counting once, plus one).
std::string property_text_stats(std::string_view text);

// A row with the given key, label and value, monospace off.
PropertyRow new_property_row(std::string_view key, std::string_view label, std::string_view value);

// The model of the edited item: the empty model while no detail is loaded, else the three
// sections built from the detail, the favorite flag, the working copy's title, body text, HTML
// and file paths, and the image size when known.
PropertiesModel build_properties_model(const std::optional<Json>& detail, bool is_favorite,
                                       const EditorDraft& working_copy,
                                       const std::optional<EditorImageSize>& image_size);

}  // namespace qm
