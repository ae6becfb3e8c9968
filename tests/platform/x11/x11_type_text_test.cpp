// The program's typing (type_text_into_target) over the live X11 desktop, witnessed by a focused
// xterm running `cat > FILE`: what it types must arrive in the file byte for byte, characters no
// key of the US map yields and one outside the Basic Multilingual Plane included.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/input/simulated/simulated_input.h"
#include "platform/x11/x11_platform.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace qm {
namespace {

using namespace std::chrono_literals;

// What a shell command printed, or none when it failed.
std::optional<std::string> run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    if (pclose(pipe) != 0) {
        return std::nullopt;
    }
    return output;
}

// Polls until the condition holds; the bound only ends a failing test.
template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// An xterm in a UTF-8 locale running `cat > FILE`, activated. Once cat has seen the end of
// input the shell leaves FILE.done beside it, so the file is known to be complete.
class CatTerminal {
public:
    explicit CatTerminal(const std::string& klass)
        : file_(folder_ / "typed"), done_(folder_ / "typed.done") {
        const std::string script = "cat > '" + file_.string() + "'; touch '" + done_.string() + "'";
        std::vector<std::string> args = {
            "env", "LC_ALL=C.UTF-8", "xterm", "-u8", "-class", klass, "-e", "sh", "-c", script};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawnp(&pid_, "env", nullptr, nullptr, argv.data(), environ), 0);
        // xdotool's search can trip over a short-lived window of xterm's; it is asked again.
        EXPECT_TRUE(eventually([&] {
            const auto found = run("xdotool search --sync --onlyvisible --class " + klass);
            if (found && !found->empty()) {
                window_ = std::stoull(found->substr(0, found->find('\n')));
            }
            return window_ != 0;
        }));
        EXPECT_TRUE(run("xdotool windowactivate --sync " + std::to_string(window_)));
        // The file is there once the shell has started cat.
        EXPECT_TRUE(eventually([this] { return std::filesystem::exists(file_); }));
    }
    ~CatTerminal() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    CatTerminal(const CatTerminal&) = delete;
    CatTerminal& operator=(const CatTerminal&) = delete;

    platform::WindowId window() const { return window_; }

    // Ends cat with Ctrl+D on an empty line and returns the file once cat has quit.
    std::string finish(const InputDesktop& desktop) {
        const auto sent = send_key_chord(desktop, 'D', true, false);
        EXPECT_TRUE(sent) << sent.error();
        EXPECT_TRUE(eventually([this] { return std::filesystem::exists(done_); }))
            << "cat never saw the end of input; the file holds \"" << test::read_test_file(file_)
            << "\"";
        return test::read_test_file(file_);
    }

private:
    test::TempFolder folder_;
    std::filesystem::path file_;
    std::filesystem::path done_;
    pid_t pid_ = 0;
    platform::WindowId window_ = 0;
};

TEST(X11TypeText, TypedTextArrivesExactlyInTheFocusedTerminal) {
    const platform::Platform base;
    auto x11 = platform::x11::open_x11_desktop(base);
    ASSERT_TRUE(x11) << x11.error();
    InputDesktop desktop;
    desktop.target.windows = x11->windows;
    desktop.target.own_process = static_cast<platform::ProcessId>(getpid());
    desktop.sender = x11->platform->input_sender;
    desktop.keys = x11->input_hooks;

    // The target named by the window the terminal's client maps, and the one typing takes from
    // the foreground itself: both must be the terminal the window manager focused.
    struct Case {
        const char* name;
        bool target_given;
    };
    for (const Case& c : {Case{"TargetGiven", true}, Case{"ForegroundTaken", false}}) {
        SCOPED_TRACE(c.name);
        CatTerminal terminal(std::string("QmTypeText") + c.name);
        std::optional<InputTarget> target;
        if (c.target_given) {
            auto captured = capture_input_target(desktop.target, terminal.window());
            ASSERT_TRUE(captured) << captured.error();
            target = *captured;
        }

        // CR LF is one line break: a second Return would leave an empty line in the file.
        const auto typed = type_text_into_target(desktop, "中文 ✓ é 😀\r\n", 0, target);
        ASSERT_TRUE(typed) << typed.error();

        EXPECT_EQ(terminal.finish(desktop), "中文 ✓ é 😀\n");
    }
}

}  // namespace
}  // namespace qm
