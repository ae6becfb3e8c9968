#include "core/launcher/steps/action_steps_summary.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "core/util/json_params.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::string_view kDefaultIcon = "fa:Light_ListOl";
constexpr std::size_t kPreviewLineCount = 4;
constexpr std::size_t kMaxVariableNames = 12;
constexpr std::size_t kFallbackPreviewChars = 80;

struct StepKindInfo {
    std::string_view key;  // ASCII lower case
    std::string_view label;
    std::string_view icon;
    std::string_view english;
};

constexpr std::array<StepKindInfo, 13> kStepKinds = {{
    {"sys:waitkeyboard", "等待按键", "fa:Light_Keyboard:#6aaded", "Wait for a key"},
    {"sys:sendkeys", "模拟按键B（参数）", "fa:Light_Keyboard:#6aaded", "Send keys B (parameter)"},
    {"sys:keyinput", "模拟按键A（录入）", "fa:Light_Keyboard:#6aaded", "Send keys A (recorded)"},
    {"sys:numcompare", "比较数字", "fa:Light_Calculator:#6aaded", "Compare numbers"},
    {"sys:keyoperation", "按键操作", "fa:Light_Keyboard:#6aaded", "Key operation"},
    {"sys:getsysinfo", "获取系统或动作信息", "fa:Light_Cog:#6aaded", "Get system or action info"},
    {"sys:msgbox", "弹窗提示或确认", "fa:Light_ListOl", "Message box or confirmation"},
    {"sys:notify", "提示消息", "fa:Light_Bullhorn:#6aaded", "Notification"},
    {"sys:evalexpression", "执行表达式", "fa:Light_Code", "Evaluate an expression"},
    {"sys:assign", "赋值", "fa:Light_Edit:#6aaded", "Assign"},
    {"sys:subprogram", "运行子程序", "fa:Solid_Cubes:#3196F4", "Run a subprogram"},
    {"sys:csscript", "运行C#代码", "fa:Light_Scroll:#6aaded", "Run C# code"},
    {"sys:runscript", "运行脚本", "fa:Light_Scroll:#6aaded", "Run a script"},
}};

// The launcher writes each key in one of two spellings; the first spelling that is present is
// the one read, whatever its value.
const Json* member(const Json& object, std::string_view first, std::string_view second) {
    return first_json_member(object, {first, second});
}

const Json* array_member(const Json& object, std::string_view first, std::string_view second) {
    const Json* value = member(object, first, second);
    return value != nullptr && value->is_array() ? value : nullptr;
}

bool english(StepWording wording) {
    return wording == StepWording::English;
}

std::string_view untitled_step(StepWording wording) {
    return english(wording) ? "Step" : "步骤";
}

std::string_view step_label(const StepKindInfo& info, StepWording wording) {
    return english(wording) ? info.english : info.label;
}

const StepKindInfo* find_step_kind(std::string_view kind) {
    const std::string key = ascii_lower(kind);
    const auto it = std::ranges::find(kStepKinds, std::string_view(key), &StepKindInfo::key);
    return it == kStepKinds.end() ? nullptr : &*it;
}

std::string stats_label(std::int64_t step_count, std::int64_t variable_count, StepWording wording) {
    if (english(wording)) {
        return std::to_string(step_count) + (step_count == 1 ? " step · " : " steps · ") +
               std::to_string(variable_count) + (variable_count == 1 ? " variable" : " variables");
    }
    return std::to_string(step_count) + " 步 · " + std::to_string(variable_count) + " 变量";
}

Json make_summary(std::int32_t step_count, std::int64_t variable_count, Json preview_lines,
                  std::string preview_text, std::string primary_icon, StepWording wording) {
    Json summary = Json::object();
    summary["stepCount"] = step_count;
    summary["variableCount"] = variable_count;
    summary["previewLines"] = std::move(preview_lines);
    summary["previewText"] = std::move(preview_text);
    summary["primaryIcon"] = std::move(primary_icon);
    Json stats = Json::object();
    stats["count"] = step_count;
    stats["variableCount"] = variable_count;
    summary["stats"] = std::move(stats);
    summary["statsLabel"] = stats_label(step_count, variable_count, wording);
    return summary;
}

// The first names of the variables array: "Key" (else "key") when it is a non-empty string.
std::vector<std::string> variable_names(const Json* variables) {
    std::vector<std::string> names;
    if (variables == nullptr) {
        return names;
    }
    for (const Json& variable : *variables) {
        if (names.size() == kMaxVariableNames) {
            break;
        }
        const Json* key = member(variable, "Key", "key");
        if (key != nullptr && key->is_string() && !key->get_ref<const std::string&>().empty()) {
            names.push_back(key->get<std::string>());
        }
    }
    return names;
}

// Step lists come from the launcher: a byte-order mark at the very start is ignored, as JSON
// readers may, and a repeated key keeps its last value.
std::optional<Json> parse_step_text(std::string_view text) {
    Result<Json> value = parse_json(without_utf8_bom(text), DuplicateKeys::KeepLast);
    if (!value) {
        return std::nullopt;
    }
    return std::move(*value);
}

Json pick_members(const Json& summary, std::initializer_list<std::string_view> names) {
    Json result = Json::object();
    for (const std::string_view name : names) {
        const std::string key(name);
        const auto it = summary.find(key);
        result[key] = it == summary.end() ? Json(nullptr) : *it;
    }
    return result;
}

}  // namespace

Json summarize_action_steps(std::string_view text, StepWording wording) {
    if (is_blank(text)) {
        return make_summary(0, 0, Json::array(), {}, {}, wording);
    }
    const std::optional<Json> root = parse_step_text(text);
    if (!root) {
        Json summary = make_summary(0, 0, Json::array(), {}, {}, wording);
        summary["previewText"] = step_text_fallback_preview(text, wording);
        return summary;
    }

    static const Json kNoSteps = Json::array();
    const Json* steps_member = array_member(*root, "Steps", "steps");
    const Json& steps = steps_member != nullptr ? *steps_member : kNoSteps;
    const Json* variables = array_member(*root, "Variables", "variables");
    const std::int64_t variable_count =
        variables != nullptr ? static_cast<std::int64_t>(variables->size()) : 0;

    const std::int32_t step_count = count_enabled_steps(steps);

    Json preview_lines = Json::array();
    for (const Json& step : steps) {
        if (preview_lines.size() == kPreviewLineCount) {
            break;
        }
        if (step.is_object()) {
            preview_lines.push_back(build_step_entry(step, wording));
        }
    }

    std::vector<std::string> display_texts;
    for (const Json& entry : preview_lines) {
        display_texts.push_back(entry["displayText"].get<std::string>());
    }
    std::string preview_text = join(display_texts, "\n");
    if (static_cast<std::size_t>(step_count) > preview_lines.size()) {
        preview_text += english(wording) ? "\n… " + std::to_string(step_count) + " steps in all"
                                         : "\n… 共 " + std::to_string(step_count) + " 步";
    }
    const std::vector<std::string> names = variable_names(variables);
    if (!names.empty()) {
        preview_text += (english(wording) ? "\nVariables: " : "\n变量: ") + join(names, "  ");
    }

    std::string primary_icon =
        preview_lines.empty() ? std::string() : preview_lines.front()["icon"].get<std::string>();
    return make_summary(step_count, variable_count, std::move(preview_lines),
                        std::move(preview_text), std::move(primary_icon), wording);
}

Json steps_summary_result(std::string_view text) {
    return pick_members(summarize_action_steps(text),
                        {"stepCount", "variableCount", "statsLabel", "previewText", "primaryIcon"});
}

Json steps_presentation_result(std::string_view text) {
    return pick_members(
        summarize_action_steps(text),
        {"stepCount", "variableCount", "statsLabel", "previewText", "primaryIcon", "previewLines"});
}

Json build_step_entry(const Json& step, StepWording wording) {
    const Json* kind_value = member(step, "StepRunnerKey", "stepRunnerKey");
    const std::string_view kind = kind_value != nullptr && kind_value->is_string()
                                      ? trim_unicode(kind_value->get_ref<const std::string&>())
                                      : std::string_view();

    std::string title(untitled_step(wording));
    std::string icon(kDefaultIcon);
    if (!kind.empty()) {
        if (const StepKindInfo* info = find_step_kind(kind)) {
            title = step_label(*info, wording);
            icon = info->icon;
        } else {
            title = kind;
        }
    }

    std::optional<std::string> summary;
    const Json* input = member(step, "inputParams", "InputParams");
    if (input != nullptr && input->is_object()) {
        summary = trimmed_string(member(*input, "summary", "Summary"));
    }
    if (!summary) {
        summary = title;
    }

    if (std::optional<std::string> own_icon = trimmed_string(member(step, "Icon", "icon"))) {
        icon = std::move(*own_icon);
    }
    const Json* disabled_value = member(step, "Disabled", "disabled");
    const bool disabled =
        disabled_value != nullptr && disabled_value->is_boolean() && disabled_value->get<bool>();

    const bool plain = *summary == title;
    Json entry = Json::object();
    entry["icon"] = std::move(icon);
    entry["title"] = title;
    entry["summary"] = *summary;
    entry["displayText"] = plain ? title : title + ": " + *summary;
    entry["summarySuffix"] = plain ? std::string() : ": " + *summary;
    entry["disabled"] = disabled;
    return entry;
}

std::int32_t count_enabled_steps(const Json& steps) {
    // Walked with an explicit stack so that deeply nested step lists cannot exhaust the call
    // stack; the count saturates at the 32-bit maximum.
    std::int64_t count = 0;
    std::vector<const Json*> pending;
    if (steps.is_array()) {
        pending.push_back(&steps);
    }
    while (!pending.empty()) {
        const Json* list = pending.back();
        pending.pop_back();
        for (const Json& step : *list) {
            if (!step.is_object()) {
                continue;
            }
            const Json* disabled = member(step, "Disabled", "disabled");
            if (disabled != nullptr && disabled->is_boolean() && disabled->get<bool>()) {
                continue;
            }
            ++count;
            if (const Json* nested = array_member(step, "IfSteps", "ifSteps")) {
                pending.push_back(nested);
            }
            if (const Json* nested = array_member(step, "ElseSteps", "elseSteps")) {
                pending.push_back(nested);
            }
        }
    }
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

Json empty_steps_summary() {
    return make_summary(0, 0, Json::array(), {}, {}, StepWording::Stored);
}

std::string step_text_fallback_preview(std::string_view text, StepWording wording) {
    const std::string_view lead = trim_unicode_start(text);
    if (!lead.empty() && (lead.front() == '{' || lead.front() == '[')) {
        switch (wording) {
            case StepWording::Stored:
                return "Ulvoran 步骤";
            case StepWording::Chinese:
                return "Ulvoran 启动器步骤";
            case StepWording::English:
                return "Ulvoran launcher steps";
        }
    }
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    // Step text may come from outside as arbitrary bytes; the preview goes into JSON, so it
    // must be valid UTF-8.
    const std::string valid = to_valid_utf8(trim_unicode(line));
    if (scalar_count(valid) <= kFallbackPreviewChars) {
        return valid;
    }
    return std::string(first_scalars(valid, kFallbackPreviewChars)) + "...";
}

std::string step_preview_text(std::string_view text, StepWording wording) {
    const Json summary = summarize_action_steps(text, wording);
    const auto it = summary.find("previewText");
    if (it != summary.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
        return it->get<std::string>();
    }
    return step_text_fallback_preview(text, wording);
}

}  // namespace qm
