#pragma once
// The category model the tab bar and the category editor share: the eight built-in content
// types by index, their labels and built-in names in either language, the name kinds a caller
// asks a name by, the JSON item form of a typed category list, and the reading of one stored
// JSON item into what an editable row starts from. Pure: no state, no I/O.
//
// Languages are given as a byte: 2 English, any other nonzero value Chinese, 0 the language the
// process resolved its UI language to (the desktop's language when the setting follows the
// system).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/records/clip_filter_items.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/filters/category_tab_builder.h"

namespace qm {

// The number of built-in content types.
inline constexpr std::size_t kBuiltinCategoryTypeCount = 8;

// The built-in content types in their fixed order ("all", "text", "plaintext", "richtext",
// "image", "file", "url", "other"); the index is what the editor's type menu offers.
std::span<const BuiltinCategoryType, kBuiltinCategoryTypeCount> builtin_category_types();

// The index of an entry of builtin_category_types() (resolve_builtin_category's answer).
std::size_t builtin_category_index(const BuiltinCategoryType& entry);

// What a name is asked by: 0-7 the built-in names of the table's entries 0-7, 8 the Pinned tab,
// 9 the caller's own text.
enum class CategoryNameKind : std::uint8_t {
    Default = 0,
    Text = 1,
    PlainText = 2,
    RichText = 3,
    Image = 4,
    File = 5,
    Url = 6,
    Steps = 7,
    Pinned = 8,
    Custom = 9,
};

// Whether `language` selects English (0: the process's resolved UI language).
bool category_language_is_english(std::uint8_t language);

// The type label ("全部" / "All", "所有文本" / "All text", ...) of the type a stored type text and
// item type resolve to, in the process's UI language.
std::string_view builtin_type_label(std::string_view type, std::int32_t item_type);

// The name kind (0-7) of the type a stored type text and item type resolve to.
CategoryNameKind builtin_name_kind(std::string_view type, std::int32_t item_type);

// The built-in name of `kind` in `language`, or for Custom a copy of `custom`, unchanged (also
// when it is blank).
std::string category_name_text(std::string_view custom, CategoryNameKind kind,
                               std::uint8_t language);

// A stored item's "itemType" as the tabs and rows read it: an integer by its low 32 bits (one
// above the largest signed 64-bit value counts as 1), a fraction as 1, a missing or non-number
// value (or an element that is not an object) 1.
std::int32_t category_item_type(const Json& element);

// What an editable row starts from, read from one stored JSON item.
struct CategoryRowSeed {
    std::string id;              // the item's "id" when a text, unchanged; else empty
    std::string name;            // the item's "displayName" when a text; else empty
    std::size_t type_index = 0;  // the resolved built-in type (builtin_category_types())
    std::string_view type;       // its key
    std::int32_t mask = 1;       // its mask
    CategoryNameKind name_kind = CategoryNameKind::Default;  // the placeholder's name kind
};

// The seeds of the rows of `items`, in order: every element gives one row except an object whose
// "starType" is a nonzero integer (the Pinned state, which is no category of its own). Elements
// that are not objects give a row of type "all".
std::vector<CategoryRowSeed> category_row_seeds(std::span<const Json> items);

}  // namespace qm
