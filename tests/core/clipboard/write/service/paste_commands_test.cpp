/*
 * Checks how text and files reach the clipboard and then the window in front, against a simulated
 * desktop instead of a real one. The PasteCommands fixture joins desktop, clipboard, test clock
 * and host; a test arranges focus, clipboard and sequential-paste generation, runs a command, then
 * compares the returned error, the clipboard content and the key batches the desktop recorded.
 * Refusals can come before the write, inside the job given to the clipboard-write thread, or after
 * the wait ahead of the chord. Clipboard sequence numbers, recorded pauses and absent batches tell
 * these stages apart. The recorded state builds up within one test, so the looping tests reset or
 * offset it per case.
 */
#include "core/clipboard/write/service/paste_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/input/simulated/simulated_input.h"
#include "core/input/target/paste_target.h"
#include "platform/api/clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using platform::ClipboardEntry;
using platform::KeyboardInputEvent;
using test::file_drop_of;
using test::wide_nul;

// The process ids link the windows added in the fixture to the names in program_of.
// kCopyingProgram has neither a window nor a name; it only acts as the source of foreign clipboard
// content.
constexpr platform::ProcessId kEditorProcess = 4242;
constexpr platform::ProcessId kMessengerProcess = 4343;
constexpr platform::ProcessId kTerminalProcess = 4444;
constexpr platform::ProcessId kCopyingProgram = 7;
constexpr platform::WindowId kCommandsEditor = 500;
constexpr platform::WindowId kMessenger = 510;
constexpr platform::WindowId kTerminal = 520;
constexpr platform::WindowId kOwnWindow = 101;

// Window and process have to match what the fixture registers for the editor, because a target
// names both.
const InputTarget kEditorTarget{kCommandsEditor, kEditorProcess};

using Batches = std::vector<std::vector<KeyboardInputEvent>>;

// The executables of the test's programs.
std::string program_of(platform::ProcessId process) {
    // These names decide the expected chord and wait: the delay table below expects Shift+Insert
    // for "xterm" and a pause of 100 ms for "WeChat.exe", while "gedit" gets Ctrl+V and the
    // configured delay.
    static const std::map<platform::ProcessId, std::string> names = {
        {kEditorProcess, "gedit"}, {kMessengerProcess, "WeChat.exe"}, {kTerminalProcess, "xterm"}};
    const auto name = names.find(process);
    // An unlisted process, such as the program's own, yields an empty name and not a failure.
    return name == names.end() ? std::string() : name->second;
}

// Builds an event exactly as the paste input is expected to send it, marker included, since the
// batches are compared event by event. A release adds the key-up bit to the given flags, so Insert
// going up carries both the extended-key and the key-up bit.
KeyboardInputEvent key(std::uint32_t virtual_key, bool up, std::uint32_t flags = 0) {
    return KeyboardInputEvent{.virtual_key = virtual_key,
                              .flags = flags | (up ? platform::kKeyEventKeyUp : 0u),
                              .extra_info = kInjectedInputMarker};
}

// The modifier goes down first and comes up last. All four events form one batch, so a chord split
// over two sends would not equal Batches{ctrl_v()}.
std::vector<KeyboardInputEvent> ctrl_v() {
    return {key(vk::kControl, false), key(vk::kV, false), key(vk::kV, true),
            key(vk::kControl, true)};
}

// Only the Insert events carry the extended-key flag, on press and release alike; Shift goes
// without it.
std::vector<KeyboardInputEvent> shift_insert() {
    return {key(vk::kShift, false), key(vk::kInsert, false, platform::kKeyEventExtendedKey),
            key(vk::kInsert, true, platform::kKeyEventExtendedKey), key(vk::kShift, true)};
}

// A host on the in-memory desktop with the real paste input on a clock the test owns: an editor
// in front, a messenger and a terminal behind it, one window of the program itself; the
// clipboard holds another program's text.
class PasteCommands : public ::testing::Test {
public:
    // Every test starts from this state: editor in front, "before" on the clipboard, no key
    // batches sent. Tests that expect a refusal rely on it when they look for "before" afterwards.
    PasteCommands() {
        desktop_.add_window(
            {.handle = kCommandsEditor, .rect = {0, 0, 10, 10}, .process_id = kEditorProcess});
        desktop_.add_window(
            {.handle = kMessenger, .rect = {0, 0, 10, 10}, .process_id = kMessengerProcess});
        desktop_.add_window(
            {.handle = kTerminal, .rect = {0, 0, 10, 10}, .process_id = kTerminalProcess});
        // What marks this window as the program's own is its process id, not its handle; the
        // own-window refusal is tested by bringing it to the front.
        desktop_.add_window({.handle = kOwnWindow,
                             .rect = {0, 0, 10, 10},
                             .process_id = platform::SimDesktop::kOwnProcessId});
        desktop_.set_foreground(kCommandsEditor);
        clipboard().copy_from(kCopyingProgram, {{"CF_UNICODETEXT", wide_nul("before")}});

        host_ = test::blank_host_core(0);
        host_.platform = desktop_.platform();
        host_.process_mode = std::make_shared<ProcessMode>(nullptr);
        // The paste input is the real one; only its view of process names and its clock are
        // replaced. It shares clock_ with the fixture, so a test can read the pauses it asked for
        // and act while one is running.
        test::replace_service(
            host_, &HostServices::paste_input,
            std::make_shared<const DesktopPasteInput>(
                std::make_shared<const test::FakeWindowFacts>(program_of), nullptr, clock_));
        test::replace_service(host_, &HostServices::clipboard_paste,
                              std::make_shared<const HostClipboardPaste>());
    }

    platform::SimClipboard& clipboard() { return desktop_.clipboard(); }

    // Reads the clipboard back in the order the formats are listed, so comparisons check order as
    // well as content. If the formats can't be listed the result is empty; a listed format without
    // data becomes an empty string, while a failed read throws from value() and fails the test.
    std::vector<ClipboardEntry> clipboard_content() {
        std::vector<ClipboardEntry> content;
        for (const std::string& format :
             clipboard().available_formats().value_or(std::vector<std::string>{})) {
            content.push_back({format, clipboard().read_format(format).value().value_or("")});
        }
        return content;
    }
    std::vector<ClipboardEntry> text_content(std::string_view text) {
        return {{"CF_UNICODETEXT", wide_nul(text)}};
    }

    // Keeps only the events of what the desktop recorded. The record is never cleared here, so a
    // test that sends several chords has to count from an earlier size.
    Batches batches() {
        Batches out;
        for (const auto& batch : desktop_.sent_input()) {
            out.push_back(batch.events);
        }
        return out;
    }

    // The temporary from lock() lives only to the end of this statement, so the guard in
    // sequential_write can take the same lock later, even when this runs from a callback in the
    // middle of a write.
    void set_sequential_generation(std::uint64_t generation) {
        host_.services->sequential_paste->session->lock()->generation = generation;
    }

    // A write-then-paste of `text` into `target` as the sequential paste's commit asks it: no
    // wait of its own, the chord on the input runner, the generation for the chord's checks, and
    // the session's own check, which here stands for "the sequential paste `generation` is still
    // the current one".
    PasteWrite sequential_write(std::string_view text, std::uint64_t generation,
                                InputTarget target = kEditorTarget) {
        PasteWrite write;
        write.target = target;
        // The payload owns a copy of the text, because the string_view parameter may refer to
        // characters that are gone by the time the write builds its payload.
        write.payload = [text = std::string(text)](bool headless) {
            return build_text_clipboard_payload(text, headless);
        };
        // Compares the generation at the moment it is called, not when the write is made: built
        // for 3, it passes while the session says 3 and refuses once the session says 4. It
        // captures the fixture by pointer, so the write must not outlive the test.
        write.guard = [this, generation]() -> Expected<void, std::string> {
            if (host_.services->sequential_paste->session->lock()->generation != generation) {
                return std::unexpected(std::string(kSequentialPasteEndedText));
            }
            return {};
        };
        // The guard is an opaque callable, so the generation is passed separately for the checks
        // made just before the chord. WhatChangesDuringTheWaitStopsTheChord covers that second
        // use.
        write.sequential_generation = generation;
        write.chord_on_input_thread = true;
        return write;
    }

    Expected<void, std::string> write_then_paste(const PasteWrite& write) {
        return host_.services->clipboard_paste->write_then_paste(host_, write);
    }

    // Declared before host_ and therefore destroyed after it, so the desktop whose platform the
    // host uses outlives the host.
    platform::SimDesktop desktop_;
    std::shared_ptr<test::ManualInputClock> clock_ = std::make_shared<test::ManualInputClock>();
    HostCore host_;
};

TEST_F(PasteCommands, AWriteOfTheCurrentSequentialPasteIsWrittenAndPasted) {
    set_sequential_generation(3);

    const auto written = write_then_paste(sequential_write("next", 3));

    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(clipboard_content(), text_content("next"));
    // The chord went out: the clipboard still held the number the write left.
    EXPECT_EQ(batches(), (Batches{ctrl_v()}));
}

// An unchanged sequence number is stronger evidence than unchanged content: it also rules out a
// write that was undone afterwards.
TEST_F(PasteCommands, AWriteRefusedBeforeTheClipboardIsTakenLeavesItAsItWas) {
    struct Case {
        const char* name;
        std::function<void(PasteCommands&, PasteWrite&)> arrange;
        std::string_view error;
    };
    const std::vector<Case> cases = {
        {"a newer sequential paste replaced this one",
         [](PasteCommands& t, PasteWrite&) { t.set_sequential_generation(4); },
         kSequentialPasteEndedText},
        {"the target lost the focus",
         [](PasteCommands& t, PasteWrite&) { t.desktop_.set_foreground(kTerminal); },
         kTargetNotFocusedText},
        {"nothing to write",
         [](PasteCommands&, PasteWrite& write) {
             write.payload = [](bool) { return EncodedClipboardPayload{}; };
         },
         kNoClipboardDataMessage},
        // Last: the editor stays closed.
        {"the target closed",
         [](PasteCommands& t, PasteWrite&) { t.desktop_.remove_window(kCommandsEditor); },
         kTargetChangedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case left behind: the first one leaves generation 4, the second
        // leaves the terminal in front. Without the reset a later case could be refused for the
        // wrong reason.
        desktop_.set_foreground(kCommandsEditor);
        set_sequential_generation(3);
        const std::uint32_t before = clipboard().sequence_number();
        PasteWrite write = sequential_write("next", 3);
        // Runs after the write is built, so a case can either change the desktop or session around
        // it or replace part of the write itself, as the empty payload does.
        c.arrange(*this, write);

        const auto written = write_then_paste(write);

        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), c.error);
        EXPECT_EQ(clipboard().sequence_number(), before);
        EXPECT_TRUE(batches().empty());
    }
}

TEST_F(PasteCommands, ASequentialPasteReplacedWhileTheWriteWaitedForItsThreadIsRefused) {
    // The clipboard-write thread takes the job only after a newer sequential paste started.
    set_sequential_generation(3);
    // The generation moves from 3 to 4 after the command has handed over its job but before the
    // job runs. A check made only by the caller would still see 3 and let the write through, so
    // the guard has to run inside the job.
    host_.services->clipboard_write_thread->install([this](ClipboardJob job) {
        set_sequential_generation(4);
        return job();
    });
    const std::uint32_t before = clipboard().sequence_number();

    const auto written = write_then_paste(sequential_write("next", 3));

    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), kSequentialPasteEndedText);
    EXPECT_EQ(clipboard().sequence_number(), before);
}

TEST_F(PasteCommands, TheWriteBackPastesTheTextOverTheSelectionItCopied) {
    // The selection copy: the editor's text on the clipboard, and the number it left.
    clipboard().copy_from(kEditorProcess, {{"CF_UNICODETEXT", wide_nul("selected")}});
    // Taken after the copy, since the copy itself changes the number; an earlier reading would
    // make the write-back look outdated.
    const std::uint32_t after_copy = clipboard().sequence_number();
    PasteOptions options;
    options.target = kEditorTarget;

    const auto pasted = write_back_selection_text(host_, options, "SELECTED", after_copy);

    ASSERT_TRUE(pasted.has_value()) << pasted.error();
    EXPECT_EQ(clipboard_content(), text_content("SELECTED"));
    EXPECT_EQ(batches(), (Batches{ctrl_v()}));
    // A zero delay sends the chord right after the first check.
    EXPECT_TRUE(clock_->pauses.empty());
}

// The second copy moves the clipboard past after_copy, so the number passed in no longer matches.
// The refusal must leave the newer content alone and send no keys, or the user would lose what was
// just copied.
TEST_F(PasteCommands, AWriteBackAfterAForeignCopyKeepsTheForeignContent) {
    clipboard().copy_from(kEditorProcess, {{"CF_UNICODETEXT", wide_nul("selected")}});
    const std::uint32_t after_copy = clipboard().sequence_number();
    // The user copies something else before the transformed text is written back.
    clipboard().copy_from(kCopyingProgram, {{"CF_UNICODETEXT", wide_nul("foreign")}});
    PasteOptions options;
    options.target = kEditorTarget;

    const auto pasted = write_back_selection_text(host_, options, "SELECTED", after_copy);

    ASSERT_FALSE(pasted.has_value());
    EXPECT_EQ(pasted.error(), kSequenceGuardMessage);
    EXPECT_EQ(clipboard_content(), text_content("foreign"));
    EXPECT_TRUE(batches().empty());
}

TEST_F(PasteCommands, AWriteBackNeedsATargetWithTheFocus) {
    // Stays current for both calls, so neither refusal can come from the sequence guard.
    const std::uint32_t sequence = clipboard().sequence_number();

    // The editor is in front here, yet default options are refused: the write-back does not fall
    // back to the foreground window as paste_text_and_files_to_target does.
    const auto without_target = write_back_selection_text(host_, PasteOptions{}, "x", sequence);
    ASSERT_FALSE(without_target.has_value());
    EXPECT_EQ(without_target.error(), kMissingPasteTargetText);

    desktop_.set_foreground(kTerminal);
    PasteOptions options;
    options.target = kEditorTarget;
    const auto unfocused = write_back_selection_text(host_, options, "x", sequence);
    ASSERT_FALSE(unfocused.has_value());
    EXPECT_EQ(unfocused.error(), kTargetNotFocusedText);

    EXPECT_EQ(clipboard_content(), text_content("before"));
    EXPECT_TRUE(batches().empty());
}

TEST_F(PasteCommands, TextAndFilesArePastedIntoTheForegroundWindow) {
    test::TempFolder folder;
    const std::string file = (folder.path() / "notes.txt").string();
    // The temporary stream closes at the end of the statement, so the file exists with its content
    // before the paste looks at the path.
    std::ofstream(file) << "content";

    const auto pasted = paste_text_and_files_to_target(host_, "notes", {file});

    ASSERT_TRUE(pasted.has_value()) << pasted.error();
    EXPECT_EQ(clipboard_content(),
              (std::vector<ClipboardEntry>{{"CF_UNICODETEXT", wide_nul("notes")},
                                           {"CF_HDROP", file_drop_of({file})}}));
    EXPECT_EQ(batches(), (Batches{ctrl_v()}));
}

// This command takes no target and uses whatever is in front. With the program's own window there,
// the refusal has to come before the write, which is why the clipboard must still hold "before".
TEST_F(PasteCommands, APasteWhileTheProgramIsInFrontWritesNothing) {
    desktop_.set_foreground(kOwnWindow);

    const auto pasted = paste_text_and_files_to_target(host_, "notes", {});

    ASSERT_FALSE(pasted.has_value());
    EXPECT_EQ(pasted.error(), kTargetIsOwnWindowText);
    EXPECT_EQ(clipboard_content(), text_content("before"));
    EXPECT_TRUE(batches().empty());
}

TEST_F(PasteCommands, CopiesWriteWithoutATargetAndRefuseAnEmptyPayload) {
    desktop_.set_foreground(kOwnWindow);  // a copy does not care what is in front
    ASSERT_TRUE(write_text_to_clipboard(host_, "copied").has_value());
    EXPECT_EQ(clipboard_content(), text_content("copied"));

    // An empty path list adds no CF_HDROP entry; the text stands alone on the clipboard.
    ASSERT_TRUE(write_text_and_files_to_clipboard(host_, "both", {}).has_value());
    EXPECT_EQ(clipboard_content(), text_content("both"));

    // A path that does not exist counts as no file at all, so with empty text both lists end in
    // the same error and not in an empty clipboard.
    for (const auto& paths :
         {std::vector<std::string>{}, std::vector<std::string>{"/no/such/file"}}) {
        const auto empty = write_text_and_files_to_clipboard(host_, "", paths);
        ASSERT_FALSE(empty.has_value());
        EXPECT_EQ(empty.error(), kNoClipboardDataMessage);
    }
    // Still the last successful copy: neither refused call cleared the clipboard on its way out.
    EXPECT_EQ(clipboard_content(), text_content("both"));
    EXPECT_TRUE(batches().empty());
}

// In headless mode the unguarded commands report success without touching anything, so callers
// carry on as usual. A write-back that names a sequence number fails instead.
TEST_F(PasteCommands, HeadlessNothingIsWrittenOrSentAndAGuardedWriteBackFails) {
    host_.process_mode->set_headless();
    const std::uint32_t before = clipboard().sequence_number();
    PasteOptions options;
    options.target = kEditorTarget;

    EXPECT_TRUE(paste_text_and_files_to_target(host_, "notes", {}).has_value());
    EXPECT_TRUE(write_text_to_clipboard(host_, "copied").has_value());
    EXPECT_TRUE(write_back_selection_text(host_, options, "x", std::nullopt).has_value());
    EXPECT_TRUE(write_then_paste(sequential_write("x", 0)).has_value());
    // The number passed is the current one, so outside headless mode it would match; the refusal
    // here comes from the mode, not from a foreign copy.
    const auto guarded = write_back_selection_text(host_, options, "x", before);
    ASSERT_FALSE(guarded.has_value());
    EXPECT_EQ(guarded.error(), kSequenceGuardMessage);

    EXPECT_EQ(clipboard().sequence_number(), before);
    EXPECT_TRUE(batches().empty());
}

TEST_F(PasteCommands, TheWriteRunsOnTheInstalledThreadAndItsResultComesBack) {
    // A default-constructed id stands for no thread, so it serves as the "handler not called"
    // value in the checks below.
    std::thread::id ran_on;
    host_.services->clipboard_write_thread->install([&ran_on](ClipboardJob job) {
        Expected<void, std::string> result;
        std::thread thread([&] {
            ran_on = std::this_thread::get_id();
            result = job();
        });
        // Joining before the return makes result and ran_on readable here without a lock, and
        // keeps the captured references valid for as long as the thread uses them.
        thread.join();
        return result;
    });

    ASSERT_TRUE(write_text_to_clipboard(host_, "copied").has_value());
    // Two checks are needed: the first shows that the handler ran at all, the second that the job
    // ran away from the test's thread.
    EXPECT_NE(ran_on, std::thread::id());
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_EQ(clipboard_content(), text_content("copied"));

    // The paste's write goes the same way; its failure comes back from the thread as it is.
    ran_on = {};
    PasteWrite nothing = sequential_write("", 0);
    nothing.payload = [](bool) { return EncodedClipboardPayload{}; };
    const auto empty = write_then_paste(nothing);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), kNoClipboardDataMessage);
    EXPECT_NE(ran_on, std::thread::id());

    // Without the thread the same write runs here with the same result.
    host_.services->clipboard_write_thread->remove();
    // Clears the id from the previous write; otherwise the last check could not tell a removed
    // handler from one that still runs.
    ran_on = {};
    EXPECT_EQ(write_then_paste(nothing).error(), kNoClipboardDataMessage);
    EXPECT_EQ(ran_on, std::thread::id());
}

TEST_F(PasteCommands, ChordsAndTypingJobsGoThroughTheInputRunnerWhenOneIsInstalled) {
    int runs = 0;
    auto runner = std::make_shared<test::FakeInputRunner>();
    // Counts the jobs and passes their result through, so the test sees both how often the runner
    // is used and what came back.
    runner->on_run = [&runs](InputWork work) {
        ++runs;
        return work();
    };
    test::replace_service(host_, &HostServices::input_runner, runner);

    ASSERT_TRUE(paste_text_and_files_to_target(host_, "notes", {}).has_value());
    // The whole chord is one job: four key events, one run.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(batches(), (Batches{ctrl_v()}));

    int typed = 0;
    const auto job = [&typed]() -> Expected<void, std::string> {
        ++typed;
        return std::unexpected(std::string("typing failed"));
    };
    // The job's own error has to come back unchanged through the runner, which raises runs to 2.
    EXPECT_EQ(dispatch_selection_typing_job(host_, job).error(), "typing failed");
    EXPECT_EQ(runs, 2);

    // With the calling-thread runner in place the job still executes, so typed reaches 2, while
    // runs stays at 2 because the fake is no longer asked.
    test::replace_service(host_, &HostServices::input_runner,
                          std::make_shared<const CallingThreadInputRunner>());
    EXPECT_EQ(dispatch_selection_typing_job(host_, job).error(), "typing failed");
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(typed, 2);
}

// Pins the wait and chord per application. For the editor 0 means no pause at all, 30 is used as
// given, -5 becomes 50 and 1000000000 is cut to 2000; the messenger gets 100 for both 20 and -1.
TEST_F(PasteCommands, TheChordWaitsWhatTheApplicationNeedsAndUsesItsChord) {
    struct Case {
        const char* name;
        InputTarget target;
        std::int32_t delay_ms;
        std::vector<std::chrono::milliseconds> pauses;
        std::vector<KeyboardInputEvent> chord;
    };
    using std::chrono::milliseconds;
    const std::vector<Case> cases = {
        {"no delay", kEditorTarget, 0, {}, ctrl_v()},
        {"a configured delay", kEditorTarget, 30, {milliseconds(30)}, ctrl_v()},
        {"a negative delay", kEditorTarget, -5, {milliseconds(50)}, ctrl_v()},
        // The pause holds the clipboard write lock: it never outlasts the setting's range.
        {"a delay beyond the range", kEditorTarget, 1000000000, {milliseconds(2000)}, ctrl_v()},
        {"the messenger", {kMessenger, kMessengerProcess}, 20, {milliseconds(100)}, ctrl_v()},
        {"the messenger, negative",
         {kMessenger, kMessengerProcess},
         -1,
         {milliseconds(100)},
         ctrl_v()},
        {"the terminal", {kTerminal, kTerminalProcess}, 0, {}, shift_insert()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target has to be in front, or the write-back would be refused before any wait or
        // chord.
        desktop_.set_foreground(c.target.window);
        clock_->pauses.clear();
        // Batches from earlier rows remain in the record, so the row's own chord is the one extra
        // batch after this size.
        const auto before = desktop_.sent_input().size();
        PasteOptions options;
        options.target = c.target;
        options.paste_delay_ms = c.delay_ms;

        // Without a sequence number there is no guard against foreign copies, which keeps the rows
        // independent of each other. The case name serves as the text, so every row writes
        // different content and a leftover from an earlier row can't pass as this one's.
        const auto sent = write_back_selection_text(host_, options, c.name, std::nullopt);
        const std::vector<platform::ClipboardEntry> written = text_content(c.name);

        ASSERT_TRUE(sent.has_value()) << sent.error();
        EXPECT_EQ(clock_->pauses, c.pauses);
        const auto all = batches();
        ASSERT_EQ(all.size(), before + 1);
        EXPECT_EQ(all.back(), c.chord);
        // The terminal's Shift+Insert inserts PRIMARY, which the chord gave the write first.
        EXPECT_EQ(clipboard().primary_entries() == written, c.chord == shift_insert());
    }
}

// Here the checks before the write pass and the change comes during the pause, so only the second
// round of checks, right before the chord, can catch it.
TEST_F(PasteCommands, WhatChangesDuringTheWaitStopsTheChord) {
    struct Case {
        const char* name;
        std::function<void(PasteCommands&)> during_wait;
        std::string_view error;
    };
    const std::vector<Case> cases = {
        {"another window came to the front",
         [](PasteCommands& t) { t.desktop_.set_foreground(kTerminal); }, kTargetNotFocusedText},
        {"another program copied",
         [](PasteCommands& t) {
             t.clipboard().copy_from(kCopyingProgram, {{"CF_UNICODETEXT", wide_nul("other")}});
         },
         kClipboardChangedText},
        {"a newer sequential paste started",
         [](PasteCommands& t) { t.set_sequential_generation(9); }, kSequentialPasteEndedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop_.set_foreground(kMessenger);
        // The last case raises the generation to 9 and the first one takes the focus away; both
        // are put back so the write starts out valid.
        set_sequential_generation(8);
        clock_->pauses.clear();
        // The hook runs inside the paste input's pause. Holding c by reference is fine because the
        // paste ends within the same iteration and the next one installs its own hook.
        clock_->on_pause = [this, &c](std::chrono::milliseconds) { c.during_wait(*this); };

        // The messenger needs a wait before its chord even when the paste asks for none.
        const auto sent =
            write_then_paste(sequential_write("next", 8, {kMessenger, kMessengerProcess}));

        ASSERT_FALSE(sent.has_value());
        EXPECT_EQ(sent.error(), c.error);
        // Exactly one pause of 100 ms shows that the refusal came after the wait; a refusal before
        // the write would have left the list empty.
        EXPECT_EQ(clock_->pauses,
                  (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100)}));
        EXPECT_TRUE(batches().empty());
    }
}

}  // namespace
}  // namespace qm
