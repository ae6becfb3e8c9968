/*
 * Turns stored actions and catalogue entries, held as JSON, into the strings, positions and flags
 * the page draws. Text keys and the simulate flag are read through two tolerant getters, so an
 * entry with missing or mistyped keys still yields a card and a confirmation. The chip list and
 * the filter share one trimming helper, which is why a chip's key finds the actions it was built
 * from. UI wording is looked up at each call, so results follow the UI language.
 */
#include "ui/text_actions/text_actions_view.h"

#include <algorithm>

#include "core/config/ui_language/process_ui_language.h"
#include "core/text_actions/text_actions.h"
#include "core/util/text.h"

namespace qm {
namespace {

// Chips and filter both compare this trimmed form, so "Work" and " Work " fall into one group and
// a group of blanks counts as none.
std::string trimmed_group(const Json& entry) {
    return std::string(trim_unicode(text_action_entry_text(entry, "group")));
}

}  // namespace

std::string text_action_entry_text(const Json& entry, std::string_view key) {
    if (!entry.is_object())
        return {};
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_string())
        return {};
    return found->get<std::string>();
}

std::vector<TextActionFilterEntry> text_action_filter_entries(const std::vector<Json>& actions) {
    std::vector<TextActionFilterEntry> entries = {
        {std::string(kTextActionFilterAll), std::string(process_ui_text("所有", "All"))},
        {std::string(kTextActionFilterUngrouped),
         std::string(process_ui_text("未分组", "Ungrouped"))},
    };
    std::vector<std::string> groups;
    for (const Json& action : actions) {
        std::string group = trimmed_group(action);
        if (!group.empty())
            groups.push_back(std::move(group));
    }
    std::sort(groups.begin(), groups.end());
    // unique drops only neighbouring duplicates, so it depends on the sort above: b, a, b is
    // sorted to a, b, b and ends as a, b.
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    for (std::string& group : groups)
        entries.push_back({group, group});
    return entries;
}

std::vector<std::size_t> visible_text_actions(const std::vector<Json>& actions,
                                              std::string_view filter) {
    std::vector<std::size_t> visible;
    // Positions come out in ascending order, so the cards keep the order of `actions`. They hold
    // only for this vector, until it changes.
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (filter == kTextActionFilterAll) {
            visible.push_back(i);
            continue;
        }
        const std::string group = trimmed_group(actions[i]);
        // `filter` itself is not trimmed, so it has to be a chip's key as it stands.
        if (filter == kTextActionFilterUngrouped ? group.empty() : group == filter)
            visible.push_back(i);
    }
    return visible;
}

std::string text_action_shown_label(const Json& entry, std::string_view label) {
    return !label.empty() ? std::string(label) : text_action_entry_text(entry, "label");
}

TextActionCardLines text_action_card_lines(const Json& entry) {
    // The labels and the summary are made again in the UI language now; the entry's own ones are
    // in the language of the load that brought it.
    const std::string type = text_action_entry_text(entry, "type");
    const std::string_view own_label = text_action_type_label(type);
    const std::string type_label =
        !own_label.empty() ? std::string(own_label) : text_action_entry_text(entry, "typeLabel");
    TextActionCardLines lines;
    lines.title = text_action_entry_text(entry, "title");
    if (lines.title.empty())
        lines.title = type_label;
    lines.detail = text_action_entry_text(entry, "description");
    if (lines.detail.empty()) {
        // A non-object has no keys to look up; it takes end() and falls back to the stored
        // summary, which then reads as empty.
        const auto data = entry.is_object() ? entry.find("data") : entry.end();
        lines.detail = !own_label.empty() && data != entry.end()
                           ? text_action_summary(*data, type, type_label)
                           : text_action_entry_text(entry, "summary");
    }
    const std::string group = text_action_entry_text(entry, "group");
    lines.meta = type_label;
    lines.meta += " · ";
    // Trimming only decides whether there is a group; the card shows the name as stored,
    // surrounding spaces included.
    lines.meta +=
        trim_unicode(group).empty() ? std::string(process_ui_text("未分组", "Ungrouped")) : group;
    if (text_action_flag(entry, "simulate"))
        lines.meta += process_ui_text(" · 模拟输入", " · Simulated input");
    return lines;
}

std::string text_action_delete_confirmation(const Json& target) {
    // The title stands in corner brackets in Chinese and in quotation marks in English.
    std::string line(process_ui_text("确认删除「", "Delete “"));
    line += text_action_entry_text(target, "title");
    line += process_ui_text("」？此操作不可恢复。", "”? This cannot be undone.");
    return line;
}

bool text_action_flag(const Json& value, std::string_view key) {
    if (!value.is_object())
        return false;
    const auto found = value.find(key);
    // The string "true" and the number 1 both count as false.
    return found != value.end() && found->is_boolean() && found->get<bool>();
}

std::uint64_t text_action_regex_options(const Json& data) {
    if (!data.is_object())
        return 0;
    const auto found = data.find("Options");
    if (found == data.end())
        return 0;
    // Unsigned values keep their full 64-bit range here; the signed branch below serves
    // non-negative values stored as signed. -1, 2.0 and "2" all give 0.
    if (found->is_number_unsigned())
        return found->get<std::uint64_t>();
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(found->get<std::int64_t>());
    return 0;
}

std::uint64_t text_action_regex_option_bit(std::string_view id) {
    if (id == "IgnoreCase")
        return 1;
    if (id == "Multiline")
        return 2;
    if (id == "Singleline")
        return 16;
    if (id == "RightToLeft")
        return 64;
    return 0;
}

std::uint64_t toggle_text_action_regex_option(std::uint64_t options, std::uint64_t bit) {
    // With options 3 and bit 2, one click gives 1 and the next gives 3 again. Other bits stay as
    // they were, including those without a chip.
    return (options & bit) != 0 ? options & ~bit : options | bit;
}

bool text_action_shows_simulate(const std::vector<Json>& types, std::string_view type) {
    for (const Json& entry : types) {
        if (!entry.is_object())
            continue;
        const auto id = entry.find("id");
        // The first entry with this id settles the result, so a later duplicate has no say. A
        // needInput that is missing or not a boolean leaves the block shown.
        if (id == entry.end() || !id->is_string() || id->get<std::string>() != type)
            continue;
        const auto need = entry.find("needInput");
        return !(need != entry.end() && need->is_boolean() && !need->get<bool>());
    }
    return true;
}

std::string text_action_check_label(bool checked, std::string_view label) {
    std::string text = checked ? "☑ " : "☐ ";
    text += label;
    return text;
}

}  // namespace qm
