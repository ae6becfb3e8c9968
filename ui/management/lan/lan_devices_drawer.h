#pragma once
// The devices drawer of the LAN page and the settings form inside it.
//
// The drawer slides in over the right side of the page while `devices_drawer_open` is set: this
// device (its name and port fields with Save), the pairing code with its certificate
// fingerprint, and the nearby devices with Pair (a six-digit code typed into the row's own
// field, sent with the fingerprint the row shows) or Unpair; rows that share a name or a device
// id say so. Every host operation it starts goes through run_action; it never calls the
// host itself.
//
// The settings form sends the complete settings object to lan.config.update: the name and port
// as typed (the name cut to 64 characters, the port parsed leniently; the host checks the
// range), the other settings copied from the status. What the user typed survives background
// reloads until a save succeeds (form_edited, form_generation).
//
// The page-side hooks (capture_form_values, fill_form_from_status, refresh_page_inputs,
// lan_form_composing, sync_pairing_code_inputs) are declared with the page state.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/preview/theme_tokens.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// ----- The drawer

// The drawer's element tree for the current state (the page render calls it while
// devices_drawer_open is set; the caller keeps drawer_animation_key).
uikit::AnyElement render_devices_drawer(LanManagementPage& page, const ThemeTokens& palette,
                                        std::uint64_t animation_key, uikit::Window& window,
                                        uikit::Context<LanManagementPage>& cx);

// The clicks of the drawer, each repeating its own condition (run_action adds the page's).
void lan_refresh_code_clicked(LanManagementPage& page, uikit::Context<LanManagementPage>& cx);
void lan_scan_clicked(LanManagementPage& page, uikit::Context<LanManagementPage>& cx);
// Pair on the row of that key (lan_peer_row_key): its device id and the fingerprint it shows.
void lan_pair_clicked(LanManagementPage& page, const std::string& row_key,
                      uikit::Context<LanManagementPage>& cx);
void lan_forget_clicked(LanManagementPage& page, const std::string& device_id,
                        uikit::Context<LanManagementPage>& cx);

// ----- The settings form

// The settings object for lan.config.update with `enabled` as given, from the fields' texts.
Json build_config_update(const LanManagementPage& page, bool enabled, const uikit::App& app);
// "lan-config-save" (enabled: the status's) and the sharing switch "lan-enabled" (its
// opposite): UpdateConfig through run_action unless either field composes.
void save_lan_config(LanManagementPage& page, bool enabled, uikit::Context<LanManagementPage>& cx);
// The device-name and port fields' events (the page subscribes them when it makes the inputs):
// a changed name is cut to 64 UTF-16 units, then both fields are captured; Escape reaches the
// page-wide dismiss.
void on_lan_alias_input_event(LanManagementPage& page, const widgets::SearchInputEvent& event,
                              uikit::Context<LanManagementPage>& cx);
void on_lan_port_input_event(LanManagementPage& page, const widgets::SearchInputEvent& event,
                             uikit::Context<LanManagementPage>& cx);
// Subscribes the page to its device-name and port fields (into page.subscriptions).
void subscribe_lan_form_inputs(LanManagementPage& page, uikit::Context<LanManagementPage>& cx);
// The page-wide dismiss every input of the page reaches with Escape (the page layout owns it).
void close_lan_overlays(LanManagementPage& page, uikit::Context<LanManagementPage>& cx);
// Whether any single-line input of the page (name, port, any code field) composes.
bool lan_any_input_composing(const LanManagementPage& page, const uikit::App& app);

}  // namespace qm
