#include "core/clipboard/capture/clipboard_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/clipboard/capture/desktop_clipboard_service.h"
#include "core/clipboard/write/clipboard_commit.h"
#include "core/model/tables/clip_table.h"
#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/clipboard/capture/capture_fakes.h"
#include "tests/support/fake_clipboard.h"
#include "tests/support/fake_window_facts.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using platform::ClipboardEntry;
using platform::SimDesktop;

// Only a hung monitor reaches it.
constexpr auto kHangGuard = 30s;
constexpr platform::ProcessId kNotepad = 42;
constexpr platform::WindowId kNotepadWindow = 7;
constexpr platform::ProcessId kEditorProcess = 43;
constexpr platform::WindowId kEditorWindow = 8;

using test::text_entry;

// The sequence-number reads of the desktop's clipboard: the monitor reads the number at fixed
// points of a cycle, so the count tells a test how far the thread has come.
class SequenceReads {
public:
    // Counted once the number was read, so that a waiter knows which number the thread has.
    void count() {
        {
            std::lock_guard guard(lock_);
            ++reads_;
        }
        changed_.notify_all();
    }
    std::size_t reads() const {
        std::lock_guard guard(lock_);
        return reads_;
    }
    // Waits until the number was read at least `count` times in all.
    bool wait_for_reads(std::size_t count) const {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, kHangGuard, [&] { return reads_ >= count; });
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::size_t reads_ = 0;
};

// `inner` with its sequence-number reads counted in `reads`.
std::shared_ptr<test::FakeClipboard> counted_clipboard(platform::Clipboard& inner,
                                                       std::shared_ptr<SequenceReads> reads) {
    auto clipboard = std::make_shared<test::FakeClipboard>(inner);
    clipboard->after_sequence_number = [reads = std::move(reads)] { reads->count(); };
    return clipboard;
}

// Executable names by process; every window an edit field.
std::shared_ptr<test::FakeWindowFacts> edit_window_facts() {
    auto facts = std::make_shared<test::FakeWindowFacts>();
    facts->other_windows_class = "Edit";
    return facts;
}

class ClipboardMonitor : public ::testing::Test {
protected:
    ClipboardMonitor() {
        desktop_.add_window({.handle = kNotepadWindow, .process_id = kNotepad});
        desktop_.set_foreground(kNotepadWindow);
        facts_->executables[kNotepad] = "notepad.exe";
        auto opened = open_store_connection(folder_ / "userdata.db");
        EXPECT_TRUE(opened.has_value());
        store_ = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));

        context_.image_folder = folder_ / "Image" / "Temp";
        context_.clipboard = clipboard_;
        context_.windows = desktop_.platform()->windows;
        context_.facts = facts_;
        context_.own_process = SimDesktop::kOwnProcessId;
        context_.services = std::make_shared<const test::FakeCaptureServices>();
        context_.store = store_;
        context_.settings = CaptureSettingCells{
            std::make_shared<std::atomic<bool>>(true),  std::make_shared<std::atomic<bool>>(false),
            std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false),
            std::make_shared<Guarded<std::string>>(),   std::make_shared<Guarded<std::string>>(),
        };
        context_.hidden_ids =
            std::make_shared<HiddenClipIds>(std::make_shared<const std::set<std::string>>());
        context_.state = new_clipboard_monitor_state();
        context_.pause_deadline =
            std::make_shared<Guarded<SteadyInstant>>(SteadyInstant::clock::now() - 30s);
        context_.capture_deadline = std::make_shared<CaptureDeadline>();
        context_.announce_clip_changed = [this](Json payload) {
            record([&] { announced_.push_back(std::move(payload)); });
        };
        context_.log = std::make_shared<spdlog::logger>(
            "capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text_));
        // The waits return at once (the settle time is not what these tests are about); a test
        // acts at a wait through on_pause.
        context_.pause = [this](std::chrono::milliseconds duration) {
            std::function<void(std::chrono::milliseconds)> act;
            record([&] {
                pauses_.push_back(duration);
                act = on_pause_;
            });
            if (act) {
                act(duration);
            }
            return !context_.signal->stop_requested();
        };
        install_item_captured_hook(context_.state, [this](ClipRecord stored) {
            record([&] { captured_.push_back(std::move(stored)); });
        });
    }
    ~ClipboardMonitor() override {
        release_store_retries();
        stop();
    }

    // Starts the thread and waits until it has read the number it starts from.
    void start() {
        const std::size_t before = counting_->reads();
        context_.signal = std::make_shared<ClipboardMonitorSignal>();  // a stop is for good
        running_ = spawn_clipboard_monitor(context_);
        ASSERT_TRUE(counting_->wait_for_reads(before + 1));
    }
    // What the next waits of the thread do.
    void set_on_pause(std::function<void(std::chrono::milliseconds)> act) {
        record([&] { on_pause_ = std::move(act); });
    }
    void stop() {
        if (running_) {
            // A held store retry sees the stop at once.
            running_->request_stop();
            record([] {});
            running_->stop();
        }
    }

    // The snapshots the thread reads, counted: one is read and handed on to the store before the
    // thread turns to the next change.
    void observe_hand_overs() {
        record([&] { observed_ = 0; });
        install_snapshot_observer(context_.state, [this](std::uint32_t, const ClipboardSnapshot&) {
            record([&] { ++observed_; });
        });
    }
    // Copies the text and waits until the thread has read it.
    void hand_over(std::string_view text) {
        std::size_t before = 0;
        record([&] { before = observed_; });
        copy(text);
        ASSERT_TRUE(wait_until([&] { return observed_ > before; }));
    }
    // The last copy handed over has reached the store queue once the thread read the next
    // change: a copy kept out of the history, which ends there.
    void finish_hand_overs() {
        std::size_t before = 0;
        record([&] { before = observed_; });
        copy({text_entry("witness"), {std::string(kExcludeFromMonitorFormat), "1"}});
        ASSERT_TRUE(wait_until([&] { return observed_ > before; }));
    }
    // The store thread's waits for a waiting copy's next attempt block until released (or the
    // stop); the other waits return at once.
    void hold_store_retries() {
        record([&] {
            store_retry_released_ = false;
            store_retry_held_ = false;
        });
        set_on_pause([this](std::chrono::milliseconds duration) {
            if (duration != kPendingCaptureRetryDelay) {
                return;
            }
            std::unique_lock guard(lock_);
            store_retry_held_ = true;
            changed_.notify_all();
            changed_.wait(
                guard, [&] { return store_retry_released_ || context_.signal->stop_requested(); });
        });
    }
    void release_store_retries() {
        set_on_pause(nullptr);
        record([&] { store_retry_released_ = true; });
    }
    // Every write of a capture fails while the clip table is away.
    void take_clip_table_away(bool away) {
        ASSERT_TRUE(execute_sql_batch(store_->lock()->handle(),
                                      away ? "ALTER TABLE clip_item RENAME TO clip_item_away;"
                                           : "ALTER TABLE clip_item_away RENAME TO clip_item;"));
    }
    std::vector<std::string> captured_texts() {
        std::vector<std::string> texts;
        for (const ClipRecord& clip : captured()) {
            texts.push_back(clip.body_text.value_or(""));
        }
        return texts;
    }

    void copy(std::string_view text) { copy({text_entry(text)}); }
    void copy(std::vector<ClipboardEntry> entries) {
        desktop_.clipboard().copy_from(kNotepad, std::move(entries));
    }

    // Runs `change` under the test's lock and wakes the waiters.
    void record(const std::function<void()>& change) {
        {
            std::lock_guard guard(lock_);
            change();
        }
        changed_.notify_all();
    }
    bool wait_until(const std::function<bool()>& done) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, kHangGuard, done);
    }
    bool wait_for_captures(std::size_t count) {
        return wait_until([&] { return captured_.size() >= count; });
    }
    std::vector<ClipRecord> captured() {
        std::lock_guard guard(lock_);
        return captured_;
    }
    std::vector<std::chrono::milliseconds> pauses() {
        std::lock_guard guard(lock_);
        return pauses_;
    }

    std::vector<ClipRecord> stored() {
        auto all = select_all_clip_items(*store_->lock());
        EXPECT_TRUE(all.has_value());
        return all ? *all : std::vector<ClipRecord>{};
    }
    std::vector<std::string> stored_texts() {
        std::vector<std::string> texts;
        for (const ClipRecord& record : stored()) {
            texts.push_back(record.body_text.value_or(""));
        }
        return texts;
    }
    ClipRecord insert_old(std::string text) {
        ClipRecord record = new_text_clip(std::move(text), "manual.exe");
        record.create_time = Instant{1'600'000'000, 0};
        record.update_time = record.create_time;
        EXPECT_TRUE(insert_clip_item_row(*store_->lock(), record, true).has_value());
        return record;
    }

    test::TempFolder folder_;
    SimDesktop desktop_;
    std::shared_ptr<SequenceReads> counting_ = std::make_shared<SequenceReads>();
    std::shared_ptr<test::FakeClipboard> clipboard_ =
        counted_clipboard(desktop_.clipboard(), counting_);
    std::shared_ptr<test::FakeWindowFacts> facts_ = edit_window_facts();
    std::shared_ptr<Guarded<StoreConnection>> store_;
    std::ostringstream log_text_;
    MonitorContext context_;
    std::shared_ptr<ClipboardMonitorHandle> running_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Json> announced_;
    std::vector<ClipRecord> captured_;
    std::vector<std::chrono::milliseconds> pauses_;
    std::function<void(std::chrono::milliseconds)> on_pause_;
    std::size_t observed_ = 0;
    bool store_retry_held_ = false;
    bool store_retry_released_ = false;
};

TEST_F(ClipboardMonitor, ACopyIsStoredOnceWithItsSourceAnnouncedAndHandedOn) {
    int tokens_run = 0;
    install_capture_started_hook(context_.state, [&]() -> std::optional<CaptureToken> {
        return CaptureToken([&] { ++tokens_run; });
    });
    copy("on the clipboard before the start");
    start();
    copy("copied text");
    ASSERT_TRUE(wait_for_captures(1));

    const std::vector<ClipRecord> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].body_text, "copied text");
    EXPECT_EQ(rows[0].kind, ClipKind::TextClipItem);
    EXPECT_EQ(rows[0].source_process_name, "notepad.exe");
    EXPECT_EQ(captured()[0].id, rows[0].id);
    stop();
    EXPECT_EQ(tokens_run, 1);
    ASSERT_EQ(announced_.size(), 1u);
    EXPECT_EQ(announced_[0].value("op", ""), "delta");
    EXPECT_EQ(announced_[0].at("items").at(0).value("id", ""), rows[0].id);
    EXPECT_EQ(pauses(), std::vector<std::chrono::milliseconds>{kCaptureSettleTime});
}

TEST_F(ClipboardMonitor, TwoCopiesWithinTheSettleTimeKeepOnlyTheLast) {
    set_on_pause([this](std::chrono::milliseconds) {
        set_on_pause(nullptr);  // one second copy only
        desktop_.clipboard().copy_from(kNotepad, {text_entry("second")});
    });
    start();
    copy("first");
    ASSERT_TRUE(wait_for_captures(1));
    stop();
    EXPECT_EQ(stored_texts(), std::vector<std::string>{"second"});
    EXPECT_EQ(pauses(),
              (std::vector<std::chrono::milliseconds>{kCaptureSettleTime, kCaptureSettleTime}));
}

// A change of owner is a new copy however soon it comes: the copy it replaced was read as it came
// and is stored, in the order of the copies; an owner's own changes in a row (an application
// that sets the clipboard several times for one copy) keep only their last.
TEST_F(ClipboardMonitor, EachOwnersCopyIsStoredInOrderAndAnOwnersRepeatedChangesOnce) {
    desktop_.add_window({.handle = kEditorWindow, .process_id = kEditorProcess});
    facts_->executables[kEditorProcess] = "gedit";
    struct Copy {
        platform::ProcessId owner;
        std::string text;
    };
    const std::vector<Copy> copies = {
        {kNotepad, "a1"},       {kNotepad, "a2"},       {kEditorProcess, "b1"},
        {kNotepad, "c1"},       {kEditorProcess, "d1"}, {kEditorProcess, "d2"},
        {kEditorProcess, "d3"}, {kNotepad, "e1"},       {kEditorProcess, "e1"},
    };
    // Each settle wait ends with the next copy: none stands still before the last.
    std::size_t next = 1;
    set_on_pause([&](std::chrono::milliseconds) {
        if (next < copies.size()) {
            const Copy& copy = copies[next++];
            desktop_.clipboard().copy_from(copy.owner, {text_entry(copy.text)});
        }
    });
    start();
    desktop_.clipboard().copy_from(copies[0].owner, {text_entry(copies[0].text)});
    ASSERT_TRUE(wait_for_captures(6));
    stop();
    // The same text copied by two programs in a row is one item, as an equal recent copy is: the
    // history's own, moved to the top.
    EXPECT_EQ(captured_texts(), (std::vector<std::string>{"a2", "b1", "c1", "d3", "e1", "e1"}));
    EXPECT_EQ(stored_texts(), (std::vector<std::string>{"e1", "d3", "c1", "b1", "a2"}));
    std::vector<std::string> sources;
    for (const ClipRecord& clip : captured()) {
        sources.push_back(clip.source_process_name);
    }
    EXPECT_EQ(sources, (std::vector<std::string>{"notepad.exe", "gedit.exe", "notepad.exe",
                                                 "gedit.exe", "notepad.exe", "notepad.exe"}));
}

// An owner's exit and the next owner are two changes; the settle rule keeps the last of them,
// whether the copy comes before the monitor noticed the exit or while it waits on it.
TEST_F(ClipboardMonitor, ACopyRightAfterTheOwnerExitedIsCaptured) {
    desktop_.add_window({.handle = kEditorWindow, .process_id = kEditorProcess});
    facts_->executables[kEditorProcess] = "gedit";
    start();
    copy("owned by a program that exits");
    ASSERT_TRUE(wait_for_captures(1));
    // Both changes before the monitor looks.
    desktop_.clipboard().owner_exits();
    desktop_.clipboard().copy_from(kEditorProcess, {text_entry("copied at once")});
    ASSERT_TRUE(wait_for_captures(2));
    // The exit noticed first, the copy during its settle wait.
    set_on_pause([this](std::chrono::milliseconds) {
        set_on_pause(nullptr);
        desktop_.clipboard().copy_from(kEditorProcess, {text_entry("copied while settling")});
    });
    desktop_.clipboard().owner_exits();
    ASSERT_TRUE(wait_for_captures(3));
    stop();
    EXPECT_EQ(stored_texts(), (std::vector<std::string>{"copied while settling", "copied at once",
                                                        "owned by a program that exits"}));
    EXPECT_EQ(captured().back().source_process_name, "gedit.exe");
}

// What happens to the clipboard right after its owner handed over the text, while the read that
// asked for it still runs, and what the history holds then: what the owner answered is its copy,
// whether the owner then ends (alone, or with this program taking over what it left) or another
// program copies (on X11 the answer of an owner asked while it held the clipboard may come after
// the next copy); a copy between two steps of the read may have mixed two contents, so that read
// is thrown away and the new copy read instead.
TEST_F(ClipboardMonitor, ACopyItsOwnerAnsweredIsKeptWhateverComesRightAfter) {
    desktop_.add_window({.handle = kEditorWindow, .process_id = kEditorProcess});
    facts_->executables[kEditorProcess] = "gedit";
    const auto copy_by_another = [](platform::SimClipboard& clipboard) {
        clipboard.copy_from(kEditorProcess, {text_entry("copied by another")});
    };
    struct Case {
        std::string name;
        // The read after which the clipboard changes, and how.
        std::string_view after;
        std::function<void(platform::SimClipboard&)> change;
        // The captures, oldest first, each with its source.
        std::vector<std::pair<std::string, std::string>> captured;
    };
    const std::vector<Case> cases = {
        {"the owner ends",
         platform::kUnicodeTextFormat,
         [](platform::SimClipboard& clipboard) { clipboard.owner_exits(); },
         {{"served once", "notepad.exe"}}},
        {"the owner ends and the program takes over",
         platform::kUnicodeTextFormat,
         [](platform::SimClipboard& clipboard) {
             const std::uint32_t exit = clipboard.owner_exits();
             ASSERT_TRUE(clipboard.take_when_ownerless({text_entry("kept earlier")}, exit));
         },
         {{"served once", "notepad.exe"}}},
        {"another program copies",
         platform::kUnicodeTextFormat,
         copy_by_another,
         {{"served once", "notepad.exe"}, {"copied by another", "gedit.exe"}}},
        {"another program copies between two steps",
         kExcludeFromMonitorFormat,
         copy_by_another,
         {{"copied by another", "gedit.exe"}}},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        ASSERT_TRUE(execute_sql_batch(store_->lock()->handle(), "DELETE FROM clip_item;"));
        record([&] { captured_.clear(); });
        bool served = false;
        clipboard_->after_read = [&](std::string_view format) {
            if (format == one.after && !served) {
                served = true;
                one.change(desktop_.clipboard());
            }
        };
        start();
        copy("served once");
        ASSERT_TRUE(wait_until([&] {
            return !captured_.empty() && captured_.back().body_text == one.captured.back().first;
        }));
        stop();
        clipboard_->after_read = nullptr;
        EXPECT_TRUE(served);
        std::vector<std::pair<std::string, std::string>> got;
        for (const ClipRecord& clip : captured()) {
            got.emplace_back(clip.body_text.value_or(""), clip.source_process_name);
        }
        EXPECT_EQ(got, one.captured);
    }
}

// What the keeper was given, in order: the item's text and the number of the change that left
// the clipboard without owner; it takes the clipboard with the text, as the host's keeper does
// with the item's formats.
struct KeptItem {
    std::string text;
    std::uint32_t sequence = 0;
    bool operator==(const KeptItem&) const = default;
};

class ClipboardKeeping : public ClipboardMonitor {
protected:
    ClipboardKeeping() {
        install_clipboard_keeper(
            context_.state, [this](const ClipRecord& item, std::uint32_t sequence) {
                const auto taken =
                    clipboard_->take_when_ownerless({text_entry(*item.body_text)}, sequence);
                record([&] {
                    kept_.push_back({*item.body_text, sequence});
                    taken_.push_back(taken.has_value());
                });
            });
    }
    std::vector<KeptItem> kept() {
        std::lock_guard guard(lock_);
        return kept_;
    }
    bool wait_for_kept(std::size_t count) {
        return wait_until([&] { return kept_.size() >= count; });
    }
    // The owner leaves; the number of that change.
    // The number of the exit itself: the keeper may take the clipboard over before the test
    // reads the clipboard's number again.
    std::uint32_t owner_exits() { return desktop_.clipboard().owner_exits(); }
    std::string clipboard_text() {
        const auto text = desktop_.clipboard().read_format(platform::kUnicodeTextFormat);
        return text && *text ? read_wide_until_nul(**text).value_or("") : "";
    }

    std::vector<KeptItem> kept_;
    std::vector<bool> taken_;
};

TEST_F(ClipboardKeeping, AClipboardItsOwnerLeftIsTakenOverWithTheLastItem) {
    start();
    copy("copied then closed");
    ASSERT_TRUE(wait_for_captures(1));
    const std::uint32_t exit = owner_exits();
    ASSERT_TRUE(wait_for_kept(1));
    EXPECT_EQ(kept(), (std::vector<KeptItem>{{"copied then closed", exit}}));
    EXPECT_EQ(desktop_.clipboard().owner(),
              (platform::ClipboardOwner{SimDesktop::kOwnProcessId, true}));
    EXPECT_EQ(clipboard_text(), "copied then closed");

    // The program's own taking is no capture; the next copy takes the clipboard from it, which
    // does not take it back, and is kept in turn when its owner leaves.
    copy("next copy");
    ASSERT_TRUE(wait_for_captures(2));
    EXPECT_EQ(captured_texts(), (std::vector<std::string>{"copied then closed", "next copy"}));
    EXPECT_EQ(desktop_.clipboard().owner(), (platform::ClipboardOwner{kNotepad, false}));
    const std::uint32_t second_exit = owner_exits();
    ASSERT_TRUE(wait_for_kept(2));
    EXPECT_EQ(kept(),
              (std::vector<KeptItem>{{"copied then closed", exit}, {"next copy", second_exit}}));
    EXPECT_EQ(clipboard_text(), "next copy");
    stop();
    EXPECT_EQ(stored_texts(), (std::vector<std::string>{"next copy", "copied then closed"}));
}

TEST_F(ClipboardKeeping, OnlyTheContentTheClipboardHeldIsKeptAndNeverOverAnOwner) {
    start();
    copy("captured");
    ASSERT_TRUE(wait_for_captures(1));
    // A copy while the exit settles: the clipboard has an owner again, nothing is taken.
    set_on_pause([this](std::chrono::milliseconds) {
        set_on_pause(nullptr);
        copy("copied while the exit settled");
    });
    owner_exits();
    ASSERT_TRUE(wait_for_captures(2));
    // A copy kept out of the history, read: what the clipboard held is not the last item, which
    // does not come back when its owner leaves.
    observe_hand_overs();
    finish_hand_overs();
    const std::size_t pauses_before = pauses().size();
    owner_exits();
    ASSERT_TRUE(wait_until([&] { return pauses_.size() > pauses_before; }));
    // The witness: a copy that is kept once its owner leaves.
    copy("witness");
    ASSERT_TRUE(wait_for_captures(3));
    const std::uint32_t exit = owner_exits();
    ASSERT_TRUE(wait_for_kept(1));
    EXPECT_EQ(kept(), (std::vector<KeptItem>{{"witness", exit}}));
    EXPECT_EQ(captured_texts(),
              (std::vector<std::string>{"captured", "copied while the exit settled", "witness"}));
}

// The program's own write (a paste) and the end of the owner are changes of owner too: the copy
// they replace before it settled is stored, the own write is no copy, and the copy its owner left
// is the one kept.
TEST_F(ClipboardKeeping, ACopyReplacedByTheProgramsWriteOrItsOwnersEndBeforeItSettledIsStored) {
    const std::string left = "copied before its owner ended";
    std::uint32_t exit = 0;
    set_on_pause([&](std::chrono::milliseconds) {
        const std::string text = clipboard_text();
        if (text == "copied before the paste") {
            ASSERT_TRUE(clipboard_->write({text_entry("pasted by the program")}, std::nullopt));
        } else if (text == left && exit == 0) {
            exit = owner_exits();
        }
    });
    start();
    copy("copied before the paste");
    ASSERT_TRUE(wait_for_captures(1));
    copy(left);
    ASSERT_TRUE(wait_for_kept(1));
    stop();
    EXPECT_EQ(captured_texts(), (std::vector<std::string>{"copied before the paste", left}));
    EXPECT_EQ(kept(), (std::vector<KeptItem>{{left, exit}}));
}

// Whether the running thread writes as the program does (a paste's write of an item).
thread_local bool on_program_write = false;

// The user copies, and the program writes an item for its paste at once, before the monitor could
// ask the copy's owner for it: the write waits for the monitor's read, so the copy is kept (a
// write that took the clipboard first would end that copy unread), and the program's own content
// is no copy.
TEST_F(ClipboardMonitor, ACopyMadeRightBeforeTheProgramsOwnWriteIsKept) {
    desktop_.add_window({.handle = kEditorWindow, .process_id = kEditorProcess});
    facts_->executables[kEditorProcess] = "gedit";
    context_.progress = std::make_shared<CaptureProgress>();
    const DesktopClipboardService service(clipboard_, context_.capture_deadline, context_.progress);
    const ClipboardWriter writer{
        .clipboard = clipboard_,
        .before_take =
            [&](platform::Clipboard& clipboard) { service.capture_before_write(clipboard); },
    };
    // The write has asked how the clipboard stands (and waits, if it waits, from then on).
    bool write_asked = false;
    std::optional<Expected<void, std::string>> written;
    clipboard_->after_sequence_number = [this, &write_asked] {
        counting_->count();
        if (on_program_write) {
            record([&] { write_asked = true; });
        }
    };
    std::thread writing;
    set_on_pause([&](std::chrono::milliseconds) {
        set_on_pause(nullptr);
        desktop_.clipboard().copy_from(kEditorProcess, {text_entry("copied right before")});
        writing = std::thread([&] {
            on_program_write = true;
            ClipboardWriteJob job;
            job.payload.entries = {text_entry("pasted by the program")};
            Expected<void, std::string> result = commit_clipboard_write(writer, std::move(job));
            record([&] { written = std::move(result); });
        });
        // The monitor looks at the copy only once this wait ends.
        ASSERT_TRUE(wait_until([&] { return write_asked || written.has_value(); }));
    });
    start();
    copy("copied first");
    ASSERT_TRUE(wait_until([&] { return written.has_value(); }));
    writing.join();
    ASSERT_TRUE(written->has_value()) << written->error();
    EXPECT_EQ(desktop_.clipboard().owner(),
              (platform::ClipboardOwner{SimDesktop::kOwnProcessId, true}));
    copy("copied after the paste");
    ASSERT_TRUE(wait_until([&] {
        return !captured_.empty() && captured_.back().body_text == "copied after the paste";
    }));
    stop();
    EXPECT_EQ(captured_texts(), (std::vector<std::string>{"copied first", "copied right before",
                                                          "copied after the paste"}));
    EXPECT_EQ(stored_texts(), (std::vector<std::string>{"copied after the paste",
                                                        "copied right before", "copied first"}));
}

// A program copying behind the window in front is the source of its copy, and the black list
// keeps its copies out.
TEST_F(ClipboardMonitor, TheProgramThatOwnsTheClipboardIsTheSource) {
    desktop_.add_window({.handle = kEditorWindow, .process_id = kEditorProcess});
    facts_->executables[kEditorProcess] = "/usr/bin/gedit";
    start();
    desktop_.clipboard().copy_from(kEditorProcess, {text_entry("copied in the background")});
    ASSERT_TRUE(wait_for_captures(1));
    EXPECT_EQ(captured().back().source_process_name, "gedit.exe");
    // An owner the desktop cannot name: the window in front stands in.
    desktop_.clipboard().copy_from(0, {text_entry("copied by someone")});
    ASSERT_TRUE(wait_for_captures(2));
    EXPECT_EQ(captured().back().source_process_name, "notepad.exe");

    *context_.settings.black_list->lock() = "gedit";
    const std::size_t reads = counting_->reads();
    desktop_.clipboard().copy_from(kEditorProcess, {text_entry("listed program")});
    ASSERT_TRUE(counting_->wait_for_reads(reads + 2));
    copy("witness from the foreground");
    ASSERT_TRUE(wait_for_captures(3));
    stop();
    EXPECT_EQ(stored_texts(),
              (std::vector<std::string>{"witness from the foreground", "copied by someone",
                                        "copied in the background"}));
}

// A clipboard that changes at every settle wait never stands still: the run's first change waits
// a second at most, then the content present is captured and the next change starts afresh.
TEST_F(ClipboardMonitor, AClipboardThatNeverStandsStillIsCapturedAfterTheBound) {
    constexpr int kStream = 30;
    int copies = 0;
    std::vector<std::chrono::milliseconds> first_run;
    set_on_pause([&](std::chrono::milliseconds duration) {
        first_run.push_back(duration);
        if (copies < kStream) {
            ++copies;
            desktop_.clipboard().copy_from(kNotepad,
                                           {text_entry("stream " + std::to_string(copies))});
        }
    });
    start();
    copy("stream 0");
    ASSERT_TRUE(wait_for_captures(1));
    set_on_pause(nullptr);
    EXPECT_EQ(captured()[0].body_text, "stream 5");
    EXPECT_EQ(first_run,
              (std::vector<std::chrono::milliseconds>{180ms, 180ms, 180ms, 180ms, 80ms}));
    // The stream has stopped: the next copy settles as any lone copy does.
    const std::size_t waits = pauses().size();
    copy("after the stream");
    ASSERT_TRUE(wait_for_captures(2));
    stop();
    EXPECT_EQ(captured()[1].body_text, "after the stream");
    const std::vector<std::chrono::milliseconds> all = pauses();
    EXPECT_EQ(std::vector<std::chrono::milliseconds>(all.begin() + waits, all.end()),
              std::vector<std::chrono::milliseconds>{kCaptureSettleTime});
}

TEST_F(ClipboardMonitor, ACopyDuringAPauseIsNeverCapturedLater) {
    struct Case {
        const char* name;
        std::function<void(MonitorContext&, bool paused)> set_pause;
    };
    const std::vector<Case> cases = {
        {"host pause instant",
         [](MonitorContext& context, bool paused) {
             *context.pause_deadline->lock() = SteadyInstant::clock::now() + (paused ? 1h : -1h);
         }},
        {"process capture deadline",
         [](MonitorContext& context, bool paused) {
             if (paused) {
                 suppress_capture_until(*context.capture_deadline, 1h);
             } else {
                 *context.capture_deadline->lock() = std::nullopt;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set_pause(context_, true);
        start();
        const std::size_t reads = counting_->reads();
        copy(std::string("during the pause ") + c.name);
        // The paused cycle reads the number only after it found the pause.
        ASSERT_TRUE(counting_->wait_for_reads(reads + 1));
        c.set_pause(context_, false);
        const std::size_t before = captured().size();
        copy(std::string("after the pause ") + c.name);
        ASSERT_TRUE(wait_for_captures(before + 1));
        stop();
        const std::vector<std::string> texts = stored_texts();
        EXPECT_EQ(texts.front(), std::string("after the pause ") + c.name);
        EXPECT_EQ(std::count_if(
                      texts.begin(), texts.end(),
                      [](const std::string& text) { return text.starts_with("during the pause"); }),
                  0);
    }
}

TEST_F(ClipboardMonitor, WithMonitoringOffNothingIsStoredNorCapturedLater) {
    context_.settings.monitor_on->store(false);
    start();
    copy("while off");
    ASSERT_TRUE(counting_->wait_for_reads(2));
    copy("still off");
    // The cycle of the first change is over once the second change's number was read.
    ASSERT_TRUE(counting_->wait_for_reads(3));
    EXPECT_TRUE(stored().empty());
    context_.settings.monitor_on->store(true);
    copy("monitoring again");
    ASSERT_TRUE(wait_until(
        [&] { return !captured_.empty() && captured_.back().body_text == "monitoring again"; }));
    stop();
    for (const std::string& text : stored_texts()) {
        EXPECT_NE(text, "while off");
    }
}

TEST_F(ClipboardMonitor, WithMonitoringOffTheSyncObserverStillSeesEveryChange) {
    context_.settings.monitor_on->store(false);
    context_.state.sync_capture_enabled->store(true);
    std::vector<std::optional<std::string>> observed;
    install_snapshot_observer(context_.state,
                              [&](std::uint32_t, const ClipboardSnapshot& snapshot) {
                                  record([&] { observed.push_back(snapshot.text); });
                              });
    start();
    copy("for the phone");
    ASSERT_TRUE(wait_until([&] { return !observed.empty(); }));
    stop();
    EXPECT_EQ(observed.front(), "for the phone");
    EXPECT_TRUE(stored().empty());
}

TEST_F(ClipboardMonitor, ContentThatIsNotToBeRecordedIsPassedOver) {
    struct Case {
        const char* name;
        std::function<void()> make_change;
        bool observed;  // the sync observer still sees the snapshot
    };
    // In this order: the black list stays set for the cases after it, whose changes come from
    // an unlisted program.
    const std::vector<Case> cases = {
        {"the program's own write",
         [this] { ASSERT_TRUE(desktop_.clipboard().write({text_entry("own")}, std::nullopt)); },
         false},
        {"the exclusion hint",
         [this] {
             copy({text_entry("secret"), {std::string(kExcludeFromMonitorFormat), "1"}});
         },
         true},
        {"a black-listed source",
         [this] {
             *context_.settings.black_list->lock() = "KeePass\uFF0CNotepad";
             copy("from a listed program");
         },
         false},
        {"a blank text with white space ignored",
         [this] {
             context_.settings.ignore_white_space->store(true);
             desktop_.set_foreground(kEditorWindow);
             desktop_.clipboard().copy_from(kEditorProcess, {text_entry("   ")});
         },
         true},
    };
    desktop_.add_window({.handle = kEditorWindow, .process_id = kEditorProcess});
    facts_->executables[kEditorProcess] = "gedit";
    std::vector<std::uint32_t> observed;
    install_snapshot_observer(context_.state,
                              [&](std::uint32_t sequence, const ClipboardSnapshot&) {
                                  record([&] { observed.push_back(sequence); });
                              });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        const std::size_t reads = counting_->reads();
        c.make_change();
        const std::uint32_t change = desktop_.clipboard().sequence_number();
        const auto seen = [&] { return std::count(observed.begin(), observed.end(), change) > 0; };
        if (c.observed) {
            ASSERT_TRUE(wait_until(seen));
        } else {
            // The change's number and the settle look: from here on its source is fixed; the
            // read, if one comes, finds the witness's number and starts over with it.
            ASSERT_TRUE(counting_->wait_for_reads(reads + 2));
        }
        desktop_.set_foreground(kEditorWindow);
        const std::size_t before = captured().size();
        const std::string witness = std::string("witness after ") + c.name;
        desktop_.clipboard().copy_from(kEditorProcess, {text_entry(witness)});
        ASSERT_TRUE(wait_for_captures(before + 1));
        stop();
        running_.reset();
        EXPECT_EQ(captured().back().body_text, witness);
        EXPECT_EQ(captured().back().source_process_name, "gedit.exe");
        EXPECT_EQ(stored().size(), before + 1);
        EXPECT_EQ(seen(), c.observed);
        desktop_.set_foreground(kNotepadWindow);
    }
}

TEST_F(ClipboardMonitor, AnEqualRecentClipMovesToTheTopUnlessDuplicatesAreAllowed) {
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "duplicates allowed" : "duplicates moved");
        ASSERT_TRUE(execute_sql_batch(store_->lock()->handle(), "DELETE FROM clip_item;"));
        const ClipRecord old = insert_old("hello");
        context_.settings.allow_duplicates->store(allow);
        start();
        const std::size_t before = captured().size();
        copy("hello");
        ASSERT_TRUE(wait_for_captures(before + 1));
        stop();
        running_.reset();

        const std::vector<ClipRecord> rows = stored();
        if (allow) {
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_NE(rows[0].id, old.id);
            EXPECT_EQ(rows[1].create_time, old.create_time);
        } else {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].id, old.id);
            EXPECT_GT(rows[0].create_time.seconds, old.create_time.seconds);
            EXPECT_EQ(rows[0].update_time, rows[0].create_time);
            EXPECT_EQ(captured().back().id, old.id);
        }
    }
}

TEST_F(ClipboardMonitor, AnItemHiddenByAPendingClearIsNotReusedForACopy) {
    const ClipRecord hidden = insert_old("hello");
    *context_.hidden_ids->lock() =
        std::make_shared<const std::set<std::string>>(std::set<std::string>{hidden.id});
    start();
    copy("hello");
    ASSERT_TRUE(wait_for_captures(1));
    stop();
    const std::vector<ClipRecord> rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].id, hidden.id);
    EXPECT_EQ(rows[1].id, hidden.id);
    EXPECT_EQ(rows[1].create_time, hidden.create_time);
}

TEST_F(ClipboardMonitor, AStoreFailureIsTriedThreeTimesThenTheUserIsToldOnceAndTheCopyWaits) {
    int notified = 0;
    install_save_failure_notifier(context_.state, [&] { record([&] { ++notified; }); });
    observe_hand_overs();
    hold_store_retries();
    take_clip_table_away(true);
    start();
    hand_over("kept while the store fails");
    ASSERT_TRUE(wait_until([&] { return notified == 1 && store_retry_held_; }));
    EXPECT_EQ(pauses(), (std::vector<std::chrono::milliseconds>{
                            kCaptureSettleTime, kCaptureStoreRetryDelay, kCaptureStoreRetryDelay,
                            kPendingCaptureRetryDelay}));
    const std::string log = log_text_.str();
    for (const char* attempt : {"attempt=1", "attempt=2", "attempt=3"}) {
        const auto at = log.find(attempt);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.rfind("Failed to persist clipboard capture error=", at), std::string::npos);
    }
    // A copy made while the first one waits queues behind it and tells the user nothing more.
    hand_over("copied during the failure");
    finish_hand_overs();
    EXPECT_TRUE(captured().empty());
    EXPECT_TRUE(announced_.empty());

    take_clip_table_away(false);
    release_store_retries();
    ASSERT_TRUE(wait_for_captures(2));
    stop();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(captured_texts(), (std::vector<std::string>{"kept while the store fails",
                                                          "copied during the failure"}));
    EXPECT_EQ(announced_.size(), 2u);
    EXPECT_EQ(log_text_.str().find("attempt=4"), std::string::npos);
}

// Another program holds the database under an exclusive lock while eight copies are made: the
// capture goes on reading them, and once the lock goes all eight are stored in the order they
// were copied.
TEST_F(ClipboardMonitor, CopiesMadeWhileAnotherProgramLocksTheStoreAreAllStoredInOrder) {
    auto locker = open_store_connection(folder_ / "userdata.db");
    ASSERT_TRUE(locker.has_value());
    ASSERT_TRUE(execute_sql_batch(locker->handle(), "BEGIN EXCLUSIVE;"));
    observe_hand_overs();
    start();
    std::vector<std::string> copies;
    for (int i = 1; i <= 8; ++i) {
        copies.push_back("copy " + std::to_string(i) + " under the lock");
        hand_over(copies.back());
    }
    finish_hand_overs();
    EXPECT_TRUE(captured().empty());
    ASSERT_TRUE(execute_sql_batch(locker->handle(), "COMMIT;"));

    ASSERT_TRUE(wait_for_captures(copies.size()));
    stop();
    EXPECT_EQ(captured_texts(), copies);
    std::vector<std::string> newest_first(copies.rbegin(), copies.rend());
    EXPECT_EQ(stored_texts(), newest_first);
}

// Copies that wait are stored one by one with the rules of a fresh copy: a copy equal to one
// waiting before it, or to a stored clip, moves that clip up, and takes the time it was copied,
// so the copies made after it still sort above it.
TEST_F(ClipboardMonitor, WaitingCopiesAreDeDuplicatedInTheOrderTheyWereCopied) {
    const ClipRecord old = insert_old("stored before");
    observe_hand_overs();
    hold_store_retries();
    take_clip_table_away(true);
    start();
    for (const char* text : {"A", "B", "A", "stored before", "C"}) {
        hand_over(text);
    }
    finish_hand_overs();
    take_clip_table_away(false);
    release_store_retries();
    ASSERT_TRUE(wait_for_captures(5));
    stop();
    EXPECT_EQ(stored_texts(), (std::vector<std::string>{"C", "stored before", "A", "B"}));
    const std::vector<ClipRecord> rows = stored();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].id, old.id);
    EXPECT_EQ(rows[1].update_time, rows[1].create_time);
    EXPECT_EQ(captured()[2].id, captured()[0].id);  // the second "A" moved the first
}

// Past the bound the oldest waiting copy is given up with a logged line and the newest stay,
// by count or by bytes, the copy being tried at that moment included.
TEST_F(ClipboardMonitor, PastTheBoundTheOldestWaitingCopiesAreGivenUpAndLogged) {
    const std::string filler(10'000, 'x');
    struct Case {
        const char* name;
        PendingCaptureBound bound;
    };
    const std::vector<Case> cases = {
        {"three copies", {.copies = 3, .bytes = std::size_t{64} << 20}},
        {"the bytes of three copies", {.copies = 64, .bytes = 35'000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context_.pending_bound = c.bound;
        observe_hand_overs();
        hold_store_retries();
        take_clip_table_away(true);
        start();
        std::vector<std::string> copies;
        for (int i = 1; i <= 5; ++i) {
            copies.push_back(std::to_string(i) + " " + c.name + " " + filler);
            hand_over(copies.back());
            if (i == 1) {
                // The first copy is the one in hand, waiting for its retry.
                ASSERT_TRUE(wait_until([&] { return store_retry_held_; }));
            }
        }
        finish_hand_overs();
        take_clip_table_away(false);
        release_store_retries();
        ASSERT_TRUE(wait_for_captures(3));
        stop();
        running_.reset();
        EXPECT_EQ(captured_texts(), (std::vector<std::string>(copies.begin() + 2, copies.end())));
        const std::string log = log_text_.str();
        std::size_t given_up = 0;
        for (std::size_t at = log.find("Clipboard capture given up"); at != std::string::npos;
             at = log.find("Clipboard capture given up", at + 1)) {
            ++given_up;
        }
        EXPECT_EQ(given_up, 2u) << log;
        record([&] { captured_.clear(); });
        log_text_.str("");
        ASSERT_TRUE(execute_sql_batch(store_->lock()->handle(), "DELETE FROM clip_item;"));
    }
}

// The end of the capture gives the waiting copies one last attempt, in order; a store that
// still fails then loses them, with a logged line.
TEST_F(ClipboardMonitor, AtTheEndWaitingCopiesGetALastAttempt) {
    for (const bool store_back : {true, false}) {
        SCOPED_TRACE(store_back ? "the store answers at the end" : "the store still fails");
        record([&] { captured_.clear(); });
        ASSERT_TRUE(execute_sql_batch(store_->lock()->handle(), "DELETE FROM clip_item;"));
        observe_hand_overs();
        hold_store_retries();
        take_clip_table_away(true);
        start();
        hand_over("first waiting");
        hand_over("second waiting");
        finish_hand_overs();
        ASSERT_TRUE(wait_until([&] { return store_retry_held_; }));
        if (store_back) {
            take_clip_table_away(false);
        }
        stop();  // the held retry ends with the stop
        running_.reset();
        if (store_back) {
            EXPECT_EQ(captured_texts(),
                      (std::vector<std::string>{"first waiting", "second waiting"}));
            EXPECT_EQ(stored_texts(),
                      (std::vector<std::string>{"second waiting", "first waiting"}));
        } else {
            EXPECT_TRUE(captured().empty());
            EXPECT_NE(log_text_.str().find("Clipboard captures lost at exit: the store did not "
                                           "answer count=2"),
                      std::string::npos)
                << log_text_.str();
            take_clip_table_away(false);
            EXPECT_TRUE(stored().empty());
        }
    }
}

// The quit's wait for the copies already made: answered at once when nothing waits; while copies
// wait, with the failure of the next attempt (then once more at once, so that a second quit
// goes through), or once they are stored.
TEST_F(ClipboardMonitor, AFlushAnswersWhenTheWaitingCopiesAreStoredOrWithTheFailure) {
    using Outcome = std::optional<Expected<void, CaptureFlushFailure>>;
    const auto flush = [this](Outcome& outcome) {
        running_->request_store_flush([this, &outcome](Expected<void, CaptureFlushFailure> got) {
            record([&] { outcome = std::move(got); });
        });
    };
    const auto answered = [this](Outcome& outcome) {
        return wait_until([&] { return outcome.has_value(); });
    };
    observe_hand_overs();
    start();
    Outcome idle;
    flush(idle);
    ASSERT_TRUE(answered(idle));
    EXPECT_TRUE(idle->has_value());

    hold_store_retries();
    take_clip_table_away(true);
    hand_over("waits for the store");
    finish_hand_overs();
    ASSERT_TRUE(wait_until([&] { return store_retry_held_; }));
    Outcome failed;
    flush(failed);
    record([&] { EXPECT_FALSE(failed.has_value()); });  // the store thread is held
    set_on_pause(nullptr);
    record([&] { store_retry_released_ = true; });  // the next attempt, the table still away
    ASSERT_TRUE(answered(failed));
    ASSERT_FALSE(failed->has_value());
    EXPECT_EQ(failed->error().waiting, 1u);
    EXPECT_NE(failed->error().error.find("clip_item"), std::string::npos) << failed->error().error;

    hold_store_retries();
    ASSERT_TRUE(wait_until([&] { return store_retry_held_; }));
    Outcome told;
    flush(told);
    ASSERT_TRUE(answered(told));
    EXPECT_TRUE(told->has_value());

    take_clip_table_away(false);
    Outcome stored_outcome;
    release_store_retries();
    ASSERT_TRUE(wait_for_captures(1));
    flush(stored_outcome);
    ASSERT_TRUE(answered(stored_outcome));
    EXPECT_TRUE(stored_outcome->has_value());
    stop();
    EXPECT_EQ(captured_texts(), std::vector<std::string>{"waits for the store"});
}

TEST_F(ClipboardMonitor, ABusyReadIsTriedAgainAndTheCopyStillCaptured) {
    start();
    desktop_.clipboard().set_busy(true);
    int retries = 0;
    set_on_pause([&](std::chrono::milliseconds duration) {
        if (duration == kCaptureRetryDelay && ++retries == 2) {
            desktop_.clipboard().set_busy(false);
        }
    });
    copy("read once the owner answers");
    ASSERT_TRUE(wait_for_captures(1));
    stop();
    EXPECT_EQ(stored_texts(), std::vector<std::string>{"read once the owner answers"});
    EXPECT_GE(retries, 2);
}

TEST_F(ClipboardMonitor, AChangeNotCapturedAndAFailedReadAreLoggedWithTheirReason) {
    context_.log->set_level(spdlog::level::debug);
    start();
    observe_hand_overs();
    finish_hand_overs();  // a copy its owner excludes from monitoring
    desktop_.clipboard().set_busy(true);
    set_on_pause([&](std::chrono::milliseconds duration) {
        if (duration == kCaptureRetryDelay) {
            desktop_.clipboard().set_busy(false);
        }
    });
    copy("read once the owner answers");
    ASSERT_TRUE(wait_for_captures(1));
    stop();
    const std::string log = log_text_.str();
    EXPECT_NE(log.find("Clipboard change not captured sequence="), std::string::npos) << log;
    EXPECT_NE(log.find("reason=excluded from monitoring by its owner"), std::string::npos) << log;
    EXPECT_NE(log.find("Clipboard capture read failed, tried again in 80 ms sequence="),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("reason=the owner did not answer"), std::string::npos) << log;
}

TEST_F(ClipboardMonitor, StopEndsTheWaitingThread) {
    context_.pause = nullptr;  // the real timed waits
    start();
    auto stopped = std::async(std::launch::async, [this] { running_->stop(); });
    EXPECT_EQ(stopped.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_TRUE(running_->stop_requested());
}

TEST_F(ClipboardMonitor, AHeadlessProcessStartsNoCapture) {
    context_.headless = [] { return true; };
    running_ = spawn_clipboard_monitor(context_);
    running_->stop();
    EXPECT_EQ(counting_->reads(), 0u);
}

TEST(ClipboardMonitorHooks, SlotsRunWhatWasInstalledLast) {
    const ClipboardMonitorState state = new_clipboard_monitor_state();
    run_item_captured_hook(state, ClipRecord{});  // nothing installed: dropped
    notify_save_failure(state);
    EXPECT_FALSE(run_capture_started_hook(state));

    std::vector<std::string> calls;
    install_item_captured_hook(state, [&](ClipRecord r) { calls.push_back("first " + r.id); });
    install_item_captured_hook(state, [&](ClipRecord r) { calls.push_back("second " + r.id); });
    ClipRecord record;
    record.id = "x";
    run_item_captured_hook(state, record);
    // A hook may reinstall its slot: it runs without the slot's lock.
    install_save_failure_notifier(state, [&] {
        calls.push_back("notified");
        install_save_failure_notifier(state, nullptr);
    });
    notify_save_failure(state);
    notify_save_failure(state);
    EXPECT_EQ(calls, (std::vector<std::string>{"second x", "notified"}));
}

}  // namespace
}  // namespace qm
