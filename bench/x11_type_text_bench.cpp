// The program's typing (type_text_into_target at delay 0) of 1,000 characters into an xterm
// running `cat > FILE` on the display named by DISPLAY, e.g.
//   scripts/with-xvfb build/bench/qm_x11_type_text_bench
// The iteration time is the typing call, which checks the target's focus before every character
// and sends it through XTEST; `arrived_ms` is the mean time from the call's start until cat has
// written every byte (the terminal reads its key events behind the sender). A run whose file
// does not hold exactly what was typed is reported as an error. Beside it: the focus check made
// before each character, and bringing a target from behind to the front. Skipped without a
// display.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/input/simulated/simulated_input.h"
#include "core/util/utf.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keymap.h"
#include "platform/x11/x11_platform.h"
#include "tests/support/x11_witness.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kCharacters = 1000;

// `count` characters taken in turn from `pattern` (UTF-8).
std::string repeat_characters(std::string_view pattern, std::size_t count) {
    std::vector<char32_t> characters;
    for (std::size_t offset = 0; offset < pattern.size();) {
        const Utf8Char character = decode_utf8_at(pattern, offset);
        characters.push_back(character.code_point);
        offset += character.length;
    }
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        append_utf8(text, characters[i % characters.size()]);
    }
    return text;
}

// `count` distinct CJK characters: more than the spare keys, so borrowed keys pass on.
std::string distinct_cjk(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        append_utf8(text, static_cast<char32_t>(0x4E00 + i));
    }
    return text;
}

// An xterm whose shell reads its keys byte by byte (no line editing: 1,000 characters on one
// line would overflow the terminal's line buffer) into FILE, activated; what the benchmark types
// goes there.
class CatTerminal {
public:
    explicit CatTerminal(const std::string& klass = "QmTypeTextBench") {
        char pattern[] = "/tmp/qm-type-text-bench.XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        folder_ = pattern;
        xterm_.emplace(test::XtermOptions{.klass = klass,
                                          .utf8 = true,
                                          .command = "stty -icanon",
                                          .cat_into = folder_ / "typed"});
        if (!xterm_->ready()) {
            return;
        }
        // cat runs once the file is there; the watch then reports every write of it.
        notify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        inotify_add_watch(notify_, xterm_->cat_file().c_str(), IN_MODIFY);
    }
    ~CatTerminal() {
        if (notify_ >= 0) {
            close(notify_);
        }
        xterm_.reset();
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    CatTerminal(const CatTerminal&) = delete;
    CatTerminal& operator=(const CatTerminal&) = delete;

    bool ready() const { return xterm_ && xterm_->ready() && notify_ >= 0; }
    platform::WindowId window() const { return xterm_ ? xterm_->window() : 0; }

    std::uintmax_t size() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(xterm_->cat_file(), error);
        return error ? 0 : size;
    }
    // Waits (at most 60 s) until the file holds `size` bytes; the time it did, or none.
    std::optional<Clock::time_point> wait_for_size(std::uintmax_t size) const {
        const auto deadline = Clock::now() + 60s;
        while (this->size() < size) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms) {
                return std::nullopt;
            }
            pollfd fd{notify_, POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()));
            char drain[4096];
            while (read(notify_, drain, sizeof drain) > 0) {
            }
        }
        return Clock::now();
    }
    std::string text() const { return xterm_->typed(); }

private:
    std::filesystem::path folder_;
    std::optional<test::XtermWitness> xterm_;
    int notify_ = -1;
};

// The X server's desktop and the paste-target view of it (our own process's windows are no
// targets); none, with the run skipped and the reason given, when no X server answers.
std::optional<std::pair<platform::x11::X11Desktop, TargetDesktop>> open_target_desktop(
    benchmark::State& state, std::string_view missing) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        state.SkipWithError(("DISPLAY is not set: " + std::string(missing)).c_str());
        return std::nullopt;
    }
    const platform::Platform base;
    auto x11 = platform::x11::open_x11_desktop(base);
    if (!x11) {
        state.SkipWithError(x11.error().c_str());
        return std::nullopt;
    }
    TargetDesktop target;
    target.windows = x11->windows;
    target.own_process = static_cast<platform::ProcessId>(getpid());
    return std::pair{std::move(*x11), std::move(target)};
}

void type_into_terminal(benchmark::State& state, const std::string& text) {
    auto opened = open_target_desktop(state, "no X server to type into");
    if (!opened) {
        return;
    }
    InputDesktop desktop;
    desktop.target = opened->second;
    desktop.sender = opened->first.platform->input_sender;
    // The keys free to borrow before this run took any.
    std::size_t spare_keys = 0;
    if (auto connection = platform::x11::X11Connection::open()) {
        spare_keys = platform::x11::X11Keymap((*connection)->raw()).spare_keycodes().size();
    }
    CatTerminal terminal;
    if (!terminal.ready()) {
        state.SkipWithError("the xterm did not come up focused");
        return;
    }
    auto target = capture_input_target(desktop.target, terminal.window());
    if (!target) {
        state.SkipWithError(target.error().c_str());
        return;
    }

    std::string expected;
    double arrived_ms = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto typed = type_text_into_target(desktop, text, 0, *target);
        const auto sent = Clock::now();
        if (!typed) {
            state.SkipWithError(typed.error().c_str());
            return;
        }
        expected += text;
        const auto arrived = terminal.wait_for_size(expected.size());
        if (!arrived) {
            state.SkipWithError("the terminal never received every character");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(sent - start).count());
        arrived_ms += std::chrono::duration<double, std::milli>(*arrived - start).count();
    }
    if (terminal.text() != expected) {
        state.SkipWithError("the terminal received other characters than were typed");
        return;
    }
    state.counters["arrived_ms"] =
        benchmark::Counter(arrived_ms, benchmark::Counter::kAvgIterations);
    state.counters["spare_keys"] = static_cast<double>(spare_keys);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCharacters));
}

// Letters, digits and spaces: every character has a key of its own on the US map.
void BM_TypeAsciiText(benchmark::State& state) {
    type_into_terminal(state, repeat_characters("the quick brown fox 0123456789 ", kCharacters));
}
BENCHMARK(BM_TypeAsciiText)->UseManualTime()->Unit(benchmark::kMillisecond);

// Chinese, a check mark, an accented letter and an emoji between ASCII: five characters no key
// yields, each typed on a borrowed spare key that keeps it while it is used.
void BM_TypeMixedText(benchmark::State& state) {
    type_into_terminal(state, repeat_characters("中文 ✓ é 😀 abc ", kCharacters));
}
BENCHMARK(BM_TypeMixedText)->UseManualTime()->Unit(benchmark::kMillisecond);

// 1,000 distinct CJK characters: more than the spare keys, so once all are borrowed each key
// waits out its hold before it takes the next character.
void BM_TypeDistinctCjkText(benchmark::State& state) {
    type_into_terminal(state, distinct_cjk(kCharacters));
}
BENCHMARK(BM_TypeDistinctCjkText)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Bringing a window from behind to the front and waiting for it, as a paste does whose target is
// not in front (after the history window took the focus): two terminals, each activated in turn.
void BM_ActivateInputTarget(benchmark::State& state) {
    auto opened = open_target_desktop(state, "no windows to activate");
    if (!opened) {
        return;
    }
    const TargetDesktop& desktop = opened->second;
    CatTerminal first("QmActivateFirst");
    CatTerminal second("QmActivateSecond");
    if (!first.ready() || !second.ready()) {
        state.SkipWithError("the xterms did not come up");
        return;
    }
    auto first_target = capture_input_target(desktop, first.window());
    auto second_target = capture_input_target(desktop, second.window());
    if (!first_target || !second_target) {
        state.SkipWithError("the xterms cannot be targets");
        return;
    }
    bool to_first = true;
    for (auto _ : state) {
        const auto activated =
            activate_input_target(desktop, to_first ? *first_target : *second_target);
        if (!activated) {
            state.SkipWithError(activated.error().c_str());
            return;
        }
        to_first = !to_first;
    }
}
BENCHMARK(BM_ActivateInputTarget)->Unit(benchmark::kMillisecond);

// The focus check typing makes before every character, alone: its share of a typed character
// beside the XTEST send (bench/x11_input_bench.cpp, BM_XTestUnicodeCharacter).
void BM_EnsureTargetFocused(benchmark::State& state) {
    auto opened = open_target_desktop(state, "no window to check");
    if (!opened) {
        return;
    }
    const TargetDesktop& desktop = opened->second;
    CatTerminal terminal("QmFocusCheck");
    auto target = terminal.ready() ? capture_input_target(desktop, terminal.window())
                                   : Expected<InputTarget, std::string>(
                                         std::unexpected("the xterm did not come up focused"));
    if (!target) {
        state.SkipWithError(target.error().c_str());
        return;
    }
    for (auto _ : state) {
        if (const auto focused = ensure_target_focused(desktop, *target); !focused) {
            state.SkipWithError(focused.error().c_str());
            return;
        }
    }
}
BENCHMARK(BM_EnsureTargetFocused)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm
