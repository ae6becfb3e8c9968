/*
 * Turns the fields of settings forms into lower-cased texts and finds the fields whose texts
 * contain a query. update_settings_search_index wraps a live form's fields in a document for
 * index_settings_form_for_search, which builds one entry per usable field and stores them as the
 * group of that configuration. match_settings_search then walks the page list, so its results
 * follow page order and not the order of the index. Index texts and query must both pass through
 * search_lower, because the comparison is a plain substring test.
 */
#include "ui/settings/settings_search.h"

#include <charconv>
#include <cstdint>
#include <system_error>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/util/text.h"
#include "ui/settings/settings_pages.h"

namespace qm {

namespace {

// The pages whose fields are never search results, even when a document of theirs is indexed.
bool never_search_result(std::string_view config_id) {
    return config_id == "textAction" || config_id == "mobileSync";
}

// The System page and its alias share the global page.
std::string_view search_scope_alias(std::string_view page_id) {
    return page_id == "system" || page_id == "homeGlobal" ? std::string_view("global") : page_id;
}

std::string search_number_text(const Json& value) {
    // Unsigned has to be tested first, since is_number_integer is true for unsigned values as
    // well: 18446744073709551615 read as a signed number would come out as -1.
    if (value.is_number_unsigned())
        return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return std::to_string(value.get<std::int64_t>());
    // The shortest form that reads back as the same double.
    char buffer[64];
    // No trailing ".0" is written, so 1.0 gives "1" and 0.5 gives "0.5".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>());
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

// Null, false, zero and the empty text are false; everything else, empty arrays and objects
// included, is true.
bool search_truthy(const Json& value) {
    if (value.is_null())
        return false;
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() != 0;
    if (value.is_number_integer())
        return value.get<std::int64_t>() != 0;
    if (value.is_number_float())
        return value.get<double>() != 0.0;
    if (value.is_string())
        return !value.get_ref<const std::string&>().empty();
    return true;
}

// The member's value when the object has it and it is not null.
const Json* search_present_member(const Json& object, std::string_view name) {
    const auto found = object.find(name);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string lower_text_of(const Json& value) {
    return search_lower(search_text_of_value(value));
}

// The texts of the selection items of a choice field: each readable item's trimmed key, its
// name (the key again without one) and its description when it has the member at all.
bool append_selection_item_texts(const Json& field, std::vector<std::string>& texts) {
    const Json* items = nullptr;
    // The first spelling with a non-null value wins, even if that value is not an array; the later
    // spellings are then not tried.
    for (const std::string_view name : {"selectionItems", "selectionitems", "selectionitem"}) {
        items = search_present_member(field, name);
        if (items != nullptr)
            break;
    }
    // False tells build_search_entry to read "options" instead.
    if (items == nullptr || !items->is_array() || items->empty())
        return false;
    for (const Json& item : *items) {
        if (!item.is_object())
            continue;
        const auto key = item.find("key");
        const std::string trimmed =
            key == item.end() ? std::string() : search_trim(search_text_of_value(*key));
        if (trimmed.empty())
            continue;
        std::string lowered_key = search_lower(trimmed);
        const Json* name = search_present_member(item, "name");
        texts.push_back(lowered_key);
        // The key may be moved from here, which is why the push before it takes a copy.
        texts.push_back(name != nullptr ? lower_text_of(*name) : std::move(lowered_key));
        // Looked up directly, so a null description adds an empty text. That can never match,
        // because match_settings_search returns early on an empty needle.
        if (const auto des = item.find("des"); des != item.end())
            texts.push_back(lower_text_of(*des));
    }
    // True even when each item was skipped as unreadable, so "options" is not read in that case.
    return true;
}

void append_option_texts(const Json& field, std::vector<std::string>& texts) {
    const auto options = field.find("options");
    if (options == field.end() || !options->is_array())
        return;
    for (const Json& option : *options) {
        // Options are plain values of any JSON type: the number 10 is indexed as "10", and null
        // becomes empty and is left out.
        const std::string trimmed = search_trim(search_text_of_value(option));
        if (!trimmed.empty())
            texts.push_back(search_lower(trimmed));
    }
}

bool is_ascii_text(std::string_view text) {
    for (const char c : text) {
        // Without the cast, a platform with signed char would see bytes from 0x80 up as negative
        // and take them for ASCII.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

}  // namespace

std::string search_text_of_value(const Json& value) {
    if (value.is_boolean())
        return value.get<bool>() ? "true" : "false";
    if (value.is_number())
        return search_number_text(value);
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_array()) {
        std::string joined;
        bool first = true;
        for (const Json& element : value) {
            if (!first)
                joined += ',';
            first = false;
            // Nested arrays flatten through the recursion: [1,[2,3]] gives "1,2,3". A null element
            // leaves its place empty, so [null,"a"] gives ",a".
            joined += search_text_of_value(element);
        }
        return joined;
    }
    if (value.is_object())
        return "[object Object]";
    return {};
}

std::string search_lower(std::string_view text) {
    // For pure ASCII both ways give the same text; this one spares the conversion to UTF-16 and
    // back.
    if (is_ascii_text(text))
        return ascii_lower(text);
    // The root locale's full mapping: one character may become several, and a capital sigma
    // ending a word becomes the final sigma.
    std::string lowered;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lowered);
    return lowered;
}

std::string search_trim(std::string_view text) {
    return std::string(trim_unicode(text));
}

std::optional<SettingsSearchEntry> build_search_entry(std::string_view group_label,
                                                      const Json& field) {
    if (!field.is_object())
        return std::nullopt;
    const auto key = field.find("key");
    if (key == field.end() || !key->is_string() || key->get_ref<const std::string&>().empty())
        return std::nullopt;
    // The key keeps its case, since it identifies the field in the results. With the group label
    // among the texts, a query found in that label matches each field of the group.
    SettingsSearchEntry entry{key->get<std::string>(), {search_lower(group_label)}};
    for (const std::string_view name : {"group", "key", "label", "description"}) {
        const auto member = field.find(name);
        // A missing or false-like member adds no text: a label of 0 is skipped, but the string "0"
        // is indexed.
        if (member != field.end() && search_truthy(*member))
            entry.texts.push_back(lower_text_of(*member));
    }
    const auto input_type = field.find("inputType");
    // Choices are indexed only for the "enum" input type; another field's options are ignored.
    if (input_type != field.end() && input_type->is_string() &&
        input_type->get_ref<const std::string&>() == "enum") {
        if (!append_selection_item_texts(field, entry.texts))
            append_option_texts(field, entry.texts);
    }
    return entry;
}

void index_settings_form_for_search(SettingsSearchIndex& index, const std::string& config_id,
                                    std::string_view fallback_label, const Json& document) {
    SettingsSearchGroup group;
    // For a document that is not an object, end() stands for "not found" here and for the fields
    // below. The result is a group with the fallback label and no entries.
    const auto label = document.is_object() ? document.find("configLabel") : document.end();
    if (label != document.end() && label->is_string() &&
        !is_blank(label->get_ref<const std::string&>()))
        group.label = label->get<std::string>();
    else
        group.label = std::string(fallback_label);
    const auto fields = document.is_object() ? document.find("fields") : document.end();
    if (fields != document.end() && fields->is_array()) {
        for (const Json& field : *fields) {
            if (auto entry = build_search_entry(group.label, field))
                group.entries.push_back(std::move(*entry));
        }
    }
    // The group is replaced as a whole, so fields missing from the new document disappear from the
    // search.
    index.insert_or_assign(config_id, std::move(group));
}

void drop_settings_search_index(SettingsSearchIndex& index, const std::string& config_id) {
    index.erase(config_id);
}

void update_settings_search_index(SettingsSearchIndex& index, const std::string& config_id,
                                  std::string_view label, bool schema_loaded,
                                  std::span<const Json> fields) {
    // Comes before the loaded test, so an indexed group of such a page is removed even while its
    // form is unloaded.
    if (never_search_result(config_id)) {
        drop_settings_search_index(index, config_id);
        return;
    }
    // Keeps the group indexed earlier, if there is one, so its fields can still be found.
    if (!schema_loaded)
        return;
    Json records = Json::array();
    for (const Json& field : fields)
        records.push_back(field);
    // The document carries no "configLabel", so the group always takes the label passed in.
    Json document = Json::object();
    document["fields"] = std::move(records);
    index_settings_form_for_search(index, config_id, label, document);
}

std::vector<SearchMatch> match_settings_search(const SettingsSearchIndex& index,
                                               std::span<const SettingsCategory> pages,
                                               std::string_view query) {
    // A query typed as "  Font " searches for "font".
    const std::string needle = search_lower(search_trim(query));
    std::vector<SearchMatch> matches;
    if (needle.empty())
        return matches;
    // The views point into the ids held by pages, which outlives this call.
    std::set<std::string_view> seen;
    for (const SettingsCategory& page : pages) {
        // insert reports false for an id already seen, so a page listed twice gives one match.
        if (never_search_result(page.id) || !seen.insert(page.id).second)
            continue;
        const auto group = index.find(page.id);
        if (group == index.end())
            continue;
        SearchMatch match{page.id, group->second.label, {}};
        for (const SettingsSearchEntry& entry : group->second.entries) {
            for (const std::string& text : entry.texts) {
                // One hit is enough for a field. The keys form a set, so fields that share a key
                // within a group are reported once.
                if (text.find(needle) != std::string::npos) {
                    match.field_keys.insert(entry.key);
                    break;
                }
            }
        }
        // Keeps the promise that field_keys is never empty: a page without hits yields no match at
        // all.
        if (!match.field_keys.empty())
            matches.push_back(std::move(match));
    }
    return matches;
}

bool scope_includes_config(const std::optional<std::string>& scope, std::string_view config_id) {
    // The empty scope is tested first, so it is never dereferenced.
    return !scope || search_scope_alias(*scope) == search_scope_alias(config_id);
}

}  // namespace qm
