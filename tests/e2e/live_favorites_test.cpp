// The favorites page of the real program on a private X server, as a user meets it: Tab turns
// the history window to its favorites, the Add menu's "New favorite folder" asks for a name and
// makes the folder, a click opens a folder whose rows preview a favorite under the pointer,
// "Add text" adds to it,
// Ctrl+F and typing search, Enter pastes the selected favorite into the application the user
// came from (the xterm witness), and the row menu renames and deletes it. Screenshots of each
// state stay under the test root's artefacts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

class LiveFavorites : public test::LiveWindow {
protected:
    // The titles of the page's rows, in display order.
    static std::vector<std::string> titles(const Json& report) {
        std::vector<std::string> out;
        if (!report.contains("favorites") || !report.at("favorites").is_object())
            return out;
        for (const Json& row : report.at("favorites").at("rows"))
            out.push_back(row.value("title", ""));
        return out;
    }
    static const Json& page(const Json& report) { return report.at("favorites"); }
    static bool page_ready(const Json& report) {
        return report.contains("favorites") && report.at("favorites").is_object() &&
               page(report).value("active", false) && !page(report).value("loading", true);
    }
    // The control of the row titled `title`.
    static std::string row_control(const Json& report, std::string_view title) {
        if (!report.contains("favorites") || !page(report).is_object())
            return {};
        for (const Json& row : page(report).at("rows"))
            if (row.value("title", "") == title)
                return row.value("element", "");
        return {};
    }
    static const Json* page_controls(const Json& r) {
        return page_ready(r) ? &page(r).at("controls") : nullptr;
    }
    ::testing::AssertionResult click_control(std::string_view name, int button = 1) {
        return click_part_control(&page_controls, name, button);
    }
    ::testing::AssertionResult click_row(std::string_view title, int button = 1) {
        Json last;
        if (!wait_for_report([&](const Json& r) { return !row_control(r, title).empty(); }, &last))
            return ::testing::AssertionFailure() << "no row " << title << ": " << last.dump();
        return click_control(row_control(last, title), button);
    }
    // Clicks the entry `entry` of the page's open menu.
    ::testing::AssertionResult choose(std::string_view entry) {
        return choose_part_entry(
            [](const Json& r) { return page_ready(r) ? &page(r).at("menu") : nullptr; }, entry);
    }
    // A top-level folder "Work" holding "alpha fav" and "beta fav", made over the API; its id.
    std::string make_work_folder() {
        const std::string work =
            host_->ok("favor.folder.create", {{"title", "Work"}}).at("id").get<std::string>();
        host_->ok("favor.textItems.add",
                  {{"parentId", work}, {"text", "alpha fav\nbeta fav"}, {"lineByLine", true}});
        return work;
    }
    // The hotkey shows the history window; Tab turns it to the favorites page, which then lists
    // `titles`.
    bool open_favorites_page(const std::vector<std::string>& titles, Json& last) {
        press(test::kHistoryHotkey);
        if (!wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
            return false;
        press("Tab");
        return wait_for_titles(titles, &last);
    }
    bool wait_for_titles(const std::vector<std::string>& expected, Json* last) {
        return wait_for_report(
            [&](const Json& r) { return page_ready(r) && titles(r) == expected; }, last);
    }
    bool wait_for_dialog(const Json& kind, Json* last) {
        return wait_for_report(
            [&](const Json& r) { return page_ready(r) && page(r).at("dialog") == kind; }, last);
    }
    // Chooses `entry` of the "+ Add" menu and waits for the dialog `kind` it opens.
    ::testing::AssertionResult open_add_dialog(std::string_view entry, const Json& kind,
                                               Json* last) {
        if (auto clicked = click_control("favorite-add"); !clicked)
            return clicked;
        if (auto chosen = choose(entry); !chosen)
            return chosen;
        if (!wait_for_dialog(kind, last))
            return ::testing::AssertionFailure() << "no " << kind.dump() << " dialog";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(LiveFavorites, TabOpensTheFavoritesWhereFoldersAreMadeSearchedPastedRenamedAndDeleted) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    // Row previews of favorites follow the clip list's preview setting (off by default).
    host_->ok("settings.form.update",
              {{"configId", "clip"}, {"values", {{"ClipListImageHoverPreviewEnabled", true}}}});
    const std::string work = make_work_folder();

    // The hotkey shows the history window; Tab turns it to the favorites page.
    ASSERT_TRUE(open_favorites_page({"Work"}, last)) << last.dump(2);
    screenshot("top-level");

    // The Add menu's "New favorite folder": the dialog asks for a name; Enter makes the folder.
    ASSERT_TRUE(open_add_dialog("new-folder", "newFolder", &last)) << last.dump(2);
    type("Personal");
    screenshot("new-folder");
    press("Return");
    ASSERT_TRUE(wait_for_dialog(nullptr, &last)) << last.dump(2);
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            const auto shown_titles = titles(r);
            return page_ready(r) && shown_titles.size() == 2;
        },
        &last))
        << last.dump(2);
    EXPECT_EQ(last.at("favorites").at("notice"), nullptr) << last.dump(2);

    // A click opens the folder with its two favorites; typing narrows them.
    ASSERT_TRUE(click_row("Work"));
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav"}, &last)) << last.dump(2);
    EXPECT_EQ(page(last).value("openFolder", ""), work);
    screenshot("folder");

    // Resting the pointer on a favorite previews it beside the window; a key takes it down.
    {
        const std::string row = row_control(last, "alpha fav");
        ASSERT_FALSE(row.empty());
        const auto at = middle(page(last).at("controls"), row);
        ASSERT_TRUE(at.has_value()) << last.dump(2);
        // The click that opened the folder left the pointer over this row: it comes onto it
        // from the folders beside the list, as a hand would, and rests a little left of where
        // the click left it. The toolkit merges moves that are queued together and drops a
        // move that ends where the pointer already was, so on a busy machine a return to the
        // very same point reaches the window as no movement at all.
        const auto beside = middle(page(last).at("controls"), "favorite-all");
        ASSERT_TRUE(beside.has_value()) << last.dump(2);
        const long rest_x = at->first - 20;
        ASSERT_TRUE(test::command_succeeds("xdotool mousemove " + std::to_string(beside->first) +
                                           " " + std::to_string(at->second) + " mousemove " +
                                           std::to_string(rest_x) + " " +
                                           std::to_string(at->second)));
        EXPECT_TRUE(test::poll_until([] { return shown_popup() != 0; }));
        screenshot("preview");
    }
    // The Add menu's "Add text", one favorite per line, adds into the folder shown; Ctrl+S saves.
    ASSERT_TRUE(open_add_dialog("add-text", "addText", &last)) << last.dump(2);
    ASSERT_TRUE(click_control("favorite-add-text-lines"));
    type("gamma fav");
    screenshot("add-text");
    press("ctrl+s");
    ASSERT_TRUE(wait_for_dialog(nullptr, &last)) << last.dump(2);
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav", "gamma fav"}, &last)) << last.dump(2);

    press("ctrl+f");  // the window has the focus since the dialog: Ctrl+F goes to the search
    EXPECT_TRUE(test::poll_until([] { return shown_popup() == 0; }));
    type("beta");
    ASSERT_TRUE(wait_for_titles({"beta fav"}, &last)) << last.dump(2);
    screenshot("search");

    // Enter pastes the selected favorite into the xterm the window was opened for.
    press("Return");
    ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last)) << last.dump(2);
    press("Return");  // the pasted text is a line for the xterm's cat only with its end
    EXPECT_TRUE(test::poll_until([&] {
        return test::file_content(folder_ / "typed.txt").find("beta fav") != std::string::npos;
    })) << test::file_content(folder_ / "typed.txt");

    // Shown again the window starts at the history; Tab finds the favorites page with its
    // folder and search as they were.
    press(test::kHistoryHotkey);
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
        << last.dump(2);
    press("Tab");
    ASSERT_TRUE(wait_for_titles({"beta fav"}, &last)) << last.dump(2);

    // The row menu renames it through its dialog, and deletes it.
    ASSERT_TRUE(click_row("beta fav", 3));
    ASSERT_TRUE(choose("rename"));
    ASSERT_TRUE(wait_for_dialog("rename", &last)) << last.dump(2);
    press("ctrl+a");
    type("beta renamed");
    press("Return");
    ASSERT_TRUE(wait_for_dialog(nullptr, &last)) << last.dump(2);
    press("ctrl+f");
    press("ctrl+a");
    type("beta");
    ASSERT_TRUE(wait_for_titles({"beta renamed"}, &last)) << last.dump(2);
    screenshot("renamed");
    const std::string beta = page(last).value("selectedId", "");
    ASSERT_TRUE(click_row("beta renamed", 3));
    ASSERT_TRUE(choose("delete"));
    ASSERT_TRUE(wait_for_titles({}, &last)) << last.dump(2);
    const Json tree = host_->ok("favor.tree.get");
    EXPECT_FALSE(tree.at("items").contains(beta)) << tree.dump();
    EXPECT_EQ(tree.at("items").size(), 4u) << tree.dump();  // two folders, alpha and gamma
    screenshot("deleted");
}

// Inside a folder every entry of the Add menu that makes something puts it into that folder:
// the whole-text "Add text", "New favorite folder" and "Add from clipboard". The store says where
// each went.
TEST_F(LiveFavorites, TheAddMenuInsideAFolderAddsIntoThatFolder) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work = make_work_folder();
    ASSERT_TRUE(open_favorites_page({"Work"}, last)) << last.dump(2);
    ASSERT_TRUE(click_row("Work"));
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav"}, &last)) << last.dump(2);

    // The parent of the one favorite titled `title` in the store ("" at the top level).
    const auto parent_of = [&](std::string_view title) -> std::optional<std::string> {
        const Json tree = host_->ok("favor.tree.get");
        std::optional<std::string> parent;
        for (const auto& [id, item] : tree.at("items").items())
            if (item.value("title", "") == title) {
                EXPECT_FALSE(parent.has_value()) << "two favorites titled " << title;
                parent = item.value("parentId", "");
            }
        return parent;
    };

    // "Add text" with "One per line" left off: the text is one favorite.
    ASSERT_TRUE(open_add_dialog("add-text", "addText", &last)) << last.dump(2);
    type("whole text fav");
    screenshot("add-whole-text");
    press("ctrl+s");
    ASSERT_TRUE(wait_for_dialog(nullptr, &last)) << last.dump(2);
    EXPECT_TRUE(test::poll_until([&] { return parent_of("whole text fav").has_value(); }));
    EXPECT_EQ(parent_of("whole text fav"), work);
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav", "whole text fav"}, &last))
        << last.dump(2);

    ASSERT_TRUE(open_add_dialog("new-folder", "newFolder", &last)) << last.dump(2);
    type("Inner");
    press("Return");
    ASSERT_TRUE(wait_for_dialog(nullptr, &last)) << last.dump(2);
    EXPECT_TRUE(test::poll_until([&] { return parent_of("Inner").has_value(); }));
    EXPECT_EQ(parent_of("Inner"), work);

    copy_text("clipboard fav");
    ASSERT_TRUE(wait_for_first_item("clipboard fav"));
    ASSERT_TRUE(click_control("favorite-add"));
    ASSERT_TRUE(choose("add-clipboard"));
    EXPECT_TRUE(test::poll_until([&] { return parent_of("clipboard fav").has_value(); }));
    EXPECT_EQ(parent_of("clipboard fav"), work);
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) {
            const auto t = titles(r);
            return page_ready(r) && std::ranges::find(t, "clipboard fav") != t.end() &&
                   std::ranges::find(t, "Inner") != t.end();
        },
        &last))
        << last.dump(2);
    screenshot("added-into-folder");
}

// Each key reaches the page or the application in front, never neither and never both: the
// xterm's file holds at the end exactly what was pasted into it and what was typed for it.
TEST_F(LiveFavorites, KeysReachThePageOrTheApplicationInEachState) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work = make_work_folder();
    ASSERT_TRUE(open_favorites_page({"Work"}, last)) << last.dump(2);

    // The list without the focus: typed text and Backspace go to its search.
    type("zq");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return page_ready(r) && page(r).value("search", "") == "zq"; }, &last))
        << last.dump(2);
    press("BackSpace BackSpace");
    ASSERT_TRUE(wait_for_titles({"Work"}, &last)) << last.dump(2);
    // Space is a space in a search that holds text.
    type("be ta");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return page_ready(r) && page(r).value("search", "") == "be ta"; },
        &last))
        << last.dump(2);
    // Ctrl+A selects it, and the next key typed replaces it.
    press("ctrl+a");
    type("q");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return page_ready(r) && page(r).value("search", "") == "q"; }, &last))
        << last.dump(2);
    press("BackSpace");
    ASSERT_TRUE(wait_for_titles({"Work"}, &last)) << last.dump(2);
    // Delete on the selected folder with favorites inside asks; Escape closes only the dialog.
    press("Delete");
    ASSERT_TRUE(wait_for_dialog("delete", &last)) << last.dump(2);
    screenshot("keys-delete-dialog");
    press("Escape");
    ASSERT_TRUE(wait_for_dialog(nullptr, &last)) << last.dump(2);
    EXPECT_TRUE(shown(last));

    // The new-folder dialog: typed text and Delete stay in its field, Escape closes it, Enter
    // saves it.
    ASSERT_TRUE(open_add_dialog("new-folder", "newFolder", &last)) << last.dump(2);
    type("Keys");
    press("Home Delete");
    press("Escape");
    ASSERT_TRUE(wait_for_dialog(nullptr, &last)) << last.dump(2);
    EXPECT_TRUE(shown(last));
    ASSERT_TRUE(open_add_dialog("new-folder", "newFolder", &last)) << last.dump(2);
    type("Keys");
    press("Home Delete Return");
    ASSERT_TRUE(wait_for_dialog(nullptr, &last)) << last.dump(2);
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            const auto t = titles(r);
            return page_ready(r) && std::ranges::find(t, "eys") != t.end();
        },
        &last))
        << last.dump(2);

    // The row menu: Escape closes only the menu.
    ASSERT_TRUE(click_row("Work", 3));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return page_ready(r) && page(r).at("menu").value("shown", false); },
        &last))
        << last.dump(2);
    screenshot("keys-menu");
    press("Escape");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return page_ready(r) && !page(r).at("menu").value("shown", true); },
        &last))
        << last.dump(2);
    EXPECT_TRUE(shown(last));

    // The search field: typing narrows, Delete edits the text, Enter pastes into the xterm.
    ASSERT_TRUE(click_row("Work"));
    ASSERT_TRUE(wait_for_titles({"alpha fav", "beta fav"}, &last)) << last.dump(2);
    // The text comes right behind Ctrl+F, as a quick hand types it: before the window has
    // drawn the field focused.
    EXPECT_TRUE(test::command_succeeds("xdotool key --delay 1 ctrl+f a l p x"));
    press("BackSpace");
    press("Left Delete");  // "al": Delete takes the "p" after the caret
    ASSERT_TRUE(wait_for_titles({"alpha fav"}, &last)) << last.dump(2);
    screenshot("keys-search");
    press("Return");
    ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last)) << last.dump(2);

    // Hidden, the keys are the xterm's.
    type("end");
    press("Return");
    EXPECT_TRUE(test::poll_until([&] {
        return test::file_content(folder_ / "typed.txt") == "alpha favend\n";
    })) << test::file_content(folder_ / "typed.txt");
}

TEST_F(LiveFavorites, TheFooterSwitchesLayoutsAndThePageRemembersThem) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string work =
        host_->ok("favor.folder.create", {{"title", "Work"}}).at("id").get<std::string>();
    host_->ok("favor.folder.create", {{"title", "Deep"}, {"parentId", work}});
    host_->ok("favor.textItems.add",
              {{"parentId", work}, {"text", "alpha fav\nbeta fav"}, {"lineByLine", true}});
    ASSERT_TRUE(open_favorites_page({"Work"}, last)) << last.dump(2);
    EXPECT_EQ(page(last).at("layout"), 0);  // the folders beside a list
    screenshot("layout-sidebar-list");

    // The list/tree button: the folders beside a tree.
    ASSERT_TRUE(click_control("favorite-layout"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return page_ready(r) && page(r).at("layout") == 2; }, &last))
        << last.dump(2);
    screenshot("layout-sidebar-tree");
    // The sidebar button: the tree alone; Right opens the selected folder, Down moves into it.
    ASSERT_TRUE(click_control("favorite-sidebar-toggle"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return page_ready(r) && page(r).at("layout") == 1; }, &last))
        << last.dump(2);
    // A click on a folder row of the tree opens it; Left closes it again and Right reopens it.
    ASSERT_TRUE(click_row("Work"));
    ASSERT_TRUE(wait_for_titles({"Work", "Deep", "alpha fav", "beta fav"}, &last)) << last.dump(2);
    screenshot("layout-tree-open");
    press("Left");
    ASSERT_TRUE(wait_for_titles({"Work"}, &last)) << last.dump(2);
    press("Right");
    ASSERT_TRUE(wait_for_titles({"Work", "Deep", "alpha fav", "beta fav"}, &last)) << last.dump(2);

    // The list settings open above the footer; a press outside closes them.
    ASSERT_TRUE(click_control("favorite-list-settings"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return page_ready(r) && page(r).at("controls").contains("favorite-display-panel");
        },
        &last))
        << last.dump(2);
    screenshot("list-settings");
    ASSERT_TRUE(click_control("favorite-list-scroll-region"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return page_ready(r) && !page(r).at("controls").contains("favorite-display-panel");
        },
        &last))
        << last.dump(2);

    // The layout is kept in the page's state file.
    EXPECT_TRUE(test::poll_until([&] {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_ / "data"))
            if (entry.path().filename() == "stow-lark-favorites-view-state.json") {
                const Json state = Json::parse(test::file_content(entry.path()), nullptr, false);
                return state.is_object() && state.value("layout", "") == "tree";
            }
        return false;
    }));
    press("Escape");
    ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last)) << last.dump(2);
}

// The visible zenity dialog's X window (0 while none is mapped).
std::uint64_t shown_zenity() {
    return std::strtoull(
        test::output_of("xdotool search --onlyvisible --class zenity 2>/dev/null | tail -1")
            .c_str(),
        nullptr, 10);
}

TEST_F(LiveFavorites, AddFilesWithoutAFileDialogSaysWhatToInstall) {
    // No portal answers on the test's session bus, and neither zenity nor kdialog is on the
    // program's PATH.
    std::filesystem::create_directories(folder_ / "empty-bin");
    program_env_["PATH"] = (folder_ / "empty-bin").string();
    Json last;
    ASSERT_TRUE(start_in_background(last));
    make_work_folder();
    ASSERT_TRUE(open_favorites_page({"Work"}, last)) << last.dump(2);
    ASSERT_TRUE(click_control("favorite-add"));
    ASSERT_TRUE(choose("add-files"));
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) {
            return page_ready(r) && r.at("favorites").at("notice").is_string() &&
                   r.at("favorites")
                       .at("notice")
                       .get<std::string>()
                       .starts_with("No file dialog is available. Install zenity or kdialog");
        },
        &last))
        << last.dump(2);
    screenshot("no-file-dialog");
    EXPECT_EQ(titles(last), (std::vector<std::string>{"Work"}));
}

TEST_F(LiveFavorites, AddFilesOpensItsDialogTitledInTheUiLanguage) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    make_work_folder();
    ASSERT_TRUE(open_favorites_page({"Work"}, last)) << last.dump(2);
    ASSERT_TRUE(click_control("favorite-add"));
    ASSERT_TRUE(choose("add-files"));

    std::uint64_t dialog = 0;
    ASSERT_TRUE(
        test::poll_until([&] { return (dialog = shown_zenity()) != 0; }, test::kDialogPatience))
        << "no file dialog: " << host_->process().err();
    // zenity names its dialog once it is mapped.
    std::string title;
    EXPECT_TRUE(test::poll_until(
        [&] {
            title =
                test::output_of("xdotool getwindowname " + std::to_string(dialog) + " 2>/dev/null");
            return title.starts_with("Select files");
        },
        test::kDialogPatience))
        << title;
    screenshot("file-dialog");

    // Cancelled: nothing is added, and nothing is said.
    ASSERT_TRUE(test::press_in_dialog(dialog, "Escape", [] { return shown_zenity() == 0; }));
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) { return page_ready(r) && r.at("favorites").at("notice").is_null(); },
        &last))
        << last.dump(2);
    EXPECT_EQ(titles(last), (std::vector<std::string>{"Work"}));
}

}  // namespace
}  // namespace qm
