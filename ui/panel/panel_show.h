#pragma once
// Showing, re-presenting, resetting and releasing the favorite panel, the host requests it
// applies, its appearance, its pin and the report of its window moves.
//
// The host decides when the panel shows: its show raises the panel's presentation generation
// and queues a show request, which the history window applies by calling present_panel_window
// on the panel view (creating the window on the first show). Every native step of a show is a
// native task posted under the presentation's guard, so a show that the host has already
// superseded does nothing when its tasks come to run.

#include <memory>
#include <string>

#include "core/surface/surface_queue.h"
#include "core/util/expected.h"
#include "ui/native/window_moves.h"
#include "ui/panel/panel_window.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

// The size of the panel's client area when it shows, logical pixels.
inline constexpr double kPanelShowWidth = 420;
inline constexpr double kPanelShowHeight = 520;

// The panel window's title ("超级面板" / "Favorite panel").
std::string panel_window_title();
// The options the panel window opens with: not shown, not focused, movable, resizable and
// minimizable, a normal opaque window without the system's title bar (the panel's header is its
// caption), placed by the show.
uikit::WindowOptions panel_window_options();

// Makes what a new panel view needs of its window: the focus handle, the search input
// ("搜索当前目录" / "Search this folder"), the dialogs' name and text inputs, and the listeners of
// all three.
void init_panel_window(PanelWindow& panel, uikit::Window& window, uikit::Context<PanelWindow>& cx);

// Gives the search, name and text inputs the colours of the view's tokens.
void style_panel_inputs(PanelWindow& panel, uikit::App& app);
// Makes the dialogs' name and text inputs writable again.
void set_panel_inputs_writable(PanelWindow& panel, uikit::App& app);

// The show in the view (new or existing window): appearance, presentation generation, native
// styles, placement near the pointer (else the saved placement), the show without activation,
// the page target from the host's route and a reload. A host that no longer shows the panel is
// not an error: nothing happens. A failed post ends the show with its text.
Expected<void, std::string> present_panel_window(PanelWindow& panel, const DesignTokens& tokens,
                                                 bool dark, uikit::Window& window,
                                                 uikit::Context<PanelWindow>& cx);

// The view's design tokens from the window-level copy (frosted with a background picture), the
// inputs' colours from them.
void refresh_panel_appearance(PanelWindow& panel, uikit::App& app);
// The history window's appearance handed to the panel.
void set_panel_appearance(PanelWindow& panel, std::shared_ptr<const LoadedBackground> image,
                          const WindowBackgroundSettings& settings, const DesignTokens& tokens,
                          bool dark, uikit::App& app);

// One host request of the panel (begin move, route released, back, refresh, settings,
// activation, routed key).
void apply_panel_surface_request(PanelWindow& panel, const SurfaceRequestEnvelope& envelope,
                                 uikit::Window& window, uikit::Context<PanelWindow>& cx);

// The reset when the panel hides: drag, commands, loads, menu, dialog and pictures dropped,
// the host's ready flag cleared and the panel's queued requests with it.
void reset_panel_presentation(PanelWindow& panel, uikit::Window& window,
                              uikit::Context<PanelWindow>& cx);

// The teardown when the view goes: previews and interactions dropped; when the host still
// names this window as its panel, its handle, ready flag and queued requests cleared.
void release_panel_window(PanelWindow& panel);

// The pin button: the host's pinned flag turned over.
void toggle_panel_pin(PanelWindow& panel, uikit::Context<PanelWindow>& cx);

// Tells the host that the panel window is being moved (so an outside click does not hide it
// meanwhile) and that the move ended.
class PanelMoveListener final : public WindowMoveListener {
public:
    PanelMoveListener(std::weak_ptr<WindowStateStore> window_states,
                      std::shared_ptr<const FavoritePanelHost> host);
    void moving_changed(bool moving) override;

private:
    std::weak_ptr<WindowStateStore> window_states_;
    std::shared_ptr<const FavoritePanelHost> host_;
};

}  // namespace qm
