// The management window: opening and reuse, its look, closing, the settings button, its frame,
// and the window as a module of the process.

#include "ui/management/management_window.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/surface/service/surface_queue_service.h"
#include "ui/management/lan/lan_devices_drawer.h"
#include "ui/management/lan/lan_message_view.h"
#include "ui/management/lan/lan_settings_values.h"
#include "ui/native/frame_press.h"
#include "ui/native/native_host.h"
#include "ui/native/native_tasks.h"
#include "ui/native/tool_window.h"
#include "ui/native/window_glass.h"
#include "ui/native/window_procedure.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/element_report.h"
#include "ui/windows/form_window_options.h"
#include "uikit/native_window.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::Context;
using uikit::Div;
using uikit::px;
using uikit::Window;

namespace {

// Brings the window forward with the host's keyboard for the main surface; without X, the
// platform's own activation.
NativeResult present_management_window(Window& window, const ManagementHost& host) {
    return host.present_window(window);
}

// The main surface's native handle and the window's dispatcher; failures are logged only.
void register_main_surface_window(Window& window, const ManagementHost& host) {
    if (auto xid = owned_x11_window(window))
        host.register_management_window(*xid);
    if (auto installed = install_window_procedure(window, ToolWindowPolicy::DispatcherOnly);
        !installed)
        spdlog::warn("management probe registration failed: {}", installed.error());
}

void begin_caption_drag(ManagementWindow& window, const uikit::MouseDownEvent& event, Window& w,
                        Context<ManagementWindow>&) {
    if (event.click_count != 1)
        return;
    if (auto posted = window.host->start_caption_drag(w); !posted)
        spdlog::warn("management caption drag failed: {}", posted.error());
}

ManagementWindow create_management_window(const std::shared_ptr<const ManagementHost>& host,
                                          const DesignTokens& tokens,
                                          const ManagementSettingsForms& forms,
                                          std::shared_ptr<const LanPageHost> lan, bool dark,
                                          std::string_view route, Window& window,
                                          Context<ManagementWindow>& cx) {
    window.set_window_title(management_window_title());
    const bool titled_chinese = process_ui_is_chinese();
    register_main_surface_window(window, *host);
    ManagementWindow state{
        .tokens = tokens,
        .dark = dark,
        .host = host,
        .page = create_management_page(tokens, dark, route, host, window, cx.app(), forms,
                                       std::move(lan)),
        .titled_chinese = titled_chinese,
    };
    // The system's close request (window menu, Alt+F4, taskbar) runs the close action and lets
    // the window go.
    state.subscriptions.push_back(window.on_window_should_close([host](Window&, uikit::App&) {
        run_main_close_command(*host);
        return true;
    }));
    return state;
}

}  // namespace

std::optional<uikit::WindowHandle<ManagementWindow>> live_management_window(
    const ManagementWindowSlot& slot, uikit::App& app) {
    if (slot.window && slot.window->is_open(app))
        return slot.window;
    return std::nullopt;
}

std::string management_window_title() {
    return std::string(process_ui_text("Quillmarsh 管理", "Quillmarsh Management"));
}

void follow_management_language(ManagementWindow& window, Window& w,
                                Context<ManagementWindow>& cx) {
    const bool chinese = process_ui_is_chinese();
    if (window.titled_chinese == chinese)
        return;
    window.titled_chinese = chinese;
    w.set_window_title(management_window_title());
    cx.app().update(window.page, [](ManagementPage&, Context<ManagementPage>& pcx) { pcx.notify(); });
    cx.notify();
}

uikit::WindowOptions management_window_options(const DesignTokens& tokens) {
    const SettingsTokens& metrics = tokens.settings;
    return form_window_options(metrics, uikit::Size{metrics.width, metrics.height},
                               "quillmarsh-management", management_window_title());
}

std::optional<std::string> open_management_window(ManagementWindowSlot& slot,
                                                  const std::shared_ptr<const ManagementHost>& host,
                                                  const DesignTokens& tokens, bool dark,
                                                  std::string_view route, uikit::App& app,
                                                  const ManagementSettingsForms& forms,
                                                  std::shared_ptr<const LanPageHost> lan) {
    if (is_data_location_route(route)) {
        host->show_main_route(kDataLocationRoute);
        return std::nullopt;
    }
    if (const auto live = live_management_window(slot, app)) {
        auto updated = live->update(
            app,
            [&](ManagementWindow& window, Window& w,
                Context<ManagementWindow>& cx) -> std::optional<std::string> {
                apply_management_theme(window, tokens, dark, w, cx);
                cx.app().update(window.page,
                                [&](ManagementPage& page, Context<ManagementPage>& pcx) {
                                    navigate_management_page(page, route, pcx);
                                });
                if (auto presented = present_management_window(w, *window.host); !presented)
                    return std::move(presented.error());
                return std::nullopt;
            });
        // A window gone meanwhile: a new one opens.
        if (updated)
            return std::move(*updated);
    }

    auto opened = app.open_window<ManagementWindow>(
        management_window_options(tokens), [&](Window& window, uikit::App& a) {
            install_frame_press_handling(window);
            return a.make<ManagementWindow>([&](Context<ManagementWindow>& cx) {
                return create_management_window(host, tokens, forms, lan, dark, route, window, cx);
            });
        });
    if (!opened)
        return std::move(opened.error());
    slot.window = *opened;
    auto presented =
        opened->update(app, [&](ManagementWindow& window, Window& w, Context<ManagementWindow>&) {
            return present_management_window(w, *window.host);
        });
    if (presented && !*presented)
        return std::move(presented->error());
    return std::nullopt;
}

void set_management_background(ManagementWindow& window,
                               std::shared_ptr<const LoadedBackground> background,
                               const WindowBackgroundSettings& settings,
                               Context<ManagementWindow>& cx) {
    if (window.background == background && window.background_settings == settings)
        return;
    window.background = std::move(background);
    window.background_settings = settings;
    const bool over_picture = window.background != nullptr;
    cx.app().update(window.page, [&](ManagementPage& page, Context<ManagementPage>& pcx) {
        page.over_picture = over_picture;
        pcx.notify();
    });
    cx.notify();
}

void apply_management_theme(ManagementWindow& window, const DesignTokens& tokens, bool dark,
                            Window& w, Context<ManagementWindow>& cx) {
    if (window.tokens == tokens && window.dark == dark)
        return;
    window.tokens = tokens;
    window.dark = dark;
    std::shared_ptr<ManagementSettingsForm> form = cx.app().read(window.page).settings_form;
    cx.app().update(window.page, [&](ManagementPage& page, Context<ManagementPage>& pcx) {
        apply_management_page_theme(page, tokens, dark, pcx);
    });
    if (form)
        form->set_look(tokens, dark, w, cx.app());
    cx.notify();
}

void run_main_close_command(const ManagementHost& host) {
    if (host.close_exits_application()) {
        (void)host.run_host_command(Json{{"kind", "mainHostCommand"}, {"command", "exit"}});
        return;
    }
    host.hide_management_window();
}

void open_global_settings(std::shared_ptr<const ManagementHost> host, uikit::App& app) {
    app.spawn([host = std::move(host)](uikit::AsyncApp& cx) -> uikit::Task<void> {
           auto job = [host] { host->run_verb("setting global"); };
           (void)co_await cx.app().background().spawn(std::move(job));
       })
        .detach();
}

uikit::AnyElement ManagementWindow::render(Window& window, Context<ManagementWindow>& cx) {
    if (titled_chinese != process_ui_is_chinese()) {
        titled_chinese = !titled_chinese;
        window.set_window_title(management_window_title());
    }
    return render_management_window(*this, window, cx);
}

uikit::AnyElement render_management_window(ManagementWindow& window, Window& w,
                                           Context<ManagementWindow>& cx) {
    const ThemeTokens& palette =
        window.dark ? window.tokens.themes.dark : window.tokens.themes.light;
    const LayoutTokens& layout = window.tokens.layout;
    const float button = layout.chrome_button_size;

    Div close = uikit::div();
    close.id("management-close")
        .w(px(button))
        .h(px(button))
        .flex()
        .flex_none()
        .items_center()
        .justify_center()
        .rounded(4)
        .cursor(uikit::CursorStyle::PointingHand)
        .text_size(14)
        .text_color(theme_color_hsla(palette.text_secondary))
        .hover([hover = theme_color_hsla(palette.hover)](uikit::Style& s) {
            s.background = uikit::solid_background(hover);
        })
        .on_click([host = window.host](const uikit::ClickEvent&, Window&, uikit::App&) {
            run_main_close_command(*host);
        });
    close.child(uikit::text("✕"));

    Div title_bar = uikit::div();
    title_bar.id("management-titlebar")
        .h(px(layout.title_bar_height))
        .flex()
        .flex_row()
        .flex_none()
        .items_center()
        .px_(px(layout.title_bar_padding_x + 4))
        .on_mouse_down(uikit::MouseButton::Left, cx.listener(&begin_caption_drag))
        .child(uikit::div()
                   .flex_1()
                   .min_w(px(0))
                   .text_size(12)
                   .text_color(theme_color_hsla(palette.text_secondary))
                   .child(uikit::text(management_window_title())))
        .child(std::move(close));

    Div root = uikit::div();
    root.id("management-window")
        .relative()
        .size_full()
        .flex()
        .flex_col()
        .text_color(theme_color_hsla(palette.text))
        // A key reaches the window's root when nothing inside has the focus (a click on a
        // button takes none): the LAN page's Escape still closes its overlays then.
        .on_key_down([page = window.page](const uikit::KeyDownEvent& event, Window& target,
                                          uikit::App& app) {
            if (event.keystroke.key != "escape" || event.is_held)
                return;
            const ManagementPage& shown = app.read(page);
            if (shown.page != kManagementLanPage || !shown.lan)
                return;
            app.update(*shown.lan, [](LanManagementPage& lan, Context<LanManagementPage>& lcx) {
                close_lan_overlays(lan, lcx);
            });
            target.stop_propagation();
        });
    if (window.background) {
        // The picture, then a frosted layer of the palette's background over it.
        HexComponents veil = hex_color_rgba(palette.background);
        veil.a = static_cast<std::uint8_t>(
            std::round(255.0 * std::clamp(veil.a / 255.0, 0.0, 1.0) *
                       frosted_factor(0.78f, window.background_settings.blend)));
        root.child(render_window_background_layer(*window.background, window.background_settings));
        root.child(
            uikit::div().absolute().inset(px(0)).bg(theme_color_hsla(format_hex_rgba(veil))));
    } else {
        root.bg(theme_color_hsla(palette.background));
    }
    return std::move(root)
        .child(std::move(title_bar))
        .child(uikit::div().flex().flex_col().flex_1().min_h(px(0)).child(
            uikit::AnyView(window.page)));
    (void)w;
}

// ----- The opener and the module

ManagementWindowOpener::ManagementWindowOpener(uikit::App& app,
                                               std::shared_ptr<const ManagementHost> host,
                                               DesignTokens tokens, ManagementSettingsForms forms,
                                               std::shared_ptr<const LanPageHost> lan)
    : app_(app),
      host_(std::move(host)),
      tokens_(std::move(tokens)),
      forms_(std::move(forms)),
      lan_(std::move(lan)) {}

Expected<void, std::string> ManagementWindowOpener::open_management(std::string_view page) {
    std::optional<std::string> failure =
        open_management_window(slot_, host_, tokens_, dark_, page, app_, forms_, lan_);
    if (const auto live = window()) {
        (void)live->update(app_, [&](ManagementWindow& m, Window&, Context<ManagementWindow>& cx) {
            set_management_background(m, background_, background_settings_, cx);
        });
    }
    if (failure)
        return std::unexpected(std::move(*failure));
    return {};
}

bool ManagementWindowOpener::management_open() const {
    return window().has_value();
}

std::optional<uikit::WindowHandle<ManagementWindow>> ManagementWindowOpener::window() const {
    return live_management_window(slot_, app_);
}

bool ManagementWindowOpener::keep_after_other_closed(WindowHandle closed) {
    const auto live = window();
    if (!live)
        return false;
    const auto kept = live->any().update(app_, [&](Window& w, uikit::App&) {
        if (host_window_handle(w) == closed)
            return false;
        std::optional<std::uint32_t> xid;
        if (auto owned = owned_x11_window(w))
            xid = *owned;
        host_->keep_main_surface(xid);
        return true;
    });
    return kept && *kept;
}

void ManagementWindowOpener::close_window() {
    if (const auto live = window())
        (void)live->any().update(app_, [](Window& w, uikit::App&) { w.remove_window(); });
    slot_.window.reset();
}

void ManagementWindowOpener::set_history_dark(bool dark) {
    dark_ = dark;
}

void ManagementWindowOpener::follow_history_batch(const HostBatchFollow& batch) {
    bool changed = batch.dark != dark_ || batch.background != background_ ||
                   batch.background_settings != background_settings_;
    dark_ = batch.dark;
    background_ = batch.background;
    background_settings_ = batch.background_settings;
    if (batch.tokens && *batch.tokens != tokens_) {
        tokens_ = *batch.tokens;
        changed = true;
    }
    const auto live = window();
    if (!live)
        return;
    // A language switch comes as a batch like any other change of the settings: the window,
    // which nothing else redraws then, follows it here.
    if (const bool chinese = process_ui_is_chinese(); chinese != followed_chinese_) {
        followed_chinese_ = chinese;
        app_.defer([window = *live](uikit::App& app) {
            (void)window.update(app,
                                [](ManagementWindow& m, Window& w, Context<ManagementWindow>& cx) {
                                    follow_management_language(m, w, cx);
                                });
        });
    }
    if (!changed)
        return;
    app_.defer([window = *live, tokens = tokens_, dark = dark_, background = background_,
                settings = background_settings_](uikit::App& app) {
        (void)window.update(app,
                            [&](ManagementWindow& m, Window& w, Context<ManagementWindow>& cx) {
                                apply_management_theme(m, tokens, dark, w, cx);
                                set_management_background(m, background, settings, cx);
                            });
    });
}

void ManagementWindowOpener::follow_lan_events(
    const std::unordered_map<std::string, Json>& events) {
    const auto live = window();
    if (!live || events.empty())
        return;
    app_.defer([window = *live, events](uikit::App& app) {
        (void)window.update(app, [&](ManagementWindow& m, Window&, Context<ManagementWindow>& cx) {
            cx.app().update(m.page, [&](ManagementPage& page, Context<ManagementPage>& pcx) {
                follow_lan_host_events(page, events, pcx);
            });
        });
    });
}

std::optional<Json> ManagementWindowOpener::window_controls() {
    const auto live = window();
    if (!live)
        return std::nullopt;
    auto controls = live->any().update(app_, [](Window& w, uikit::App&) {
        return element_controls(w, [](std::string_view id) { return !id.empty(); });
    });
    if (!controls)
        return std::nullopt;
    return std::move(*controls);
}

std::optional<Json> ManagementWindowOpener::lan_page_state() {
    const auto live = window();
    if (!live)
        return std::nullopt;
    // Read, not updated: the report is written twice a second and must not redraw the window.
    const auto root = live->root_view(app_);
    if (!root)
        return std::nullopt;
    const ManagementPage& page = root->read(app_).page.read(app_);
    if (!page.lan)
        return std::nullopt;
    const LanManagementPage& lan = page.lan->read(app_);
    Json peers = Json::array();
    for (const Json& peer : lan.peers) {
        peers.push_back({{"deviceId", peer.value("deviceId", "")},
                         {"alias", peer.value("alias", "")},
                         {"paired", peer.value("paired", false)},
                         {"online", peer.value("online", false)},
                         {"stateLabel", lan_peer_state_label(peer)}});
    }
    Json messages = Json::array();
    for (const Json& message : lan.messages) {
        const bool outgoing = lan_message_is_outgoing(message);
        Json attachments = Json::array();
        for (const Json& attachment : message.value("attachments", Json::array()))
            attachments.push_back({{"id", attachment.value("id", "")},
                                   {"name", attachment.value("name", "")},
                                   {"localPath", attachment.value("localPath", "")}});
        messages.push_back({{"id", message.value("id", "")},
                            {"text", message.value("text", "")},
                            {"status", message.value("status", "")},
                            {"outgoing", outgoing},
                            {"statusLine", outgoing ? lan_status_line_text(message) : ""},
                            {"retry", lan_message_offers_retry(message)},
                            {"attachments", std::move(attachments)}});
    }
    return Json{{"active", lan.active},
                {"enabled", lan.status.is_object() && lan.status.value("enabled", false)},
                {"running", lan.status.is_object() && lan.status.value("running", false)},
                {"busy", lan.busy},
                {"devicesDrawerOpen", lan.devices_drawer_open},
                {"attachMenuOpen", lan.attach_menu_open},
                {"selectedConversationId", lan.selected_conversation_id},
                {"composerFiles", lan.composer_files},
                {"notice", lan.notice ? Json(*lan.notice) : Json()},
                {"peers", std::move(peers)},
                {"messages", std::move(messages)}};
}

namespace {

class ManagementWindowModule final : public WindowModule {
public:
    explicit ManagementWindowModule(std::shared_ptr<ManagementWindowOpener> opener)
        : opener_(std::move(opener)) {}

    std::string_view name() const override { return "management"; }
    void register_requests(WindowRequestRegistry& registry) override {
        // Its showing opens the route the host stored for it, which the draining window parks
        // while the settings window saves before it closes, or while the process quits.
        registry.add(SurfaceRequestKind::ShowMain, name(),
                     [](const SurfaceRequestEnvelope& envelope, WindowRequestDrain& drain) {
                         drain.open_stored_route(envelope, "main");
                     });
        // Its hide drops a parked route (the settings window's own close asks for one once the
        // window is gone) and closes the window, unless another window of the main surface
        // closed itself: this one then stays open and the main surface again.
        registry.add(SurfaceRequestKind::HideMain, name(),
                     [opener = std::weak_ptr(opener_)](const SurfaceRequestEnvelope& envelope,
                                                       WindowRequestDrain& drain) {
                         drain.drop_stored_route();
                         const auto shown = opener.lock();
                         if (!shown)
                             return;
                         const std::optional<WindowHandle> closed =
                             main_hide_closed_window(envelope.request);
                         if (closed && shown->keep_after_other_closed(*closed))
                             return;
                         shown->close_window();
                     });
    }
    void provide_openers(WindowOpeners& openers) override {
        openers.provide<ManagementOpener>(opener_);
    }
    void history_opened(bool dark) override { opener_->set_history_dark(dark); }
    void follow_host_batch(uikit::App&, const HostBatchFollow& batch) override {
        opener_->follow_history_batch(batch);
        if (batch.lan_events)
            opener_->follow_lan_events(*batch.lan_events);
    }
    void report(Json& document, uikit::App&) override {
        std::optional<Json> controls = opener_->window_controls();
        document["managementControls"] = controls ? std::move(*controls) : Json();
        std::optional<Json> lan = opener_->lan_page_state();
        document["managementLan"] = lan ? std::move(*lan) : Json();
    }

private:
    std::shared_ptr<ManagementWindowOpener> opener_;
};

}  // namespace

std::shared_ptr<WindowModule> management_window_module(
    std::shared_ptr<ManagementWindowOpener> opener) {
    return std::make_shared<ManagementWindowModule>(std::move(opener));
}

}  // namespace qm
