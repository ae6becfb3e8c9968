#include "core/favorites/service/favorite_menu_adding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/favorites/service/favorite_adding.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/input/simulated/simulated_input.h"
#include "core/input/text_prompt.h"
#include "core/menu/menu_session.h"
#include "core/shell/file_menu/explorer_windows.h"
#include "platform/api/clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/favorites/adding/adding_test_host.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/support/fake_menu_sessions.h"
#include "tests/support/host_fakes.h"

namespace qm {
namespace {

using test::Ids;

const Json kUnchanged = build_menu_action_result(false, kMenuRefreshNone, nullptr);
const Json kClosedAndReloaded = build_menu_action_result(true, kMenuRefreshRoot, nullptr);
const Json kClosed = build_menu_action_result(true, kMenuRefreshNone, nullptr);

// A prompt that answers what the test set and records the owner it was shown for.
class StubPrompt final : public TextPrompt {
public:
    std::optional<std::string> answer;
    mutable std::vector<platform::WindowId> owners;

    std::optional<std::string> prompt_native_text(const HostCore&, std::string_view,
                                                  platform::WindowId owner) const override {
        owners.push_back(owner);
        return answer;
    }
};

class MenuAdding : public test::AddingHost {
protected:
    void SetUp() override { reopen(false); }

    void reopen(bool older_edition) {
        open_host(older_edition);
        std::filesystem::create_directories(host.layout->configs);
        HostServices services = *host.services;
        services.surface_commands = surface_commands;
        services.menu_sessions = sessions;
        services.text_prompt = std::make_shared<TextPromptSlot>();
        services.text_prompt->install(prompt);
        host.services = std::make_shared<const HostServices>(std::move(services));
        surface_commands->on_remember_paste_target = [this](const HostCore&, bool, bool,
                                                            std::uint64_t) {
            ++remembered;
            return Expected<void, std::string>();
        };
    }

    std::vector<FavorRecord> added_to(const std::string& folder, std::size_t before) {
        std::vector<FavorRecord> added;
        for (const std::string& id : children_of(folder)) {
            if (id != "a" && id != "b") {
                added.push_back(*read(id));
            }
        }
        EXPECT_EQ(children_of(folder).size(), before + added.size());
        return added;
    }

    std::shared_ptr<StubPrompt> prompt = std::make_shared<StubPrompt>();
    std::shared_ptr<test::FakeSurfaceCommands> surface_commands =
        std::make_shared<test::FakeSurfaceCommands>();
    std::shared_ptr<test::FakeMenuSessions> sessions = std::make_shared<test::FakeMenuSessions>();
    int remembered = 0;
};

// --- Picked paths ---

TEST_F(MenuAdding, PickedPathsAreTrimmedAndAddedIntoThePayloadsFolder) {
    const Json reply{{"paths", Json::array({"  ", 5, " /nowhere/picked "})}, {"cancelled", false}};
    struct Case {
        Json payload;
        InsertPosition position;
        Ids order;  // the folder's children, "new" for the added favorite
    };
    const Case cases[] = {
        {Json{{"favorId", "f"}}, InsertPosition::End, {"a", "b", "new"}},
        {Json{{"parentId", " f "}, {"favorId", "top"}}, InsertPosition::Start, {"new", "a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.dump());
        open_host(false);
        host.state->lock()->global_config.favor.default_insert_pos = c.position;

        const auto result = add_picked_favor_paths(host, c.payload, reply);

        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, kClosedAndReloaded);
        const std::vector<FavorRecord> added = added_to("f", 2);
        ASSERT_EQ(added.size(), 1U);
        EXPECT_EQ(added[0].body_text, "/nowhere/picked");
        Ids expected = c.order;
        for (std::string& id : expected) {
            id = id == "new" ? added[0].id : id;
        }
        EXPECT_EQ(children_of("f"), expected);
        EXPECT_EQ(changed_ids(), Ids{added[0].id});
    }
}

TEST_F(MenuAdding, APickerWithoutAUsablePathKeepsTheMenuAndErrorsPassThrough) {
    const std::size_t before = favorite_count();
    const Json payload{{"parentId", "f"}};
    for (const Json& reply : {Json{{"paths", Json::array()}, {"cancelled", true}},
                              Json{{"paths", Json::array({" \t", 3, nullptr})}}, Json("x"),
                              Json{{"path", "/one"}}, Json()}) {
        const auto result = add_picked_favor_paths(host, payload, reply);
        ASSERT_TRUE(result.has_value()) << reply.dump();
        EXPECT_EQ(*result, kUnchanged) << reply.dump();
    }
    const Expected<Json, std::string> failed = std::unexpected(std::string("picker broke"));
    EXPECT_EQ(add_picked_favor_paths(host, payload, failed).error(), "picker broke");
    EXPECT_EQ(add_picked_favor_paths(host, Json{{"favorId", "missing"}},
                                     Json{{"paths", Json::array({"/p"})}})
                  .error(),
              "Favorite folder not found: missing");
    EXPECT_EQ(favorite_count(), before);
    EXPECT_TRUE(events().empty());
}

// --- A folder named in the prompt ---

TEST(FavoritesPageRoute, PartsInOrderEachEncodedAndOnlyWhenNotBlank) {
    EXPECT_EQ(favorites_page_route("", ""), "/favorites");
    EXPECT_EQ(favorites_page_route(" ", " \t"), "/favorites");
    EXPECT_EQ(favorites_page_route("", "n1"), "/favorites?itemId=n1");
    EXPECT_EQ(favorites_page_route(" p ", ""), "/favorites?parentId=p");
    EXPECT_EQ(favorites_page_route("a b", "c&d=é"),
              "/favorites?parentId=a%20b&itemId=c%26d%3D%C3%A9");
}

TEST_F(MenuAdding, ANamedFolderIsMadeAndTheFavoritesPageOpensOnIt) {
    struct Case {
        Json payload;
        std::optional<std::string> parent;
    };
    const Case cases[] = {
        {Json{{"parentId", "f"}}, "f"},
        {Json{{"favorId", " f "}}, "f"},
        {Json::object(), std::nullopt},
    };
    for (const bool older_edition : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.payload.dump() + (older_edition ? " older edition" : " native"));
            reopen(older_edition);
            remembered = 0;
            {
                auto state = host.state->lock();
                state->history_window = 0x77;
                state->global_config.favor.default_insert_pos = InsertPosition::End;
            }
            prompt->answer = "  New folder ";
            prompt->owners.clear();

            const auto result = create_favor_folder_from_menu(host, c.payload, nullptr);

            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(*result, kClosedAndReloaded);
            EXPECT_EQ(prompt->owners, std::vector<platform::WindowId>{0x77});
            const std::vector<HostEvent> queued = events();
            ASSERT_EQ(queued.size(), 2U);
            ASSERT_EQ(queued[0].name, "favoritesChanged");
            const std::string id = queued[0].payload["upsertIds"][0].get<std::string>();
            const FavorRecord folder = *read(id);
            EXPECT_TRUE(folder.is_folder);
            EXPECT_EQ(folder.name, "New folder");
            EXPECT_EQ(folder.parent_id, c.parent);
            const std::string route =
                c.parent ? "/favorites?parentId=f&itemId=" + id : "/favorites?itemId=" + id;
            EXPECT_EQ(queued[1],
                      (HostEvent{"navigate", Json{{"route", route}, {"page", "favor"}}}));
            EXPECT_EQ(host.state->lock()->surface_routes["clipboard"], route);
            EXPECT_EQ(remembered, 1);
            if (c.parent) {
                EXPECT_EQ(children_of("f"), (Ids{"a", "b", id}));
            } else {
                Ids roots = host.state->lock()->global_config.favor.root_children;
                std::ranges::sort(roots);
                Ids expected{"f", "top", id};
                std::ranges::sort(expected);
                EXPECT_EQ(roots, expected);
            }
        }
    }
}

TEST_F(MenuAdding, ADismissedPromptOrAnEndedSessionMakesNoFolder) {
    const std::size_t before = favorite_count();
    prompt->answer = std::nullopt;
    const auto dismissed = create_favor_folder_from_menu(host, Json{{"parentId", "f"}}, nullptr);
    ASSERT_TRUE(dismissed.has_value()) << dismissed.error();
    EXPECT_EQ(*dismissed, kUnchanged);

    // The menu closed while the prompt was open: its session no longer checks out.
    prompt->answer = "late";
    MenuSession ended;
    ended.session_id = "s-gone";
    ended.host = std::weak_ptr<const void>(host.state);
    const auto late = create_favor_folder_from_menu(host, Json{{"parentId", "f"}}, &ended);
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error(), kMenuSessionEndedText);

    const auto refused = create_favor_folder_from_menu(host, Json{{"parentId", "x"}}, nullptr);
    EXPECT_EQ(refused.error(), "Favorite folder not found: x");

    EXPECT_EQ(favorite_count(), before);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(remembered, 0);
    EXPECT_FALSE(host.state->lock()->surface_routes.contains("clipboard"));
}

TEST_F(MenuAdding, AWindowLayerThatCannotShowTheHistoryWindowIsReportedNotHidden) {
    surface_commands->on_remember_paste_target = nullptr;
    prompt->answer = "kept";
    const auto result = create_favor_folder_from_menu(host, Json::object(), nullptr);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find("not available"), std::string::npos) << result.error();
    // The folder was made before the window was asked for; it stays and is announced, but no
    // navigation is queued for a window that is not there.
    const std::vector<HostEvent> queued = events();
    ASSERT_EQ(queued.size(), 1U);
    EXPECT_EQ(queued[0].name, "favoritesChanged");
}

// --- The selection of another window ---

constexpr platform::WindowId kEditor = 0x200;
constexpr platform::ProcessId kEditorProcess = 4242;

class SelectionAdding : public MenuAdding {
protected:
    void SetUp() override {
        MenuAdding::SetUp();
        host.platform = desktop.platform();
        host.input_clock = clock;
        desktop.add_window(
            {.handle = kEditor, .rect = {0, 0, 800, 600}, .process_id = kEditorProcess});
        desktop.set_foreground(kEditor);
        desktop.clipboard().copy_from(kEditorProcess + 1, text("before"));
        hook = host.platform->input_hooks
                   ->install_keyboard_hook([this](const platform::KeyEvent& event) {
                       if (event.injected && event.down && event.virtual_key == vk::kC) {
                           ++copies;
                           if (on_copy) {
                               on_copy();
                           }
                       }
                       return platform::HookVerdict::Pass;
                   })
                   .value();
    }

    static std::vector<platform::ClipboardEntry> text(std::string_view value) {
        return {{std::string(platform::kUnicodeTextFormat), test::wide_nul(value)}};
    }
    void copies_text(std::string value) {
        on_copy = [this, value] { desktop.clipboard().copy_from(kEditorProcess, text(value)); };
    }
    std::vector<HostEvent> toasts() {
        std::vector<HostEvent> found;
        for (HostEvent& event : events()) {
            if (event.name == "toast") {
                found.push_back(std::move(event));
            }
        }
        return found;
    }

    platform::SimDesktop desktop;
    std::shared_ptr<test::ManualInputClock> clock = std::make_shared<test::ManualInputClock>();
    platform::HookHandle hook;
    std::function<void()> on_copy;
    int copies = 0;
};

TEST_F(SelectionAdding, TheCopiedSelectionIsAddedIntoThePayloadsFolder) {
    copies_text("picked words");
    host.state->lock()->global_config.favor.default_insert_pos = InsertPosition::Start;

    const auto result = add_favor_from_selection(host, Json{{"favorId", "f"}}, kEditor);

    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, kClosed);
    EXPECT_EQ(copies, 1);
    const Ids children = children_of("f");
    ASSERT_EQ(children.size(), 3U);
    EXPECT_EQ(read(children[0])->body_text, "picked words");
    EXPECT_EQ(changed_ids(), Ids{children[0]});
}

TEST_F(SelectionAdding, NothingCopiedFailsAndNothingAddedWarns) {
    // The window copies nothing: the clipboard stays as it was.
    on_copy = nullptr;
    const auto silent = add_favor_from_selection(host, Json{{"parentId", "f"}}, kEditor);
    ASSERT_FALSE(silent.has_value());
    EXPECT_EQ(silent.error(), selection_not_copied_text());
    EXPECT_TRUE(events().empty());

    // The copy brings only a format nothing is made of.
    on_copy = [this] {
        desktop.clipboard().copy_from(kEditorProcess, {{"application/x-private", "data"}});
    };
    const auto blank = add_favor_from_selection(host, Json{{"parentId", "f"}}, kEditor);
    ASSERT_TRUE(blank.has_value()) << blank.error();
    EXPECT_EQ(*blank, kClosed);
    const std::vector<HostEvent> warned = toasts();
    ASSERT_EQ(warned.size(), 1U);
    EXPECT_EQ(warned[0].payload["message"], nothing_added_warning());
    EXPECT_EQ(warned[0].payload["kind"], "warning");
    EXPECT_EQ(children_of("f"), (Ids{"a", "b"}));
}

TEST_F(SelectionAdding, ARefusedFolderStopsBeforeAnyKeyIsSent) {
    copies_text("unused");
    for (const char* parent : {"missing", "a", "ROOT"}) {
        EXPECT_FALSE(add_favor_from_selection(host, Json{{"parentId", parent}}, kEditor));
    }
    EXPECT_EQ(copies, 0);
    EXPECT_TRUE(events().empty());
}

// --- The file menu's lists ---

// A file manager whose windows show the given folders, or whose listing fails.
class ListedExplorerWindows final : public ExplorerWindows {
public:
    explicit ListedExplorerWindows(Expected<std::vector<ExplorerWindowEntry>, std::string> listed)
        : listed_(std::move(listed)) {}
    Expected<std::vector<ExplorerWindowEntry>, std::string> list_explorer_windows() const override {
        return listed_;
    }

private:
    Expected<std::vector<ExplorerWindowEntry>, std::string> listed_;
};

struct OpenFoldersCase {
    const char* name;
    Expected<std::vector<ExplorerWindowEntry>, std::string> listed;
    bool headless;
    Json opened;
    std::optional<std::string> error;
};

TEST_F(MenuAdding, TheFileMenuDocumentKeepsTheLinesAndListsTheFoldersOpenNow) {
    {
        auto state = host.state->lock();
        state->file_menu_paths.lines = {"/home/u/docs", "# note"};
        state->file_menu_paths.opened_folders = {"/stored/earlier"};
    }
    const std::string unavailable = "The file manager cannot be asked.";
    const std::vector<ExplorerWindowEntry> windows = {{.path = "/home/u/b", .handle = 1},
                                                      {.path = "  ", .handle = 2},
                                                      {.path = "/home/u/A", .handle = 3},
                                                      {.path = "/home/u/a", .handle = 4},
                                                      {.path = "/home/u/b", .handle = 5}};
    const OpenFoldersCase cases[] = {
        {"front-most first, each once", windows, false, Json{"/home/u/b", "/home/u/A"},
         std::nullopt},
        {"none open", std::vector<ExplorerWindowEntry>{}, false, Json::array(), std::nullopt},
        {"the listing fails", std::unexpected(unavailable), false, Json::array(), unavailable},
        {"headless asks nothing", std::unexpected(unavailable), true, Json::array(), std::nullopt},
    };
    for (const OpenFoldersCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostServices services = *host.services;
        services.explorer_windows = std::make_shared<const ListedExplorerWindows>(c.listed);
        host.services = std::make_shared<const HostServices>(std::move(services));
        host.process_mode = std::make_shared<ProcessMode>(nullptr);
        if (c.headless) {
            host.process_mode->set_headless();
        }
        const FileMenuPathsDocument loaded = load_file_menu_paths_document(host);
        EXPECT_EQ(loaded.document["lines"], (Json{"/home/u/docs", "# note"}));
        EXPECT_EQ(loaded.document["paths"], Json{"/home/u/docs"});
        EXPECT_EQ(loaded.document["openedFolders"], c.opened);
        EXPECT_EQ(loaded.opened_folders_error, c.error);
        // The stored folders are not what the file manager shows now, and stay as they were.
        EXPECT_EQ(host.state->lock()->file_menu_paths.opened_folders, Ids{"/stored/earlier"});
    }
}

}  // namespace
}  // namespace qm
