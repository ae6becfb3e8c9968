#pragma once
// The native layer's tests show what they exercise in a small demo window: a titled box with a
// line of text saying what the window is for. Also a host over the service fakes, for the
// guards that read the host state.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/config/records/ui_preferences.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/host/service/ui_language_service.h"
#include "tests/support/host_fakes.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm::test {

struct NativeDemoView {
    std::string caption;
    uikit::AnyElement render(uikit::Window&, uikit::Context<NativeDemoView>&) {
        return uikit::div()
            .id("native-demo")
            .flex()
            .flex_col()
            .p(uikit::px(12))
            .bg(uikit::rgb(0x1f2933))
            .text_color(uikit::rgb(0xf5f7fa))
            .child(uikit::text(caption));
    }
};

struct NativeDemoOptions {
    bool show = false;
    bool focus = false;
    bool tool_window = false;
    bool no_activate = false;
    uikit::Size size{320, 120};
};

// Opens a demo window saying `caption`.
inline uikit::WindowHandle<NativeDemoView> open_native_demo(uikit::App& app, std::string caption,
                                                            NativeDemoOptions demo = {}) {
    uikit::WindowOptions options;
    options.centered_size = demo.size;
    options.show = demo.show;
    options.focus = demo.focus;
    options.tool_window = demo.tool_window;
    options.no_activate = demo.no_activate;
    options.title = caption;
    options.app_id = "QuillmarshNativeDemo";
    auto opened =
        app.open_window<NativeDemoView>(options, [caption](uikit::Window&, uikit::App& owner) {
            return owner.make<NativeDemoView>(
                [caption](uikit::Context<NativeDemoView>&) { return NativeDemoView{caption}; });
        });
    EXPECT_TRUE(opened.has_value()) << (opened ? std::string() : opened.error());
    return opened ? *opened : uikit::WindowHandle<NativeDemoView>();
}

// A host over the service fakes, not headless.
struct NativeTestHost {
    FakeServices fakes;
    HostCore host;

    NativeTestHost();
};

// Sets the resolved UI language for one test and puts the previous one back.
class ScopedResolvedUiLanguage {
public:
    explicit ScopedResolvedUiLanguage(UiLanguageCode code) : saved_(process_resolved_ui_language()) {
        set_process_resolved_ui_language(code);
    }
    ~ScopedResolvedUiLanguage() { set_process_resolved_ui_language(saved_); }
    ScopedResolvedUiLanguage(const ScopedResolvedUiLanguage&) = delete;
    ScopedResolvedUiLanguage& operator=(const ScopedResolvedUiLanguage&) = delete;

private:
    UiLanguageCode saved_;
};

}  // namespace qm::test
