#include "ui/settings/settings_window_leave.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/native/native_host.h"
#include "ui/settings/settings_leave.h"
#include "ui/settings/settings_window_search.h"
#include "ui/settings/settings_write_queue.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;

// How long the pending leave sleeps between looks at the forms' writes.
constexpr std::chrono::milliseconds kLeaveWaitStep{20};

std::string leave_text(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

void set_leave_search_read_only(SettingsWindow& window, bool read_only, App& app) {
    window.search_input.update(
        app, [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
            widgets::set_input_read_only(input, read_only, icx);
        });
}

// The host counts the still-open window as its visible main surface again; a window the host
// has not registered as its main surface changes nothing.
void leave_mark_main_visible(const SettingsWindow& window, uikit::Window& w) {
    (void)window.environment.host->mark_management_window_visible(host_window_handle(w));
}

// The first refusal of a form's guards; the form shows it as its notice. The edits the guards
// collected are not committed here.
std::optional<std::string> leave_form_refusal(const SettingsWindow& window, App& app) {
    for (uikit::Entity<SettingsForm>& form : settings_forms_in_page_order(window)) {
        std::optional<std::string> refusal;
        form.update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
            auto guards = check_settings_leave_guards(f, fcx.app());
            if (auto* text = std::get_if<std::string>(&guards)) {
                f.status = FormStatus::input_notice(true, *text);
                fcx.notify();
                refusal = std::move(*text);
            }
        });
        if (refusal)
            return refusal;
    }
    return std::nullopt;
}

// Why the pending leave may not complete now: a form's guards or its recorded write failure,
// then the data page's guard or its own messages.
std::optional<std::string> leave_failure(const SettingsWindow& window, App& app) {
    for (uikit::Entity<SettingsForm>& form : settings_forms_in_page_order(window)) {
        std::optional<std::string> failure;
        form.update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
            auto guards = check_settings_leave_guards(f, fcx.app());
            if (auto* text = std::get_if<std::string>(&guards))
                failure = std::move(*text);
            else
                failure = outstanding_write_failure(f);
        });
        if (failure)
            return failure;
    }
    if (window.data_page) {
        if (auto refusal = data_page_leave_guard(*window.data_page, app))
            return refusal;
        return window.data_page->messages();
    }
    return std::nullopt;
}

// Every form back to editing, the data page told, the search input editable again.
void end_settings_window_leave(SettingsWindow& window, uikit::Window& w, App& app) {
    for (uikit::Entity<SettingsForm>& form : settings_forms_in_page_order(window))
        form.update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
            set_settings_form_leaving(f, false, w, fcx);
            fcx.notify();
        });
    if (window.data_page)
        window.data_page->set_leave(false, app);
    set_leave_search_read_only(window, false, app);
}

void carry_out_settings_close(SettingsWindow& window, bool hide_main_surface, uikit::Window& w) {
    window.closing = true;
    window.hover = {};
    // The main surface has other windows (the management window): the hide names this one, so
    // that they stay open, and the surface stays registered to the one that registered last.
    window.environment.host->close_management_window(host_window_handle(w), hide_main_surface);
    resolve_leave_waiters(window, std::nullopt);
    w.remove_window();
}

uikit::Task<void> settings_page_leave_wait_task(uikit::WeakEntity<SettingsWindow> window,
                                                uikit::AnyWindowHandle shown, uikit::AsyncApp& cx) {
    for (;;) {
        co_await cx.app().foreground().timer(kLeaveWaitStep);
        const auto strong = window.upgrade();
        if (!strong)
            co_return;
        bool waiting = false;
        (void)shown.update(cx.app(), [&](uikit::Window& w, App& app) {
            strong->update(app, [&](SettingsWindow& s, Context<SettingsWindow>& scx) {
                if (!s.leave)
                    return;
                if (settings_has_pending_writes(s, app)) {
                    waiting = true;
                    return;
                }
                finish_settings_page_leave(s, w, scx);
            });
        });
        if (!waiting)
            co_return;
    }
}

}  // namespace

void begin_settings_page_leave(SettingsWindow& window, SettingsLeaveRequest request,
                               uikit::Window& w, Context<SettingsWindow>& cx) {
    App& app = cx.app();
    const bool close = std::holds_alternative<SettingsLeaveClose>(request);
    if (close)
        cancel_system_reveal(window);
    if (window.closing) {
        resolve_leave_waiters(window, std::nullopt);
        return;
    }
    if (window.leave) {
        if (std::holds_alternative<SettingsLeaveClose>(*window.leave) && !close)
            resolve_leave_waiters(window,
                                  leave_text("关闭已取消：设置页已切换。",
                                             "Close cancelled: the settings page changed."));
        // The running wait (or the finish right after it) carries out the new target.
        window.leave = std::move(request);
        cx.notify();
        return;
    }

    std::optional<std::string> refusal;
    if (window.search_input.read(app).composing())
        refusal = leave_text("请先完成搜索框的输入法组合，再离开设置。",
                             "Finish composing in the search box before leaving settings.");
    if (!refusal && window.data_page)
        refusal = data_page_leave_guard(*window.data_page, app);
    if (!refusal)
        refusal = leave_form_refusal(window, app);
    if (refusal) {
        window.message = *refusal;
        leave_mark_main_visible(window, w);
        resolve_leave_waiters(window, refusal);
        cx.notify();
        return;
    }

    for (uikit::Entity<SettingsForm>& form : settings_forms_in_page_order(window))
        form.update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
            (void)commit_settings_form_edits(f, w, fcx);
            set_settings_form_leaving(f, true, w, fcx);
        });
    if (window.data_page)
        window.data_page->set_leave(true, app);
    set_leave_search_read_only(window, true, app);
    window.leave = std::move(request);
    if (settings_has_pending_writes(window, app))
        window.wait_task = spawn_settings_page_leave_wait(window, w, cx);
    else
        finish_settings_page_leave(window, w, cx);
    cx.notify();
}

uikit::Task<void> spawn_settings_page_leave_wait(SettingsWindow& /*window*/, uikit::Window& w,
                                                 Context<SettingsWindow>& cx) {
    return cx.spawn([shown = uikit::AnyWindowHandle(w.id())](uikit::WeakEntity<SettingsWindow> self,
                                                             uikit::AsyncApp& acx) {
        return settings_page_leave_wait_task(std::move(self), shown, acx);
    });
}

void finish_settings_page_leave(SettingsWindow& window, uikit::Window& w,
                                Context<SettingsWindow>& cx) {
    App& app = cx.app();
    auto request = std::exchange(window.leave, std::nullopt);
    if (!request)
        return;
    // The wait may be the caller: dropping its handle lets it run to its end.
    window.wait_task = {};

    if (auto failure = leave_failure(window, app)) {
        window.message = *failure;
        end_settings_window_leave(window, w, app);
        // A leaving form takes no document, so a preload that arrived during the leave is still
        // only in the cache; the forms it would have filled take it now.
        fill_unloaded_settings_forms(window, w, app);
        leave_mark_main_visible(window, w);
        resolve_leave_waiters(window, failure);
        cx.notify();
        return;
    }

    end_settings_window_leave(window, w, app);
    window.message.reset();
    if (const auto* close = std::get_if<SettingsLeaveClose>(&*request)) {
        carry_out_settings_close(window, close->hide_main_surface, w);
        return;
    }
    // A page request that replaced a pending close answered the close's waiters already.
    switch_settings_page(window, std::get<SettingsLeavePage>(*request).page_id, w, cx);
    cx.notify();
}

SettingsLeaveWait request_settings_window_close(uikit::WindowHandle<SettingsWindow> handle,
                                                bool hide_main_surface, App& app) {
    auto reply = uikit::make_ui_reply<std::optional<std::string>>(app);
    const auto updated = handle.update(
        app, [&](SettingsWindow& window, uikit::Window& w, Context<SettingsWindow>& cx) {
            if (window.closing) {
                reply.sender.send(std::nullopt);
                return;
            }
            window.leave_waiters.push_back(std::move(reply.sender));
            begin_settings_page_leave(window, SettingsLeaveClose{hide_main_surface}, w, cx);
        });
    if (!updated)
        reply.sender.send(
            process_ui_string("设置窗口不可用：", "Settings window is unavailable: ") +
            updated.error());
    return std::move(reply.receiver);
}

void handle_settings_close_request(SettingsWindow& window, uikit::Window& w,
                                   Context<SettingsWindow>& cx) {
    if (window.closing)
        return;
    const SettingsHost& host = *window.environment.host;
    if (host.close_exits_application()) {
        host.exit_application();
        return;
    }
    begin_settings_page_leave(window, SettingsLeaveClose{true}, w, cx);
}

std::optional<std::string> data_page_leave_guard(const SettingsDataPage& page, const App& app) {
    if (page.path_input_composing(app))
        return leave_text("请先完成数据路径的输入法组合。",
                          "Finish composing the data path first.");
    if (page.folder_choice_open())
        return leave_text("请先完成数据文件夹选择。",
                          "Finish choosing the data folder before leaving.");
    return std::nullopt;
}

}  // namespace qm
