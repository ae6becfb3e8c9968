// The super menu and the context-menu popup read back as drawn, in English and in Chinese: every
// category the overlay opens on (with the program's own menu service building the nodes), the
// folders of each root opened into cascading columns, the nodes' context menus, the window hub
// with the selected window's actions, the empty and failure states, and a live switch of the
// UI language between two openings. Any text outside the UI language fails, naming the state.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/data_layout.h"
#include "core/favorites/service/host_favorites.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/menu/service/host_sessions/host_menu_sessions.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/super_menu_opening.h"
#include "core/menu/service/assembly/super_menu_parts.h"
#include "core/menu/service/super_menu_state.h"
#include "core/model/clip_record.h"
#include "core/model/favor_record.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/favor_table.h"
#include "core/shell/bookmarks/browser_bookmarks.h"
#include "core/shell/bookmarks/browser_tabs.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "tests/support/one_language.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "tests/ui/context_menu/context_menu_test_support.h"
#include "ui/app/window_hosts/core_context_menu_host.h"
#include "ui/app/window_hosts/core_super_menu_host.h"
#include "ui/app/window_hosts/core_super_menu_window_host.h"
#include "ui/context_menu/context_menu_card.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/preview/design_tokens.h"
#include "ui/super_menu/menu_records.h"
#include "ui/super_menu/node_rows.h"
#include "ui/super_menu/super_menu_window.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::super_menu_one_language {
namespace {

using test::replace_service;
using test::TempFolder;

// Handles of the simulated desktop's windows. The first two stand for other applications, while
// kOwner is added under the program's own process id and becomes the host's history window.
constexpr WindowHandle kEditor = 0x200;
constexpr WindowHandle kTerminal = 0x210;
constexpr WindowHandle kOwner = 0x300;

// Each test runs its whole body once per entry, with a new language scope for each round.
const UiLanguageCode kLanguages[] = {UiLanguageCode::English, UiLanguageCode::Chinese};

// The test's own texts: window titles and class names on the desktop, folder and file names,
// favorites, text actions, bookmarks and clips.
std::vector<std::string> content() {
    // clang-format off
    return {"notes.txt - Mousepad", "Mousepad", "shell - Terminal", "Terminal", "tour-folder",
            "alpha.txt", "Work", "note-a", "note body", "run-a", "steps-a", "Say hi", "Example",
            "https://example.org", "Reading", "tour-action", "clip one", "clip two"};
    // clang-format on
}

// The content with the names a folder node lists: the entries of the folder its payload names
// (the local disk's folder lists the machine's own root folder).
std::vector<std::string> content_listing(const Json& node) {
    // Starts from the test's own texts, so a caller can pass the result in place of content().
    std::vector<std::string> made = content();
    // A null pointer stands for a node that is no object or has no payload. The condition below
    // tests in order, so "path" is looked up only in an object that contains it.
    const Json* payload = node.is_object() && node.contains("payload") ? &node["payload"] : nullptr;
    if (payload == nullptr || !payload->is_object() || !payload->contains("path") ||
        !(*payload)["path"].is_string()) {
        // A node that names no folder adds nothing to the allowed texts.
        return made;
    }
    // With an error code given, a folder that is missing or cannot be opened yields an empty range
    // instead of an exception. The same holds for a path that names a file, so only the plain
    // content is allowed for it.
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator((*payload)["path"].get<std::string>(), ignored)) {
        // Only the last part of the path is kept, since that is the name a row shows: a path
        // ending in tour-folder/alpha.txt adds "alpha.txt". Subfolders are named but not entered.
        made.push_back(entry.path().filename().string());
    }
    return made;
}

// Used in the failure traces, to tell which round of a test failed.
const char* language_name(UiLanguageCode language) {
    return language == UiLanguageCode::Chinese ? "Chinese" : "English";
}

// The program's super menu over a host on the simulated desktop: the program's own menu
// service builds every node, the overlay window is the program's, opened by the host's show.
class MenuTour {
public:
    // Builds the host step by step and the overlay last, because the overlay takes its operations
    // from the finished host. A service or store put into the host after that point could be
    // missed by the view.
    MenuTour() {
        host = assemble_host_core(HostState{}, 0);
        // All data lies under the temporary folder, so each tour starts with a new, empty store.
        // The root has to exist before the database in it is opened.
        host.layout = std::make_shared<const DataLayout>(make_data_layout(folder.path() / "root"));
        std::filesystem::create_directories(host.layout->root);
        // The program always has its store; the overlay's view keeps the host it was made with.
        if (auto opened = open_store_connection(host.layout->database)) {
            host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        } else {
            // This records a failure but does not stop the constructor: the host then stays
            // without a store, which fill() tests for.
            ADD_FAILURE() << display_core_error(opened.error());
        }
        host.platform = desktop.platform();
        host.process_mode = std::make_shared<ProcessMode>(nullptr);
        // The fakes go in first, and the real menu sessions and favorites are put over them
        // afterwards. In the opposite order the fakes could take their place.
        fakes.install(host);
        replace_service(
            host, &HostServices::menu_sessions,
            std::shared_ptr<const MenuSessions>(std::make_shared<const HostMenuSessions>(
                make_super_menu_parts(desktop.platform(), false))));
        // The service set is copied, changed and then put back as a whole. HostFavorites is handed
        // the new set directly, because host.services still points to the old one when it is made.
        auto services = std::make_shared<HostServices>(*host.services);
        services->favorites = std::make_shared<const HostFavorites>(host, services);
        host.services = services;

        // Both names made here are also in content(). A new file or folder needs its name added
        // there, or the Chinese round would report it as foreign text.
        std::filesystem::create_directories(folder.path() / "tour-folder");
        std::ofstream(folder.path() / "tour-folder" / "alpha.txt") << "a";

        // The titles and class names of the two application windows must match content() letter
        // for letter, since the window hub draws them.
        desktop.add_window({.handle = kEditor,
                            .rect = {0, 0, 800, 600},
                            .process_id = 4242,
                            .class_name = "Mousepad",
                            .title = "notes.txt - Mousepad"});
        desktop.add_window({.handle = kTerminal,
                            .rect = {40, 40, 640, 480},
                            .process_id = 4243,
                            .class_name = "Terminal",
                            .title = "shell - Terminal"});
        desktop.add_window({.handle = kOwner,
                            .rect = {0, 0, 1280, 800},
                            .process_id = platform::SimDesktop::kOwnProcessId});
        // The clipboard hub's query asks which program is in front (the menu's paste target).
        fakes.paste->on_foreground_process_name = [](const HostCore&) {
            // The same name as the editor window's class and the source process of the clips in
            // fill().
            return std::string("Mousepad");
        };
        // The desktop's foreground window and the host's own record of it are set separately, so
        // both calls are needed for them to agree on the editor.
        desktop.set_foreground(kEditor);
        host.foreground->handle_foreground_event(kEditor, true);
        {
            // The inner block ends the lock on the state before the overlay is built from the
            // host.
            auto state = host.state->lock();
            state->history_window = kOwner;
            state->history_window_active = true;
        }
        // Built in place here rather than in the member list, because it needs the complete host.
        // The value() call throws if the design tokens do not load, which ends the test at once.
        overlay.emplace(app, core_super_menu_window_host(host),
                        load_design_tokens(assets::design_tokens_document()).value(),
                        core_super_menu_host_operations(host));
    }

    // Gives the menu something of every kind to show: favorites (a folder, a text,
    // a command, a step list that is no JSON and a launcher action), a custom folder of the
    // file menu, a text action, and a launcher that answers a bookmark tree and no open tabs.
    void fill() {
        // Without a store there is nowhere to insert the records, and the lines below dereference
        // it.
        if (!host.store) {
            ADD_FAILURE() << "no store";
            return;
        }
        const auto favorite = [](std::string id, ClipKind kind, std::optional<std::string> parent,
                                 std::string body) {
            FavorRecord record = new_favor_record(kind, std::move(parent));
            // The id is copied here and moved into the name on the next line, so the order of the
            // two lines matters. Both end up equal, which keeps the drawn name one of the texts in
            // content().
            record.id = id;
            record.name = std::move(id);
            // Only "Work" has this kind, so it is the one folder among the favorites.
            record.is_folder = kind == ClipKind::FavoriteClipItem;
            record.body_text = std::move(body);
            return record;
        };
        // "Work" is inserted before "tour-action", which names it as its parent and is therefore
        // found in the second column rather than the root.
        for (const FavorRecord& record :
             {favorite("Work", ClipKind::FavoriteClipItem, std::nullopt, ""),
              favorite("note-a", ClipKind::TextClipItem, std::nullopt, "note body"),
              favorite("run-a", ClipKind::CmdClipItem, std::nullopt, "echo"),
              favorite("steps-a", ClipKind::StepClipItem, std::nullopt, "{not json"),
              favorite("tour-action", ClipKind::ActionClipItem, std::string("Work"),
                       R"({"Id":"tour-action","Title":"tour-action"})")}) {
            // The lock is a temporary that ends with this statement, so the store is free again
            // before the next record is inserted.
            auto inserted = insert_favor_item_row(*host.store->lock(), record, -1);
            // The streamed message is evaluated only when the expectation fails, so error() is not
            // read from a successful result.
            EXPECT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
        }
        for (const auto& [id, text, order] :
             {std::tuple{"c1", "clip one", 1}, std::tuple{"c2", "clip two", 2}}) {
            ClipRecord record;
            record.id = id;
            record.kind = ClipKind::TextClipItem;
            // The order is added to a fixed base: c1 gets 1714550001 and c2 gets 1714550002. The
            // two clips thus have different times, the same on each run, and c2 is the later one.
            record.create_time = Instant{1714550000 + order, 0};
            record.update_time = record.create_time;
            record.source_process_name = "Mousepad";
            // Gives "hash-c1" and "hash-c2", so the two clips do not count as the same content.
            record.content_hash = std::string("hash-") + id;
            record.title = text;
            record.body_text = text;
            auto inserted = insert_clip_item_row(*host.store->lock(), record, true);
            EXPECT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
        }
        {
            auto state = host.state->lock();
            // Replaces the list of custom folders with a single line, the full path of the folder
            // the constructor made. Its last part is in content().
            state->file_menu_paths.lines = {(folder.path() / "tour-folder").string()};
            state->text_actions = {Json{{"Type", "Send"}, {"Title", "Say hi"}}};
        }
        // An answer with a value means that a launcher session is there. The name itself is not
        // looked at by the fake call below.
        fakes.launcher_sessions->on_pick_launcher_session = []() -> std::optional<std::string> {
            return "pipe";
        };
        // Chooses its answer by the method name alone and ignores the session, the parameters and
        // the timeout.
        fakes.launcher_sessions->on_call_launcher_method =
            [](std::string_view, std::string_view method, const Json&,
               std::chrono::milliseconds) -> Expected<Json, std::string> {
            if (method == kBookmarksTreeMethod) {
                // The pieces are joined into one text: a root "r" with three children, of which
                // "Example" carries a url and the other two carry lists of children.
                return Json(R"([{"id":"r","children":[{"id":"1","name":"Example",)"
                            R"("url":"https://example.org"},{"id":"2","name":"Reading",)"
                            R"("children":[]},{"id":"3","name":"","children":[]}]}])");
            }
            if (method == kAllBrowserTabsMethod) {
                // An empty list is a successful answer, so the menu has to show "no tabs" and not
                // a failed call.
                return Json::array();
            }
            // A method not handled above gets an error as its answer, which the menu has to cope
            // with like a refusal by a real launcher.
            return std::unexpected(std::string("no such method"));
        };
    }

    // The host opens the menu on `category`; the overlay shows it and every load ends.
    void open(std::string_view category) {
        // The host's side of the opening comes first, and the overlay is then told to show. The
        // editor is passed as the window the menu is opened over.
        auto opened = open_super_menu(HostSuperMenuCalls(host), category, "", 0, kEditor);
        // A fatal assertion in a helper leaves only the helper. The calling tour goes on, and its
        // later checks may then fail as well.
        ASSERT_TRUE(opened.has_value()) << opened.error();
        auto shown = overlay->show(false);
        ASSERT_TRUE(shown.has_value()) << shown.error();
        settle();
    }

    // This and view() dereference what they look up, so they may be called only while the overlay
    // has its window. The view is read anew on each call, since loads replace its contents.
    uikit::Window& window() { return *app.window_registry().find(overlay->window()->window_id()); }
    const SuperMenuView& view() { return overlay->window()->root_view(app)->read(app); }

    // Follows the host until no load runs, then draws.
    void settle() {
        // The condition is tested again as foreground work runs, for at most 20 seconds. On a
        // timeout the function returns without drawing.
        ASSERT_TRUE(app.foreground().run_until(
            [this] {
                // Following comes before the test, so that a change in the host can start its
                // loads before they are looked for. Otherwise the wait could end too early.
                overlay->follow();
                const SuperMenuView& v = view();
                // A load counts as ended when its task is gone. The hub's task differs: it may
                // still be held after it has finished, so is_done() is accepted for it too.
                return v.column_tasks.empty() && !v.custom_dirs.custom_dirs_load_task &&
                       !v.clipboard.clipboard_load_task && !v.clipboard.clipboard_preview_task &&
                       (!v.hub.hub_load_task || v.hub.hub_load_task->is_done());
            },
            std::chrono::seconds(20)));
        // Drawing comes after the wait, so that the texts checked next are those of the loaded
        // menu and not of a loading state.
        draw();
    }
    void draw() { window().draw(app); }
    // Keeps a picture of the overlay under <test root>/super-menu-one-language (-144dpi when the
    // binary runs at QT_SCALE_FACTOR=1.5).
    void save(const std::string& name) {
        // The limit lies between the two scales in use: 1.0 gives the plain folder and 1.5 gives
        // the -144dpi one.
        const bool hidpi = window().scale_factor() > 1.25f;
        const auto folder_path =
            std::filesystem::path(test::test_root()) /
            (hidpi ? "super-menu-one-language-144dpi" : "super-menu-one-language");
        std::filesystem::create_directories(folder_path);
        // Past every entry animation, as the user sees the menu once it has settled.
        app.set_clock([] { return std::chrono::steady_clock::now() + std::chrono::seconds(2); });
        // Draws again under the moved clock; the last frame was drawn with the real time and may
        // show an animation half way.
        draw();
        auto saved = window().render_to_image().save_png((folder_path / name).string());
        // Puts the real clock back before the result is checked, so that later steps do not run
        // two seconds ahead.
        app.set_clock(nullptr);
        EXPECT_TRUE(saved.has_value()) << name;
    }

    // Accepts the full id or its last part after a slash. "super-node.1" matches
    // "list/super-node.1" but not "list/super-node.11". The first match wins, and an element that
    // is not there gives an empty result, which the tours use to skip rows.
    std::optional<uikit::InspectedElement> find(const std::string& id) {
        for (const uikit::InspectedElement& element : window().inspect()) {
            if (element.id == id || element.id.ends_with("/" + id))
                return element;
        }
        return std::nullopt;
    }
    // Clicks the middle of an element: an origin of (100, 40) and a size of 200 by 30 give the
    // point (200, 55). The pointer moves there first, as a real one would, and button down and up
    // follow at the same point.
    void press(const std::string& id, uikit::MouseButton button) {
        const auto found = find(id);
        ASSERT_TRUE(found.has_value()) << "no element " << id;
        const uikit::Point at{found->bounds.origin.x + found->bounds.size.width / 2,
                              found->bounds.origin.y + found->bounds.size.height / 2};
        window().dispatch_input(uikit::MouseMoveEvent{at, std::nullopt, {}}, app);
        window().dispatch_input(uikit::MouseDownEvent{button, at, {}, 1, false}, app);
        window().dispatch_input(uikit::MouseUpEvent{button, at, {}, 1}, app);
        // A click may start loads, so the caller gets control back only once they have ended and
        // the result is drawn.
        settle();
    }
    // Moves the pointer to a point 8 units in from the left edge and half way down: an origin of
    // (100, 40) and a height of 30 give (108, 55). Waiting afterwards lets the column of a hovered
    // folder load.
    void hover(const std::string& id) {
        const auto found = find(id);
        ASSERT_TRUE(found.has_value()) << "no element " << id;
        const uikit::Point at{found->bounds.origin.x + 8,
                              found->bounds.origin.y + found->bounds.size.height / 2};
        window().dispatch_input(uikit::MouseMoveEvent{at, std::nullopt, {}}, app);
        settle();
    }

    // The row ids and nodes of a column's nodes that are folders, or of those that are not.
    std::vector<std::pair<std::string, Json>> rows(std::size_t column, bool folders) {
        std::vector<std::pair<std::string, Json>> found;
        // A column that is not open gives an empty list, so the callers' loops simply do not run.
        if (view().columns.size() <= column)
            return found;
        // Works on a copy and returns copies. The callers hover and press while they go through
        // the result, which changes the view's columns.
        const std::vector<Json> items = view().columns[column].items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (menu_node_is_kind(items[i], "Separator"))
                continue;
            // The row number comes from the index in the whole list, separators included. With a
            // folder, a separator and a plain node, the plain node is numbered from index 2, not
            // 1; counting only the kept nodes would name the wrong row.
            if (menu_node_is_kind(items[i], "Folder") == folders)
                found.emplace_back("super-node." + std::to_string(node_row_number(column, i)),
                                   items[i]);
        }
        return found;
    }

    // The order of the members matters, because they are destroyed in reverse: the overlay goes
    // first, then the app and the host, and the temporary folder with the database last.
    TempFolder folder;
    platform::SimDesktop desktop;
    test::FakeServices fakes;
    HostCore host;
    uikit::App app;
    std::optional<SuperMenuOverlayWindow> overlay;
};

// The names passed to open(); they also begin the file names of the pictures.
constexpr std::string_view kCategories[] = {"window",    "file", "favor",
                                            "bookmarks", "text", "clipboard"};

// Opens the menu on every category, each root folder into its column, each root node's
// context menu, and checks what was drawn after each.
void tour_every_category(MenuTour& tour, test::DrawnTexts& drawn, UiLanguageCode language) {
    for (const std::string_view category : kCategories) {
        const std::string where = std::string("super menu, ") + std::string(category);
        tour.open(category);
        drawn.expect_one_language(where + " root", content());
        // The rows are collected once, before the first hover. Opening a folder changes the later
        // columns, while the list being gone through stays as it was.
        for (const auto& [row, node] : tour.rows(0, true)) {
            if (!tour.find(row))
                continue;  // the window hub draws the window list itself
            tour.hover(row);
            drawn.expect_one_language(where + ", folder " + row + " open", content_listing(node));
        }
        // The other root nodes are right-clicked only after all folders have been opened, so
        // columns may still stand beside the context menu.
        for (const auto& [row, node] : tour.rows(0, false)) {
            if (!tour.find(row))
                continue;
            tour.press(row, uikit::MouseButton::Right);
            drawn.expect_one_language(where + ", context menu of " + row, content());
        }
    }
    (void)language;
}

// Opens every folder of the root, and in each the first folders and the context menus of the
// first other rows of the second column, checking what was drawn after each.
void tour_two_columns(MenuTour& tour, test::DrawnTexts& drawn, std::string_view category) {
    const std::string where = std::string("super menu with content, ") + std::string(category);
    // Both languages would write the same file names, so only the English round keeps pictures.
    // The language is the one the calling test has set for the process.
    const bool pictures = !process_ui_is_chinese();
    tour.open(category);
    drawn.expect_one_language(where + " root", content());
    if (pictures)
        tour.save(std::string(category) + "-root.png");
    if (category == "clipboard") {
        // The two clips from fill(). There is no find() guard here, so a missing clip row fails
        // the test instead of being skipped.
        for (const std::string row : {"super-clip.0", "super-clip.1"}) {
            tour.hover(row);
            drawn.expect_one_language(where + ", " + row + " previewed", content());
        }
        if (pictures)
            tour.save("clipboard-preview.png");
    }
    if (category == "file") {
        tour.press("super-custom-dirs-button", uikit::MouseButton::Left);
        drawn.expect_one_language(where + ", custom folders editor", content());
        if (pictures)
            tour.save("file-custom-folders.png");
        tour.press("super-dirs-close", uikit::MouseButton::Left);
        // Drops the texts drawn while the editor closed, so that the next check sees only what is
        // drawn after it.
        drawn.take();
    }
    // Context menus of folders are checked in a pass of their own, before any folder is opened by
    // hovering. Folders whose node does not offer a context menu are left out.
    for (const auto& [row, node] : tour.rows(0, true)) {
        if (!tour.find(row) || !menu_node_flag(node, "hasContextMenu"))
            continue;
        tour.press(row, uikit::MouseButton::Right);
        drawn.expect_one_language(where + ", context menu of folder " + row, content());
        if (pictures)
            tour.save(std::string(category) + "-context-" + row + ".png");
    }
    for (const auto& [row, node] : tour.rows(0, true)) {
        if (!tour.find(row))
            continue;
        tour.hover(row);
        drawn.expect_one_language(where + ", folder " + row + " open", content_listing(node));
        if (pictures)
            tour.save(std::string(category) + "-" + row + ".png");
        // Goes through the second column twice, first its folders and then its other nodes. The
        // rows are read anew for each pass, while the outer folder is open.
        for (const bool folders : {true, false}) {
            // Counted separately for each pass, so up to four folders and four other nodes are
            // visited per outer folder.
            std::size_t visited = 0;
            for (const auto& [inner, inner_node] : tour.rows(1, folders)) {
                // The count goes up before the test, so the fifth row ends the pass. A row that is
                // not drawn ends it as well, unlike in the outer loop, which goes on to the next
                // row.
                if (++visited > 4 || !tour.find(inner))
                    break;
                if (folders)
                    tour.hover(inner);
                else
                    tour.press(inner, uikit::MouseButton::Right);
                // Both columns are on the screen together, so the names in the outer folder and
                // those in the inner one are allowed. The content is in the list twice, which does
                // no harm.
                std::vector<std::string> shown = content_listing(node);
                const std::vector<std::string> inner_listing = content_listing(inner_node);
                shown.insert(shown.end(), inner_listing.begin(), inner_listing.end());
                drawn.expect_one_language(where + ", " + row + " then " + inner, shown);
                // Hovering the outer folder again brings the second column back for the next inner
                // row. The texts of this step were already checked and are dropped.
                tour.hover(row);
                drawn.take();
            }
        }
    }
}

TEST(OneLanguageSuperMenu, EveryCategoryWithContentTwoColumnsDeep) {
    for (const UiLanguageCode language : kLanguages) {
        SCOPED_TRACE(language_name(language));
        // Set before the tour is made and ended after it is destroyed, so that the host, the menu
        // and the overlay live wholly within one language.
        test::ScopedProcessLanguage scoped(language);
        MenuTour tour;
        tour.fill();
        test::DrawnTexts drawn;
        for (const std::string_view category : kCategories) {
            tour_two_columns(tour, drawn, category);
        }
    }
}

// Runs without fill(), so the test adds no favorites, clips, text actions or launcher answers, and
// the texts for missing content come up.
TEST(OneLanguageSuperMenu, EveryCategoryColumnAndContextMenu) {
    for (const UiLanguageCode language : kLanguages) {
        SCOPED_TRACE(language_name(language));
        test::ScopedProcessLanguage scoped(language);
        MenuTour tour;
        test::DrawnTexts drawn;
        tour_every_category(tour, drawn, language);
    }
}

TEST(OneLanguageSuperMenu, TheWindowHubWithoutWindows) {
    for (const UiLanguageCode language : kLanguages) {
        SCOPED_TRACE(language_name(language));
        test::ScopedProcessLanguage scoped(language);
        MenuTour tour;
        // Takes away both application windows before the menu opens. Of the windows added by the
        // constructor only kOwner is left, which belongs to the program itself.
        tour.desktop.remove_window(kEditor);
        tour.desktop.remove_window(kTerminal);
        test::DrawnTexts drawn;
        tour.open("window");
        drawn.expect_one_language("super menu, window hub without windows", content());
    }
}

TEST(OneLanguageSuperMenu, ALiveSwitchGivesNewLabelsOnTheNextOpen) {
    for (const UiLanguageCode first : kLanguages) {
        const UiLanguageCode second =
            first == UiLanguageCode::English ? UiLanguageCode::Chinese : UiLanguageCode::English;
        SCOPED_TRACE(language_name(first));
        test::ScopedProcessLanguage scoped(first);
        MenuTour tour;
        test::DrawnTexts drawn;
        // This opening lets the menu build its labels in the first language. Without it, labels
        // kept from an earlier opening could not show up in the checks below.
        tour.open("file");
        drawn.expect_one_language("super menu, file, before the switch", content());
        // Changes the language under the living host and overlay; nothing is built anew. "file" is
        // then opened a second time along with the other categories.
        store_process_ui_language(second, nullptr);
        for (const std::string_view category : kCategories) {
            tour.open(category);
            drawn.expect_one_language("super menu after the switch, " + std::string(category),
                                      content());
        }
    }
}

// The popup's own texts around a requester's lines: a menu of quick groups, a section caption,
// separators and plain entries (ASCII content) as drawn in either language, the same popup
// after a live switch, and the failure texts a requester shows for a refused open.
class OneLanguageContextMenu : public ::testing::Test {
protected:
    // The route that SetUp gives to the host. Once it is dropped, open() is refused.
    static constexpr std::uint64_t kRoute = 41;

    void SetUp() override {
        // The owner window is neither shown nor focused; it is there to give the popup an owner
        // with a real handle.
        uikit::WindowOptions options;
        options.centered_size = {400, 500};
        options.show = false;
        options.focus = false;
        auto owner = app_.open_window<context_menu_test::OwnerView>(
            options, [](uikit::Window&, uikit::App& a) {
                return a.make<context_menu_test::OwnerView>(
                    [](uikit::Context<context_menu_test::OwnerView>&) {
                        return context_menu_test::OwnerView{};
                    });
            });
        ASSERT_TRUE(owner.has_value());
        owner_ = host_window_handle(*app_.window_registry().find(owner->window_id()));
        // The popup's owner has to be known to the host as its history window, and the route has
        // to be owned, before open() is called.
        host_.host.state->lock()->history_window = owner_;
        host_.own_route(kRoute);
    }

    static std::vector<ContextMenuLine> lines() {
        using Line = ContextMenuLine;
        // The labels must match line_texts(). The second texts, such as "paste-plain", are
        // deliberately not listed there, so one that got drawn would stand out in the Chinese
        // round.
        return {Line::action("Paste", "paste", false, true),
                Line::action("Copy", "copy", false, true),
                Line::action("Drop", "delete", true, true),
                Line::separator(),
                Line::section("Paste as"),
                Line::action("Plain text", "paste-plain", false, true),
                Line::action("As file", "paste-file", false, true),
                Line::separator(),
                Line::action("Show details", "details", false, false),
                Line::action("Remove all", "clear", true, false)};
    }
    static std::vector<std::string> line_texts() {
        // Eight texts for ten lines, since the two separators have none.
        return {"Paste",      "Copy",    "Drop",         "Paste as",
                "Plain text", "As file", "Show details", "Remove all"};
    }

    // Hands back the popup's own result, so that a test can read the text of a refusal. The
    // callback for a chosen entry does nothing, as these tests look only at what is drawn.
    Expected<void, std::string> open() {
        return open_context_menu_popup(
            slot_, core_context_menu_host(host_.host), owner_, kRoute, 600, 400, lines(),
            context_menu_test::token_palette(), false,
            [](std::uint64_t, std::string, uikit::App&) {}, app_);
    }
    void draw() {
        // The slot holds a window only after a successful open(); the next line dereferences it.
        ASSERT_TRUE(slot_.window.has_value());
        app_.window_registry().find(slot_.window->window_id())->draw(app_);
    }

    // Destroyed in reverse order, so the slot goes before the app that its window belongs to, and
    // the host goes last.
    context_menu_test::PopupHost host_;
    uikit::App app_;
    WindowHandle owner_ = 0;
    ContextMenuSlot slot_;
};

TEST_F(OneLanguageContextMenu, AMenuAndItsRefusalsInEitherLanguage) {
    for (const UiLanguageCode language : kLanguages) {
        SCOPED_TRACE(language_name(language));
        test::ScopedProcessLanguage scoped(language);
        test::DrawnTexts drawn;
        ASSERT_TRUE(open().has_value());
        draw();
        drawn.expect_one_language("context-menu popup, menu open", line_texts());
        // Moves the selection by one step, so that the selected look of an entry is drawn and read
        // too.
        step_context_menu_popup(slot_, ContextMenuStep::Down, app_);
        draw();
        drawn.expect_one_language("context-menu popup, an entry selected", line_texts());
        // The slot is shared by both rounds and by the refused open below, so the popup is closed
        // first.
        hide_context_menu_popup(slot_, app_);

        // What a refused open tells its requester, which shows it in its own window.
        host_.drop_route();
        const auto refused = open();
        // Fatal, because error() is read right after it and exists only on a refusal.
        ASSERT_FALSE(refused.has_value());
        for (const std::string& text :
             {refused.error(), context_menu_closed_text(), context_menu_no_monitor_text()}) {
            // Each text is checked alone and with no allowed content, so every word of it has to
            // be in the current language.
            EXPECT_TRUE(
                test::texts_outside_language(std::vector<std::string>{text}, language).empty())
                << text;
        }
        // SetUp runs once per test, not once per language, so the route is given back here;
        // otherwise the second round could not open its menu.
        host_.own_route(kRoute);
    }
}

TEST_F(OneLanguageContextMenu, AShownMenuRedrawnAfterALiveSwitch) {
    for (const UiLanguageCode first : kLanguages) {
        SCOPED_TRACE(language_name(first));
        test::ScopedProcessLanguage scoped(first);
        test::DrawnTexts drawn;
        ASSERT_TRUE(open().has_value());
        draw();
        drawn.expect_one_language("context-menu popup before the switch", line_texts());
        // The switch comes while the popup is open. The draw that follows uses the same popup
        // without a new open(), so texts fixed at opening would still be in the first language.
        store_process_ui_language(
            first == UiLanguageCode::English ? UiLanguageCode::Chinese : UiLanguageCode::English,
            nullptr);
        draw();
        drawn.expect_one_language("context-menu popup after the switch", line_texts());
        // Closes the popup so that the next round opens a new one in its own first language.
        hide_context_menu_popup(slot_, app_);
    }
}

}  // namespace
}  // namespace qm::super_menu_one_language
