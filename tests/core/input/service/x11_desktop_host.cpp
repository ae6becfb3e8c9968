#include "tests/core/input/service/x11_desktop_host.h"

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "core/host/host_handle.h"
#include "tests/support/blank_host.h"

namespace qm::test {

void open_x11_host(platform::SimDesktop& sim, platform::x11::X11Desktop& desktop, HostCore& host) {
    auto opened = platform::x11::open_x11_desktop(*sim.platform());
    ASSERT_TRUE(opened.has_value()) << opened.error();
    desktop = std::move(*opened);
    desktop.input_hooks->set_xtest_extra_info(kInjectedInputMarker);
    host = blank_host_core(0);
    host.platform = desktop.platform;
    host.process_mode = std::make_shared<ProcessMode>(nullptr);
    replace_service(host, &HostServices::paste_input,
                    std::make_shared<const DesktopPasteInput>(nullptr, nullptr));
    replace_service(host, &HostServices::clipboard_paste,
                    std::make_shared<const HostClipboardPaste>());
}

}  // namespace qm::test
