// An editor window over a host that refuses the save of a history item: the window shows the
// host's text with the note that leaving keeps the draft (in the UI language), keeps the user's
// edit and stays open; the next save reaches the host again, and closing after the refusal
// stores the draft as a new history item instead of dropping it. A real host refuses only on its
// own terms; this one refuses on demand and records what the window asked.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/history/service/item_detail.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_events.h"
#include "ui/editor/editor_host.h"
#include "ui/editor/editor_open.h"
#include "ui/editor/editor_window.h"
#include "ui/editor/model/editor_session.h"
#include "ui/editor/model/editor_write_worker.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

// Answers the window's loads with one history item's detail and its saves with
// `patch_refusal` while one is set; records the saves, the keeps and the toasts (the writes run
// on the window's writer thread). The clipboard, the picker and the history window are absent.
class RefusingEditorHost final : public EditorHost {
public:
    explicit RefusingEditorHost(Json detail) : detail_(std::move(detail)) {}

    // The setting stays in force for each later save until it is replaced; std::nullopt makes the
    // host accept again.
    void refuse_patch(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        patch_refusal_ = std::move(text);
    }
    // This getter and the two below return copies made under the lock, so the test can compare
    // them while the writer thread goes on adding entries.
    std::vector<Json> patches() const {
        std::lock_guard lock(mutex_);
        return patches_;
    }
    std::vector<Json> keeps() const {
        std::lock_guard lock(mutex_);
        return keeps_;
    }
    std::vector<std::string> toasts() const {
        std::lock_guard lock(mutex_);
        return toasts_;
    }

    Json create_edit_session() const override { return Json{{"sessionId", "session-1"}}; }
    Expected<void, std::string> delete_edit_session(std::string_view) const override { return {}; }
    // The key is ignored: this host knows one item. The answer includes whatever accepted saves
    // have merged into it so far.
    Expected<Json, std::string> item_detail(const EditorItemKey&) const override {
        std::lock_guard lock(mutex_);
        return detail_;
    }
    std::optional<std::vector<std::uint8_t>> item_image(const EditorItemKey&) const override {
        return std::nullopt;
    }
    Expected<Json, std::string> favorite_items_by_ids(const Json&) const override {
        return std::unexpected(std::string("no favorites here"));
    }
    Json host_command(const Json&) const override { return Json{{"ok", true}}; }
    Json window_state_command(WindowStateStore&, std::string_view, bool,
                              std::string_view) const override {
        return Json{{"ok", true}};
    }
    Expected<Json, std::string> patch_clip_item(const Json& request) const override {
        std::lock_guard lock(mutex_);
        // The request is recorded before the refusal is looked at, so refused saves count too. One
        // refused save followed by an accepted one gives two entries.
        patches_.push_back(request);
        if (patch_refusal_)
            return std::unexpected(*patch_refusal_);
        // The stored record now carries what the request sent.
        for (const auto& [key, value] : request.items())
            detail_[key] = value;
        // The whole merged record is returned, not just the changed members. A refused request
        // returned earlier, so it has left the stored title as it was.
        return detail_;
    }
    Expected<Json, std::string> update_favorite_item(const Json&) const override {
        return std::unexpected(std::string("no favorites here"));
    }
    // Keeping a draft does not look at patch_refusal_ and always succeeds. That lets a test close
    // the window while saves are still being refused. The answer is the request itself under the
    // new id "kept-1".
    Expected<Json, std::string> keep_clip_edit_as_new_item(const Json& request) const override {
        std::lock_guard lock(mutex_);
        keeps_.push_back(request);
        Json kept = request;
        kept["id"] = "kept-1";
        return kept;
    }
    void show_warning_toast(std::string_view message) const override {
        std::lock_guard lock(mutex_);
        // Stores a string of its own, because the view passed in need not outlive the call.
        toasts_.emplace_back(message);
    }

    std::optional<WindowHandle> history_window() const override { return std::nullopt; }
    bool history_window_must_stay(WindowHandle) const override { return false; }
    std::optional<ClipboardSnapshot> read_clipboard_snapshot() const override {
        return std::nullopt;
    }
    Expected<std::optional<std::string>, std::string> read_clipboard_text_or_files()
        const override {
        return std::optional<std::string>{};
    }
    Expected<Json, std::string> pick_files(std::shared_ptr<const std::atomic<bool>>,
                                           std::uint32_t) const override {
        return std::unexpected(std::string("no picker here"));
    }

private:
    // The lock and the records are mutable because the host interface's methods are const, while
    // this host has to note each call it receives.
    mutable std::mutex mutex_;
    mutable Json detail_;
    std::optional<std::string> patch_refusal_;
    mutable std::vector<Json> patches_;
    mutable std::vector<Json> keeps_;
    mutable std::vector<std::string> toasts_;
};

// The detail object of a stored text item "a" titled "old title", as a host answers it.
Json stored_text_detail() {
    // The detail comes from the real detail function over a temporary store, so the editor loads
    // an object of the shape that function produces. The store ends with this function; only the
    // JSON is handed on.
    test::ClipItemTestHost store;
    ClipRecord text = test::test_clip("a", ClipKind::TextClipItem);
    text.title = "old title";
    text.body_text = "old body";
    store.insert(text);
    auto detail = get_clip_item_detail(store.core, Json{{"id", "a"}});
    EXPECT_TRUE(detail.has_value());
    // A function that returns a value cannot use the fatal ASSERT macros, so a failed lookup is
    // reported above and an empty object is returned.
    return detail.value_or(Json::object());
}

// The false marks a history item and the id matches the stored record. A favorite would not do
// here, since update_favorite_item on this host fails for each request.
const EditorItemKey kRefusedItem{false, "a"};

// One test parameter: a UI language with the two sentences expected in it, first the note added to
// the window's notice after a refused save, then the toast shown when the draft was kept.
struct LanguageTexts {
    UiLanguageCode language;
    const char* leave_keeps_draft;
    const char* draft_kept;
};
// GoogleTest finds this by its name and prints the language in failure messages instead of the
// bytes of the struct.
void PrintTo(const LanguageTexts& texts, std::ostream* out) {
    *out << (texts.language == UiLanguageCode::English ? "English" : "Chinese");
}

class EditorSaveRefusal : public ::testing::TestWithParam<LanguageTexts> {
protected:
    void SetUp() override {
        // Built anew for each test. The host is shared with the fixture, which is how a test can
        // change the refusal and read the records while the window uses the same object.
        environment = EditorEnvironment{
            .host = host,
            .window_states = std::make_shared<WindowStateStore>(),
            .writers = std::make_shared<EditorWriterRegistry>(),
            .editing_counter = make_editing_counter(),
            .quitting = std::make_shared<std::atomic<bool>>(false),
        };
        auto opened =
            app.open_window<EditorWindow>(editor_window_options(), [&](Window& window, App& owner) {
                return owner.make<EditorWindow>([&](Context<EditorWindow>& cx) {
                    return new_editor_window(environment, tokens, false, kRefusedItem, window, cx);
                });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        // Loading finishes after the window has opened, so the foreground queue is run until it is
        // done. The detail is then required, with the window's notice printed as the reason when
        // it is absent.
        ASSERT_TRUE(app.foreground().run_until([&] { return !editor().loading; }));
        ASSERT_TRUE(editor().item_detail.has_value()) << editor().notice.value_or("");
    }

    // The order matters: first a window still open is removed, then the foreground work is run to
    // its end, and only then is the environment's hold on the writer registry released.
    void TearDown() override {
        if (!closed())
            (void)window_.any().update(app, [](Window& w, App&) { w.remove_window(); });
        EXPECT_TRUE(app.foreground().run_until_idle());
        environment.writers.reset();
    }

    // Valid only while the window is open, because the root view is dereferenced without a check.
    // Conditions that may outlast the window ask closed() first.
    const EditorWindow& editor() { return window_.root_view(app)->read(app); }
    bool closed() { return !window_.is_open(app); }

    // Runs fn on the live window and fails the test when the window is gone. The fatal check ends
    // this helper only, so the caller still continues.
    template <class F>
    void with_editor(F&& fn) {
        auto result = window_.update(
            app, [&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) { fn(e, w, cx); });
        ASSERT_TRUE(result.has_value());
    }

    // Types `text` at the title's caret, as the user would.
    void type_title(std::string_view text) {
        with_editor([&](EditorWindow& e, Window& w, Context<EditorWindow>&) {
            // No range is given, so the text goes in at the caret, which stands at the end after
            // loading: typing "!" makes "old title!". The queue is then run until idle, so that
            // work set off by the typing is finished before a save begins.
            e.title_input.update(app, [&](EditorCanvas& canvas, Context<EditorCanvas>& ccx) {
                replace_canvas_range(canvas, std::nullopt, text, w, ccx);
            });
        });
        ASSERT_TRUE(app.foreground().run_until_idle());
    }

    void save() {
        with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
            start_editor_save(e, w, cx);
        });
        // A save may end with the window closed. closed() therefore stands first, and the short
        // circuit keeps editor() from reading a window that no longer exists.
        ASSERT_TRUE(app.foreground().run_until([&] { return closed() || !editor().saving; }));
    }

    // Declared first, so the language is set before the window is built and is released only after
    // the other members are destroyed.
    test::ScopedProcessLanguage language{GetParam().language};
    std::shared_ptr<RefusingEditorHost> host =
        std::make_shared<RefusingEditorHost>(stored_text_detail());
    App app;
    DesignTokens tokens = widgets_test::document_tokens();
    EditorEnvironment environment;
    uikit::WindowHandle<EditorWindow> window_;
};

TEST_P(EditorSaveRefusal, ARefusedSaveShowsTheHostsTextKeepsTheEditAndLetsTheUserSaveAgain) {
    type_title("!");
    host->refuse_patch("The disk is full.");
    save();
    ASSERT_FALSE(closed());
    // Checked fatally before the first request is indexed.
    ASSERT_EQ(host->patches().size(), 1u);
    EXPECT_EQ(host->patches()[0]["title"], "old title!");

    EXPECT_TRUE(editor().save_failed);
    // The notice is the host's own text, a line break and the translated note; the host's part is
    // not translated.
    EXPECT_EQ(editor().notice, std::string("The disk is full.\n") + GetParam().leave_keeps_draft);
    EXPECT_EQ(editor().draft.title, "old title!");
    EXPECT_TRUE(host->keeps().empty());

    // The window took no step of its own on the refused save; the user saves again.
    host->refuse_patch(std::nullopt);
    save();
    // The refused request was never merged, so the draft still differs from the loaded record and
    // the same title is sent a second time.
    ASSERT_EQ(host->patches().size(), 2u);
    EXPECT_EQ(host->patches()[1]["title"], "old title!");
    EXPECT_FALSE(editor().save_failed);
    EXPECT_EQ(editor().draft.title, "old title!");
    EXPECT_TRUE(host->keeps().empty());
}

TEST_P(EditorSaveRefusal, ClosingAfterARefusedSaveKeepsTheDraftAsANewItem) {
    type_title("!");
    host->refuse_patch("The disk is full.");
    save();
    // Makes sure that the close below starts from a failed save, since that state is what this
    // test is about.
    ASSERT_TRUE(editor().save_failed);

    with_editor([](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        request_editor_close(e, w, cx);
    });
    ASSERT_TRUE(app.foreground().run_until([&] { return closed(); }));
    // The refusal is still set at this point. The draft survives because closing goes through
    // keep_clip_edit_as_new_item, and exactly one such request is allowed, so that no duplicate
    // item is made.
    ASSERT_EQ(host->keeps().size(), 1u);
    EXPECT_EQ(host->keeps()[0]["title"], "old title!");
    EXPECT_EQ(host->toasts(), std::vector<std::string>{GetParam().draft_kept});
}

// The result becomes the last part of the test's name, where GoogleTest accepts letters, digits
// and underscores, so the plain language name fits.
std::string language_name(const ::testing::TestParamInfo<LanguageTexts>& param) {
    return param.param.language == UiLanguageCode::English ? "English" : "Chinese";
}

// Each of the two tests runs once per language, which makes four runs, each with its own fixture,
// host and window.
INSTANTIATE_TEST_SUITE_P(
    BothLanguages, EditorSaveRefusal,
    ::testing::Values(
        LanguageTexts{UiLanguageCode::English,
                      "Close the editor or quit again to keep your text as a new item in the "
                      "history.",
                      "Your edited text could not be saved to its item; it was kept as a new item "
                      "in the history."},
        LanguageTexts{UiLanguageCode::Chinese,
                      "再次关闭编辑器或再次退出程序，编辑的内容将另存为历史记录中的新条目。",
                      "编辑的内容未能保存到原条目，已另存为历史记录中的新条目。"}),
    language_name);

}  // namespace
}  // namespace qm
