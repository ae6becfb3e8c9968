#include "core/shell/file_dialogs/file_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sim/sim_desktop.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using platform::DialogItem;
using platform::FileTypeFilter;
using platform::SimDesktop;

// A folder with two sub-folders and three files: a/, b/, one.txt, two.png, three.jpg.
class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder / "a");
        fs::create_directories(folder / "b");
        for (const char* name : {"one.txt", "two.png", "three.jpg"}) {
            test::write_test_file(folder / name, "x");
        }
    }

    std::string at(std::string_view relative) const { return (folder / relative).string(); }

    platform::FileDialogs& dialogs() { return *desktop.platform()->file_dialogs; }

    test::TempFolder folder;
    SimDesktop desktop;
    // The titles the cases expect are the Chinese ones.
    test::ScopedProcessLanguage language{UiLanguageCode::Chinese};
};

TEST_F(FileDialogs, RefusedDialogsShowNothingAndAnswerAsCancelled) {
    desktop.queue_open_dialog_answer({.items = std::vector<DialogItem>{at("one.txt")}});
    desktop.queue_folder_browser_answer({.folder = at("a")});

    EXPECT_TRUE(pick_file_dialog(dialogs(), false, at("a"), 5).empty());
    EXPECT_TRUE(pick_folder_dialog(dialogs(), false, std::nullopt, 5).empty());
    EXPECT_EQ(pick_background_image_dialog(dialogs(), false, std::nullopt, 5), std::nullopt);
    EXPECT_EQ(browse_for_folder_dialog(dialogs(), false, std::nullopt, 5), std::nullopt);
    EXPECT_TRUE(desktop.open_dialog_requests().empty());
    EXPECT_TRUE(desktop.folder_browser_requests().empty());
}

TEST_F(FileDialogs, TitlesAndFileTypesFollowTheUiLanguage) {
    struct Case {
        UiLanguageCode language;
        std::vector<std::string> titles;  // folders, files, background image, folder browser
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {UiLanguageCode::English,
         {"Select folders", "Select files", "Select a background image", "Select a folder"},
         {"Image files", "All files"}},
        {UiLanguageCode::Chinese,
         {"选择文件夹", "选择文件", "选择背景图片", "选择文件夹"},
         {"图片文件", "所有文件"}},
    };
    for (const Case& c : cases) {
        const test::ScopedProcessLanguage in_language(c.language);
        const platform::OpenDialogRequest image =
            open_dialog_request(OpenDialogKind::BackgroundImage, std::nullopt, 0);
        (void)browse_for_folder_dialog(dialogs(), true, std::nullopt, 0);
        const std::vector<std::string> titles = {
            open_dialog_request(OpenDialogKind::Folders, std::nullopt, 0).title,
            open_dialog_request(OpenDialogKind::Files, std::nullopt, 0).title, image.title,
            desktop.folder_browser_requests().back().title};
        EXPECT_EQ(titles, c.titles);
        std::vector<std::string> types;
        for (const FileTypeFilter& filter : image.file_types)
            types.push_back(filter.name);
        EXPECT_EQ(types, c.types);
    }
}

TEST_F(FileDialogs, FilePickerAsksForSeveralFilesAndKeepsTheDialogOrder) {
    desktop.queue_open_dialog_answer(
        {.items = std::vector<DialogItem>{at("two.png"), at("one.txt"), at("three.jpg")}});
    EXPECT_EQ(pick_file_dialog(dialogs(), true, "  " + at("a") + " ", 77),
              (std::vector<std::string>{at("two.png"), at("one.txt"), at("three.jpg")}));

    ASSERT_EQ(desktop.open_dialog_requests().size(), 1u);
    const platform::OpenDialogRequest request = desktop.open_dialog_requests().at(0);
    EXPECT_EQ(request.title, "选择文件");
    EXPECT_TRUE(request.multiple_selection);
    EXPECT_FALSE(request.pick_folders);
    EXPECT_TRUE(request.file_types.empty());
    EXPECT_EQ(request.start_folder, at("a"));
    EXPECT_EQ(request.file_name, std::nullopt);
    EXPECT_EQ(request.owner, 77u);
}

TEST_F(FileDialogs, CollectionSkipsItemsThatAreNotUsablePathsOfTheRightKind) {
    const std::vector<DialogItem> items = {
        std::nullopt,                // no file-system path
        "   ",                       // blank
        "\xFF\xFE",                  // not UTF-8
        at("missing.txt"),           // gone
        at("a"),                     // a folder
        " " + at("one.txt") + "\t",  // trimmed
        at("b/../two.png"),          // made normal
    };
    EXPECT_EQ(collect_dialog_results(items, DialogAccept::Files),
              (std::vector<std::string>{at("one.txt"), at("two.png")}));
    EXPECT_EQ(collect_dialog_results(items, DialogAccept::Folders),
              std::vector<std::string>{at("a")});
}

TEST_F(FileDialogs, FolderPickerAsksForFoldersAndKeepsOnlyFolders) {
    desktop.queue_open_dialog_answer(
        {.items = std::vector<DialogItem>{at("b"), at("one.txt"), at("a")}});
    EXPECT_EQ(pick_folder_dialog(dialogs(), true, std::nullopt, 0),
              (std::vector<std::string>{at("b"), at("a")}));
    const platform::OpenDialogRequest request = desktop.open_dialog_requests().at(0);
    EXPECT_EQ(request.title, "选择文件夹");
    EXPECT_TRUE(request.pick_folders);
    EXPECT_TRUE(request.multiple_selection);
    EXPECT_EQ(request.start_folder, std::nullopt);
}

TEST_F(FileDialogs, CancelledOrFailedDialogsGiveNothing) {
    desktop.queue_open_dialog_answer({.items = std::nullopt});
    EXPECT_TRUE(pick_file_dialog(dialogs(), true, std::nullopt, 0).empty());
    desktop.queue_open_dialog_answer({.items = std::vector<DialogItem>{}});
    EXPECT_TRUE(pick_folder_dialog(dialogs(), true, std::nullopt, 0).empty());
    EXPECT_EQ(pick_background_image_dialog(dialogs(), true, std::nullopt, 0), std::nullopt);
    EXPECT_EQ(browse_for_folder_dialog(dialogs(), true, std::nullopt, 0), std::nullopt);
}

TEST_F(FileDialogs, BackgroundImagePickerOffersTheImageTypesAndAnswersOneFile) {
    desktop.queue_open_dialog_answer(
        {.items = std::vector<DialogItem>{at("a"), at("two.png"), at("three.jpg")}});
    EXPECT_EQ(pick_background_image_dialog(dialogs(), true, at("one.txt"), 9), at("two.png"));

    const platform::OpenDialogRequest request = desktop.open_dialog_requests().at(0);
    EXPECT_EQ(request.title, "选择背景图片");
    EXPECT_FALSE(request.multiple_selection);
    EXPECT_FALSE(request.pick_folders);
    EXPECT_EQ(request.file_types,
              (std::vector<FileTypeFilter>{{"图片文件", "*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.webp"},
                                           {"所有文件", "*.*"}}));
    // Started at a file: its folder, with its name filled in.
    EXPECT_EQ(request.start_folder, folder.path().string());
    EXPECT_EQ(request.file_name, "one.txt");
    EXPECT_EQ(request.owner, 9u);

    desktop.queue_open_dialog_answer({.items = std::vector<DialogItem>{at("a")}});
    EXPECT_EQ(pick_background_image_dialog(dialogs(), true, std::nullopt, 9), std::nullopt);
}

TEST_F(FileDialogs, StartPathTable) {
    struct Case {
        std::optional<std::string> start;
        std::optional<DialogStart> expected;
    };
    const std::string root = folder.path().string();
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {" \t ", std::nullopt},
        {at("a"), DialogStart{at("a"), std::nullopt}},
        {"  " + at("a") + "/  ", DialogStart{at("a"), std::nullopt}},
        {at("a/./../b"), DialogStart{at("b"), std::nullopt}},
        {at("one.txt"), DialogStart{root, "one.txt"}},
        {at("a/missing"), DialogStart{at("a"), std::nullopt}},  // missing: its parent
        {at("missing/deeper"), std::nullopt},                   // no parent either
    };
    for (const Case& c : cases) {
        EXPECT_EQ(create_shell_item_for_path(c.start), c.expected) << c.start.value_or("<none>");
    }

    // A relative start is taken from the working folder.
    const fs::path working = fs::current_path();
    fs::current_path(folder.path());
    const auto relative = create_shell_item_for_path("b");
    fs::current_path(working);
    EXPECT_EQ(relative, (DialogStart{at("b"), std::nullopt}));
}

TEST_F(FileDialogs, FolderBrowserPreselectsAnExistingStartAndTrimsTheChoice) {
    desktop.queue_folder_browser_answer({.folder = " " + at("b") + " "});
    EXPECT_EQ(browse_for_folder_dialog(dialogs(), true, at("a"), 3), at("b"));
    desktop.queue_folder_browser_answer({.folder = "  "});
    EXPECT_EQ(browse_for_folder_dialog(dialogs(), true, at("missing"), 3), std::nullopt);
    desktop.queue_folder_browser_answer({.folder = "\xC0\x80"});
    EXPECT_EQ(browse_for_folder_dialog(dialogs(), true, "", 3), std::nullopt);

    const auto requests = desktop.folder_browser_requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], (platform::FolderBrowserRequest{"选择文件夹", at("a"), 3}));
    EXPECT_EQ(requests[1].selected_folder, std::nullopt);  // a missing start is not selected
    EXPECT_EQ(requests[2].selected_folder, std::nullopt);
}

TEST_F(FileDialogs, GuardedCollectionStopsAtTheFirstStaleCheck) {
    const std::vector<DialogItem> items = {at("one.txt"), at("two.png"), at("three.jpg")};
    // The session is tested three times before the items (the start, the result list, its
    // count) and three times per item (before it, after its path is read, after it is kept or
    // skipped): 12 times; it ends after each number of passed tests in turn, and every such
    // point drops what was gathered.
    for (int live_checks = 0; live_checks < 12; ++live_checks) {
        int calls = 0;
        const PickSessionCheck check = [&]() -> std::optional<std::string> {
            return ++calls > live_checks ? std::optional(pick_session_expired_error())
                                         : std::nullopt;
        };
        const auto result = collect_dialog_results_guarded(items, DialogAccept::Files, check);
        ASSERT_FALSE(result.has_value()) << live_checks;
        EXPECT_EQ(result.error(), "文件选择会话已失效，已停止选择。");
        EXPECT_EQ(calls, live_checks + 1);
    }
    int calls = 0;
    const auto whole = collect_dialog_results_guarded(items, DialogAccept::Files, [&calls] {
        ++calls;
        return std::optional<std::string>();
    });
    EXPECT_EQ(calls, 12);
    // An item without a path is tested before it and after it is skipped only.
    calls = 0;
    const std::vector<DialogItem> pathless = {std::nullopt};
    EXPECT_EQ(collect_dialog_results_guarded(pathless, DialogAccept::Files,
                                             [&calls] {
                                                 ++calls;
                                                 return std::optional<std::string>();
                                             }),
              std::vector<std::string>{});
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(whole, (std::vector<std::string>{at("one.txt"), at("two.png"), at("three.jpg")}));
    EXPECT_EQ(collect_dialog_results_guarded(items, DialogAccept::Folders, {}),
              std::vector<std::string>{});
}

TEST_F(FileDialogs, AWindowThatClosesWhileTheDialogIsOpenEndsAGuardedPick) {
    desktop.add_window({.handle = 40, .process_id = 1000, .thread_id = 8});
    const platform::WindowSystem& windows = *desktop.platform()->windows;
    const auto identity = get_window_root_process(windows, 40);
    ASSERT_TRUE(identity.has_value());
    desktop.queue_open_dialog_answer({.items = std::vector<DialogItem>{at("one.txt")},
                                      .while_open = [&] { desktop.remove_window(40); }});

    const auto items =
        dialogs().show_open_dialog(open_dialog_request(OpenDialogKind::Files, std::nullopt, 40));
    ASSERT_TRUE(items.has_value());
    const auto result = collect_dialog_results_guarded(
        *items, DialogAccept::Files, [&]() -> std::optional<std::string> {
            if (get_window_root_process(windows, 40) != identity) {
                return pick_session_expired_error();
            }
            return std::nullopt;
        });
    EXPECT_EQ(result, std::unexpected(pick_session_expired_error()));
}

TEST(WindowRootProcess, IdentifiesALiveWindowByRootProcessAndThread) {
    SimDesktop desktop;
    desktop.add_window({.handle = 1, .process_id = 1000, .thread_id = 11});
    desktop.add_window({.handle = 2, .parent = 1, .process_id = 1000, .thread_id = 12});
    const platform::WindowSystem& windows = *desktop.platform()->windows;

    EXPECT_EQ(get_window_root_process(windows, 1), (WindowRootProcess{1, 1000, 11}));
    EXPECT_EQ(get_window_root_process(windows, 2), (WindowRootProcess{1, 1000, 12}));
    EXPECT_EQ(get_window_root_process(windows, 0), std::nullopt);
    EXPECT_EQ(get_window_root_process(windows, 3), std::nullopt);
    desktop.remove_window(1);
    EXPECT_EQ(get_window_root_process(windows, 2), std::nullopt);
}

}  // namespace
}  // namespace qm
