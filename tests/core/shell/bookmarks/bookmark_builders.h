#pragma once
// Bookmark trees written out in tests: a link and a folder.

#include <string>
#include <utility>
#include <vector>

#include "core/shell/bookmarks/browser_bookmarks.h"

namespace qm::test {

inline BookmarkNode bookmark_link(std::string id, std::string title, std::string url) {
    return BookmarkNode{std::move(id), std::move(title), std::move(url), {}};
}

inline BookmarkNode bookmark_folder(std::string id, std::string title,
                                    std::vector<BookmarkNode> children) {
    return BookmarkNode{std::move(id), std::move(title), "", std::move(children)};
}

}  // namespace qm::test
