#include "core/shell/bookmarks/browser_bookmarks.h"

#include <array>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/shell/bookmarks/bookmark_limits.h"
#include "core/shell/bookmarks/firefox_places.h"
#include "core/util/path.h"
#include "core/util/utf.h"

namespace qm {

namespace {

constexpr std::array<std::string_view, 3> kChromiumRoots = {"bookmark_bar", "other", "synced"};

// The text of the member when it is a string; empty when it is of another type.
std::string text_of(const Json& member) {
    return member.is_string() ? member.get_ref<const std::string&>() : std::string();
}

// The member `first` when the object has it, else `second`; null when it has neither.
const Json* member_or(const Json& object, std::string_view first, std::string_view second) {
    if (const auto it = object.find(first); it != object.end()) {
        return &*it;
    }
    if (const auto it = object.find(second); it != object.end()) {
        return &*it;
    }
    return nullptr;
}

std::optional<BookmarkNode> convert_node(const Json& value, BookmarkBudget& budget,
                                         std::size_t depth) {
    if (!value.is_object() || !budget.take(depth)) {
        return std::nullopt;
    }
    BookmarkNode node;
    if (const Json* name = member_or(value, "name", "title")) {
        node.name = text_of(*name);
    }
    if (const auto url = value.find("url"); url != value.end()) {
        node.url = text_of(*url);
    }
    if (const Json* id = member_or(value, "id", "guid")) {
        node.id = text_of(*id);
    }
    bool has_children_array = false;
    if (const auto children = value.find("children");
        children != value.end() && children->is_array()) {
        has_children_array = true;
        for (const Json& child : *children) {
            std::optional<BookmarkNode> converted = convert_node(child, budget, depth + 1);
            if (budget.exceeded()) {
                return std::nullopt;
            }
            if (converted) {
                node.children.push_back(std::move(*converted));
            }
        }
    }
    if (!node.name.empty() || !node.url.empty() || !node.children.empty() ||
        (has_children_array && !node.id.empty())) {
        return node;
    }
    return std::nullopt;
}

// The JSON value of a bookmark text within the size bound; none for anything longer, for bytes
// that are not UTF-8 and for text that is not one JSON value.
std::optional<Json> parse_bookmark_json(std::string_view text) {
    if (text.size() > kMaxBookmarkBytes || !is_valid_utf8(text)) {
        return std::nullopt;
    }
    Result<Json> parsed = parse_json(text, DuplicateKeys::KeepFirst);
    if (!parsed) {
        return std::nullopt;
    }
    return std::move(*parsed);
}

BookmarkNode tree_root(std::string id) {
    BookmarkNode root;
    root.id = std::move(id);
    root.name = std::string(kBookmarkTreeTitle);
    return root;
}

}  // namespace

bool BookmarkBudget::take(std::size_t depth) {
    if (exceeded_ || depth > kMaxBookmarkDepth || nodes_ >= kMaxBookmarkNodes) {
        exceeded_ = true;
        return false;
    }
    ++nodes_;
    return true;
}

std::optional<BookmarkNode> convert_bookmark_node(const Json& value) {
    BookmarkBudget budget;
    (void)budget.take(0);  // the tree's root, which the node would hang under
    std::optional<BookmarkNode> node = convert_node(value, budget, 1);
    if (budget.exceeded()) {
        return std::nullopt;
    }
    return node;
}

std::optional<BookmarkNode> build_bookmark_tree_json(std::string_view text) {
    const std::optional<Json> document = parse_bookmark_json(text);
    if (!document || !document->is_array() || document->empty()) {
        return std::nullopt;
    }
    const Json& first = document->front();
    if (!first.is_object()) {
        return std::nullopt;
    }
    const auto id = first.find("id");
    const auto children = first.find("children");
    if (id == first.end() || !id->is_string() || children == first.end() || !children->is_array()) {
        return std::nullopt;
    }
    BookmarkBudget budget;
    (void)budget.take(0);
    BookmarkNode root = tree_root(id->get<std::string>());
    for (const Json& child : *children) {
        std::optional<BookmarkNode> converted = convert_node(child, budget, 1);
        if (budget.exceeded()) {
            return std::nullopt;
        }
        if (converted) {
            root.children.push_back(std::move(*converted));
        }
    }
    return root;
}

std::optional<BookmarkNode> parse_bookmarks_file(std::string_view text) {
    const std::optional<Json> document = parse_bookmark_json(text);
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    const auto roots = document->find("roots");
    if (roots == document->end() || !roots->is_object()) {
        return std::nullopt;
    }
    BookmarkBudget budget;
    (void)budget.take(0);
    BookmarkNode root = tree_root(std::string(kLocalBookmarkRootId));
    for (const std::string_view key : kChromiumRoots) {
        const auto folder = roots->find(key);
        if (folder == roots->end()) {
            continue;
        }
        std::optional<BookmarkNode> converted = convert_node(*folder, budget, 1);
        if (budget.exceeded()) {
            return std::nullopt;
        }
        if (converted) {
            root.children.push_back(std::move(*converted));
        }
    }
    if (root.children.empty()) {
        return std::nullopt;
    }
    return root;
}

std::vector<std::filesystem::path> chromium_bookmark_files(const std::filesystem::path& config) {
    return {
        config / "google-chrome" / "Default" / "Bookmarks",
        config / "microsoft-edge" / "Default" / "Bookmarks",
        config / "chromium" / "Default" / "Bookmarks",
    };
}

std::optional<BrowserDataFolders> browser_data_folders(const platform::Environment& env) {
    const auto absolute_folder =
        [&env](std::string_view name) -> std::optional<std::filesystem::path> {
        const std::optional<std::string_view> value = env.get(name);
        if (!value || !value->starts_with('/')) {
            return std::nullopt;
        }
        return file_system_path(*value);
    };
    BrowserDataFolders folders;
    const std::optional<std::filesystem::path> home = absolute_folder("HOME");
    if (home) {
        folders.home = *home;
    }
    // A relative XDG_CONFIG_HOME is no configuration folder: the default one is used then.
    if (const std::optional<std::filesystem::path> config = absolute_folder("XDG_CONFIG_HOME")) {
        folders.config = *config;
    } else if (home) {
        folders.config = *home / ".config";
    } else {
        return std::nullopt;
    }
    return folders;
}

std::optional<BookmarkNode> read_browser_bookmarks(const BrowserDataFolders& folders,
                                                   bool headless) {
    if (headless || folders.config.empty()) {
        return std::nullopt;
    }
    for (const std::filesystem::path& file : chromium_bookmark_files(folders.config)) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error) || error) {
            continue;
        }
        const std::optional<std::vector<std::uint8_t>> bytes =
            read_bounded_file(file.native(), kMaxBookmarkBytes);
        if (!bytes) {
            return std::nullopt;
        }
        return parse_bookmarks_file(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    if (folders.home.empty()) {
        return std::nullopt;
    }
    const std::optional<std::filesystem::path> places = default_firefox_places(folders.home);
    if (!places) {
        return std::nullopt;
    }
    return read_firefox_places(*places);
}

std::optional<BookmarkNode> read_browser_bookmarks(const std::filesystem::path& home,
                                                   bool headless) {
    if (home.empty()) {
        return std::nullopt;
    }
    return read_browser_bookmarks(BrowserDataFolders{home / ".config", home}, headless);
}

std::optional<BookmarkNode> read_browser_bookmarks(const platform::Environment& env,
                                                   bool headless) {
    if (headless) {
        return std::nullopt;
    }
    const std::optional<BrowserDataFolders> folders = browser_data_folders(env);
    if (!folders) {
        return std::nullopt;
    }
    return read_browser_bookmarks(*folders, false);
}

std::optional<BookmarkNode> load_bookmark_tree(
    const Expected<Json, std::string>& launcher_reply,
    const std::function<std::optional<BookmarkNode>()>& read_local) {
    if (launcher_reply && launcher_reply->is_string()) {
        if (std::optional<BookmarkNode> tree =
                build_bookmark_tree_json(launcher_reply->get_ref<const std::string&>())) {
            return tree;
        }
    }
    return read_local ? read_local() : std::nullopt;
}

std::string format_bookmark_manager_url(std::string_view id) {
    return "chrome://bookmarks/?id=" + std::string(id);
}

}  // namespace qm
