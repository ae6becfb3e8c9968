/*
 * Holds the one table of built-in types and the readings of stored items that depend on it. A type
 * text and item type resolve to a table entry, the entry's position becomes the type index, and
 * that same number is the name kind, so one lookup serves labels, names and editor rows.
 * category_row_seeds runs this path for stored items, while the name functions use it for single
 * values. Language 0 is looked up in the process at each call, so such texts follow the language
 * resolved at that time.
 */
#include "ui/filters/category_types.h"

#include <array>
#include <limits>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"

namespace qm {
namespace {

// Positions must match CategoryNameKind 0-7, because indexes are cast straight to it; moving a row
// without the enum would give types the wrong names. Position and mask are unrelated: "plaintext"
// is entry 2 with mask 32. Masks must stay distinct, since the lookup by mask takes the first
// match.
constexpr std::array<BuiltinCategoryType, kBuiltinCategoryTypeCount> kCategoryTypeTable{{
    {"all", 1, "全部", "All", "默认", "Default", "all"},
    {"text", 2, "所有文本", "All text", "文本", "Text", "text"},
    {"plaintext", 32, "纯文本", "Plain text", "纯文本", "Plain text", "text"},
    {"richtext", 64, "富文本", "Rich text", "富文本", "Rich text", "code"},
    {"image", 4, "图片", "Images", "图片", "Images", "image"},
    {"file", 8, "文件", "Files", "文件", "Files", "file"},
    {"url", 128, "网址", "URLs", "网址", "URLs", "link"},
    {"other", 16, "步骤", "Steps", "步骤", "Steps", "list"},
}};

// A text member of an object element, else empty; `present` tells whether it was a text.
std::string category_text_member(const Json& element, std::string_view key, bool* present) {
    if (element.is_object()) {
        const auto found = element.find(key);
        if (found != element.end() && found->is_string()) {
            if (present != nullptr)
                *present = true;
            return found->get<std::string>();
        }
    }
    if (present != nullptr)
        *present = false;
    return {};
}

// Whether the element holds the Pinned state ("starType" a nonzero integer).
bool category_row_is_pinned_state(const Json& element) {
    if (!element.is_object())
        return false;
    const auto star = element.find("starType");
    if (star == element.end() || !star->is_number_integer())
        return false;
    // An unsigned value is read as such, so one beyond the signed 64-bit range is still compared
    // correctly with zero. Negative values count as Pinned as well.
    if (star->is_number_unsigned())
        return star->get<std::uint64_t>() != 0;
    return star->get<std::int64_t>() != 0;
}

}  // namespace

std::span<const BuiltinCategoryType, kBuiltinCategoryTypeCount> builtin_category_types() {
    return kCategoryTypeTable;
}

std::size_t builtin_category_index(const BuiltinCategoryType& entry) {
    // Pointer subtraction, valid only for a reference into the table itself; a copied entry would
    // give a meaningless index.
    return static_cast<std::size_t>(&entry - kCategoryTypeTable.data());
}

bool category_language_is_english(std::uint8_t language) {
    if (language == 0)
        return process_resolved_ui_language() == UiLanguageCode::English;
    return language == 2;
}

std::string_view builtin_type_label(std::string_view type, std::int32_t item_type) {
    const BuiltinCategoryType& entry = resolve_builtin_category(type, item_type);
    return category_language_is_english(0) ? entry.label_en : entry.label_zh;
}

CategoryNameKind builtin_name_kind(std::string_view type, std::int32_t item_type) {
    return static_cast<CategoryNameKind>(
        builtin_category_index(resolve_builtin_category(type, item_type)));
}

std::string category_name_text(std::string_view custom, CategoryNameKind kind,
                               std::uint8_t language) {
    const bool english = category_language_is_english(language);
    switch (kind) {
        case CategoryNameKind::Pinned:
            return english ? "Pinned" : "置顶";
        case CategoryNameKind::Custom:
            return std::string(custom);
        default: {
            const auto index = static_cast<std::size_t>(kind);
            // The enum can carry any byte, so a value of 10 or more ends here and yields the
            // caller's text instead of reading past the table.
            if (index >= kCategoryTypeTable.size())
                return std::string(custom);
            const BuiltinCategoryType& entry = kCategoryTypeTable[index];
            return std::string(english ? entry.name_en : entry.name_zh);
        }
    }
}

std::int32_t category_item_type(const Json& element) {
    if (!element.is_object())
        return 1;
    const auto found = element.find("itemType");
    if (found == element.end() || !found->is_number())
        return 1;
    // Must come before the integer test, which is also true for unsigned numbers. Keeping the low
    // 32 bits turns 4294967298 into 2, and in the signed branch below -1 stays -1.
    if (found->is_number_unsigned()) {
        const std::uint64_t value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return 1;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
    }
    if (found->is_number_integer())
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(found->get<std::int64_t>() & 0xFFFFFFFF));
    return 1;
}

std::vector<CategoryRowSeed> category_row_seeds(std::span<const Json> items) {
    std::vector<CategoryRowSeed> seeds;
    for (const Json& element : items) {
        // Skipped items leave no gap, so a seed's position can differ from its item's position in
        // `items`.
        if (category_row_is_pinned_state(element))
            continue;
        bool typed = false;
        std::string type = category_text_member(element, "type", &typed);
        // Only a missing or non-text type becomes "all", whatever the item type says. An empty
        // text is passed on and lets the mask decide: "" with item type 4 resolves to "image".
        if (!typed)
            type = "all";
        const BuiltinCategoryType& entry =
            resolve_builtin_category(type, category_item_type(element));
        CategoryRowSeed seed;
        seed.id = category_text_member(element, "id", nullptr);
        seed.name = category_text_member(element, "displayName", nullptr);
        seed.type_index = builtin_category_index(entry);
        // A view of a string literal in the table, so the seed stays valid after `items` is gone.
        seed.type = entry.key;
        seed.mask = entry.mask;
        seed.name_kind = static_cast<CategoryNameKind>(seed.type_index);
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

}  // namespace qm
