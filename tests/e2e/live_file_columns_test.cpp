// The file menu's columns of the real program on a private X server, read from the window
// report as a user reads them: every folder lists its folders first and then its files, each
// group in name order with numbers compared as numbers and letter case folded (the root folder
// and /usr/bin included); an empty folder is still a folder; a column opened from a column
// opened from the first never covers the first; a folder that is both open in the file manager
// and a custom line shows once, marked open; a "---" custom line is a separator. Screenshots at
// 96 and 144 dpi stay under the test root's artefacts. Custom lines of one name in two folders
// and one whose folder is open in a real Thunar window read apart in both languages. A folder
// clicked in a column while another program's open dialog is in front sends the dialog to that
// folder; no file manager opens it; so does one clicked while a dialog that handles each key
// well after it came is in front. A file's verbs show each its own icon, and deleting it shows
// in red.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "platform/linux/desktop_file_manager.h"
#include "tests/e2e/live_super_menu_fixture.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/screen_geometry.h"
#include "tests/e2e/thunar_window.h"

namespace qm {
namespace {

using test::poll_until;

// Whether `a` comes before `b` as a reader orders names: digit runs by their value, all else
// by its letter case folded.
bool reads_before(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])) != 0)
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])) != 0)
                ++ej;
            std::string na = a.substr(i, ei - i);
            std::string nb = b.substr(j, ej - j);
            na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
            nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

class LiveFileColumns : public test::LiveSuperMenuWindow {
protected:
    // The menu's part of a report once the file menu shows `columns` columns whose last one
    // has finished loading.
    static const Json* file_columns(const Json& r, std::size_t columns) {
        if (!r.contains("superMenu"))
            return nullptr;
        const Json& menu = r.at("superMenu");
        if (!menu.contains("session") || !menu.at("session").is_string() ||
            menu.value("category", "") != "file")
            return nullptr;
        const Json& shown = menu.at("columns");
        if (shown.size() != columns || shown.back().value("loading", true) ||
            shown.back().at("rows").empty())
            return nullptr;
        return &menu;
    }

    // Waits for `columns` columns; the menu's part of the last report.
    Json wait_for_columns(std::size_t columns) {
        Json last;
        EXPECT_TRUE(wait_for_report(
            [&](const Json& r) { return file_columns(r, columns) != nullptr; }, &last))
            << "no " << columns << " file columns: "
            << (last.contains("superMenu") ? last.at("superMenu").dump(1) : program_state());
        return last.contains("superMenu") ? last.at("superMenu") : Json::object();
    }

    // Rests the pointer on the row of column `column` whose description is `description`,
    // which opens its folder beside it; the menu once the next column shows.
    Json open_row(const Json& menu, std::size_t column, std::string_view description) {
        const Json& place = menu.at("columns").at(column);
        const Json* found = nullptr;
        for (const Json& row : place.at("rows")) {
            if (row.value("description", "") == description)
                found = &row;
        }
        EXPECT_NE(found, nullptr) << description << " not in " << place.dump(1);
        if (found == nullptr)
            return menu;
        const std::uint64_t overlay = shown_overlay();
        const double scale =
            geometry_value(overlay, "WIDTH") / std::max(menu.value("width", 1.0), 1.0);
        const long x = geometry_value(overlay, "X") +
                       std::lround((place.value("x", 0.0) + place.value("width", 0.0) / 3) * scale);
        const long y =
            geometry_value(overlay, "Y") +
            std::lround((found->value("y", 0.0) + found->value("height", 0.0) / 2) * scale);
        EXPECT_TRUE(move_to({x - 3, y}));
        EXPECT_TRUE(move_to({x, y}));
        return wait_for_columns(column + 2);
    }

    // Titles of a column's rows that open a folder and of those that do not, in order; and
    // whether every folder comes before every file.
    struct Groups {
        std::vector<std::string> folders;
        std::vector<std::string> files;
        bool folders_first = true;
    };
    static Groups groups(const Json& column) {
        Groups g;
        for (const Json& row : column.at("rows")) {
            if (row.value("kind", "") == "Separator")
                continue;
            if (row.value("opens", false)) {
                g.folders_first = g.folders_first && g.files.empty();
                g.folders.push_back(row.value("title", ""));
            } else {
                g.files.push_back(row.value("title", ""));
            }
        }
        return g;
    }
    static void expect_read_order(const std::vector<std::string>& names, std::string_view what) {
        for (std::size_t i = 1; i < names.size(); ++i) {
            EXPECT_FALSE(reads_before(names[i], names[i - 1]))
                << what << ": " << names[i - 1] << " before " << names[i];
        }
    }

    // A column's rows, one line each, for failure messages.
    static std::string rows_text(const Json& menu, std::size_t column) {
        std::string text;
        if (!menu.contains("columns") || menu.at("columns").size() <= column)
            return "no column";
        for (const Json& row : menu.at("columns").at(column).at("rows")) {
            text += row.value("kind", "") + " \"" + row.value("title", "") + "\" " +
                    row.value("description", "") + "\n";
        }
        return text;
    }

    // The grey levels (0 black, 255 white) of a one pixel wide strip of a screenshot, `x`, `y`
    // and `height` in screen pixels, top to bottom.
    static std::vector<int> grey_strip(const std::filesystem::path& png, long x, long y,
                                       long height) {
        const std::string text =
            test::output_of("convert '" + png.string() + "' -crop 1x" + std::to_string(height) +
                            "+" + std::to_string(x) + "+" + std::to_string(y) +
                            " +repage -colorspace Gray -depth 8 txt:- | sed -n 's/^[0-9]*,[0-9]*: "
                            "(\\([0-9]*\\).*/\\1/p'");
        std::vector<int> levels;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
            if (!line.empty())
                levels.push_back(std::atoi(line.c_str()));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return levels;
    }

    // Where a point of the overlay (window logical pixels) is on the screen.
    static std::pair<long, long> on_screen(const Json& menu, double x, double y) {
        const std::uint64_t overlay = shown_overlay();
        const double scale =
            geometry_value(overlay, "WIDTH") / std::max(menu.value("width", 1.0), 1.0);
        return {geometry_value(overlay, "X") + std::lround(x * scale),
                geometry_value(overlay, "Y") + std::lround(y * scale)};
    }

    // The middle of the row of column `column` whose description is `description`, on the
    // screen; the left third of the row, where its title is.
    static std::pair<long, long> row_point(const Json& menu, std::size_t column,
                                           std::string_view description) {
        const Json& place = menu.at("columns").at(column);
        for (const Json& row : place.at("rows")) {
            if (row.value("description", "") == description) {
                return on_screen(menu, place.value("x", 0.0) + place.value("width", 0.0) / 3,
                                 row.value("y", 0.0) + row.value("height", 0.0) / 2);
            }
        }
        ADD_FAILURE() << description << " not in " << place.dump(1);
        return {0, 0};
    }

    void check_columns_at(int dpi);
    // Custom lines of one name and a custom line open in Thunar, at `dpi` in both languages.
    void custom_lines_told_apart(int dpi);
    // With another program's GTK open dialog in front (every key press handled `key_delay_ms`
    // late), a folder clicked in a column sends the dialog there and no file manager opens it.
    void click_folder_over_dialog(int key_delay_ms);
};

void LiveFileColumns::check_columns_at(int dpi) {
    keep_desktop_resources();
    set_dpi(dpi);
    const std::filesystem::path home = folder_ / "home";
    const std::filesystem::path tree = home / "Tree";
    for (const char* sub : {"alpha/inner/deep", "Beta", "folder10", "folder9"}) {
        std::filesystem::create_directories(tree / sub);
    }
    for (const char* file : {"file10.txt", "file2.txt", "File1.txt", "a-note.txt", "Zed.txt",
                             "alpha/inner/deep/leaf.txt", "alpha/inner/b.txt", "alpha/c.txt"}) {
        test::write_test_file(tree / file, "x");
    }
    std::filesystem::create_directory_symlink(tree / "alpha", tree / "link-to-alpha");
    const std::filesystem::path pictures = home / "Pictures";
    std::filesystem::create_directories(pictures);
    test::write_test_file(pictures / "p.png", "x");

    // The same folder open in the file manager (our stand-in on the program's session bus,
    // which publishes it as the file manager's open window).
    const std::filesystem::path published = folder_ / "published.json";
    test::write_test_file(
        published,
        Json{{"OpenWindowsWithLocations",
              Json{{"1", Json::array({platform::file_uri_for_path(pictures.string())})}}}}
            .dump());
    test::Child file_manager(
        {test::built_file(QM_FAKE_FILE_MANAGER), "--locations", published.string()});
    ASSERT_TRUE(file_manager.wait_for_out("ready\n")) << file_manager.err();

    Json last;
    ASSERT_TRUE(start_in_background(last)) << last.dump(2);
    ASSERT_EQ(
        post("/api/file-menu/custom-paths",
             Json{{"lines", Json::array({tree.string(), "---", pictures.string(), "/usr/bin"})}},
             "PUT")
            .find(R"("ok":false)"),
        std::string::npos);

    // The root column: the open folder, the custom lines with their separator, the drives. The
    // menu opens at the pointer, which an earlier test on this X server may have left anywhere:
    // it goes where a fresh server has it, so that no row of the new menu is under it.
    ASSERT_TRUE(move_to({640, 400}));
    ASSERT_EQ(post("/api/host/verb", Json{{"line", "menu file"}}).find(R"("ok":false)"),
              std::string::npos);
    Json menu = wait_for_columns(1);
    ASSERT_NE(shown_overlay(), 0U);
    const std::filesystem::path root_picture = screenshot("root-" + std::to_string(dpi));
    {
        const Json& rows = menu.at("columns")[0].at("rows");
        std::vector<std::string> titles;
        std::size_t tree_at = rows.size();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].value("description", "") == pictures.string()) {
                titles.push_back(rows[i].value("title", ""));
            }
            if (rows[i].value("description", "") == tree.string())
                tree_at = i;
        }
        // The open folder that is also a custom line shows once, as that line, marked open.
        EXPECT_EQ(titles, std::vector<std::string>{"Pictures · open"}) << rows_text(menu, 0);
        ASSERT_LT(tree_at + 2, rows.size());
        EXPECT_EQ(rows[tree_at + 1].value("kind", ""), "Separator") << rows_text(menu, 0);
        EXPECT_EQ(rows[tree_at + 2].value("description", ""), pictures.string());
        // The separator is drawn as a line that stands out from the card, not as a gap.
        const Json& column = menu.at("columns")[0];
        const Json& separator = rows[tree_at + 1];
        const auto [x, top] =
            on_screen(menu, column.value("x", 0.0) + column.value("width", 0.0) / 2,
                      separator.value("y", 0.0));
        const auto bottom =
            on_screen(menu, 0, separator.value("y", 0.0) + separator.value("height", 0.0)).second;
        const std::vector<int> strip = grey_strip(root_picture, x, top, bottom - top);
        ASSERT_FALSE(strip.empty())
            << "x " << x << ", y " << top << " to " << bottom << " in " << menu.dump();
        const int card = strip.front();
        const int line = *std::min_element(strip.begin(), strip.end());
        EXPECT_GE(card - line, 45)
            << "the separator hardly shows: card " << card << ", line " << line;
    }

    // Folders first, each group in reading order, the empty folder and the link to a folder
    // among the folders.
    menu = open_row(menu, 0, tree.string());
    screenshot("tree-" + std::to_string(dpi));
    const Groups listed = groups(menu.at("columns")[1]);
    EXPECT_TRUE(listed.folders_first);
    EXPECT_EQ(listed.folders,
              (std::vector<std::string>{"alpha", "Beta", "folder9", "folder10", "link-to-alpha"}));
    EXPECT_EQ(listed.files, (std::vector<std::string>{"a-note.txt", "File1.txt", "file2.txt",
                                                      "file10.txt", "Zed.txt"}));

    // Three levels: no column covers another.
    menu = open_row(menu, 1, (tree / "alpha").string());
    menu = open_row(menu, 2, (tree / "alpha" / "inner").string());
    screenshot("three-levels-" + std::to_string(dpi));
    // A column never covers another while the overlay has room for it beside the others; the
    // overlay's logical width at 144 dpi holds fewer columns than are open here, and then only
    // the column that opened it stays uncovered.
    const Json& columns = menu.at("columns");
    ASSERT_EQ(columns.size(), 4U);
    const double viewport = menu.value("width", 0.0);
    const auto apart = [&](std::size_t a, std::size_t b) {
        const double a_left = columns[a].value("x", 0.0);
        const double b_left = columns[b].value("x", 0.0);
        return a_left + columns[a].value("width", 0.0) <= b_left ||
               b_left + columns[b].value("width", 0.0) <= a_left;
    };
    double leftmost = columns[0].value("x", 0.0);
    double rightmost = leftmost + columns[0].value("width", 0.0);
    for (std::size_t b = 1; b < columns.size(); ++b) {
        const double width = columns[b].value("width", 0.0);
        const bool room = rightmost + 6 + width <= viewport - 12 || leftmost - 6 - width >= 12;
        EXPECT_TRUE(apart(b - 1, b)) << "column " << b << " covers the column that opened it";
        for (std::size_t a = 0; a + 1 < b; ++a) {
            EXPECT_TRUE(!room || apart(a, b))
                << "column " << b << " is drawn over column " << a
                << " with room beside them: " << columns[a].value("x", 0.0) << " and "
                << columns[b].value("x", 0.0);
        }
        leftmost = std::min(leftmost, columns[b].value("x", 0.0));
        rightmost = std::max(rightmost, columns[b].value("x", 0.0) + width);
    }
    if (dpi == 96) {
        for (std::size_t b = 1; b < columns.size(); ++b) {
            for (std::size_t a = 0; a < b; ++a) {
                EXPECT_TRUE(apart(a, b)) << "column " << b << " over column " << a;
            }
        }
    }
    post("/api/clip/super-menu", Json{{"action", "dismiss"}});

    // The root folder and a long folder in the same order.
    for (const std::string folder : {"/", "/usr/bin"}) {
        SCOPED_TRACE(folder);
        ASSERT_EQ(post("/api/host/verb", Json{{"line", "menu file"}}).find(R"("ok":false)"),
                  std::string::npos);
        menu = wait_for_columns(1);
        menu = open_row(menu, 0, folder);
        if (folder == "/")
            screenshot("slash-" + std::to_string(dpi));
        const Groups shown = groups(menu.at("columns")[1]);
        EXPECT_TRUE(shown.folders_first);
        expect_read_order(shown.folders, "folders");
        expect_read_order(shown.files, "files");
        post("/api/clip/super-menu", Json{{"action", "dismiss"}});
    }
}

TEST_F(LiveFileColumns, FoldersFirstInReadingOrderAndNoColumnOverAnotherAt96Dpi) {
    check_columns_at(96);
}

TEST_F(LiveFileColumns, FoldersFirstInReadingOrderAndNoColumnOverAnotherAt144Dpi) {
    check_columns_at(144);
}

void LiveFileColumns::custom_lines_told_apart(int dpi) {
    keep_desktop_resources();
    set_dpi(dpi);
    const std::filesystem::path home = folder_ / "home";
    const std::filesystem::path pictures = home / "Pictures";
    const std::filesystem::path other = home / "other" / "Pictures";
    const std::filesystem::path work = home / "Work";
    for (const std::filesystem::path& made : {pictures, other, work}) {
        std::filesystem::create_directories(made);
    }
    // A real Thunar on the folder, its title the folder's whole path: the program learns the
    // folder from the window alone (Thunar is on a bus of its own).
    test::ThunarWindow thunar(work, folder_ / "thunar", true);
    ASSERT_NE(thunar.window(), 0U) << thunar.log();

    Json last;
    ASSERT_TRUE(start_in_background(last)) << last.dump(2);
    ASSERT_EQ(post("/api/file-menu/custom-paths",
                   Json{{"lines",
                         Json::array({pictures.string(), "---", other.string(), work.string(),
                                      "/"})}},
                   "PUT")
                  .find(R"("ok":false)"),
              std::string::npos);

    struct Words {
        std::string language;
        std::string open;
    };
    for (const Words& w : {Words{"en", "Work · open"}, Words{"zh-CN", "Work · 已打开"}}) {
        SCOPED_TRACE(w.language);
        host_->ok("clip.config.update", {{"uiLanguage", w.language}});
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) { return r.value("language", "") == w.language; }, &last));
        ASSERT_TRUE(move_to({640, 400}));
        ASSERT_EQ(post("/api/host/verb", Json{{"line", "menu file"}}).find(R"("ok":false)"),
                  std::string::npos);
        // The rows of the root column that stand for `path`: their titles.
        const auto titles_of = [](const Json& menu, const std::filesystem::path& path) {
            std::vector<std::string> titles;
            for (const Json& row : menu.at("columns")[0].at("rows")) {
                if (row.value("description", "") == path.string()) {
                    titles.push_back(row.value("title", ""));
                }
            }
            return titles;
        };
        // Thunar's window is among the open folders once the menu has looked at the desktop.
        Json menu;
        const bool looked = wait_for_report(
            [&](const Json& r) {
                const Json* shown = file_columns(r, 1);
                if (shown == nullptr) {
                    return false;
                }
                menu = *shown;
                const std::vector<std::string> work_rows = titles_of(menu, work);
                return std::ranges::any_of(work_rows, [&](const std::string& title) {
                    return title.find("·") != std::string::npos;
                });
            },
            &last);
        screenshot("told-apart-" + std::to_string(dpi) + "-" + w.language);
        ASSERT_TRUE(looked) << "Thunar's folder never showed open: " << rows_text(menu, 0);
        EXPECT_EQ(titles_of(menu, work), std::vector<std::string>{w.open}) << rows_text(menu, 0);
        EXPECT_EQ(titles_of(menu, pictures), std::vector<std::string>{"Pictures (~)"})
            << rows_text(menu, 0);
        EXPECT_EQ(titles_of(menu, other), std::vector<std::string>{"Pictures (~/other)"})
            << rows_text(menu, 0);
        // The root folder as a custom line is also the drive of the file system: one row.
        EXPECT_EQ(titles_of(menu, "/").size(), 1U) << rows_text(menu, 0);
        // No two rows of the column read alike.
        std::vector<std::string> seen;
        for (const Json& row : menu.at("columns")[0].at("rows")) {
            const std::string title = row.value("title", "");
            if (row.value("kind", "") == "Separator" || title.empty()) {
                continue;
            }
            EXPECT_EQ(std::ranges::count(seen, title), 0)
                << title << " twice: " << rows_text(menu, 0);
            seen.push_back(title);
        }
        post("/api/clip/super-menu", Json{{"action", "dismiss"}});
        ASSERT_TRUE(wait_for_report([&](const Json& r) {
            return !r.contains("superMenu") || !r.at("superMenu").contains("session") ||
                   !r.at("superMenu").at("session").is_string();
        }));
    }
}

TEST_F(LiveFileColumns, CustomLinesOfOneNameAndAnOpenOneReadApartAt96Dpi) {
    custom_lines_told_apart(96);
}

TEST_F(LiveFileColumns, CustomLinesOfOneNameAndAnOpenOneReadApartAt144Dpi) {
    custom_lines_told_apart(144);
}

void LiveFileColumns::click_folder_over_dialog(int key_delay_ms) {
    const std::filesystem::path root = std::filesystem::canonical(folder_.path());
    const std::filesystem::path start = root / "start";
    const std::filesystem::path files = root / "files";
    const std::filesystem::path sub = files / "sub one";
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(sub);
    // Two entries: the dialog's field completes a folder with one entry to that entry's path.
    test::write_test_file(sub / "inside.txt", "x");
    test::write_test_file(sub / "other.txt", "x");
    test::write_test_file(files / "a.txt", "x");
    // The desktop's file manager is our stand-in, which records any folder it is asked to show.
    const std::filesystem::path record = folder_ / "file-manager-calls.jsonl";
    test::Child file_manager({test::built_file(QM_FAKE_FILE_MANAGER), record.string()});
    ASSERT_TRUE(file_manager.wait_for_out("ready\n")) << file_manager.err();
    Json last;
    ASSERT_TRUE(start_in_background(last)) << last.dump(2);
    ASSERT_EQ(
        post("/api/file-menu/custom-paths", Json{{"lines", Json::array({files.string()})}}, "PUT")
            .find(R"("ok":false)"),
        std::string::npos);

    // Another program's GTK open dialog in front, showing `start`.
    const std::filesystem::path witness = root / "dialog.txt";
    auto dialog = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", test::source_file(QM_GTK_FILE_DIALOG),
                                 "--witness", witness.string(), "--start", start.string(),
                                 "--key-delay", std::to_string(key_delay_ms)},
        std::vector<std::string>{"NO_AT_BRIDGE=1", "GDK_BACKEND=x11", "GSETTINGS_BACKEND=memory"});
    const std::string mapped = dialog->read_line();
    ASSERT_TRUE(mapped.starts_with("mapped ")) << mapped;
    const std::uint64_t dialog_window = std::strtoull(mapped.c_str() + 7, nullptr, 10);
    ASSERT_TRUE(poll_until([&] { return active_window() == dialog_window; }, test::kDialogPatience))
        << "the dialog never came to the front";
    ASSERT_TRUE(test::wait_for_file_content(witness, start.string(), test::kDialogPatience));

    ASSERT_TRUE(move_to({640, 400}));
    ASSERT_EQ(post("/api/host/verb", Json{{"line", "menu file"}}).find(R"("ok":false)"),
              std::string::npos);
    Json menu = wait_for_columns(1);
    menu = open_row(menu, 0, files.string());
    screenshot("dialog-folder-column");
    ASSERT_TRUE(click_at(row_point(menu, 1, sub.string()), 1));

    // The dialog went to the folder, or the file manager was asked to show it.
    EXPECT_TRUE(poll_until(
        [&] {
            return test::file_content(witness) == sub.string() ||
                   !test::file_content(record).empty();
        },
        test::kDialogPatience))
        << "the dialog shows " << test::file_content(witness);
    screenshot("dialog-folder-clicked");
    EXPECT_EQ(test::file_content(witness), sub.string());
    EXPECT_EQ(test::file_content(record), "") << "the file manager was asked to show the folder";
    EXPECT_TRUE(poll_until([&] { return shown_overlay() == 0; })) << "the menu stayed shown";
    EXPECT_TRUE(poll_until([&] { return active_window() == dialog_window; }))
        << "the dialog lost the front to " << active_window();
}

TEST_F(LiveFileColumns, AFolderClickedOverAnOpenDialogSendsTheDialogThere) {
    click_folder_over_dialog(0);
}

TEST_F(LiveFileColumns, AFilesVerbsShowTheirOwnIcons) {
    const std::filesystem::path root = std::filesystem::canonical(folder_.path());
    const std::filesystem::path files = root / "files";
    std::filesystem::create_directories(files);
    test::write_test_file(files / "a.txt", "x");
    test::write_test_file(files / "b.txt", "x");
    Json last;
    ASSERT_TRUE(start_in_background(last)) << last.dump(2);
    ASSERT_EQ(
        post("/api/file-menu/custom-paths", Json{{"lines", Json::array({files.string()})}}, "PUT")
            .find(R"("ok":false)"),
        std::string::npos);
    ASSERT_TRUE(move_to({640, 400}));
    ASSERT_EQ(post("/api/host/verb", Json{{"line", "menu file"}}).find(R"("ok":false)"),
              std::string::npos);
    Json menu = wait_for_columns(1);
    menu = open_row(menu, 0, files.string());
    ASSERT_TRUE(click_at(row_point(menu, 1, (files / "a.txt").string()), 3));
    menu = wait_for_columns(3);
    const std::filesystem::path shot = screenshot("file-verbs");

    const Json& column = menu.at("columns").at(2);
    std::map<std::string, std::string> icons;
    const Json* remove = nullptr;
    for (const Json& row : column.at("rows")) {
        icons[row.value("title", "")] = row.value("icon", "");
        if (row.value("title", "") == "Delete file")
            remove = &row;
    }
    EXPECT_EQ(icons["Copy file"], "copy") << column.dump(1);
    EXPECT_EQ(icons["Delete file"], "close") << column.dump(1);
    EXPECT_EQ(icons["Show in folder"], "search") << column.dump(1);
    ASSERT_NE(remove, nullptr) << column.dump(1);
    // The delete verb's icon, at the row's left, is drawn in red: pixels far redder than grey
    // (its thin lines are blended with the card).
    const auto [left, top] = on_screen(menu, column.value("x", 0.0) + 6, remove->value("y", 0.0));
    const auto [right, bottom] = on_screen(menu, column.value("x", 0.0) + 40,
                                           remove->value("y", 0.0) + remove->value("height", 0.0));
    const std::string reds = test::output_of(
        "convert '" + shot.string() + "' -crop " + std::to_string(right - left) + "x" +
        std::to_string(bottom - top) + "+" + std::to_string(left) + "+" + std::to_string(top) +
        " +repage -depth 8 txt:- | awk -F'[(),]' 'NR > 1 && $3 > $4 + 50 && $3 > $5 + 50' "
        "| wc -l");
    EXPECT_GT(std::atoi(reds.c_str()), 5) << "no red in the delete verb's icon";
    post("/api/clip/super-menu", Json{{"action", "dismiss"}});
}

// With a panel along the top of the screen (its strut moves the work area's top down), the
// columns of /, /usr and /usr/bin stand inside the work area and above the custom-directories
// button at every depth, turned by the wheel and after /usr/bin paged in more entries; the
// wheel under a still pointer opens nothing that slides under it.
class LiveFileColumnsInWorkArea : public LiveFileColumns {
protected:
    static constexpr int kPanelHeight = 27;

    void SetUp() override {
        LiveFileColumns::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
        ASSERT_NO_FATAL_FAILURE(start_top_panel(kPanelHeight, panel_));
        area_ = *test::work_area();
    }
    void TearDown() override {
        LiveFileColumns::TearDown();
        panel_.reset();
    }

    // A control's rectangle on the screen (device pixels).
    static std::optional<test::ScreenRect> control_rect(const Json& menu, const std::string& id) {
        if (!menu.contains("controls") || !menu.at("controls").contains(id))
            return std::nullopt;
        const Json& b = menu.at("controls").at(id);
        return test::ScreenRect{std::lround(b.value("x", 0.0)), std::lround(b.value("y", 0.0)),
                                std::lround(b.value("width", 0.0)),
                                std::lround(b.value("height", 0.0))};
    }

    // Every open column's card lies inside the work area and ends above the button.
    void expect_columns_inside(const Json& menu, std::string_view when) {
        const std::optional<test::ScreenRect> button =
            control_rect(menu, "super-custom-dirs-button");
        ASSERT_TRUE(button.has_value()) << when << ": " << menu.dump();
        const std::size_t count = menu.at("columns").size();
        for (std::size_t i = 0; i < count; ++i) {
            const auto card = control_rect(menu, "super-column." + std::to_string(i));
            ASSERT_TRUE(card.has_value()) << when << ": column " << i << " not drawn";
            EXPECT_GE(card->y, area_.y)
                << when << ": column " << i << " " << *card << " above the work area " << area_;
            EXPECT_LE(card->bottom(), button->y)
                << when << ": column " << i << " " << *card << " runs under the button " << *button;
            EXPECT_LE(card->bottom(), area_.bottom())
                << when << ": column " << i << " " << *card << " past the work area " << area_;
        }
    }

    // The rows' places of column `column` in consecutive reports until two agree; the menu then.
    Json settled(std::size_t column) {
        Json previous;
        Json menu;
        EXPECT_TRUE(poll_until([&] {
            const std::optional<Json> r = report();
            if (!r || !r->contains("superMenu"))
                return false;
            menu = r->at("superMenu");
            if (menu.at("columns").size() <= column)
                return false;
            const Json rows = menu.at("columns").at(column).at("rows");
            const bool same = rows == previous;
            previous = rows;
            return same && !menu.at("columns").back().value("loading", true);
        }));
        return menu;
    }

    // Turns the wheel down `notches` times over the middle of column `column`'s card, the
    // pointer still; afterwards no other column than the ones open before it is open, and the
    // rows moved when they do not all fit the card.
    Json wheel_over(const Json& menu, std::size_t column, int notches) {
        const auto card = control_rect(menu, "super-column." + std::to_string(column));
        EXPECT_TRUE(card.has_value()) << menu.dump();
        if (!card)
            return menu;
        const Json& rows = menu.at("columns").at(column).at("rows");
        const double first_y = rows.at(0).value("y", 0.0);
        const double last_end = rows.back().value("y", 0.0) + rows.back().value("height", 0.0);
        const bool scrolls = last_end > menu.at("columns").at(column).value("y", 0.0) +
                                            menu.at("columns").at(column).value("height", 0.0);
        // The pointer comes onto a row of the column first, which opens the folder it rests on
        // or closes the deeper columns; then it stays still while the wheel turns.
        const std::pair<long, long> at{card->x + card->width / 3, card->y + card->height / 2};
        const auto [left, top] = on_screen(menu, 0, 0);
        const double scale =
            geometry_value(shown_overlay(), "WIDTH") / std::max(menu.value("width", 1.0), 1.0);
        const double logical_y = (at.second - top) / scale;
        bool opens = false;
        for (const Json& row : rows) {
            if (row.value("y", 0.0) <= logical_y &&
                logical_y < row.value("y", 0.0) + row.value("height", 0.0))
                opens = row.value("opens", false);
        }
        EXPECT_TRUE(move_to(at));
        Json rested;
        EXPECT_TRUE(poll_until([&] {
            rested = settled(column);
            return rested.at("columns").size() == column + (opens ? 2 : 1);
        })) << "resting on the row did not do what a hover does: "
            << open_nodes(rested).dump();
        const Json open_before = open_nodes(rested);
        EXPECT_TRUE(test::command_succeeds("xdotool click --repeat " + std::to_string(notches) +
                                           " --delay 30 5"));
        Json after;
        EXPECT_TRUE(poll_until([&] {
            after = settled(column);
            return after.at("columns").size() > column &&
                   (!scrolls ||
                    after.at("columns").at(column).at("rows").at(0).value("y", 0.0) < first_y);
        })) << "the wheel did not turn the column ("
            << first_y << " to " << last_end << " in " << menu.at("columns").at(column).dump()
            << "): " << rows_text(after, column);
        // A move of the pointer within the row it rests on tells the menu where it is, as a
        // hand on a mouse does: the row that slid under it opens nothing either.
        EXPECT_TRUE(move_to({card->x + card->width / 3 + 1, card->y + card->height / 2}));
        after = settled(column);
        EXPECT_EQ(open_nodes(after), open_before)
            << "the wheel opened a column under the still pointer";
        return after;
    }

    // Rests the pointer on the folder `path` of column `column`; the menu once its column shows
    // that folder's entries beside it.
    Json open_folder(const Json& menu, std::size_t column, const std::string& path) {
        // A row the column's scroll took out of its card comes back by the wheel first.
        Json visible = menu;
        for (int turn = 0; turn < 20; ++turn) {
            const Json& place = visible.at("columns").at(column);
            double row_y = -1;
            double row_height = 0;
            for (const Json& row : place.at("rows")) {
                if (row.value("description", "") == path) {
                    row_y = row.value("y", 0.0);
                    row_height = row.value("height", 0.0);
                }
            }
            const double top = place.value("y", 0.0);
            const double bottom = top + place.value("height", 0.0);
            if (row_y >= top && row_y + row_height <= bottom)
                break;
            const auto card = control_rect(visible, "super-column." + std::to_string(column));
            if (!card)
                break;
            EXPECT_TRUE(move_to({card->x + card->width / 2, card->y + card->height / 2}));
            EXPECT_TRUE(
                test::command_succeeds(std::string("xdotool click ") + (row_y < top ? "4" : "5")));
            visible = settled(column);
        }
        const auto [x, y] = row_point(visible, column, path);
        EXPECT_TRUE(move_to({x - 3, y}));
        EXPECT_TRUE(move_to({x, y}));
        Json last;
        EXPECT_TRUE(wait_for_report(
            [&](const Json& r) {
                const Json* shown = file_columns(r, column + 2);
                return shown != nullptr && shown->at("columns")
                                               .at(column + 1)
                                               .at("rows")
                                               .at(0)
                                               .value("description", "")
                                               .starts_with(path == "/" ? path : path + "/");
            },
            &last))
            << path << " did not open: "
            << (last.contains("superMenu") ? last.at("superMenu").dump(1) : program_state());
        return last.contains("superMenu") ? last.at("superMenu") : menu;
    }

    static Json open_nodes(const Json& menu) {
        Json ids = Json::array();
        for (const Json& column : menu.at("columns"))
            ids.push_back(column.value("nodeId", ""));
        return ids;
    }

    void check_at(int dpi);

    std::unique_ptr<test::Child> panel_;
    test::ScreenRect area_;
};

void LiveFileColumnsInWorkArea::check_at(int dpi) {
    ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
    Json last;
    ASSERT_TRUE(start_in_background(last)) << last.dump(2);
    ASSERT_TRUE(move_to({640, 400}));
    ASSERT_EQ(post("/api/host/verb", Json{{"line", "menu file"}}).find(R"("ok":false)"),
              std::string::npos);
    Json menu = wait_for_columns(1);
    const std::uint64_t overlay = shown_overlay();
    ASSERT_NE(overlay, 0U);
    EXPECT_GE(geometry_value(overlay, "Y"), area_.y) << "the overlay covers the panel";
    const std::string at = std::to_string(dpi);
    expect_columns_inside(menu, "the root column");

    menu = open_folder(menu, 0, "/");
    screenshot("work-area-slash-" + at);
    expect_columns_inside(menu, "/");
    menu = wheel_over(menu, 1, 6);
    screenshot("work-area-slash-wheel-" + at);
    expect_columns_inside(menu, "/ turned");

    menu = open_folder(menu, 1, "/usr");
    expect_columns_inside(menu, "/usr");
    menu = wheel_over(menu, 2, 3);
    expect_columns_inside(menu, "/usr turned");

    menu = open_folder(menu, 2, "/usr/bin");
    screenshot("work-area-usr-bin-" + at);
    expect_columns_inside(menu, "/usr/bin");
    // /usr/bin pages: the wheel at its end loads the next page.
    const std::size_t first_page = menu.at("columns").at(3).value("items", std::size_t{0});
    ASSERT_TRUE(menu.at("columns").at(3).value("hasMore", false)) << rows_text(menu, 3);
    for (int turn = 0; turn < 40; ++turn) {
        menu = wheel_over(menu, 3, 10);
        if (menu.at("columns").at(3).value("items", std::size_t{0}) > first_page)
            break;
    }
    ASSERT_GT(menu.at("columns").at(3).value("items", std::size_t{0}), first_page)
        << "/usr/bin never paged";
    menu = settled(3);
    screenshot("work-area-usr-bin-paged-" + at);
    expect_columns_inside(menu, "/usr/bin paged");
    post("/api/clip/super-menu", Json{{"action", "dismiss"}});
}

TEST_F(LiveFileColumnsInWorkArea, ColumnsStayInsideTheWorkAreaAndTheWheelOpensNothingAt96Dpi) {
    check_at(96);
}

TEST_F(LiveFileColumnsInWorkArea, ColumnsStayInsideTheWorkAreaAndTheWheelOpensNothingAt144Dpi) {
    check_at(144);
}

}  // namespace
}  // namespace qm
