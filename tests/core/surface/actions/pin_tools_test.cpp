/*
 * Tests finding a running pin tool, deciding which clips can be pinned, and handing a clip over to
 * the tool. The simulated desktop supplies the process list and records each program start, so a
 * test adds tools, makes a request and compares the recorded starts. Refused requests must leave
 * that record empty. An item request that is accepted replies first and does its work on a worker,
 * so its effects are checked after waiting for the start.
 */
#include "core/surface/service/pin/pin_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/core/surface/actions/actions_test_host.h"

namespace qm::test {
namespace {

using ::qm::platform::RunningProcess;

// This name hides the result type of the same name in the outer namespace, which is why the tests
// spell that one qm::PinTools.
class PinTools : public ActionsHost {};

TEST_F(PinTools, ProcessLookupMatchesTheWholeStemIgnoringCase) {
    auto& processes = desktop.processes();
    // Listed first as a decoy: it begins with the wanted name but is a different program.
    processes.add_process({10, "snipaste-helper"}, "/opt/a/snipaste-helper");
    processes.add_process({11, "SNIPASTE.EXE"}, "/opt/b/SNIPASTE.EXE");
    processes.add_process({12, "Snipaste"}, "/opt/c/Snipaste");
    // Processes 11 and 12 both match once case and ".exe" are ignored; 11 wins because it comes
    // first in the list.
    EXPECT_EQ(find_process_image_path(&processes, "snipaste"), "/opt/b/SNIPASTE.EXE");
    EXPECT_EQ(find_process_image_path(&processes, "Snipaste.exe"), "/opt/b/SNIPASTE.EXE");
    EXPECT_EQ(find_process_image_path(&processes, "snip"), std::nullopt);
    EXPECT_EQ(find_process_image_path(nullptr, "snipaste"), std::nullopt);
}

TEST_F(PinTools, FirstMatchDecidesEvenWhenItCannotBeExamined) {
    auto& processes = desktop.processes();
    // No path is known for this process. The search must stop here with no result and not go on to
    // process 21, whose path could be read.
    processes.add_process({20, "PixPin"}, std::nullopt);
    processes.add_process({21, "pixpin"}, "/opt/pixpin/pixpin");
    EXPECT_EQ(find_process_image_path(&processes, "pixpin"), std::nullopt);
}

TEST_F(PinTools, DetectionReadsTheRunningTools) {
    // The first flag stands for Snipaste and the second for PixPin, as the two steps below show.
    EXPECT_EQ(detect_pin_providers(host), (qm::PinTools{false, false}));
    run_pin_tool("PixPin", 30);
    EXPECT_EQ(detect_pin_providers(host), (qm::PinTools{false, true}));
    run_pin_tool("Snipaste", 31);
    EXPECT_EQ(detect_pin_providers(host), (qm::PinTools{true, true}));
}

TEST_F(PinTools, HeadlessFindsNoToolAndHandsNothingOff) {
    // Both tools run before the mode changes, so finding none can only come from headless mode.
    run_pin_tool("Snipaste", 31);
    run_pin_tool("PixPin", 32);
    host.process_mode->set_headless();
    EXPECT_EQ(detect_pin_providers(host), (qm::PinTools{false, false}));
    // The clipboard hand-off names headless mode as the reason, while the item request below
    // answers with the general failure text.
    EXPECT_EQ(pin_clipboard_with_provider(host, "snipaste").error(), kPinHeadlessText);
    store_clip(text_clip("a", "hello"));
    EXPECT_EQ(pin_items_with_provider(host, Json{{"ids", {"a"}}}, {}, std::nullopt).error(),
              kPinOperationFailedText);
    EXPECT_TRUE(desktop.processes().started_programs().empty());
}

TEST_F(PinTools, PinnableContentByKind) {
    const auto outside = folder() / "outside.png";
    // The file really exists, so its refusal is about where it lies. The temporary stream closes
    // at the end of the statement, which puts the bytes on disk.
    std::ofstream(outside) << "png";
    const auto existing_file = folder() / "notes.txt";
    std::ofstream(existing_file) << "x";
    ClipRecord image_outside = image_clip("i2");
    image_outside.image_path = outside.string();
    ClipRecord image_folder = image_clip("i3");
    // This path is within the data folders but names a directory, so location alone does not make
    // an image pinnable.
    image_folder.image_path = layout().images.string();
    ClipRecord files;
    files.kind = ClipKind::FileClipItem;
    // One usable path among the entries is enough. The last one exists only once its surrounding
    // spaces are trimmed.
    files.file_paths = {"  ", "/no/such/file", " " + existing_file.string() + " "};
    // Copied from the record above so that the two cases differ in nothing but their paths.
    ClipRecord missing_files = files;
    missing_files.file_paths = {"/no/such/file"};
    ClipRecord link;
    link.kind = ClipKind::LinkClipItem;
    link.body_text = "https://example.org";
    struct Case {
        const char* name;
        ClipRecord record;
        bool pinnable;
    };
    const std::vector<Case> cases{
        {"text", text_clip("t", "hi"), true},
        {"blank text", text_clip("t", " \n "), false},
        {"image inside the data folders", image_clip("i1"), true},
        {"image outside the data folders", image_outside, false},
        {"image path naming a folder", image_folder, false},
        {"a file that exists among others", files, true},
        {"only missing files", missing_files, false},
        {"link", link, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(has_pinnable_content(c.record, layout()), c.pinnable) << c.name;
    }
}

TEST_F(PinTools, HandOffStartsTheToolWithItsArguments) {
    // Asked before any tool is added, so a known provider fails as not running; "paint" fails as
    // unknown instead.
    EXPECT_EQ(pin_clipboard_with_provider(host, "pixpin").error(), kPixpinNotRunningText);
    EXPECT_TRUE(desktop.processes().started_programs().empty());
    EXPECT_EQ(pin_clipboard_with_provider(host, "paint").error(), kUnknownPinProviderText);

    run_pin_tool("PixPin.exe", 40);
    // The provider name is trimmed and matched without regard to case, and it finds a process
    // listed with an extension.
    ASSERT_TRUE(pin_clipboard_with_provider(host, "  PixPin ").has_value());
    run_pin_tool("snipaste", 41);
    ASSERT_TRUE(pin_clipboard_with_provider(host, "snipaste").has_value());
    const std::vector<platform::SimStartedProgram> expected{
        {"/opt/tools/PixPin.exe", {"-r", "pixpin.pinFromCilpBoard()"}},
        {"/opt/tools/snipaste", {"paste"}},
    };
    EXPECT_EQ(desktop.processes().started_programs(), expected);

    // Set after the comparison above, so the two successful starts are already checked. The error
    // has its own wording and does not carry the text given here.
    desktop.processes().set_start_failure("no such program");
    EXPECT_EQ(pin_clipboard_with_provider(host, "snipaste").error(), "ShellExecute failed (2)");
}

TEST_F(PinTools, RequestChecksIdsToolAndClips) {
    run_pin_tool("Snipaste", 50);
    store_clip(text_clip("a", "alpha"));
    store_clip(image_clip("img"));
    ClipRecord outside = image_clip("out");
    outside.image_path = (folder() / "elsewhere.png").string();
    // Written to disk so that the case cannot fail merely because the file is absent.
    std::ofstream(*outside.image_path) << "png";
    store_clip(outside);

    // Each of the eleven ids names a stored clip, so the refusal cannot come from a failed lookup.
    Json eleven = Json::array();
    for (int i = 0; i < 11; ++i) {
        eleven.push_back("a");
    }
    // Nine known ids and one unknown make ten: a single missing clip refuses the whole request,
    // not just its own entry.
    Json ten_one_missing = Json::array();
    for (int i = 0; i < 9; ++i) {
        ten_one_missing.push_back("a");
    }
    ten_one_missing.push_back("missing");
    struct Case {
        const char* name;
        Json request;
        std::string error;
    };
    // A blank string and a number do not count as ids, so that list is treated as empty. Only the
    // two cases without usable ids get their own text; the others share the general one.
    const std::vector<Case> cases{
        {"no ids", Json{{"ids", Json::array({" ", 3})}}, std::string(kPinIdsEmptyText)},
        {"ids not an array", Json{{"ids", "a"}}, std::string(kPinIdsEmptyText)},
        {"eleven ids", Json{{"ids", eleven}}, std::string(kPinOperationFailedText)},
        {"ten ids, one unknown", Json{{"ids", ten_one_missing}},
         std::string(kPinOperationFailedText)},
        {"unknown provider", Json{{"ids", {"a"}}, {"provider", "paint"}},
         std::string(kPinOperationFailedText)},
        {"tool not running", Json{{"ids", {"a"}}, {"provider", "pixpin"}},
         std::string(kPinOperationFailedText)},
        {"image outside the data folders", Json{{"ids", {"out"}}},
         std::string(kPinOperationFailedText)},
    };
    for (const Case& c : cases) {
        const auto answer = pin_items_with_provider(host, c.request, {}, std::nullopt);
        ASSERT_FALSE(answer.has_value()) << c.name;
        EXPECT_EQ(answer.error(), c.error) << c.name;
    }
    EXPECT_TRUE(desktop.processes().started_programs().empty());
}

TEST_F(PinTools, GuardStopsTheRequestBeforeAnythingHappens) {
    run_pin_tool("Snipaste", 50);
    store_clip(text_clip("a", "alpha"));
    // The tool runs and the clip exists, so nothing but the guard can refuse. Its error comes back
    // word for word.
    const SurfaceGuard closed = [] { return Expected<void, std::string>(std::unexpected("gone")); };
    EXPECT_EQ(pin_items_with_provider(host, Json{{"ids", {"a"}}}, closed, std::nullopt).error(),
              "gone");
}

TEST_F(PinTools, RequestRepliesAndTheWorkerWritesAndHandsOff) {
    run_pin_tool("Snipaste", 50);
    store_clip(text_clip("a", "alpha"));
    const auto answer =
        pin_items_with_provider(host, Json{{"ids", {" a "}}, {"provider", 7}}, {}, std::nullopt);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(answer->dump(), R"({"ok":true})");
    // The reply arrives before the worker is done, so the start must be awaited before its
    // arguments or the clipboard are read.
    ASSERT_TRUE(desktop.processes().wait_for_starts(1));
    EXPECT_EQ(desktop.processes().started_programs().front().arguments,
              std::vector<std::string>{"paste"});
    // The clipboard must hold the text by the time the tool starts. Five letters and a terminator
    // at two bytes each make 12; the length is explicit because the literal contains zero bytes.
    EXPECT_EQ(desktop.clipboard().read_format(platform::kUnicodeTextFormat).value(),
              std::string("a\0l\0p\0h\0a\0\0\0", 12))
        << "UTF-16 with its terminator";
}

}  // namespace
}  // namespace qm::test
