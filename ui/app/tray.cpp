#include "ui/app/tray.h"

#include <spdlog/logger.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <span>
#include <utility>

#include "assets/embedded_assets.h"
#include "core/commands/service/surface/host_commands.h"
#include "core/config/ui_language/ui_text_pair.h"
#include "core/host/host_core.h"
#include "core/host/service/ui_language_service.h"
#include "core/input/routing/input_routing_state.h"
#include "core/input/service/focus_loss.h"
#include "core/input/service/paste_target_service.h"
#include "core/input/target/foreground_tracking.h"
#include "core/input/target/paste_target.h"
#include "core/launcher/verbs/verb_request.h"
#include "core/util/image/rgba_image.h"
#include "core/util/json.h"
#include "core/util/text.h"
#include "platform/api/platform.h"
#include "platform/linux/desktop_file_dialogs.h"
#include "ui/app/command_line.h"
#include "uikit/svg_raster.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr UiTextPair kIconRefusedText{"无法添加 Quillmarsh 的托盘图标。",
                                      "Could not add the Quillmarsh tray icon."};
// The icon's sizes on the bus: the panel picks the one nearest its own.
constexpr std::array<std::int32_t, 5> kIconSizes = {16, 22, 24, 32, 48};
// The history window's accent, behind the clipboard glyph, when the design tokens give none.
constexpr std::string_view kFallbackAccent = "#3e7cf0";
// An AboutToShow and the "opened" event of one opening come close together; a capture older
// than this belongs to an earlier opening that chose nothing.
constexpr auto kOriginFreshFor = std::chrono::seconds(1);

struct MenuText {
    int id;
    std::string_view chinese;
    std::string_view english;
};
constexpr std::array<MenuText, 5> kMenuTexts = {{
    {kTrayMenuOpenMain, "打开主窗口", "Open main window"},
    {kTrayMenuClipboard, "剪贴板", "Clipboard"},
    {kTrayMenuFavorites, "收藏", "Favorites"},
    {kTrayMenuSettings, "设置", "Settings"},
    {kTrayMenuHelp, "帮助", "Help"},
}};

void write_tray_error(std::string_view prefix, std::string_view text) {
    std::fprintf(stderr, "%.*s%.*s\n", static_cast<int>(prefix.size()), prefix.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

void log_warning(const HostCore& host, std::string_view what, std::string_view error) {
    if (host.log) {
        host.log->warn("StowLark tray: {}: {}", what, error);
    }
}

bool is_own_window(const HostCore& host, platform::WindowId window) {
    if (window == 0) {
        return false;
    }
    const platform::WindowSystem& windows = *host.platform->windows;
    if (!windows.is_window(window)) {
        return false;
    }
    const auto owner = windows.window_owner(window);
    return owner && owner->process_id == host.platform->system->current_process_id();
}

// --- the icon ---

std::string design_accent() {
    const Json tokens =
        parse_json(assets::design_tokens_document(), DuplicateKeys::KeepLast).value_or(Json());
    if (tokens.is_object()) {
        const Json* accent = &tokens;
        for (const char* key : {"themes", "light", "accent"}) {
            if (!accent->is_object() || !accent->contains(key)) {
                return std::string(kFallbackAccent);
            }
            accent = &(*accent)[key];
        }
        if (accent->is_string()) {
            return accent->get<std::string>();
        }
    }
    return std::string(kFallbackAccent);
}

// The icon's document: the history window's clipboard glyph in white on a rounded square of
// the accent colour, which stands out on light and dark panels alike.
Expected<std::string, std::string> tray_icon_document() {
    const auto glyph = assets::load_embedded_asset("clipboard.svg");
    if (!glyph) {
        return std::unexpected(std::string("clipboard.svg is not built in"));
    }
    const std::string_view source(reinterpret_cast<const char*>(glyph->data()), glyph->size());
    const std::size_t open = source.find("<svg");
    const std::size_t body = open == std::string_view::npos ? open : source.find('>', open);
    const std::size_t close = source.rfind("</svg>");
    if (body == std::string_view::npos || close == std::string_view::npos || close < body) {
        return std::unexpected(std::string("clipboard.svg is no SVG document"));
    }
    std::string shapes(source.substr(body + 1, close - body - 1));
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
           "viewBox=\"0 0 16 16\"><rect x=\"0.5\" y=\"0.5\" width=\"15\" height=\"15\" "
           "rx=\"3.5\" fill=\"" +
           design_accent() +
           "\"/><g fill=\"none\" stroke=\"#ffffff\" stroke-width=\"1.2\" "
           "stroke-linecap=\"round\" stroke-linejoin=\"round\">" +
           shapes + "</g></svg>";
}

// The icon in every size, as ARGB32 in network byte order.
Expected<std::vector<platform::SniPixmap>, std::string> tray_icon_pixmaps() {
    QM_ASSIGN_OR_RETURN(const std::string document, tray_icon_document());
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size());
    auto parsed = uikit::SvgRaster::parse(bytes);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    std::vector<platform::SniPixmap> pixmaps;
    for (const std::int32_t side : kIconSizes) {
        const auto size = static_cast<std::uint32_t>(side);
        auto png = parsed->render_png(size, size);
        if (!png) {
            return std::unexpected(png.error().message.empty() ? std::string("rendering failed")
                                                               : png.error().message);
        }
        auto rgba = rgba_from_image(
            std::string_view(reinterpret_cast<const char*>(png->data()), png->size()), size);
        if (!rgba) {
            return std::unexpected(std::move(rgba.error()));
        }
        platform::SniPixmap pixmap{
            static_cast<std::int32_t>(rgba->width), static_cast<std::int32_t>(rgba->height), {}};
        pixmap.argb.resize(rgba->pixels.size());
        for (std::size_t i = 0; i + 3 < rgba->pixels.size(); i += 4) {
            pixmap.argb[i] = rgba->pixels[i + 3];
            pixmap.argb[i + 1] = rgba->pixels[i];
            pixmap.argb[i + 2] = rgba->pixels[i + 1];
            pixmap.argb[i + 3] = rgba->pixels[i + 2];
        }
        pixmaps.push_back(std::move(pixmap));
    }
    return pixmaps;
}

// --- the tray thread's state ---

// Lives on the item's thread; only its callbacks touch it.
struct TrayContext {
    explicit TrayContext(HostCore host_in) : host(std::move(host_in)) {}

    HostCore host;
    std::optional<TrayMenuOrigin> origin;
    Clock::time_point origin_taken{};

    platform::SniAppearance menu_opening() {
        refresh_tray_ui_language(host);
        // The panel asks before it shows the menu and tells once it shows it; the first of the
        // two sees the window the user came from.
        if (!origin || Clock::now() - origin_taken > kOriginFreshFor) {
            origin = capture_tray_menu_origin(host);
            origin_taken = Clock::now();
        }
        return tray_appearance(host);
    }

    void menu_chosen(int id) {
        const TrayMenuOrigin from = origin ? *origin : capture_tray_menu_origin(host);
        origin.reset();
        if (auto ran = run_tray_menu_choice(host, from, id); !ran) {
            write_tray_error("StowLark tray menu: ", ran.error());
        }
    }
};

}  // namespace

void refresh_tray_ui_language(const HostCore& host) {
    store_process_ui_language(get_ui_language(host), host.platform->system.get());
}

bool tray_icon_enabled(const HostCore& host) {
    return host.state->lock()->ui_preferences.show_tray_icon;
}

std::string tray_tooltip_text() {
    return std::string(kProgramTitle) + std::string(process_ui_text(" · 剪贴板", " · Clipboard"));
}

std::vector<platform::SniMenuEntry> tray_menu_entries() {
    std::vector<platform::SniMenuEntry> entries;
    for (const MenuText& text : kMenuTexts) {
        entries.push_back({text.id, std::string(process_ui_text(text.chinese, text.english))});
    }
    entries.push_back({kTrayMenuSeparator, "", true});
    entries.push_back({kTrayMenuExit, std::string(process_ui_text("退出", "Exit"))});
    return entries;
}

platform::SniAppearance tray_appearance(const HostCore& host) {
    return {.shown = tray_icon_enabled(host),
            .title = std::string(kProgramTitle),
            .tooltip = tray_tooltip_text(),
            .menu = tray_menu_entries()};
}

void tray_icon_clicked(const HostCore& host) {
    if (auto shown = host.services->surface_commands->remember_paste_target(host, false, false, 0);
        !shown) {
        log_warning(host, "showing the history window", shown.error());
    }
}

TrayMenuOrigin capture_tray_menu_origin(const HostCore& host) {
    TrayMenuOrigin origin;
    const platform::WindowSystem& windows = *host.platform->windows;
    origin.foreground = windows.foreground_window();
    if (is_own_window(host, origin.foreground)) {
        WindowHandle management_window = 0;
        { management_window = host.state->lock()->management_window; }
        origin.candidate = find_last_external_window(*host.foreground, management_window, windows,
                                                     host.platform->system->current_process_id());
    } else {
        origin.candidate = origin.foreground;
    }
    if (auto target = capture_input_target(host_input_desktop(host).target, origin.candidate)) {
        origin.target = *target;
    }
    return origin;
}

Expected<void, std::string> run_tray_menu_choice(const HostCore& host, const TrayMenuOrigin& origin,
                                                 int id) {
    if (id == kTrayMenuExit) {
        [[maybe_unused]] const Json reply =
            handle_host_command(host, Json{{"kind", "mainHostCommand"}, {"command", "exit"}});
        return {};
    }
    if (origin.foreground == origin.candidate && origin.target) {
        const InputTarget target = *origin.target;
        QM_TRY(run_input_operation(host, [&host, target]() -> Expected<void, std::string> {
            return activate_input_target(host_input_desktop(host).target, target);
        }));
    } else if (origin.foreground != origin.candidate && origin.foreground != 0 &&
               host.platform->windows->is_window(origin.foreground)) {
        host.platform->windows->activate_window(origin.foreground);
    }
    handle_foreground_change(host, UnavailableFocusDesktop());

    switch (id) {
        case kTrayMenuClipboard:
            if (origin.target) {
                RunContext context;
                context.target_window = origin.target->window;
                QM_TRY(host.services->commands->run_verb(host, "clip show", context));
            } else {
                tray_icon_clicked(host);
            }
            return {};
        case kTrayMenuOpenMain:
            open_management_window_route(host, "/main/home");
            return {};
        case kTrayMenuFavorites:
            open_management_window_route(host, "/favorites");
            return {};
        case kTrayMenuSettings:
            open_management_window_route(host, "/main/settings");
            return {};
        case kTrayMenuHelp:
            open_management_window_route(host, "/main/docs");
            return {};
        default:
            return {};
    }
}

void open_management_window_route(const HostCore& host, std::string_view route) {
    // White space around the route is no part of it (a route of spaces is the empty route).
    route = trim_unicode(route);
    const std::string path = ascii_lower(route.substr(0, route.find_first_of("?#")));
    const bool main_route = path == "/main" || path == "/docs" || path == "/settings" ||
                            path.starts_with("/main/") || path.starts_with("/docs/") ||
                            path.starts_with("/settings/");
    if (main_route) {
        if (auto shown = host.services->surface_commands->show_management_window(host, route, false);
            !shown) {
            log_warning(host, "showing the main window", shown.error());
        }
        return;
    }
    host.state->lock()->surface_routes[std::string(kHistorySurface)] =
        path.empty() ? std::string("/clipboard") : std::string(route);
    tray_icon_clicked(host);
}

// --- the handle ---

struct TrayHandle::Thread {
    std::optional<platform::StatusNotifierItem> item;
};

TrayHandle::TrayHandle(std::unique_ptr<Thread> thread) : thread_(std::move(thread)) {}
TrayHandle::TrayHandle(TrayHandle&&) noexcept = default;
TrayHandle& TrayHandle::operator=(TrayHandle&&) noexcept = default;
TrayHandle::~TrayHandle() = default;

bool TrayHandle::on_bus() const {
    return thread_ && thread_->item.has_value();
}

Expected<TrayHandle, std::string> start_tray(const HostCore& host) {
    const auto fail = [](std::string text) -> Expected<TrayHandle, std::string> {
        write_tray_error("StowLark tray: ", text);
        return std::unexpected(std::move(text));
    };
    // The run flow stored the host's UI language before the tray starts; the menu reads it
    // again each time it opens.
    const HostCore own = clone_host_handle(host);

    std::optional<std::string> address = platform::session_bus_address(*own.platform->system);
    if (!address) {
        // No panel can show an icon without a session bus; the hotkey still opens the window.
        write_tray_error("StowLark tray: ",
                         "no session bus is known (DBUS_SESSION_BUS_ADDRESS is not set and "
                         "XDG_RUNTIME_DIR has no bus); the tray icon is not shown");
        return TrayHandle(std::make_unique<TrayHandle::Thread>());
    }

    auto pixmaps = tray_icon_pixmaps();
    if (!pixmaps) {
        return fail("Could not load the StowLark product icon: " + pixmaps.error());
    }

    auto context = std::make_shared<TrayContext>(own);
    platform::SniOptions options;
    options.bus_address = *address;
    options.id = "quillmarsh";
    options.icon_name = "edit-paste";
    options.pixmaps = std::move(*pixmaps);
    options.appearance = tray_appearance(own);
    options.thread_name = "stowlark-tray";
    options.tick_period = std::chrono::milliseconds(1000);
    options.on_activate = [context](std::int32_t, std::int32_t) {
        tray_icon_clicked(context->host);
    };
    options.on_menu_opening = [context] { return context->menu_opening(); };
    options.on_menu_chosen = [context](std::int32_t id) { context->menu_chosen(id); };
    options.on_tick = [context] { return tray_appearance(context->host); };
    options.on_failure = [](const std::string& error) {
        write_tray_error("StowLark tray: ", "Tray message loop failed: " + error);
    };

    auto item = platform::StatusNotifierItem::start(std::move(options));
    if (!item) {
        switch (item.error().kind) {
            case platform::SniStartError::Kind::Refused:
                write_tray_error("StowLark tray: ", item.error().message);
                return fail(std::string(kIconRefusedText));
            case platform::SniStartError::Kind::NoBus:
                // As without a session bus: no icon, and the program goes on.
                write_tray_error("StowLark tray: ",
                                 item.error().message + "; the tray icon is not shown");
                return TrayHandle(std::make_unique<TrayHandle::Thread>());
            case platform::SniStartError::Kind::Thread:
                break;
        }
        return fail(item.error().message);
    }
    auto thread = std::make_unique<TrayHandle::Thread>();
    thread->item.emplace(std::move(*item));
    return TrayHandle(std::move(thread));
}

}  // namespace qm
