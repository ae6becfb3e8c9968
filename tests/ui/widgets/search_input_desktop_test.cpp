// The search input on a real X server (run under scripts/with-xvfb): xdotool types into the
// focused field of a demo window through the X keyboard and Qt's input method, and xclip, as
// another program holding the clipboard, serves the text that ctrl+v pastes. Nothing sleeps:
// every wait is a bounded loop of event processing until the field holds the text.
#include <QGuiApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_root.h"
#include "tests/support/x11_witness.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm::widgets {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::Window;

// Opens a real window whose root view holds one search input and records the text of its Changed
// events, then checks that field against keys and clipboard data coming from other programs. The
// fixture brings the window up in a fixed order: opened with the field focused, mapped, activated,
// and painted so that the input handler exists. A key sent before the last of these steps could
// miss the field. The tests then run xdotool and pump the app's event loop until the field's text
// matches, because X delivers the keys asynchronously.
struct DemoWindow {
    Entity<SearchInput> input;
    std::vector<std::string> changes;
    uikit::Subscription subscription;

    AnyElement render(Window&, Context<DemoWindow>&) {
        return uikit::div()
            .id("demo")
            .flex()
            .size_full()
            .p(uikit::px(12))
            .child(uikit::AnyView(input));
    }
};

class SearchInputDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once and the test body is not run, so window_ and
        // input_ may stay unset on other platforms.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
        }
        uikit::WindowOptions options;
        options.bounds = uikit::Bounds{{120, 120}, {320, 52}};
        options.title = "search input demo";
        auto opened = app_.open_window<DemoWindow>(options, [](Window& window, App& app) {
            auto input = app.make<SearchInput>(
                [](Context<SearchInput>& cx) { return new_search_input(cx.app()); });
            // Focus is given while the window is still being built, so that a later paint finds
            // the field focused and can register its handler.
            window.focus(app.read(input).focus_handle);
            return app.make<DemoWindow>([input](Context<DemoWindow>& cx) {
                DemoWindow demo{input, {}, {}};
                // The callback reaches the view through self and captures nothing: demo is a local
                // returned by value, and a reference to it would dangle.
                demo.subscription = cx.template subscribe<SearchInputEvent>(
                    input, [](DemoWindow& self, const Entity<SearchInput>&,
                              const SearchInputEvent& event, Context<DemoWindow>&) {
                        if (event.kind == SearchInputEvent::Kind::Changed) {
                            self.changes.push_back(event.text);
                        }
                    });
                return demo;
            });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        input_ = window_.root_view(app_).value().read(app_).input;
        // The id test comes first, so xwininfo is not started for id 0. Activation has to wait for
        // this, since X refuses input focus to a window that is not viewable.
        ASSERT_TRUE(wait_until([&] { return x_id() != 0 && is_viewable(); }))
            << "the window was never mapped";
        (void)window_.any().update(
            app_, [](Window& window, App&) { (void)window.native().request_activation(); });
        // Activation is a request that is answered later, so its result is polled. A failed update
        // counts as not active.
        ASSERT_TRUE(wait_until([&] {
            return window_.any()
                .update(app_, [](Window& window, App&) { return window.is_window_active(); })
                .value_or(false);
        })) << "the window never got the focus";
        // The field registers its input handler when it is painted with the focus.
        ASSERT_TRUE(wait_until([&] {
            return window_.any()
                .update(app_, [](Window& window,
                                 App&) { return window.focused_input_handler() != nullptr; })
                .value_or(false);
        }));
    }

    // Ten seconds is the upper limit, not a delay: the loop ends as soon as the condition holds,
    // and the callers assert on the result.
    bool wait_until(const std::function<bool()>& condition) {
        return app_.foreground().run_until(condition, std::chrono::seconds(10));
    }
    // Gives 0 both when the update fails and when there is no X window id yet.
    std::uint32_t x_id() {
        return window_.any()
            .update(app_, [](Window& window,
                             App&) { return window.native().x11_window_id().value_or(0); })
            .value_or(0);
    }
    // IsViewable means that the window and its ancestors are all mapped; a merely created window
    // reports another state.
    bool is_viewable() {
        return test::output_of("xwininfo -id " + std::to_string(x_id())).find("IsViewable") !=
               std::string::npos;
    }
    std::string text() { return app_.read(*input_).text(); }
    std::vector<std::string> changes() {
        return window_.root_view(app_).value().read(app_).changes;
    }

    App app_;
    uikit::WindowHandle<DemoWindow> window_;
    std::optional<Entity<SearchInput>> input_;
};

TEST_F(SearchInputDesktopTest, TypedKeysArriveInTheFocusedField) {
    test::output_of("xdotool type --delay 20 'find me'");
    ASSERT_TRUE(wait_until([&] { return text() == "find me"; })) << "text: " << text();
    // Three BackSpaces cut "find me" to "find", Left moves the caret from 4 to 3, and shift+Home
    // selects back to 0. That gives range 0 to 3 with the active end at its start.
    test::output_of("xdotool key BackSpace BackSpace BackSpace Left shift+Home");
    ASSERT_TRUE(wait_until([&] { return text() == "find"; })) << "text: " << text();
    EXPECT_EQ(app_.read(*input_).edit.selected_range, (ByteRange{0, 3}));
    EXPECT_TRUE(app_.read(*input_).edit.selection_reversed);
    EXPECT_EQ(changes().back(), "find");
    // Typing over the selection replaces it.
    test::output_of("xdotool type --delay 20 'W'");
    // The selected "fin" gives way to the W and the d stays.
    ASSERT_TRUE(wait_until([&] { return text() == "Wd"; })) << "text: " << text();
}

TEST_F(SearchInputDesktopTest, CtrlVPastesWhatAnotherProgramCopied) {
    const std::filesystem::path file =
        std::filesystem::path(test::test_root()) / "search_input_desktop_paste.txt";
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // xclip reads them. Binary mode keeps \r\n as written.
    std::ofstream(file, std::ios::binary) << "pasted\r\nline \xE2\x9C\x93";
    // xclip holds the clipboard with the file's bytes until it is ended (it stays in the
    // foreground with -quiet, so its pid is known).
    const test::BackgroundProgram holder(
        {"xclip", "-selection", "clipboard", "-quiet", "-i", file.string()});
    ASSERT_TRUE(holder.started());
    // The clipboard's owner is another process that starts in its own time, so ctrl+v must wait
    // until a second xclip reads the exact bytes back.
    ASSERT_TRUE(test::poll_until([] {
        return test::output_of("xclip -selection clipboard -o 2>/dev/null") ==
               "pasted\r\nline \xE2\x9C\x93";
    })) << "xclip never held the clipboard";
    test::output_of("xdotool key ctrl+v");
    // \r and \n each become one space, hence the two spaces.
    ASSERT_TRUE(wait_until([&] { return text() == "pasted  line \xE2\x9C\x93"; }))
        << "text: " << text();
    // Comparing the whole list shows that the paste was announced once, already flattened.
    EXPECT_EQ(changes(), (std::vector<std::string>{"pasted  line \xE2\x9C\x93"}));
}

}  // namespace
}  // namespace qm::widgets
