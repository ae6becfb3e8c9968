#include "core/lan/protocol/lan_texts.h"

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

std::string lan_ui_text(LanText text) {
    return process_ui_string(text.chinese, text.english);
}

std::string lan_listener_failure_text(std::uint16_t port, std::string_view cause) {
    const std::string number = std::to_string(port);
    std::string text = process_ui_is_chinese() ? "局域网监听失败（端口 " + number + "）："
                                               : "LAN listener failed (port " + number + "): ";
    text += cause;
    return text;
}

}  // namespace qm
