#include "ui/settings/path_pickers.h"

#include <map>
#include <utility>

#include "core/input/routing/input_routing_state.h"
#include "core/shell/file_dialogs/file_dialogs.h"
#include "core/shell/service/pick_sessions.h"
#include "core/util/text.h"
#include "ui/native/native_host.h"
#include "ui/native/native_tasks.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_controls.h"
#include "ui/settings/settings_form_model.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/widgets/settings_controls.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/task.h"

namespace qm {
namespace {

using uikit::px;

constexpr float kPathRowGap = 6;
constexpr float kPathInputMinWidth = 170;

// `chinese` or `english` by the form's language.
std::string picker_text(const SettingsForm& form, std::string_view chinese,
                        std::string_view english) {
    return std::string(form.language == 2 ? english : chinese);
}

// The active flags of the picks in flight, by pick token (the form keeps the token only). A
// cleared flag cancels the pick: its dialog result is ignored and the core's pick session ends.
struct SettingsPickFlags {
    std::uint64_t last_token = 0;
    std::map<std::uint64_t, std::shared_ptr<std::atomic<bool>>> flags;
};

SettingsPickFlags& settings_pick_flags(uikit::App& app) {
    if (!app.has_global<SettingsPickFlags>()) {
        app.set_global(SettingsPickFlags{});
    }
    return app.global<SettingsPickFlags>();
}

std::shared_ptr<std::atomic<bool>> settings_pick_flag(uikit::App& app, std::uint64_t token) {
    auto& flags = settings_pick_flags(app).flags;
    const auto found = flags.find(token);
    return found == flags.end() ? nullptr : found->second;
}

// What a pick's completion compares with the form it returns to.
struct SettingsPickStart {
    std::string key;
    SettingsPickKind kind = SettingsPickKind::Folder;
    // The window the dialog belongs to.
    platform::WindowId owner = 0;
    std::uint64_t token = 0;
    std::uint64_t generation = 0;
    std::uint64_t lock_count = 0;
    uikit::EntityId input = 0;
    std::string start_text;
};

// Applies a pick's result when it is still the field's current pick, then releases the token
// and the pick's place among the picks in flight (always: a pick whose entry a reload dropped
// still ends, so the form can be left again).
void finish_settings_pick(SettingsForm& form, const SettingsPickStart& start,
                          SettingsPickResult result, uikit::Window* window,
                          uikit::Context<SettingsForm>& cx) {
    const auto pending = form.pending_picks.find(start.key);
    const bool current = pending != form.pending_picks.end() && pending->second == start.token;
    const auto flag = settings_pick_flag(cx.app(), start.token);
    const bool active = flag && flag->load();
    const auto input = form.text_inputs.find(start.key);
    const bool same_input = input != form.text_inputs.end() && input->second.id() == start.input &&
                            input->second.read(cx.app()).text() == start.start_text;
    // A chosen image belongs to the window the user picked it for, while it is still shown.
    const bool owner_shown =
        start.kind != SettingsPickKind::ImageFile || form.host->main_surface_shows(start.owner);
    if (current && active && !form.locked && form.generation == start.generation &&
        form.lock_count == start.lock_count && same_input && owner_shown && window != nullptr) {
        if (!result) {
            form.status = FormStatus::input_notice(true, std::move(result.error()));
        } else if (*result) {
            const std::string path = std::move(**result);
            (void)input->second.update(cx.app(), [&](widgets::SearchInput& field,
                                                     uikit::Context<widgets::SearchInput>& icx) {
                set_input_text(field, path, icx);
            });
            commit_field_editor(form, start.key, *window, cx);
        }
    }
    if (current) {
        form.pending_picks.erase(pending);
    }
    if (flag) {
        flag->store(false);
    }
    settings_pick_flags(cx.app()).flags.erase(start.token);
    if (form.picks_in_flight > 0) {
        --form.picks_in_flight;
    }
    cx.notify();
}

uikit::Task<void> run_settings_pick(uikit::WeakEntity<SettingsForm> form,
                                    uikit::AnyWindowHandle window,
                                    std::shared_ptr<const SettingsHost> host,
                                    SettingsPickRequest request, SettingsPickStart start,
                                    uikit::AsyncApp cx) {
    auto job = [host = std::move(host), request = std::move(request)] {
        return run_settings_pick_dialog(*host, request);
    };
    auto pending = cx.app().background().spawn(std::move(job));
    SettingsPickResult result = co_await pending;
    uikit::App& app = cx.app();
    const auto shown = window.update(app, [&](uikit::Window& w, uikit::App& a) {
        (void)form.update(a, [&](SettingsForm& f, uikit::Context<SettingsForm>& fcx) {
            finish_settings_pick(f, start, std::move(result), &w, fcx);
        });
    });
    if (!shown) {
        // The window is gone: the pick still ends.
        (void)form.update(app, [&](SettingsForm& f, uikit::Context<SettingsForm>& fcx) {
            finish_settings_pick(f, start, std::move(result), nullptr, fcx);
        });
    }
    // Also when the form is gone.
    settings_pick_flags(app).flags.erase(start.token);
}

bool settings_input_composing(const SettingsForm& form, const std::string& key,
                              const uikit::App& app) {
    const auto input = form.text_inputs.find(key);
    return input != form.text_inputs.end() && input->second.read(app).composing();
}

}  // namespace

SettingsPickResult run_settings_pick_dialog(const SettingsHost& host,
                                            const SettingsPickRequest& request) {
    FieldPickSession session{request.token, request.owner, {}};
    const FieldPickerKind kind = request.kind == SettingsPickKind::ImageFile
                                     ? FieldPickerKind::BackgroundImage
                                     : FieldPickerKind::Folder;
    std::optional<Expected<Json, std::string>> reply =
        host.pick_field_path(session, request.start_path, kind);
    // No reply: the pick was cancelled before its dialog opened.
    if (!reply) {
        return std::unexpected(pick_session_expired_error());
    }
    if (!*reply) {
        return std::unexpected(std::move(reply->error()));
    }
    // A pick cancelled while its dialog was open gets nothing.
    if (!request.token || !request.token->load()) {
        return std::unexpected(pick_session_expired_error());
    }
    return picked_path_from_reply(**reply);
}

void pick_settings_path(SettingsForm& form, const std::string& key, bool image,
                        uikit::Window& window, uikit::Context<SettingsForm>& cx) {
    if (form.locked) {
        return;
    }
    const Json* field = find_form_field(form, key);
    const FieldEditorKind wanted = image ? FieldEditorKind::ImageFile : FieldEditorKind::Folder;
    if (field == nullptr || settings_field_editor_kind(*field) != wanted) {
        return;
    }
    const auto input = form.text_inputs.find(key);
    if (input == form.text_inputs.end()) {
        return;
    }
    const widgets::SearchInput& text_input = input->second.read(cx.app());
    const std::string start_text = text_input.text();
    platform::WindowId owner = 0;
    if (image) {
        if (auto owned = owned_window_hwnd(window); !owned) {
            form.status = FormStatus::input_notice(true, std::move(owned.error()));
            cx.notify();
            return;
        }
    }
    owner = host_window_handle(window);
    if (text_input.composing()) {
        form.status = FormStatus::input_notice(
            true, image ? picker_text(form, "请先完成输入法组合，再选择图片。",
                                      "Finish composing text before selecting an image.")
                        : picker_text(form, "请先完成输入法组合，再选择文件夹。",
                                      "Finish composing text before selecting a folder."));
        cx.notify();
        return;
    }
    if (form.pending_picks.contains(key)) {
        return;
    }
    SettingsPickFlags& flags = settings_pick_flags(cx.app());
    const std::uint64_t token = ++flags.last_token;
    auto flag = std::make_shared<std::atomic<bool>>(true);
    flags.flags.emplace(token, flag);
    form.pending_picks[key] = token;
    ++form.picks_in_flight;
    cx.notify();

    SettingsPickRequest request{image ? SettingsPickKind::ImageFile : SettingsPickKind::Folder,
                                start_text, owner, std::move(flag)};
    SettingsPickStart start{
        key,       request.kind, owner, token, form.generation, form.lock_count, input->second.id(),
        start_text};
    cx.app()
        .spawn([weak = cx.weak_entity(), handle = window.handle(), host = form.host,
                request = std::move(request),
                start = std::move(start)](uikit::AsyncApp& acx) mutable {
            return run_settings_pick(weak, handle, std::move(host), std::move(request),
                                     std::move(start), acx);
        })
        .detach();
}

void deactivate_settings_picks(const SettingsForm& form, uikit::App& app) {
    for (const auto& [key, token] : form.pending_picks) {
        if (const auto flag = settings_pick_flag(app, token)) {
            flag->store(false);
        }
    }
}

void clear_settings_path(SettingsForm& form, const std::string& key, uikit::Window& window,
                         uikit::Context<SettingsForm>& cx) {
    if (form.locked || settings_input_composing(form, key, cx.app())) {
        return;
    }
    const auto input = form.text_inputs.find(key);
    if (input == form.text_inputs.end()) {
        return;
    }
    // A dialog still open for the field is ignored when it returns.
    if (const auto pending = form.pending_picks.find(key); pending != form.pending_picks.end()) {
        if (const auto flag = settings_pick_flag(cx.app(), pending->second)) {
            flag->store(false);
        }
    }
    (void)input->second.update(
        cx.app(), [](widgets::SearchInput& field, uikit::Context<widgets::SearchInput>& icx) {
            set_input_text(field, "", icx);
        });
    commit_field_editor(form, key, window, cx);
    cx.notify();
}

uikit::AnyElement render_path_field_editor(SettingsForm& form, const Json& field,
                                           uikit::Window& window,
                                           uikit::Context<SettingsForm>& cx) {
    const ThemeTokens& theme = settings_form_theme(form);
    const std::string key = field_key(field).value_or(std::string());
    const auto input = form.text_inputs.find(key);
    if (input == form.text_inputs.end()) {
        return uikit::AnyElement(
            render_settings_caption(form, settings_field_value_text(field), theme.text_muted, cx));
    }
    const bool image = settings_field_editor_kind(field) == FieldEditorKind::ImageFile;
    const bool picking = form.pending_picks.contains(key);

    uikit::Div row = uikit::div();
    row.flex().flex_row().w_full().items_center().gap(px(kPathRowGap));
    row.child(
        render_boxed_input(form, input->second, theme, window, cx).min_w(px(kPathInputMinWidth)));

    uikit::Div pick = render_settings_button(
        form, "pick-" + key,
        picking ? picker_text(form, "选择中…", "Choosing…") : picker_text(form, "浏览…", "Browse…"),
        theme, cx);
    if (!form.locked && !picking) {
        pick.on_click(
            cx.listener([key, image](SettingsForm& f, const uikit::ClickEvent&, uikit::Window& w,
                                     uikit::Context<SettingsForm>& fcx) {
                pick_settings_path(f, key, image, w, fcx);
            }));
    } else {
        pick.opacity(widgets::kDisabledControlOpacity);
    }
    row.child(std::move(pick));

    if (image) {
        const widgets::SearchInput& text_input = input->second.read(cx.app());
        const bool empty =
            trim_unicode(text_input.text()).empty() && !form.failed_keys.contains(key);
        uikit::Div clear = render_settings_button(form, "clear-" + key,
                                                  picker_text(form, "清除", "Clear"), theme, cx);
        if (!form.locked && !text_input.composing() && !empty) {
            clear.on_click(cx.listener(
                [key](SettingsForm& f, const uikit::ClickEvent&, uikit::Window& w,
                      uikit::Context<SettingsForm>& fcx) { clear_settings_path(f, key, w, fcx); }));
        } else {
            clear.opacity(widgets::kDisabledControlOpacity);
        }
        row.child(std::move(clear));
    }
    return uikit::AnyElement(std::move(row));
}

}  // namespace qm
