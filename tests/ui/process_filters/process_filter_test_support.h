#pragma once
// The process filter editor in an offscreen window of its own: the App is made only when the
// test opens the editor (so that a test can mount over a folder first: the App's background
// threads must see the mount), the catalogue comes from the test, the writer is a script the
// test holds (answers in order, optionally held until the test lets the write go), and the
// editor's events are recorded in order.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/host/host_handle.h"
#include "tests/support/test_root.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/app/window_hosts/core_process_filter_host.h"
#include "ui/lists/process_preset_writes.h"
#include "ui/preview/design_tokens.h"
#include "ui/process_filters/process_filter_editor.h"
#include "ui/process_filters/process_preset_model.h"
#include "ui/process_filters/process_preset_save.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::process_filter_test {

// A preset writer whose answers the test scripts: each write takes the next answer (success when
// none is left); while `hold` is set a write waits until the test releases it.
class ScriptedPresetWriter {
public:
    void answer(std::optional<std::string> error) {
        const std::scoped_lock lock(mutex_);
        answers_.push_back(std::move(error));
    }
    void hold() {
        const std::scoped_lock lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            const std::scoped_lock lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Whether a write is waiting inside the writer.
    bool waiting() const {
        const std::scoped_lock lock(mutex_);
        return waiting_ > 0;
    }
    std::vector<std::vector<ProcessPreset>> written() const {
        const std::scoped_lock lock(mutex_);
        return written_;
    }

    // Called (from the writing thread) when a write starts to wait: wakes the UI loop that
    // waits for it.
    void on_wait(std::function<void()> wake) {
        const std::scoped_lock lock(mutex_);
        wake_ = std::move(wake);
    }

    ProcessPresetWriter writer() {
        return [this](const std::vector<ProcessPreset>& presets) -> Expected<void, std::string> {
            std::unique_lock lock(mutex_);
            ++waiting_;
            if (held_ && wake_)
                wake_();
            changed_.wait(lock, [&] { return !held_; });
            --waiting_;
            written_.push_back(presets);
            if (answers_.empty())
                return {};
            std::optional<std::string> error = std::move(answers_.front());
            answers_.pop_front();
            if (error)
                return std::unexpected(std::move(*error));
            return {};
        };
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::optional<std::string>> answers_;
    std::vector<std::vector<ProcessPreset>> written_;
    std::function<void()> wake_;
    bool held_ = false;
    int waiting_ = 0;
};

// The window's root view: the editor over a plain background, and the events it heard.
struct PresetEditorHost {
    uikit::Entity<ProcessFilterEditor> editor;
    std::vector<ProcessFilterEditorEvent> events;
    uikit::Subscription subscription;

    uikit::AnyElement render(uikit::Window&, uikit::Context<PresetEditorHost>&) {
        return uikit::AnyElement(uikit::div()
                                     .id("pf-host")
                                     .size_full()
                                     .flex()
                                     .items_start()
                                     .justify_center()
                                     .p(uikit::px(12))
                                     .bg(uikit::rgb(0x808080))
                                     .child(uikit::AnyView(editor)));
    }
};

inline std::filesystem::path preset_picture_dir() {
    std::filesystem::path dir = std::filesystem::path(test::test_root()) / "process_filter_editor";
    std::filesystem::create_directories(dir);
    return dir;
}

class EditorFixture : public ::testing::Test {
protected:
    EditorFixture() {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        EXPECT_TRUE(tokens.has_value()) << tokens.error();
        if (tokens)
            tokens_ = *tokens;
        set_process_resolved_ui_language(UiLanguageCode::English);
    }
    ~EditorFixture() override {
        writer_.release();
        close_app();
        set_process_resolved_ui_language(UiLanguageCode::English);
    }

    // Ends the window and the App (a later open makes new ones).
    void close_app() {
        host_view_.reset();
        window_.reset();
        app_.reset();
    }

    // Opens the window with a new editor over `presets`; the catalogue is `catalogue` (or its
    // error) unless a test sets `loader_`.
    void open(std::vector<ProcessPreset> presets, std::optional<std::string> enabled = {},
              bool dark = false) {
        if (!app_) {
            app_.emplace();
            writer_.on_wait(
                [poster = app_->foreground().poster()] { poster.post([](uikit::App&) {}); });
        }
        ProcessFilterEditorOptions options;
        options.presets = std::move(presets);
        options.enabled_id = std::move(enabled);
        options.writer = writer_fn_ ? writer_fn_ : writer_.writer();
        options.host = core_process_filter_host(host_);
        options.tokens = tokens_;
        options.dark = dark;
        options.registry = registry_;
        options.load_catalogue =
            loader_ ? loader_ : SourceProcessLoader([catalogue = catalogue_] { return catalogue; });
        if (window_) {
            // A new editor in the same window (the history window reopens it).
            (void)window_->any().update(*app_, [&](uikit::Window&, uikit::App& app) {
                host_view_->update(
                    app, [&](PresetEditorHost& h, uikit::Context<PresetEditorHost>& hcx) {
                        h.editor = new_process_filter_editor(std::move(options), app);
                        subscribe(h, hcx);
                    });
            });
            draw();
            return;
        }
        uikit::WindowOptions window_options;
        window_options.show = false;
        window_options.centered_size = window_size_;
        auto opened = app_->open_window<PresetEditorHost>(
            window_options, [&](uikit::Window&, uikit::App& app) {
                auto view = app.make<PresetEditorHost>([&](uikit::Context<PresetEditorHost>& hcx) {
                    PresetEditorHost h{new_process_filter_editor(std::move(options), app), {}, {}};
                    subscribe(h, hcx);
                    return h;
                });
                host_view_ = view;
                return view;
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        draw();
    }

    static void subscribe(PresetEditorHost& h, uikit::Context<PresetEditorHost>& hcx) {
        h.subscription = hcx.subscribe<ProcessFilterEditorEvent>(
            h.editor, [](PresetEditorHost& self, const uikit::Entity<ProcessFilterEditor>&,
                         const ProcessFilterEditorEvent& event,
                         uikit::Context<PresetEditorHost>&) { self.events.push_back(event); });
    }

    uikit::Entity<ProcessFilterEditor> editor_entity() { return host_view_->read(*app_).editor; }
    const ProcessFilterEditor& editor() { return editor_entity().read(*app_); }
    const std::vector<ProcessFilterEditorEvent>& events() { return host_view_->read(*app_).events; }
    std::vector<ProcessFilterEditorEvent::Kind> event_kinds() {
        std::vector<ProcessFilterEditorEvent::Kind> kinds;
        for (const auto& event : events())
            kinds.push_back(event.kind);
        return kinds;
    }

    template <class F>
    decltype(auto) update(F&& fn) {
        return editor_entity().update(
            *app_, [&](ProcessFilterEditor& e, uikit::Context<ProcessFilterEditor>& cx) {
                return fn(e, cx);
            });
    }

    // Types `text` into an input as the user would: the text changes and the input says so.
    void type_into(const uikit::Entity<widgets::SearchInput>& input, std::string text) {
        input.update(
            *app_, [&](widgets::SearchInput& field, uikit::Context<widgets::SearchInput>& icx) {
                widgets::set_input_text(field, text, icx);
                icx.emit(widgets::SearchInputEvent{widgets::SearchInputEvent::Kind::Changed, text});
            });
        settle_ui();
    }
    void type_name(std::string text) { type_into(*editor().name_input, std::move(text)); }
    void type_rename(std::string text) { type_into(*editor().rename_input, std::move(text)); }
    // Enter or Escape in an input.
    void key_in(const uikit::Entity<widgets::SearchInput>& input,
                widgets::SearchInputEvent::Kind kind) {
        input.update(*app_, [&](widgets::SearchInput&, uikit::Context<widgets::SearchInput>& icx) {
            icx.emit(widgets::SearchInputEvent{kind, {}});
        });
        settle_ui();
    }
    // Opens (true) or ends an input-method composition in an input.
    void compose(const uikit::Entity<widgets::SearchInput>& input, bool composing) {
        input.update(
            *app_, [&](widgets::SearchInput& field, uikit::Context<widgets::SearchInput>& icx) {
                if (composing)
                    field.edit.marked_range = widgets::ByteRange{0, field.edit.text.size()};
                else
                    field.edit.marked_range.reset();
                icx.notify();
            });
        draw();
    }

    // Runs the UI thread's queued work (posts, task steps, effects) without waiting for held
    // writes, then draws.
    void settle_ui() {
        ASSERT_TRUE(
            app_->foreground().run_until([&] { return app_->foreground().pending_work() == 0; }));
        draw();
    }
    // Waits until the editor is no longer saving (its receipt arrived), then draws.
    void wait_saved() {
        ASSERT_TRUE(app_->foreground().run_until([&] { return !editor().saving; }));
        ASSERT_TRUE(app_->foreground().run_until_idle());
        draw();
    }
    void wait_catalogue() {
        ASSERT_TRUE(app_->foreground().run_until([&] { return !editor().loading; }));
        draw();
    }

    void draw() {
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) { w.draw(app); });
    }
    std::vector<uikit::InspectedElement> elements() {
        std::vector<uikit::InspectedElement> found;
        (void)window_->any().update(*app_,
                                    [&](uikit::Window& w, uikit::App&) { found = w.inspect(); });
        return found;
    }
    std::optional<uikit::InspectedElement> element(std::string_view id) {
        return widgets_test::find_inspected(elements(), id);
    }
    bool shown(std::string_view id) { return element(id).has_value(); }
    // The texts drawn inside the element `id`, joined by "|".
    std::string texts_in(std::string_view id) {
        const auto box = element(id);
        if (!box)
            return {};
        std::string joined;
        for (const uikit::InspectedElement& e : elements()) {
            if ((e.id == box->id || e.id.starts_with(box->id + "/")) && e.text) {
                if (!joined.empty())
                    joined += "|";
                joined += *e.text;
            }
        }
        return joined;
    }

    void dispatch(const uikit::InputEvent& event) {
        (void)window_->any().update(
            *app_, [&](uikit::Window& w, uikit::App& app) { w.dispatch_input(event, app); });
    }
    // Clicks the centre of the element `id`.
    void click(std::string_view id) {
        const auto found = element(id);
        ASSERT_TRUE(found.has_value()) << id;
        const uikit::Point p = found->bounds.center();
        dispatch(uikit::MouseMoveEvent{p, std::nullopt, {}});
        dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1, false});
        dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
        settle_ui();
    }

    void save_picture(const std::string& name) {
        uikit::RgbaImage image;
        (void)window_->any().update(
            *app_, [&](uikit::Window& w, uikit::App&) { image = w.render_to_image(); });
        const auto saved = image.save_png((preset_picture_dir() / (name + ".png")).string());
        EXPECT_TRUE(saved.has_value()) << name;
    }

    HostCore host_;
    DesignTokens tokens_;
    std::shared_ptr<ProcessPresetWriteRegistry> registry_ =
        std::make_shared<ProcessPresetWriteRegistry>();
    ScriptedPresetWriter writer_;
    ProcessPresetWriter writer_fn_;
    Expected<std::vector<process_filters::SourceProcess>, std::string> catalogue_ =
        std::vector<process_filters::SourceProcess>{{"code", "2026-12-30T09:15:00Z", 12},
                                                    {"chrome", "2026-12-29T18:00:00Z", 4},
                                                    {"vim", "", 0}};
    SourceProcessLoader loader_;
    uikit::Size window_size_{520, 720};
    std::optional<uikit::App> app_;
    std::optional<uikit::WindowHandle<PresetEditorHost>> window_;
    std::optional<uikit::Entity<PresetEditorHost>> host_view_;
};

}  // namespace qm::process_filter_test
