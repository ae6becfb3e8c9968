#include "ui/super_menu/clipboard_hub.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/menu/service/window_actions/super_menu_window_requests.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "ui/preview/theme_tokens.h"
#include "ui/rich_segments/rich_segments.h"
#include "ui/super_menu/node_rows.h"
#include "ui/super_menu/super_menu_view.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/img_element.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm {
namespace {

constexpr std::string_view kImageKind = "ImageClipItem";
constexpr std::string_view kFileKind = "FileClipItem";

// The member's text when it is a JSON string.
const std::string* hub_text(const Json& item, std::string_view key) {
    if (!item.is_object()) {
        return nullptr;
    }
    const auto found = item.find(key);
    return found != item.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                     : nullptr;
}

std::string_view hub_kind(const Json& item) {
    const std::string* kind = hub_text(item, "kind");
    return kind ? std::string_view(*kind) : std::string_view();
}

// The first of "displayText", "summary", "title" that is a non-blank text, trimmed; none when
// none is.
std::optional<std::string_view> first_non_blank_label(const Json& item) {
    for (const std::string_view key : {"displayText", "summary", "title"}) {
        if (const std::string* text = hub_text(item, key); text && !is_blank(*text)) {
            return trim_unicode(*text);
        }
    }
    return std::nullopt;
}

std::string_view strip_trailing(std::string_view text, std::string_view set) {
    while (!text.empty() && set.find(text.back()) != std::string_view::npos) {
        text.remove_suffix(1);
    }
    return text;
}

bool looks_like_local_path(std::string_view t) {
    if (t.find('\n') != std::string_view::npos || t.find('\r') != std::string_view::npos ||
        t.size() < 2) {
        return false;
    }
    if (t.starts_with("\\\\") || t.starts_with("~/") || t.starts_with("~\\")) {
        return true;
    }
    return t.size() > 2 && t[1] == ':' && (t[2] == '/' || t[2] == '\\');
}

bool ends_web_link(char32_t c) {
    return is_unicode_whitespace(c) || c == '"' || c == '\'' || c == '<' || c == '>';
}

std::optional<std::string> web_link_in(std::string_view t) {
    const std::string lower = ascii_lower(t);
    std::size_t start = std::string::npos;
    for (const std::string_view marker : {"https://", "http://", "www."}) {
        start = std::min(start, lower.find(marker));
    }
    if (start == std::string::npos) {
        return std::nullopt;
    }
    std::size_t end = start;
    while (end < t.size()) {
        const Utf8Char c = decode_utf8_at(t, end);
        if (ends_web_link(c.code_point)) {
            break;
        }
        end += c.length;
    }
    std::string link(strip_trailing(t.substr(start, end - start), ">]}!)?,.:;"));
    if (starts_with_ascii_ci(link, "www.")) {
        link.insert(0, "https://");
    }
    const std::size_t scheme = link.find("://");
    if (scheme == std::string::npos ||
        link.find_first_not_of('/', scheme + 3) == std::string::npos) {
        return std::nullopt;
    }
    return link;
}

// The extension of the path's last component (after its last dot), lower-cased; none for a
// component without a dot, "..", or one whose only dot is its first character.
std::optional<std::string> lowered_path_extension(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "..") {
        return std::nullopt;
    }
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    return ascii_lower(name.substr(dot + 1));
}

bool is_json_integer_one(const Json& item, std::string_view key) {
    if (!item.is_object()) {
        return false;
    }
    const auto found = item.find(key);
    if (found == item.end() || !found->is_number_integer()) {
        return false;
    }
    return found->is_number_unsigned() ? found->get<std::uint64_t>() == 1
                                       : found->get<std::int64_t>() == 1;
}

}  // namespace

OpenTarget clip_item_open_target(const Json& item) {
    const std::string_view kind = hub_kind(item);
    if (kind == kImageKind || kind == kFileKind) {
        const auto paths = item.is_object() ? item.find("filePaths") : item.end();
        if (paths != item.end() && paths->is_array() && !paths->empty() &&
            paths->front().is_string() && !is_blank(paths->front().get_ref<const std::string&>())) {
            return OpenTarget{OpenTargetKind::LocalPath, paths->front().get<std::string>()};
        }
        return {};
    }
    const std::string_view t = first_non_blank_label(item).value_or(std::string_view());
    if (looks_like_local_path(t)) {
        return OpenTarget{OpenTargetKind::LocalPath,
                          replace_all(strip_trailing(t, ">]}!);?,."), "/", "\\")};
    }
    if (auto link = web_link_in(t)) {
        return OpenTarget{OpenTargetKind::Url, std::move(*link)};
    }
    return {};
}

bool is_clip_item_pinnable(const Json& item) {
    const std::string_view kind = hub_kind(item);
    if (kind == kImageKind) {
        return true;
    }
    if (kind != kFileKind || !is_json_integer_one(item, "fileCount")) {
        return false;
    }
    const OpenTarget target = clip_item_open_target(item);
    if (target.kind != OpenTargetKind::LocalPath) {
        return false;
    }
    static constexpr std::array<std::string_view, 9> kPinnable = {
        "jpeg", "webp", "tiff", "png", "jpg", "gif", "bmp", "tif", "ico"};
    const auto extension = lowered_path_extension(target.value);
    return extension && std::ranges::find(kPinnable, *extension) != kPinnable.end();
}

bool is_clip_item_typable(const Json& item) {
    const std::string_view kind = hub_kind(item);
    if (kind == kImageKind || kind == kFileKind) {
        return false;
    }
    const auto label = first_non_blank_label(item);
    return label && *label != "\u2026";
}

std::vector<ClipboardHubAction> offered_clipboard_hub_actions(
    const Json* selected, const std::optional<std::string>& pin_provider) {
    std::vector<ClipboardHubAction> actions = {
        {"paste", process_ui_text("粘贴", "Paste")},
        {"copy", process_ui_text("复制", "Copy")},
        {"delete", process_ui_text("删除", "Delete")},
    };
    if (!selected) {
        return actions;
    }
    if (pin_provider && is_clip_item_pinnable(*selected)) {
        actions.push_back({"pin", process_ui_text("贴图", "Pin image")});
    }
    if (is_clip_item_typable(*selected)) {
        actions.push_back({"simulate", process_ui_text("模拟输入", "Simulate typing")});
    }
    if (clip_item_open_target(*selected).kind != OpenTargetKind::None) {
        actions.push_back({"open", process_ui_text("打开", "Open")});
    }
    return actions;
}

std::string clipboard_hub_row_label(std::size_t index, const Json& item) {
    std::string_view label;
    for (const std::string_view key : {"displayText", "summary", "title"}) {
        if (const std::string* text = hub_text(item, key)) {
            label = *text;
            break;
        }
    }
    // A messenger's text holds its own words for what it leaves out: drawn in the UI language.
    std::string drawn;
    if (const std::string* kind = hub_text(item, "kind"); kind && *kind == "QQRichTextItem") {
        drawn = messenger_text_in_ui_language(label);
        label = drawn;
    }
    std::string row = std::to_string(index + 1);
    row += "  ";
    row += first_scalars(label, kClipboardHubLabelScalars);
    return row;
}

Expected<ClipboardHubLoadResult, std::string> clipboard_hub_load_job(
    const SuperMenuSessionRef& session, const SuperMenuWindowHost& host,
    const SuperMenuHostOperations* operations) {
    if (!host.session_current(session)) {
        return std::unexpected(std::string("Session not found"));
    }
    Json request = Json::object();
    request["webSessionId"] = session.session_id;
    request["type"] = "all";
    request["query"] = "";
    request["skip"] = 0;
    request["take"] = kClipboardHubItems;
    auto reply = host.search_items(request);
    if (!reply) {
        return std::unexpected(std::move(reply.error()));
    }
    // The status has no failure of its own; operations that cannot answer count as no tool.
    Json status = Json::object();
    if (operations) {
        try {
            if (auto answered = operations->pin_tool_status()) {
                status = std::move(*answered);
            }
        } catch (const std::exception&) {
        }
    }
    return ClipboardHubLoadResult{std::move(*reply), std::move(status)};
}

namespace {

std::optional<std::string> pin_provider_of(const Json& status) {
    const auto is_true = [&](std::string_view key) {
        if (!status.is_object()) {
            return false;
        }
        const auto found = status.find(key);
        return found != status.end() && *found == Json(true);
    };
    if (is_true("snipasteAvailable")) {
        return "snipaste";
    }
    if (is_true("pixPinAvailable")) {
        return "pixpin";
    }
    return std::nullopt;
}

void apply_clipboard_hub_load(SuperMenuView& view, const SuperMenuSessionRef& session,
                              std::uint64_t reset_generation,
                              Expected<ClipboardHubLoadResult, std::string> outcome,
                              uikit::Context<SuperMenuView>& cx) {
    if (!super_menu_result_applies(view, session, reset_generation) ||
        view.category != MenuCategory::Clipboard) {
        return;
    }
    // The task ends with this step; its handle leaves the slot.
    view.clipboard.clipboard_load_task.reset();
    if (!outcome) {
        view.core.message = std::move(outcome.error());
        cx.notify();
        drain_queued_menu_keys(view);
        return;
    }
    view.clipboard.pin_provider = pin_provider_of(outcome->pin_status);
    std::vector<Json> rows;
    if (outcome->search_reply.is_object()) {
        const auto items = outcome->search_reply.find("items");
        if (items != outcome->search_reply.end() && items->is_array()) {
            rows.assign(items->begin(), items->end());
        }
    }
    view.core.clipboard_hub_rows = std::move(rows);
    const std::size_t count = view.core.clipboard_hub_rows.size();
    view.core.hub_selection = count == 0 ? 0 : std::min(view.core.hub_selection, count - 1);
    select_clipboard_hub_entry(view, cx);
    cx.notify();
    // The keys pressed while the list loaded act on it now.
    drain_queued_menu_keys(view);
}

uikit::Task<void> clipboard_hub_load_task(uikit::WeakEntity<SuperMenuView> view,
                                          SuperMenuSessionRef session,
                                          std::shared_ptr<const SuperMenuWindowHost> host,
                                          std::uint64_t reset_generation,
                                          std::shared_ptr<const SuperMenuHostOperations> operations,
                                          uikit::AsyncApp cx) {
    auto job = [session, host = std::move(host),
                operations =
                    std::move(operations)]() -> Expected<ClipboardHubLoadResult, std::string> {
        try {
            return clipboard_hub_load_job(session, *host, operations.get());
        } catch (const std::exception& error) {
            return std::unexpected(std::string(error.what()));
        }
    };
    Expected<ClipboardHubLoadResult, std::string> outcome =
        co_await cx.app().background().spawn(std::move(job));
    (void)view.update(cx.app(), [&](SuperMenuView& self, uikit::Context<SuperMenuView>& vcx) {
        apply_clipboard_hub_load(self, session, reset_generation, std::move(outcome), vcx);
    });
}

const ThemeTokens& hub_theme(const SuperMenuView& view) {
    return view.dark_mode ? view.tokens.themes.dark : view.tokens.themes.light;
}

float clamp_edge(float value, float upper) {
    return std::clamp(value, std::min(12.0f, upper), upper);
}

// Whether a handler made for (session, reset) may still act.
bool handler_applies(const SuperMenuView& view, const std::optional<SuperMenuSessionRef>& session,
                     std::uint64_t reset_generation) {
    return session && super_menu_result_applies(view, *session, reset_generation);
}

uikit::AnyElement render_hub_row(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                 std::size_t index, const Json& item) {
    const ThemeTokens& theme = hub_theme(view);
    const bool selected = index == view.core.hub_selection;
    const std::optional<SuperMenuSessionRef> session = view.core.session;
    const std::uint64_t generation = view.reset_generation;
    auto hover =
        cx.listener([index, session, generation](SuperMenuView& self, bool entered, uikit::Window&,
                                                 uikit::Context<SuperMenuView>& hcx) {
            if (!entered || index == self.core.hub_selection ||
                !handler_applies(self, session, generation)) {
                return;
            }
            self.core.hub_selection = index;
            select_clipboard_hub_entry(self, hcx);
            hcx.notify();
        });
    auto click =
        cx.listener([index, session, generation](SuperMenuView& self, const uikit::ClickEvent&,
                                                 uikit::Window&, uikit::Context<SuperMenuView>&) {
            if (!handler_applies(self, session, generation) ||
                index >= self.core.clipboard_hub_rows.size()) {
                return;
            }
            self.core.hub_selection = index;
            self.host->run_hub_action(self, "paste");
        });
    return uikit::div()
        .id("super-clip", index)
        .min_h(uikit::px(32))
        .p(uikit::px(8))
        .rounded(7.0f)
        .bg(theme_color_rgba(selected ? theme.selected : theme.surface))
        .cursor(uikit::CursorStyle::PointingHand)
        .on_hover(std::move(hover))
        .on_click(std::move(click))
        .child(uikit::text(clipboard_hub_row_label(index, item)));
}

uikit::AnyElement render_hub_list(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                  float hub_width) {
    auto list = uikit::div()
                    .id("super-clipboard-list")
                    .w(uikit::px(std::min(0.4f * hub_width, 320.0f)))
                    .h_full()
                    .flex_none()
                    .flex()
                    .flex_col()
                    .gap(uikit::px(4))
                    .overflow_y_scroll();
    const std::vector<Json>& rows = view.core.clipboard_hub_rows;
    if (rows.empty()) {
        list.child(uikit::text(
            std::string(view.clipboard.clipboard_load_task
                            ? process_ui_text("加载中…", "Loading…")
                            : process_ui_text("暂无剪贴板条目", "Clipboard is empty"))));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        list.child(render_hub_row(view, cx, i, rows[i]));
    }
    return list;
}

uikit::AnyElement render_hub_buttons(SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
    const std::vector<Json>& rows = view.core.clipboard_hub_rows;
    const Json* selected =
        view.core.hub_selection < rows.size() ? &rows[view.core.hub_selection] : nullptr;
    const bool dimmed = rows.empty() || view.core.busy;
    const std::optional<SuperMenuSessionRef> session = view.core.session;
    const std::uint64_t generation = view.reset_generation;
    auto row = uikit::div().flex().flex_row().flex_wrap().gap(uikit::px(5));
    for (const ClipboardHubAction& action :
         offered_clipboard_hub_actions(selected, view.clipboard.pin_provider)) {
        std::string id = "super-clip-" + std::string(action.key);
        auto click = cx.listener([key = std::string(action.key), session, generation](
                                     SuperMenuView& self, const uikit::ClickEvent&, uikit::Window&,
                                     uikit::Context<SuperMenuView>&) {
            if (handler_applies(self, session, generation)) {
                self.host->run_hub_action(self, key);
            }
        });
        row.child(super_menu_pill_button(view, id, action.label)
                      .id(id)
                      .opacity(dimmed ? 0.5f : 1.0f)
                      .on_click(std::move(click)));
    }
    return row;
}

uikit::AnyElement preview_picture(const ImageHolder& image, float hub_height) {
    return uikit::img(*image)
        .w_full()
        .max_h(uikit::px(std::max(hub_height - 100.0f, 1.0f)))
        .object_fit(uikit::ObjectFit::ScaleDown);
}

uikit::AnyElement render_hub_preview(const SuperMenuView& view, float hub_height) {
    auto pane = uikit::div()
                    .id("super-clipboard-preview")
                    .flex_1()
                    .min_h(uikit::px(0))
                    .flex()
                    .flex_col()
                    .overflow_y_scroll()
                    .text_size(13.0f)
                    .line_height(uikit::px(20));
    const std::optional<ClipboardHubPreview>& preview = view.clipboard.clipboard_preview;
    if (!preview) {
        pane.child(uikit::text(
            std::string(process_ui_text("选择左侧条目预览", "Select an item to preview"))));
    } else if (preview->image) {
        pane.child(preview_picture(preview->image, hub_height));
    } else if (!preview->segments.empty()) {
        for (const ClipboardHubPreview::PreviewSegment& segment : preview->segments) {
            if (segment.image) {
                pane.child(preview_picture(segment.image, hub_height));
            }
            if (!segment.text.empty()) {
                pane.child(uikit::text(segment.text));
            }
        }
    } else {
        pane.child(uikit::text(preview->text));
    }
    return pane;
}

}  // namespace

void start_clipboard_hub_load(SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
    if (!view.core.session) {
        return;
    }
    view.clipboard.clipboard_load_task =
        cx.spawn([session = *view.core.session, host = view.host,
                  generation = view.reset_generation, operations = view.host_operations](
                     uikit::WeakEntity<SuperMenuView> self, uikit::AsyncApp& acx) mutable {
            return clipboard_hub_load_task(std::move(self), std::move(session), std::move(host),
                                           generation, std::move(operations), acx);
        });
}

uikit::AnyElement render_clipboard_hub(SuperMenuView& view, uikit::Window&,
                                       uikit::Context<SuperMenuView>& cx,
                                       const SuperMenuFrame& frame) {
    const float width = std::clamp(frame.width - 24.0f, 1.0f, 840.0f);
    const float height = std::clamp(frame.height - 24.0f, 1.0f, 530.0f);
    const float left =
        clamp_edge(frame.width * 0.5f - 420.0f, std::max(frame.width - 12.0f - width, 0.0f));
    const float top =
        clamp_edge(frame.bar_bottom + 16.0f, std::max(frame.height - 12.0f - height, 0.0f));
    const ThemeTokens& theme = hub_theme(view);
    const auto pointer = [&cx] { return content_press_listener(cx); };
    auto right = uikit::div()
                     .flex_1()
                     .h_full()
                     .min_w(uikit::px(0))
                     .flex()
                     .flex_col()
                     .gap(uikit::px(8))
                     .child(render_hub_buttons(view, cx))
                     .child(render_hub_preview(view, height))
                     .child(uikit::div()
                                .text_size(11.0f)
                                .text_color(theme_color_rgba(theme.text_muted))
                                .child(uikit::text(std::string(process_ui_text(
                                    "悬停 / ↑↓ 预览 · 单击或 Enter 粘贴并关闭 · Esc 关闭",
                                    "Hover / ↑↓ preview · Click or Enter pastes and closes · "
                                    "Esc closes")))));
    return super_menu_card(view, "super-clipboard-hub")
        .id("super-clipboard-hub")
        .absolute()
        .left(uikit::px(left))
        .top(uikit::px(top))
        .w(uikit::px(width))
        .h(uikit::px(height))
        .flex_row()
        .p(uikit::px(12))
        .gap(uikit::px(12))
        .on_mouse_down(uikit::MouseButton::Left, pointer())
        .on_mouse_down(uikit::MouseButton::Right, pointer())
        .child(render_hub_list(view, cx, width))
        .child(std::move(right));
}

void reset_clipboard_hub(SuperMenuView& view) {
    view.core.clipboard_hub_rows.clear();
    view.clipboard.clipboard_load_task.reset();
    view.clipboard.pin_provider.reset();
    view.clipboard.clipboard_preview_id.reset();
    view.clipboard.clipboard_preview.reset();
    view.clipboard.clipboard_preview_task.reset();
}

Json clipboard_hub_request(const SuperMenuView&, const Json& row) {
    return row;
}

void apply_clipboard_hub_action_reply(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                      std::string_view, const Json&) {
    view.clipboard.clipboard_preview_id.reset();
    start_clipboard_hub_load(view, cx);
}

}  // namespace qm
