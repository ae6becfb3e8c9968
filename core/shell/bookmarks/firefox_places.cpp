#include "core/shell/bookmarks/firefox_places.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/shell/bookmarks/bookmark_limits.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

// moz_bookmarks.type
constexpr int kTypeBookmark = 1;
constexpr int kTypeFolder = 2;

constexpr std::string_view kPlacesRootGuid = "root________";

// The database's own work for one read is bounded too: a view or a crafted schema in place of
// the tables could otherwise keep the query running. SQLite calls the progress handler every
// kProgressStep virtual-machine steps; a read of the largest tree takes a small part of
// kMaxProgressCalls of them.
constexpr int kProgressStep = 10000;
constexpr int kMaxProgressCalls = 10000;

// The Firefox roots in the order of the Chromium roots they stand for (see the header).
constexpr std::array<std::string_view, 4> kMappedRoots = {
    "toolbar_____",  // bookmark_bar
    "menu________",  // other
    "unfiled_____",  // other
    "mobile______",  // synced
};

// ---- profiles.ini ----

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;

    std::string_view value(std::string_view key) const {
        for (const auto& [k, v] : entries) {
            if (k == key) {
                return v;
            }
        }
        return {};
    }
};

std::vector<IniSection> parse_ini(std::string_view text) {
    std::vector<IniSection> sections;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        std::string_view line = trim_unicode(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            sections.push_back(IniSection{std::string(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || sections.empty()) {
            continue;
        }
        sections.back().entries.emplace_back(std::string(trim_unicode(line.substr(0, equals))),
                                             std::string(trim_unicode(line.substr(equals + 1))));
    }
    return sections;
}

std::optional<std::filesystem::path> profile_folder(std::string_view path, bool relative,
                                                    const std::filesystem::path& firefox_folder) {
    if (path.empty()) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> folder = file_system_path(path);
    if (!folder) {
        return std::nullopt;
    }
    if (relative && folder->is_relative()) {
        return firefox_folder / *folder;
    }
    return folder;
}

// ---- places database ----

struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct SqliteFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// The database file as an SQLite URI opened immutable: every byte outside the unreserved set
// and "/" percent-encoded, so that "?", "#" and "%" in a folder name stay part of the path.
std::string immutable_uri(const std::filesystem::path& file) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : file.native()) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_ascii_letter(byte) || is_ascii_digit(byte) || c == '-' || c == '.' || c == '_' ||
            c == '~' || c == '/') {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(kHex[byte >> 4]);
            uri.push_back(kHex[byte & 0xF]);
        }
    }
    uri += "?immutable=1";
    return uri;
}

struct PlaceRow {
    std::int64_t id = 0;
    int type = 0;
    std::int64_t parent = 0;
    std::int64_t position = 0;
    std::string title;
    std::string guid;
    std::string url;
};

std::string column_text(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr) {
        return {};
    }
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    return to_valid_utf8(std::string_view(text, size));
}

// Every row of moz_bookmarks with its place's address; none when the query fails or the rows
// are past the node or byte bound.
std::optional<std::vector<PlaceRow>> read_rows(sqlite3* db) {
    static constexpr std::string_view kQuery =
        "SELECT b.id, b.type, b.parent, b.position, b.title, b.guid, p.url "
        "FROM moz_bookmarks AS b LEFT JOIN moz_places AS p ON p.id = b.fk";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, kQuery.data(), static_cast<int>(kQuery.size()), &raw, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(raw);
        return std::nullopt;
    }
    const std::unique_ptr<sqlite3_stmt, SqliteFinalize> statement(raw);
    std::vector<PlaceRow> rows;
    std::uint64_t bytes = 0;
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE) {
            return rows;
        }
        if (rc != SQLITE_ROW || rows.size() >= kMaxBookmarkNodes) {
            return std::nullopt;
        }
        bytes += static_cast<std::uint64_t>(sqlite3_column_bytes(raw, 4)) +
                 static_cast<std::uint64_t>(sqlite3_column_bytes(raw, 5)) +
                 static_cast<std::uint64_t>(sqlite3_column_bytes(raw, 6));
        if (bytes > kMaxBookmarkBytes) {
            return std::nullopt;
        }
        PlaceRow row;
        row.id = sqlite3_column_int64(raw, 0);
        row.type = sqlite3_column_int(raw, 1);
        row.parent = sqlite3_column_int64(raw, 2);
        row.position = sqlite3_column_int64(raw, 3);
        row.title = column_text(raw, 4);
        row.guid = column_text(raw, 5);
        row.url = column_text(raw, 6);
        rows.push_back(std::move(row));
    }
}

class PlacesTree {
public:
    explicit PlacesTree(const std::vector<PlaceRow>& rows) : rows_(rows) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            children_[rows[i].parent].push_back(i);
        }
        for (auto& [parent, list] : children_) {
            std::sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
                return std::pair(rows[a].position, rows[a].id) <
                       std::pair(rows[b].position, rows[b].id);
            });
        }
    }

    const std::vector<std::size_t>& children_of(std::int64_t id) const {
        static const std::vector<std::size_t> kNone;
        const auto it = children_.find(id);
        return it == children_.end() ? kNone : it->second;
    }

    // The node of one row at `depth`; none for a separator, a link without an address and an
    // empty folder without an id; budget exceeded past a bound.
    std::optional<BookmarkNode> node(const PlaceRow& row, std::size_t depth,
                                     BookmarkBudget& budget) const {
        if (row.type != kTypeBookmark && row.type != kTypeFolder) {
            return std::nullopt;
        }
        if (row.type == kTypeBookmark && row.url.empty()) {
            return std::nullopt;
        }
        if (!budget.take(depth)) {
            return std::nullopt;
        }
        BookmarkNode bookmark;
        bookmark.id = row.guid.empty() ? std::to_string(row.id) : row.guid;
        bookmark.name = row.title;
        if (row.type == kTypeBookmark) {
            bookmark.url = row.url;
            return bookmark;
        }
        for (const std::size_t child : children_of(row.id)) {
            std::optional<BookmarkNode> converted = node(rows_[child], depth + 1, budget);
            if (budget.exceeded()) {
                return std::nullopt;
            }
            if (converted) {
                bookmark.children.push_back(std::move(*converted));
            }
        }
        return bookmark;
    }

private:
    const std::vector<PlaceRow>& rows_;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> children_;
};

}  // namespace

std::optional<std::filesystem::path> firefox_default_profile(
    std::string_view profiles_ini, const std::filesystem::path& firefox_folder) {
    const std::vector<IniSection> sections = parse_ini(profiles_ini);
    for (const IniSection& section : sections) {
        if (section.name.starts_with("Install")) {
            const std::string_view path = section.value("Default");
            if (!path.empty()) {
                return profile_folder(path, true, firefox_folder);
            }
        }
    }
    std::vector<const IniSection*> profiles;
    for (const IniSection& section : sections) {
        if (section.name.starts_with("Profile")) {
            profiles.push_back(&section);
        }
    }
    const IniSection* chosen = nullptr;
    for (const IniSection* profile : profiles) {
        if (profile->value("Default") == "1") {
            chosen = profile;
            break;
        }
    }
    if (chosen == nullptr && profiles.size() == 1) {
        chosen = profiles.front();
    }
    if (chosen == nullptr) {
        return std::nullopt;
    }
    return profile_folder(chosen->value("Path"), chosen->value("IsRelative") != "0",
                          firefox_folder);
}

std::optional<std::filesystem::path> default_firefox_places(const std::filesystem::path& home) {
    const std::filesystem::path firefox = home / ".mozilla" / "firefox";
    const std::optional<std::vector<std::uint8_t>> ini =
        read_bounded_file((firefox / "profiles.ini").native(), kMaxFirefoxProfilesIniBytes);
    if (!ini) {
        return std::nullopt;
    }
    const std::optional<std::filesystem::path> profile = firefox_default_profile(
        std::string_view(reinterpret_cast<const char*>(ini->data()), ini->size()), firefox);
    if (!profile) {
        return std::nullopt;
    }
    std::filesystem::path places = *profile / "places.sqlite";
    std::error_code error;
    if (!std::filesystem::is_regular_file(places, error) || error) {
        return std::nullopt;
    }
    return places;
}

std::optional<BookmarkNode> read_firefox_places(const std::filesystem::path& database) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(database, error);
    if (error || absolute.native().find('\0') != std::string::npos ||
        !std::filesystem::is_regular_file(absolute, error) || error) {
        return std::nullopt;
    }
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(immutable_uri(absolute).c_str(), &raw,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    const std::unique_ptr<sqlite3, SqliteClose> db(raw);
    if (rc != SQLITE_OK) {
        return std::nullopt;
    }
    // No single text or blob longer than a whole bookmark text may be.
    sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, static_cast<int>(kMaxBookmarkBytes));
    int progress_calls = 0;
    sqlite3_progress_handler(
        raw, kProgressStep,
        [](void* calls) { return ++*static_cast<int*>(calls) > kMaxProgressCalls ? 1 : 0; },
        &progress_calls);
    const std::optional<std::vector<PlaceRow>> rows = read_rows(raw);
    if (!rows) {
        return std::nullopt;
    }
    const PlacesTree tree(*rows);
    const auto places_root = std::find_if(rows->begin(), rows->end(), [](const PlaceRow& row) {
        return row.guid == kPlacesRootGuid;
    });
    if (places_root == rows->end()) {
        return std::nullopt;
    }
    BookmarkBudget budget;
    (void)budget.take(0);
    BookmarkNode root;
    root.id = std::string(kLocalBookmarkRootId);
    root.name = std::string(kBookmarkTreeTitle);
    const std::vector<std::size_t>& top = tree.children_of(places_root->id);
    for (const std::string_view guid : kMappedRoots) {
        const auto found = std::find_if(top.begin(), top.end(), [&](std::size_t index) {
            return (*rows)[index].guid == guid && (*rows)[index].type == kTypeFolder;
        });
        if (found == top.end()) {
            continue;
        }
        std::optional<BookmarkNode> folder = tree.node((*rows)[*found], 1, budget);
        if (budget.exceeded()) {
            return std::nullopt;
        }
        if (folder) {
            root.children.push_back(std::move(*folder));
        }
    }
    if (root.children.empty()) {
        return std::nullopt;
    }
    return root;
}

}  // namespace qm
