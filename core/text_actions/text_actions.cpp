#include "core/text_actions/text_actions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "core/config/config_batch_writer.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/text_actions/text_action_types.h"
#include "core/util/text.h"

namespace qm {
namespace {

struct TypeRow {
    std::string_view name;
    std::string_view chinese;
    std::string_view english;
    bool need_input;

    std::string_view label() const { return process_ui_text(chinese, english); }
};

// The action types in catalogue order.
constexpr std::array<TypeRow, 6> kTypeRows = {{
    {kTextActionInternal, "内置操作", "Built-in", true},
    {kTextActionSingleReplace, "单次替换", "Find and replace", true},
    {kTextActionZExpression, "表达式", "Expression", true},
    {kTextActionUlvoranAction, "自定义动作", "Custom action", true},
    {kTextActionPair, "对符（前后缀）", "Wrap (prefix and suffix)", true},
    {kTextActionSend, "发送文本", "Send text", false},
}};

struct LabelRow {
    std::string_view id;
    std::string_view chinese;
    std::string_view english;

    std::string_view label() const { return process_ui_text(chinese, english); }
};

// The built-in operations of an Internal action ("Type" of its data).
constexpr std::array<LabelRow, 5> kInternalRows = {{
    {"RemoveEmptyLine", "去除空行", "Remove empty lines"},
    {"RemoveWhiteSpaceLine", "去除空白行", "Remove blank lines"},
    {"StandardText", "规范粘贴", "Normalize text"},
    {"FormatJson", "格式化Json", "Format JSON"},
    {"ZipJson", "压缩Json", "Compact JSON"},
}};

// The regular-expression options the editor offers; the other option bits exist but are not
// offered.
constexpr std::array<LabelRow, 4> kRegexOptionRows = {{
    {"IgnoreCase", "忽略大小写", "Ignore case"},
    {"Multiline", "多行模式", "Multiline"},
    {"Singleline", "单行模式", "Single line"},
    {"RightToLeft", "从右向左", "Right to left"},
}};

// The label of the row with the id, or empty.
std::string_view row_label(std::span<const LabelRow> rows, std::string_view id) {
    const auto found = std::ranges::find(rows, id, &LabelRow::id);
    return found != rows.end() ? found->label() : std::string_view();
}

const TypeRow* type_row(std::string_view name) {
    const auto found = std::ranges::find(kTypeRows, name, &TypeRow::name);
    return found != kTypeRows.end() ? &*found : nullptr;
}

// The type a request names (ASCII case ignored), or none.
const TypeRow* requested_type_row(std::string_view text) {
    const auto found = std::ranges::find_if(
        kTypeRows, [text](const TypeRow& row) { return equals_ascii_ci(text, row.name); });
    return found != kTypeRows.end() ? &*found : nullptr;
}

// The string under the first of the two keys present, else empty (also when that key holds
// another kind).
std::string string_member(const Json& object, std::string_view first, std::string_view second) {
    const Json* value = first_member(object, first, second);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::string trimmed_member(const Json& object, std::string_view first, std::string_view second) {
    return std::string(trim_unicode(string_member(object, first, second)));
}

bool bool_member(const Json& object, std::string_view first, std::string_view second) {
    const Json* value = first_member(object, first, second);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// A stored delay as the view shows it: an integer in the signed 64-bit range as it is, anything
// else 0.
std::int64_t view_delay(const Json* value) {
    if (value == nullptr || !value->is_number_integer()) {
        return 0;
    }
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        return number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? static_cast<std::int64_t>(number)
                   : 0;
    }
    return value->get<std::int64_t>();
}

// A requested delay as it is stored: a non-negative integer capped at 100 ms, anything else 0.
std::int64_t stored_delay(const Json* value) {
    constexpr std::int64_t kMaxDelay = 100;
    if (value == nullptr || !value->is_number_integer()) {
        return 0;
    }
    if (value->is_number_unsigned()) {
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(value->get<std::uint64_t>(), kMaxDelay));
    }
    return std::clamp<std::int64_t>(value->get<std::int64_t>(), 0, kMaxDelay);
}

// The built-in operation an Internal action's request data names under "Type", else "type"
// (ASCII case ignored); the stored data then holds its stored name under "Type" only.
// A name that is no operation is refused: running the action would fail every time.
Expected<void, std::string> settle_internal_operation(const Json* request_data, Json& data) {
    const Json* given =
        request_data != nullptr ? first_member(*request_data, "Type", "type") : nullptr;
    if (given == nullptr) {
        return {};  // the default operation
    }
    const std::string name = given->is_string() ? std::string(trim_unicode(given->get<std::string>()))
                                                : dump_json_compact(*given);
    const auto found = std::ranges::find_if(
        kInternalRows, [&name](const LabelRow& op) { return equals_ascii_ci(name, op.id); });
    if (!given->is_string() || found == kInternalRows.end()) {
        return std::unexpected(
            process_ui_string("不支持的内置操作：", "Unsupported built-in operation: ") + name);
    }
    data["Type"] = std::string(found->id);
    data.erase("type");
    return {};
}

Json label_rows_json(std::span<const LabelRow> rows) {
    Json out = Json::array();
    for (const LabelRow& row : rows) {
        out.push_back(Json{{"id", std::string(row.id)}, {"label", std::string(row.label())}});
    }
    return out;
}

}  // namespace

std::string_view text_action_type_label(std::string_view type_name) {
    const TypeRow* row = type_row(type_name);
    return row != nullptr ? row->label() : std::string_view();
}

std::string_view internal_text_action_label(std::string_view operation) {
    return row_label(kInternalRows, operation);
}

std::string_view regex_option_label(std::string_view option) {
    return row_label(kRegexOptionRows, option);
}

std::string text_action_not_found_text() {
    return process_ui_string("未找到该文本操作。", std::string(kTextActionNotFound));
}

std::optional<std::size_t> text_action_position(std::string_view id, std::size_t count) {
    std::string_view digits = trim_unicode(id);
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (!is_ascii_digit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;  // does not fit 64 unsigned bits
        }
        value = value * 10 + digit;
    }
    if (value >= count) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(value);
}

std::string text_action_summary(const Json& data, std::string_view type_name,
                                std::string_view type_label) {
    const auto text = [&data](std::string_view key) -> const std::string* {
        if (!data.is_object()) {
            return nullptr;
        }
        const auto found = data.find(key);
        return found != data.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                         : nullptr;
    };
    if (type_name == kTextActionPair) {
        const std::string* prefix = text("Prefix");
        const std::string* suffix = text("Suffix");
        return (prefix != nullptr ? *prefix : std::string()) + "…" +
               (suffix != nullptr ? *suffix : std::string());
    }
    if (type_name == kTextActionSend) {
        const std::string* sent = text("Text");
        return sent != nullptr ? *sent : std::string(type_label);
    }
    if (type_name == kTextActionSingleReplace) {
        const std::string* pattern = text("Pattern");
        return pattern != nullptr && !pattern->empty() ? *pattern : std::string(type_label);
    }
    if (type_name == kTextActionInternal) {
        const std::string* operation = text("Type");
        const std::string_view name =
            operation != nullptr ? std::string_view(*operation) : kInternalRows.front().id;
        const std::string_view label = internal_text_action_label(name);
        return !label.empty() ? std::string(label) : std::string(name);
    }
    return std::string(type_label);
}

Json text_action_view_json(const Json& action, std::string_view id) {
    const std::string_view type = text_action_type_of(action);
    const TypeRow* row = type_row(type);
    const Json* stored_data = first_member(action, "Data", "data");
    Json data = stored_data != nullptr ? *stored_data : default_text_action_data(type);
    Json view = Json::object();
    view["id"] = std::string(id);
    view["title"] = string_member(action, "Title", "title");
    view["description"] = string_member(action, "Description", "description");
    view["type"] = std::string(type);
    view["typeLabel"] = std::string(row->label());
    view["simulate"] = bool_member(action, "Simulate", "simulate");
    view["simulateDelay"] = view_delay(first_member(action, "SimulateDelay", "simulateDelay"));
    view["group"] = string_member(action, "Group", "group");
    view["summary"] = text_action_summary(data, type, row->label());
    view["needInput"] = row->need_input;
    view["data"] = std::move(data);
    return view;
}

Expected<Json, std::string> upsert_text_action(std::vector<Json>& actions, const Json& request) {
    static const Json kNoMembers = Json::object();
    const Json& r = request.is_object() ? request : kNoMembers;
    const std::string type_text = trimmed_member(r, "type", "Type");
    const TypeRow* row = requested_type_row(type_text);
    if (row == nullptr) {
        // "na" and "multireplace" name the two numbers without a type and are refused like any
        // other text.
        return std::unexpected(
            process_ui_string("不支持的文本操作类型：", "Unsupported text action type: ") +
            type_text);
    }

    Json data = default_text_action_data(row->name);
    const Json object_type = data["ObjType"];
    const Json* given = first_member(r, "data", "Data");
    if (given != nullptr && !given->is_null() && !given->is_object()) {
        // Taking the defaults instead would store another action than the one asked for.
        return std::unexpected(process_ui_string("文本操作的数据必须是 JSON 对象：",
                                                 "Text action data must be a JSON object: ") +
                               dump_json_compact(*given));
    }
    if (given != nullptr && given->is_object()) {
        for (const auto& [key, value] : given->items()) {
            data[key] = value;  // a default of that name keeps its place
        }
    }
    data["ObjType"] = object_type;
    if (row->name == kTextActionInternal) {
        QM_TRY(settle_internal_operation(given != nullptr && given->is_object() ? given : nullptr, data));
    }

    Json stored = Json::object();
    stored["Title"] = trimmed_member(r, "title", "Title");
    stored["Description"] = trimmed_member(r, "description", "Description");
    stored["Type"] = std::string(row->name);
    stored["Simulate"] = bool_member(r, "simulate", "Simulate");
    stored["SimulateDelay"] = stored_delay(first_member(r, "simulateDelay", "SimulateDelay"));
    stored["Group"] = trimmed_member(r, "group", "Group");
    stored["Data"] = std::move(data);

    std::optional<std::size_t> position;
    if (const auto id = r.find("id"); id != r.end() && id->is_string()) {
        position = text_action_position(id->get_ref<const std::string&>(), actions.size());
    }
    if (position) {
        actions[*position] = stored;
    } else {
        position = actions.size();
        actions.push_back(stored);
    }
    return text_action_view_json(stored, std::to_string(*position));
}

const Json* find_text_action(std::span<const Json> actions, std::string_view id) {
    const auto position = text_action_position(id, actions.size());
    return position ? &actions[*position] : nullptr;
}

Expected<void, std::string> remove_text_action(std::vector<Json>& actions, std::string_view id) {
    const auto position = text_action_position(id, actions.size());
    if (!position) {
        return std::unexpected(text_action_not_found_text());
    }
    actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(*position));
    return {};
}

Expected<void, std::string> write_text_action_data(const std::filesystem::path& path,
                                                   std::span<const Json> actions) {
    Json list = Json::array();
    for (const Json& action : actions) {
        list.push_back(action);
    }
    return save_config_file(path, Json{{"Actions", std::move(list)}});
}

Json text_actions_catalog_json(std::span<const Json> actions) {
    Json views = Json::array();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        views.push_back(text_action_view_json(actions[i], std::to_string(i)));
    }
    Json catalog = Json::object();
    catalog["actions"] = std::move(views);
    catalog["types"] = text_action_types_json();
    catalog["internalTypes"] = internal_text_action_types_json();
    catalog["regexOptions"] = regex_options_json();
    return catalog;
}

Json text_action_types_json() {
    Json out = Json::array();
    for (const TypeRow& row : kTypeRows) {
        out.push_back(Json{{"id", std::string(row.name)},
                           {"label", std::string(row.label())},
                           {"needInput", row.need_input}});
    }
    return out;
}

Json internal_text_action_types_json() {
    return label_rows_json(kInternalRows);
}

Json regex_options_json() {
    return label_rows_json(kRegexOptionRows);
}

}  // namespace qm
