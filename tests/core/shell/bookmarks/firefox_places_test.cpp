#include "core/shell/bookmarks/firefox_places.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/shell/bookmarks/browser_bookmarks.h"
#include "tests/core/shell/bookmarks/bookmark_builders.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::read_test_file;
using test::TempFolder;
using test::write_test_file;

// A places database with Firefox's two bookmark tables (the columns the reader uses and a few
// it does not), open for the test to fill.
class PlacesFile {
public:
    explicit PlacesFile(std::filesystem::path path) : path_(std::move(path)) {
        std::filesystem::create_directories(path_.parent_path());
        EXPECT_EQ(sqlite3_open(path_.c_str(), &db_), SQLITE_OK);
        exec(R"(
            CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,
                                     rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0);
            CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL,
                                        parent INTEGER, position INTEGER, title LONGVARCHAR,
                                        keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER,
                                        lastModified INTEGER, guid TEXT);
        )");
    }
    ~PlacesFile() { sqlite3_close(db_); }
    PlacesFile(const PlacesFile&) = delete;
    PlacesFile& operator=(const PlacesFile&) = delete;

    void exec(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "") << "\n"
            << sql;
        sqlite3_free(error);
    }

    // Firefox's built-in folders: the places root (1) and under it, in Firefox's positions,
    // menu (2), toolbar (3), tags (4), unfiled (5) and mobile (6).
    void add_roots() {
        exec(R"(
            INSERT INTO moz_bookmarks (id, type, parent, position, title, guid, dateAdded) VALUES
              (1, 2, 0, 0, '', 'root________', 1),
              (2, 2, 1, 0, 'menu', 'menu________', 1),
              (3, 2, 1, 1, 'toolbar', 'toolbar_____', 1),
              (4, 2, 1, 2, 'tags', 'tags________', 1),
              (5, 2, 1, 3, 'unfiled', 'unfiled_____', 1),
              (6, 2, 1, 4, 'mobile', 'mobile______', 1);
        )");
    }

    sqlite3* db() const { return db_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
};

void add_sample_bookmarks(PlacesFile& places) {
    places.add_roots();
    places.exec(R"(
        INSERT INTO moz_places (id, url, title) VALUES
          (10, 'https://example.com/', 'Example page'),
          (11, 'https://docs.example/', 'Docs'),
          (12, 'https://mobile.example/', 'Mobile'),
          (13, 'https://unfiled.example/', NULL);
        -- Positions out of row order: the tree follows the positions.
        INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid, dateAdded) VALUES
          (20, 1, 11, 3, 2, 'Docs', 'g-docs', 1),
          (21, 3, NULL, 3, 1, '', 'g-sep', 1),
          (22, 1, 10, 3, 0, 'Example', 'g-example', 1),
          (23, 2, NULL, 2, 0, 'Reading', 'g-reading', 1),
          (24, 1, 10, 23, 0, NULL, 'g-nested', 1),
          (25, 1, NULL, 23, 1, 'No place', 'g-noplace', 1),
          (26, 1, 12, 6, 0, 'Mobile', '', 1),
          (27, 1, 13, 5, 0, 'Loose', 'g-loose', 1),
          -- A tag and its entry: the tags folder is not shown.
          (28, 2, NULL, 4, 0, 'tagged', 'g-tag', 1),
          (29, 1, 10, 28, 0, NULL, 'g-tag-entry', 1);
    )");
}

const BookmarkNode kSampleTree = test::bookmark_folder(
    "0", "浏览器书签",
    {
        test::bookmark_folder("toolbar_____", "toolbar",
                              {test::bookmark_link("g-example", "Example", "https://example.com/"),
                               test::bookmark_link("g-docs", "Docs", "https://docs.example/")}),
        test::bookmark_folder(
            "menu________", "menu",
            {test::bookmark_folder("g-reading", "Reading",
                                   {test::bookmark_link("g-nested", "", "https://example.com/")})}),
        test::bookmark_folder(
            "unfiled_____", "unfiled",
            {test::bookmark_link("g-loose", "Loose", "https://unfiled.example/")}),
        test::bookmark_folder("mobile______", "mobile",
                              {test::bookmark_link("26", "Mobile", "https://mobile.example/")}),
    });

TEST(FirefoxPlaces, BookmarkTablesAreReadIntoTheMappedTree) {
    const TempFolder temp;
    PlacesFile places(temp / "places.sqlite");
    add_sample_bookmarks(places);
    EXPECT_EQ(read_firefox_places(places.path()), kSampleTree);
}

TEST(FirefoxPlaces, FolderNamesThatAreUriSyntaxStillNameTheFile) {
    const TempFolder temp;
    PlacesFile places(temp / "a?b#c%20d e" / "places.sqlite");
    add_sample_bookmarks(places);
    EXPECT_EQ(read_firefox_places(places.path()), kSampleTree);
}

TEST(FirefoxPlaces, DatabaseLockedByTheRunningBrowserIsStillRead) {
    const TempFolder temp;
    PlacesFile places(temp / "places.sqlite");
    add_sample_bookmarks(places);
    // Firefox holds its database in exclusive locking mode; a write transaction is open here.
    places.exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;");
    places.exec("INSERT INTO moz_places (id, url) VALUES (99, 'https://pending/');");
    EXPECT_EQ(read_firefox_places(places.path()), kSampleTree);
    places.exec("COMMIT;");
}

TEST(FirefoxPlaces, ReadingLeavesTheProfileAsItWas) {
    const TempFolder temp;
    const std::filesystem::path profile = temp / "profile";
    {
        PlacesFile places(profile / "places.sqlite");
        add_sample_bookmarks(places);
        places.exec("PRAGMA journal_mode = WAL;");
    }
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(profile)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();
    const auto modified = std::filesystem::last_write_time(profile / "places.sqlite");
    EXPECT_EQ(read_firefox_places(profile / "places.sqlite"), kSampleTree);
    // No journal, WAL index or lock file of the reader's own is left beside the database.
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(std::filesystem::last_write_time(profile / "places.sqlite"), modified);
}

TEST(FirefoxPlaces, UnusableDatabasesGiveNone) {
    const TempFolder temp;
    EXPECT_EQ(read_firefox_places(temp / "missing.sqlite"), std::nullopt);
    EXPECT_EQ(read_firefox_places(temp.path()), std::nullopt);

    write_test_file(temp / "garbage.sqlite", std::string(8192, '\x5a'));
    EXPECT_EQ(read_firefox_places(temp / "garbage.sqlite"), std::nullopt);

    {
        PlacesFile other(temp / "other.sqlite");
        other.exec("DROP TABLE moz_bookmarks;");
    }
    EXPECT_EQ(read_firefox_places(temp / "other.sqlite"), std::nullopt);

    {
        PlacesFile no_root(temp / "no_root.sqlite");
        no_root.exec(
            "INSERT INTO moz_bookmarks (id, type, parent, position, guid) "
            "VALUES (2, 2, 1, 0, 'menu________');");
    }
    EXPECT_EQ(read_firefox_places(temp / "no_root.sqlite"), std::nullopt);

    // A valid database cut short: its pages past the first are missing.
    {
        PlacesFile full(temp / "full.sqlite");
        add_sample_bookmarks(full);
        for (int i = 0; i < 200; ++i) {
            full.exec("INSERT INTO moz_places (url) VALUES ('https://filler.example/" +
                      std::string(200, 'x') + std::to_string(i) + "');");
        }
    }
    const std::string bytes = read_test_file(temp / "full.sqlite");
    ASSERT_GT(bytes.size(), 8192u);
    write_test_file(temp / "cut.sqlite", bytes.substr(0, 4096));
    EXPECT_EQ(read_firefox_places(temp / "cut.sqlite"), std::nullopt);
}

TEST(FirefoxPlaces, DetachedCyclesAreSkippedAndChainsPastTheDepthBoundGiveNone) {
    const TempFolder temp;
    {
        // 30 and 31 each other's parent, 32 under them: no root reaches them.
        PlacesFile cycle(temp / "cycle.sqlite");
        add_sample_bookmarks(cycle);
        cycle.exec(R"(
            INSERT INTO moz_bookmarks (id, type, parent, position, title, guid) VALUES
              (30, 2, 31, 0, 'a', 'g-a'), (31, 2, 30, 0, 'b', 'g-b'), (32, 2, 31, 1, 'c', 'g-c'),
              (33, 2, 33, 0, 'self', 'g-self');
        )");
    }
    EXPECT_EQ(read_firefox_places(temp / "cycle.sqlite"), kSampleTree);

    const auto chain = [&](const std::string& name, std::size_t levels) {
        PlacesFile file(temp / name);
        file.add_roots();
        std::string sql =
            "INSERT INTO moz_bookmarks (id, type, parent, position, title, guid) "
            "VALUES ";
        for (std::size_t i = 0; i < levels; ++i) {
            const std::size_t id = 100 + i;
            const std::size_t parent = i == 0 ? 3 : id - 1;
            sql += (i == 0 ? "(" : ",(") + std::to_string(id) + ",2," + std::to_string(parent) +
                   ",0,'f','g" + std::to_string(id) + "')";
        }
        file.exec(sql + ";");
    };
    // The toolbar is at depth 1, so it holds kMaxBookmarkDepth - 1 nested folders at most.
    chain("deepest.sqlite", kMaxBookmarkDepth - 1);
    EXPECT_TRUE(read_firefox_places(temp / "deepest.sqlite"));
    chain("deeper.sqlite", kMaxBookmarkDepth);
    EXPECT_EQ(read_firefox_places(temp / "deeper.sqlite"), std::nullopt);
}

TEST(FirefoxPlaces, OverlongTextsAndEndlessQueriesGiveNone) {
    const TempFolder temp;
    {
        PlacesFile places(temp / "long.sqlite");
        add_sample_bookmarks(places);
        // One title of more than kMaxBookmarkBytes characters.
        places.exec("UPDATE moz_bookmarks SET title = hex(zeroblob(" +
                    std::to_string(kMaxBookmarkBytes / 2 + 1) + ")) WHERE id = 22;");
    }
    EXPECT_EQ(read_firefox_places(temp / "long.sqlite"), std::nullopt);

    // A view in the table's place whose one row would take forever to compute.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((temp / "endless.sqlite").c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, R"(
        CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT, title TEXT);
        CREATE VIEW moz_bookmarks AS
          WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)
          SELECT max(x) AS id, 2 AS type, NULL AS fk, 0 AS parent, 0 AS position, '' AS title,
                 'root________' AS guid FROM c;
    )",
                           nullptr, nullptr, &error),
              SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    EXPECT_EQ(read_firefox_places(temp / "endless.sqlite"), std::nullopt);
}

TEST(FirefoxProfiles, TheDefaultProfileIsChosenAsProfilesIniNamesIt) {
    const std::filesystem::path firefox = "/home/u/.mozilla/firefox";
    struct Case {
        const char* ini;
        std::optional<std::filesystem::path> profile;
    };
    const std::vector<Case> cases = {
        {"[Profile1]\nName=other\nIsRelative=1\nPath=abc.other\n\n"
         "[Profile0]\nName=default\nIsRelative=1\nPath=xyz.default\nDefault=1\n\n"
         "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
         "[Install4F96D1932A9F858E]\nDefault=abc.other\nLocked=1\n",
         firefox / "abc.other"},
        {"[Profile1]\r\nPath=abc.other\r\n[Profile0]\r\nIsRelative=1\r\nPath=xyz.default\r\n"
         "Default=1\r\n",
         firefox / "xyz.default"},
        {"[Profile0]\nIsRelative=0\nPath=/data/ff/profile\nDefault=1\n", "/data/ff/profile"},
        {"; comment\n[Profile0]\n Path = only.one \n", firefox / "only.one"},
        {"[Profile0]\nPath=a\n[Profile1]\nPath=b\n", std::nullopt},
        {"[Profile0]\nDefault=1\n", std::nullopt},
        {"[General]\nVersion=2\n", std::nullopt},
        {"Path=outside.section\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firefox_default_profile(c.ini, firefox), c.profile) << c.ini;
    }
}

TEST(FirefoxProfiles, BookmarksComeFromFirefoxWhenNoChromiumFamilyFileExists) {
    const TempFolder home;
    const std::filesystem::path firefox = home / ".mozilla/firefox";
    write_test_file(firefox / "profiles.ini",
                    "[Profile0]\nName=default-release\nIsRelative=1\nPath=k3j2.default-release\n"
                    "Default=1\n");
    EXPECT_EQ(read_browser_bookmarks(home.path(), false), std::nullopt);  // no database yet
    {
        PlacesFile places(firefox / "k3j2.default-release" / "places.sqlite");
        add_sample_bookmarks(places);
    }
    EXPECT_EQ(default_firefox_places(home.path()),
              firefox / "k3j2.default-release" / "places.sqlite");
    EXPECT_EQ(read_browser_bookmarks(home.path(), false), kSampleTree);
    EXPECT_EQ(read_browser_bookmarks(home.path(), true), std::nullopt);

    // A Chromium-family file comes first.
    write_test_file(home / ".config/chromium/Default/Bookmarks",
                    R"({"roots":{"other":{"id":"2","name":"Chromium","children":[]}}})");
    EXPECT_EQ(
        read_browser_bookmarks(home.path(), false),
        test::bookmark_folder("0", "浏览器书签", {test::bookmark_folder("2", "Chromium", {})}));
}

}  // namespace
}  // namespace qm
