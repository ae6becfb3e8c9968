#pragma once
// Bookmark trees written out in tests: a link and a folder.

#include <string>
#include <utility>
#include <vector>

#include "core/shell/bookmarks/browser_bookmarks.h"

namespace qm::test {

inline BrowserBookmark bookmark_link(std::string id, std::string title, std::string url) {
    return BrowserBookmark{std::move(id), std::move(title), std::move(url), {}};
}

inline BrowserBookmark bookmark_folder(std::string id, std::string title,
                                       std::vector<BrowserBookmark> children) {
    return BrowserBookmark{std::move(id), std::move(title), "", std::move(children)};
}

}  // namespace qm::test
