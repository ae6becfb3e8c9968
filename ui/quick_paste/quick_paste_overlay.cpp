#include "ui/quick_paste/quick_paste_overlay.h"

#include <functional>
#include <limits>
#include <utility>

#include "core/surface/service/quick_paste_actions/overlay_state_readers.h"
#include "ui/native/native_tasks.h"
#include "ui/preview/theme_tokens.h"
#include "ui/quick_paste/detail_preview.h"
#include "ui/quick_paste/overlay_rows.h"
#include "uikit/platform_queries.h"

namespace qm {
namespace {

// A JSON member, null when absent (or when the value is no object).
Json qp_member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? Json(nullptr) : *found;
}

bool qp_visible(const Json& state) {
    return qp_member(state, "visible") == Json(true);
}

PresentationToken qp_new_token(bool alive) {
    return std::make_shared<std::atomic<bool>>(alive);
}

bool qp_token_alive(const PresentationToken& token) {
    return token && token->load();
}

// The row to scroll to the top so that the active one has two rows of context above it, and
// the last eight rows stay in view near the end.
std::size_t qp_top_row(std::uint64_t active, std::size_t rows, std::size_t list_count) {
    const std::uint64_t context = active >= 2 ? active - 2 : 0;
    const std::size_t last_page = rows - std::min<std::size_t>(rows, 8);
    return static_cast<std::size_t>(std::min<std::uint64_t>(
        std::min<std::uint64_t>(context, last_page), list_count));
}

void qp_clear_row_action(QuickPasteOverlay& overlay) {
    overlay.pending_row_action.reset();
    overlay.last_action_error.reset();
}

}  // namespace

std::size_t OverlayAnimationKeyHash::operator()(const OverlayAnimationKey& key) const noexcept {
    return std::hash<std::string>{}(key.text) * 31u + key.kind;
}

QuickPasteOverlay::QuickPasteOverlay(std::shared_ptr<const QuickPasteHost> core,
                                     const DesignTokens& app_tokens, std::string family,
                                     std::shared_ptr<HolderRegistry> registry)
    : host(std::move(core)),
      holders(registry),
      presentation_token(qp_new_token(false)),
      content_cache(std::move(registry)),
      theme_state(load_overlay_theme_tokens(app_tokens)),
      font_family(std::move(family)) {
    theme = theme_state.base_tokens;
}

QuickPasteOverlay::~QuickPasteOverlay() {
    live->store(false);
    if (presentation_token) {
        presentation_token->store(false);
    }
}

const ThemeTokens& overlay_palette(const QuickPasteOverlay& overlay) {
    return overlay.dark_mode ? overlay.theme.themes.dark : overlay.theme.themes.light;
}

void QuickPasteOverlay::apply_overlay_theme(bool force, std::optional<bool> fallback_dark,
                                            uikit::Window& window) {
    const bool system_dark = fallback_dark.value_or(window.appearance() ==
                                                    uikit::Appearance::Dark);
    std::optional<OverlayThemeUpdate> update =
        host->read_user_theme(theme_state, system_dark, force);
    if (update) {
        apply_quick_paste_theme(*this, std::move(update->tokens), update->is_dark, window);
    } else if (!theme_state.applied_user_theme && fallback_dark) {
        apply_quick_paste_theme(*this, theme_state.base_tokens, *fallback_dark, window);
    }
}

void QuickPasteOverlay::set_window_handle(WindowHandle window) {
    overlay_hwnd = window;
}

void QuickPasteOverlay::apply_quick_paste_state(Json state, uikit::Window& window) {
    const bool visible = qp_visible(state);
    const Json old_active = qp_member(applied_state, "activeIndex");
    const Json new_active = qp_member(state, "activeIndex");

    // 1. The same session goes on; anything else starts a new presentation.
    if (visible &&
        qp_member(state, "sessionRevision") == qp_member(applied_state, "sessionRevision") &&
        qp_token_alive(presentation_token)) {
        if (new_active != old_active) {
            animate_preview_offset = true;
        }
    } else {
        if (presentation_token) {
            presentation_token->store(false);
        }
        presentation_token = qp_new_token(visible);
        qp_clear_row_action(*this);
        animations.clear();
        hovered_actions.clear();
        action_bar_shown = false;
        preview_offset = 0;
        animate_preview_offset = false;
    }

    // 2. A new visibility key measures and reports afresh.
    const auto new_key = overlay_visibility_key(state, overlay_hwnd);
    const auto old_key = overlay_visibility_key(applied_state, overlay_hwnd);
    if (new_key.has_value() != old_key.has_value() ||
        (new_key && (new_key->session_revision != old_key->session_revision ||
                     new_key->state_revision != old_key->state_revision))) {
        acknowledged_placement.reset();
        pending_measurement.reset();
    }

    // 3 to 6. Rows and scroll position.
    const Json items = qp_member(state, "items");
    const std::size_t rows = items.is_array() ? items.size() : 0;
    if (new_active != old_active && !hovered_actions.empty()) {
        hovered_actions.clear();
    }
    if (list_state.item_count() != rows) {
        list_state.reset(rows);
    }
    if (new_active.is_number_integer() || new_active.is_number_unsigned()) {
        const bool negative = new_active.is_number_integer() && !new_active.is_number_unsigned() &&
                              new_active.get<std::int64_t>() < 0;
        if (!negative) {
            const std::uint64_t active = new_active.get<std::uint64_t>();
            list_state.scroll_to(
                uikit::ListOffset{qp_top_row(active, rows, list_state.item_count()), 0});
        }
    }

    // 7, 8.
    applied_state = std::move(state);
    sync_quick_paste_resources(*this, window);

    // 9. A row action in flight belongs to the active row it was clicked on.
    if (pending_row_action) {
        const std::optional<OverlayActiveRow> active = read_overlay_state(applied_state);
        if (!active || active->item_id != pending_row_action->item_id ||
            active->session_revision != pending_row_action->session_revision ||
            active->state_revision != pending_row_action->state_revision) {
            qp_clear_row_action(*this);
        }
    }

    // 10, 11.
    refresh_quick_paste_preview(*this, window);
    window.refresh();
}

const Json& QuickPasteOverlay::applied_quick_paste_state() const {
    return applied_state;
}

std::shared_ptr<const std::atomic<bool>> QuickPasteOverlay::live_flag() const {
    return live;
}

void apply_quick_paste_theme(QuickPasteOverlay& overlay, DesignTokens tokens, bool is_dark,
                             uikit::Window& window) {
    const ThemeTokens& incoming = is_dark ? tokens.themes.dark : tokens.themes.light;
    if (is_dark == overlay.dark_mode && theme_tokens_equal(incoming, overlay_palette(overlay))) {
        return;
    }
    const bool same_foreground = overlay_palette(overlay).text == incoming.text;
    overlay.theme = std::move(tokens);
    overlay.dark_mode = is_dark;
    overlay.animations.clear();
    overlay.hovered_actions.clear();
    sync_quick_paste_resources(overlay, window);
    // A preview loaded under the old foreground colour is loaded again under the new one.
    if (!same_foreground) {
        reset_quick_paste_preview(overlay, window);
        refresh_quick_paste_preview(overlay, window);
    }
    window.refresh();
}

void handle_quick_paste_hide_request(QuickPasteOverlay& overlay, uikit::Window& window) {
    if (qp_visible(overlay.host->state())) {
        return;  // shown again: a newer state follows
    }
    if (overlay.presentation_token) {
        overlay.presentation_token->store(false);
    }
    if (overlay.applied_state.is_object()) {
        overlay.applied_state["visible"] = false;
    }
    qp_clear_row_action(overlay);
    overlay.animations.clear();
    overlay.hovered_actions.clear();
    overlay.action_bar_shown = false;
    overlay.animate_preview_offset = false;
    overlay.preview_offset = 0;
    overlay.acknowledged_placement.reset();
    overlay.pending_measurement.reset();
    // A load in flight, or a preview that never arrived, goes; an idle, loaded preview stays
    // for the next show.
    if (overlay.preview_task || !overlay.detail_preview) {
        reset_quick_paste_preview(overlay, window);
    }
    sync_quick_paste_resources(overlay, window);
    window.refresh();
    overlay.host->post_hide(window);
}

void sync_quick_paste_resources(QuickPasteOverlay& overlay, uikit::Window& window) {
    if (!qp_visible(overlay.applied_state)) {
        return;
    }
    Json descriptor =
        quick_paste_resource_signature(overlay.applied_state, overlay_palette(overlay).text);
    if (descriptor == overlay.resource_descriptor) {
        return;
    }
    if (overlay.resource_generation == std::numeric_limits<std::uint64_t>::max()) {
        uikit::detail::fail_fast("QP resource generation exhausted");
    }
    ++overlay.resource_generation;
    const Json& old_descriptor = overlay.resource_descriptor;
    const Json old_foreground = qp_member(old_descriptor, "foreground");
    const Json old_items = qp_member(old_descriptor, "items");
    const bool same_foreground = old_foreground == qp_member(descriptor, "foreground");
    const Json new_items = qp_member(descriptor, "items");
    // Binding the cache to the new generation keeps the accepted entries in their order, evicts
    // the others and marks every build in flight as superseded.
    (void)retain_row_content_if(
        overlay.content_cache, overlay.resource_generation, [&](const RowContentEntry& entry) {
            if (!same_foreground || !old_items.is_object() || !new_items.is_object()) {
                return false;
            }
            const auto before = old_items.find(entry.key);
            const auto after = new_items.find(entry.key);
            return before != old_items.end() && after != new_items.end() && *before == *after;
        });
    overlay.resource_descriptor = std::move(descriptor);
    sync_row_image_holders(overlay.content_cache, window);
}

}  // namespace qm
