// The custom-directories editor in the super-menu view, drawn in an offscreen window over a host
// on the simulated desktop: a file menu shown by the host, the editor opened with the frame's
// button, its buttons clicked where they are drawn, and the file-menu configuration the core
// saves read back. The menu service makes a new session for every category switch, so the file
// category's reload after a save really ends in a new session.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/commands/menu_sessions.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/super_menu_state.h"
#include "core/menu/super_menu_state_record.h"
#include "core/shell/file_menu/explorer_windows.h"
#include "core/shell/file_menu/file_menu_config.h"
#include "tests/core/shell/service/files_test_host.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/test_root.h"
#include "ui/app/window_hosts/core_super_menu_window_host.h"
#include "ui/preview/design_tokens.h"
#include "ui/super_menu/custom_dirs_editor.h"
#include "ui/super_menu/custom_dirs_lines.h"
#include "ui/super_menu/super_menu_view.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {
namespace {

using DirList = std::vector<std::string>;

// A menu service that makes a session "s1", "s2", ... for every request (an empty root page of
// the requested kind) and knows nothing else.
class CountingMenuSessions final : public MenuSessions {
public:
    Expected<Json, std::string> create_menu_session(
        const HostCore&, const MenuSessionRequest& request) const override {
        const std::lock_guard lock(mutex_);
        kinds_.push_back(request.kind);
        return Json{{"sessionId", "s" + std::to_string(kinds_.size())},
                    {"style", Json::object()},
                    {"root", {{"items", Json::array()}, {"state", "Ready"}}},
                    {"action", request.kind},
                    {"message", nullptr}};
    }
    bool close_menu_session(std::string_view) const override { return true; }
    std::uint64_t lookup_menu_node_handle(std::string_view) const override { return 0; }
    void prune_window_thumbnails(const HostCore&) const override {}
    Expected<std::optional<std::uint64_t>, std::string> menu_session_source_window(
        std::string_view) const override {
        return std::optional<std::uint64_t>();
    }
    Expected<MenuNodeFields, std::string> find_menu_session_node(std::string_view,
                                                                 std::string_view) const override {
        return std::unexpected(std::string(kMenuNodeNotFoundText));
    }
    Expected<Json, std::string> expand_menu_node(std::string_view,
                                                 std::string_view) const override {
        return std::unexpected(std::string(kMenuNodeNotFoundText));
    }
    MenuOpenFolders menu_session_open_folders(std::string_view) const override { return {}; }
    Expected<Json, std::string> set_menu_node_value(std::string_view, std::string_view,
                                                    double) const override {
        return std::unexpected(std::string(kMenuNodeNotFoundText));
    }
    Expected<Json, std::string> load_node_children(const HostCore&, std::string_view,
                                                   std::string_view, MenuNodeRequest,
                                                   std::optional<std::string_view>) const override {
        return std::unexpected(std::string(kMenuNodeNotFoundText));
    }
    void set_menu_session_windows(std::string_view, std::uint64_t, std::uint64_t) const override {}
    Expected<Json, std::string> set_menu_node_checked(std::string_view, std::string_view,
                                                      bool) const override {
        return std::unexpected(std::string(kMenuNodeNotFoundText));
    }
    std::optional<std::string> window_thumbnail_jpeg(std::int64_t, std::int32_t) const override {
        return std::nullopt;
    }

    std::vector<std::string> kinds() const {
        const std::lock_guard lock(mutex_);
        return kinds_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> kinds_;
};

// A file manager whose windows show the folders the test sets, or whose listing fails.
class SettableExplorerWindows final : public ExplorerWindows {
public:
    Expected<std::vector<ExplorerWindowEntry>, std::string> list_explorer_windows() const override {
        const std::lock_guard lock(mutex_);
        if (failure_) {
            return std::unexpected(*failure_);
        }
        std::vector<ExplorerWindowEntry> entries;
        for (const std::string& folder : folders_) {
            entries.push_back({.path = folder, .title = folder, .handle = 7});
        }
        return entries;
    }
    void show(DirList folders) {
        const std::lock_guard lock(mutex_);
        folders_ = std::move(folders);
        failure_.reset();
    }
    void fail(std::string text) {
        const std::lock_guard lock(mutex_);
        failure_ = std::move(text);
    }

private:
    mutable std::mutex mutex_;
    DirList folders_;
    std::optional<std::string> failure_;
};

DesignTokens editor_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value());
    return tokens ? *tokens : DesignTokens{};
}

class CustomDirsEditor : public ::testing::Test {
protected:
    void SetUp() override {
        HostServices services = *fx_.host.services;
        services.menu_sessions = sessions_;
        services.explorer_windows = explorer_;
        fx_.host.services = std::make_shared<const HostServices>(std::move(services));
        open_window({800, 700});
    }

    void open_window(uikit::Size size) {
        uikit::WindowOptions options;
        options.bounds = uikit::Bounds{{0, 0}, size};
        options.show = false;
        options.focus = false;
        options.titlebar = false;
        options.background = uikit::WindowBackground::Transparent;
        auto opened =
            app_.open_window<SuperMenuView>(options, [this](uikit::Window&, uikit::App& owner) {
                return owner.make<SuperMenuView>([this](uikit::Context<SuperMenuView>&) {
                    return SuperMenuView(core_super_menu_window_host(fx_.host), tokens_, dark_);
                });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        on_view([this](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
            view.app = &app_;
            view.self = cx.weak_entity();
        });
    }

    // Runs fn(view, cx) in an update of the view, then draws.
    template <class F>
    void on_view(F&& fn) {
        auto done = window_.update(app_, [&](SuperMenuView& view, uikit::Window&,
                                             uikit::Context<SuperMenuView>& cx) { fn(view, cx); });
        ASSERT_TRUE(done.has_value()) << done.error();
        draw();
    }
    const SuperMenuView& view() { return window_.root_view(app_).value().read(app_); }
    uikit::Window& window() { return *app_.window_registry().find(window_.window_id()); }
    void draw() { window().draw(app_); }

    void set_lines(DirList lines) {
        auto state = fx_.host.state->lock();
        state->file_menu_paths.lines = std::move(lines);
        state->global_config.file_menu.files = join_custom_path_lines(state->file_menu_paths.lines);
    }
    DirList stored_lines() const { return fx_.host.state->lock()->file_menu_paths.lines; }

    // The host shows a new menu session of `kind`, and the view applies the host's document.
    void show_menu(const std::string& kind = "file") {
        auto session = sessions_->create_menu_session(fx_.host, MenuSessionRequest{.kind = kind});
        ASSERT_TRUE(session.has_value());
        HostSuperMenuCalls(fx_.host).with_host_locked([&](SuperMenuLockedHost& locked) {
            install_super_menu_session(locked, *fx_.host.services->super_menu->lock(), *session,
                                       MenuAnchor{});
        });
        on_view([this](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
            apply_super_menu_state(view, read_super_menu_state(*fx_.host.services->super_menu), cx);
        });
        ASSERT_TRUE(view().core.session.has_value());
    }

    bool wait_until(const std::function<bool()>& condition) {
        return app_.foreground().run_until(
            [&] {
                draw();
                return condition();
            },
            std::chrono::seconds(10));
    }
    bool loaded() { return view().custom_dirs.custom_dirs.is_object(); }
    // Whether the view holds no command: not busy, nothing in the action slot.
    bool idle() { return !view().core.busy && !view().core.action_task; }

    // The file menu shown, the editor opened with the frame's button and its document loaded.
    void open_editor() {
        show_menu();
        on_view([](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
            on_custom_dirs_button_click(view, cx);
        });
        ASSERT_TRUE(wait_until([&] { return loaded(); }));
    }

    std::optional<uikit::InspectedElement> element(std::string_view id) {
        for (const uikit::InspectedElement& found : window().inspect()) {
            if (found.id == id || found.id.ends_with("/" + std::string(id))) {
                return found;
            }
        }
        return std::nullopt;
    }
    std::string text_of(std::string_view id) {
        const auto found = element(id);
        EXPECT_TRUE(found.has_value()) << "no element " << id;
        return found && found->text ? *found->text : std::string();
    }
    void dispatch(const uikit::InputEvent& event) {
        (void)window_.any().update(
            app_, [&](uikit::Window& w, uikit::App& app) { w.dispatch_input(event, app); });
    }
    void click(std::string_view id) {
        draw();
        const auto found = element(id);
        ASSERT_TRUE(found.has_value()) << "no element " << id;
        const uikit::Point p = found->bounds.center();
        dispatch(uikit::MouseMoveEvent{p, std::nullopt, {}});
        dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1, false});
        dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
        draw();
    }
    // Clicks a command's button and waits until its result is applied.
    void run_and_wait(std::string_view id) {
        const auto session = view().core.session;
        click(id);
        ASSERT_TRUE(view().core.busy) << id << " started nothing";
        ASSERT_TRUE(wait_until([&] { return idle() && view().core.session != session; }));
    }

    test::ScopedProcessLanguage language_{UiLanguageCode::English};
    test::FilesHost fx_;
    std::shared_ptr<CountingMenuSessions> sessions_ = std::make_shared<CountingMenuSessions>();
    std::shared_ptr<SettableExplorerWindows> explorer_ =
        std::make_shared<SettableExplorerWindows>();
    DesignTokens tokens_ = editor_tokens();
    bool dark_ = false;
    uikit::App app_;
    uikit::WindowHandle<SuperMenuView> window_;
};

TEST_F(CustomDirsEditor, TheButtonOpensTheEditorWithTheListAndTheFoldersOpenNow) {
    set_lines({"/home/u/docs", "-----", "- a"});
    explorer_->show({"/home/u/docs/", "/srv/share"});
    open_editor();
    EXPECT_TRUE(element("super-custom-dirs").has_value());
    EXPECT_EQ(text_of("super-dir-text.0"), "/home/u/docs");
    EXPECT_EQ(text_of("super-dir-text.1"), "—— Separator ——");
    EXPECT_EQ(text_of("super-dir-text.2"), "- a");
    EXPECT_EQ(text_of("super-dirs-opened-text.0"), "/home/u/docs/");
    EXPECT_EQ(text_of("super-dirs-opened.0"), "✓");
    EXPECT_EQ(text_of("super-dirs-opened.1"), "+");

    // The toggle closes it again and keeps the document for the next opening.
    on_view([](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        on_custom_dirs_button_click(view, cx);
    });
    EXPECT_FALSE(element("super-custom-dirs").has_value());
    EXPECT_TRUE(loaded());
}

TEST_F(CustomDirsEditor, APressOnThePanelIsReportedAsTheMenusContent) {
    set_lines({"/a"});
    open_editor();
    for (const uikit::MouseButton button : {uikit::MouseButton::Left, uikit::MouseButton::Right}) {
        {
            const SuperMenuAccess menu_state = fx_.host.services->super_menu->lock();
            menu_state->super_menu.transition = "show";
            menu_state->super_menu.transition_deadline.reset();
        }
        // The panel's subtitle line: no button there.
        const auto panel = element("super-custom-dirs");
        ASSERT_TRUE(panel.has_value());
        const uikit::Point p{panel->bounds.origin.x + 20, panel->bounds.origin.y + 56};
        dispatch(uikit::MouseMoveEvent{p, std::nullopt, {}});
        dispatch(uikit::MouseDownEvent{button, p, {}, 1, false});
        dispatch(uikit::MouseUpEvent{button, p, {}, 1});
        const SuperMenuAccess menu_state = fx_.host.services->super_menu->lock();
        EXPECT_EQ(menu_state->super_menu.transition, "contentPointer");
        EXPECT_TRUE(menu_state->super_menu.transition_deadline.has_value());
    }
    EXPECT_TRUE(view().core.session.has_value());
    EXPECT_TRUE(view().custom_dirs.custom_dirs_open);
}

TEST_F(CustomDirsEditor, AFileManagerThatCannotBeAskedShowsTheListAndSaysWhy) {
    set_lines({"/home/u/docs"});
    explorer_->fail("Listing the file manager's windows is not available in this process.");
    open_editor();
    EXPECT_EQ(super_menu_status(view()),
              "Listing the file manager's windows is not available in this process.");
    EXPECT_EQ(text_of("super-dir-text.0"), "/home/u/docs");
    EXPECT_FALSE(element("super-dirs-opened.0").has_value());
}

// A click whose guard fails starts nothing: no busy flag, no job, no write.
struct RefusedClick {
    const char* id;
};

TEST_F(CustomDirsEditor, ButtonsAtTheEdgesOfTheListAndAListedFoldersAddDoNothing) {
    set_lines({"/a", "/b", "/home/u/work"});
    explorer_->show({"/home/u/work/"});
    open_editor();
    ASSERT_EQ(text_of("super-dirs-opened.0"), "✓");
    const RefusedClick refused[] = {
        {"super-dir-up.0"}, {"super-dir-down.2"}, {"super-dirs-opened.0"}};
    for (const RefusedClick& c : refused) {
        SCOPED_TRACE(c.id);
        click(c.id);
        EXPECT_TRUE(idle());
    }
    // A row index that went stale (the list shrank since the row was drawn).
    on_view([](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        run_custom_dirs_command(view, "remove", 3, "", cx);
        run_custom_dirs_command(view, "rename", 0, "", cx);
    });
    EXPECT_TRUE(idle());
    EXPECT_EQ(stored_lines(), (DirList{"/a", "/b", "/home/u/work"}));
    EXPECT_EQ(sessions_->kinds(), DirList{"file"});
}

TEST_F(CustomDirsEditor, AFolderWrittenWithOtherSlashesIsNotListedAndItsAddAppendsIt) {
    set_lines({"C:/Work"});
    explorer_->show({R"(C:\Work\)"});
    open_editor();
    ASSERT_EQ(text_of("super-dirs-opened.0"), "+");
    run_and_wait("super-dirs-opened.0");
    EXPECT_EQ(stored_lines(), (DirList{"C:/Work", R"(C:\Work\)"}));
    // The file category was loaded again as a new session; the editor stayed open and loaded
    // the folders again, which now show as listed.
    EXPECT_EQ(sessions_->kinds(), (DirList{"file", "file"}));
    ASSERT_TRUE(wait_until([&] { return loaded(); }));
    EXPECT_TRUE(view().custom_dirs.custom_dirs_open);
    EXPECT_EQ(text_of("super-dirs-opened.0"), "✓");
}

struct SavedCommand {
    const char* id;
    DirList saved;
};

TEST_F(CustomDirsEditor, EachCommandSavesTheWholeEditedListAndReloadsTheFileMenu) {
    const SavedCommand commands[] = {
        {"super-dir-up.1", {"/b", "/a", "/c"}},
        {"super-dir-down.1", {"/b", "/c", "/a"}},
        {"super-dir-remove.0", {"/c", "/a"}},
        {"super-dirs-separator", {"/c", "/a", "---"}},
    };
    set_lines({"/a", "/b", "/c"});
    open_editor();
    for (const SavedCommand& c : commands) {
        SCOPED_TRACE(c.id);
        run_and_wait(c.id);
        EXPECT_EQ(stored_lines(), c.saved);
        ASSERT_TRUE(wait_until([&] { return loaded(); }));
    }
    // The file the core wrote holds the same lines.
    const Json stored = Json::parse(test::read_test_file(fx_.config_path()));
    EXPECT_EQ(stored.at("Files"), "/c\r\n/a\r\n---");
    EXPECT_EQ(text_of("super-dir-text.2"), "—— Separator ——");
}

TEST_F(CustomDirsEditor, ChooseFolderAppendsThePickedFolderEvenWhenItIsListed) {
    fx_.allow_dialogs();
    set_lines({"/a"});
    open_editor();
    fx_.desktop.queue_folder_browser_answer({.folder = "/a"});
    run_and_wait("super-dirs-pick");
    EXPECT_EQ(stored_lines(), (DirList{"/a", "/a"}));
    ASSERT_EQ(fx_.desktop.folder_browser_requests().size(), 1U);
}

TEST_F(CustomDirsEditor, ACancelledOrRefusedFolderBrowserChangesAndShowsNothing) {
    set_lines({"/a"});
    open_editor();
    // Dialogs not allowed: the picker answers as cancelled without showing one.
    click("super-dirs-pick");
    ASSERT_TRUE(wait_until([&] { return idle(); }));
    EXPECT_TRUE(fx_.desktop.folder_browser_requests().empty());
    // Allowed, and the user cancels.
    fx_.allow_dialogs();
    click("super-dirs-pick");
    ASSERT_TRUE(wait_until([&] { return idle(); }));
    EXPECT_EQ(fx_.desktop.folder_browser_requests().size(), 1U);

    EXPECT_EQ(stored_lines(), DirList{"/a"});
    EXPECT_EQ(super_menu_status(view()), "");
    EXPECT_EQ(sessions_->kinds(), DirList{"file"});
    EXPECT_TRUE(view().custom_dirs.custom_dirs_open);
}

TEST_F(CustomDirsEditor, AFailedSaveShowsTheWritersTextAndKeepsTheList) {
    set_lines({"/a", "/b"});
    open_editor();
    // The configuration folder is a file now: the core's write fails.
    std::filesystem::remove_all(fx_.host.layout->configs);
    test::write_test_file(fx_.host.layout->configs, "not a folder");
    click("super-dir-remove.0");
    ASSERT_TRUE(wait_until([&] { return idle(); }));
    EXPECT_FALSE(super_menu_status(view()).empty());
    EXPECT_EQ(stored_lines(), (DirList{"/a", "/b"}));
    EXPECT_EQ(text_of("super-dir-text.0"), "/a");
    EXPECT_EQ(sessions_->kinds(), DirList{"file"});
}

TEST_F(CustomDirsEditor, CommandsWaitWhileTheWindowIsBusy) {
    set_lines({"/a", "/b"});
    open_editor();
    on_view([](SuperMenuView& view, uikit::Context<SuperMenuView>&) { view.core.busy = true; });
    for (const char* id : {"super-dir-up.1", "super-dirs-separator", "super-dirs-pick"}) {
        SCOPED_TRACE(id);
        click(id);
        EXPECT_FALSE(view().core.action_task);
    }
    EXPECT_EQ(stored_lines(), (DirList{"/a", "/b"}));
}

TEST_F(CustomDirsEditor, ClosingTheEditorWhileACommandRunsStillAppliesIt) {
    set_lines({"/a"});
    open_editor();
    const auto session = view().core.session;
    click("super-dirs-separator");
    ASSERT_TRUE(view().core.busy);
    click("super-dirs-close");
    EXPECT_FALSE(element("super-custom-dirs").has_value());
    ASSERT_TRUE(wait_until([&] { return idle() && view().core.session != session; }));
    EXPECT_EQ(stored_lines(), (DirList{"/a", "---"}));
    EXPECT_EQ(sessions_->kinds(), (DirList{"file", "file"}));
    // The new session does not open the editor again.
    EXPECT_FALSE(view().custom_dirs.custom_dirs_open);
}

TEST_F(CustomDirsEditor, ANewSessionOfAnotherCategoryClosesTheEditorAndDropsItsDocument) {
    set_lines({"/a"});
    open_editor();
    show_menu("favor");
    EXPECT_FALSE(view().custom_dirs.custom_dirs_open);
    EXPECT_TRUE(view().custom_dirs.custom_dirs.is_null());
    EXPECT_FALSE(element("super-custom-dirs").has_value());
}

TEST_F(CustomDirsEditor, ALoadThatArrivesAfterTheEditorClosedIsDropped) {
    set_lines({"/a"});
    show_menu();
    on_view([](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        on_custom_dirs_button_click(view, cx);
        // Closed again with the toggle before the load's answer came: the load runs on.
        on_custom_dirs_button_click(view, cx);
    });
    ASSERT_TRUE(wait_until([&] {
        const auto& task = view().custom_dirs.custom_dirs_load_task;
        return !task || task->is_done();
    }));
    EXPECT_FALSE(loaded());
}

// --- The editor as drawn ---

// The folder the render tests keep their pictures in (under the test root).
std::filesystem::path editor_picture_folder() {
    const auto folder = std::filesystem::path(test::test_root()) / "super-menu-custom-dirs";
    std::filesystem::create_directories(folder);
    return folder;
}

bool same_colour(uikit::Rgba a, uikit::Rgba b) {
    const auto channel = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    return channel(a.r) == channel(b.r) && channel(a.g) == channel(b.g) &&
           channel(a.b) == channel(b.b);
}

// One drawing: the document the editor shows, the mode and the language.
struct EditorPicture {
    const char* name;
    DirList lines;
    DirList opened;
    bool dark;
    UiLanguageCode language;
};

class CustomDirsEditorPicture : public CustomDirsEditor,
                                public ::testing::WithParamInterface<EditorPicture> {
protected:
    void SetUp() override {
        dark_ = GetParam().dark;
        CustomDirsEditor::SetUp();
    }
};

TEST_P(CustomDirsEditorPicture, DrawsThePanelItsRowsAndTheirButtonsInTheWindowsTheme) {
    const EditorPicture& picture = GetParam();
    const test::ScopedProcessLanguage language(picture.language);
    const bool chinese = picture.language == UiLanguageCode::Chinese;
    set_lines(picture.lines);
    explorer_->show(picture.opened);
    open_editor();

    // The panel: centred in the 800 x 700 window, 440 wide, 120 from the top, at most 540 tall,
    // in the theme's surface colour.
    const auto panel = element("super-custom-dirs");
    ASSERT_TRUE(panel.has_value());
    EXPECT_FLOAT_EQ(panel->bounds.origin.x, 180);
    EXPECT_FLOAT_EQ(panel->bounds.origin.y, 120);
    EXPECT_FLOAT_EQ(panel->bounds.size.width, 440);
    EXPECT_LE(panel->bounds.size.height, 540);
    const ThemeTokens& theme = picture.dark ? tokens_.themes.dark : tokens_.themes.light;
    ASSERT_TRUE(panel->background.has_value());
    EXPECT_TRUE(same_colour(*panel->background, theme_color_rgba(theme.surface)));

    EXPECT_EQ(text_of("super-dirs-pick"), chinese ? "选择文件夹…" : "Choose folder…");
    EXPECT_EQ(text_of("super-dirs-separator"), chinese ? "插入分割线" : "Insert separator");
    EXPECT_EQ(text_of("super-dirs-reload"), chinese ? "刷新" : "Refresh");
    EXPECT_EQ(text_of("super-dirs-close"), "×");
    const std::string panel_text = panel->text.value_or("");
    EXPECT_NE(panel_text.find(chinese ? "自定义目录" : "Custom directories"), std::string::npos)
        << panel_text;
    EXPECT_NE(panel_text.find(chinese ? "当前列表" : "Current list"), std::string::npos);
    EXPECT_NE(panel_text.find(chinese ? "与收藏无关 · 出现在文件菜单根部"
                                      : "Independent of Favorites · Shown at the file menu root"),
              std::string::npos);

    // One row per opened folder and per line, in order, each below the one before.
    float last_top = 0;
    for (std::size_t i = 0; i < picture.opened.size(); ++i) {
        const auto row = element("super-dirs-opened-text." + std::to_string(i));
        ASSERT_TRUE(row.has_value()) << i;
        EXPECT_GT(row->bounds.origin.y, last_top);
        last_top = row->bounds.origin.y;
    }
    EXPECT_FALSE(element("super-dirs-opened." + std::to_string(picture.opened.size())));
    for (std::size_t i = 0; i < picture.lines.size(); ++i) {
        const std::string index = std::to_string(i);
        const auto row = element("super-dir-text." + index);
        ASSERT_TRUE(row.has_value()) << i;
        EXPECT_GT(row->bounds.origin.y, last_top);
        last_top = row->bounds.origin.y;
        const std::string shown = row->text.value_or("");
        if (is_custom_dirs_separator(picture.lines[i])) {
            EXPECT_EQ(shown, chinese ? "—— 分割线 ——" : "—— Separator ——");
        } else {
            EXPECT_EQ(shown, picture.lines[i]);
        }
        for (const char* button : {"super-dir-up.", "super-dir-down.", "super-dir-remove."}) {
            const auto found = element(button + index);
            ASSERT_TRUE(found.has_value()) << button << i;
            ASSERT_TRUE(found->background.has_value());
            EXPECT_TRUE(same_colour(*found->background, theme_color_rgba(theme.secondary)));
            // The buttons stay inside the panel, right of the text.
            EXPECT_GE(found->bounds.origin.x, row->bounds.origin.x + row->bounds.size.width);
            EXPECT_LE(found->bounds.origin.x + found->bounds.size.width,
                      panel->bounds.origin.x + panel->bounds.size.width);
        }
    }
    EXPECT_FALSE(element("super-dir-text." + std::to_string(picture.lines.size())));

    const auto saved = window().render_to_image().save_png(
        (editor_picture_folder() / (std::string(picture.name) + ".png")).string());
    EXPECT_TRUE(saved.has_value()) << picture.name;
}

const DirList kPictureLines = {"/home/u/projects", "-----", "# work", "- a",
                               "/home/u/a/very/long/path/that/needs/more/room/than/the/row/has"};
const DirList kPictureOpened = {"/home/u/projects/", "/srv/share"};

INSTANTIATE_TEST_SUITE_P(
    Editor, CustomDirsEditorPicture,
    ::testing::Values(
        EditorPicture{"empty-light-en", {}, {}, false, UiLanguageCode::English},
        EditorPicture{"empty-dark-zh", {}, {}, true, UiLanguageCode::Chinese},
        EditorPicture{"lines-light-zh", kPictureLines, kPictureOpened, false,
                      UiLanguageCode::Chinese},
        EditorPicture{"lines-dark-en", kPictureLines, kPictureOpened, true,
                      UiLanguageCode::English},
        EditorPicture{
            "no-open-folders-light-en", kPictureLines, {}, false, UiLanguageCode::English},
        EditorPicture{"no-open-folders-dark-zh", kPictureLines, {}, true, UiLanguageCode::Chinese}),
    [](const ::testing::TestParamInfo<EditorPicture>& param_info) {
        std::string name = param_info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(CustomDirsEditor, ASmallWindowKeepsThePanelInItsMarginsAndScrollsTheRest) {
    open_window({300, 200});
    set_lines({"/a", "/b", "/c", "/d", "/e", "/f"});
    open_editor();
    const auto panel = element("super-custom-dirs");
    ASSERT_TRUE(panel.has_value());
    EXPECT_FLOAT_EQ(panel->bounds.origin.x, 12);
    EXPECT_FLOAT_EQ(panel->bounds.origin.y, 120);
    EXPECT_FLOAT_EQ(panel->bounds.size.width, 276);
    EXPECT_LE(panel->bounds.size.height, 40);
    const auto saved = window().render_to_image().save_png(
        (editor_picture_folder() / "small-window.png").string());
    EXPECT_TRUE(saved.has_value());
}

}  // namespace
}  // namespace qm
