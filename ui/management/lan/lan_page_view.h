#pragma once
// The LAN page's look: the figures and texts every frame derives from the page state (sharing
// status, notices, conversation rail rows, the message pane's header), the opening-animation
// keys, and the small elements the page's parts share (its button, status dot, tooltip and the
// timing of its animations). The host's results are read leniently: a missing member or one of
// another JSON type reads as empty, false or none.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "uikit/animation.h"
#include "uikit/div.h"

namespace qm {

// ----- Sharing status

struct LanStatusSummary {
    // "enabled" / "running" of the status object are the boolean true.
    bool enabled = false;
    bool running = false;
    // Peers (objects) whose "paired" is the boolean true.
    std::size_t paired_count = 0;
    // "已连接" / "Connected" when running, "连接异常" / "Connection error" when enabled only,
    // else "未开启" / "Off".
    std::string status_text;
};
LanStatusSummary summarize_lan_status(const Json& status, std::span<const Json> peers);

// The page's notice rows: `notice` when not empty, then the status's "error" when it is a
// non-empty text not already listed.
std::vector<std::string> lan_notice_texts(const std::optional<std::string>& notice,
                                          const Json& status);

// "设备" / "Devices", then a space and the paired count when there is one.
std::string lan_devices_label(std::size_t paired_count);
// "已开启" / "On" while sharing is enabled, else "开启" / "Enable".
std::string lan_switch_label(bool enabled);
// The first line of a failed clip-item send: "发送失败" / "Send failed", ": ", the ids joined
// with ", ".
std::string lan_failed_send_title(std::span<const std::string> clip_item_ids);

// ----- Conversations

struct LanConversationRow {
    std::string id;
    std::string kind;
    std::string title;
    bool online = false;
    // "unreadCount" when it is a positive integer.
    std::optional<std::uint64_t> unread;
    // The second line: "lastMessage" when not empty, else "发送给所有已配对设备" / "Send to all
    // paired devices" for a "group", else "暂无消息" / "No messages".
    std::string subtitle;
};
LanConversationRow read_lan_conversation(const Json& conversation);

struct LanPaneHeader {
    std::string title;
    std::string subtitle;
    bool operator==(const LanPaneHeader&) const = default;
};
// The header of the message pane for the conversation whose "id" is `selected_id`, else the
// first conversation, else the conversation of all devices.
LanPaneHeader lan_pane_header(std::span<const Json> conversations, std::string_view selected_id,
                              std::size_t paired_count);

// ----- Opening animations

// One frame's look at an overlay flag: an opening (open now, closed the frame before) raises
// `key` by one; `was_open` then follows `open`. A key rises once per opening, so the opening
// animation keyed by it plays once and not on every frame.
void advance_lan_animation_key(bool open, bool& was_open, std::uint64_t& key);

// The ease-out curve of the page's animations.
inline constexpr std::array<float, 4> kLanEaseOut{0.0f, 0.0f, 0.58f, 1.0f};

// A one-shot animation of `seconds` + `nanoseconds` along the cubic-Bézier curve (x1, y1, x2,
// y2); 1 ms long while the desktop asks for reduced motion (read once per process).
uikit::Animation with_motion_duration(std::uint64_t seconds, std::uint32_t nanoseconds,
                                      std::array<float, 4> curve);
// The same with the reduced-motion flag given.
uikit::Animation lan_motion(std::chrono::nanoseconds duration, std::array<float, 4> curve,
                            bool reduced_motion);

// ----- Shared elements

// The page's button: radius 5, padding 5 by 8, 1 px `border`, background `secondary` (`hover`
// while hovered), label in `textSecondary`, pointing hand; opacity 0.45 when not enabled. The
// look only: the caller attaches the click, whose behaviour makes its own checks.
uikit::Div lan_button(std::string_view id, std::string label, bool enabled,
                      const ThemeTokens& palette);
// The same with an id built at run time ("lan-retry:" + message id, ...).
uikit::Div lan_button_keyed(std::string id, std::string label, bool enabled,
                            const ThemeTokens& palette);
// A 6 x 6 round dot: `accent` when on, `textMuted` when off.
uikit::Div status_dot(bool on, const ThemeTokens& palette);
// `element` with a hover tooltip holding `text` in the palette `dark` selects from `theme`.
uikit::Div attach_lan_tooltip(uikit::Div element, std::string text, const DesignTokens& theme,
                              bool dark);

}  // namespace qm
