// Simulated input through XTEST: one paste chord (Ctrl+V down and up in one batch, waiting for
// the server to have handled it), and one typed character on its own key and on a borrowed
// spare key. Runs against the display named by DISPLAY, e.g.
//   scripts/with-xvfb build/bench/qm_x11_input_bench
// and is skipped without one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_input_sender.h"

namespace qm::platform::x11 {
namespace {

std::shared_ptr<X11Connection> connect_or_skip(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        state.SkipWithError("DISPLAY is not set: no X server to send input to");
        return nullptr;
    }
    auto connection = X11Connection::open();
    if (!connection) {
        state.SkipWithError(connection.error().c_str());
        return nullptr;
    }
    return *connection;
}

void send_or_fail(benchmark::State& state, InputSender& sender,
                  const std::vector<KeyboardInputEvent>& batch) {
    const auto sent = sender.send_keyboard_input(batch);
    if (!sent || *sent != batch.size()) {
        state.SkipWithError("the batch was not sent whole");
    }
}

void BM_XTestPasteChord(benchmark::State& state) {
    const auto connection = connect_or_skip(state);
    if (!connection) {
        return;
    }
    X11InputSender sender(connection);
    const std::vector<KeyboardInputEvent> chord = {
        {0x11, 0, 0, 0}, {'V', 0, 0, 0}, {'V', 0, kKeyEventKeyUp, 0}, {0x11, 0, kKeyEventKeyUp, 0}};
    for (auto _ : state) {
        send_or_fail(state, sender, chord);
    }
}
BENCHMARK(BM_XTestPasteChord)->Unit(benchmark::kMicrosecond);

// Argument: the character (UTF-16 unit). 'a' has a key of its own on a US map; U+4E2D does not
// and is typed on a borrowed key, which it keeps from one iteration to the next.
void BM_XTestUnicodeCharacter(benchmark::State& state) {
    const auto connection = connect_or_skip(state);
    if (!connection) {
        return;
    }
    X11InputSender sender(connection);
    const auto unit = static_cast<std::uint16_t>(state.range(0));
    const std::vector<KeyboardInputEvent> batch = {{0, unit, kKeyEventUnicode, 0},
                                                   {0, unit, kKeyEventUnicode | kKeyEventKeyUp, 0}};
    for (auto _ : state) {
        send_or_fail(state, sender, batch);
    }
}
BENCHMARK(BM_XTestUnicodeCharacter)->Arg('a')->Arg(0x4E2D)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm::platform::x11
