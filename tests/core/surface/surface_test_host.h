#pragma once
// The input tests' host over the simulated desktop, with helpers to read the surface queue and
// a desktop of an editor, a browser and the history window.

#include <cstdint>
#include <vector>

#include "core/surface/surface_queue.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/input/service/input_test_host.h"

namespace qm::test {

inline constexpr std::uint8_t k(SurfaceRequestKind kind) {
    return kind_byte(kind);
}

inline SurfaceRequest request_of(SurfaceRequestKind kind, Json payload = Json()) {
    return SurfaceRequest{.kind = k(kind), .payload = std::move(payload), .name = "A test request"};
}

// A history window beside an editor the user types in, and a browser: the editor and the
// browser belong to other processes, the history window to this one.
inline constexpr WindowHandle kEditor = 0x200;
inline constexpr WindowHandle kBrowser = 0x300;
inline constexpr WindowHandle kHistoryWindow = 0x100;
inline constexpr platform::ProcessId kOtherProcess = 4242;

inline void add_editor_browser_and_history_window(platform::SimDesktop& desktop) {
    desktop.add_window({.handle = kEditor, .rect = {0, 0, 800, 600}, .process_id = kOtherProcess});
    desktop.add_window(
        {.handle = kBrowser, .rect = {0, 0, 800, 600}, .process_id = kOtherProcess + 1});
    desktop.add_window({.handle = kHistoryWindow,
                        .rect = {900, 0, 1300, 600},
                        .process_id = platform::SimDesktop::kOwnProcessId});
}

// The kinds waiting in the queue, front first.
std::vector<std::uint8_t> queued_kinds(const HostState& state);

}  // namespace qm::test
