// The editor windows' owner: the slot, the build environment, the appearance and the quit's
// questions.

#include "ui/editor/editor_windows.h"

#include <utility>

#include "ui/editor/editor_events.h"
#include "ui/editor/editor_probe.h"
#include "ui/editor/model/editor_session.h"
#include "ui/editor/rich_editor_paste.h"

namespace qm {

using uikit::Context;
using uikit::Window;

EditorWindows::EditorWindows(uikit::App& app, std::shared_ptr<const EditorHost> host,
                             std::shared_ptr<WindowStateStore> window_states)
    : app_(app), quitting_(std::make_shared<std::atomic<bool>>(false)) {
    environment_ = EditorEnvironment{
        .host = std::move(host),
        .window_states = std::move(window_states),
        .writers = std::make_shared<EditorWriterRegistry>(),
        .editing_counter = make_editing_counter(),
        .quitting = quitting_,
    };
    // Rich pastes read the host's clipboard on the background executor.
    rich::install_rich_paste_source(app_, rich::host_rich_paste_source(environment_.host));
}

std::optional<std::string> EditorWindows::open(const EditorItemKey& key, const DesignTokens& tokens,
                                               bool dark) {
    const EditorSlot before = slot_;
    std::optional<std::string> message =
        open_editor_window(slot_, environment_, tokens, dark, key, app_);
    if (!message && slot_ != before && background_) {
        // A new window shows the history window's picture like the windows opened before it.
        (void)slot_->update(app_, [&](EditorWindow& editor, Window&, Context<EditorWindow>& cx) {
            apply_editor_appearance(editor, background_, background_settings_, tokens, dark, cx);
        });
    }
    return message;
}

std::vector<uikit::WindowHandle<EditorWindow>> EditorWindows::windows() const {
    std::vector<uikit::WindowHandle<EditorWindow>> editors;
    for (const uikit::AnyWindowHandle& handle : app_.windows()) {
        auto is_editor = handle.update(app_, [](Window& window, uikit::App&) {
            return window.root_view<EditorWindow>().has_value();
        });
        if (is_editor && *is_editor)
            editors.emplace_back(handle.window_id());
    }
    return editors;
}

void EditorWindows::set_appearance(std::shared_ptr<const LoadedBackground> picture,
                                   WindowBackgroundSettings settings, const DesignTokens& tokens,
                                   bool dark) {
    const bool changed = picture != background_ || settings != background_settings_ ||
                         !applied_look_ || applied_look_->dark != dark ||
                         applied_look_->tokens != tokens;
    background_ = std::move(picture);
    background_settings_ = std::move(settings);
    if (!changed)
        return;
    applied_look_ = AppliedLook{tokens, dark};
    if (!slot_)
        return;
    (void)slot_->update(app_, [&](EditorWindow& editor, Window&, Context<EditorWindow>& cx) {
        apply_editor_appearance(editor, background_, background_settings_, tokens, dark, cx);
    });
}

std::vector<uikit::UiReplyReceiver<ExitAnswer>> EditorWindows::request_exit_all() {
    std::vector<uikit::UiReplyReceiver<ExitAnswer>> answers;
    for (const uikit::WindowHandle<EditorWindow>& window : windows())
        answers.push_back(request_editor_exit(window.any(), app_));
    return answers;
}

void EditorWindows::set_quitting(bool quitting) {
    quitting_->store(quitting, std::memory_order_release);
}

std::optional<Json> EditorWindows::report() {
    if (!slot_)
        return std::nullopt;
    auto snapshot =
        slot_->update(app_, [&](EditorWindow& editor, Window&, Context<EditorWindow>& cx) {
            return editor_probe_snapshot(editor, cx.app());
        });
    if (!snapshot)
        return std::nullopt;
    return std::move(*snapshot);
}

namespace {

// The editor windows as the opener of the windows that ask for an edit: a request opens or
// reuses an editor window; the state report takes the probe snapshot of the one opened last.
class EditorWindowsOpener final : public ItemEditorOpener {
public:
    explicit EditorWindowsOpener(std::shared_ptr<EditorWindows> editors)
        : editors_(std::move(editors)) {}

    Expected<void, std::string> open_item_editor(const ItemEditorRequest& request,
                                                 uikit::App&) override {
        std::optional<std::string> message = editors_->open(
            EditorItemKey{.is_favorite = request.is_favorite, .id = request.item_id},
            request.tokens, request.dark);
        if (message)
            return std::unexpected(std::move(*message));
        return {};
    }
    bool editor_open() const override { return editors_->open_count() > 0; }
    std::optional<Json> editor_report(uikit::App&) override { return editors_->report(); }

private:
    std::shared_ptr<EditorWindows> editors_;
};

class EditorWindowsModule final : public WindowModule {
public:
    EditorWindowsModule(std::shared_ptr<EditorWindows> editors, DesignTokens tokens)
        : editors_(std::move(editors)), tokens_(std::move(tokens)) {}

    std::string_view name() const override { return "editor"; }
    void provide_openers(WindowOpeners& openers) override {
        openers.provide<ItemEditorOpener>(std::make_shared<EditorWindowsOpener>(editors_));
    }
    void follow_host_batch(uikit::App&, const HostBatchFollow& batch) override {
        editors_->set_appearance(batch.background, batch.background_settings,
                                 batch.tokens ? *batch.tokens : tokens_, batch.dark);
    }
    // Every editor window is asked to save and close: one answer per window.
    std::vector<WindowLeaveAnswer> leave_for_quit(uikit::App&) override {
        return editors_->request_exit_all();
    }
    std::size_t open_editors() const override { return editors_->open_count(); }

private:
    std::shared_ptr<EditorWindows> editors_;
    DesignTokens tokens_;
};

}  // namespace

std::shared_ptr<WindowModule> editor_windows_module(std::shared_ptr<EditorWindows> editors,
                                                    DesignTokens tokens) {
    return std::make_shared<EditorWindowsModule>(std::move(editors), std::move(tokens));
}

}  // namespace qm
