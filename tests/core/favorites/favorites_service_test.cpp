#include "core/favorites/favorites_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qm {
namespace {

// Without the service every operation fails with its own text, never with a silent success;
// the neutral answers keep what the caller gave.
TEST(UnavailableFavorites, EveryOperationFailsWithItsText) {
    const UnavailableFavorites favorites;
    const Json params = Json{{"id", "1"}};
    // Generic because the operations have different success types; only the error is a string in
    // all of them. "(succeeded)" matches no expected text, so a call that succeeds fails its row.
    const auto text = [](const auto& result) -> std::string {
        return result.has_value() ? std::string("(succeeded)") : result.error();
    };
    const struct {
        const char* name;
        // Wraps the differing calls in one type. The lambdas capture favorites and params by
        // reference, so both must be declared before the table and outlive it.
        std::function<std::string()> call;
        const char* text;
    } cases[] = {
        {"show_panel_for_verb", [&] { return text(favorites.show_panel_for_verb("f")); },
         "Showing the favorite panel is not available in this process."},
        {"show_favor_panel", [&] { return text(favorites.show_favor_panel(params)); },
         "Showing the favorite panel is not available in this process."},
        {"hide_favor_panel", [&] { return text(favorites.hide_favor_panel()); },
         "Hiding the favorite panel is not available in this process."},
        {"create_collect_draft",
         [&] { return text(favorites.create_collect_draft(FavorRecord{})); },
         "Keeping a collect draft is not available in this process."},
        {"commit_collect_draft", [&] { return text(favorites.commit_collect_draft(params)); },
         "Saving a collect draft is not available in this process."},
        {"add_favor_text_items", [&] { return text(favorites.add_favor_text_items(params)); },
         "Adding favorites from text is not available in this process."},
        {"add_clip_to_favorites", [&] { return text(favorites.add_clip_to_favorites(params)); },
         "Copying a history item to favorites is not available in this process."},
        {"require_favor_parent_folder",
         [&] { return text(favorites.require_favor_parent_folder("folder")); },
         "Checking a favorites folder is not available in this process."},
        {"add_favor_from_clipboard",
         [&] { return text(favorites.add_favor_from_clipboard(params, ClipboardSnapshot{})); },
         "Adding favorites from the clipboard is not available in this process."},
        {"invoke_menu_node", [&] { return text(favorites.invoke_menu_node(MenuNodeInvocation{})); },
         "Invoking a menu node is not available in this process."},
        {"invoke_menu_node_by_id",
         [&] { return text(favorites.invoke_menu_node_by_id("s1", "n", params)); },
         "Invoking a menu node is not available in this process."},
    };
    for (const auto& c : cases) {
        // Expects rather than asserts, so one wrong text does not hide the rows after it.
        EXPECT_EQ(c.call(), c.text) << c.name;
    }
}

TEST(UnavailableFavorites, ThePanelFolderIsTheTrimmedIdAndTheRequestStaysAsItIs) {
    const UnavailableFavorites favorites;
    // The ideographic space U+3000 is trimmed as well as ASCII spaces and tabs.
    EXPECT_EQ(favorites.resolve_panel_folder_for_verb("\u3000 folder-7 \t"), "folder-7");
    // A blank id becomes an empty string, not an error.
    EXPECT_EQ(favorites.resolve_panel_folder_for_verb("   "), "");
    const Json request = Json{{"parentId", "p"}};
    EXPECT_EQ(favorites.read_insert_index(request), request);
}

}  // namespace
}  // namespace qm
