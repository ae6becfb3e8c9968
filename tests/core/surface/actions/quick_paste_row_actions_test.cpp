/*
 * Tests the numbered actions that a quick paste row offers and what happens when one runs. SetUp
 * builds a visible session with an editor as its target; a test then sends an overlay request or
 * runs an armed action directly, and reads the recorded key events to see what was typed. Both
 * routes compare the caller's revisions with the live session and stop with a reason text when
 * they differ. The last test covers which of those texts are kept from showing a toast.
 */
#include "core/surface/service/quick_paste_actions/quick_paste_row_actions_service.h"

#include <gtest/gtest.h>

#include "core/commands/service/quick_paste/quick_paste_commit.h"
#include "core/input/target/paste_target.h"
#include "tests/core/surface/actions/actions_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm::test {
namespace {

inline constexpr WindowHandle kOverlayWindow = 0x900;

// The numbers set here are the ones the tests pass back: session revision 3, state revision 7 and
// loaded token 11. Changing one means changing the calls that repeat it.
class QuickPasteRowActionsTest : public ActionsHost {
protected:
    void SetUp() override {
        // The base fixture must run first, as the lines below already use its desktop and host.
        ActionsHost::SetUp();
        // The overlay belongs to the program's own process, unlike the editor, which is the paste
        // target.
        desktop.add_window({.handle = kOverlayWindow,
                            .rect = {0, 0, 100, 100},
                            .process_id = platform::SimDesktop::kOwnProcessId});
        desktop.set_foreground(kEditorWindow);
        // The state is locked before the session, and both locks end with SetUp, so the tests can
        // take them again.
        auto state = host.state->lock();
        state->overlay_window = kOverlayWindow;
        auto locked_session = host.quick_paste->lock();
        QuickPasteSession& session = *locked_session;
        session.visible = true;
        session.items = {text_clip("t", "hi"), image_clip("img")};
        // Makes "t" the active row, which is the item that request() names.
        session.active_index = 0;
        session.session_revision = 3;
        session.state_revision = 7;
        session.loaded_token = 11;
        session.target = InputTarget{kEditorWindow, kEditorPid};
        session.trigger_window = kEditorWindow;
    }

    // With its defaults the request matches the session from SetUp, so a test overrides just the
    // field it wants to be stale. The revisions are Json so that a case can send a fraction.
    Json request(std::uint64_t shortcut, Json session_revision = 3, Json state_revision = 7) {
        return Json{{"itemId", "t"},
                    {"shortcut", shortcut},
                    {"sessionRevision", std::move(session_revision)},
                    {"stateRevision", std::move(state_revision)},
                    {"sourceHwnd", kOverlayWindow}};
    }

    // Rebuilds the typed text from the recorded events. Each character is sent as a press and a
    // release, so releases are skipped to keep "hi" from reading as "hhii". Units of 0x80 and
    // above are dropped because they do not fit the plain string.
    std::string typed() const {
        std::string text;
        for (const auto& batch : desktop.sent_input()) {
            for (const auto& event : batch.events) {
                if ((event.flags & platform::kKeyEventUnicode) != 0 &&
                    (event.flags & platform::kKeyEventKeyUp) == 0 && event.scan_code < 0x80) {
                    text.push_back(static_cast<char>(event.scan_code));
                }
            }
        }
        return text;
    }
};

TEST_F(QuickPasteRowActionsTest, WhichActionsARowOffers) {
    // Takes both locks itself on each call, so a test must not hold either one while calling it.
    // An entry reads as kind@number, for example "open@2".
    const auto kinds = [&](const ClipRecord& item) {
        const auto state = host.state->lock();
        const auto session = host.quick_paste->lock();
        std::vector<std::string> result;
        for (const RowActionEntry& entry : list_quick_paste_row_actions(*state, *session, item)) {
            result.push_back(entry.action.kind + "@" + std::to_string(entry.number));
        }
        return result;
    };
    ClipRecord files;
    files.id = "f";
    files.kind = ClipKind::FileClipItem;
    files.file_paths = {"/d/a.txt", "/d/b.txt"};
    ClipRecord link;
    link.id = "l";
    link.kind = ClipKind::LinkClipItem;
    link.body_text = "https://example.org/x";
    const ClipRecord ellipsis = text_clip("e", "\u2026");
    // Neither availability flag is set yet, so the image has no pin action and "open" takes number
    // 1.
    EXPECT_EQ(kinds(image_clip("i")), (std::vector<std::string>{"open@1"})) << "no tool running";
    host.quick_paste->lock()->pixpin_available = true;
    host.quick_paste->lock()->snipaste_available = true;
    const ClipRecord image = image_clip("i");
    {
        const auto state = host.state->lock();
        // The temporary session lock lasts until the end of this statement, and the state lock
        // until the end of the block.
        const auto entries = list_quick_paste_row_actions(*state, *host.quick_paste->lock(), image);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front().action.pin_provider, "snipaste") << "both run: snipaste";
    }
    // Numbers follow the actions offered, without gaps: once pinning is possible it takes 1 and
    // "open" moves to 2.
    EXPECT_EQ(kinds(image), (std::vector<std::string>{"pin@1", "open@2"}));
    EXPECT_EQ(kinds(text_clip("t", "hello")), (std::vector<std::string>{"simulate@1"}));
    EXPECT_EQ(kinds(files), (std::vector<std::string>{"open@1"}));
    EXPECT_EQ(kinds(link), (std::vector<std::string>{"simulate@1", "open@2"}));
    // Text that is just an ellipsis offers nothing to type.
    EXPECT_TRUE(kinds(ellipsis).empty());
}

TEST_F(QuickPasteRowActionsTest, StaleOrMalformedRequestsAreRefusedWithTheirReason) {
    // Copied into a string so that it can be compared with the error of each case.
    const std::string ended(quick_paste_action_ended_text());
    struct Case {
        const char* name;
        Json request;
        std::string error;
    };
    // "img" is a real row of the session, but row 0 is active, so naming it counts as out of date.
    Json other_row = request(1);
    other_row["itemId"] = "img";
    Json other_source = request(1);
    other_source["sourceHwnd"] = kEditorWindow;
    // A request that does not fit the session gets the "ended" text; one that fits but picks a
    // number the row lacks gets the "unavailable" text. The revision 3.0 equals 3 in value and is
    // still refused, as it is not an integer. The text row offers only shortcut 1, so 0 and 3 lie
    // on either side of its range.
    const std::vector<Case> cases{
        {"stale session revision", request(1, 2), ended},
        {"revision as a fraction", request(1, 3.0), ended},
        {"stale state revision", request(1, 3, 6), ended},
        {"another row than the active one", other_row, ended},
        {"another source window", other_source, ended},
        {"not an object", Json::array(), ended},
        {"shortcut 0", request(0), std::string(row_action_unavailable_text())},
        {"shortcut 3", request(3), std::string(row_action_unavailable_text())},
    };
    for (const Case& c : cases) {
        const Json answer = run_quick_paste_row_action(host, c.request, nullptr);
        EXPECT_EQ(answer["ok"], false) << c.name;
        EXPECT_EQ(answer["reason"], "native-row-action-failed") << c.name;
        EXPECT_EQ(answer["error"], c.error) << c.name;
    }
    // The request itself is valid here; the cleared flag alone ends it.
    auto retired = std::make_shared<std::atomic<bool>>(false);
    EXPECT_EQ(run_quick_paste_row_action(host, request(1), retired)["error"], ended);
    // Covers all the refusals so far: none of them sent a key.
    EXPECT_TRUE(desktop.sent_input().empty());

    // The new row text contains a link, which might give shortcut 2 something to do; the setting
    // "none" takes it away.
    host.state->lock()->quick_paste_config.shortcut2_action = "none";
    host.quick_paste->lock()->items[0] = text_clip("t", "see https://example.org");
    EXPECT_EQ(run_quick_paste_row_action(host, request(2), nullptr)["error"],
              row_action_unavailable_text());
}

TEST_F(QuickPasteRowActionsTest, OverlayRequestTypesTheRowIntoTheTarget) {
    const Json answer = run_quick_paste_row_action(host, request(1), nullptr);
    // The exact dump pins the order of the keys as well as their values.
    EXPECT_EQ(answer.dump(), R"({"ok":true,"itemId":"t","actionKind":"simulate"})");
    EXPECT_EQ(typed(), "hi");
    EXPECT_EQ(host.quick_paste->lock()->last_simulated_text, "hi");
}

TEST_F(QuickPasteRowActionsTest, ArmingAndReleasingRunsTheArmedActionIntoTheTarget) {
    publish_quick_paste_row(host, 1);
    std::optional<ArmedRowAction> armed;
    {
        auto session = host.quick_paste->lock();
        // Copied out under the lock. The block then ends, so that running the action can lock the
        // session itself.
        armed = session->armed_action;
        // Publishing the row raised the revision from the 7 of SetUp to 8.
        EXPECT_EQ(session->state_revision, 8);
    }
    ASSERT_TRUE(armed);
    EXPECT_EQ(armed->kind, "simulate");
    EXPECT_EQ(armed->item_id, "t");
    const ClipRecord item = text_clip("t", "hi");
    ASSERT_TRUE(
        run_quick_paste_item_action(host, *armed, item, kEditorWindow, std::nullopt, 3, 11, 0)
            .has_value());
    EXPECT_EQ(typed(), "hi");
    EXPECT_EQ(host.quick_paste->lock()->last_run_action_kind, "simulate");

    // A shortcut the row does not offer clears the armed action; the revision still moves.
    publish_quick_paste_row(host, 2);
    auto session = host.quick_paste->lock();
    EXPECT_FALSE(session->armed_action);
    EXPECT_EQ(session->state_revision, 9);
}

TEST_F(QuickPasteRowActionsTest, ArmedActionOfAnEndedSessionOrAnotherWindowStops) {
    const ArmedRowAction simulate{.item_id = "t", .kind = "simulate"};
    const ClipRecord item = text_clip("t", "hi");
    EXPECT_EQ(
        run_quick_paste_item_action(host, simulate, item, kEditorWindow, std::nullopt, 2, 11, 0)
            .error(),
        quick_paste_action_ended_text());
    // The session's Snipaste flag was never set, so a pin armed for it is refused even though the
    // session is current.
    const ArmedRowAction pin{.item_id = "t", .kind = "pin", .pin_provider = "snipaste"};
    EXPECT_EQ(
        run_quick_paste_item_action(host, pin, item, kEditorWindow, std::nullopt, 3, 11, 0).error(),
        row_action_unavailable_text());
    // The revision and token match again in the next call, so the refusal comes from the other
    // window being in front.
    desktop.set_foreground(kOtherAppWindow);
    EXPECT_EQ(
        run_quick_paste_item_action(host, simulate, item, kEditorWindow, std::nullopt, 3, 11, 0)
            .error(),
        row_action_target_changed_text());
    EXPECT_TRUE(desktop.sent_input().empty());
}

// The window layer registers the overlay's window again when the toolkit gives it a new one
// (or presents it late); an action under way belongs to the same session and types on.
TEST_F(QuickPasteRowActionsTest, AnArmedActionTypesOnWhenTheOverlaysWindowIsRegisteredAgain) {
    constexpr WindowHandle kNewOverlayWindow = 0x901;
    // The hook changes the overlay window as the action's own keys pass through, so the change
    // lands in the middle of typing. Pass lets each key go on to the editor.
    auto hook =
        host.platform->input_hooks->install_keyboard_hook([this](const platform::KeyEvent&) {
            host.state->lock()->overlay_window = kNewOverlayWindow;
            return platform::HookVerdict::Pass;
        });
    ASSERT_TRUE(hook.has_value()) << hook.error();
    const ArmedRowAction simulate{.item_id = "t", .kind = "simulate"};
    const auto done = run_quick_paste_item_action(host, simulate, text_clip("t", "hi"),
                                                  kEditorWindow, std::nullopt, 3, 11, 0);
    EXPECT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(typed(), "hi");
    // Proves that the hook did run; without this the test would also pass if the window had never
    // changed.
    EXPECT_EQ(host.state->lock()->overlay_window, kNewOverlayWindow);
}

TEST_F(QuickPasteRowActionsTest, TypingStopsWhenTheTargetLosesTheFocus) {
    // The editor closed: nothing is in front, and the focus check's own message passes on.
    desktop.remove_window(kEditorWindow);
    // Window 0 means that no window is in front, which differs from another program having taken
    // the focus.
    desktop.set_foreground(0);
    const Json answer = run_quick_paste_row_action(host, request(1), nullptr);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], kTargetChangedText);
    // The failure must come before the first character, not after part of the text.
    EXPECT_TRUE(typed().empty());
}

// The overlay keeps a failure that only says the session or its target moved on without a
// toast, whichever language the text was made in: the language may switch in between.
TEST(QuickPasteRowActionStops, AreKnownInBothLanguagesAndOthersToast) {
    std::vector<std::string> stops;
    // Four texts per language give eight entries: 0 to 3 in Chinese and 4 to 7 in English. The
    // scoped language ends with each pass, and the strings are copies that outlive it.
    for (const UiLanguageCode language : {UiLanguageCode::Chinese, UiLanguageCode::English}) {
        const ScopedProcessLanguage lang(language);
        stops.emplace_back(quick_paste_action_ended_text());
        stops.emplace_back(quick_paste_target_changed_text());
        stops.emplace_back(row_action_target_changed_text());
        stops.emplace_back(row_action_foreground_changed_text());
    }
    // Entries 0 and 4 are the same message in both languages. Fixing their wording proves that the
    // language switch took effect, since otherwise the list would hold one language twice.
    EXPECT_EQ(stops[0], "便捷粘贴会话已失效，已停止操作。");
    EXPECT_EQ(stops[4], "The quick paste session has ended; the action stopped.");
    // Each of the eight texts is tried under both languages, so a text made in Chinese must also
    // be recognised while English is active, and the reverse.
    for (const UiLanguageCode language : {UiLanguageCode::Chinese, UiLanguageCode::English}) {
        const ScopedProcessLanguage lang(language);
        for (const std::string& stop : stops)
            EXPECT_TRUE(row_action_failure_is_silent(stop)) << stop;
        // These failures tell the user something to act on, so they are not silent; an empty text
        // is not taken for a stop either.
        EXPECT_FALSE(row_action_failure_is_silent(quick_paste_no_target_text()));
        EXPECT_FALSE(row_action_failure_is_silent(pin_tool_unavailable_text()));
        EXPECT_FALSE(row_action_failure_is_silent(""));
    }
}

}  // namespace
}  // namespace qm::test
