#include "platform/x11/x11_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "core/util/utf.h"
#include "platform/x11/x11_platform.h"
#include "tests/platform/contract/clipboard_contract.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness.h"

namespace qm::platform {
namespace {

using contract::utf16_nul_bytes;

// An outside program that holds the clipboard with the given bytes until the test ends (it
// serves until another client takes the selection and stays in the foreground, so that its pid
// is known); the bytes reach it through a file, named on its command line or as its input.
class WitnessCopy {
public:
    static std::unique_ptr<WitnessCopy> xclip(const std::string& target, const std::string& bytes,
                                              const std::string& file) {
        std::ofstream(file, std::ios::binary) << bytes;
        return std::make_unique<WitnessCopy>(
            std::vector<std::string>{"xclip", "-selection", "clipboard", "-quiet", "-t", target,
                                     "-i", file},
            "/dev/null");
    }
    // xsel offers the text as UTF8_STRING, STRING and TEXT.
    static std::unique_ptr<WitnessCopy> xsel(const std::string& text, const std::string& file) {
        std::ofstream(file, std::ios::binary) << text;
        return std::make_unique<WitnessCopy>(
            std::vector<std::string>{"xsel", "--clipboard", "--input", "--nodetach"}, file);
    }

    WitnessCopy(const std::vector<std::string>& args, const std::string& input)
        : program_(args, input) {}
    pid_t pid() const { return program_.pid(); }

private:
    test::BackgroundProgram program_;
};

using test::output_of;

// What `xclip -o -t target` pastes from the clipboard.
std::string xclip_paste(const std::string& target) {
    return output_of("xclip -selection clipboard -o -t '" + target + "'");
}

// What `xsel -o` pastes from the clipboard (it asks for UTF8_STRING).
std::string xsel_paste() {
    return output_of("xsel --clipboard --output");
}

// Waits for owner changes until the clipboard's owner is the given process.
class OwnerWaiter {
public:
    explicit OwnerWaiter(Clipboard& clipboard)
        : clipboard_(clipboard), subscription_(clipboard.subscribe([this](std::uint32_t) {
              std::lock_guard guard(lock_);
              ++changes_;
              changed_.notify_all();
          })) {}
    // Only an owner change seen since the waiter was made counts: the server hands a new client
    // the window ids of one that has just gone, so until the change for the witness that ended
    // arrives, the clipboard's last owner window can already name the next witness's process
    // while that one has not taken the selection yet. The bound only keeps a broken run from
    // hanging; it is not a speed requirement.
    bool wait_for_owner(ProcessId process) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] {
            if (changes_ == 0) {
                return false;
            }
            guard.unlock();
            const auto owner = clipboard_.owner();
            guard.lock();
            return owner && !owner->own && owner->process_id == process;
        });
    }
    // Waits for an owner change after which nobody owns the clipboard.
    bool wait_for_no_owner() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] {
            if (changes_ == 0) {
                return false;
            }
            guard.unlock();
            const bool ownerless = !clipboard_.owner();
            guard.lock();
            return ownerless;
        });
    }

private:
    Clipboard& clipboard_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t changes_ = 0;
    std::unique_ptr<ClipboardSubscription> subscription_;
};

std::unique_ptr<Clipboard> open_clipboard() {
    auto clipboard = open_x11_clipboard("", static_cast<ProcessId>(getpid()));
    if (!clipboard) {
        ADD_FAILURE() << clipboard.error().message;
        return nullptr;
    }
    return std::move(*clipboard);
}

std::string scratch_file(const std::string& name) {
    return std::string(qm::test::test_root()) + "/x11clip-" + std::to_string(getpid()) + "-" + name;
}

class X11Harness final : public contract::ClipboardHarness {
public:
    X11Harness() : clipboard_(open_clipboard()) {}
    Clipboard& clipboard() override { return *clipboard_; }
    ProcessId other_program_copies_text(const std::string& utf8) override {
        OwnerWaiter waiter(*clipboard_);
        copies_.push_back(WitnessCopy::xclip("UTF8_STRING", utf8, scratch_file("contract")));
        const auto pid = static_cast<ProcessId>(copies_.back()->pid());
        EXPECT_TRUE(waiter.wait_for_owner(pid));
        return pid;
    }
    void other_program_selects_text(const std::string& utf8) override {
        const std::string file = scratch_file("selected");
        std::ofstream(file, std::ios::binary) << utf8;
        copies_.push_back(std::make_unique<WitnessCopy>(
            std::vector<std::string>{"xclip", "-selection", "primary", "-quiet", "-i", file},
            "/dev/null"));
        EXPECT_TRUE(test::poll_until([&] { return primary_text() == utf8; })) << utf8;
    }
    std::string primary_text() override {
        return output_of("xclip -selection primary -o -t UTF8_STRING 2>/dev/null");
    }

private:
    std::unique_ptr<Clipboard> clipboard_;
    std::vector<std::unique_ptr<WitnessCopy>> copies_;
};

using contract::ClipboardContract;

INSTANTIATE_TEST_SUITE_P(X11, ClipboardContract,
                         ::testing::Values([] { return std::make_unique<X11Harness>(); }),
                         [](const auto&) { return std::string("Xcb"); });

std::string png_bytes() {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 300; ++i) {
        png.push_back(static_cast<char>(i));
    }
    return png;
}

std::string large_text() {
    std::string text;
    text.reserve(10 * 1024 * 1024);
    for (std::size_t i = 0; text.size() < 10 * 1024 * 1024; ++i) {
        text += "line " + std::to_string(i) + " of a large copy\n";
    }
    return text;
}

// A copy in another program's target and what our read of the format gives.
struct WitnessCase {
    const char* name;
    std::string target;
    std::string target_bytes;
    std::string format;
    std::string format_bytes;
};

std::vector<WitnessCase> witness_cases() {
    const std::string big = large_text();
    std::string big_utf16;
    for (const char c : big) {
        big_utf16.push_back(c);
        big_utf16.push_back('\0');
    }
    big_utf16.append(2, '\0');
    std::string drop = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    drop += utf16_nul_bytes(u"/tmp/a b.txt") + utf16_nul_bytes(u"/tmp/\u4e2d.png");
    drop.append(2, '\0');
    return {
        {"text", "UTF8_STRING", "caf\xc3\xa9 \xe4\xb8\xad", std::string(kUnicodeTextFormat),
         utf16_nul_bytes(u"caf\u00e9 \u4e2d")},
        {"png", "image/png", png_bytes(), std::string(kPngFormat), png_bytes()},
        {"uri list", "text/uri-list", "file:///tmp/a%20b.txt\r\nfile:///tmp/%E4%B8%AD.png\r\n",
         std::string(kFileDropFormat), drop},
        {"ten MiB text through INCR", "UTF8_STRING", big, std::string(kUnicodeTextFormat),
         big_utf16},
    };
}

TEST(X11Clipboard, ReadsWhatXclipCopiesWithItsProcess) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    for (const WitnessCase& c : witness_cases()) {
        SCOPED_TRACE(c.name);
        OwnerWaiter waiter(*clipboard);
        const auto copy = WitnessCopy::xclip(c.target, c.target_bytes, scratch_file("witness"));
        ASSERT_TRUE(waiter.wait_for_owner(static_cast<ProcessId>(copy->pid())));
        // Under load xclip has been seen to refuse a conversion asked for in the moment after it
        // took the selection: the read is asked again until xclip answers it, within the
        // witness's patience.
        ClipboardRead read = clipboard->read_format(c.format);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (read.has_value() && !read->has_value() &&
               std::chrono::steady_clock::now() < deadline) {
            read = clipboard->read_format(c.format);
        }
        ASSERT_TRUE(read.has_value()) << read.error().message;
        ASSERT_TRUE(read->has_value());
        EXPECT_TRUE(**read == c.format_bytes) << (*read)->size() << " bytes";
    }
}

// The PRIMARY selection's text is read with the process that serves it (a text field that
// selected its text serves it so); nobody holding PRIMARY, or an owner without text, is none.
TEST(X11Clipboard, ReadsThePrimarySelectionsTextWithItsProcess) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    const std::string text = "/srv/报告 1/a b.txt";
    const std::string file = scratch_file("primary");
    {
        std::ofstream(file, std::ios::binary) << text;
        const WitnessCopy copy(
            {"xclip", "-selection", "primary", "-quiet", "-t", "UTF8_STRING", "-i", file},
            "/dev/null");
        std::expected<std::optional<platform::SelectionText>, ClipboardError> read;
        ASSERT_TRUE(test::poll_until([&] {
            read = clipboard->read_primary_text();
            return read && *read && (*read)->owner_process == static_cast<ProcessId>(copy.pid());
        }));
        EXPECT_EQ((*read)->text, text);
    }
    {
        const WitnessCopy image(
            {"xclip", "-selection", "primary", "-quiet", "-t", "image/png", "-i", file},
            "/dev/null");
        ASSERT_TRUE(test::poll_until([&] {
            return output_of("xclip -selection primary -o -t TARGETS 2>/dev/null")
                       .find("image/png") != std::string::npos;
        }));
        const auto read = clipboard->read_primary_text();
        ASSERT_TRUE(read.has_value()) << read.error().message;
        EXPECT_FALSE(read->has_value());
    }
}

// Nothing copied since the clipboard was opened (a fresh session) is still a clipboard that can
// be read: its number is never the 0 of an unreadable one.
TEST(X11Clipboard, AFreshClipboardsSequenceNumberIsNotTheUnreadableZero) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_NE(clipboard->sequence_number(), 0u);
}

// Collects what goes to spdlog's default logger (the host log in the program) while it lives.
class CapturedLog {
public:
    CapturedLog() : previous_(spdlog::default_logger()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_);
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("captured", sink));
    }
    ~CapturedLog() { spdlog::set_default_logger(previous_); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    std::string text() {
        spdlog::default_logger()->flush();
        return lines_.str();
    }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::ostringstream lines_;
};

// A file list that names a real file whose name is not UTF-8 (Latin-1 "café"): a file list
// cannot hold the name, so the list is not read at all, and the log says why.
TEST(X11Clipboard, RefusesAFileListWhoseFileNameIsNotUtf8WithALogLine) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    const std::filesystem::path folder = scratch_file("latin1");
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "caf\xE9.txt";
    std::ofstream(file) << "named in Latin-1";
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string uri = "file://" + folder.string() + "/caf%E9.txt";
    CapturedLog log;
    OwnerWaiter waiter(*clipboard);
    const auto copy =
        WitnessCopy::xclip("text/uri-list", uri + "\r\n", scratch_file("latin1-list"));
    ASSERT_TRUE(waiter.wait_for_owner(static_cast<ProcessId>(copy->pid())));
    // xclip may refuse a conversion in the moment after it took the selection: the read is
    // asked again until the refusal is logged.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    ClipboardRead read = clipboard->read_format(kFileDropFormat);
    while (log.text().find(uri) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        read = clipboard->read_format(kFileDropFormat);
    }
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_FALSE(read->has_value());
    const std::string text = log.text();
    EXPECT_NE(text.find("[warning] Clipboard file list not read: the file name of " + uri +
                        " is not UTF-8 text"),
              std::string::npos)
        << text;
    std::filesystem::remove_all(folder);
}

// xclip forks into the background once it owns the clipboard, and its parent exits: the server
// still names the parent, and the owner is the child that holds the connection.
TEST(X11Clipboard, TheOwnerOfACopyThatForkedIsTheProcessStillServingIt) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    const std::string file = scratch_file("forked");
    std::ofstream(file, std::ios::binary) << "served by the child";
    const auto comm_of = [](ProcessId process) {
        std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
        std::string name;
        std::getline(comm, name);
        return name;
    };
    const std::uint32_t before = clipboard->sequence_number();
    output_of("xclip -selection clipboard -i '" + file + "' >/dev/null 2>&1");
    std::optional<ClipboardOwner> owner;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        owner = clipboard->owner();
        if (clipboard->sequence_number() != before && owner && owner->process_id != 0 &&
            comm_of(owner->process_id) == "xclip") {
            break;
        }
    }
    ASSERT_TRUE(owner.has_value());
    EXPECT_FALSE(owner->own);
    EXPECT_EQ(comm_of(owner->process_id), "xclip") << owner->process_id;
    EXPECT_EQ(xclip_paste("UTF8_STRING"), "served by the child");
}

// The parent xclip forks off exits at once, but stays a zombie until the program that started it
// collects it; its /proc entry is still there then, with no executable or connection.
TEST(X11Clipboard, TheOwnerOfACopyWhoseForkingParentIsNotCollectedYetIsTheChild) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    const std::string file = scratch_file("forked-zombie");
    std::ofstream(file, std::ios::binary) << "served while the parent is a zombie";
    const auto state_of = [](pid_t process) {
        std::ifstream status("/proc/" + std::to_string(process) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("State:")) {
                return line;
            }
        }
        return std::string();
    };
    const std::uint32_t before = clipboard->sequence_number();
    const test::BackgroundProgram xclip({"xclip", "-selection", "clipboard", "-i", file});
    ASSERT_TRUE(xclip.started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline &&
           (state_of(xclip.pid()).find('Z') == std::string::npos ||
            clipboard->sequence_number() == before)) {
        std::this_thread::yield();
    }
    ASSERT_NE(state_of(xclip.pid()).find('Z'), std::string::npos) << state_of(xclip.pid());
    const std::optional<ClipboardOwner> owner = clipboard->owner();
    ASSERT_TRUE(owner.has_value());
    EXPECT_FALSE(owner->own);
    EXPECT_NE(owner->process_id, static_cast<ProcessId>(xclip.pid()));
    std::error_code error;
    const auto exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(owner->process_id) + "/exe", error);
    EXPECT_FALSE(error) << owner->process_id;
    EXPECT_EQ(exe.filename(), "xclip");
}

// On a busy machine other processes take pids between a program that forks into the background
// and its child: the child is found however far past its parent it lies.
TEST(X11Clipboard, TheOwnerThatForkedIsFoundHoweverManyPidsOthersTookInBetween) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    const std::uint32_t before = clipboard->sequence_number();
    const std::string printed =
        output_of("/usr/bin/python3 '" +
                  test::source_file("tests/support/forking_clipboard_owner.py") + "' 200");
    const auto child = static_cast<ProcessId>(std::strtoul(printed.c_str(), nullptr, 10));
    ASSERT_NE(child, 0u) << printed;
    std::optional<ClipboardOwner> owner;
    EXPECT_TRUE(test::poll_until([&] {
        owner = clipboard->owner();
        return clipboard->sequence_number() != before && owner && owner->process_id == child;
    })) << (owner ? std::to_string(owner->process_id) : std::string("no owner"))
        << " for " << child;
    ::kill(static_cast<pid_t>(child), SIGTERM);
}

TEST(X11Clipboard, ReadsHtmlFromXclipAsADocumentWithItsFragment) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    OwnerWaiter waiter(*clipboard);
    const auto copy = WitnessCopy::xclip("text/html", "<b>bold</b>", scratch_file("html"));
    ASSERT_TRUE(waiter.wait_for_owner(static_cast<ProcessId>(copy->pid())));
    const auto read = clipboard->read_format(kHtmlFormat);
    ASSERT_TRUE(read.has_value() && read->has_value());
    EXPECT_NE((*read)->find("<!--StartFragment--><b>bold</b><!--EndFragment-->"),
              std::string::npos);
}

TEST(X11Clipboard, XclipPastesEveryTargetOfOurWrite) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    for (const WitnessCase& c : witness_cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clipboard->write({{c.format, c.format_bytes}}, {}).has_value());
        const std::string pasted = xclip_paste(c.target);
        EXPECT_TRUE(pasted == c.target_bytes) << pasted.size() << " bytes";
    }
    ASSERT_TRUE(clipboard
                    ->write({{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"pw")},
                             {"ExcludeClipboardContentFromMonitorProcessing", ""}},
                            {})
                    .has_value());
    EXPECT_EQ(xclip_paste("x-kde-passwordManagerHint"), "secret");
    EXPECT_EQ(xclip_paste("STRING"), "pw");
}

xcb_atom_t reply_of_clipboard_atom(xcb_connection_t* connection) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 9, "CLIPBOARD"), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

TEST(X11Clipboard, AnOwnerThatNeverAnswersReadsAsBusy) {
    // A second connection takes the selection and then never serves a request.
    xcb_connection_t* silent = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(silent));
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    const std::uint32_t before = clipboard->sequence_number();
    std::mutex lock;
    std::condition_variable changed;
    bool seen = false;
    const auto subscription = clipboard->subscribe([&](std::uint32_t) {
        std::lock_guard guard(lock);
        seen = true;
        changed.notify_all();
    });
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(silent)).data;
    const xcb_window_t window = xcb_generate_id(silent);
    xcb_create_window(silent, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const auto atom = reply_of_clipboard_atom(silent);
    xcb_set_selection_owner(silent, window, atom, XCB_CURRENT_TIME);
    xcb_flush(silent);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return seen; }));
    }
    EXPECT_NE(clipboard->sequence_number(), before);
    const auto read = clipboard->read_format(kUnicodeTextFormat);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().failure, ClipboardFailure::kBusy);
    xcb_disconnect(silent);
}

// The bound of every wait for another client's event below: it only keeps a broken run from
// hanging and is not a speed requirement.
constexpr auto kEventBound = std::chrono::seconds(30);

using XcbEvent = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

// A second X client the test plays by hand: it owns selections and answers, forges or holds back
// the requests they bring, or asks for conversions, as a misbehaving owner or a clipboard manager
// would.
class ScriptedClient {
public:
    ScriptedClient() : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK,
                          &events);
        xcb_flush(connection_);
    }
    ~ScriptedClient() { xcb_disconnect(connection_); }
    ScriptedClient(const ScriptedClient&) = delete;
    ScriptedClient& operator=(const ScriptedClient&) = delete;

    xcb_atom_t atom(std::string_view name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    std::string atom_name(xcb_atom_t atom) {
        xcb_get_atom_name_reply_t* reply =
            xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr);
        std::string name;
        if (reply) {
            name.assign(xcb_get_atom_name_name(reply),
                        static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)));
        }
        std::free(reply);
        return name;
    }

    // Takes the selection and returns once the server has made it so: requests of different
    // clients are taken in no set order, and a test that takes a selection "first" must not race
    // the code it checks.
    void own(std::string_view selection) {
        xcb_set_selection_owner(connection_, window_, atom(selection), XCB_CURRENT_TIME);
        (void)owns(selection);
    }
    // Gives the selection up: nobody owns it then.
    void disown(std::string_view selection) {
        xcb_set_selection_owner(connection_, XCB_NONE, atom(selection), XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    // Takes the selection at a server time later than every change the server made before the
    // call. The server keeps time in milliseconds and lets an owner whose time equals the last
    // change's take the selection, so a take in the same millisecond as a change would not say
    // which came first.
    void own_later(std::string_view selection) {
        const xcb_timestamp_t before = server_time();
        xcb_timestamp_t now = before;
        while (now == before && now != XCB_CURRENT_TIME) {
            now = server_time();
        }
        xcb_set_selection_owner(connection_, window_, atom(selection), now);
        (void)owns(selection);
    }
    // The server's time now, from the PropertyNotify of a zero-length append to our window.
    xcb_timestamp_t server_time() {
        const xcb_atom_t clock = atom("QM_TEST_SCRIPTED_CLOCK");
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, clock, XCB_ATOM_INTEGER, 32,
                            0, nullptr);
        xcb_flush(connection_);
        const XcbEvent event = next_event([&](const xcb_generic_event_t& e) {
            return (e.response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                   reinterpret_cast<const xcb_property_notify_event_t&>(e).atom == clock;
        });
        return event ? reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time
                     : XCB_CURRENT_TIME;
    }
    // Whether the server names this client's window as the selection's owner.
    bool owns(std::string_view selection) {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, atom(selection)), nullptr);
        const bool owned = reply && reply->owner == window_;
        std::free(reply);
        return owned;
    }

    // Waits for the next event `accept` takes; none after the bound, or when the test wakes us.
    XcbEvent next_event(const std::function<bool(const xcb_generic_event_t&)>& accept) {
        const auto deadline = std::chrono::steady_clock::now() + kEventBound;
        for (;;) {
            while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
                XcbEvent event(raw, &std::free);
                const std::uint8_t type = event->response_type & 0x7F;
                if (type == XCB_CLIENT_MESSAGE) {
                    return XcbEvent(nullptr, &std::free);
                }
                if (accept(*event)) {
                    return event;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection_)) {
                return XcbEvent(nullptr, &std::free);
            }
            pollfd fd = {xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    // The next conversion asked for. A reader asks an owner that stays silent again, with the
    // same time and another property: such a repeat of a conversion already returned is passed
    // over, as an owner that answers one request at a time never sees it. (Two conversions asked
    // for in one millisecond of the server's have one time; the property tells them apart.)
    std::optional<xcb_selection_request_event_t> next_request() {
        const XcbEvent event = next_event([&](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7F) != XCB_SELECTION_REQUEST) {
                return false;
            }
            const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(e);
            return std::none_of(requests_.begin(), requests_.end(), [&](const auto& seen) {
                return seen.requestor == request.requestor && seen.selection == request.selection &&
                       seen.target == request.target && seen.time == request.time &&
                       seen.property != request.property;
            });
        });
        if (!event) {
            return std::nullopt;
        }
        requests_.push_back(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
        return requests_.back();
    }

    // The window that owns the selection now.
    xcb_window_t owner_window(std::string_view selection) {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, atom(selection)), nullptr);
        const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
        std::free(reply);
        return owner;
    }
    // Hears the property changes of another client's window.
    void watch_properties(xcb_window_t window) {
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &events);
        xcb_flush(connection_);
    }
    // Waits for a property change of a watched window.
    bool property_changes(xcb_window_t window) {
        return next_event([&](const xcb_generic_event_t& e) {
                   return (e.response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                          reinterpret_cast<const xcb_property_notify_event_t&>(e).window == window;
               }) != nullptr;
    }

    // Ends a next_event that another thread is waiting in.
    void wake() {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window_;
        message.type = atom("STOWLARK_TEST_WAKE");
        xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

    // A SelectionNotify as given, after writing the bytes to the named property (unless None).
    void notify(const xcb_selection_notify_event_t& answer, xcb_atom_t type, std::uint8_t format,
                std::string_view bytes) {
        if (answer.property != XCB_NONE) {
            xcb_change_property(
                connection_, XCB_PROP_MODE_REPLACE, answer.requestor, answer.property, type, format,
                static_cast<std::uint32_t>(bytes.size() * 8 / format), bytes.data());
        }
        xcb_send_event(connection_, 0, answer.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&answer));
        xcb_flush(connection_);
    }

    static xcb_selection_notify_event_t answer_of(const xcb_selection_request_event_t& request) {
        xcb_selection_notify_event_t answer = {};
        answer.response_type = XCB_SELECTION_NOTIFY;
        answer.time = request.time;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.property = request.property;
        return answer;
    }

    std::string atoms_bytes(const std::vector<std::string>& names) {
        std::string bytes;
        for (const std::string& name : names) {
            const xcb_atom_t a = atom(name);
            bytes.append(reinterpret_cast<const char*>(&a), 4);
        }
        return bytes;
    }

    // The property of a window, deleted once read; its type and bytes.
    std::pair<xcb_atom_t, std::string> take_property(xcb_window_t window, xcb_atom_t property) {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 1, window, property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                                   nullptr);
        std::pair<xcb_atom_t, std::string> out = {XCB_NONE, {}};
        if (reply) {
            out.first = reply->type;
            out.second.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                              static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        return out;
    }

    // Writes a property of another client's window, as an owner writes its answer or a chunk.
    void write_property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                        std::uint8_t format, std::string_view bytes) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, format,
                            static_cast<std::uint32_t>(bytes.size() * 8 / format), bytes.data());
        xcb_flush(connection_);
    }
    // Sends a SelectionNotify as given, writing nothing.
    void send_answer(const xcb_selection_notify_event_t& answer) {
        xcb_send_event(connection_, 0, answer.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&answer));
        xcb_flush(connection_);
    }
    // Waits until a property of a watched window is deleted (a requestor took a chunk).
    bool property_deleted(xcb_window_t window, xcb_atom_t property) {
        return next_event([&](const xcb_generic_event_t& e) {
                   const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(e);
                   return (e.response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                          notify.window == window && notify.atom == property &&
                          notify.state == XCB_PROPERTY_DELETE;
               }) != nullptr;
    }
    // While the server is held, no other client's request is carried out: two writes made then
    // reach a reader with nothing of its own in between.
    void hold_server() { xcb_grab_server(connection_); }
    void release_server() {
        xcb_ungrab_server(connection_);
        xcb_flush(connection_);
    }

    // Converts the selection to the target as a requestor does, INCR included; none when
    // refused or when the owner stops answering.
    std::optional<std::string> convert(std::string_view selection, xcb_atom_t target) {
        if (!ask(selection, target)) {
            return std::nullopt;
        }
        return take_answer();
    }

    // Asks for a conversion and waits for the owner's answer, whose property is left as it is
    // until take_answer(): an owner that answered with INCR serves this client alone until then.
    // False when refused or when the owner stays silent.
    bool ask(std::string_view selection, xcb_atom_t target) {
        const xcb_atom_t property = atom("STOWLARK_TEST_CONVERTED");
        xcb_convert_selection(connection_, window_, atom(selection), target, property,
                              XCB_CURRENT_TIME);
        xcb_flush(connection_);
        const XcbEvent event = next_event([&](const xcb_generic_event_t& e) {
            return (e.response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
                   reinterpret_cast<const xcb_selection_notify_event_t&>(e).target == target;
        });
        return event &&
               reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property !=
                   XCB_NONE;
    }

    // Whether the answer ask() waited for is an INCR transfer.
    bool answer_is_incremental() {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window_, atom("STOWLARK_TEST_CONVERTED"),
                             XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
            nullptr);
        const bool incremental = reply && reply->type == atom("INCR");
        std::free(reply);
        return incremental;
    }

    // The bytes of the answer ask() waited for, all the chunks of an INCR transfer included.
    std::optional<std::string> take_answer() {
        const xcb_atom_t property = atom("STOWLARK_TEST_CONVERTED");
        auto [type, bytes] = take_property(window_, property);
        if (type != atom("INCR")) {
            return bytes;
        }
        std::string whole;
        for (;;) {
            const XcbEvent chunk = next_event([&](const xcb_generic_event_t& e) {
                const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(e);
                return (e.response_type & 0x7F) == XCB_PROPERTY_NOTIFY && notify.atom == property &&
                       notify.state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!chunk) {
                return std::nullopt;
            }
            auto [chunk_type, chunk_bytes] = take_property(window_, property);
            if (chunk_bytes.empty()) {
                return whole;
            }
            whole += chunk_bytes;
        }
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = XCB_NONE;
    // The requests next_request returned.
    std::vector<xcb_selection_request_event_t> requests_;
};

// Runs `change` and waits until the clipboard reported an owner change after it.
bool clipboard_changes_after(Clipboard& clipboard, const std::function<void()>& change) {
    std::mutex lock;
    std::condition_variable changed;
    bool seen = false;
    const auto subscription = clipboard.subscribe([&](std::uint32_t) {
        std::lock_guard guard(lock);
        seen = true;
        changed.notify_all();
    });
    change();
    std::unique_lock guard(lock);
    return changed.wait_for(guard, kEventBound, [&] { return seen; });
}

TEST(X11Clipboard, OnlyTheAnswerToTheReadsOwnRequestIsTaken) {
    ScriptedClient owner;
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    ASSERT_TRUE(clipboard_changes_after(*clipboard, [&] { owner.own("CLIPBOARD"); }));

    // A read the owner never answers is given up as busy; its answer may still come at any time.
    const auto busy = clipboard->read_format(kUnicodeTextFormat);
    ASSERT_FALSE(busy.has_value());
    EXPECT_EQ(busy.error().failure, ClipboardFailure::kBusy);
    const auto abandoned = owner.next_request();
    ASSERT_TRUE(abandoned.has_value());

    // Each case sends one answer that is not the pending request's, and the right one only once
    // the clipboard has dealt with it: the owner takes the selection again, and the clipboard
    // reports that change after every event the server sent it before. The wrong answer's list
    // names no text target, so a read that took it would find no text.
    using Request = xcb_selection_request_event_t;
    using Answer = xcb_selection_notify_event_t;
    struct Case {
        const char* name;
        std::function<Answer(const Request& pending)> forge;
    };
    const Case cases[] = {
        {"the late answer to the read given up",
         [&](const Request&) { return ScriptedClient::answer_of(*abandoned); }},
        {"the pending request's window with the earlier request's time",
         [&](const Request& pending) {
             Answer answer = ScriptedClient::answer_of(pending);
             answer.time = abandoned->time;
             return answer;
         }},
        {"another target",
         [&](const Request& pending) {
             Answer answer = ScriptedClient::answer_of(pending);
             answer.target = owner.atom("UTF8_STRING");
             return answer;
         }},
        {"another property",
         [&](const Request& pending) {
             Answer answer = ScriptedClient::answer_of(pending);
             answer.property = owner.atom("STOWLARK_TEST_FORGED");
             return answer;
         }},
        {"another selection",
         [&](const Request& pending) {
             Answer answer = ScriptedClient::answer_of(pending);
             answer.selection = XCB_ATOM_PRIMARY;
             return answer;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = std::async(std::launch::async,
                               [&] { return clipboard->read_format(kUnicodeTextFormat); });
        const auto targets = owner.next_request();
        ASSERT_TRUE(targets.has_value());
        ASSERT_EQ(owner.atom_name(targets->target), "TARGETS");
        owner.notify(c.forge(*targets), XCB_ATOM_ATOM, 32, owner.atoms_bytes({"TARGETS"}));
        ASSERT_TRUE(clipboard_changes_after(*clipboard, [&] { owner.own("CLIPBOARD"); }));
        owner.notify(ScriptedClient::answer_of(*targets), XCB_ATOM_ATOM, 32,
                     owner.atoms_bytes({"TARGETS", "UTF8_STRING"}));
        const auto text = owner.next_request();
        ASSERT_TRUE(text.has_value());
        owner.notify(ScriptedClient::answer_of(*text), owner.atom("UTF8_STRING"), 8,
                     std::string("fresh ") + c.name);
        const auto result = read.get();
        ASSERT_TRUE(result.has_value()) << result.error().message;
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ(**result, utf16_nul_bytes(to_utf16(std::string("fresh ") + c.name)));
    }
}

// The server hands a request to the owner of the moment it takes it, and an owner answers what
// it was asked while it held the clipboard, also after the next copy took the clipboard from it:
// that answer is the content the read asked for. Once the next copy is heard of, a read of the
// content before it is refused: the next owner would answer with its own.
TEST(X11Clipboard, AnAnswerOnItsWayWhenTheNextCopyCameIsTheContentAskedFor) {
    ScriptedClient first;
    ScriptedClient next;
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    ASSERT_TRUE(clipboard_changes_after(*clipboard, [&] { first.own("CLIPBOARD"); }));
    const std::uint32_t content = clipboard->sequence_number();
    auto read = std::async(std::launch::async,
                           [&] { return clipboard->read_format_at(content, kUnicodeTextFormat); });
    const auto targets = first.next_request();
    ASSERT_TRUE(targets.has_value());
    ASSERT_EQ(first.atom_name(targets->target), "TARGETS");
    first.notify(ScriptedClient::answer_of(*targets), XCB_ATOM_ATOM, 32,
                 first.atoms_bytes({"TARGETS", "UTF8_STRING"}));
    const auto text = first.next_request();
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(first.atom_name(text->target), "UTF8_STRING");
    ASSERT_TRUE(clipboard_changes_after(*clipboard, [&] { next.own("CLIPBOARD"); }));
    first.notify(ScriptedClient::answer_of(*text), first.atom("UTF8_STRING"), 8,
                 "asked before the next copy");
    const auto answered = read.get();
    ASSERT_TRUE(answered.has_value()) << answered.error().message;
    EXPECT_EQ(*answered, utf16_nul_bytes(u"asked before the next copy"));

    const auto refused = clipboard->read_format_at(content, kUnicodeTextFormat);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().failure, ClipboardFailure::kChanged);
}

// An owner that has answered nothing of its content when the next copy comes (a hung program
// that held the clipboard, or one that ended) is not waited for: the read gives way to the next
// copy at once, as changed, not after the silence that makes an owner busy.
TEST(X11Clipboard, AReadOfAnOwnerThatNeverAnsweredGivesWayToTheNextCopy) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    struct Case {
        const char* name;
        std::function<void(ScriptedClient& silent)> next_change;
    };
    ScriptedClient next;
    const Case cases[] = {
        {"another program copies", [&](ScriptedClient&) { next.own("CLIPBOARD"); }},
        {"the owner gives the clipboard up",
         [&](ScriptedClient& silent) { silent.disown("CLIPBOARD"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClient silent;
        ASSERT_TRUE(clipboard_changes_after(*clipboard, [&] { silent.own("CLIPBOARD"); }));
        const std::uint32_t content = clipboard->sequence_number();
        auto read = std::async(std::launch::async, [&] {
            return clipboard->read_format_at(content, kUnicodeTextFormat);
        });
        ASSERT_TRUE(silent.next_request().has_value());
        ASSERT_TRUE(clipboard_changes_after(*clipboard, [&] { c.next_change(silent); }));
        const auto result = read.get();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().failure, ClipboardFailure::kChanged) << result.error().message;
    }
}

TEST(X11Clipboard, AnOwnersTargetsAreAskedForOncePerOwnerChange) {
    ScriptedClient owner;
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    ASSERT_TRUE(clipboard_changes_after(*clipboard, [&] { owner.own("CLIPBOARD"); }));

    // Serves the read on another thread: the requests it brings, by target name, in order.
    const auto serve = [&](std::string_view format, const std::vector<std::string>& targets,
                           std::string_view text) {
        auto read = std::async(std::launch::async, [&] { return clipboard->read_format(format); });
        std::vector<std::string> asked;
        while (read.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            const auto request = owner.next_request();
            if (!request) {
                break;  // the read ended (or the bound ran out) without another request
            }
            asked.push_back(owner.atom_name(request->target));
            if (asked.back() == "TARGETS") {
                owner.notify(ScriptedClient::answer_of(*request), XCB_ATOM_ATOM, 32,
                             owner.atoms_bytes(targets));
            } else {
                owner.notify(ScriptedClient::answer_of(*request), owner.atom("UTF8_STRING"), 8,
                             text);
                break;
            }
        }
        const auto result = read.get();
        EXPECT_TRUE(result.has_value()) << result.error().message;
        return asked;
    };
    const std::vector<std::string> text_only{"TARGETS", "UTF8_STRING"};
    EXPECT_EQ(serve(kUnicodeTextFormat, text_only, "one"), text_only);

    // The same owner: a format it does not offer is none at once (asking would wait for an
    // owner that no longer answers, and read as busy), and the text costs one request.
    const auto html = clipboard->read_format(kHtmlFormat);
    ASSERT_TRUE(html.has_value()) << html.error().message;
    EXPECT_FALSE(html->has_value());
    EXPECT_EQ(serve(kUnicodeTextFormat, text_only, "two"), std::vector<std::string>{"UTF8_STRING"});

    // Taking the clipboard again is a new owner's content: its list is asked for anew.
    ASSERT_TRUE(clipboard_changes_after(*clipboard, [&] { owner.own("CLIPBOARD"); }));
    EXPECT_EQ(serve(kUnicodeTextFormat, text_only, "three"), text_only);
}

// A PNG of a few MB (more than xclip puts in one property, so it serves it in INCR chunks), one
// of its pixels given by `seed`.
std::string big_png(int seed) {
    QImage image(1920, 1080, QImage::Format_RGB888);
    std::minstd_rand noise(7);
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x) {
            row[x] = static_cast<uchar>(noise());
        }
    }
    image.setPixelColor(0, 0, QColor(seed & 0xFF, (seed >> 8) & 0xFF, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Stored without compression: the noise would not shrink, and this is quick.
    image.save(&buffer, "PNG", 100);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// xclip serves one requestor at a time: while it sends another client a copy in INCR chunks it
// drops every other request unanswered. Another clipboard reader takes each new copy that way
// (it has asked first and goes on once our read has begun, as it asks the server for the time
// on our window first); each read is still answered, whole, and not as busy.
TEST(X11Clipboard, EveryBigImageIsReadWholeWhileAnotherReaderTakesItInChunks) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    ScriptedClient rival;
    // Our window: the owner after a write of ours.
    ASSERT_TRUE(clipboard->write({{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"ours")}}, {})
                    .has_value());
    const xcb_window_t ours = rival.owner_window("CLIPBOARD");
    ASSERT_NE(ours, static_cast<xcb_window_t>(XCB_NONE));
    rival.watch_properties(ours);
    const xcb_atom_t png_target = rival.atom("image/png");

    constexpr int kCopies = 30;
    const std::string file = scratch_file("big.png");
    std::unique_ptr<WitnessCopy> copy;
    std::vector<long long> read_ms;
    for (int n = 0; n < kCopies; ++n) {
        SCOPED_TRACE("copy " + std::to_string(n));
        const std::string png = big_png(n);
        OwnerWaiter waiter(*clipboard);
        const auto copied = std::chrono::steady_clock::now();
        auto next = WitnessCopy::xclip("image/png", png, file);
        ASSERT_TRUE(waiter.wait_for_owner(static_cast<ProcessId>(next->pid())));
        copy = std::move(next);
        ASSERT_TRUE(rival.ask("CLIPBOARD", png_target));
        ASSERT_TRUE(rival.answer_is_incremental()) << png.size();
        auto read =
            std::async(std::launch::async, [&] { return clipboard->read_format(kPngFormat); });
        ASSERT_TRUE(rival.property_changes(ours));
        const auto rivals = rival.take_answer();
        const auto result = read.get();
        read_ms.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - copied)
                              .count());
        ASSERT_TRUE(rivals.has_value());
        EXPECT_TRUE(*rivals == png) << rivals->size() << " of " << png.size();
        // The next copies are still read when one fails, so that the times show each.
        EXPECT_TRUE(result.has_value()) << result.error().message;
        if (result) {
            EXPECT_TRUE(result->has_value() && **result == png)
                << (result->has_value() ? (*result)->size() : 0) << " of " << png.size();
        }
    }
    std::string times;
    for (const long long ms : read_ms) {
        times += std::to_string(ms) + " ";
    }
    std::printf("copy to read, ms: %s(longest %lld)\n", times.c_str(),
                *std::max_element(read_ms.begin(), read_ms.end()));
    std::filesystem::remove(file);
}

// An owner that takes any deleted property of a requestor's window for the requestor's ask for
// the next chunk (xclip does, also for another client's delete) writes a chunk over one not yet
// read; an owner may also end INCR short of the size it announced. Such an answer is not the
// copy: the read takes it to its end, so that the owner is free again, asks again and keeps the
// whole copy the owner then sends, never the short one.
TEST(X11Clipboard, AnIncrAnswerThatLostAChunkIsAskedForAgain) {
    ScriptedClient owner;
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    const xcb_atom_t png = owner.atom("image/png");
    const xcb_atom_t incr = owner.atom("INCR");
    const std::vector<std::string> chunks = {std::string(70000, 'a'), std::string(70000, 'b'),
                                             std::string(70000, 'c'), std::string(5000, 'd')};
    std::string whole;
    for (const std::string& chunk : chunks) {
        whole += chunk;
    }
    enum class Fault { kNone, kChunkOverChunk, kEndOverLastChunk, kChunkOverMarker, kShort };
    // Serves one request in INCR chunks, with the fault; false when the reader stopped taking
    // them.
    const auto serve = [&](const xcb_selection_request_event_t& request, Fault fault) {
        const auto answer = ScriptedClient::answer_of(request);
        const xcb_window_t window = request.requestor;
        const xcb_atom_t property = request.property;
        owner.watch_properties(window);
        std::string marker;
        if (fault == Fault::kShort) {
            const auto size = static_cast<std::uint32_t>(whole.size());
            marker.assign(reinterpret_cast<const char*>(&size), 4);
        }
        if (fault == Fault::kChunkOverMarker) {
            owner.hold_server();
            owner.write_property(window, property, incr, 32, marker);
            owner.send_answer(answer);
            owner.write_property(window, property, png, 8, chunks[0]);
            owner.release_server();
        } else {
            owner.write_property(window, property, incr, 32, marker);
            owner.send_answer(answer);
            if (!owner.property_deleted(window, property)) {
                return false;
            }
        }
        for (std::size_t i = fault == Fault::kChunkOverMarker ? 1 : 0; i <= chunks.size(); ++i) {
            if (i == chunks.size() || (fault == Fault::kShort && i + 1 == chunks.size())) {
                owner.write_property(window, property, png, 8, "");
                return owner.property_deleted(window, property);
            }
            if (fault == Fault::kChunkOverChunk && i == 1) {
                owner.hold_server();
                owner.write_property(window, property, png, 8, chunks[i]);
                owner.write_property(window, property, png, 8, chunks[++i]);
                owner.release_server();
            } else if (fault == Fault::kEndOverLastChunk && i + 1 == chunks.size()) {
                owner.hold_server();
                owner.write_property(window, property, png, 8, chunks[i]);
                owner.write_property(window, property, png, 8, "");
                owner.release_server();
                return owner.property_deleted(window, property);
            } else {
                owner.write_property(window, property, png, 8, chunks[i]);
            }
            if (!owner.property_deleted(window, property)) {
                return false;
            }
        }
        return true;
    };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {
        {"a chunk written over the one before it", Fault::kChunkOverChunk},
        {"the end written over the last chunk", Fault::kEndOverLastChunk},
        {"the first chunk written over the INCR marker", Fault::kChunkOverMarker},
        {"the end before the size the marker announced", Fault::kShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clipboard_changes_after(*clipboard, [&] { owner.own("CLIPBOARD"); }));
        auto read = std::async(std::launch::async, [&] { return clipboard->read_format(kPngFormat); });
        int answers = 0;
        while (read.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            const auto request = owner.next_request();
            if (!request) {
                break;  // the read ended (or the bound ran out) without another request
            }
            if (owner.atom_name(request->target) == "TARGETS") {
                owner.notify(ScriptedClient::answer_of(*request), XCB_ATOM_ATOM, 32,
                             owner.atoms_bytes({"TARGETS", "image/png"}));
                continue;
            }
            ASSERT_EQ(request->target, png);
            ASSERT_TRUE(serve(*request, answers == 0 ? c.fault : Fault::kNone));
            if (++answers == 2) {
                break;
            }
        }
        const auto result = read.get();
        EXPECT_EQ(answers, 2);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        ASSERT_TRUE(result->has_value());
        EXPECT_TRUE(**result == whole) << (*result)->size() << " of " << whole.size();
    }
}

TEST(X11Clipboard, HandsItsContentToTheClipboardManagerAtExit) {
    ScriptedClient manager;
    manager.own("CLIPBOARD_MANAGER");
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    // Large enough to go through INCR.
    const std::string large(1024 * 1024 + 7, 'L');
    ASSERT_TRUE(clipboard
                    ->write({{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"kept \u4e2d")},
                             {"StowLark.Test.Large", large}},
                            {})
                    .has_value());
    auto handed = std::async(std::launch::async, [&] { return clipboard->hand_over_at_exit(); });

    const auto save = manager.next_request();
    ASSERT_TRUE(save.has_value());
    ASSERT_EQ(manager.atom_name(save->selection), "CLIPBOARD_MANAGER");
    ASSERT_EQ(manager.atom_name(save->target), "SAVE_TARGETS");
    const auto [type, list] = manager.take_property(save->requestor, save->property);
    EXPECT_EQ(type, XCB_ATOM_ATOM);
    std::map<std::string, std::string> saved;
    for (std::size_t i = 0; i + 4 <= list.size(); i += 4) {
        xcb_atom_t target = XCB_NONE;
        std::memcpy(&target, list.data() + i, 4);
        const auto bytes = manager.convert("CLIPBOARD", target);
        ASSERT_TRUE(bytes.has_value()) << manager.atom_name(target);
        saved[manager.atom_name(target)] = *bytes;
    }
    manager.own("CLIPBOARD");
    manager.notify(ScriptedClient::answer_of(*save), XCB_ATOM_NONE, 8, "");
    EXPECT_TRUE(handed.get());
    EXPECT_EQ(saved["UTF8_STRING"], "kept \xe4\xb8\xad");
    EXPECT_EQ(saved["text/plain;charset=utf-8"], "kept \xe4\xb8\xad");
    EXPECT_TRUE(saved["StowLark.Test.Large"] == large) << saved["StowLark.Test.Large"].size();
    EXPECT_EQ(saved.count("TARGETS"), 0u);
}

TEST(X11Clipboard, NothingIsHandedOverWithoutAManagerOrWhenAnotherProgramOwnsTheContent) {
    struct Case {
        const char* name;
        bool manager_runs;
        bool another_program_copies;
    };
    const Case cases[] = {
        {"no clipboard manager", false, false},
        {"the content is another program's", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clipboard = open_clipboard();
        ASSERT_NE(clipboard, nullptr);
        ASSERT_TRUE(
            clipboard->write({{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"mine")}}, {})
                .has_value());
        std::unique_ptr<WitnessCopy> copy;
        if (c.another_program_copies) {
            OwnerWaiter waiter(*clipboard);
            copy = WitnessCopy::xclip("UTF8_STRING", "theirs", scratch_file("theirs"));
            ASSERT_TRUE(waiter.wait_for_owner(static_cast<ProcessId>(copy->pid())));
        }
        // A manager that would say it saved whatever it is asked to.
        ScriptedClient manager;
        std::thread answering;
        if (c.manager_runs) {
            manager.own("CLIPBOARD_MANAGER");
            answering = std::thread([&] {
                while (const auto request = manager.next_request()) {
                    manager.notify(ScriptedClient::answer_of(*request), XCB_ATOM_NONE, 8, "");
                }
            });
        }
        EXPECT_FALSE(clipboard->hand_over_at_exit());
        if (answering.joinable()) {
            manager.wake();
            answering.join();
        }
    }
}

// A clipboard its owner left is taken with the content given, and only while nobody took it
// since the change that left it so: a later owner keeps it, also one this process has not heard
// of yet (the server refuses the request, which carries the time of the last owner's taking).
TEST(X11Clipboard, AClipboardLeftWithoutOwnerIsTakenOnlyWhileNobodyTookItSince) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    const std::vector<ClipboardEntry> kept = {
        {std::string(kUnicodeTextFormat), utf16_nul_bytes(u"kept when it left")}};
    // A witness copies and ends; the number of the change that left the clipboard without owner.
    const auto copy_and_leave = [&]() -> std::uint32_t {
        OwnerWaiter owned(*clipboard);
        auto copy = WitnessCopy::xclip("UTF8_STRING", "gone", scratch_file("gone"));
        EXPECT_TRUE(owned.wait_for_owner(static_cast<ProcessId>(copy->pid())));
        OwnerWaiter left(*clipboard);
        copy.reset();
        EXPECT_TRUE(left.wait_for_no_owner());
        return clipboard->sequence_number();
    };
    const std::uint32_t ownerless = copy_and_leave();
    const auto taken = clipboard->take_when_ownerless(kept, ownerless);
    ASSERT_TRUE(taken.has_value()) << taken.error().message;
    EXPECT_NE(*taken, ownerless);
    EXPECT_EQ(xclip_paste("UTF8_STRING"), "kept when it left");
    ASSERT_TRUE(clipboard->owner().has_value());
    EXPECT_TRUE(clipboard->owner()->own);

    // Left without owner once more, then taken by another client at once: it keeps the
    // clipboard whether this process has heard of it yet or not.
    const std::uint32_t ownerless_again = copy_and_leave();
    ScriptedClient taker;
    taker.own_later("CLIPBOARD");
    const auto refused = clipboard->take_when_ownerless(kept, ownerless_again);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().failure, ClipboardFailure::kChanged) << refused.error().message;
    EXPECT_TRUE(taker.owns("CLIPBOARD"));
}

// An image file of 2 x 1 pixels, red then half-transparent blue, in the given Qt format.
std::string two_pixel_image(const char* format) {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 255, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

TEST(X11Clipboard, AnImageOfAnotherTypeReadsAsPng) {
    struct Case {
        const char* target;
        const char* qt_format;
        bool keeps_alpha;
    };
    const Case cases[] = {
        {"image/bmp", "BMP", false},
        {"image/tiff", "TIFF", true},
        {"image/x-portable-pixmap", "PPM", false},
    };
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        OwnerWaiter waiter(*clipboard);
        const auto copy =
            WitnessCopy::xclip(c.target, two_pixel_image(c.qt_format), scratch_file("image"));
        ASSERT_TRUE(waiter.wait_for_owner(static_cast<ProcessId>(copy->pid())));
        const auto formats = clipboard->available_formats();
        ASSERT_TRUE(formats.has_value());
        EXPECT_NE(std::find(formats->begin(), formats->end(), std::string(kPngFormat)),
                  formats->end());
        const auto read = clipboard->read_format(kPngFormat);
        ASSERT_TRUE(read.has_value()) << read.error().message;
        ASSERT_TRUE(read->has_value());
        const std::string& png = **read;
        ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                                         static_cast<int>(png.size()), "PNG"));
        ASSERT_EQ(decoded.size(), QSize(2, 1));
        EXPECT_EQ(decoded.pixelColor(0, 0), QColor(255, 0, 0, 255));
        EXPECT_EQ(decoded.pixelColor(1, 0), QColor(0, 0, 255, c.keeps_alpha ? 128 : 255));
    }
}

TEST(X11Clipboard, AnImageNoDecoderReadsIsNoPng) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    OwnerWaiter waiter(*clipboard);
    const auto copy = WitnessCopy::xclip("image/jpeg", "not a jpeg", scratch_file("broken"));
    ASSERT_TRUE(waiter.wait_for_owner(static_cast<ProcessId>(copy->pid())));
    const auto read = clipboard->read_format(kPngFormat);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_FALSE(read->has_value());
}

TEST(X11Clipboard, XselCopiesAndPastesTextLargeOrSmall) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    const std::string texts[] = {"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80", large_text()};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        OwnerWaiter waiter(*clipboard);
        auto copy = WitnessCopy::xsel(text, scratch_file("xsel"));
        ASSERT_TRUE(waiter.wait_for_owner(static_cast<ProcessId>(copy->pid())));
        EXPECT_EQ(clipboard->owner(), (ClipboardOwner{static_cast<ProcessId>(copy->pid()), false}));
        const auto read = clipboard->read_format(kUnicodeTextFormat);
        ASSERT_TRUE(read.has_value()) << read.error().message;
        ASSERT_TRUE(read->has_value());
        EXPECT_TRUE(**read == utf16_nul_bytes(to_utf16(text))) << (*read)->size() << " bytes";

        ASSERT_TRUE(
            clipboard
                ->write({{std::string(kUnicodeTextFormat), utf16_nul_bytes(to_utf16(text))}}, {})
                .has_value());
        const std::string pasted = xsel_paste();
        EXPECT_TRUE(pasted == text) << pasted.size() << " bytes";
    }
}

TEST(X11Clipboard, TheLiveDesktopCarriesTheServersClipboard) {
    const Platform base;
    auto desktop = x11::open_x11_desktop(base);
    ASSERT_TRUE(desktop.has_value()) << desktop.error();
    ASSERT_NE(desktop->platform->clipboard, base.clipboard);
    Clipboard& clipboard = *desktop->platform->clipboard;
    ASSERT_TRUE(clipboard.write({{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"live")}}, {}));
    EXPECT_EQ(clipboard.owner(), (ClipboardOwner{static_cast<ProcessId>(getpid()), true}));
    EXPECT_EQ(xclip_paste("UTF8_STRING"), "live");
}

// The names of this process's threads, as the system keeps them.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names.push_back(name);
    }
    return names;
}

TEST(X11Clipboard, ItsEventThreadCarriesItsName) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    // A read has gone through the event thread, so it runs (and named itself first).
    ASSERT_TRUE(clipboard->available_formats().has_value());
    const auto names = thread_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "stowlark-x11cli"), names.end());
}

}  // namespace
}  // namespace qm::platform
