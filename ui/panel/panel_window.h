#pragma once
// The favorite panel's view: a compact window that shows one favorites folder as tiles or rows.
// The host decides whether the panel is shown (its panel state: visible, no-focus, fake focus,
// the presentation generation of the show); the view follows it. One record holds everything the
// panel keeps; its parts live beside the code that owns them (page, selection, tiles, commands
// and dialogs, menus, drag, settings).
//
// Everything here runs on the UI thread. Page loads, commands, dialog saves and picture loads
// run on the background executor with the panel's host held shared and come back through tasks
// that hold the view weakly; a result is applied only while the panel's presentation is still
// current and the generations captured at its start are unchanged.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config/window_state_files.h"
#include "core/util/expected.h"
#include "ui/content_drag/row_drag_tracker.h"
#include "ui/drag_drop/native_interactions.h"
#include "ui/hover/hover_binding.h"
#include "ui/native/window_background.h"
#include "ui/panel/favorite_panel_host.h"
#include "ui/panel/panel_command_state.h"
#include "ui/panel/panel_drag_state.h"
#include "ui/panel/panel_menu_state.h"
#include "ui/panel/panel_page_state.h"
#include "ui/panel/panel_selection.h"
#include "ui/panel/panel_settings.h"
#include "ui/panel/panel_tile_state.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/multiline_input.h"
#include "ui/widgets/search_input.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/image.h"
#include "uikit/window.h"

namespace qm {

// The window position and client size in physical pixels and the scale factor, as last told to
// the host.
struct PanelGeometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double scale = 1;

    bool operator==(const PanelGeometry&) const = default;
};

// The no-activate style the window was given last.
enum class PanelNoActivate : std::uint8_t { NotApplied, False, True };

// The counters and flags of the panel's presentation (the show it displays).
struct PanelPresentationState {
    // The host's presentationGeneration copied at the last show.
    std::uint64_t presentation_generation = 0;
    // Raised at every show and every reset.
    std::uint64_t reset_generation = 0;
    // Raised by every page load and at every reset.
    std::uint64_t load_generation = 0;
    // Raised by every command start, at every show and every reset.
    std::uint64_t command_generation = 0;
    // Raised by every menu dismissal.
    std::uint64_t menu_generation = 0;
    // Set by a show, cleared by the reset.
    bool presenting = false;
    // The first live frame after the show told the host that the panel is ready.
    bool ready = false;
    PanelNoActivate applied_no_activate = PanelNoActivate::NotApplied;
    std::optional<PanelGeometry> last_geometry;
};

// The presentation the window's native interactions were last bound for.
struct PanelInteractionBinding {
    bool bound = false;
    std::uint64_t reset_generation = 0;
    std::uint64_t load_generation = 0;
    std::uint64_t presentation_generation = 0;

    bool operator==(const PanelInteractionBinding&) const = default;
};

// Attaches the window's native interactions (the hover owner of its previews).
using PanelInteractionService =
    std::function<Expected<std::shared_ptr<NativeInteractions>, std::string>(uikit::Window&)>;

// The presentation key an asynchronous operation captures at its start.
struct PanelPresentationKey {
    std::uint64_t reset_generation = 0;
    std::uint64_t load_generation = 0;
    std::uint64_t presentation_generation = 0;

    bool operator==(const PanelPresentationKey&) const = default;
};

class PanelWindow {
public:
    explicit PanelWindow(std::shared_ptr<const FavoritePanelHost> panel_host)
        : host(std::move(panel_host)) {}

    // The whole window, rebuilt on every render (panel_render.cpp).
    uikit::AnyElement render(uikit::Window& window, uikit::Context<PanelWindow>& cx);

    // --- Links to the host and the window
    // What the panel asks of the host (never null).
    std::shared_ptr<const FavoritePanelHost> host;
    // The panel's own window (its updates reach the view from inputs and tasks).
    uikit::AnyWindowHandle window_ref;
    // The listeners of the inputs and the window.
    std::vector<uikit::Subscription> subscriptions;
    // The host's window states (the panel's placement, its pin and overlay reports).
    std::shared_ptr<WindowStateStore> window_states;
    // The native handle of the panel window; 0 until the first show read it.
    std::int64_t window_handle = 0;
    // Made with the window (the view's key handling and the search field's focus).
    std::optional<uikit::FocusHandle> focus_handle;
    // The history window's way of attaching native interactions; none: not available.
    PanelInteractionService interaction_service;
    std::shared_ptr<NativeInteractions> interactions;
    PanelInteractionBinding interaction_binding;
    HoverBindings hover_bindings;
    // The page generation of the shown page's drop route (a process-wide counter).
    std::uint64_t drop_route_generation = 0;
    // The first drop route generation of the presentation shown now, and the (reset,
    // presentation) generations it belongs to: a drop taken under this presentation whose import
    // ends after the page reloaded (as the import's own change reloads it) still shows its folder.
    std::uint64_t presentation_drop_floor = 0;
    std::pair<std::uint64_t, std::uint64_t> presentation_drop_key{0, 0};
    // The sequence number of the outside drag that hovers over the panel, while one does.
    std::optional<std::uint64_t> system_drag_hover;

    // The title the window was given last.
    std::string window_title;

    // --- Appearance
    // True for the dark theme.
    bool dark = false;
    // The history window's tokens as handed over (their themes give the window background).
    DesignTokens window_tokens;
    // The tokens the view draws with, rebuilt from window_tokens by every appearance refresh.
    DesignTokens tokens;
    WindowBackgroundSettings background_settings;
    std::shared_ptr<const LoadedBackground> background_image;

    // --- Inputs: the search ("搜索当前目录"), the dialogs' name and text
    std::optional<uikit::Entity<widgets::SearchInput>> search_input;
    std::optional<uikit::Entity<widgets::SearchInput>> name_input;
    std::optional<uikit::Entity<widgets::MultilineInput>> text_input;

    // --- State
    PanelPresentationState presentation;
    // The panel's one message line.
    std::optional<std::string> notice;
    // Put into the search input on the next frame.
    std::optional<std::string> pending_search_text;
    // Item clicks are ignored until then (set when a drag ends).
    std::optional<std::chrono::steady_clock::time_point> click_suppression_deadline;
    PanelPageState page;
    PanelSelection selection;
    PanelTileState tiles;
    PanelCommandState command;
    PanelMenuState menu;
    PanelDragState drag;
    PanelSettingsState settings;
    // A left press on a tile or a folder row that becomes a drag once the pointer moves far
    // enough; the drag it carries was prepared by the element.
    RowDragTracker<ContentDrag> drag_press;

    PanelPresentationKey presentation_key() const {
        return {presentation.reset_generation, presentation.load_generation,
                presentation.presentation_generation};
    }
};

}  // namespace qm
