// A surface's text paste (paste_text_into_target) over the live X11 desktop, witnessed by an
// xterm running `cat > FILE`: the text is written to the CLIPBOARD, the terminal is recognised
// by its executable and gets Shift+Insert, and what it pastes arrives in the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/clipboard/capture/source_identification.h"
#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/surface/service/surface_paste.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_window_system.h"
#include "tests/support/host_state_access.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness_checks.h"
#include "ui/app/x11_window_facts.h"

namespace qm {
namespace {

TEST(SurfacePasteDesktop, TextArrivesInTheTerminal) {
    const platform::Platform base;
    auto x11 = platform::x11::open_x11_desktop(base);
    ASSERT_TRUE(x11) << x11.error();

    HostCore host;
    host.state = test::fresh_host_state();
    host.paste_lock = std::make_shared<std::mutex>();
    host.platform = x11->platform;
    host.process_mode = std::make_shared<ProcessMode>(nullptr);
    HostServices services = *host.services;
    services.paste_input = std::make_shared<const DesktopPasteInput>(
        std::make_shared<const X11WindowFacts>(x11->windows), nullptr);
    services.clipboard_paste = std::make_shared<const HostClipboardPaste>();
    host.services = std::make_shared<const HostServices>(std::move(services));

    // xterm's Shift+Insert pastes the PRIMARY selection unless told to take the CLIPBOARD.
    test::TempFolder folder;
    test::CheckedXterm terminal({.klass = "QmSurfacePaste",
                                 .resources = {"QmSurfacePaste*VT100.translations: #override "
                                               "Shift <Key>Insert: insert-selection(CLIPBOARD)"},
                                 .utf8 = true,
                                 .cat_into = folder / "typed"});
    ASSERT_TRUE(terminal.ready());
    auto target = capture_input_target(
        TargetDesktop{.windows = x11->windows,
                      .own_process = static_cast<platform::ProcessId>(getpid())},
        terminal.window());
    ASSERT_TRUE(target) << target.error();

    int guard_calls = 0;
    const SurfaceGuard guard = [&]() -> Expected<void, std::string> {
        ++guard_calls;
        return {};
    };
    PasteOptions options;
    options.paste_delay_ms = 50;
    const auto pasted = paste_text_into_target(host, options, target->window, target->process_id,
                                               guard, "surface ✓ paste\n", false, 0);
    ASSERT_TRUE(pasted) << pasted.error();
    EXPECT_GE(guard_calls, 5);
    EXPECT_TRUE(test::wait_for_file_content(terminal.cat_file(), "surface ✓ paste\n"))
        << terminal.typed();
}

}  // namespace
}  // namespace qm
