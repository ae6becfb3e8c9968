#include "core/shell/explorer/file_manager_windows.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using platform::PublishedFolderWindow;
using platform::PublishedLocations;
using platform::WindowId;

// A desktop whose windows a test lists, front-most first.
class ListedWindows final : public platform::DesktopWindows {
public:
    struct Window {
        WindowId id;
        std::string class_name;
        std::string title;
        platform::ProcessId process = 0;
    };
    explicit ListedWindows(std::vector<Window> windows) : windows_(std::move(windows)) {}

    std::vector<WindowId> stacking_order() const override {
        std::vector<WindowId> order;
        for (const Window& window : windows_) {
            order.push_back(window.id);
        }
        return order;
    }
    std::optional<platform::TopLevelWindowState> window_state(WindowId id) const override {
        for (const Window& window : windows_) {
            if (window.id == id) {
                platform::TopLevelWindowState state;
                state.title = window.title;
                state.class_name = window.class_name;
                state.process_id = window.process;
                return state;
            }
        }
        return std::nullopt;
    }
    bool set_window_toggle(WindowId, platform::WindowToggle, bool) override { return false; }
    bool move_window(WindowId, std::int32_t, std::int32_t) override { return false; }
    bool close_window(WindowId) override { return false; }
    Expected<void, std::string> end_process(platform::ProcessId) override {
        return std::unexpected(std::string("no"));
    }
    std::optional<platform::WindowPixels> capture_window(WindowId) const override {
        return std::nullopt;
    }

private:
    std::vector<Window> windows_;
};

class GivenLocations final : public platform::FileManagerLocations {
public:
    explicit GivenLocations(Expected<std::optional<PublishedLocations>, std::string> given)
        : given_(std::move(given)) {}
    Expected<std::optional<PublishedLocations>, std::string> published_locations() const override {
        return given_;
    }

private:
    Expected<std::optional<PublishedLocations>, std::string> given_;
};

using Entries = std::vector<ExplorerWindowEntry>;

Entries query(const PublishedLocations& published, const ListedWindows& windows) {
    auto entries = query_file_manager_windows(GivenLocations(published), windows);
    EXPECT_TRUE(entries.has_value()) << entries.error();
    return entries.value_or(Entries{});
}

TEST(FileManagerWindows, PublishedWindowsFollowTheStackingOrderWithTheirTabsTogether) {
    // Window ids as numbers (decimal or hexadecimal) name the X11 windows.
    const ListedWindows windows({{0x30, "Org.gnome.Nautilus", "b", 7},
                                 {0x99, "XTerm", "b", 0},
                                 {0x20, "Org.gnome.Nautilus", "a", 7}});
    const PublishedLocations published{
        .windows = {{"32", {"file:///home/u/a", "file:///home/u/a%20tab"}},
                    {"0x30", {"file:///home/u/b"}},
                    {"/org/gnome/x/window/9", {"file:///srv"}}},
        .per_window = true,
        .owner_process = 7};
    EXPECT_EQ(query(published, windows), (Entries{{"/home/u/b", "b", 0x30},
                                                  {"/home/u/a", "a", 0x20},
                                                  {"/home/u/a tab", "a tab", 0x20},
                                                  {"/srv", "srv", 0}}));
}

TEST(FileManagerWindows, WindowsWithoutNumericIdsAreMatchedByTheirFolderName) {
    const ListedWindows windows({{0x41, "nautilus", "Downloads", 7},
                                 {0x42, "nautilus", "/srv/data", 7},
                                 {0x43, "gedit", "Music", 8}});
    const PublishedLocations published{.windows = {{"w1", {"file:///srv/data"}},
                                                   {"w2", {"file:///home/u/Music"}},
                                                   {"w3", {"file:///home/u/Downloads"}}},
                                       .per_window = true,
                                       .owner_process = 7};
    // "Music" is not the file manager's window: that folder stays without one.
    EXPECT_EQ(query(published, windows), (Entries{{"/home/u/Downloads", "Downloads", 0x41},
                                                  {"/srv/data", "data", 0x42},
                                                  {"/home/u/Music", "Music", 0}}));
}

TEST(FileManagerWindows, OneWindowLeftOnEachSideIsPaired) {
    const ListedWindows windows({{0x41, "nautilus", "Home", 7}});
    const PublishedLocations published{
        .windows = {{"w1", {"file:///home/u"}}}, .per_window = true, .owner_process = 7};
    EXPECT_EQ(query(published, windows), (Entries{{"/home/u", "u", 0x41}}));
}

// A folder without a name of its own is called after the file manager, in the UI language.
TEST(FileManagerWindows, AFlatListHasNoWindowsAndKeepsItsOrder) {
    const ListedWindows windows({{0x41, "nautilus", "x", 7}});
    const PublishedLocations published{
        .windows = {{"", {"file:///b", "file:///a", "file:///", "trash:///"}}},
        .per_window = false,
        .owner_process = 7};
    const std::pair<UiLanguageCode, std::string> languages[] = {
        {UiLanguageCode::Chinese, "文件管理器"}, {UiLanguageCode::English, "File manager"}};
    for (const auto& [language, unnamed] : languages) {
        const test::ScopedProcessLanguage in(language);
        EXPECT_EQ(query(published, windows), (Entries{{"/b", "b", 0},
                                                      {"/a", "a", 0},
                                                      {"/", unnamed, 0},
                                                      {"trash:///", unnamed, 0}}));
    }
}

TEST(FileManagerWindows, AnEmptyPublicationMeansNoFolderIsOpen) {
    const ListedWindows windows({{0x41, "Thunar", "/home/u - Thunar", 7}});
    EXPECT_EQ(query(PublishedLocations{.per_window = true}, windows), Entries{});
}

TEST(FileManagerWindows, WithoutAPublicationTheFileManagersTitlesAreRead) {
    const ListedWindows windows({
        {0x51, "Thunar", "/home/u/sp ace - Thunar", 0},
        {0x52, "XTerm", "/home/u", 0},
        {0x53, "Pcmanfm", "/home/u/-dash", 0},
        {0x54, "Thunar", "Downloads - Thunar", 0},
        {0x55, "dolphin", "/home/u/文档 — Dolphin", 0},
        {0x56, "Caja", "Thunar", 0},
    });
    auto entries =
        query_file_manager_windows(GivenLocations(std::optional<PublishedLocations>()), windows);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    // A bare folder name gives no path (the listings drop such an entry).
    EXPECT_EQ(*entries, (Entries{{"/home/u/sp ace", "sp ace", 0x51},
                                 {"/home/u/-dash", "-dash", 0x53},
                                 {"", "Downloads", 0x54},
                                 {"/home/u/文档", "文档", 0x55},
                                 {"", "Thunar", 0x56}}));
}

TEST(FileManagerWindows, AFileManagerThatDoesNotAnswerFailsTheLook) {
    const ListedWindows windows({});
    auto entries = query_file_manager_windows(
        GivenLocations(std::unexpected(std::string("Connection timed out"))), windows);
    ASSERT_FALSE(entries.has_value());
    EXPECT_EQ(entries.error(), "Connection timed out");
}

TEST(FileManagerWindows, TitlesAndClasses) {
    EXPECT_TRUE(is_file_manager_window_class("thunar"));
    EXPECT_TRUE(is_file_manager_window_class("Org.gnome.Nautilus"));
    EXPECT_FALSE(is_file_manager_window_class("Firefox"));
    EXPECT_EQ(path_from_window_title("/a - b - Thunar"), "/a - b");
    EXPECT_EQ(path_from_window_title("/a - b"), "/a - b");
    EXPECT_EQ(path_from_window_title("~/a - Thunar"), "");
    EXPECT_EQ(path_from_window_title(" - Thunar"), "");
    EXPECT_EQ(file_manager_location_name("Downloads – Files"), "Downloads");
}

}  // namespace
}  // namespace qm
