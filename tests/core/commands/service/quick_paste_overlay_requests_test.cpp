// The quick-paste overlay's requests against a session in the host state: the identity check
// that refuses stale revisions, the placement report that reveals the overlay, arming a row
// action, typing a row's text into the application behind the overlay, and the row actions.
#include "core/commands/service/quick_paste/overlay_requests/quick_paste_overlay_requests.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/commands/quick_paste_row_actions.h"
#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/host/host_events.h"
#include "core/input/simulated/simulated_input.h"
#include "platform/api/input_sender.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

constexpr platform::WindowId kOverlayEditor = 500;
constexpr platform::ProcessId kEditorProcess = 4242;
constexpr platform::WindowId kOverlay = 101;
constexpr std::int32_t kRevision = 5;

// A host with a visible, placed, not yet revealed session of two clips, opened for the editor
// in front; the overlay is one of the program's own windows.
struct OverlaySessionHost {
    OverlaySessionHost() {
        t.desktop.add_window(
            {.handle = kOverlayEditor, .rect = {0, 0, 400, 300}, .process_id = kEditorProcess});
        t.desktop.add_window({.handle = kOverlay,
                              .rect = {1000, 200, 1400, 500},
                              .process_id = platform::SimDesktop::kOwnProcessId});
        t.desktop.set_foreground(kOverlayEditor);
        t.fakes.surfaces->on_push_surface_request = [this](HostState&, std::uint8_t kind, Json,
                                                           bool) { pushed.push_back(kind); };

        ClipRecord text = test::test_clip("a", ClipKind::TextClipItem);
        text.body_text = "hi\r\nyo";
        ClipRecord empty = test::test_clip("e", ClipKind::TextClipItem);
        empty.body_text = "";
        t.insert(text);
        t.insert(empty);

        auto state = t.core.state->lock();
        state->overlay_window = kOverlay;
        auto locked_session = t.core.quick_paste->lock();
        QuickPasteSession& session = *locked_session;
        session.items = {text, empty};
        session.visible = true;
        session.reveal_pending = true;
        session.state_revision = kRevision;
        session.session_revision = kRevision;
        session.trigger_window = kOverlayEditor;
        QuickPastePlacement placement;
        placement.x = 1000;
        placement.y = 200;
        placement.width = 400;
        placement.height = 300;
        session.placement = placement;
    }

    Json request(Json body) { return handle_quick_paste_overlay_request(t.core, body); }

    // A placement report that quotes the current session.
    static Json placement_report(Json geometry = Json::object()) {
        Json body = {{"action", "placementReady"},
                     {"stateRevision", kRevision},
                     {"sessionRevision", kRevision},
                     {"sourceHwnd", kOverlay}};
        body.update(geometry);
        return body;
    }

    QuickPasteSession session() { return *t.core.quick_paste->lock(); }

    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        for (const HostEvent& event : t.take_events()) {
            names.push_back(event.name);
        }
        return names;
    }

    std::u16string typed() const { return test::typed_text(t.desktop); }

    test::ClipItemTestHost t;
    std::vector<std::uint8_t> pushed;
};

class OverlayRequests : public ::testing::Test, protected OverlaySessionHost {};

TEST(OverlayIdentityCheck, RefusesWhatDoesNotNameTheCurrentSession) {
    const OverlayIdentity identity{
        .overlay_window = kOverlay, .state_revision = 8, .session_revision = 6};
    struct Case {
        const char* request;
        const char* refusal;  // empty: the request passes
    };
    const Case cases[] = {
        {R"([1])", ""},
        {R"({"action":"placementReady"})", ""},
        {R"({"stateRevision":8})", ""},
        {R"({"stateRevision":0})", ""},
        {R"({"stateRevision":-3})", ""},
        {R"({"sessionRevision":6})", R"({"ok":false,"reason":"invalid-revision"})"},
        {R"({"sourceHwnd":101})", R"({"ok":false,"reason":"invalid-revision"})"},
        {R"({"stateRevision":1.5})", R"({"ok":false,"reason":"invalid-revision"})"},
        {R"({"stateRevision":8.0})", R"({"ok":false,"reason":"invalid-revision"})"},
        {R"({"stateRevision":"8"})", R"({"ok":false,"reason":"invalid-revision"})"},
        {R"({"stateRevision":2147483648})", R"({"ok":false,"reason":"invalid-revision"})"},
        {R"({"stateRevision":18446744073709551615})",
         R"({"ok":false,"reason":"invalid-revision"})"},
        {R"({"stateRevision":0,"sessionRevision":6,"sourceHwnd":101})",
         R"({"ok":false,"reason":"invalid-revision"})"},
        {R"({"stateRevision":7})",
         R"({"ok":false,"reason":"revision-mismatch","expected":8,"got":7})"},
        {R"({"stateRevision":8,"sessionRevision":6})",
         R"({"ok":false,"reason":"invalid-placement-identity"})"},
        {R"({"stateRevision":8,"sessionRevision":6,"sourceHwnd":0})",
         R"({"ok":false,"reason":"invalid-placement-identity"})"},
        {R"({"stateRevision":8,"sessionRevision":0,"sourceHwnd":101})",
         R"({"ok":false,"reason":"invalid-placement-identity"})"},
        {R"({"stateRevision":8,"sessionRevision":"6","sourceHwnd":101})",
         R"({"ok":false,"reason":"invalid-placement-identity"})"},
        {R"({"stateRevision":8,"sessionRevision":6,"sourceHwnd":101.5})",
         R"({"ok":false,"reason":"invalid-placement-identity"})"},
        {R"({"stateRevision":8,"sessionRevision":5,"sourceHwnd":101})",
         R"({"ok":false,"reason":"session-mismatch"})"},
        {R"({"stateRevision":8,"sessionRevision":6,"sourceHwnd":102})",
         R"({"ok":false,"reason":"source-mismatch"})"},
        // A negative handle is a handle like any other.
        {R"({"stateRevision":8,"sessionRevision":6,"sourceHwnd":-101})",
         R"({"ok":false,"reason":"source-mismatch"})"},
        {R"({"stateRevision":8,"sessionRevision":6,"sourceHwnd":101})", ""},
    };
    for (const Case& c : cases) {
        const auto refused = check_overlay_identity(Json::parse(c.request), identity);
        EXPECT_EQ(refused ? dump_json_compact(*refused) : std::string(), c.refusal) << c.request;
    }
}

TEST_F(OverlayRequests, AnythingButTheFourActionsIsUnknown) {
    for (const char* body : {R"([])", R"("armedAction")", R"({})", R"({"action":5})",
                             R"({"action":"ArmedAction"})", R"({"action":"quit"})"}) {
        EXPECT_EQ(dump_json_compact(request(Json::parse(body))),
                  R"({"ok":false,"reason":"unknown-action"})")
            << body;
    }
    EXPECT_TRUE(event_names().empty());
}

TEST_F(OverlayRequests, PlacementReportRevealsTheOverlayWithItsContentBounds) {
    const Json reply = request(placement_report(
        {{"clusterLeft", -20}, {"clusterTop", 10}, {"clusterWidth", 100}, {"clusterHeight", 50}}));
    EXPECT_EQ(dump_json_compact(reply), R"({"ok":true,"overlayReady":true})");
    QuickPasteSession after = session();
    EXPECT_TRUE(after.revealed);
    EXPECT_FALSE(after.reveal_pending);
    EXPECT_EQ(after.opacity, 1.0);
    // The part left of the overlay is cut off.
    EXPECT_EQ(after.content_bounds,
              (QuickPasteBounds{.x = 1000, .y = 210, .width = 80, .height = 50}));
    EXPECT_EQ(pushed, std::vector<std::uint8_t>{8});
    // Nothing is published and no revision moves.
    EXPECT_EQ(after.state_revision, kRevision);
    EXPECT_TRUE(event_names().empty());

    // A later report for the shown overlay only moves the bounds.
    ASSERT_EQ(request(placement_report())["ok"], true);
    EXPECT_EQ(session().content_bounds,
              (QuickPasteBounds{.x = 1000, .y = 200, .width = 400, .height = 300}));
    EXPECT_EQ(pushed, std::vector<std::uint8_t>{8});

    // An overlay revealed but still transparent is shown again.
    t.core.quick_paste->lock()->opacity = 0.0;
    ASSERT_EQ(request(placement_report())["ok"], true);
    EXPECT_EQ(pushed, (std::vector<std::uint8_t>{8, 8}));
}

TEST(OverlayPlacementReport, GeometryGivesBoundsOrIsRefused) {
    struct Case {
        const char* name;
        Json geometry;
        std::optional<QuickPasteBounds> bounds;  // none: "invalid-placement"
    };
    const Case cases[] = {
        {"no cluster: the overlay", Json::object(), QuickPasteBounds{1000, 200, 400, 300}},
        {"device pixels",
         {{"devicePixelRatio", 2},
          {"clusterLeft", 10},
          {"clusterTop", 10},
          {"clusterWidth", 50},
          {"clusterHeight", 20}},
         QuickPasteBounds{1020, 220, 100, 40}},
        {"clipped to the viewport",
         {{"clusterLeft", 50},
          {"clusterTop", 0},
          {"clusterWidth", 100},
          {"clusterHeight", 10},
          {"viewportWidth", 100},
          {"viewportHeight", 100}},
         QuickPasteBounds{1050, 200, 50, 10}},
        {"halves round away from zero",
         {{"devicePixelRatio", 1.5},
          {"clusterLeft", 1},
          {"clusterTop", 1},
          {"clusterWidth", 1},
          {"clusterHeight", 1}},
         QuickPasteBounds{1002, 202, 1, 1}},
        {"one cluster key", {{"clusterLeft", 1}}, std::nullopt},
        {"a cluster key that is no number",
         {{"clusterLeft", "1"}, {"clusterTop", 1}, {"clusterWidth", 1}, {"clusterHeight", 1}},
         std::nullopt},
        {"zero ratio", {{"devicePixelRatio", 0}}, std::nullopt},
        {"ratio as text", {{"devicePixelRatio", "2"}}, std::nullopt},
        {"ratio null", {{"devicePixelRatio", nullptr}}, std::nullopt},
        {"half a viewport", {{"viewportHeight", 10}}, std::nullopt},
        {"empty viewport", {{"viewportWidth", 0}, {"viewportHeight", 10}}, std::nullopt},
        {"zero cluster width",
         {{"clusterLeft", 0}, {"clusterTop", 0}, {"clusterWidth", 0}, {"clusterHeight", 10}},
         std::nullopt},
        {"cluster beyond the overlay",
         {{"clusterLeft", 500}, {"clusterTop", 0}, {"clusterWidth", 10}, {"clusterHeight", 10}},
         std::nullopt},
        {"cluster beyond 32 bits",
         {{"devicePixelRatio", 1e6},
          {"clusterLeft", 0},
          {"clusterTop", 0},
          {"clusterWidth", 1e4},
          {"clusterHeight", 1}},
         std::nullopt},
    };
    OverlaySessionHost fixture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto session = fixture.t.core.quick_paste->lock();
            session->revealed = false;
            session->reveal_pending = true;
            session->content_bounds.reset();
        }
        fixture.pushed.clear();
        const Json reply = fixture.request(OverlaySessionHost::placement_report(c.geometry));
        if (!c.bounds) {
            EXPECT_EQ(dump_json_compact(reply), R"({"ok":false,"reason":"invalid-placement"})");
            // A refused report leaves the session as it was.
            EXPECT_FALSE(fixture.session().revealed);
            EXPECT_TRUE(fixture.pushed.empty());
            continue;
        }
        EXPECT_EQ(reply["ok"], true);
        EXPECT_EQ(fixture.session().content_bounds, c.bounds);
    }
}

TEST_F(OverlayRequests, PlacementReportForAnotherSessionChangesNothing) {
    struct Case {
        const char* name;
        Json body;
        const char* reply;
    };
    const Case cases[] = {
        {"an older state revision",
         {{"action", "placementReady"}, {"stateRevision", kRevision - 1}},
         R"({"ok":false,"reason":"revision-mismatch","expected":5,"got":4})"},
        {"another session",
         {{"action", "placementReady"},
          {"stateRevision", kRevision},
          {"sessionRevision", kRevision + 1},
          {"sourceHwnd", kOverlay}},
         R"({"ok":false,"reason":"session-mismatch"})"},
        {"another window",
         {{"action", "placementReady"},
          {"stateRevision", kRevision},
          {"sessionRevision", kRevision},
          {"sourceHwnd", kOverlayEditor}},
         R"({"ok":false,"reason":"source-mismatch"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dump_json_compact(request(c.body)), c.reply) << c.name;
    }
    EXPECT_FALSE(session().revealed);
    EXPECT_TRUE(pushed.empty());

    // A session that ended is no longer revealed by its report.
    t.core.quick_paste->lock()->visible = false;
    EXPECT_EQ(dump_json_compact(request(placement_report())),
              R"({"ok":false,"reason":"session-inactive"})");
    EXPECT_FALSE(session().revealed);
    EXPECT_TRUE(pushed.empty());
}

TEST_F(OverlayRequests, ArmedActionIsSetOrClearedAndPublished) {
    const Json reply = request({{"action", "armedAction"},
                                {"itemId", " a "},
                                {"armedKind", "pin"},
                                {"pinProvider", "PixPin"},
                                {"openTargetKind", ""},
                                {"openTargetValue", 3}});
    EXPECT_EQ(dump_json_compact(reply), R"({"ok":true,"armedItemId":"a","armedKind":"pin"})");
    EXPECT_EQ(session().armed_action, (ArmedRowAction{.item_id = "a",
                                                      .kind = "pin",
                                                      .pin_provider = "PixPin",
                                                      .open_target_kind = "",
                                                      .open_target_value = std::nullopt}));
    EXPECT_EQ(event_names(), std::vector<std::string>{"quickPasteState"});
    // Arming is no change of what the overlay shows: the revision stays.
    EXPECT_EQ(session().state_revision, kRevision);

    for (const Json& body :
         {Json{{"action", "armedAction"}, {"itemId", "   "}, {"armedKind", "pin"}},
          Json{{"action", "armedAction"}, {"itemId", "a"}},
          Json{{"action", "armedAction"}, {"itemId", 1}, {"armedKind", "pin"}}}) {
        t.core.quick_paste->lock()->armed_action = ArmedRowAction{.item_id = "x", .kind = "y"};
        EXPECT_EQ(dump_json_compact(request(body)),
                  R"({"ok":true,"armedItemId":null,"armedKind":null})")
            << body.dump();
        EXPECT_FALSE(session().armed_action.has_value()) << body.dump();
        EXPECT_EQ(event_names(), std::vector<std::string>{"quickPasteState"});
    }
}

TEST_F(OverlayRequests, SimulateTextTypesTheRowIntoTheApplicationBehind) {
    const Json reply = request({{"action", "simulateText"}, {"itemId", "a"}});
    EXPECT_EQ(dump_json_compact(reply), R"({"ok":true,"itemId":"a"})");
    EXPECT_EQ(typed(), u"hi\nyo");
    EXPECT_EQ(session().last_simulated_text, "hi\r\nyo");
    EXPECT_EQ(t.read("a").usage_count, 1);
    EXPECT_TRUE(event_names().empty());
}

TEST_F(OverlayRequests, SimulateTextFindsTheApplicationWhenTheSessionWindowIsGone) {
    // The session's window is the overlay itself and the overlay is in front: the text goes to
    // the window the user came from.
    t.core.quick_paste->lock()->trigger_window = kOverlay;
    t.core.foreground->remember_foreground_window(kOverlayEditor);
    t.core.foreground->remember_foreground_window(kOverlay);
    t.desktop.set_foreground(kOverlay);
    const Json reply = request({{"action", "simulateText"}, {"itemId", "a"}});
    EXPECT_EQ(dump_json_compact(reply), R"({"ok":true,"itemId":"a"})");
    EXPECT_EQ(t.desktop.platform()->windows->foreground_window(), kOverlayEditor);
    EXPECT_EQ(typed(), u"hi\nyo");
}

TEST_F(OverlayRequests, SimulateTextRefusalsAndFailures) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    for (const Json& body :
         {Json{{"action", "simulateText"}}, Json{{"action", "simulateText"}, {"itemId", ""}},
          Json{{"action", "simulateText"}, {"itemId", 7}}}) {
        EXPECT_EQ(dump_json_compact(request(body)), R"({"ok":false,"reason":"missing-item-id"})")
            << body.dump();
    }
    // Ids are matched exactly.
    EXPECT_EQ(dump_json_compact(request({{"action", "simulateText"}, {"itemId", " a"}})),
              R"({"ok":false,"reason":"item-not-in-session"})");
    EXPECT_TRUE(event_names().empty());

    // A clip with nothing to type: refused with the text, shown as an error toast.
    EXPECT_EQ(dump_json_compact(request({{"action", "simulateText"}, {"itemId", "e"}})),
              R"({"ok":false,"reason":"simulate-failed","message":"没有可模拟输入的文本。",)"
              R"("itemId":"e"})");
    auto events = t.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(dump_json_compact(events[0].payload),
              R"({"kind":"error","placement":"bottom-center","message":"没有可模拟输入的文本。",)"
              R"("title":"模拟输入","durationMs":3000})");
    EXPECT_TRUE(t.desktop.sent_input().empty());

    // No application to type into: only the program's own window is left.
    t.desktop.remove_window(kOverlayEditor);
    t.desktop.set_foreground(kOverlay);
    const Json reply = request({{"action", "simulateText"}, {"itemId", "a"}});
    EXPECT_EQ(reply["reason"], "simulate-failed");
    EXPECT_EQ(reply["message"], kNoInputTargetText);
    EXPECT_TRUE(t.desktop.sent_input().empty());
    EXPECT_FALSE(session().last_simulated_text.has_value());
    EXPECT_EQ(t.read("a").usage_count, 0);
}

TEST_F(OverlayRequests, TypingStopsWhenItsSequentialPasteEnds) {
    t.core.services->sequential_paste->session->lock()->generation = 4;
    const InputTarget editor{.window = kOverlayEditor, .process_id = kEditorProcess};
    EXPECT_EQ(run_typing_job(
                  {.sequential_generation = 3, .target = editor, .host = t.core, .text = "abc"}),
              std::unexpected(std::string(kSequentialPasteEndedText)));
    EXPECT_TRUE(t.desktop.sent_input().empty());

    ASSERT_TRUE(run_typing_job(
                    {.sequential_generation = 4, .target = editor, .host = t.core, .text = "a\rb"})
                    .has_value());
    EXPECT_EQ(typed(), u"a\nb");
}

TEST(QuickPasteTypingText, BodyElseTitleOrSummary) {
    struct Case {
        const char* name;
        ClipKind kind;
        std::optional<std::string> body;
        std::optional<std::string> title;
        std::string expected;
    };
    const Case cases[] = {
        {"link body", ClipKind::LinkClipItem, "https://a.example", "A", "https://a.example"},
        {"blank link body gives the title", ClipKind::LinkClipItem, " \n", "A", "A"},
        {"link without either", ClipKind::LinkClipItem, std::nullopt, std::nullopt, ""},
        {"text body as it is", ClipKind::TextClipItem, " x ", "T", " x "},
        {"empty text body gives the summary", ClipKind::TextClipItem, "", "T", "T"},
        {"file list summary", ClipKind::FileClipItem, std::nullopt, std::nullopt, "[files]"},
    };
    for (const Case& c : cases) {
        ClipRecord record = test::test_clip("c", c.kind);
        record.body_text = c.body;
        record.title = c.title;
        EXPECT_EQ(quick_paste_typing_text(record), c.expected) << c.name;
    }
}

// The row-action service answering with the request it was handed.
class EchoRowActions final : public QuickPasteRowActions {
public:
    Expected<void, std::string> arm_row_action(const HostCore& host,
                                               std::uint64_t shortcut) const override {
        return unavailable_.arm_row_action(host, shortcut);
    }
    Expected<void, std::string> run_row_action(const HostCore& host, const ArmedRowAction& action,
                                               const ClipRecord& clip, WindowHandle target_window,
                                               std::optional<std::uint64_t> sequential_paste_generation,
                                               std::int32_t session_revision,
                                               std::uint64_t loaded_token,
                                               std::uint64_t retire_epoch) const override {
        return unavailable_.run_row_action(host, action, clip, target_window, sequential_paste_generation,
                                           session_revision, loaded_token, retire_epoch);
    }
    Expected<PinTools, std::string> detect_pin_providers(const HostCore& host) const override {
        return unavailable_.detect_pin_providers(host);
    }
    Json run_quick_paste_row_action(const HostCore&, const Json& request) const override {
        return Json{{"ok", true}, {"echo", request}};
    }

private:
    UnavailableQuickPasteRowActions unavailable_;
};

TEST_F(OverlayRequests, NativeRowActionsGoToTheRowActionServiceWhole) {
    const Json body = {{"action", "nativeRowAction"}, {"itemId", "a"}, {"shortcut", 1}};
    const Json refused = request(body);
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["reason"], "native-row-action-failed");
    EXPECT_EQ(refused["error"],
              "Running a quick-paste row action is not available in this process.");

    auto services = std::make_shared<HostServices>(*t.core.services);
    services->quick_paste_row_actions = std::make_shared<const EchoRowActions>();
    t.core.services = services;
    EXPECT_EQ(request(body), (Json{{"ok", true}, {"echo", body}}));
}

TEST(OverlayTypingTexts, AreInTheUiLanguage) {
    EXPECT_EQ(typing_into_overlay_text(), "Cannot type into the quick paste window itself.");
    EXPECT_EQ(simulate_failed_prefix(), "Typing failed: ");
    EXPECT_EQ(simulate_action_title(), "Simulate typing");
    const test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    EXPECT_EQ(typing_into_overlay_text(), "不能向便捷粘贴窗口自身发送输入。");
    EXPECT_EQ(simulate_failed_prefix(), "模拟输入失败：");
    EXPECT_EQ(simulate_action_title(), "模拟输入");
}

}  // namespace
}  // namespace qm
