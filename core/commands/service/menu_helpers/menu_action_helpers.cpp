#include "core/commands/service/menu_helpers/menu_action_helpers.h"

#include <optional>

#include "core/clipboard/write/service/paste_commands.h"
#include "core/commands/service/host_toast.h"
#include "core/host/service/ui_language_service.h"

namespace qm {

Expected<void, std::string> copy_text_with_done_toast(const HostCore& host, std::string_view text) {
    QM_TRY(write_text_to_clipboard(host, text));
    show_host_toast(host, text, "success", host_ui_language_is_chinese(host) ? "完成" : "Done",
                    std::nullopt);
    return {};
}

std::vector<std::string> non_empty_json_strings(const Json& values) {
    std::vector<std::string> strings;
    if (!values.is_array()) {
        return strings;
    }
    for (const Json& value : values) {
        if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
            strings.push_back(value.get<std::string>());
        }
    }
    return strings;
}

}  // namespace qm
