// The figures, texts and shared elements of the LAN page.

#include "ui/management/lan/lan_page_view.h"

#include <algorithm>

#include "core/config/ui_language/process_ui_language.h"
#include "core/lan/protocol/lan_texts.h"
#include "ui/management/lan/lan_message_view.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/theme_tooltip.h"
#include "uikit/platform_queries.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::px;

LanStatusSummary summarize_lan_status(const Json& status, std::span<const Json> peers) {
    LanStatusSummary summary;
    summary.enabled = lan_json_flag(status, "enabled");
    summary.running = lan_json_flag(status, "running");
    summary.paired_count =
        static_cast<std::size_t>(std::count_if(peers.begin(), peers.end(), [](const Json& peer) {
            return lan_json_flag(peer, "paired");
        }));
    summary.status_text = summary.running   ? process_ui_string("已连接", "Connected")
                          : summary.enabled ? process_ui_string("连接异常", "Connection error")
                                            : process_ui_string("未开启", "Off");
    return summary;
}

std::vector<std::string> lan_notice_texts(const std::optional<std::string>& notice,
                                          const Json& status) {
    std::vector<std::string> texts;
    if (notice && !notice->empty())
        texts.push_back(lan_shown_text(*notice));
    std::string error = lan_shown_text(lan_json_text(status, "error"));
    if (!error.empty() && std::find(texts.begin(), texts.end(), error) == texts.end())
        texts.push_back(std::move(error));
    return texts;
}

std::string lan_devices_label(std::size_t paired_count) {
    std::string label = process_ui_string("设备", "Devices");
    if (paired_count > 0)
        label += " " + std::to_string(paired_count);
    return label;
}

std::string lan_switch_label(bool enabled) {
    return enabled ? process_ui_string("已开启", "On") : process_ui_string("开启", "Enable");
}

std::string lan_failed_send_title(std::span<const std::string> clip_item_ids) {
    std::string title = process_ui_string("发送失败", "Send failed") + ": ";
    for (std::size_t i = 0; i < clip_item_ids.size(); ++i) {
        if (i > 0)
            title += ", ";
        title += clip_item_ids[i];
    }
    return title;
}

LanConversationRow read_lan_conversation(const Json& conversation) {
    LanConversationRow row;
    row.id = lan_json_text(conversation, "id");
    row.kind = lan_json_text(conversation, "kind");
    row.title = lan_shown_text(lan_json_text(conversation, "title"));
    row.online = lan_json_flag(conversation, "online");
    if (const std::uint64_t unread = lan_json_count(conversation, "unreadCount"); unread > 0)
        row.unread = unread;
    const std::string last = lan_json_text(conversation, "lastMessage");
    row.subtitle = !last.empty() ? last
                   : row.kind == "group"
                       ? process_ui_string("发送给所有已配对设备", "Send to all paired devices")
                       : process_ui_string("暂无消息", "No messages");
    return row;
}

LanPaneHeader lan_pane_header(std::span<const Json> conversations, std::string_view selected_id,
                              std::size_t paired_count) {
    const std::string offline =
        process_ui_string("离线 · 上线后自动发送", "Offline · sends automatically when online");
    const Json* shown = nullptr;
    for (const Json& conversation : conversations) {
        if (lan_json_text(conversation, "id") == selected_id) {
            shown = &conversation;
            break;
        }
    }
    if (shown == nullptr && !conversations.empty())
        shown = &conversations.front();
    if (shown == nullptr)
        return {lan_ui_text(lan_texts::kAllDevices), offline};
    LanPaneHeader header{lan_shown_text(lan_json_text(*shown, "title")), {}};
    if (lan_json_text(*shown, "kind") == "group") {
        const std::string count = std::to_string(paired_count);
        header.subtitle =
            paired_count > 0
                ? process_ui_string("向 " + count + " 台设备发送",
                                    "Send to " + process_ui_count_text(paired_count, "台设备",
                                                                       "device", "devices"))
                : process_ui_string("暂无可用设备", "No available devices");
    } else {
        header.subtitle =
            lan_json_flag(*shown, "online") ? process_ui_string("在线", "Online") : offline;
    }
    return header;
}

void advance_lan_animation_key(bool open, bool& was_open, std::uint64_t& key) {
    if (open && !was_open)
        ++key;
    was_open = open;
}

uikit::Animation lan_motion(std::chrono::nanoseconds duration, std::array<float, 4> curve,
                            bool reduced_motion) {
    uikit::Animation animation;
    animation.duration = reduced_motion ? std::chrono::milliseconds(1) : duration;
    animation.easing = uikit::bezier(curve[0], curve[1], curve[2], curve[3]);
    return animation;
}

uikit::Animation with_motion_duration(std::uint64_t seconds, std::uint32_t nanoseconds,
                                      std::array<float, 4> curve) {
    static const bool reduced = uikit::reduced_motion_setting();
    return lan_motion(std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds), curve,
                      reduced);
}

uikit::Div lan_button_keyed(std::string id, std::string label, bool enabled,
                            const ThemeTokens& palette) {
    uikit::Div button = uikit::div();
    button.id(std::move(id))
        .rounded(5.0f)
        .py(px(5))
        .px_(px(8))
        .border(1.0f)
        .border_color(theme_color_hsla(palette.border))
        .bg(theme_color_hsla(palette.secondary))
        .text_color(theme_color_hsla(palette.text_secondary))
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover = theme_color_hsla(palette.hover)](uikit::Style& s) {
            s.background = uikit::solid_background(hover);
        })
        .opacity(enabled ? 1.0f : 0.45f)
        .child(uikit::text(std::move(label)));
    return button;
}

uikit::Div lan_button(std::string_view id, std::string label, bool enabled,
                      const ThemeTokens& palette) {
    return lan_button_keyed(std::string(id), std::move(label), enabled, palette);
}

uikit::Div status_dot(bool on, const ThemeTokens& palette) {
    uikit::Div dot = uikit::div();
    dot.w(px(6)).h(px(6)).rounded(9999.0f).flex_none().bg(
        theme_color_hsla(on ? palette.accent : palette.text_muted));
    return dot;
}

uikit::Div attach_lan_tooltip(uikit::Div element, std::string text, const DesignTokens& theme,
                              bool dark) {
    const ThemeTokens& palette = dark ? theme.themes.dark : theme.themes.light;
    return widgets::attach_theme_tooltip(std::move(element), widgets::theme_tooltip_look(palette),
                                         std::move(text));
}

}  // namespace qm
