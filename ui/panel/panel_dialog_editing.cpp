#include "ui/panel/panel_dialog_editing.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/panel/service/favorite_panel.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/favorites/service/favorite_item_methods.h"
#include "core/favorites/service/favorite_item_update.h"
#include "core/util/operation_error.h"
#include "core/util/operation_error_text.h"
#include "core/util/text.h"
#include "ui/native/focus_handoff.h"
#include "ui/panel/panel_invocation.h"
#include "ui/panel/panel_item_requests.h"
#include "ui/panel/panel_menu_dispatch.h"
#include "ui/panel/panel_presentation.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Window;

template <class... F>
struct DialogRequestVisitor : F... {
    using F::operator()...;
};

bool blank(std::string_view text) {
    return trim_unicode(text).empty();
}

std::string json_text(const Json& object, const char* key) {
    if (!object.is_object())
        return {};
    const auto member = object.find(key);
    return member != object.end() && member->is_string() ? member->get<std::string>()
                                                         : std::string();
}

// Both inputs' read-only switch; a read-only input ignores typed and composed text.
void set_inputs_read_only(PanelWindow& panel, bool read_only, uikit::App& app) {
    if (panel.name_input) {
        app.update(*panel.name_input,
                   [read_only](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                       input.edit.read_only = read_only;
                       icx.notify();
                   });
    }
    if (panel.text_input) {
        app.update(*panel.text_input, [read_only](widgets::MultilineInput& input,
                                                  Context<widgets::MultilineInput>& icx) {
            widgets::set_multiline_read_only(input, read_only, icx);
        });
    }
}

struct InputTexts {
    std::string name;
    std::string body;
    bool composing = false;
};

InputTexts read_input_texts(const PanelWindow& panel, uikit::App& app) {
    InputTexts texts;
    if (panel.name_input) {
        const widgets::SearchInput& input = app.read(*panel.name_input);
        texts.name = input.text();
        texts.composing = texts.composing || input.composing();
    }
    if (panel.text_input) {
        const widgets::MultilineInput& input = app.read(*panel.text_input);
        texts.body = input.text();
        texts.composing = texts.composing || input.composing();
    }
    return texts;
}

void focus_panel_view(PanelWindow& panel, Window& window) {
    if (panel.focus_handle)
        window.focus(*panel.focus_handle);
}

// Runs fn(PanelWindow&, Window&, Context<PanelWindow>&) on the panel again from a task or a
// deferred step; nothing when the window or the view is gone.
template <class F>
void with_panel(uikit::App& app, const uikit::AnyWindowHandle& window,
                const uikit::WeakEntity<PanelWindow>& panel, F&& fn) {
    (void)window.update(app, [&](Window& w, uikit::App& a) {
        (void)panel.update(a, [&](PanelWindow& p, Context<PanelWindow>& pcx) { fn(p, w, pcx); });
    });
}

struct PanelDialogRequestRunner {
    const FavoritePanelHost& host;

    PanelReply operator()(PanelDialogRequest::UpdateTitle& request) const {
        Json params = Json::object();
        params["id"] = std::move(request.id);
        params["title"] = std::move(request.title);
        params["expectedRevision"] = std::move(request.expected_revision);
        return with_error_text(update_favor_item(host.favorites(), params));
    }
    PanelReply operator()(PanelDialogRequest::CreateFolder& request) const {
        Json params = Json::object();
        params["parentId"] = request.parent_id ? Json(std::move(*request.parent_id)) : Json();
        params["title"] = std::move(request.title);
        return with_error_text(create_favor_folder(host.favorites(), params));
    }
    PanelReply operator()(PanelDialogRequest::AddText& request) const {
        return add_panel_text_items(request.parent_id, request.text, request.line_by_line,
                                    host.favorites());
    }
    PanelReply operator()(PanelDialogRequest::RemoveFolders& request) const {
        return delete_panel_items(request.ids, host.favorites());
    }
    PanelReply operator()(PanelDialogRequest::MoveItems& request) const {
        for (const std::string& id : request.ids) {
            Json params = Json::object();
            params["itemId"] = id;
            params["targetFolderId"] = request.target_folder_id;
            // Moves already made stay: the page reloads from what the service announces.
            if (auto moved = with_error_text(move_favor_item(host.favorites(), params)); !moved)
                return std::unexpected(std::move(moved.error()));
        }
        return Json{{"ok", true}};
    }
};

void fetch_title_for_edit(PanelWindow& panel, std::string item_id, PanelPresentationKey key,
                          std::uint64_t dialog_generation, Window& window,
                          Context<PanelWindow>& cx) {
    auto task = cx.spawn([host = panel.host, item_id = std::move(item_id), key, dialog_generation,
                          handle = window.handle()](uikit::WeakEntity<PanelWindow> self,
                                                    uikit::AsyncApp& app) -> uikit::Task<void> {
        auto fetch = [host, item_id]() -> PanelReply {
            Json params = Json::object();
            params["id"] = item_id;
            return with_error_text(get_favor_item(host->favorites(), params));
        };
        PanelReply reply = co_await app.app().background().spawn(std::move(fetch));
        with_panel(
            app.app(), handle, self, [&](PanelWindow& p, Window& w, Context<PanelWindow>& pcx) {
                if (!is_panel_presentation_current(p) || p.presentation_key() != key ||
                    p.command.dialog_generation != dialog_generation) {
                    return;
                }
                if (!reply) {
                    p.notice = std::move(reply.error());
                    pcx.notify();
                    return;
                }
                open_panel_dialog(p,
                                  PanelDialog{PanelDialog::EditTitle{
                                      json_text(*reply, "id"), json_text(*reply, "revision")}},
                                  json_text(*reply, "title"), w, pcx);
            });
    });
    task.detach();
}

}  // namespace

std::string panel_enter_content_text() {
    return std::string(process_ui_text(kPanelEnterContentChinese, kPanelEnterContentEnglish));
}

Expected<std::optional<PanelDialogRequest>, std::string> build_panel_dialog_request(
    const PanelDialog& dialog, std::string_view name_text, std::string_view body_text) {
    using Result = Expected<std::optional<PanelDialogRequest>, std::string>;
    return std::visit(
        DialogRequestVisitor{
            [&](const PanelDialog::EditTitle& edit) -> Result {
                // Any title is sent, the empty one included: the service decides.
                return PanelDialogRequest{PanelDialogRequest::UpdateTitle{
                    edit.item_id, std::string(name_text), edit.revision}};
            },
            [&](const PanelDialog::AddFolder& add) -> Result {
                if (blank(name_text))
                    return std::unexpected(panel_enter_content_text());
                return PanelDialogRequest{
                    PanelDialogRequest::CreateFolder{add.parent_id, std::string(name_text)}};
            },
            [&](const PanelDialog::AddText& add) -> Result {
                if (blank(body_text))
                    return std::unexpected(panel_enter_content_text());
                return PanelDialogRequest{PanelDialogRequest::AddText{
                    add.parent_id, std::string(body_text), add.line_by_line}};
            },
            [](const PanelDialog::MoveToFolder&) -> Result { return std::nullopt; },
            [](const PanelDialog::RemoveFolders& remove) -> Result {
                return PanelDialogRequest{PanelDialogRequest::RemoveFolders{remove.item_ids}};
            },
        },
        dialog.kind);
}

PanelReply run_panel_dialog_request(const FavoritePanelHost& host, PanelDialogRequest request) {
    return std::visit(PanelDialogRequestRunner{host}, request.operation);
}

void open_panel_menu_dialog(PanelWindow& panel, std::string_view command_id,
                            std::vector<std::string> target_ids, PanelPresentationKey key,
                            Window& window, Context<PanelWindow>& cx) {
    if (!is_panel_presentation_current(panel) || panel.presentation_key() != key)
        return;
    if (command_id == "move") {
        open_panel_dialog(panel, PanelDialog{PanelDialog::MoveToFolder{std::move(target_ids)}}, {},
                          window, cx);
    } else if (command_id == "rename") {
        if (target_ids.empty())
            return;
        ++panel.command.dialog_generation;
        fetch_title_for_edit(panel, target_ids.front(), key, panel.command.dialog_generation,
                             window, cx);
    } else if (command_id == "delete") {
        remove_panel_items(panel, std::move(target_ids), window, cx);
    } else if (command_id == "new-folder") {
        std::string parent =
            target_ids.empty() ? panel_current_folder_id(panel) : target_ids.front();
        open_panel_dialog(panel, PanelDialog{PanelDialog::AddFolder{std::move(parent)}}, {}, window,
                          cx);
    } else if (command_id == "new-root-folder") {
        open_panel_dialog(panel, PanelDialog{PanelDialog::AddFolder{std::nullopt}}, {}, window, cx);
    } else if (command_id == "add-text" || command_id == "add-batch-text") {
        open_panel_dialog(panel,
                          PanelDialog{PanelDialog::AddText{panel_current_folder_id(panel),
                                                           command_id == "add-batch-text"}},
                          {}, window, cx);
    }
}

void open_panel_dialog(PanelWindow& panel, PanelDialog dialog, std::string initial_name,
                       Window& window, Context<PanelWindow>& cx) {
    // The preview goes even when the dialog is refused: the pointer left the tiles for a menu.
    cancel_panel_hover(panel);
    if (!is_panel_presentation_current(panel) || panel.command.in_flight)
        return;
    dismiss_panel_menu(panel, cx);

    ++panel.command.dialog_generation;
    panel.command.dialog = std::move(dialog);
    panel.notice.reset();
    tell_panel_window_state(panel, "setSpaOverlayOpen", true);

    uikit::App& app = cx;
    if (panel.name_input) {
        app.update(*panel.name_input,
                   [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                       widgets::set_input_text(input, initial_name, icx);
                   });
    }
    if (panel.text_input) {
        app.update(*panel.text_input,
                   [](widgets::MultilineInput& input, Context<widgets::MultilineInput>& icx) {
                       widgets::clear_multiline_text(input, icx);
                   });
    }
    panel.command.move_list_scroll.set_offset({0, 0});

    app.defer([handle = window.handle(), self = cx.weak_entity()](uikit::App& a) {
        with_panel(a, handle, self, [](PanelWindow& p, Window& w, Context<PanelWindow>& pcx) {
            focus_opened_dialog(p, w, pcx);
        });
    });
    cx.notify();
}

void focus_opened_dialog(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    if (!panel.command.dialog || !is_panel_presentation_current(panel))
        return;
    if (auto focused = panel.host->request_focus(window); !focused) {
        panel.notice = std::move(focused.error());
        cx.notify();
        return;
    }
    uikit::App& app = cx;
    if (std::holds_alternative<PanelDialog::AddText>(panel.command.dialog->kind)) {
        if (panel.text_input)
            window.focus(app.read(*panel.text_input).focus_handle);
    } else if (panel.name_input) {
        window.focus(app.read(*panel.name_input).focus_handle);
    }
    cx.notify();
}

void close_panel_dialog(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    // A dialog cannot be cancelled while its submission runs.
    if (panel.command.in_flight && panel.presentation.presenting)
        return;
    panel.command.dialog.reset();
    set_inputs_read_only(panel, false, cx);
    ++panel.command.dialog_generation;
    tell_panel_window_state(panel, "setSpaOverlayOpen", false);
    focus_panel_view(panel, window);
    cx.notify();
}

void submit_panel_dialog(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    if (panel.command.in_flight || !is_panel_presentation_current(panel) || !panel.command.dialog)
        return;
    const InputTexts texts = read_input_texts(panel, cx);
    if (texts.composing)
        return;
    auto request = build_panel_dialog_request(*panel.command.dialog, texts.name, texts.body);
    if (!request) {
        panel.notice = std::move(request.error());
        cx.notify();
        return;
    }
    if (!*request)
        return;
    run_dialog_submission(panel, std::move(**request), window, cx);
}

void run_dialog_submission(PanelWindow& panel, PanelDialogRequest request, Window& window,
                           Context<PanelWindow>& cx) {
    if (panel.command.in_flight || !is_panel_presentation_current(panel))
        return;
    panel.command.in_flight = true;
    panel.notice.reset();
    ++panel.presentation.command_generation;

    const InputTexts texts = read_input_texts(panel, cx);
    PanelSubmissionSnapshot snapshot;
    snapshot.command_generation = panel.presentation.command_generation;
    snapshot.presentation_key = panel.presentation_key();
    snapshot.dialog_generation = panel.command.dialog_generation;
    snapshot.name_text = texts.name;
    snapshot.body_text = texts.body;

    set_inputs_read_only(panel, true, cx);
    focus_panel_view(panel, window);

    auto task =
        cx.spawn([host = panel.host, request = std::move(request), snapshot = std::move(snapshot),
                  handle = window.handle()](uikit::WeakEntity<PanelWindow> self,
                                            uikit::AsyncApp& app) mutable -> uikit::Task<void> {
            auto background = [host, request = std::move(request)]() mutable {
                return run_panel_dialog_request(*host, std::move(request));
            };
            PanelReply reply = co_await app.app().background().spawn(std::move(background));
            with_panel(app.app(), handle, self,
                       [&](PanelWindow& p, Window& w, Context<PanelWindow>& pcx) {
                           finish_dialog_submission(p, snapshot, std::move(reply), w, pcx);
                       });
        });
    task.detach();
    cx.notify();
}

void submit_move_to_folder(PanelWindow& panel, std::vector<std::string> item_ids,
                           std::string target_folder_id, Window& window, Context<PanelWindow>& cx) {
    if (panel.command.in_flight || !is_panel_presentation_current(panel))
        return;
    run_dialog_submission(panel,
                          PanelDialogRequest{PanelDialogRequest::MoveItems{
                              std::move(item_ids), std::move(target_folder_id)}},
                          window, cx);
}

void finish_dialog_submission(PanelWindow& panel, const PanelSubmissionSnapshot& snapshot,
                              PanelReply reply, Window& window, Context<PanelWindow>& cx) {
    // A newer command, a show or a reset owns the in-flight flag now.
    if (panel.presentation.command_generation != snapshot.command_generation)
        return;
    panel.command.in_flight = false;
    set_inputs_read_only(panel, false, cx);
    if (!is_panel_presentation_current(panel) ||
        panel.presentation_key() != snapshot.presentation_key ||
        panel.command.dialog_generation != snapshot.dialog_generation) {
        cx.notify();
        return;
    }
    if (!reply) {
        // The user reads the message, not the code a write conflict's text begins with.
        panel.notice = std::string(operation_error_message(reply.error()));
    } else if (panel_reply_not_ok(*reply)) {
        panel.notice = panel_not_completed_text();
    } else {
        const InputTexts texts = read_input_texts(panel, cx);
        if (texts.name == snapshot.name_text && texts.body == snapshot.body_text &&
            !texts.composing) {
            close_panel_dialog(panel, window, cx);
            if (panel.command.handlers.reload_page) {
                panel.command.handlers.reload_page(panel, window, cx);
            } else {
                report_panel_step_unavailable(panel, window);
            }
        } else {
            // The next confirm saves against the state just written.
            if (panel.command.dialog) {
                if (auto* edit = std::get_if<PanelDialog::EditTitle>(&panel.command.dialog->kind)) {
                    if (const auto revision = reply->find("revision");
                        reply->is_object() && revision != reply->end() && revision->is_string()) {
                        edit->revision = revision->get<std::string>();
                    }
                }
            }
            panel.page.reload_pending = true;
            panel.notice = std::string(
                process_ui_text(kPanelLaterEditsUnsavedChinese, kPanelLaterEditsUnsavedEnglish));
        }
    }
    cx.notify();
}

void handle_panel_name_input_event(PanelWindow& panel, const widgets::SearchInputEvent& event,
                                   Window& window, Context<PanelWindow>& cx) {
    if (event.kind == widgets::SearchInputEvent::Kind::Submit)
        submit_panel_dialog(panel, window, cx);
    else if (event.kind == widgets::SearchInputEvent::Kind::Escape)
        close_panel_dialog(panel, window, cx);
}

void handle_panel_text_input_event(PanelWindow& panel, const widgets::MultilineInputEvent& event,
                                   Window& window, Context<PanelWindow>& cx) {
    if (event.kind == widgets::MultilineInputEvent::Kind::Submit)
        submit_panel_dialog(panel, window, cx);
    else if (event.kind == widgets::MultilineInputEvent::Kind::Escape)
        close_panel_dialog(panel, window, cx);
}

}  // namespace qm
