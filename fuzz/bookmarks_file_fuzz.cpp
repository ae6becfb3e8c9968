// Fuzz target: the bookmark readers of outside text. The first byte picks the reader (even: a
// Chromium-family Bookmarks file, odd: the launcher's bookmark tree), the rest is the text.
// Besides not crashing, a tree that is read keeps the readers' bounds and rules: the titled root
// with an empty url, no node deeper or more nodes than the bounds allow, every node one the keep
// rule takes, every text valid UTF-8, and a file's root holding at most its three folders.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/bookmarks/browser_bookmarks.h"
#include "core/util/utf.h"
#include "fuzz/fuzz_target.h"

namespace qm::fuzz {

namespace {

// Checks the subtree below `node` (at `depth`) and counts its nodes into `nodes`.
void check_subtree(const BookmarkNode& node, std::size_t depth, std::size_t& nodes) {
    ++nodes;
    if (depth > kMaxBookmarkDepth) {
        fail("a node lies deeper than the depth bound");
    }
    if (nodes > kMaxBookmarkNodes) {
        fail("the tree holds more nodes than the node bound");
    }
    if (!is_valid_utf8(node.id) || !is_valid_utf8(node.name) || !is_valid_utf8(node.url)) {
        fail("a node holds text that is not UTF-8");
    }
    if (depth > 0 && node.name.empty() && node.url.empty() && node.children.empty() &&
        node.id.empty()) {
        fail("a node the keep rule drops is in the tree");
    }
    for (const BookmarkNode& child : node.children) {
        check_subtree(child, depth + 1, nodes);
    }
}

}  // namespace

std::vector<std::string> generated_inputs() {
    // Folders nested past the depth bound and past the JSON reader's, closed and unclosed, for
    // both readers; and a bar holding more links than the node bound.
    std::vector<std::string> inputs;
    for (const std::size_t levels :
         {kMaxBookmarkDepth, kMaxBookmarkDepth + 1, std::size_t{100000}}) {
        std::string open;
        for (std::size_t i = 0; i < levels; ++i) {
            open += R"({"id":"f","children":[)";
        }
        std::string close;
        for (std::size_t i = 0; i < levels; ++i) {
            close += "]}";
        }
        inputs.push_back(std::string(1, '\0') + R"({"roots":{"bookmark_bar":)" + open + close +
                         "}}");
        inputs.push_back(std::string(1, '\1') + R"([{"id":"r","children":[)" + open + close +
                         "]}]");
        inputs.push_back(std::string(1, '\0') + R"({"roots":{"other":)" + open);
    }
    std::string wide = std::string(1, '\0') + R"({"roots":{"synced":{"children":[)";
    for (std::size_t i = 0; i < kMaxBookmarkNodes; ++i) {
        wide += i == 0 ? R"({"url":"u"})" : R"(,{"url":"u"})";
    }
    inputs.push_back(wide + "]}}}");
    return inputs;
}

}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qm::fuzz::fail;
    if (size == 0) {
        return 0;
    }
    const bool launcher = (data[0] & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::optional<qm::BookmarkNode> tree =
        launcher ? qm::build_bookmark_tree_json(text) : qm::parse_bookmarks_file(text);
    if (!tree) {
        return 0;
    }
    if (tree->name != qm::kBookmarkTreeTitle || !tree->url.empty()) {
        fail("the root is not the titled folder");
    }
    if (!launcher && (tree->id != qm::kLocalBookmarkRootId || tree->children.empty() ||
                      tree->children.size() > 3)) {
        fail("a file's root is not the local root over one to three folders");
    }
    std::size_t nodes = 0;
    qm::fuzz::check_subtree(*tree, 0, nodes);
    return 0;
}
