#pragma once
// The user's browser bookmarks as one tree: the outside launcher's answer first, else the
// bookmark file of a local browser. Both roads give the same BookmarkNode tree, whose root is
// a folder titled kBookmarkTreeTitle.
//
// Everything read here comes from outside the program, so every reader is bounded: the text or
// file size (kMaxBookmarkBytes), the folders within folders (kMaxBookmarkDepth) and the nodes of
// one tree (kMaxBookmarkNodes). A source past a bound, malformed or of an unexpected shape
// gives none, never part of a tree.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "platform/api/environment.h"

namespace qm {

// One node of a bookmark tree: a folder when its url is empty.
struct BookmarkNode {
    std::string id;                      // the browser's id of the node; may be empty
    std::string name;                    // display name; may be empty
    std::string url;                     // the address; empty for folders
    std::vector<BookmarkNode> children;  // a folder's contents in browser order

    bool is_folder() const { return url.empty(); }
    bool operator==(const BookmarkNode&) const = default;
};

// The title of every tree's root.
inline constexpr std::string_view kBookmarkTreeTitle = "浏览器书签";
// The id of the root of a tree read from a local browser's file.
inline constexpr std::string_view kLocalBookmarkRootId = "0";

// The largest bookmark text or file read (a browser's own file of tens of thousands of
// bookmarks stays far below it).
inline constexpr std::uint64_t kMaxBookmarkBytes = 32u * 1024u * 1024u;
// The deepest folder nesting taken, the root's own children at depth 1.
inline constexpr std::size_t kMaxBookmarkDepth = 48;
// The most nodes one tree may hold, folders and the root included.
inline constexpr std::size_t kMaxBookmarkNodes = 200000;

// The tree of the text the launcher answers to "ulvoran.getBrowserBookmarksTree": a JSON array
// whose first element is an object with a string "id" and an array "children" (further
// elements ignored). The root has that id, kBookmarkTreeTitle, an empty url and the converted
// children (see convert_bookmark_node), even when none is left. Anything else: none.
std::optional<BookmarkNode> build_bookmark_tree_json(std::string_view text);

// The tree of a Chromium-family "Bookmarks" file's text: a JSON object whose "roots" object
// holds the folders "bookmark_bar", "other" and "synced"; those present become, in that order,
// the children of the root {kLocalBookmarkRootId, kBookmarkTreeTitle}. None when the text is
// not such an object or none of the three yields a node.
std::optional<BookmarkNode> parse_bookmarks_file(std::string_view text);

// One bookmark object and its subtree, as both the launcher and the browsers' files write them:
// name from "name" when that member exists (empty unless a string), else from "title"; url
// from "url" when a string; id from "id" when that member exists (empty unless a string), else
// from "guid"; children from an array "children", nodes that are dropped left out. The node is
// dropped (none) unless its name, url or children are non-empty, or it has a "children" array
// and a non-empty id (an empty folder). Not an object: none.
std::optional<BookmarkNode> convert_bookmark_node(const Json& value);

// The folders the local browsers keep their data in: the user's configuration folder (the
// Chromium family) and home folder (Firefox, under .mozilla; empty: Firefox is not looked at).
struct BrowserDataFolders {
    std::filesystem::path config;
    std::filesystem::path home;
};

// The folders of the environment: XDG_CONFIG_HOME when it is an absolute path, else HOME's
// .config when HOME is absolute; the home folder HOME when it is absolute. None without a
// configuration folder.
std::optional<BrowserDataFolders> browser_data_folders(const platform::Environment& env);

// Where the Chromium-family browsers keep their bookmarks under a configuration folder, in the
// order they are tried: Google Chrome, Microsoft Edge, Chromium (the Default profile's
// "Bookmarks" file each). Firefox's default profile comes after them (firefox_places.h).
std::vector<std::filesystem::path> chromium_bookmark_files(const std::filesystem::path& config);

// The bookmark tree of the first local browser that has one: the first of
// chromium_bookmark_files that is a regular file, else the default Firefox profile's places
// database when it is a regular file. The chosen source alone is read: when it cannot be read
// or parsed the result is none and the later browsers are not tried. None as well when
// `headless` (no browser files are read without a desktop), when the configuration folder is
// empty, and when no browser has a source.
std::optional<BookmarkNode> read_browser_bookmarks(const BrowserDataFolders& folders,
                                                   bool headless);
// The same with the folders of a home folder: its .config and itself.
std::optional<BookmarkNode> read_browser_bookmarks(const std::filesystem::path& home,
                                                   bool headless);
// The same with the folders the environment names (browser_data_folders); none without them.
std::optional<BookmarkNode> read_browser_bookmarks(const platform::Environment& env, bool headless);

// The launcher method whose reply build_bookmark_tree_json reads (called without a
// payload).
inline constexpr std::string_view kBookmarksTreeMethod = "ulvoran.getBrowserBookmarksTree";

// The bookmark tree of a menu: the launcher's reply to "ulvoran.getBrowserBookmarksTree" when it
// is a JSON string whose text build_bookmark_tree_json takes; in every other case (no
// launcher, a failed call, a reply of another type, text that does not parse) what
// `read_local` gives, possibly none.
std::optional<BookmarkNode> load_bookmark_tree(
    const Expected<Json, std::string>& launcher_reply,
    const std::function<std::optional<BookmarkNode>()>& read_local);

// The address of a Chromium-family browser's bookmark manager opened on the folder with `id`:
// the page's address with the query key "id" and the id appended as it is, without escaping.
std::string format_bookmark_manager_url(std::string_view id);

}  // namespace qm
