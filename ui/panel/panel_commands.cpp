#include "ui/panel/panel_commands.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/panel/service/items/panel_favorites.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/favorites/service/favorite_clipboard_adding.h"
#include "core/shell/open_paths/local_paths.h"
#include "core/shell/service/open_in_window.h"
#include "core/shell/service/pickers.h"
#include "core/shell/service/reveal_paths.h"
#include "core/util/operation_error.h"
#include "ui/panel/panel_item_requests.h"
#include "ui/panel/panel_menu_dispatch.h"
#include "ui/panel/panel_presentation.h"

namespace qm {
namespace {

template <class... F>
struct CommandWorkVisitor : F... {
    using F::operator()...;
};

Json ok_reply() {
    return Json{{"ok", true}};
}

Json id_request(const std::string& id) {
    Json request = Json::object();
    request["id"] = id;
    return request;
}

Json parent_request(const std::string& parent_id) {
    Json request = Json::object();
    request["parentId"] = parent_id;
    return request;
}

bool picker_cancelled(const Json& reply) {
    if (!reply.is_object())
        return false;
    const auto cancelled = reply.find("cancelled");
    return cancelled != reply.end() && cancelled->is_boolean() && cancelled->get<bool>();
}

// Runs `operation` once per id in order; the first failure ends the run (ids before it stay
// done), and a run without failure answers {"ok": true} instead of the last reply.
template <class Operation>
PanelReply for_each_id(const std::vector<std::string>& ids, Operation&& operation) {
    for (const std::string& id : ids) {
        PanelReply reply = operation(id_request(id));
        if (!reply)
            return std::unexpected(std::move(reply.error()));
    }
    return ok_reply();
}

struct PanelWorkRunner {
    const FavoritePanelHost& host;

    PanelReply operator()(PanelInvokeItem& work) const {
        Json request = Json::object();
        request["favorId"] = work.favorite_id;
        request["itemId"] = work.item_id;
        return host.invoke_favorite_for_surface(request, work.target);
    }
    PanelReply operator()(PanelAddPaths& work) const {
        QM_ASSIGN_OR_RETURN(const Json picked,
                            work.picker == PanelAddPaths::Picker::Files
                                ? pick_files_for_window_command(host.shell(), work.owner)
                                : pick_directories_for_window_command(host.shell(), work.owner));
        if (picker_cancelled(picked))
            return ok_reply();
        Json request = parent_request(work.parent_id);
        const auto paths = picked.is_object() ? picked.find("paths") : picked.end();
        request["paths"] =
            paths != picked.end() && paths->is_array() ? *paths : Json(Json::array());
        return with_error_text(add_favor_paths(host.favorites(), request));
    }
    PanelReply operator()(PanelAddFromClipboard& work) const {
        // Empty in a headless process and when the clipboard cannot be read: the operation is
        // asked all the same and answers what it makes of nothing.
        const ClipboardSnapshot snapshot = read_favorites_clipboard_snapshot(host.favorites());
        Json request = parent_request(work.parent_id);
        if (work.option_key)
            request["optionKey"] = *work.option_key;
        return with_error_text(add_favor_from_clipboard(host.favorites(), request, snapshot));
    }
    PanelReply operator()(PanelAddLink& work) const {
        return with_error_text(
            add_favor_browser_link(host.favorites(), parent_request(work.parent_id)));
    }
    PanelReply operator()(PanelShellPath& work) const {
        const Opener opener = host.opener();
        if (work.action == PanelShellPath::Action::Open) {
            QM_ASSIGN_OR_RETURN(const std::string checked, validate_local_path(work.path));
            QM_TRY(open_external_target(host.shell(), opener, checked));
            return ok_reply();
        }
        const std::string path = work.action == PanelShellPath::Action::RevealFolder
                                     ? panel_reveal_folder_path(work.path)
                                     : work.path;
        return reveal_path_in_explorer(host.shell(), opener, path);
    }
    PanelReply operator()(PanelPasteItems& work) const {
        return for_each_id(work.ids, [&](const Json& request) {
            return host.paste_favor_item_for_menu(request, work.target);
        });
    }
    PanelReply operator()(PanelCopyItems& work) const {
        return for_each_id(work.ids, [&](const Json& request) {
            return host.copy_favor_item_for_menu(request, work.target);
        });
    }
    PanelReply operator()(PanelDeleteItems& work) const {
        return delete_panel_items(work.ids, host.favorites());
    }
    PanelReply operator()(PanelHostWork& work) const {
        if (!work.run)
            return std::unexpected(std::string(kPanelStepUnavailableText));
        return work.run(host);
    }
};

// The navigation a reply asks for: the folder of {"action": "navigate", "navigateFolderId"}.
struct ReplyNavigation {
    bool navigate = false;
    std::optional<std::string> folder_id;
};

ReplyNavigation reply_navigation(const Json& reply) {
    ReplyNavigation navigation;
    if (!reply.is_object())
        return navigation;
    const auto action = reply.find("action");
    if (action == reply.end() || !action->is_string() || action->get<std::string>() != "navigate")
        return navigation;
    navigation.navigate = true;
    const auto folder = reply.find("navigateFolderId");
    if (folder != reply.end() && folder->is_string())
        navigation.folder_id = folder->get<std::string>();
    return navigation;
}

}  // namespace

bool panel_command_reloads(const PanelCommandWork& work) {
    return std::visit(
        CommandWorkVisitor{
            [](const PanelAddPaths&) { return true; },
            [](const PanelAddFromClipboard&) { return true; },
            [](const PanelAddLink&) { return true; },
            [](const PanelDeleteItems&) { return true; },
            [](const PanelHostWork& host_work) { return host_work.reload_on_success; },
            [](const auto&) { return false; },
        },
        work);
}

std::optional<PanelCommandWork> panel_add_command(std::string_view command_id,
                                                  std::string parent_id) {
    if (command_id == "add-files")
        return PanelAddPaths{PanelAddPaths::Picker::Files, std::move(parent_id)};
    if (command_id == "add-directories")
        return PanelAddPaths{PanelAddPaths::Picker::Directories, std::move(parent_id)};
    if (command_id == "add-clipboard")
        return PanelAddFromClipboard{std::move(parent_id), std::nullopt};
    if (command_id == "clipboard-text" || command_id == "clipboard-files" ||
        command_id == "clipboard-action") {
        constexpr std::string_view kPrefix = "clipboard-";
        return PanelAddFromClipboard{std::move(parent_id),
                                     std::string(command_id.substr(kPrefix.size()))};
    }
    if (command_id == "add-link")
        return PanelAddLink{std::move(parent_id)};
    return std::nullopt;
}

std::optional<PanelCommandWork> panel_shell_path_command(std::string_view command_id,
                                                         std::string path) {
    if (command_id == "open-file")
        return PanelShellPath{PanelShellPath::Action::Open, std::move(path)};
    if (command_id == "reveal-file")
        return PanelShellPath{PanelShellPath::Action::RevealFile, std::move(path)};
    if (command_id == "reveal-folder")
        return PanelShellPath{PanelShellPath::Action::RevealFolder, std::move(path)};
    return std::nullopt;
}

PanelReply run_panel_command_work(const FavoritePanelHost& host, PanelCommandWork work) {
    return std::visit(PanelWorkRunner{host}, work);
}

std::string panel_not_completed_text() {
    return std::string(process_ui_text(kPanelNotCompletedChinese, kPanelNotCompletedEnglish));
}

bool panel_reply_not_ok(const Json& reply) {
    if (!reply.is_object())
        return false;
    const auto ok = reply.find("ok");
    return ok != reply.end() && ok->is_boolean() && !ok->get<bool>();
}

void report_panel_step_unavailable(PanelWindow& panel, uikit::Window& window) {
    panel.notice = std::string(kPanelStepUnavailableText);
    window.refresh();
}

bool start_panel_command(PanelWindow& panel, PanelCommandWork work, uikit::Window& window,
                         uikit::Context<PanelWindow>& cx) {
    if (panel.command.in_flight || panel.page.page_loading)
        return false;
    if (!is_panel_presentation_current(panel))
        return false;
    launch_panel_command(panel, std::move(work), window, cx);
    return true;
}

void launch_panel_command(PanelWindow& panel, PanelCommandWork work, uikit::Window& window,
                          uikit::Context<PanelWindow>& cx) {
    panel.command.in_flight = true;
    panel.notice.reset();
    ++panel.presentation.command_generation;

    PanelCommand command;
    command.reload_on_success = panel_command_reloads(work);
    command.work = std::move(work);
    command.generation = panel.presentation.command_generation;
    command.presentation_key = panel.presentation_key();
    command.window = window.handle();
    command.panel = cx.weak_entity();
    command.host = panel.host;

    auto task = cx.spawn([command = std::move(command)](
                             uikit::WeakEntity<PanelWindow>,
                             uikit::AsyncApp& app) mutable -> uikit::Task<void> {
        auto background = [host = command.host, work = std::move(command.work)]() mutable {
            return run_panel_command_work(*host, std::move(work));
        };
        PanelReply reply = co_await app.app().background().spawn(std::move(background));
        (void)command.window.update(app.app(), [&](uikit::Window& w, uikit::App& a) {
            (void)command.panel.update(a, [&](PanelWindow& p, uikit::Context<PanelWindow>& pcx) {
                finish_panel_command(p, command, std::move(reply), w, pcx);
            });
        });
    });
    task.detach();
    cx.notify();
}

void finish_panel_command(PanelWindow& panel, const PanelCommand& command, PanelReply reply,
                          uikit::Window& window, uikit::Context<PanelWindow>& cx) {
    // A newer command, a show or a reset owns the in-flight flag now.
    if (panel.presentation.command_generation != command.generation)
        return;
    panel.command.in_flight = false;
    if (!is_panel_presentation_current(panel) ||
        panel.presentation_key() != command.presentation_key) {
        cx.notify();
        return;
    }
    if (panel.command.overlay_mark) {
        panel.command.overlay_mark = false;
        tell_panel_window_state(panel, "setSpaOverlayOpen", false);
    }
    if (!reply) {
        panel.notice = std::move(reply.error());
    } else if (panel_reply_not_ok(*reply)) {
        panel.notice = panel_not_completed_text();
    } else if (const ReplyNavigation navigation = reply_navigation(*reply); navigation.navigate) {
        if (navigation.folder_id) {
            if (panel.command.handlers.navigate_folder) {
                panel.command.handlers.navigate_folder(panel, panel.page.favorite_id,
                                                       navigation.folder_id, window, cx);
            } else {
                report_panel_step_unavailable(panel, window);
            }
        }
    } else if (command.reload_on_success) {
        if (panel.command.handlers.reload_page) {
            panel.command.handlers.reload_page(panel, window, cx);
        } else {
            report_panel_step_unavailable(panel, window);
        }
    }
    cx.notify();
}

}  // namespace qm
