#include "core/launcher/launcher_expressions.h"

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::string_view kClipTextVariable = "[cliptext]";

// The next placeholder at or after `from`: "{", one or more bytes none of which is "}", "^" or
// "{", then "}" (the leftmost such match, as a regular-expression search finds it). The
// excluded characters are ASCII, so a byte scan never splits a character.
struct Placeholder {
    std::size_t start;
    std::size_t end;  // one past the closing brace
};

std::optional<Placeholder> find_placeholder(std::string_view text, std::size_t from) {
    for (std::size_t open = text.find('{', from); open != std::string_view::npos;
         open = text.find('{', open + 1)) {
        const std::size_t stop = text.find_first_of("}^{", open + 1);
        if (stop != std::string_view::npos && stop > open + 1 && text[stop] == '}') {
            return Placeholder{open, stop + 1};
        }
    }
    return std::nullopt;
}

std::string fill_template(std::string_view body, const Json& variables,
                          const ClipTextReader& clip_text) {
    std::string out;
    out.reserve(body.size());
    std::size_t copied = 0;
    while (const std::optional<Placeholder> found = find_placeholder(body, copied)) {
        out += body.substr(copied, found->start - copied);
        const std::string_view name = body.substr(found->start + 1, found->end - found->start - 2);
        const std::optional<Json> value = resolve_expression_variable(name, variables, clip_text);
        if (!value) {
            out += body.substr(found->start, found->end - found->start);
        } else if (value->is_object()) {
            out += dump_json_compact(*value);
        } else if (Expected<std::string, std::string> text = format_expression_result(*value)) {
            out += *text;
        }
        copied = found->end;
    }
    out += body.substr(copied);
    return out;
}

}  // namespace

std::string_view expression_result_kind_text() {
    return process_ui_text("表达式结果不是文本、数值或文本列表，已停止替换。",
                           "The expression's result is not a text, a number or a list of texts; "
                           "nothing was replaced.");
}

std::string_view expression_launcher_missing_text() {
    return process_ui_text("无法计算表达式：Ulvoran 插件未连接。",
                           "Cannot evaluate the expression: the Ulvoran launcher plug-in is not "
                           "connected.");
}

std::string_view launcher_action_id_missing_text() {
    return process_ui_text("未设置 Ulvoran 动作 ID。", "No Ulvoran launcher action ID is set.");
}

Json build_expression_parameters(std::string_view text) {
    Json list = Json::array();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            list.push_back(std::string(text.substr(start, end - start)));
        }
        start = end + 1;
    }
    Json parameters = Json::object();
    parameters["text"] = std::string(text);
    parameters["list"] = std::move(list);
    return parameters;
}

std::optional<Json> resolve_expression_variable(std::string_view name, const Json& variables,
                                                const ClipTextReader& clip_text) {
    if (name == kClipTextVariable) {
        return Json(clip_text ? clip_text() : std::string());
    }
    if (variables.is_object()) {
        if (const auto found = variables.find(name); found != variables.end()) {
            return *found;
        }
    }
    return std::nullopt;
}

std::optional<Json> evaluate_local_expression(std::string_view expression, const Json& variables,
                                              const ClipTextReader& clip_text) {
    if (expression.size() < 2 || (!expression.starts_with("$=") && !expression.starts_with("$$"))) {
        return Json(std::string(expression));
    }
    const std::string_view rest = expression.substr(2);
    if (expression.starts_with("$$")) {
        return Json(fill_template(rest, variables, clip_text));
    }
    const std::string_view trimmed = trim_unicode(rest);
    if (trimmed.size() >= 2 && trimmed.front() == '{' && trimmed.back() == '}') {
        return resolve_expression_variable(trimmed.substr(1, trimmed.size() - 2), variables,
                                           clip_text);
    }
    auto literal = parse_json(trimmed, DuplicateKeys::KeepLast);
    if (literal && (literal->is_boolean() || literal->is_number() || literal->is_string())) {
        return std::move(*literal);
    }
    return std::nullopt;
}

Expected<std::string, std::string> format_expression_result(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_boolean()) {
        return std::string(value.get<bool>() ? "True" : "False");
    }
    if (value.is_number()) {
        return dump_json_compact(value);
    }
    if (value.is_array()) {
        std::string joined;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (!value[i].is_string()) {
                return std::unexpected(std::string(expression_result_kind_text()));
            }
            if (i > 0) {
                joined += "\r\n";
            }
            joined += value[i].get_ref<const std::string&>();
        }
        return joined;
    }
    return std::unexpected(std::string(expression_result_kind_text()));
}

Json launcher_expression_payload(std::string_view expression, const Json& parameters) {
    Json payload = Json::object();
    payload["Expression"] = std::string(expression);
    payload["ParametersJson"] = dump_json_compact(parameters);
    return payload;
}

Json launcher_action_payload(std::string_view action_id, std::string_view input) {
    Json payload = Json::object();
    payload["ActionId"] = std::string(trim_unicode(action_id));
    payload["UlvoranInParams"] = std::string(input);
    return payload;
}

std::optional<std::string> launcher_action_url(std::string_view action_id, std::string_view input) {
    const std::string_view id = trim_unicode(action_id);
    if (id.empty()) {
        return std::nullopt;
    }
    // The last character that ends at or before the byte limit closes the input; one that
    // crosses it is dropped whole.
    std::size_t cut = 0;
    while (cut < input.size()) {
        const std::size_t length = decode_utf8_at(input, cut).length;
        if (cut + length > kLauncherActionUrlInputBytes) {
            break;
        }
        cut += length;
    }
    std::string url = "ulvoran:runaction:";
    url += id;
    url += '?';
    url += input.substr(0, cut);
    return url;
}

}  // namespace qm
