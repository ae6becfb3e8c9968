// The devices drawer of the LAN page: this device with the settings form, the pairing code, the
// nearby devices with Pair and Unpair, and the pairing-code fields that follow the peer list.

#include "ui/management/lan/lan_devices_drawer.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/util/time.h"
#include "ui/management/lan/lan_page_view.h"
#include "ui/management/lan/lan_settings_values.h"
#include "ui/theme/theme_colors.h"
#include "uikit/animation.h"
#include "uikit/div.h"
#include "uikit/style.h"
#include "uikit/text_element.h"

namespace qm {

namespace {

using uikit::Div;
using uikit::px;
using widgets::SearchInput;
using widgets::SearchInputEvent;
using LanPageContext = uikit::Context<LanManagementPage>;

uikit::Rgba drawer_color(std::string_view token) {
    return theme_color_rgba(token);
}

Div drawer_muted(std::string text, const ThemeTokens& palette) {
    return uikit::div()
        .text_size(11)
        .text_color(drawer_color(palette.text_muted))
        .child(uikit::text(std::move(text)));
}

// Attaches `action` to a click on `element`, whether or not the button was drawn enabled. The
// action gets the page as it is at the click, so it must capture keys and ids by value and never
// references from the draw.
template <class F>
Div drawer_clickable(Div element, LanPageContext& cx, F action) {
    element.on_click(cx.listener(
        [action = std::move(action)](LanManagementPage& page, const uikit::ClickEvent&,
                                     uikit::Window&, LanPageContext& pcx) { action(page, pcx); }));
    return element;
}

// Keeps one code field tidy and brings its changes to the page. `device_id` is the field's key in
// pairing_code_inputs, the row key by which peer_row finds it. An event from a field that is no
// longer in the map is dropped.
void on_lan_code_input_event(LanManagementPage& page, const std::string& device_id,
                             const SearchInputEvent& event, LanPageContext& cx) {
    const auto found = page.pairing_code_inputs.find(device_id);
    if (found == page.pairing_code_inputs.end())
        return;
    switch (event.kind) {
        case SearchInputEvent::Kind::Changed: {
            const SearchInput& field = found->second.input.read(cx.app());
            // Text still being composed by an input method is left alone, since rewriting it would
            // disturb the composition. It is tidied at a later change, once the composition has
            // ended.
            if (!field.composing()) {
                std::string digits = pairing_code_digits(field.text());
                // The field is rewritten only when tidying changes something, so a further Changed
                // event for text that is already tidy ends here instead of setting it again.
                // `digits` is a separate string and stays intact while the field is updated.
                if (digits != field.text()) {
                    found->second.input.update(
                        cx.app(), [&](SearchInput& input, uikit::Context<SearchInput>& icx) {
                            widgets::set_input_text(input, digits, icx);
                            icx.notify();
                        });
                }
            }
            // The page is redrawn for each change, because the Pair button's enabled look is
            // worked out from the field's text at the draw.
            cx.notify();
            break;
        }
        case SearchInputEvent::Kind::Escape:
            close_lan_overlays(page, cx);
            break;
        case SearchInputEvent::Kind::Submit:
            // Pairing starts only from the Pair button.
            break;
    }
}

// The code of the status while it is current: a code whose expiry has passed is never shown
// (the host replaces it and announces the new one, which the page then loads).
std::string current_pairing_code(const Json& status) {
    const std::string code = lan_pairing_code_text(status);
    const Json* record = json_member(status, "pairingCode");
    // Without a pairingCode object there is no expiry to test, so whatever code was read is
    // answered as it is.
    if (code.empty() || record == nullptr || !record->is_object()) {
        return code;
    }
    const auto expires = parse_rfc3339(lan_json_text(*record, "expiresAtUtc"));
    // The moment of expiry itself already counts as passed: at 12:00:00 a code that expires at
    // 12:00:00 is hidden. A missing or unreadable time leaves the code shown. The test is made at
    // the draw, so an expired code disappears with the next one.
    if (expires && !(now_utc() < *expires)) {
        return {};
    }
    return code;
}

// Whether the status's code has taken all the wrong tries it takes in its life.
bool pairing_code_closed(const Json& status) {
    // Zero or fewer attempts left means closed, and 1 still means open. A missing count, or one
    // that is not an integer, counts as open, so the notice appears only when the status really
    // says so.
    const Json* record = json_member(status, "pairingCode");
    const Json* left = record != nullptr ? json_member(*record, "attemptsRemaining") : nullptr;
    return left != nullptr && left->is_number_integer() && left->get<std::int64_t>() <= 0;
}

// A small framed word beside a device's name that warns what may be mistaken about it.
Div warning_badge(std::string id, std::string text, const ThemeTokens& palette) {
    // Several rows may carry the same warning, so callers put the row's key into `id` to keep the
    // badges apart.
    return uikit::div()
        .id(std::move(id))
        .text_size(11)
        .px_(px(5))
        .rounded(4)
        .text_color(drawer_color(palette.error))
        .border(1.0f)
        .border_color(drawer_color(palette.error))
        .child(uikit::text(std::move(text)));
}

// Serves both this device's status and the listed peers, so both sides shorten a fingerprint in
// the same way and the user can compare the two texts directly.
std::string short_fingerprint_of(const Json& object) {
    return lan_short_fingerprint(lan_json_text(object, "certificateFingerprint"));
}

// ----- The drawer's parts

Div drawer_header(LanManagementPage& page, const ThemeTokens& palette, LanPageContext& cx) {
    // The peers are copied into one JSON value for the count, and the page's own list stays as it
    // is.
    const std::size_t paired = lan_paired_count(Json(page.peers));
    Div titles = uikit::div().flex().flex_col().gap(px(4));
    titles.child(
        uikit::div()
            .font_weight(uikit::FontWeight::Medium)
            .child(uikit::text(process_ui_string("设备与连接", "Devices and connection"))));
    titles.child(drawer_muted(lan_paired_devices_subtitle(paired), palette));
    Div close = drawer_clickable(lan_button("lan-devices-close", "×", true, palette), cx,
                                 [](LanManagementPage& p, LanPageContext& pcx) {
                                     // Only the flag changes. The code fields follow the peer list
                                     // and not the drawer, so digits already typed are still there
                                     // when the drawer is opened again.
                                     p.devices_drawer_open = false;
                                     pcx.notify();
                                 });
    return uikit::div()
        .flex()
        .flex_row()
        .items_center()
        .justify_between()
        .gap(px(8))
        .py(px(12))
        .px_(px(16))
        .border_b(1.0f)
        .border_color(drawer_color(palette.border))
        .child(std::move(titles))
        .child(std::move(close));
}

Div this_device_block(LanManagementPage& page, const ThemeTokens& palette, LanPageContext& cx) {
    Div block = uikit::div().flex().flex_col().gap(px(10));
    block.child(uikit::div()
                    .flex()
                    .flex_row()
                    .items_center()
                    .justify_between()
                    .child(uikit::text(process_ui_string("本机", "This device")))
                    .child(drawer_muted(lan_json_text(page.status, "deviceAlias"), palette)));

    Div name = uikit::div().flex().flex_col().gap(px(5));
    name.child(drawer_muted(process_ui_string("设备名称", "Device name"), palette));
    if (page.alias_input)
        name.child(uikit::div().id("lan-device-name").child(uikit::AnyView(*page.alias_input)));
    block.child(std::move(name));

    // The port column takes the width that Save leaves, and its zero minimum width lets it shrink
    // instead of pushing the button out of the row.
    Div port = uikit::div().flex().flex_col().flex_grow().flex_shrink().min_w(px(0)).gap(px(5));
    port.child(drawer_muted(process_ui_string("端口", "Port"), palette));
    if (page.port_input)
        port.child(uikit::div().id("lan-port").child(uikit::AnyView(*page.port_input)));
    Div save = drawer_clickable(
        lan_button("lan-config-save", process_ui_string("保存", "Save"), !page.busy, palette), cx,
        [](LanManagementPage& p, LanPageContext& pcx) {
            // The sharing state is read at the click and passed along, so that saving a name or a
            // port keeps sharing as it is at that moment. Save is not tied to sharing being on.
            save_lan_config(p, lan_sharing_enabled(p.status), pcx);
        });
    block.child(uikit::div()
                    .flex()
                    .flex_row()
                    .items_end()
                    .gap(px(8))
                    .child(std::move(port))
                    .child(std::move(save)));
    return block;
}

Div pairing_code_card(LanManagementPage& page, const ThemeTokens& palette, LanPageContext& cx) {
    const bool sharing = lan_sharing_enabled(page.status);
    // With sharing off the code counts as absent, even if the status still holds one. An empty
    // `current`, for this reason or because the code has expired, shows the dashes and also holds
    // back the notice about a closed code.
    const std::string current = sharing ? current_pairing_code(page.status) : std::string();
    Div code = uikit::div().flex().flex_col().gap(px(5));
    code.child(drawer_muted(process_ui_string("配对码", "Pairing code"), palette));
    code.child(uikit::div()
                   .text_size(23)
                   .font_weight(uikit::FontWeight::Medium)
                   .child(uikit::text(current.empty() ? std::string("—— ——") : current)));
    // Strangers' wrong tries never replace the code, but all of them together can close it
    // (the host then refuses every try at it): the user takes a new one.
    if (!current.empty() && pairing_code_closed(page.status)) {
        code.child(uikit::div()
                       .id("lan-code-closed")
                       .text_size(11)
                       .text_color(drawer_color(palette.error))
                       .child(uikit::text(process_ui_string(
                           "错误尝试过多，此配对码已停用；请刷新换一个新配对码。",
                           "Too many wrong tries: this code pairs nobody now. Refresh for a new "
                           "one."))));
    }
    // The other device shows this beside the code field: the user compares the two.
    const std::string own_fingerprint = short_fingerprint_of(page.status);
    // Sharing plays no part here: the fingerprint belongs to the device's certificate and not to
    // the pairing code, so it is shown even while the dashes stand in for the code.
    if (!own_fingerprint.empty()) {
        code.child(
            uikit::div()
                .id("lan-own-fingerprint")
                .child(drawer_muted(
                    process_ui_string("本机指纹 ", "This device's fingerprint ") + own_fingerprint,
                    palette)));
    }
    Div refresh = drawer_clickable(
        lan_button("lan-refresh-code", process_ui_string("刷新", "Refresh"), sharing && !page.busy,
                   palette),
        cx, [](LanManagementPage& p, LanPageContext& pcx) { lan_refresh_code_clicked(p, pcx); });
    Div card = uikit::div()
                   .id("lan-pair-code")
                   .flex()
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .p(px(12))
                   .rounded(8)
                   .bg(drawer_color(palette.secondary))
                   .child(std::move(code))
                   .child(std::move(refresh));
    // The card has room only for the short fingerprint; the tooltip gives the full one.
    return attach_lan_tooltip(std::move(card),
                              process_ui_string("证书指纹：", "Certificate fingerprint: ") +
                                  lan_json_text(page.status, "certificateFingerprint"),
                              page.theme, page.dark_mode);
}

// Builds one device's row in one of three forms: a paired device gets Unpair, an unpaired one with
// a code field gets the field, Pair and the fingerprint hint, and an unpaired one without a field
// gets its name and details alone.
Div peer_row(LanManagementPage& page, const Json& peer, const ThemeTokens& palette,
             LanPageContext& cx) {
    // The row has two identities. The device id names what Unpair acts on, while the key below
    // names this very row, its element ids and its code field.
    const std::string device_id = lan_json_text(peer, "deviceId");
    // Rows of one id (a stranger may announce another device's id) are keyed apart.
    const std::string key = lan_peer_row_key(peer);
    const bool paired = lan_json_flag(peer, "paired");
    Div row = uikit::div().flex().flex_col().gap(px(6)).py(px(8)).border_b(1.0f).border_color(
        drawer_color(palette.border));
    Div head = uikit::div().flex().flex_row().items_center().gap(px(8));
    head.child(status_dot(lan_json_flag(peer, "online"), palette));
    // Devices may share a name (a rogue may take a real one's): each row names its address and
    // short fingerprint, and rows of the same name say so.
    Div name = uikit::div().flex().flex_row().flex_wrap().items_center().gap(px(6)).child(
        uikit::div()
            .font_weight(uikit::FontWeight::Medium)
            .child(uikit::text(lan_shown_text(lan_json_text(peer, "alias")))));
    if (lan_json_flag(peer, "sameAlias")) {
        name.child(warning_badge("lan-same-name:" + key,
                                 process_ui_string("同名设备", "Same name as another device"),
                                 palette));
    }
    if (lan_json_flag(peer, "sameDeviceId")) {
        name.child(warning_badge("lan-same-id:" + key,
                                 process_ui_string("设备 ID 相同", "Same device ID"), palette));
    }
    std::string details = lan_peer_state_label(peer);
    const std::string fingerprint = short_fingerprint_of(peer);
    // Empty parts are skipped together with their separator: state S, address A and fingerprint F
    // give "S · A · F", and without an address "S · F".
    for (const std::string& part : {lan_json_text(peer, "address"), fingerprint}) {
        if (!part.empty())
            details += " · " + part;
    }
    head.child(uikit::div()
                   .flex()
                   .flex_col()
                   .flex_grow()
                   .flex_shrink()
                   .min_w(px(0))
                   .gap(px(3))
                   .child(std::move(name))
                   .child(uikit::div()
                              .id("lan-peer-details:" + key)
                              .child(drawer_muted(std::move(details), palette))));
    // A paired row ends in this branch, with neither code field nor hint. Unpair goes by the
    // device id because ForgetPeer carries nothing else.
    if (paired) {
        head.child(drawer_clickable(
            lan_button_keyed("lan-forget:" + device_id, process_ui_string("解除", "Unpair"),
                             !page.busy, palette)
                .text_color(drawer_color(palette.error)),
            cx, [device_id](LanManagementPage& p, LanPageContext& pcx) {
                lan_forget_clicked(p, device_id, pcx);
            }));
        row.child(std::move(head));
        return row;
    }
    const auto found = page.pairing_code_inputs.find(key);
    // The field is missing when sync_pairing_code_inputs has made none for this row. Pair is then
    // left out too, as there is no text for it to read.
    if (found == page.pairing_code_inputs.end()) {
        row.child(std::move(head));
        return row;
    }
    // The code field and Pair sit on the row's first line, as Unpair does, so that the first
    // device's controls are in view under the code card at the window's first size.
    const bool complete = pairing_code_complete(found->second.input.read(cx.app()).text());
    // Field and button keep their full widths. The column with name and details has no minimum
    // width, so it is the one that gives way in a narrow panel.
    head.child(uikit::div()
                   .id("lan-pair-input:" + key)
                   .w(px(106))
                   .flex_shrink_0()
                   .child(uikit::AnyView(found->second.input)));
    head.child(drawer_clickable(
                   lan_button_keyed("lan-pair:" + key, process_ui_string("配对", "Pair"),
                                    complete && !page.busy, palette),
                   cx,
                   [key](LanManagementPage& p, LanPageContext& pcx) {
                       // Only the key is kept for the click. lan_pair_clicked looks up field and
                       // peer again, since the iterator and references used here may no longer be
                       // valid by then.
                       lan_pair_clicked(p, key, pcx);
                   })
                   .flex_shrink_0());
    row.child(std::move(head));
    // Where the code is typed: the fingerprint the other device must show beside its code.
    if (!fingerprint.empty()) {
        // This line appears only for a peer with a fingerprint, as there would otherwise be
        // nothing to compare.
        row.child(uikit::div()
                      .id("lan-pair-fingerprint:" + key)
                      .pl(px(16))
                      .child(drawer_muted(
                          process_ui_string(
                              "仅当对方在配对码旁显示指纹 " + fingerprint + " 时才输入配对码。",
                              "Enter the code only if the other device shows the "
                              "fingerprint " +
                                  fingerprint + " beside it."),
                          palette)));
    }
    return row;
}

Div drawer_body(LanManagementPage& page, const ThemeTokens& palette, LanPageContext& cx) {
    const bool sharing = lan_sharing_enabled(page.status);
    // The zero minimum height lets the body be shorter than its content, so that the content
    // scrolls beneath the fixed header instead of stretching the panel.
    Div body = uikit::div()
                   .id("lan-devices-scroll")
                   .flex()
                   .flex_col()
                   .flex_grow()
                   .flex_shrink()
                   .min_h(px(0))
                   .overflow_y_scroll()
                   .p(px(16))
                   .gap(px(16));
    body.child(this_device_block(page, palette, cx));
    body.child(pairing_code_card(page, palette, cx));
    body.child(drawer_muted(process_ui_string("在另一台设备输入此代码完成配对",
                                              "Enter this code on the other device to pair"),
                            palette));
    Div scan = drawer_clickable(
        lan_button("lan-scan", process_ui_string("重新扫描", "Scan again"), sharing && !page.busy,
                   palette),
        cx, [](LanManagementPage& p, LanPageContext& pcx) { lan_scan_clicked(p, pcx); });
    body.child(uikit::div()
                   .flex()
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .child(uikit::text(process_ui_string("附近设备", "Nearby devices")))
                   .child(std::move(scan)));
    // The notice depends on the list alone, so it is the same whether sharing is off or no device
    // was found.
    if (page.peers.empty()) {
        body.child(uikit::div()
                       .text_color(drawer_color(palette.text_muted))
                       .child(uikit::text(process_ui_string(
                           "暂未发现设备，请确认对方也已开启。",
                           "No devices found. Make sure sharing is enabled on the "
                           "other device."))));
    } else {
        for (const Json& peer : page.peers)
            body.child(peer_row(page, peer, palette, cx));
    }
    return body;
}

}  // namespace

// Brings the code fields in line with page.peers, and so has to run after that list changes;
// otherwise new rows lack a field. With fields for A and B and a list that now needs B and C, A is
// dropped, B stays untouched and C is made.
void sync_pairing_code_inputs(LanManagementPage& page, LanPageContext& cx) {
    const std::set<std::string> ids = lan_code_input_ids(Json(page.peers));
    // Each entry owns both its input handle and its subscription, so erasing it also ends the
    // delivery of that field's events to the page.
    std::erase_if(page.pairing_code_inputs,
                  [&](const auto& entry) { return !ids.contains(entry.first); });
    for (const std::string& id : ids) {
        // A field that exists is kept as it is, because making it anew would lose the digits typed
        // so far.
        if (page.pairing_code_inputs.contains(id))
            continue;
        auto input = cx.app().make<SearchInput>([&](uikit::Context<SearchInput>&) {
            SearchInput field = widgets::new_search_input(cx.app());
            field.placeholder = lan_pairing_code_placeholder();
            return field;
        });
        // The callback holds its own copy of the id, as the set it comes from ends with this
        // function. It receives the page anew with each event.
        uikit::Subscription subscription = cx.subscribe<SearchInputEvent>(
            input, [id](LanManagementPage& p, const uikit::Entity<SearchInput>&,
                        const SearchInputEvent& event,
                        LanPageContext& pcx) { on_lan_code_input_event(p, id, event, pcx); });
        // The input is moved only after the subscription has been made from it. The key is known
        // to be absent from the check above, so emplace always inserts here.
        page.pairing_code_inputs.emplace(id,
                                         LanCodeInput{std::move(input), std::move(subscription)});
    }
}

void lan_refresh_code_clicked(LanManagementPage& page, LanPageContext& cx) {
    // The status is asked again at the click, because sharing may have gone off since the button
    // was drawn. The arguments false and 0 below mark the action as a new job and not a retry.
    if (!lan_sharing_enabled(page.status))
        return;
    run_action(page, lan_actions::RefreshPairingCode{}, false, 0, cx);
}

void lan_scan_clicked(LanManagementPage& page, LanPageContext& cx) {
    // As with the code, no search is started once sharing is off.
    if (!lan_sharing_enabled(page.status))
        return;
    run_action(page, lan_actions::DiscoverPeers{}, false, 0, cx);
}

// Starts pairing with the code typed in one row. Field and peer are both looked up again by the
// row's key, since the list may have changed after the draw; if either is gone, nothing is
// started.
void lan_pair_clicked(LanManagementPage& page, const std::string& row_key, LanPageContext& cx) {
    const auto found = page.pairing_code_inputs.find(row_key);
    if (found == page.pairing_code_inputs.end())
        return;
    // The search goes by row key and not by device id. Of two rows announcing the same id, a
    // search by id would take the first, whichever row the code was typed in.
    const auto peer = std::ranges::find_if(
        page.peers, [&](const Json& listed) { return lan_peer_row_key(listed) == row_key; });
    if (peer == page.peers.end())
        return;
    const SearchInput& field = found->second.input.read(cx.app());
    // Text still being composed is not final and may yet change, so it is not used as a code.
    if (field.composing())
        return;
    std::string digits = pairing_code_digits(field.text());
    // The button's look was settled at the draw, while this test counts at the click: five digits
    // start nothing, six go on.
    if (digits.size() != 6)
        return;
    // The code goes to the row it was typed for: the device of the fingerprint that row shows.
    run_action(page,
               lan_actions::PairPeer{lan_json_text(*peer, "deviceId"), std::move(digits),
                                     lan_json_text(*peer, "certificateFingerprint")},
               false, 0, cx);
}

void lan_forget_clicked(LanManagementPage& page, const std::string& device_id, LanPageContext& cx) {
    // Unlike refresh and scan, there is no test of sharing here: unpairing is requested whether
    // sharing is on or off.
    run_action(page, lan_actions::ForgetPeer{device_id}, false, 0, cx);
}

// Draws the panel on a backdrop that fills its parent. Unlike render_lan_attach_menu it does not
// look at its open flag, so the caller must call it only while the drawer is to be seen.
// `animation_key` has to stay the same across redraws of one opening, or the slide would begin
// again.
uikit::AnyElement render_devices_drawer(LanManagementPage& page, const ThemeTokens& palette,
                                        std::uint64_t animation_key, uikit::Window&,
                                        LanPageContext& cx) {
    // Where less than 410 px is available the panel takes the full width and leaves no backdrop to
    // press. The × button and Escape still close the drawer then.
    Div panel = uikit::div()
                    .id("lan-devices-panel")
                    .flex()
                    .flex_col()
                    .w(px(410))
                    .max_w(uikit::percent(100))
                    .h_full()
                    .bg(drawer_color(palette.surface))
                    .border_l(1.0f)
                    .border_color(drawer_color(palette.border))
                    .child(drawer_header(page, palette, cx))
                    .child(drawer_body(page, palette, cx));
    // A press on the panel stays there and never closes the drawer.
    panel.on_mouse_down(uikit::MouseButton::Left,
                        [](const uikit::MouseDownEvent&, uikit::Window& window, uikit::App&) {
                            // The panel is a child of the backdrop, so a press on a field or
                            // button would otherwise go on to the backdrop's handler.
                            window.stop_propagation();
                        });
    auto sliding = uikit::with_animation(
        uikit::element_id("lan-drawer-in", static_cast<std::size_t>(animation_key)),
        with_motion_duration(0, 160'000'000, kLanEaseOut), std::move(panel),
        [](Div element, float delta) {
            // The panel fades in while moving left into place: it is 18 px to the right at delta
            // 0, 9 px at 0.5 and at its final position at 1.
            return std::move(element).opacity(delta).relative().left(px(18 * (1 - delta)));
        });
    Div backdrop = uikit::div()
                       .id("lan-devices-backdrop")
                       .absolute()
                       .inset(px(0))
                       .flex()
                       .flex_row()
                       .justify_end()
                       .bg(uikit::rgba(0x00000038))
                       .child(std::move(sliding));
    backdrop.on_mouse_down(uikit::MouseButton::Left,
                           cx.listener([](LanManagementPage& p, const uikit::MouseDownEvent&,
                                          uikit::Window&, LanPageContext& pcx) {
                               // This handler sees only the presses that the panel did not stop,
                               // which are those beside it.
                               p.devices_drawer_open = false;
                               pcx.notify();
                           }));
    return uikit::AnyElement(std::move(backdrop));
}

// The page-wide dismiss of Escape in any input of the page: nothing while an input composes;
// else the image preview closes, or, when none is shown, the drawer and the attach menu.
void close_lan_overlays(LanManagementPage& page, LanPageContext& cx) {
    // During a composition Escape belongs to the input method, which uses it to cancel. The
    // composer is asked separately from the page's other inputs, and either one composing keeps
    // everything open.
    if (lan_any_input_composing(page, cx.app()) || lan_composer_composing(page, cx.app()))
        return;
    // One press closes one level. With a preview shown over the open drawer, the first Escape
    // removes the preview and the second closes the drawer together with the attach menu.
    if (page.preview) {
        page.preview.reset();
    } else {
        page.devices_drawer_open = false;
        page.attach_menu_open = false;
    }
    cx.notify();
}

}  // namespace qm
