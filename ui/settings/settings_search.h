#pragma once
// The search index of the settings window: every field of every form turned into an entry of
// lower-cased texts (its page label first, then its group, key, label and description, and for a
// choice field its options), grouped by configuration id, and matched by plain substring
// containment. Pure: JSON in, index and matches out.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace qm {

struct SettingsCategory;

// One searchable field: its key exactly as the document holds it, and its texts, each
// lower-cased; the first is always the lower-cased group label.
struct SettingsSearchEntry {
    std::string key;
    std::vector<std::string> texts;
    bool operator==(const SettingsSearchEntry&) const = default;
};

// The entries of one form document, in its field order, under the form's label.
struct SettingsSearchGroup {
    std::string label;
    std::vector<SettingsSearchEntry> entries;
    bool operator==(const SettingsSearchGroup&) const = default;
};

// Config id -> group; inserting a group for an id replaces the old one.
using SettingsSearchIndex = std::map<std::string, SettingsSearchGroup>;

// The fields of one configuration that matched a query.
struct SearchMatch {
    std::string config_id;
    std::string label;
    std::set<std::string> field_keys;  // never empty
    bool operator==(const SearchMatch&) const = default;
};

// The text of a JSON value as the search reads it: "" for null, "true"/"false", a number's
// JSON text, a string itself, an array's element texts joined with ",", "[object Object]".
std::string search_text_of_value(const Json& value);

// Full Unicode lower-case mapping (final sigma included) and trimming of Unicode white space.
std::string search_lower(std::string_view text);
std::string search_trim(std::string_view text);

// The entry of one field, or none when it has no non-empty string "key".
std::optional<SettingsSearchEntry> build_search_entry(std::string_view group_label,
                                                      const Json& field);

// Builds and inserts the group of one form document (label: its non-blank "configLabel", else
// `fallback_label`).
void index_settings_form_for_search(SettingsSearchIndex& index, const std::string& config_id,
                                    std::string_view fallback_label, const Json& document);

// Removes the group of a config id (nothing when absent).
void drop_settings_search_index(SettingsSearchIndex& index, const std::string& config_id);

// Re-indexes a live form from its fields: "textAction" and "mobileSync" are dropped, an
// unloaded form leaves the index alone, otherwise {"fields": fields} is indexed under `label`.
void update_settings_search_index(SettingsSearchIndex& index, const std::string& config_id,
                                  std::string_view label, bool schema_loaded,
                                  std::span<const Json> fields);

// The matches of `query` over the page list's config ids in order ("textAction" and
// "mobileSync" left out, a repeated id skipped): one per config id with matching entries.
std::vector<SearchMatch> match_settings_search(const SettingsSearchIndex& index,
                                               std::span<const SettingsCategory> pages,
                                               std::string_view query);

// No scope takes every config id; otherwise both sides compared with "system" and "homeGlobal"
// read as "global".
bool scope_includes_config(const std::optional<std::string>& scope, std::string_view config_id);

}  // namespace qm
