#include "ui/app/ui_start.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include <spdlog/logger.h>

#include "core/commands/service/surface/host_commands.h"
#include "core/history/service/sequential_paste.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/host/service/ui_language_service.h"
#include "core/input/service/focus_loss.h"
#include "core/runtime/service/host_event_bridge.h"
#include "ui/app/composition_root.h"
#include "ui/app/live_history_source.h"
#include "ui/app/native_interaction_host.h"
#include "ui/app/qa_task.h"
#include "ui/app/window_hosts/core_history_host.h"
#include "ui/app/window_hosts/core_history_window_host.h"
#include "ui/app/window_report_task.h"
#include "ui/drag_drop/outgoing_drags.h"
#include "ui/filters/category_tab_builder.h"
#include "ui/history/clipboard_preview.h"
#include "ui/native/frame_press.h"
#include "ui/native/native_tasks.h"
#include "ui/native/tool_window.h"
#include "uikit/native_window.h"

namespace qm {

namespace {

void write_error_line(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Shows the window without activating it, keeping its position, size and stacking order.
NativeResult show_window_no_activate(uikit::Window& window) {
    auto native = owned_window_hwnd(window);
    if (!native) {
        return std::unexpected(std::move(native.error()));
    }
    return (*native)->show_without_activation();
}

ClipboardPreviewOptions root_view_options(const UiStartValues& values, const UiServices& ui,
                                          bool dark) {
    const CommandLineOptions& options = values.options;
    ClipboardPreviewOptions view;
    hand_services_to_history_window(ui, view);
    // The other windows take the window's theme now and follow its batches from its tick.
    ui.modules->history_opened(dark);
    view.tokens = values.tokens;
    view.dark = dark;
    view.start_type = options.category;
    view.start_query = options.query;
    // Only the design preview takes --no-focus; the live window's no-focus setting is the host's.
    view.start_no_focus = options.no_focus;
    view.start_snapshot = options.snapshot;
    view.report_present = options.report_path.has_value();
    view.start_instant = values.start;
    view.build_category_tabs = [](const Json& items, bool show_pinned) {
        return build_category_tabs(items, show_pinned, 0);  // 0: the process's UI language
    };
    if (const auto* preview = std::get_if<PreviewUiMode>(&values.mode)) {
        view.fixture = preview->fixture;
    } else {
        const NativeHostHandle& service = std::get<LiveUiMode>(values.mode).service;
        view.host = HistoryWindowHost{
            .list_source = make_live_history_source(service),
            .events = service->ui_events,
            .window_states = service->window_states,
            .desktop = desktop_focus_desktop(*service->host.platform),
            .web_session_id = service->web_session_id,
            .hover_registry = ui.hover_previews.registry(),
            .hover_windows = ui.hover_previews.windows(),
            .settings_forms = ui.list_settings_forms,
            .operations = core_history_window_operations(service->host),
        };
        view.item_operations = core_history_item_operations(service->host);
    }
    return view;
}

// The thread that waits for the announcements of a changed language setting.
constexpr const char* kUiLanguageThreadName = "stowlark-ui-lang";
// What the host announces when the configuration record, the language setting among it, changed.
constexpr std::string_view kConfigChangedEvent = "clipConfigChanged";

// The UI-language watcher. "Auto" follows the locale variables of the process's environment,
// which do not change while it runs, so only the host's language setting can change the language
// in effect, and each of its writers announces the new record. A thread of its own waits for the
// host's UI events and hands each announcement (and a loss of events) to the UI thread, which
// runs the watcher's pass and draws every window again when the language in effect changed. The
// subscription stops and joins the thread.
uikit::Subscription watch_ui_language(HostCore host, runtime::UiEventReceiver receiver,
                                      uikit::Poster poster) {
    struct Shared {
        std::atomic<bool> stop{false};
        UiLanguageWatcher watcher{process_resolved_ui_language()};  // on the UI thread only
    };
    auto shared = std::make_shared<Shared>();
    std::function<void()> interrupt = receiver.interrupter();
    const auto pass = [shared, host = std::move(host)](uikit::App& app) {
        if (!shared->watcher.run_pass(host)) {
            return;
        }
        for (const uikit::AnyWindowHandle& window : app.windows()) {
            (void)window.update(app, [](uikit::Window& w, uikit::App&) { w.refresh(); });
        }
    };
    auto reader = std::make_shared<std::thread>(
        [shared, pass, poster = std::move(poster), receiver = std::move(receiver)]() mutable {
            (void)pthread_setname_np(pthread_self(), kUiLanguageThreadName);
            while (!shared->stop.load()) {
                auto result = receiver.recv_until([&shared] { return shared->stop.load(); });
                if (!result) {
                    continue;
                }
                if (std::holds_alternative<runtime::ChannelClosed>(*result)) {
                    return;  // the host is gone: no setting can change any more
                }
                const auto* event = std::get_if<runtime::UiEvent>(&*result);
                if (event == nullptr || event->name == kConfigChangedEvent) {
                    (void)poster.post(pass);
                }
            }
        });
    return uikit::Subscription([shared, interrupt = std::move(interrupt), reader] {
        shared->stop.store(true);
        interrupt();
        if (reader->joinable()) {
            reader->join();
        }
    });
}

}  // namespace

std::string history_window_title(bool preview, bool chinese) {
    std::string title(kProgramTitle);
    if (preview) {
        title += chinese ? " · 设计预览" : " · Design preview";
    }
    return title;
}

uikit::WindowOptions history_window_options(bool preview, bool no_focus, const DesignTokens& tokens,
                                         std::string title) {
    uikit::WindowOptions options;
    options.centered_size = uikit::Size{tokens.window.width, tokens.window.height};
    options.min_size = uikit::Size{kHistoryWindowMinWidth, kHistoryWindowMinHeight};
    options.is_movable = true;
    options.is_resizable = true;
    options.is_minimizable = true;
    // The window draws its own title bar (page switch, search, window buttons) and frame.
    options.titlebar = false;
    options.show = preview;
    options.focus = preview && !no_focus;
    options.app_id = std::string(kHistoryWindowClass);
    options.title = std::move(title);
    return options;
}

bool start_theme_is_dark(const CommandLineOptions& options, uikit::Appearance appearance) {
    if (options.follow_system_theme) {
        return appearance == uikit::Appearance::Dark;
    }
    return options.dark_theme;
}

void apply_list_appearance_slot(ClipboardPreview& view, std::string_view appearance,
                                uikit::Window& window, uikit::Context<ClipboardPreview>& cx) {
    if (!view.preview_mode()) {
        return;
    }
    Json settings = Json::object();
    settings["clipListAppearanceSlot"] = std::string(appearance);
    view.ui_preferences = settings;
    if (view.list) {
        view.list->update(cx.app(),
                          [&](HistoryListView& list, uikit::Context<HistoryListView>& lcx) {
                              list.apply_user_settings(settings, window, lcx);
                          });
    }
    cx.notify();
}

bool management_window_close_request(const HostCore& host) {
    if (get_close_behavior(host) == kCloseBehaviorExitApplication) {
        Json command = Json::object();
        command["kind"] = "mainHostCommand";
        command["command"] = "exit";
        (void)handle_host_command(host, command);
    } else {
        (void)hide_history_window(host);
    }
    return false;
}

Expected<UiStarted, std::string> start_ui_application(UiStartValues values, uikit::App& app) {
    const bool preview = std::holds_alternative<PreviewUiMode>(values.mode);
    std::optional<HostCore> host;
    if (const auto* live = std::get_if<LiveUiMode>(&values.mode)) {
        host = live->service->host;
    }

    // The windows' services, now that the application exists.
    UiStarted started;
    const auto* live_mode = std::get_if<LiveUiMode>(&values.mode);
    started.ui = compose_ui_services(app, host ? &*host : nullptr, values.tokens,
                                     live_mode ? live_mode->service->window_states : nullptr);
    if (const auto* live = live_mode) {
        // Without previews the window works on: the reason goes to the log.
        auto previews = start_live_hover_previews(*live->service);
        if (previews) {
            started.ui.hover_previews = std::move(*previews);
        } else if (host->log) {
            host->log->warn("Row previews are not available error={}", previews.error());
        }
        // The windows' drop targets, drag dispatchers and hover owners.
        install_native_interaction_host(
            app, live_native_interaction_host(live->service, started.ui.hover_previews));
        // The panel binds its page right after attaching.
        if (started.ui.favorite_panel)
            started.ui.favorite_panel->set_interactions([](uikit::Window& window) {
                return attach_native_interactions(
                    window, 0, NativePageKey{std::nullopt, std::string(kPanelPageSurface), -1});
            });
    }

    // The hooks may judge a press only after the window it went to is gone (a menu entry's click
    // hides the menu): each press one of the windows takes is told to the host before the window
    // acts on it, so that the press is not taken for one outside.
    if (host) {
        app.set_platform_press_observer([press_host = *host](std::uint64_t time) {
            record_host_window_press(press_host, static_cast<std::uint32_t>(time));
        });
    }

    // 1. The no-focus value: --no-focus in the design preview, the saved setting live.
    const bool no_focus =
        preview ? values.options.no_focus : host->state->lock()->clip_config.enable_no_focus_mode;

    // 2-3. The window and its root view.
    const std::string title =
        history_window_title(preview, process_resolved_ui_language() == UiLanguageCode::Chinese);
    auto opened = app.open_window<ClipboardPreview>(
        history_window_options(preview, no_focus, values.tokens, title),
        [&](uikit::Window& window, uikit::App& owner) {
            if (host) {
                started.subscriptions.push_back(window.on_window_should_close(
                    [close_host = *host](uikit::Window&, uikit::App&) {
                        return management_window_close_request(close_host);
                    }));
            }
            const bool dark = start_theme_is_dark(values.options, window.appearance());
            window.set_window_title(title);
            ClipboardPreviewOptions view_options = root_view_options(values, started.ui, dark);
            auto view = owner.make<ClipboardPreview>([&](uikit::Context<ClipboardPreview>& cx) {
                return ClipboardPreview(std::move(view_options), window, cx);
            });
            if (values.options.appearance) {
                view.update(
                    owner, [&](ClipboardPreview& root, uikit::Context<ClipboardPreview>& cx) {
                        apply_list_appearance_slot(root, *values.options.appearance, window, cx);
                    });
            }
            return view;
        });
    if (!opened) {
        return std::unexpected("The history window could not be opened: " + opened.error());
    }
    started.window = *opened;
    if (started.ui.settings) {
        started.ui.settings->show_notices_in(
            [history = started.window](std::string text, uikit::App& a) {
                (void)history.update(a, [&](ClipboardPreview& view, uikit::Window&,
                                            uikit::Context<ClipboardPreview>& cx) {
                    view.error_message = std::move(text);
                    cx.notify();
                });
            });
    }

    // 4. Configuration of the design preview's window.
    auto configured = started.window.any().update(app, [&](uikit::Window& window, uikit::App&) {
        install_frame_press_handling(window);
        if (!preview) {
            return;
        }
        if (auto posted = post_noactivate_policy(window, no_focus); !posted) {
            write_error_line(posted.error());
        }
        if (no_focus) {
            if (auto posted = post_native_window_task(window, show_window_no_activate); !posted) {
                write_error_line(posted.error());
            }
        }
    });
    if (!configured) {
        return std::unexpected("The history window could not be found: " + configured.error());
    }

    // Live: items dragged out of the windows, and the drag route's drags, become drags of the
    // desktop run from the windows (the route's from the history window).
    if (host) {
        install_system_item_drags(app, std::make_shared<const NativeSystemItemDrags>());
        install_outgoing_drag_runner(host->services->route_drag_runner,
                           make_route_drag_runner(app, started.window.any()));
    }

    // 5. Live: unless the start keeps it hidden (--background, a verb line), the application in
    // front becomes the paste target and the host queues the request that shows the window.
    if (host && !history_starts_hidden(values.options)) {
        if (auto shown =
                host->services->surface_commands->remember_paste_target(*host, false, false, 0);
            !shown && host->log) {
            host->log->warn("The history window was not shown at start error={}", shown.error());
        }
    }

    // 6. The tasks beside the window.
    if (wants_qa_task(values.options)) {
        WindowReportTaskSettings report = window_report_task_settings(
            qa_task_settings(values.options, values.start), started.window);
        // The other windows report beside the history window (the favorite panel, the open
        // settings window's elements; the settings window's state is the history window's
        // "settings" member).
        report.document = [history = std::move(report.document),
                           modules = started.ui.modules](uikit::App& a) {
            Json document = history(a);
            if (document.is_object())
                modules->report(document, a);
            return document;
        };
        started.tasks.push_back(spawn_window_report_task(app, std::move(report)));
    }
    if (live_mode) {
        started.subscriptions.push_back(watch_ui_language(
            *host, live_mode->service->ui_events.subscribe(), app.foreground().poster()));
    }
    return started;
}

}  // namespace qm
