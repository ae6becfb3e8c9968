#include "core/text_actions/internal_text_actions.h"

#include "core/clipboard/write/payload_conversions.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"

namespace qm {
namespace {

// Repeated keys keep the last value, as a JSON reader does; the order of first appearance stays.
Expected<Json, std::string> read_json_text(std::string_view text) {
    auto parsed = parse_json(text, DuplicateKeys::KeepLast);
    if (!parsed) {
        // The reader's own text is the detail of a whole message in the UI language.
        return std::unexpected(
            process_ui_string("文本不是有效的 JSON：", "The text is not valid JSON: ") +
            parsed.error().detail);
    }
    return std::move(*parsed);
}

// The lines of `text` (split at LF, trailing CRs removed) that `keep` accepts, joined with CR LF
// when the text holds one, else with LF; no break after the last line.
template <typename Keep>
std::string filter_lines(std::string_view text, Keep keep) {
    const std::string_view separator =
        text.find("\r\n") != std::string_view::npos ? std::string_view("\r\n") : "\n";
    std::string out;
    out.reserve(text.size());
    bool first = true;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (keep(line)) {
            if (!first) {
                out += separator;
            }
            out += line;
            first = false;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

Expected<std::string, std::string> run_internal_text_action(const Json& data,
                                                            std::string_view text) {
    std::string operation = "RemoveEmptyLine";
    if (data.is_object()) {
        if (const auto type = data.find("Type"); type != data.end() && type->is_string()) {
            operation = type->get<std::string>();
        }
    }
    if (operation == "ZipJson") {
        QM_ASSIGN_OR_RETURN(const Json value, read_json_text(text));
        return dump_json_compact(value);
    }
    if (operation == "FormatJson") {
        QM_ASSIGN_OR_RETURN(const Json value, read_json_text(text));
        return dump_json_pretty(value, 2);
    }
    if (operation == "StandardText") {
        return run_standard_text_action(text);
    }
    if (operation == "RemoveWhiteSpaceLine") {
        return filter_lines(text, [](std::string_view line) { return !is_blank(line); });
    }
    if (operation == "RemoveEmptyLine") {
        return filter_lines(text, [](std::string_view line) { return !line.empty(); });
    }
    return std::unexpected(
        process_ui_string("不支持的内置操作：", "Unsupported internal text action: ") + operation);
}

}  // namespace qm
