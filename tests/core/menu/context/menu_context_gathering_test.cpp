// The menu build context gathered from a host over the simulated desktop and a store, with the
// file manager's windows and the launcher played by fakes that record what was asked of them.

#include "core/menu/context/service/menu_context_gathering.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/config/data_layout.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/launcher/launcher_expressions.h"
#include "core/menu/context/favor_menu_rules.h"
#include "core/model/tables/favor_table.h"
#include "core/shell/bookmarks/browser_bookmarks.h"
#include "core/shell/file_menu/file_menu_config.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// kEditor and kBrowser are windows on the simulated desktop. kOverlay is just a handle stored in
// the host state, expected back as the window to leave out.
constexpr WindowHandle kOverlay = 0x500;
constexpr WindowHandle kEditor = 0x200;
constexpr WindowHandle kBrowser = 0x300;

// UTF-16LE with its terminating zero, for ASCII text.
std::string wide_text(std::string_view ascii) {
    // Each character becomes two bytes, low byte first: "ab" gives 61 00 62 00, and the end adds
    // 00 00. UTF-8 bytes above 7F would be widened one by one into wrong characters, so the text
    // has to be ASCII, the temporary folder's path included.
    std::string bytes;
    for (const char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    bytes.append(2, '\0');
    return bytes;
}

FavorRecord stored_favorite(std::string id, bool folder, std::optional<std::string> parent,
                            ClipKind kind = ClipKind::TextClipItem) {
    FavorRecord record = new_favor_record(kind, std::move(parent));
    // The id is replaced by a known one, so tests can name this record as the parent of another or
    // as the folder of a rule.
    record.id = std::move(id);
    record.is_folder = folder;
    // The name is read from the record because the parameter has already been moved from.
    record.name = record.id;
    return record;
}

FavorMenuConfigItem menu_rule(std::string procs, std::string url, std::string expression,
                              std::string title = "") {
    FavorMenuConfigItem item;
    item.proc_names = std::move(procs);
    item.url_pattern = std::move(url);
    item.match_expression = std::move(expression);
    item.title_pattern = std::move(title);
    // Each rule leads to the folder that the fixture stores, so a rule missing from a result was
    // turned down for its process, title, address or condition and not for its folder.
    item.favorite_id1 = "folder";
    return item;
}

// Builds a host whose sources all have something to give: two windows, settings, a store with
// favorites and closed folders, an open folder window, a path on the clipboard and a connected
// launcher. A test then changes or removes a single source and gathers again, so a difference in
// the context comes from that change. The launcher fake writes down its calls, which lets tests
// check that a source was not asked as well as what it returned. Each test gets a fixture of its
// own, with a fresh store and empty records.
class MenuContextGathering : public ::testing::Test {
protected:
    MenuContextGathering() {
        host = assemble_host_core(HostState{}, 0);
        host.layout = std::make_shared<const DataLayout>(make_data_layout(folder.path() / "root"));
        host.platform = desktop.platform();
        host.process_mode = std::make_shared<ProcessMode>(nullptr);
        // The host works with these fakes from here on; their handlers are set further down and
        // replaced again by some tests.
        fakes.install(host);
        // The root folder has to exist before the store is opened: SQLite creates a missing
        // database file but not the folders above it.
        std::filesystem::create_directories(host.layout->root);
        auto opened = open_store_connection(host.layout->database);
        if (!opened) {
            // An ASSERT macro returns from the function it stands in, which a constructor does not
            // allow, so the failure is reported this way.
            ADD_FAILURE() << display_core_error(opened.error());
        } else {
            // The opened connection is moved into the guarded store, which owns it from here on;
            // later access goes through lock().
            host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        }

        // The process ids 41 and 42 tie the windows below to these names. A window's identity
        // takes its process name from here, and rules are matched against that name.
        desktop.processes().add_process({41, "notepad"}, "/usr/bin/notepad");
        desktop.processes().add_process({42, "chrome"}, "/opt/google/chrome");
        desktop.add_window({.handle = kEditor,
                            .rect = {0, 0, 800, 600},
                            .process_id = 41,
                            .class_name = "Notepad",
                            .title = "notes.txt"});
        desktop.add_window({.handle = kBrowser,
                            .rect = {0, 0, 800, 600},
                            .process_id = 42,
                            .class_name = "Chrome_WidgetWin_1",
                            .title = "Docs"});

        {
            // The block keeps the state locked just while it is filled and releases it before the
            // store and the launcher are set up. Values such as the font size 17 differ from the
            // default of 12, so a setting that is not copied shows up.
            auto state = host.state->lock();
            state->file_menu_paths.lines = {"/srv", "# note"};
            state->file_menu_paths.opened_folders = {"/saved"};
            state->text_actions = {Json{{"Type", "Send"}, {"Title", "t"}}};
            state->global_config.menu.menu_font_size = 17;
            state->global_config.user.re_open_menu_limit = 2;
            state->global_config.favor.user_icon.link = "fa:Light_Link";
            state->global_config.favor_menu.config_items = {menu_rule("", "", "$=")};
            state->overlay_window = kOverlay;
        }
        store_favorites({stored_favorite("folder", true, std::nullopt),
                         stored_favorite("item", false, "folder")});
        // The number is the sort key, highest first. With "/open" shown in a window and a limit of
        // 2, the closed folders are "/a" (20) and "/b" (10); "/c" (5) is over the limit.
        run_sql(
            "INSERT INTO explorer_record VALUES ('/open', 30);"
            "INSERT INTO explorer_record VALUES ('/a', 20);"
            "INSERT INTO explorer_record VALUES ('/b', 10);"
            "INSERT INTO explorer_record VALUES ('/c', 5);");
        fakes.explorer_windows->on_list_explorer_windows =
            []() -> Expected<std::vector<ExplorerWindowEntry>, std::string> {
            return std::vector<ExplorerWindowEntry>{{"/open", "open", 0x700}};
        };
        // The path stands in quotes and a second line follows it. Tests expect the bare path, so
        // the quotes and the later line have to be removed on the way.
        desktop.clipboard().copy_from(
            77, {{"CF_UNICODETEXT", wide_text("\"" + folder.path().string() + "\"\r\nmore")}});
        connect_launcher();
    }

    void store_favorites(const std::vector<FavorRecord>& records) {
        for (const FavorRecord& record : records) {
            // The guard from lock() lasts until the end of the statement, so the store is held for
            // one insert at a time and is free again before anything is gathered.
            auto inserted = insert_favor_item_row(*host.store->lock(), record, -1);
            ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
        }
    }

    void run_sql(const std::string& sql) {
        char* message = nullptr;
        // The temporary guard keeps the store locked until sqlite3_exec has returned, so the raw
        // handle is not used outside the lock.
        const int rc =
            sqlite3_exec(host.store->lock()->handle(), sql.c_str(), nullptr, nullptr, &message);
        EXPECT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "");
        // SQLite allocates the message and leaves freeing it to the caller. After a success the
        // pointer is null, which sqlite3_free accepts.
        sqlite3_free(message);
    }

    // A connected launcher: the bookmark tree, the current tab and the expressions it is asked.
    void connect_launcher() {
        fakes.launcher_sessions->on_pick_launcher_session = []() -> std::optional<std::string> {
            return "pipe";
        };
        // The handler reads answers and tab_reply at the time of each call, so a test can change
        // them after the fixture is built.
        fakes.launcher_sessions->on_call_launcher_method =
            [this](std::string_view, std::string_view method, const Json& payload,
                   std::chrono::milliseconds) -> Expected<Json, std::string> {
            const std::lock_guard lock(mutex);
            // The method is recorded before it is answered, so calls that end in an error are
            // counted too.
            calls.emplace_back(method);
            if (method == kBookmarksTreeMethod) {
                return Json(R"([{"id":"r","children":[{"id":"1","name":"a","url":"https://a"}]}])");
            }
            if (method == kCurrentBrowserTabMethod) {
                return tab_reply;
            }
            if (method == kLauncherEvaluateExpressionMethod) {
                const std::string expression = payload.at("Expression").get<std::string>();
                expressions.push_back(expression);
                // The variables arrive as JSON text inside the payload. Text that does not parse
                // is stored as a null value, which keeps this list as long as the list of
                // expressions.
                variables.push_back(parse_json(payload.at("ParametersJson").get<std::string>(),
                                               DuplicateKeys::KeepLast)
                                        .value_or(Json()));
                // An answer is itself a string with JSON text in it, such as "true". An expression
                // without an entry gets an error, as from a launcher that cannot evaluate it.
                const auto answer = answers.find(expression);
                if (answer == answers.end()) {
                    return std::unexpected(std::string("unknown expression"));
                }
                return Json(answer->second);
            }
            return std::unexpected(std::string("unexpected method"));
        };
    }

    std::size_t calls_of(std::string_view method) {
        // The handler appends to the list under the same mutex, so the count is taken from a list
        // that is not changing.
        const std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::ranges::count(calls, method));
    }

    MenuBuildContext gather(std::string_view category, std::string_view extra = "") {
        // The null argument means that no test for a bookmarks favorite is given. No windows are
        // named on this path either, so the window fields of the result stay 0.
        return gather_menu_build_context(host, category, extra, nullptr);
    }

    // The order of these members matters. The HOME override reads the folder's path while it is
    // built, so the folder comes first; members are destroyed in reverse, so the host goes before
    // the fakes, the desktop and the folder its layout points into.
    test::TempFolder folder;
    test::ScopedEnv home{"HOME", folder.path().string()};  // no browser's own bookmarks there
    platform::SimDesktop desktop;
    test::FakeServices fakes;
    HostCore host;

    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::string> expressions;
    std::vector<Json> variables;
    std::map<std::string, std::string> answers;
    // The spaces around the address are deliberate: the gathered address is expected without them.
    Json tab_reply = Json{{"url", " https://docs.example.com/page "}, {"title", "Docs"}};
};

TEST_F(MenuContextGathering, WhatEachCategoryGathers) {
    {
        auto state = host.state->lock();
        // With this setting on, "super" and "favor" load the bookmark tree without needing a
        // bookmarks favorite, so the table can expect it for both.
        state->global_config.menu.show_book_marks_menu = true;
    }
    struct Case {
        std::string category;
        bool favorites;
        bool folders;
        bool clipboard;
        bool bookmarks;
    };
    // " FILE " shows that a category is trimmed and its case ignored before it is looked up.
    // Without that it would count as unknown, be treated as "super" and gather favorites too.
    const std::vector<Case> cases = {
        {"super", true, true, true, true},        {"favor", true, true, true, true},
        {"favorites", true, true, true, true},  // an unknown name is "super"
        {" FILE ", false, true, true, false},     {"reopen", false, true, false, false},
        {"bookmarks", false, false, false, true}, {"text", false, false, false, false},
        {"window", false, false, false, false},   {"clipboard", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        // The recorded calls add up over the loop, so each case compares the count before and
        // after its own gathering.
        const std::size_t bookmark_calls = calls_of(kBookmarksTreeMethod);
        const MenuBuildContext context = gather(c.category, "x;y");

        // The settings copies, whatever the category.
        EXPECT_EQ(context.custom_path_lines, (std::vector<std::string>{"/srv", "# note"}));
        EXPECT_EQ(context.saved_opened_folders, (std::vector<std::string>{"/saved"}));
        // The extra text "x;y" is split at the semicolon into two paths.
        EXPECT_EQ(context.extra_paths, (std::vector<std::string>{"x", "y"}));
        EXPECT_EQ(context.text_actions.size(), 1u);
        EXPECT_EQ(context.menu.menu_font_size, 17);
        EXPECT_EQ(context.favorite_icons.link, "fa:Light_Link");
        EXPECT_EQ(context.favor_menu.config_items.size(), 1u);
        EXPECT_EQ(context.window_to_leave_out, kOverlay);
        EXPECT_EQ(context.source_window, 0u);
        EXPECT_EQ(context.target_window, 0u);
        EXPECT_FALSE(context.target_identity);

        EXPECT_EQ(context.favorites.size(), c.favorites ? 2u : 0u);
        // Just the presence is compared. An unset value says that the folders were not gathered,
        // which is different from a list that was gathered and is empty.
        EXPECT_EQ(static_cast<bool>(context.explorer_folders), c.folders);
        EXPECT_EQ(context.recently_closed_folders,
                  (c.folders ? std::vector<std::string>{"/a", "/b"} : std::vector<std::string>{}));
        EXPECT_EQ(context.clipboard_path,
                  (c.clipboard ? std::optional<std::string>(folder.path().string())
                               : std::optional<std::string>()));
        EXPECT_EQ(static_cast<bool>(context.bookmark_tree), c.bookmarks);
        EXPECT_EQ(calls_of(kBookmarksTreeMethod) - bookmark_calls, c.bookmarks ? 1u : 0u);
    }
}

// The record every session starts from: the default settings, everything else empty, absent
// or 0, and each call a record of its own.
TEST(MenuSourceSnapshotDefault, HoldsTheDefaultsAndSharesNothing) {
    // No host is involved: the snapshot is made from nothing, which is why this test does without
    // the fixture. Two are taken before either is changed.
    MenuBuildContext first = default_menu_source_snapshot();
    const MenuBuildContext second = default_menu_source_snapshot();

    EXPECT_EQ(first.file_menu, default_file_menu_config());
    EXPECT_EQ(first.menu, MenuGlobalSettings{});
    EXPECT_EQ(first.menu.show_menu_location, "NA");
    EXPECT_EQ(first.menu.max_single_load_count, 15);
    EXPECT_EQ(first.menu.menu_font_size, 12.0);
    EXPECT_EQ(first.menu.menu_max_width, 300.0);
    EXPECT_TRUE(first.menu.show_setting_item && first.menu.show_adder_menu_item &&
                first.menu.show_window_menu_item && first.menu.expand_window_menu);
    EXPECT_FALSE(first.menu.show_book_marks_menu || first.menu.grouping ||
                 first.menu.quick_load_submenu);
    EXPECT_TRUE(first.custom_path_lines.empty() && first.custom_paths.empty() &&
                first.saved_opened_folders.empty() && first.extra_paths.empty() &&
                first.favorites.empty() && first.recently_closed_folders.empty() &&
                first.text_actions.empty() && first.favor_menu.config_items.empty());
    // The values are joined with "or", so a single one that is set makes the check fail.
    EXPECT_FALSE(first.explorer_folders || first.target_identity || first.bookmark_tree);
    EXPECT_FALSE(first.clipboard_path || first.target_browser_address);
    EXPECT_FALSE(first.target_is_file_dialog);
    EXPECT_EQ(first.window_to_leave_out + first.source_window + first.target_window, 0u);

    // One setting, one part of the file menu and one list are changed in the first record; the
    // second would show the change if they shared any of these.
    first.menu.show_menu_location = "CenterScreen";
    first.file_menu.files = "/srv";
    first.extra_paths.push_back("x");
    EXPECT_EQ(second.menu.show_menu_location, "NA");
    EXPECT_EQ(second.file_menu, default_file_menu_config());
    EXPECT_TRUE(second.extra_paths.empty());
}

// A category that gathers no sources keeps the defaults in every part it does not fill.
TEST_F(MenuContextGathering, UnfilledPartsKeepTheDefaults) {
    const MenuBuildContext context = gather("text");
    const MenuBuildContext fresh = default_menu_source_snapshot();
    EXPECT_FALSE(context.bookmark_tree);
    EXPECT_FALSE(context.explorer_folders);
    EXPECT_FALSE(context.clipboard_path);
    EXPECT_TRUE(context.favorites.empty());
    EXPECT_TRUE(context.recently_closed_folders.empty());
    // The parts are compared with a fresh snapshot and not with fixed values, so the test holds
    // when a default changes.
    EXPECT_EQ(context.custom_paths, fresh.custom_paths);
    EXPECT_EQ(context.target_browser_address, fresh.target_browser_address);
}

TEST_F(MenuContextGathering, OpenFoldersAndTheClosedOnesThatAreNotOpen) {
    const MenuBuildContext context = gather("reopen");
    ASSERT_TRUE(context.explorer_folders);
    // The whole entry is compared, so the folder's name and its window handle have to come through
    // along with the path.
    EXPECT_EQ(*context.explorer_folders,
              (std::vector<ExplorerWindowEntry>{{"/open", "open", 0x700}}));
    // "/open" is left out without counting against the limit of 2.
    EXPECT_EQ(context.recently_closed_folders, (std::vector<std::string>{"/a", "/b"}));
}

TEST_F(MenuContextGathering, FailingSourcesAreLeftOut) {
    fakes.explorer_windows->on_list_explorer_windows = nullptr;   // not available
    fakes.launcher_sessions->on_pick_launcher_session = nullptr;  // no launcher
    {
        auto state = host.state->lock();
        state->global_config.menu.show_book_marks_menu = true;
    }
    const MenuBuildContext context = gather("super");
    EXPECT_FALSE(context.explorer_folders);
    // Nothing is known open, so the closed folders are the records alone.
    EXPECT_EQ(context.recently_closed_folders, (std::vector<std::string>{"/open", "/a"}));
    EXPECT_FALSE(context.bookmark_tree);  // neither the launcher nor a browser of HOME has one
    // The favorites are still complete, so one failing source does not stop the others.
    EXPECT_EQ(context.favorites.size(), 2u);
}

TEST_F(MenuContextGathering, NoClipboardPathForBlankTextOrAMissingPath) {
    // The new copy takes the place of the fixture's valid path. "file" is used because it is one
    // of the categories that look at the clipboard.
    desktop.clipboard().copy_from(77, {{"CF_UNICODETEXT", wide_text("   ")}});
    EXPECT_FALSE(gather("file").clipboard_path);
    desktop.clipboard().copy_from(
        77, {{"CF_UNICODETEXT", wide_text((folder.path() / "missing").string())}});
    EXPECT_FALSE(gather("file").clipboard_path);
}

TEST_F(MenuContextGathering, FavoritesLoadTheTreeOnlyWhenABookmarksFavoriteIsThere) {
    // Both reasons to load the tree are absent: the setting is off by default and no favorite is
    // recognized as the bookmarks menu. The launcher is therefore not asked at all.
    EXPECT_FALSE(gather("super").bookmark_tree);
    EXPECT_EQ(calls_of(kBookmarksTreeMethod), 0u);

    FavorRecord action = stored_favorite("bm", false, "folder", ClipKind::ActionClipItem);
    action.body_text = "the bookmarks action";
    store_favorites({action});
    // Which favorite stands for the bookmarks menu is decided by the caller's function, here by
    // comparing the body text that was stored above.
    const BookmarksMenuFavoriteTest is_bookmarks = [](const FavorRecord& favorite) {
        return favorite.body_text == "the bookmarks action";
    };
    const MenuBuildContext context = gather_menu_build_context(host, "favor", "", is_bookmarks);
    ASSERT_TRUE(context.bookmark_tree);
    // The launcher's reply gives its root no name, so this title is set while the tree is
    // gathered.
    EXPECT_EQ(context.bookmark_tree->name, kBookmarkTreeTitle);
    EXPECT_EQ(calls_of(kBookmarksTreeMethod), 1u);
}

TEST_F(MenuContextGathering, StoreReadFailuresGiveEmptyLists) {
    // Without its table the query for closed folders fails inside the store. The favorites are
    // read from another table and still arrive.
    run_sql("DROP TABLE explorer_record;");
    const MenuBuildContext context = gather("super");
    EXPECT_TRUE(context.recently_closed_folders.empty());
    EXPECT_EQ(context.favorites.size(), 2u);
}

TEST_F(MenuContextGathering, RequestContextCarriesTheWindowsAndPreparesTheRules) {
    {
        auto state = host.state->lock();
        // The first two rules fit the browser window and share one condition, so they should cost
        // a single question. The others cover a title that does not fit, a false answer, an
        // unusable answer and another process.
        state->global_config.favor_menu.config_items = {
            menu_rule("chrome", "docs.example", "$=check()"),
            menu_rule("chrome", "", "$=check()"),
            menu_rule("chrome", "", "$=check()", "^NotThisTitle$"),  // does not fit: never asked
            menu_rule("chrome", "", "$=no()"),
            menu_rule("chrome", "", "$=broken()"),
            menu_rule("notepad", "", "$=other()"),  // another process: never asked
        };
    }
    // "not json" is a successful reply whose text cannot be read as true or false, so that
    // condition stays undecided. "$=other()" has no entry because it must not be asked.
    answers = {{"$=check()", "true"}, {"$=no()", "false"}, {"$=broken()", "not json"}};
    const MenuBuildContext context =
        menu_build_context_for_request(host,
                                       MenuSessionRequest{.kind = "super",
                                                          .source_window = kEditor,
                                                          .target_window = kBrowser,
                                                          .with_browser_tab = true},
                                       nullptr);
    EXPECT_EQ(context.source_window, kEditor);
    EXPECT_EQ(context.target_window, kBrowser);
    ASSERT_TRUE(context.target_identity);
    // The identity belongs to the target window and not to the source window, so the rules are
    // matched against chrome although the request came from the editor.
    EXPECT_EQ(*context.target_identity,
              (WindowIdentity{"chrome", "Chrome_WidgetWin_1", "Docs", {}}));
    EXPECT_EQ(context.target_browser_address, "https://docs.example.com/page");
    EXPECT_EQ(calls_of(kCurrentBrowserTabMethod), 1u);
    // The questions follow the order of the first fitting rule for each text; a repeated
    // "$=check()" or a "$=other()" would show in this list.
    EXPECT_EQ(expressions, (std::vector<std::string>{"$=check()", "$=no()", "$=broken()"}));
    ASSERT_FALSE(variables.empty());
    EXPECT_EQ(variables[0].dump(),
              R"({"procName":"chrome","className":"Chrome_WidgetWin_1","title":"Docs"})");
    std::vector<std::string> prepared;
    for (const FavorMenuConfigItem& item : context.favor_menu.config_items) {
        prepared.push_back(item.match_expression);
    }
    EXPECT_EQ(prepared, (std::vector<std::string>{"$=true", "$=true", "$=check()", "$=false",
                                                  "$=broken()", "$=other()"}));
    // The prepared rules: the two constant true ones lead to the folder; the false one not; the
    // undecided one passes.
    const auto matched = match_favor_menu_rules(context.favor_menu, target_window_context(context),
                                                context.favorites);
    EXPECT_EQ(matched.size(), 3u);
}

TEST_F(MenuContextGathering, NoAddressCallOutsideABrowserOrWithoutAnUrlRule) {
    {
        auto state = host.state->lock();
        // The rule takes any process and has no condition, so its address text is the single
        // reason to call the launcher.
        state->global_config.favor_menu.config_items = {menu_rule("", "docs", "$=")};
    }
    const MenuBuildContext editor = menu_build_context_for_request(
        host,
        MenuSessionRequest{.kind = "favor", .target_window = kEditor, .with_browser_tab = true},
        nullptr);
    EXPECT_FALSE(editor.target_browser_address);
    EXPECT_EQ(calls_of(kCurrentBrowserTabMethod), 0u);
    // Such a rule never matches a window that is not a browser.
    EXPECT_TRUE(
        match_favor_menu_rules(editor.favor_menu, target_window_context(editor), editor.favorites)
            .empty());

    // A browser without the launcher's tab: no address, and the rule with an URL text passes.
    tab_reply = Json("no tab");
    const MenuBuildContext browser = menu_build_context_for_request(
        host,
        MenuSessionRequest{.kind = "favor", .target_window = kBrowser, .with_browser_tab = true},
        nullptr);
    EXPECT_EQ(calls_of(kCurrentBrowserTabMethod), 1u);
    EXPECT_FALSE(browser.target_browser_address);
    EXPECT_EQ(match_favor_menu_rules(browser.favor_menu, target_window_context(browser),
                                     browser.favorites)
                  .size(),
              1u);

    // Not asked for the tab: no call at all.
    (void)menu_build_context_for_request(
        host, MenuSessionRequest{.kind = "super", .target_window = kBrowser}, nullptr);
    // The count covers the whole test, so a value of 1 means that this last request added no call
    // to the earlier one.
    EXPECT_EQ(calls_of(kCurrentBrowserTabMethod), 1u);
}

// The file dialog layout is for the window the desktop shell takes for a file dialog, and for
// nothing in a headless process.
TEST_F(MenuContextGathering, TheTargetIsAFileDialogWhenTheShellSaysSo) {
    std::vector<std::uint64_t> asked;
    // The fake takes the browser window for a dialog and notes each window it is asked about, so
    // the test can also see when the shell was left out.
    fakes.shell_desktop->on_is_file_dialog_window = [&](std::uint64_t window) {
        asked.push_back(window);
        return window == kBrowser;
    };
    const auto target_is_dialog = [&](std::uint64_t window) {
        return menu_build_context_for_request(
                   host, MenuSessionRequest{.kind = "super", .target_window = window}, nullptr)
            .target_is_file_dialog;
    };
    EXPECT_TRUE(target_is_dialog(kBrowser));
    EXPECT_FALSE(target_is_dialog(kEditor));
    EXPECT_FALSE(target_is_dialog(0));
    // The handle 0 is not in the list: without a target window the answer is false and the shell
    // is not asked.
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{kBrowser, kEditor}));

    host.process_mode->set_headless();
    // The fake would still answer true for this window, so the false comes from the headless mode
    // set just before.
    EXPECT_FALSE(target_is_dialog(kBrowser));
}

// The file verbs offered are the ones the desktop has someone for when the menu opens; a
// headless process, which carries no verb out and answers each as done, offers them all.
TEST_F(MenuContextGathering, TheFileVerbsOfferedAreTheDesktops) {
    // Each use builds a new context, so changes to the fake or to the process mode between two
    // uses show in the next result.
    const auto offers = [&] {
        return menu_build_context_for_request(host, MenuSessionRequest{.kind = "file"}, nullptr)
            .file_verbs;
    };
    EXPECT_EQ(offers(), (FileVerbOffers{.properties = false, .open_with = false}));
    // The two flags map one to one: item properties decide the properties verb and an application
    // chooser decides opening with another program. Setting them differently shows that they are
    // not mixed up.
    fakes.shell_desktop->offered_verbs =
        DesktopFileVerbs{.item_properties = true, .application_chooser = false};
    EXPECT_EQ(offers(), (FileVerbOffers{.properties = true, .open_with = false}));
    // The desktop is put back to offering nothing before the mode changes, so the full offer that
    // follows can come from the headless mode alone.
    fakes.shell_desktop->offered_verbs.reset();
    host.process_mode->set_headless();
    EXPECT_EQ(offers(), FileVerbOffers{});
}

TEST_F(MenuContextGathering, OtherCategoriesLeaveTheRulesAlone) {
    {
        auto state = host.state->lock();
        // This rule would fit the editor window, so its condition stays unasked because of the
        // category and not because the rule was turned down.
        state->global_config.favor_menu.config_items = {menu_rule("", "", "$=check()")};
    }
    const MenuBuildContext context = menu_build_context_for_request(
        host,
        MenuSessionRequest{.kind = "text", .target_window = kEditor, .with_browser_tab = true},
        nullptr);
    EXPECT_EQ(context.favor_menu.config_items[0].match_expression, "$=check()");
    EXPECT_TRUE(expressions.empty());
    // The target window is still identified for this category; just the preparation of the rules
    // is skipped.
    ASSERT_TRUE(context.target_identity);
    EXPECT_EQ(context.target_identity->process_name, "notepad");
}

}  // namespace
}  // namespace qm
