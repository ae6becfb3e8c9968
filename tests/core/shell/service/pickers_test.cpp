/*
 * Drives the picker functions against a fake desktop that answers from queues and records what it
 * was asked. A test makes real files or folders, queues the answer, calls a picker on the host's
 * shell, then compares the JSON reply and the recorded requests. Dialogs must be allowed and the
 * language scope opened before the call, because a refused dialog leaves no request and the titles
 * are compared in Chinese. With no answer queued, a permitted dialog counts as dismissed but its
 * request is still recorded.
 */
#include "core/shell/service/pickers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/util/hash.h"
#include "tests/core/shell/service/files_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

// Nonzero, so a dialog owned by this window can be told apart from the owner 0 expected once the
// history window is closed.
constexpr platform::WindowId kHistoryWindow = 42;

struct PickerHost : test::FilesHost {
    // The lock lives in a temporary and is let go at the end of this statement, so the pickers can
    // read the owner later.
    PickerHost() { host.state->lock()->history_window = kHistoryWindow; }

    std::string make_dir(const std::string& name) {
        std::filesystem::create_directories(folder / name);
        return (folder / name).string();
    }
    std::string make_file(const std::string& name, std::string_view bytes = "x") {
        test::write_test_file(folder / name, bytes);
        return (folder / name).string();
    }
    void answer_open_dialog(std::vector<std::string> paths) {
        // Builds one item per path and keeps their order, which the test of several files relies
        // on.
        std::vector<platform::DialogItem> items(paths.begin(), paths.end());
        desktop.queue_open_dialog_answer({std::move(items), {}});
    }
};

TEST(ReadInitialPath, ReadsTheCamelCaseKeyFirstAndTrims) {
    // The first key wins by being present, not by being usable: with a number or blanks under
    // "initialPath" the result is empty, although "InitialPath" holds "/x". Trimming covers the
    // wide space U+3000 as well as ASCII blanks, and a value that is not an object gives no path.
    const std::vector<std::pair<Json, std::optional<std::string>>> cases = {
        {Json{{"initialPath", "  /a/b \u3000"}}, "/a/b"},
        {Json{{"InitialPath", " /x "}}, "/x"},
        {Json{{"initialPath", 5}, {"InitialPath", "/x"}}, std::nullopt},
        {Json{{"initialPath", "   "}, {"InitialPath", "/x"}}, std::nullopt},
        {Json{{"initialpath", "/x"}}, std::nullopt},
        {Json::array({"/x"}), std::nullopt},
        {Json("/x"), std::nullopt},
        {Json(nullptr), std::nullopt},
    };
    for (const auto& [params, expected] : cases) {
        EXPECT_EQ(read_initial_path_param(params), expected) << params.dump();
    }
}

TEST(Pickers, RefusedDialogsAnswerCancelledWithoutShowingAnything) {
    PickerHost fx;
    // Headless wins over the dialogs switch.
    fx.allow_dialogs();
    fx.host.process_mode->set_headless();
    // Comparing the dumped text pins the shape of an empty reply: the list pickers answer [],
    // while the single-path pickers answer null.
    EXPECT_EQ(dump_json_compact(pick_files(*fx.host.services->shell, Json::object())),
              R"({"paths":[],"cancelled":true})");

    PickerHost unset;  // the switch is not set
    EXPECT_EQ(dump_json_compact(pick_folder(*unset.host.services->shell, Json::object())),
              R"({"path":null,"cancelled":true})");
    EXPECT_EQ(dump_json_compact(pick_directories(*unset.host.services->shell, Json::object())),
              R"({"paths":[],"cancelled":true})");
    // This picker can also fail, so its reply comes wrapped; being cancelled is still a value and
    // not an error.
    const auto image = pick_background_image(*unset.host.services->shell, Json::object());
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(dump_json_compact(*image), R"({"path":null,"cancelled":true})");

    PickerHost other;
    // The leading space is enough to leave the switch off: " 1" is not trimmed into a permission.
    other.desktop.set_environment_variable("STOWLARK_VEYRO_ALLOW_DIALOGS", " 1");
    EXPECT_EQ(pick_files(*other.host.services->shell, Json::object()).at("cancelled"), true);

    // The replies alone prove little, since a dismissed dialog reads the same. Empty request lists
    // show that the refusal came before the desktop was asked.
    for (const auto* host : {&fx, &unset, &other}) {
        EXPECT_TRUE(host->desktop.open_dialog_requests().empty());
        EXPECT_TRUE(host->desktop.folder_browser_requests().empty());
    }
}

TEST(Pickers, PickFilesAnswersTheChosenFilesInOrder) {
    PickerHost fx;
    fx.allow_dialogs();
    const test::ScopedProcessLanguage language(UiLanguageCode::Chinese);
    const std::string start = fx.make_dir("start");
    // Created and queued as c, a, b, so a reply that sorted the names would fail the comparison.
    const std::vector<std::string> files = {fx.make_file("c.txt"), fx.make_file("a.txt"),
                                            fx.make_file("b.txt")};
    fx.answer_open_dialog(files);
    const Json reply =
        pick_files(*fx.host.services->shell, Json{{"InitialPath", " " + start + " "}});
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(reply, (Json{{"paths", files}, {"cancelled", false}}));

    const auto requests = fx.desktop.open_dialog_requests();
    // Stops the test here on a wrong count, because the lines below index the first request.
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].title, "选择文件");
    EXPECT_TRUE(requests[0].multiple_selection);
    EXPECT_FALSE(requests[0].pick_folders);
    EXPECT_EQ(requests[0].owner, kHistoryWindow);
    // The parameter had a space on both sides; the dialog gets the trimmed folder.
    EXPECT_EQ(requests[0].start_folder, start);
}

TEST(Pickers, PickDirectoriesUsesFolderModeAndCancelsWhenNothingChosen) {
    PickerHost fx;
    fx.allow_dialogs();
    const test::ScopedProcessLanguage language(UiLanguageCode::Chinese);
    const std::string dir = fx.make_dir("chosen");
    fx.answer_open_dialog({dir});
    // The blank start path counts as none, which the first request shows below by having no start
    // folder.
    EXPECT_EQ(pick_directories(*fx.host.services->shell, Json{{"initialPath", "   "}}),
              (Json{{"paths", {dir}}, {"cancelled", false}}));
    // No queued answer: the user cancels.
    EXPECT_EQ(dump_json_compact(pick_directories(*fx.host.services->shell, Json::object())),
              R"({"paths":[],"cancelled":true})");

    const auto requests = fx.desktop.open_dialog_requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_TRUE(requests[0].pick_folders);
    EXPECT_EQ(requests[0].title, "选择文件夹");
    EXPECT_EQ(requests[0].start_folder, std::nullopt);
}

TEST(Pickers, PickFolderUsesTheFolderBrowserOwnedByTheHistoryWindow) {
    PickerHost fx;
    fx.allow_dialogs();
    // The browser's title follows the UI language.
    const test::ScopedProcessLanguage language(UiLanguageCode::Chinese);
    const std::string start = fx.make_dir("start");
    const std::string chosen = fx.make_dir("chosen");
    // The folder browser has its own queue, apart from the open dialog's.
    fx.desktop.queue_folder_browser_answer({chosen, {}});
    EXPECT_EQ(
        dump_json_compact(pick_folder(*fx.host.services->shell, Json{{"initialPath", start}})),
        dump_json_compact(Json{{"path", chosen}, {"cancelled", false}}));

    {
        // The inner block ends the hold on the state before the next pick, which takes its owner
        // from it.
        auto state = fx.host.state->lock();
        state->history_window = 0;  // the history window is closed: an unowned browser
    }
    EXPECT_EQ(pick_folder(*fx.host.services->shell, Json::object()).at("cancelled"), true);

    const auto requests = fx.desktop.folder_browser_requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].title, "选择文件夹");
    EXPECT_EQ(requests[0].owner, kHistoryWindow);
    // The folder browser gets the start path as its selected folder, where the open dialog gets it
    // as a start folder.
    EXPECT_EQ(requests[0].selected_folder, start);
    EXPECT_EQ(requests[1].owner, 0U);
}

TEST(Pickers, PickBackgroundImageStagesTheChosenImage) {
    PickerHost fx;
    fx.allow_dialogs();
    // The dialog's title follows the UI language.
    const test::ScopedProcessLanguage language(UiLanguageCode::Chinese);
    const std::string image = fx.make_file("Photo.PNG", "png bytes");
    fx.answer_open_dialog({image});
    const auto reply = pick_background_image(*fx.host.services->shell, Json::object());
    ASSERT_TRUE(reply.has_value()) << reply.error();
    // The staged name comes from the content and not from the chosen name: the hash of the bytes
    // plus the extension in lower case, so "Photo.PNG" ends in ".png".
    const auto staged = fx.data_root() / "WindowBackground" / (sha256_hex("png bytes") + ".png");
    EXPECT_EQ(*reply, (Json{{"path", staged.string()}, {"cancelled", false}}));
    EXPECT_EQ(test::read_test_file(staged), "png bytes");

    const auto requests = fx.desktop.open_dialog_requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].title, "选择背景图片");
    EXPECT_FALSE(requests[0].multiple_selection);
    EXPECT_EQ(requests[0].owner, kHistoryWindow);
}

TEST(Pickers, PickBackgroundImageReportsAStagingFailureAndWritesNothing) {
    PickerHost fx;
    fx.allow_dialogs();
    fx.answer_open_dialog({fx.make_file("notes.txt")});
    const auto reply = pick_background_image(*fx.host.services->shell, Json::object());
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "Unsupported image type.");
    // The type is refused before the staging folder is made, so a failed pick leaves nothing
    // behind.
    EXPECT_FALSE(std::filesystem::exists(fx.data_root() / "WindowBackground"));

    // Dismissed: the cancelled reply.
    const auto cancelled = pick_background_image(*fx.host.services->shell, Json::object());
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_EQ(dump_json_compact(*cancelled), R"({"path":null,"cancelled":true})");
}

}  // namespace
}  // namespace qm
