/*
 * Opens, updates and closes the settings window on behalf of the rest of the program, through an
 * opener object and a thin module adapter that shares it. Requests look the window up through one
 * slot, so a closed window is noticed at the time of the call. The look and tokens of the history
 * window are stored here first and then handed over in deferred updates. Routes, by contrast, are
 * given to the window directly, and a close goes through the pending leave and is answered later.
 */
#include "ui/settings/settings_window_module.h"

#include <fmt/format.h>

#include <utility>

#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_window_leave.h"
#include "ui/settings/settings_window_search.h"
#include "ui/widgets/element_report.h"
#include "ui/windows/route_texts.h"

namespace qm {

namespace {

using uikit::Context;
using uikit::Window;

constexpr std::string_view kTextActionsRoute = "/main/settings/textAction";

}  // namespace

// Creates no window: the slot stays empty until a route asks for one.
SettingsWindowOpener::SettingsWindowOpener(uikit::App& app, SettingsWindowEnvironment environment,
                                           DesignTokens tokens)
    : app_(app), environment_(std::move(environment)), tokens_(std::move(tokens)) {}

void SettingsWindowOpener::show_notices_in(SettingsNoticeSink sink) {
    environment_.show_notice = std::move(sink);
}

// Looks the window up anew on each call. Callers test the result instead of keeping a handle,
// because the window can close between two calls.
std::optional<uikit::WindowHandle<SettingsWindow>> SettingsWindowOpener::window() const {
    return live_settings_window(slot_, app_);
}

Expected<void, std::string> SettingsWindowOpener::open_settings(std::string_view route) {
    const std::string applied = apply_route_aliases(route);
    // The aliases must be rewritten first: the page lookup here and the navigation below both work
    // on the rewritten route.
    std::optional<std::string> page = settings_page_for_route(applied);
    if (!page) {
        environment_.host->log_warning(
            fmt::format("Settings window: no settings page for route {}", applied));
        return std::unexpected(unserved_route_message());
    }
    std::optional<std::string> failure = open_or_focus_settings_window(
        slot_, app_, environment_, tokens_, look_.dark, std::move(page));
    // A new window shows the history window's picture only once this look arrives.
    pass_look_later();
    // This update runs even when opening reported a failure, so a window that is there still gets
    // the route. The failure is returned only afterwards.
    if (auto handle = window()) {
        (void)handle->update(app_,
                             [&](SettingsWindow& settings, Window& w, Context<SettingsWindow>& cx) {
                                 navigate_settings_window(settings, applied, w, cx);
                             });
    }
    if (failure)
        return std::unexpected(std::move(*failure));
    return {};
}

bool SettingsWindowOpener::settings_open() const {
    return window().has_value();
}

std::optional<Json> SettingsWindowOpener::settings_report(uikit::App& app) {
    const auto handle = window();
    if (!handle)
        return std::nullopt;
    auto snapshot =
        handle->update(app, [](SettingsWindow& settings, Window&, Context<SettingsWindow>& cx) {
            return settings_probe_snapshot(settings, cx.app());
        });
    if (!snapshot)
        return std::nullopt;
    return std::move(*snapshot);
}

Expected<void, std::string> SettingsWindowOpener::open_text_actions(std::string_view route) {
    std::string settings_route(kTextActionsRoute);
    // Only the part from the first "?" or "#" is kept: "textaction?actionId=3" becomes
    // "/main/settings/textAction?actionId=3", and a route with neither mark opens the plain page.
    if (const auto query = route.find_first_of("?#"); query != std::string_view::npos)
        settings_route += route.substr(query);
    return open_settings(settings_route);
}

std::optional<SettingsLeaveWait> SettingsWindowOpener::close_for_quit(uikit::App& app) {
    const auto handle = window();
    if (!handle)
        return std::nullopt;
    // The receiver is returned at once, while the answer may come only after the forms' writes
    // have ended. A refusal arrives as text through the same receiver.
    return qm::request_settings_window_close(*handle, true, app);
}

// Only stores the flag and schedules nothing; open_settings uses it for the window it opens.
void SettingsWindowOpener::set_history_dark(bool dark) {
    look_.dark = dark;
}

void SettingsWindowOpener::follow_history_batch(const HostBatchFollow& batch) {
    Look look{
        .background = batch.background, .settings = batch.background_settings, .dark = batch.dark};
    // Compared before the move below replaces look_. The background is a shared pointer, so the
    // comparison is by identity: an equal picture loaded again as a new object counts as a change.
    bool changed = look != look_;
    look_ = std::move(look);
    // The history window's tokens: a custom theme's palettes reach this window too.
    if (batch.tokens && *batch.tokens != tokens_) {
        tokens_ = *batch.tokens;
        changed = true;
    }
    // The look and tokens are stored before this test, so a window opened later starts from the
    // latest batch.
    const auto handle = window();
    if (!handle)
        return;
    // Independent of the look: a batch can change the configuration alone. The schema refresh is
    // queued before the look.
    if (batch.settings_changed) {
        app_.defer([window = *handle](uikit::App& app) {
            (void)window.update(
                app, [](SettingsWindow& settings, Window& w, Context<SettingsWindow>& cx) {
                    invalidate_settings_schemas(settings, w, cx);
                });
        });
    }
    if (changed)
        pass_look_later();
}

void SettingsWindowOpener::pass_look_later() {
    const auto handle = window();
    if (!handle)
        return;
    // The closure owns copies of the look and tokens, so a batch that arrives before it runs
    // cannot alter them. The window may be gone by then, and the failed update is then ignored.
    app_.defer([window = *handle, look = look_, tokens = tokens_](uikit::App& app) {
        (void)window.update(
            app, [&](SettingsWindow& settings, Window& w, Context<SettingsWindow>& cx) {
                set_settings_window_appearance(settings, look.background, look.settings, tokens,
                                               look.dark, w, cx);
            });
    });
}

std::optional<Json> SettingsWindowOpener::window_controls() {
    const auto handle = window();
    if (!handle)
        return std::nullopt;
    auto controls = handle->any().update(app_, [](Window& w, uikit::App&) {
        // Elements with an empty id are left out, as a test could not address them.
        return element_controls(w, [](std::string_view id) { return !id.empty(); });
    });
    if (!controls)
        return std::nullopt;
    return std::move(*controls);
}

namespace {

class SettingsWindowModule final : public WindowModule {
public:
    explicit SettingsWindowModule(std::shared_ptr<SettingsWindowOpener> opener)
        : opener_(std::move(opener)) {}

    std::string_view name() const override { return "settings"; }
    void provide_openers(WindowOpeners& openers) override {
        openers.provide<SettingsOpener>(opener_);
    }
    void history_opened(bool dark) override { opener_->set_history_dark(dark); }
    void follow_host_batch(uikit::App&, const HostBatchFollow& batch) override {
        opener_->follow_history_batch(batch);
    }
    void report(Json& document, uikit::App&) override {
        std::optional<Json> controls = opener_->window_controls();
        // The member is written in both cases; a default Json stands for no window, so a reader
        // need not test whether the key exists.
        document["settingsControls"] = controls ? std::move(*controls) : Json();
    }
    std::vector<WindowLeaveAnswer> leave_for_quit(uikit::App& app) override {
        // Stays empty when no window is open, which leaves the quit nothing to wait for from this
        // module.
        std::vector<WindowLeaveAnswer> answers;
        if (std::optional<SettingsLeaveWait> closing = opener_->close_for_quit(app))
            answers.push_back(std::move(*closing));
        return answers;
    }

private:
    std::shared_ptr<SettingsWindowOpener> opener_;
};

}  // namespace

std::shared_ptr<WindowModule> settings_window_module(std::shared_ptr<SettingsWindowOpener> opener) {
    return std::make_shared<SettingsWindowModule>(std::move(opener));
}

}  // namespace qm
