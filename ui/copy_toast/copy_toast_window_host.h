#pragma once
// What the copy toast's window asks of the host, one typed operation each: the toast's
// messages, its presentation and deadline, the claim and run of a card action, the keyboard
// route its card menu borrows, and the few desktop and item facts the cards show. The
// composition builds the implementation over the host
// (ui/app/copy_toast/core_copy_toast_window_host.h) and hands it to the window with the toast's own
// context.
//
// The item reads (pin tools, icons, an item's picture) block on the disk or the desktop: the
// window calls them from its background tasks only. The others may run on the UI thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/copy_toast_requests.h"
#include "core/commands/quick_paste_row_actions.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/screen_point.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/native/overlay_theme.h"

namespace qm {

class FileIconLoader;
struct CopyToastActionContext;
using WindowHandle = std::uint64_t;

class CopyToastWindowHost {
public:
    virtual ~CopyToastWindowHost();

    // One message of the toast's client (hover, unhover, idle, dismiss, contentBounds, the item
    // operations): the host's reply.
    virtual Json message(const Json& message) const = 0;
    // Registers `presentation` of `window` as the live copy toast; the refusal's text.
    virtual std::optional<std::string> register_presentation(
        WindowHandle window, const CopyToastFlag& presentation) const = 0;
    // When the shown toast may hide: `milliseconds` from now, or never while `has_deadline` is
    // false.
    virtual void store_deadline(WindowHandle window, bool has_deadline,
                                std::uint64_t milliseconds) const = 0;
    // Claims a card action of `window` (its target brought forward); the refusal's text.
    virtual Expected<std::shared_ptr<const CopyToastActionContext>, std::string> begin_action(
        WindowHandle window, const CopyToastFlag& flag, bool needs_target) const = 0;
    // Runs a claimed card action (background): the reply, or the stop message.
    virtual Expected<Json, std::string> run_action(
        const Json& request,
        const std::shared_ptr<const CopyToastActionContext>& context) const = 0;
    // The host's own hide of a toast whose deadline passed at `now`; true when it hid it.
    virtual bool hide_expired(std::chrono::steady_clock::time_point now) const = 0;
    // Shows a warning toast (a card action's "warning") titled `title`.
    virtual void show_warning(std::string_view message, std::string_view title) const = 0;

    // Takes the host's keyboard route for `owner` under `lease`; false when it may not.
    virtual bool take_keyboard_route(std::uint64_t lease, std::string_view owner) const = 0;
    // Gives the route of `lease` back (true when it was held by it).
    virtual bool release_keyboard_route(std::uint64_t lease) const = 0;
    // Whether some surface holds the route under `lease`.
    virtual bool keyboard_route_held(std::uint64_t lease) const = 0;
    // Whether the copy toast holds the route under `lease`.
    virtual bool toast_holds_keyboard_route(std::uint64_t lease) const = 0;
    // Releases the route's owner window when the copy toast holds it under `lease`.
    virtual void end_toast_keyboard_route(std::uint64_t lease) const = 0;
    // Makes a press outside `window` (the card's open menu) end the route of `lease`, as a click
    // outside a menu closes it; nothing when the toast no longer holds the route under `lease`.
    virtual void keep_keyboard_route_inside(std::uint64_t lease, WindowHandle window) const = 0;
    // Opens the card menu's popup over the host's route `lease` (open_context_menu_popup).
    virtual Expected<void, std::string> open_menu(
        ContextMenuSlot& slot, WindowHandle owner, std::uint64_t lease, std::int32_t x,
        std::int32_t y, std::vector<ContextMenuLine> lines, ContextMenuPalette palette, bool dark,
        ContextMenuChoice on_choose, uikit::App& app) const = 0;

    // The pointer's place on the desktop; none when it cannot be read.
    virtual std::optional<ScreenPoint> cursor_position() const = 0;
    // The history window the toast's window is owned by (0 while it has none).
    virtual WindowHandle owner_window() const = 0;
    // The user's theme for the toast (read_overlay_user_theme).
    virtual std::optional<OverlayThemeUpdate> read_user_theme(OverlayThemeState& state,
                                                              bool system_dark,
                                                              bool force) const = 0;

    // The pin tools running now (background).
    virtual PinTools pin_tools() const = 0;
    // The icon loader the cards' previews and icons come from; none without one.
    virtual std::shared_ptr<const FileIconLoader> file_icons() const = 0;
    // The checked path of history item `item_id`'s stored picture (background).
    virtual Expected<std::string, std::string> item_image_path(std::string_view item_id) const = 0;
};

}  // namespace qm
