// The file menu's columns of the real program on a private X server, read from the window
// report as a user reads them: every folder lists its folders first and then its files, each
// group in name order with numbers compared as numbers and letter case folded (the root folder
// and /usr/bin included); an empty folder is still a folder; a column opened from a column
// opened from the first never covers the first; a folder that is both open in the file manager
// and a custom line can be told apart; a "---" custom line is a separator. Screenshots at 96
// and 144 dpi stay under the test root's artefacts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "platform/linux/desktop_file_manager.h"
#include "tests/e2e/live_window_fixture.h"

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

class LiveFileColumns : public test::LiveWindow {
protected:
    std::string post(std::string_view path, const Json& body, std::string_view method = "POST") {
        return test::curl({"-X", std::string(method), host_->url(path), "-H",
                           "Content-Type: application/json", "--data-binary",
                           dump_json_compact(body)});
    }

    static std::uint64_t shown_overlay() {
        const std::string found = test::output_of(
            "xdotool search --onlyvisible --name ' · Super menu$' 2>/dev/null | head -1");
        return std::strtoull(found.c_str(), nullptr, 10);
    }

    // The menu's part of a report once the file menu shows `columns` columns whose last one
    // has finished loading.
    static const Json* file_columns(const Json& r, std::size_t columns) {
        if (!r.contains("superMenu"))
            return nullptr;
        const Json& menu = r.at("superMenu");
        if (!menu.value("session", false) || menu.value("category", "") != "file")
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

    void check_columns_at(int dpi);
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

    // The root column: the open folder, the custom lines with their separator, the drives.
    ASSERT_EQ(post("/api/host/verb", Json{{"line", "menu file"}}).find(R"("ok":false)"),
              std::string::npos);
    Json menu = wait_for_columns(1);
    ASSERT_NE(shown_overlay(), 0U);
    screenshot("root-" + std::to_string(dpi));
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
        ASSERT_EQ(titles.size(), 2U) << rows_text(menu, 0);
        EXPECT_NE(titles[0], titles[1]) << "the open folder and the custom line look the same";
        ASSERT_LT(tree_at + 2, rows.size());
        EXPECT_EQ(rows[tree_at + 1].value("kind", ""), "Separator") << rows_text(menu, 0);
        EXPECT_EQ(rows[tree_at + 2].value("description", ""), pictures.string());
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
    const Json& columns = menu.at("columns");
    for (std::size_t a = 0; a < columns.size(); ++a) {
        for (std::size_t b = a + 1; b < columns.size(); ++b) {
            const double a_left = columns[a].value("x", 0.0);
            const double b_left = columns[b].value("x", 0.0);
            const bool apart = a_left + columns[a].value("width", 0.0) <= b_left ||
                               b_left + columns[b].value("width", 0.0) <= a_left;
            EXPECT_TRUE(apart) << "column " << b << " is drawn over column " << a << ": " << a_left
                               << " and " << b_left;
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

}  // namespace
}  // namespace qm
