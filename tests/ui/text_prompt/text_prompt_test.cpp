// The prompt window on a real X server (run under scripts/with-xvfb): a worker thread asks for
// the text as a host operation would and waits; the test thread runs the UI; xdotool types and
// clicks as the user; xprop reads what the window manager sees. Nothing sleeps: every wait is a
// bounded loop of UI event processing until a condition holds.
#include <QGuiApplication>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_state_access.h"
#include "ui/text_prompt/text_prompt_window.h"
#include "ui/app/window_hosts/core_text_prompt_host.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm {
namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    pclose(pipe);
    return out;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// One prompt asked on a thread of its own, as a host operation asks it. The answer wakes the UI
// loop that the test thread waits in.
class PendingPrompt {
public:
    PendingPrompt(const TextPrompt& prompt, const HostCore& host, std::string initial,
                  platform::WindowId owner, uikit::Poster wake)
        : thread_([this, &prompt, host, initial = std::move(initial), owner, wake] {
              result_ = prompt.prompt_native_text(host, initial, owner);
              done_ = true;
              (void)wake.post([](uikit::App&) {});
          }) {}
    ~PendingPrompt() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool done() const { return done_; }
    std::optional<std::string> result() {
        thread_.join();
        return result_;
    }

private:
    std::atomic<bool> done_{false};
    std::optional<std::string> result_;
    std::thread thread_;
};

class TextPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
        }
        host_.state = test::fresh_host_state();
        host_.platform = desktop_.platform();
        host_.process_mode = std::make_shared<ProcessMode>(host_.platform->system);
        desktop_.set_environment_variable(kAllowDialogsVariable, "1");
    }

    bool wait_until(const std::function<bool()>& condition) {
        return app_.foreground().run_until(condition, std::chrono::seconds(10));
    }

    WindowHandle prompt_window() const { return test::prompt_window_handle(host_); }

    // Waits until the prompt is shown, mapped and has the keyboard focus; its X11 id.
    std::uint32_t wait_for_prompt(PendingPrompt& pending) {
        EXPECT_TRUE(wait_until([&] { return prompt_window() != 0 || pending.done(); }))
            << "the prompt never became the host's prompt window";
        const auto id = std::uint32_t(prompt_window());
        if (id == 0) {
            return 0;
        }
        EXPECT_TRUE(wait_until([&] {
            return contains(run("xwininfo -id " + std::to_string(id)), "IsViewable") &&
                   prompt_is_active();
        })) << "the prompt was never mapped and focused";
        return id;
    }

    bool prompt_is_active() {
        const auto id = std::uint32_t(prompt_window());
        for (const auto& handle : app_.windows()) {
            const auto active = handle.update(app_, [id](uikit::Window& window, uikit::App&) {
                return window.native().x11_window_id().value_or(0) == id &&
                       window.is_window_active();
            });
            if (active.value_or(false)) {
                return true;
            }
        }
        return false;
    }

    PendingPrompt ask(std::string initial, platform::WindowId owner = 0) {
        return PendingPrompt(prompt_, host_, std::move(initial), owner, app_.poster());
    }

    // The centre of an element of the prompt, relative to the prompt window.
    std::pair<int, int> element_centre(std::uint32_t x11_id, std::string_view element) {
        for (const auto& handle : app_.windows()) {
            auto found = handle.update(app_, [&](uikit::Window& window, uikit::App&) {
                std::optional<uikit::Bounds> bounds;
                if (window.native().x11_window_id().value_or(0) != x11_id) {
                    return bounds;
                }
                for (const auto& inspected : window.inspect()) {
                    if (inspected.id.ends_with(element)) {
                        bounds = inspected.bounds;
                    }
                }
                return bounds;
            });
            if (found && *found) {
                const uikit::Bounds b = **found;
                return {int(b.origin.x + b.size.width / 2), int(b.origin.y + b.size.height / 2)};
            }
        }
        ADD_FAILURE() << "no element " << element;
        return {0, 0};
    }

    // Processes UI events until the answer is in, then takes it.
    std::optional<std::string> answer(PendingPrompt& pending) {
        EXPECT_TRUE(wait_until([&] { return pending.done(); })) << "the prompt never answered";
        return pending.result();
    }

    platform::SimDesktop desktop_;
    HostCore host_;
    uikit::App app_;
    UikitTextPrompt prompt_{app_.poster(), std::this_thread::get_id()};
};

TEST_F(TextPromptTest, TypedTextComesBackWhenEnterPressesOk) {
    PendingPrompt pending = ask("draft");
    const std::uint32_t id = wait_for_prompt(pending);
    ASSERT_NE(id, 0u);
    const std::string props = run("xprop -id " + std::to_string(id) + " WM_NAME WM_CLASS");
    EXPECT_TRUE(contains(props, "\"Quillmarsh · Enter text\"")) << props;
    EXPECT_TRUE(contains(props, "StowLarkInputText")) << props;

    // The initial text is in the field with the caret at its end.
    run("xdotool key BackSpace");
    run("xdotool type ' name'");
    run("xdotool key Return");
    EXPECT_EQ(answer(pending), std::optional<std::string>("draf name"));
    EXPECT_EQ(prompt_window(), 0u) << "the prompt stays the host's prompt window after it went";
}

// A host operation asks through the host's slot: refused, with no window, until the window layer
// installs its prompt and again once it withdrew it; installed, the user's text comes back.
TEST_F(TextPromptTest, TheHostsSlotReachesThePromptOnlyWhileItIsInstalled) {
    TextPromptSlot& slot = *host_.services->text_prompt;
    const auto ask_slot = [&](std::string initial) {
        return std::make_unique<PendingPrompt>(slot, host_, std::move(initial), 0, app_.poster());
    };
    {
        auto before = ask_slot("x");
        EXPECT_EQ(answer(*before), std::nullopt);
        ASSERT_TRUE(app_.foreground().run_until_idle());
        EXPECT_TRUE(app_.windows().empty());
    }

    slot.install(std::shared_ptr<const TextPrompt>(&prompt_, [](const TextPrompt*) {}));
    {
        auto installed = ask_slot("draft");
        ASSERT_NE(wait_for_prompt(*installed), 0u);
        run("xdotool key Return");
        EXPECT_EQ(answer(*installed), std::optional<std::string>("draft"));
    }

    slot.install(nullptr);
    auto after = ask_slot("x");
    EXPECT_EQ(answer(*after), std::nullopt);
    EXPECT_EQ(prompt_window(), 0u);
}

// How the user ends the prompt, and what the asking thread gets.
struct EndCase {
    const char* name;
    const char* initial;
    // The xdotool arguments; "click:<element>" clicks the element's centre instead.
    const char* action;
    std::optional<std::string> expected;
};

class TextPromptEnding : public TextPromptTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TextPromptEnding, AnswersAsTheUserEndedIt) {
    const EndCase& c = GetParam();
    PendingPrompt pending = ask(c.initial);
    const std::uint32_t id = wait_for_prompt(pending);
    ASSERT_NE(id, 0u);
    const std::string action = c.action;
    if (action.starts_with("click:")) {
        const auto [x, y] = element_centre(id, action.substr(6));
        run("xdotool mousemove --window " + std::to_string(id) + " " + std::to_string(x) + " " +
            std::to_string(y) + " click 1");
    } else {
        run("xdotool " + action);
    }
    EXPECT_EQ(answer(pending), c.expected);
    EXPECT_EQ(prompt_window(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TextPromptEnding,
    ::testing::Values(EndCase{"OkButtonWithAnEmptyFieldGivesEmptyText", "", "click:ok", ""},
                      EndCase{"OkMnemonicGivesTheText", "kept", "key alt+s", "kept"},
                      EndCase{"CancelButtonGivesNothing", "kept", "click:cancel", std::nullopt},
                      EndCase{"EscapeGivesNothing", "kept", "key Escape", std::nullopt},
                      EndCase{"CloseBoxGivesNothing", "kept", "key alt+F4", std::nullopt},
                      EndCase{"EnterOnTheFocusedCancelButtonGivesNothing", "kept",
                              "key Tab Tab Return", std::nullopt}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

// The field's editing keys as the user presses them, then Enter: what comes back is the edit.
struct EditCase {
    const char* name;
    const char* initial;  // the caret starts at its end
    const char* keys;     // xdotool key names
    const char* expected;
};

class TextPromptEditing : public TextPromptTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(TextPromptEditing, KeysEditTheField) {
    const EditCase& c = GetParam();
    PendingPrompt pending = ask(c.initial);
    ASSERT_NE(wait_for_prompt(pending), 0u);
    run(std::string("xdotool key ") + c.keys + " Return");
    EXPECT_EQ(answer(pending), std::optional<std::string>(c.expected));
}

// "😀" is one code point of two UTF-16 units; "e" with a combining acute is one character.
INSTANTIATE_TEST_SUITE_P(
    Edits, TextPromptEditing,
    ::testing::Values(
        EditCase{"HomeThenDeleteRemovesTheFirstCharacter", "kept", "Home Delete", "ept"},
        EditCase{"LeftThenBackSpaceRemovesTheCharacterBeforeTheCaret", "kept", "Left BackSpace",
                 "ket"},
        EditCase{"EndAfterHomeEditsAtTheEnd", "ab", "Home End BackSpace", "a"},
        EditCase{"BackSpaceRemovesAWholeEmoji", "a😀", "BackSpace", "a"},
        EditCase{"ArrowsStepOverAnEmoji", "a😀b", "Left Left Right Delete", "a😀"},
        EditCase{"BackSpaceRemovesALetterWithItsMark", "xe\xCC\x81", "BackSpace", "x"}),
    [](const ::testing::TestParamInfo<EditCase>& param) { return std::string(param.param.name); });

struct PlainView {
    uikit::AnyElement render(uikit::Window&, uikit::Context<PlainView>&) {
        return uikit::div().size_full().bg(uikit::rgb(0x808080));
    }
};

TEST_F(TextPromptTest, OwnerIsUsedOnlyWhenItIsAnOpenWindowOfOurs) {
    uikit::WindowOptions options;
    options.bounds = uikit::Bounds{{40, 40}, {200, 120}};
    auto owner = app_.open_window<PlainView>(options, [](uikit::Window&, uikit::App& app) {
        return app.make<PlainView>([](uikit::Context<PlainView>&) { return PlainView{}; });
    });
    ASSERT_TRUE(owner.has_value());
    const auto owner_id =
        owner->update(app_, [](PlainView&, uikit::Window& window, uikit::Context<PlainView>&) {
            return window.native().x11_window_id().value_or(0);
        });
    ASSERT_TRUE(owner_id && *owner_id != 0);

    const auto transient_for = [&](platform::WindowId asked_owner) {
        PendingPrompt pending = ask("", asked_owner);
        const std::uint32_t id = wait_for_prompt(pending);
        const std::string props = run("xprop -id " + std::to_string(id) + " WM_TRANSIENT_FOR");
        run("xdotool key Escape");
        EXPECT_EQ(answer(pending), std::nullopt);
        return props;
    };
    char owner_hex[32];
    std::snprintf(owner_hex, sizeof owner_hex, "0x%x", *owner_id);
    const std::string owned = transient_for(*owner_id);
    EXPECT_TRUE(contains(owned, owner_hex)) << owned;
    // A window that is gone (or not ours) owns nothing; the prompt still shows.
    const std::string unowned = transient_for(0x7ffffff0);
    EXPECT_TRUE(contains(unowned, "not found")) << unowned;
}

// Refusals: nothing is shown and the asking thread gets nothing at once.
struct RefusalCase {
    const char* name;
    std::optional<const char*> dialogs_switch;
    bool headless;
    bool asked_on_ui_thread;
};

class TextPromptRefusal : public TextPromptTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TextPromptRefusal, ShowsNoWindow) {
    const RefusalCase& c = GetParam();
    if (c.dialogs_switch) {
        desktop_.set_environment_variable(kAllowDialogsVariable, *c.dialogs_switch);
    } else {
        desktop_.unset_environment_variable(kAllowDialogsVariable);
    }
    if (c.headless) {
        host_.process_mode->set_headless();
    }
    std::optional<std::string> result = std::string("not asked");
    if (c.asked_on_ui_thread) {
        result = prompt_.prompt_native_text(host_, "x", 0);
    } else {
        PendingPrompt pending = ask("x");
        result = answer(pending);
    }
    EXPECT_EQ(result, std::nullopt);
    ASSERT_TRUE(app_.foreground().run_until_idle());
    EXPECT_TRUE(app_.windows().empty());
    EXPECT_EQ(prompt_window(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Refusals, TextPromptRefusal,
                         ::testing::Values(RefusalCase{"SwitchMissing", std::nullopt, false, false},
                                           RefusalCase{"SwitchTrueIsNotOne", "true", false, false},
                                           RefusalCase{"SwitchZero", "0", false, false},
                                           RefusalCase{"Headless", "1", true, false},
                                           RefusalCase{"AskedOnTheUiThreadItWouldBlock", "1", false,
                                                       true}),
                         [](const ::testing::TestParamInfo<RefusalCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace qm
