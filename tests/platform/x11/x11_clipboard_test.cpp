#include "platform/x11/x11_clipboard.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "tests/platform/contract/clipboard_contract.h"
#include "tests/support/test_root.h"

extern char** environ;

namespace qm::platform {
namespace {

using contract::utf16_nul_bytes;

// An xclip that holds the clipboard with the given bytes until the test ends (it serves until
// another client takes the selection; -quiet keeps it in the foreground so its pid is known).
class XclipCopy {
public:
    XclipCopy(const std::string& target, const std::string& bytes, const std::string& file) {
        std::ofstream(file, std::ios::binary) << bytes;
        const char* argv[] = {"xclip",        "-selection", "clipboard",  "-quiet", "-t",
                              target.c_str(), "-i",         file.c_str(), nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "xclip", &actions, &attributes, const_cast<char**>(argv),
                         environ) != 0) {
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    XclipCopy(const XclipCopy&) = delete;
    XclipCopy& operator=(const XclipCopy&) = delete;
    ~XclipCopy() {
        if (pid_ != 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
};

// What `xclip -o -t target` pastes from the clipboard.
std::string xclip_paste(const std::string& target) {
    const std::string command = "xclip -selection clipboard -o -t '" + target + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    pclose(pipe);
    return out;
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
    // The bound only keeps a broken run from hanging; it is not a speed requirement.
    bool wait_for_owner(ProcessId process) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] {
            guard.unlock();
            const auto owner = clipboard_.owner();
            guard.lock();
            return owner && !owner->own && owner->process_id == process;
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
        copies_.push_back(
            std::make_unique<XclipCopy>("UTF8_STRING", utf8, scratch_file("contract")));
        const auto pid = static_cast<ProcessId>(copies_.back()->pid());
        EXPECT_TRUE(waiter.wait_for_owner(pid));
        return pid;
    }

private:
    std::unique_ptr<Clipboard> clipboard_;
    std::vector<std::unique_ptr<XclipCopy>> copies_;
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
        XclipCopy copy(c.target, c.target_bytes, scratch_file("witness"));
        ASSERT_TRUE(waiter.wait_for_owner(static_cast<ProcessId>(copy.pid())));
        const auto read = clipboard->read_format(c.format);
        ASSERT_TRUE(read.has_value()) << read.error().message;
        ASSERT_TRUE(read->has_value());
        EXPECT_TRUE(**read == c.format_bytes) << (*read)->size() << " bytes";
    }
}

TEST(X11Clipboard, ReadsHtmlFromXclipAsADocumentWithItsFragment) {
    const auto clipboard = open_clipboard();
    ASSERT_NE(clipboard, nullptr);
    OwnerWaiter waiter(*clipboard);
    XclipCopy copy("text/html", "<b>bold</b>", scratch_file("html"));
    ASSERT_TRUE(waiter.wait_for_owner(static_cast<ProcessId>(copy.pid())));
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

}  // namespace
}  // namespace qm::platform
