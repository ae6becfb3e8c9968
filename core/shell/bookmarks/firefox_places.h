#pragma once
// Firefox's bookmarks: the default profile named by profiles.ini and the bookmark tables of its
// places database.
//
// Firefox keeps the database locked while it runs, so it is opened read-only and immutable (no
// lock taken, no journal read): what the last checkpoint wrote is what is read. The four
// Firefox roots map onto the three roots a Chromium file has, in Chromium's order: the
// toolbar as the bookmark bar, then the bookmarks menu and the unfiled bookmarks as the other
// bookmarks, then the mobile bookmarks as the synced ones; the tags folder is left out. Each
// keeps the title the database gives it.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/shell/bookmarks/browser_bookmarks.h"

namespace qm {

// The largest profiles.ini read.
inline constexpr std::uint64_t kMaxFirefoxProfilesIniBytes = 1024u * 1024u;

// The folder of the default profile that the text of profiles.ini names, relative paths taken
// under `firefox_folder`: the first install section's "Default" ([Install...]), else the
// profile section ([Profile...]) marked "Default=1", else the one profile when there is only
// one. A profile's "Path" is relative unless its "IsRelative" is "0". None when no profile is
// named or the path is empty or holds a NUL.
std::optional<std::filesystem::path> firefox_default_profile(
    std::string_view profiles_ini, const std::filesystem::path& firefox_folder);

// The places database of the default profile under `home` (.mozilla/firefox/profiles.ini),
// when that file names a profile and its "places.sqlite" is a regular file; none otherwise.
std::optional<std::filesystem::path> default_firefox_places(const std::filesystem::path& home);

// The bookmark tree of a places database: the root {kLocalBookmarkRootId, kBookmarkTreeTitle}
// with the mapped Firefox roots that exist as its children. Links keep their place's address,
// folders their contents in position order; separators and links without an address are left
// out. Ids are the rows' guids (the row id when a guid is empty). None when the database cannot
// be opened or read, lacks the tables, has none of the four roots, is past a bound of
// browser_bookmarks.h, holds a text longer than kMaxBookmarkBytes, or its query runs past a
// bounded amount of work.
std::optional<BookmarkNode> read_firefox_places(const std::filesystem::path& database);

}  // namespace qm
