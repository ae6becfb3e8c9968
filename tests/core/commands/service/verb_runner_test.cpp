/*
 * Runs whole verb lines through `run_verb` and checks the reply together with what the line did to
 * the host state, the event queue, the surface queue and the window layer. `SetUp` puts recording
 * doubles in place of the window operations, so a test reads `calls_` and `queued_` afterwards
 * instead of looking at windows. Most tests compare the reply as compact JSON text, which makes
 * the key order count as well. Refused lines are checked for their message and for leaving no
 * trace where none is allowed.
 */
#include "core/commands/service/verbs/verb_runner.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/menu/super_menu_state_record.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

// The request kind that pin and monitor changes push to wake the windows.
constexpr std::uint8_t kRefresh = 7;
constexpr std::uint64_t kLauncherTarget = 0x4a0001;

// A call that the verbs made of the window operations.
struct WindowCall {
    // One of "hide", "remember", "toggle" or "main", as written by the doubles in `SetUp`.
    std::string operation;
    bool automatic_run = false;
    bool has_target = false;
    std::uint64_t target = 0;
    bool fold = false;
    std::string route;
    // Compares every field, so an expected call that names only some of them also requires the
    // others to hold their defaults.
    bool operator==(const WindowCall&) const = default;
};

// A host on a native store and the in-memory desktop whose window layer is a double: pushed
// requests wait in `queued` (what the windows have not applied yet), hiding and showing are
// recorded with the host state they find.
class VerbRunner : public ::testing::Test {
protected:
    void SetUp() override {
        host_.log = std::make_shared<spdlog::logger>(
            "verbs", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_));
        // Level and message alone, without a time, give lines such as "info Verb line refused:
        // ..." that a test can search for.
        host_.log->set_level(spdlog::level::info);
        host_.log->set_pattern("%l %v");

        auto& surfaces = *fixture_.fakes.surfaces;
        surfaces.on_push_surface_request = [this](HostState&, std::uint8_t kind, Json, bool) {
            queued_.push_back(kind);
        };
        // Answers from `queued_`, so a request that a test has not cleared counts as still waiting
        // for the windows.
        surfaces.on_surface_queue_empty = [this](const HostState&) { return queued_.empty(); };
        surfaces.on_hide_history_window = [this](HostState& state) {
            state.input_routing.history_window_visible = false;
            calls_.push_back({.operation = "hide"});
            // Taken at the moment of hiding, which lets a test prove that the pin change came
            // before the hide and not after it.
            pinned_when_hidden_ = state.input_routing.clipboard_pinned;
        };
        auto& windows = *fixture_.fakes.surface_commands;
        windows.on_remember_paste_target = [this](const HostCore& host, bool automatic,
                                                  bool has_target, std::uint64_t target) {
            // This double locks the host state itself, unlike the hide double, which is handed the
            // state by its caller.
            host.state->lock()->input_routing.history_window_visible = true;
            calls_.push_back({.operation = "remember",
                              .automatic_run = automatic,
                              .has_target = has_target,
                              .target = target});
            return Expected<void, std::string>{};
        };
        windows.on_toggle_history_window = [this](const HostCore&, bool fold, bool automatic,
                                                    bool has_target, std::uint64_t target) {
            calls_.push_back({.operation = "toggle",
                              .automatic_run = automatic,
                              .has_target = has_target,
                              .target = target,
                              .fold = fold});
            // The result tells whether the window ended up shown; the verb puts it in "shown" and
            // lets it decide about the route and the event.
            return Expected<bool, std::string>(toggle_shows_);
        };
        windows.on_show_management_window = [this](const HostCore&, std::string_view route,
                                             bool automatic) {
            calls_.push_back(
                {.operation = "main", .automatic_run = automatic, .route = std::string(route)});
            return Expected<void, std::string>{};
        };
    }

    // No context at all is the default. That is a different input from an empty `RunContext{}`,
    // and the tests use both.
    Expected<Json, std::string> run(std::string_view line,
                                    const std::optional<RunContext>& context = std::nullopt) {
        return run_verb(host_, line, context);
    }
    // The reply of a verb that must succeed, written compactly.
    std::string reply(std::string_view line,
                      const std::optional<RunContext>& context = std::nullopt) {
        const auto result = run(line, context);
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one. The next line therefore has to cope with a failed result.
        EXPECT_TRUE(result.has_value()) << line << ": " << (result ? "" : result.error());
        return result ? dump_json_compact(*result) : std::string();
    }
    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        for (const HostEvent& event : fixture_.take_events()) {
            // Name, blank, payload: one string such as `navigate {"route":...}` checks both parts
            // of an event.
            names.push_back(event.name + " " + dump_json_compact(event.payload));
        }
        return names;
    }
    // The lock is held while `read` runs. The plain `auto` return type copies the result, so
    // nothing refers into the state once the lock is gone.
    template <typename F>
    auto with_state(F&& read) {
        auto state = host_.state->lock();
        return read(*state);
    }

    test::ClipItemTestHost fixture_;
    // Refers into `fixture_`, which must therefore be declared before it.
    HostCore& host_ = fixture_.core;
    std::ostringstream log_;
    // Grows with each push and is emptied only by a test, which thereby plays the windows applying
    // their requests.
    std::vector<std::uint8_t> queued_;
    std::vector<WindowCall> calls_;
    bool toggle_shows_ = true;
    // Stays empty until a hide happens, so a comparison with true also proves that the window was
    // hidden.
    std::optional<bool> pinned_when_hidden_;
};

TEST_F(VerbRunner, EmptyLinesAnswerOkAndChangeNothing) {
    // A line of blanks counts as empty: it is answered with a bare ok, not refused as an unknown
    // verb.
    for (const std::string_view line : {"", "   "}) {
        EXPECT_EQ(reply(line), R"({"ok":true})") << line;
    }
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(queued_.empty());
    EXPECT_TRUE(event_names().empty());
}

// A verb nobody handles and a settings page nobody knows are refused with the reason, in the UI
// language, and change nothing: the caller must not hear that they ran.
TEST_F(VerbRunner, UnknownVerbsAndSettingsPagesAreRefusedWithTheReasonAndChangeNothing) {
    // The verb is quoted in lower case, so "Launch" comes back as "launch". The settings refusal
    // quotes the line instead: its letter case stays, but the two blanks in "Nowhere  page" become
    // one.
    const struct {
        std::string_view line;
        std::string_view english;
        std::string_view chinese;
    } cases[] = {
        {"bogusverb xyz", R"(Unknown verb "bogusverb"; nothing was run.)",
         "未知的命令“bogusverb”，未执行任何操作。"},
        {"Launch rockets", R"(Unknown verb "launch"; nothing was run.)",
         "未知的命令“launch”，未执行任何操作。"},
        {"settings clip", R"(Unknown verb "settings"; nothing was run.)",
         "未知的命令“settings”，未执行任何操作。"},
        {"setting Nowhere  page",
         R"(The verb line "setting Nowhere page" names no known settings page; nothing was )"
         "opened.",
         "命令“setting Nowhere page”没有指明已知的设置页面，未打开任何页面。"},
    };
    const RunContext context{.target_window = kLauncherTarget};
    for (const auto& c : cases) {
        for (const auto& [language, expected] : {std::pair{UiLanguageCode::English, c.english},
                                                 std::pair{UiLanguageCode::Chinese, c.chinese}}) {
            // Must be in place before the run, since the refusal is worded while the verb is
            // handled. It lasts for one pass of the loop.
            test::ScopedProcessLanguage lang(language);
            const auto refused = run(c.line, context);
            ASSERT_FALSE(refused.has_value()) << c.line;
            EXPECT_EQ(refused.error(), expected);
        }
    }
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(queued_.empty());
    EXPECT_TRUE(event_names().empty());
    // A refused line is not recorded as the last command, not even one that starts with the known
    // verb "setting".
    EXPECT_EQ(with_state([](HostState& s) { return s.last_host_command; }), std::nullopt);
    // The log keeps a trace, whoever sent the line.
    EXPECT_NE(log_.str().find("info Verb line refused: no handler for verb bogusverb (line: "
                              "bogusverb xyz)"),
              std::string::npos)
        << log_.str();
    // An unsupported page is logged as a warning, whereas an unknown verb is only worth an info
    // line.
    EXPECT_NE(log_.str().find("warning Verb line refused: unsupported settings page (line: "
                              "setting Nowhere page)"),
              std::string::npos)
        << log_.str();
}

// A refusal repeats at most a bounded part of what it was given.
TEST_F(VerbRunner, TheRefusalOfAHugeVerbIsBounded) {
    // 1 << 20 is 1,048,576 characters, so an error that quoted the verb in full would be far
    // beyond the 4096 bytes allowed below.
    const std::string verb(1 << 20, 'x');
    const auto refused = run(verb);
    ASSERT_FALSE(refused.has_value());
    EXPECT_LT(refused.error().size(), 4096u);
}

TEST_F(VerbRunner, ParseErrorsAreTheRepliesAndTheLauncherTargetIsStillTaken) {
    const RunContext context{.target_window = kLauncherTarget};
    // "--pin on" is valid by itself, but the stray "bogus" spoils the whole line, so the pin must
    // stay off.
    const auto refused = run("clip bogus --pin on", context);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "clip verb parse errors: bogus");
    // The target is stored although the line is refused, so taking it over does not depend on the
    // parse.
    EXPECT_EQ(with_state([](HostState& s) { return s.input_routing.last_external_window; }),
              kLauncherTarget);
    EXPECT_FALSE(with_state([](HostState& s) { return s.input_routing.clipboard_pinned; }));

    for (const std::string_view line : {"paste -n", "collect photo", "favor x"}) {
        EXPECT_FALSE(run(line).has_value()) << line;
    }
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(queued_.empty());
}

TEST_F(VerbRunner, AContextWithoutTargetLeavesTheLastExternalWindow) {
    // A value set beforehand tells "left alone" apart from "reset": had the missing target been
    // written, 77 would be gone.
    host_.state->lock()->input_routing.last_external_window = 77;
    EXPECT_EQ(reply("clip", RunContext{.automatic_run = true}),
              R"({"ok":true,"action":"none","pin":"none"})");
    EXPECT_EQ(with_state([](HostState& s) { return s.input_routing.last_external_window; }), 77u);
}

TEST_F(VerbRunner, ClipAloneChangesNothing) {
    EXPECT_EQ(reply("clip"), R"({"ok":true,"action":"none","pin":"none"})");
    EXPECT_TRUE(queued_.empty());
    EXPECT_TRUE(calls_.empty());
    // Without an action, not even a pending location is left behind for a later show.
    EXPECT_EQ(with_state([](HostState& s) { return s.pending_clipboard_location; }), std::nullopt);
}

TEST_F(VerbRunner, APinChangeWakesTheWindowsOnlyWhenNothingIsQueued) {
    // The pin starts off and the queue empty, so the change pushes one refresh. The reply names
    // the new setting "true", not "on".
    EXPECT_EQ(reply("clip --pin on"), R"({"ok":true,"action":"none","pin":"true"})");
    EXPECT_TRUE(with_state([](HostState& s) { return s.input_routing.clipboard_pinned; }));
    EXPECT_EQ(queued_, std::vector<std::uint8_t>{kRefresh});

    // The refresh is still waiting: a second pin change adds none.
    EXPECT_EQ(reply("clip -p toggle"), R"({"ok":true,"action":"none","pin":"toggle"})");
    // The toggle took effect, from on to off, even though no refresh was added: the waiting one
    // will find the newest state.
    EXPECT_FALSE(with_state([](HostState& s) { return s.input_routing.clipboard_pinned; }));
    EXPECT_EQ(queued_, std::vector<std::uint8_t>{kRefresh});

    queued_.clear();
    // The pin is already off here, yet a refresh is pushed. What counts is that a pin option was
    // given and the queue was empty, not that the value changed.
    EXPECT_EQ(reply("clip -p off"), R"({"ok":true,"action":"none","pin":"false"})");
    EXPECT_FALSE(with_state([](HostState& s) { return s.input_routing.clipboard_pinned; }));
    EXPECT_EQ(queued_, std::vector<std::uint8_t>{kRefresh});
}

TEST_F(VerbRunner, HideAppliesThePinFirstAndAnswersWithTheHideReply) {
    EXPECT_EQ(reply("clip hide --pin toggle"), R"({"ok":true})");
    // The toggle turned the pin from off to on, and the hide already saw it on.
    EXPECT_EQ(pinned_when_hidden_, true);
    EXPECT_EQ(calls_, std::vector<WindowCall>{{.operation = "hide"}});
    EXPECT_EQ(queued_, std::vector<std::uint8_t>{kRefresh});

    queued_.clear();
    // "close" does the same as "hide". Without a pin option there is nothing to refresh, so the
    // queue stays empty.
    EXPECT_EQ(reply("clip close"), R"({"ok":true})");
    EXPECT_TRUE(queued_.empty());
}

TEST_F(VerbRunner, ShowRoutesRemembersTheTargetAndAnnouncesTheTab) {
    const RunContext context{.target_window = kLauncherTarget, .automatic_run = true};
    EXPECT_EQ(reply("clip show -t favor --focus-search", context),
              R"({"ok":true,"action":"show","tab":"favor","focusSearch":true,"fold":false})");
    // The launcher's target travels on to the window operation, with `has_target` telling it apart
    // from a plain zero.
    EXPECT_EQ(calls_, (std::vector<WindowCall>{{.operation = "remember",
                                                .automatic_run = true,
                                                .has_target = true,
                                                .target = kLauncherTarget}}));
    EXPECT_EQ(event_names(),
              std::vector<std::string>{R"(hostShow {"tab":"favor","focusSearch":true})"});
    // The tab "favor" becomes the favorites page and the search switch becomes a query, so a
    // window that opens later can read both from the route.
    EXPECT_EQ(with_state([](HostState& s) { return s.surface_routes.at("clipboard"); }),
              "/favorites?focusSearch=1");
    // An automatic run without a location opens where the window was.
    EXPECT_EQ(with_state([](HostState& s) { return s.pending_clipboard_location; }), "NA");
    EXPECT_EQ(with_state([](HostState& s) { return s.input_routing.last_external_window; }),
              kLauncherTarget);
}

TEST_F(VerbRunner, PendingLocationFollowsTheArgumentThenTheAutomaticRun) {
    // An explicit location wins, even in an automatic run.
    EXPECT_TRUE(run("clip show --loc TopLeft", RunContext{.automatic_run = true}).has_value());
    EXPECT_EQ(with_state([](HostState& s) { return s.pending_clipboard_location; }), "TopLeft");
    // Neither a run without a context nor one that is not automatic touches the location, so
    // "TopLeft" survives both. Only the automatic run at the end replaces it.
    EXPECT_TRUE(run("clip show").has_value());
    EXPECT_EQ(with_state([](HostState& s) { return s.pending_clipboard_location; }), "TopLeft");
    EXPECT_TRUE(run("clip show", RunContext{}).has_value());
    EXPECT_EQ(with_state([](HostState& s) { return s.pending_clipboard_location; }), "TopLeft");
    EXPECT_TRUE(run("clip show", RunContext{.automatic_run = true}).has_value());
    EXPECT_EQ(with_state([](HostState& s) { return s.pending_clipboard_location; }), "NA");
    EXPECT_EQ(calls_.size(), 4u);
    // The second call came from the run without a context, so it must not claim a target.
    EXPECT_FALSE(calls_[1].has_target);
}

TEST_F(VerbRunner, ClipboardRouteFollowsTabSearchAndNoFocusMode) {
    struct Case {
        std::string tab;
        bool focus_search;
        bool no_focus_mode;
        std::string route;
    };
    // Tab names match in any letter case, but only "favor" leads to the favorites: "favorites" is
    // no tab name and ends at the clipboard. With the no-focus mode off, the search gets the focus
    // even when it was not asked for, as the last row shows.
    const std::vector<Case> cases = {
        {"", false, true, "/clipboard"},
        {"clip", true, true, "/clipboard?focusSearch=1"},
        {"FAVOR", false, true, "/favorites"},
        {"favorites", false, true, "/clipboard"},
        {"favor", false, false, "/favorites?focusSearch=1"},
    };
    for (const Case& c : cases) {
        // A fresh state for each row, apart from the fixture's host. The old route in it shows
        // that the function overwrites an existing entry.
        HostState state;
        state.clip_config.enable_no_focus_mode = c.no_focus_mode;
        state.surface_routes["clipboard"] = "/old";
        set_clipboard_route(state, c.tab, c.focus_search);
        EXPECT_EQ(state.surface_routes.at("clipboard"), c.route) << c.tab;
    }
}

TEST_F(VerbRunner, ToggleFoldsByArgumentOrDismissBehaviourAndRoutesOnlyWhenShown) {
    // "EdgeHide" is not folding, so without the argument the toggle is sent with `fold` false.
    host_.state->lock()->clip_config.dismiss_behavior = "EdgeHide";
    toggle_shows_ = false;
    EXPECT_EQ(reply("clip toggle -t clip"),
              R"({"ok":true,"action":"toggle","tab":"clip","focusSearch":false,"fold":false,)"
              R"("shown":false})");
    // The double reported the window as hidden, so there is no tab to announce and no route to
    // prepare.
    EXPECT_TRUE(event_names().empty());
    EXPECT_FALSE(with_state([](HostState& s) { return s.surface_routes.contains("clipboard"); }));

    // The blanks and the small letter are deliberate input: the setting is compared trimmed and
    // without regard to case.
    host_.state->lock()->clip_config.dismiss_behavior = " fold ";
    toggle_shows_ = true;
    // "show_or_hide" is handled like "toggle", but the reply repeats the word that was given.
    EXPECT_EQ(reply("clip show_or_hide", RunContext{.target_window = 9}),
              R"({"ok":true,"action":"show_or_hide","tab":"","focusSearch":false,"fold":true,)"
              R"("shown":true})");
    EXPECT_EQ(event_names(),
              std::vector<std::string>{R"(hostShow {"tab":"","focusSearch":false})"});
    EXPECT_EQ(with_state([](HostState& s) { return s.surface_routes.at("clipboard"); }),
              "/clipboard");

    host_.state->lock()->clip_config.dismiss_behavior = "Hide";
    // The argument folds although the configured behaviour is "Hide".
    EXPECT_TRUE(run("clip toggle --fold").has_value());
    // An ASSERT, since the lines below index into the list and must not run when it is shorter.
    ASSERT_EQ(calls_.size(), 3u);
    EXPECT_EQ(calls_[0].fold, false);
    EXPECT_EQ(calls_[1],
              (WindowCall{.operation = "toggle", .has_target = true, .target = 9, .fold = true}));
    EXPECT_EQ(calls_[2].fold, true);
}

TEST_F(VerbRunner, StartAndStopSwitchTheMonitorAndItsSharedFlag) {
    std::shared_ptr<std::atomic<bool>> shared;
    {
        // The block ends the lock before the verbs run, because they need the host state
        // themselves.
        auto state = host_.state->lock();
        state->capture_settings = make_capture_settings_handles(state->clip_config);
        // Keeps the very flag that the settings handles share. The verbs must switch this object;
        // a new one put in its place would leave `shared` unchanged and fail the test.
        shared = state->capture_settings.clip_monitor_on;
    }
    ASSERT_TRUE(shared && shared->load());
    EXPECT_EQ(reply("clip stop"), R"({"ok":true,"action":"stop","clipMonitorOn":false})");
    EXPECT_FALSE(shared->load());
    // The monitor was just stopped, so "start_or_stop" turns it on again.
    EXPECT_EQ(reply("clip start_or_stop"),
              R"({"ok":true,"action":"start_or_stop","clipMonitorOn":true})");
    EXPECT_TRUE(shared->load());
    EXPECT_TRUE(with_state([](HostState& s) { return s.clip_config.clip_monitor_on; }));
    // Starting a monitor that already runs is fine, and the capitals are accepted; the reply
    // writes the action in small letters.
    EXPECT_EQ(reply("clip START"), R"({"ok":true,"action":"start","clipMonitorOn":true})");
    // Three verbs, three refreshes: unlike a pin change, a monitor verb pushes its request even
    // while earlier ones are still queued, and even when the monitor was already on.
    EXPECT_EQ(queued_, (std::vector<std::uint8_t>{kRefresh, kRefresh, kRefresh}));
}

TEST_F(VerbRunner, HandleSuppressesTheNextClipboardChange) {
    // Copies the time point out. Both locks are temporaries that end with the statement, so the
    // verb below can take them.
    const auto before = *host_.state->lock()->capture_suppressed_until->lock();
    EXPECT_EQ(reply("clip handle"), R"({"ok":true,"action":"handle"})");
    const auto after = *host_.state->lock()->capture_suppressed_until->lock();
    EXPECT_GT(after, before);
    // Being later than before is not enough: a deadline already in the past would suppress
    // nothing.
    EXPECT_GT(after, std::chrono::steady_clock::now());
}

TEST_F(VerbRunner, FavorVerbPassesTheOperationsReplyOrErrorOn) {
    std::optional<verbs::Favor> seen;
    std::optional<RunContext> seen_context;
    // The double keeps what it received, so the test can check the parsed verb and the context and
    // not just the reply.
    fixture_.fakes.surface_commands->on_run_favorites_verb =
        [&](const HostCore&, const verbs::Favor& favor, const std::optional<RunContext>& context) {
            seen = favor;
            seen_context = context;
            return Expected<Json, std::string>(Json::parse(R"({"ok":true,"action":"show"})"));
        };
    const RunContext context{.target_window = 5};
    EXPECT_EQ(reply("favor show 12 --all", context), R"({"ok":true,"action":"show"})");
    // The id stays the text "12"; it is not turned into a number on the way.
    EXPECT_EQ(seen, (verbs::Favor{.action = VerbAction::Show, .id = "12", .all = true}));
    EXPECT_EQ(seen_context, context);

    // From here the operation fails, and its error must reach the caller word for word.
    fixture_.fakes.surface_commands->on_run_favorites_verb =
        [](const HostCore&, const verbs::Favor&, const std::optional<RunContext>&) {
            return Expected<Json, std::string>(std::unexpected(std::string("panel failed")));
        };
    const auto failed = run("favor toggle 3");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "panel failed");
}

TEST_F(VerbRunner, SyncVerbsShowTheWithdrawnNoticeEveryTime) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // A bare "sync" means "check" on the slot "oru.favor", though the outer "slot" stays null
    // because none was named. The verb itself is ok; the failure is reported only inside "cloud".
    EXPECT_EQ(reply("sync"),
              R"({"ok":true,"action":"check","slot":null,"all":false,"force":false,)"
              R"("cloud":{"slot":"oru.favor","success":false,"message":"云同步功能暂时下架。"}})");
    EXPECT_EQ(reply("sync push mine --ALL"),
              R"({"ok":true,"action":"push","slot":"mine","all":true,"force":false,)"
              R"("cloud":{"slot":"mine","success":false,"message":"云同步功能暂时下架。"}})");
    // The same verb under "favor" has its own reply, without "slot" and "all".
    EXPECT_EQ(reply("favor sync pull --force"),
              R"({"ok":true,"action":"pull","force":true,)"
              R"("cloud":{"slot":"oru.favor","success":false,"message":"云同步功能暂时下架。"}})");
    std::size_t toasts = 0;
    for (const std::string& event : event_names()) {
        toasts += event.starts_with("toast ") ? 1 : 0;
        EXPECT_NE(event.find("云同步功能暂时下架。"), std::string::npos) << event;
    }
    // One toast for each of the three verbs, so the notice is not held back after the first time.
    EXPECT_EQ(toasts, 3u);
}

TEST_F(VerbRunner, PasteVerbPastesTheRowAtThePosition) {
    // Distinct creation times give the rows a definite order: "newer" at 200 comes before "older"
    // at 100.
    for (const auto& [id, created] : {std::pair{"older", 100}, std::pair{"newer", 200}}) {
        ClipRecord record = new_text_clip(std::string("text ") + id, "editor");
        record.id = id;
        record.create_time = Instant{created, 0};
        record.update_time = record.create_time;
        fixture_.insert(record);
    }
    std::vector<Json> pasted;
    fixture_.fakes.paste->on_paste_clip_item = [&](const HostCore&, const Json& params) {
        pasted.push_back(params);
        return Expected<Json, std::string>(Json{{"ok", true}});
    };
    // The position counts from one and the reply's index from zero, so "-n 2" is index 1, the
    // older row.
    EXPECT_EQ(reply("paste -n 2"),
              R"({"ok":true,"id":"older","index":1,"pinnedFirst":false,"next":false,"count":1})");
    // There are only two rows, so position 5 finds none. The reply says that nothing was executed,
    // and the count below shows that no second paste was made.
    EXPECT_EQ(reply("paste 5 --next"), R"({"executed":false,"next":true,"pinnedFirst":false})");
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0].dump(), R"({"id":"older"})");

    fixture_.fakes.paste->on_paste_clip_item = [](const HostCore&, const Json&) {
        return Expected<Json, std::string>(std::unexpected(std::string("target gone")));
    };
    // Without a position a row is still chosen, so the call reaches the double and returns its
    // error.
    const auto failed = run("paste");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "target gone");
}

TEST_F(VerbRunner, SettingOpensTheManagementWindowOnThePageRoute) {
    // The route is built from the page name in small letters with the dot turned into an
    // underscore, while "page" keeps the spelling that was given.
    EXPECT_EQ(reply("setting Menu.Global", RunContext{.automatic_run = true}),
              R"({"ok":true,"page":"Menu.Global","route":"/main/settings/menu_global"})");
    EXPECT_EQ(calls_, (std::vector<WindowCall>{{.operation = "main",
                                                .automatic_run = true,
                                                .route = "/main/settings/menu_global"}}));
    EXPECT_EQ(event_names(),
              std::vector<std::string>{
                  R"(navigate {"route":"/main/settings/menu_global","page":"Menu.Global"})"});
    EXPECT_EQ(with_state([](HostState& s) { return s.last_host_command; }), "setting");
}

TEST_F(VerbRunner, WithoutWindowOperationsTheVerbsThatNeedThemFail) {
    test::FakeServices none;
    // Installed over the doubles of `SetUp`, so the verbs now find no window operations to call.
    none.install(host_);
    struct Case {
        std::string line;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"clip show", "Showing the history window is not available in this process."},
        {"clip toggle", "Toggling the history window is not available in this process."},
        {"clip hide", "hide_clip_window is not available in this process."},
        {"setting global", "Showing the main window is not available in this process."},
        {"favor show", "The favorites verb is not available in this process."},
    };
    for (const Case& c : cases) {
        // Each failure must name the operation that is lacking, so every verb has its own text
        // here. A crash or an ok reply would hide from the caller that nothing was shown.
        const auto result = run(c.line);
        ASSERT_FALSE(result.has_value()) << c.line;
        EXPECT_EQ(result.error(), c.error) << c.line;
    }
    // What only touches the host state still works without windows.
    EXPECT_EQ(reply("clip stop -s"), R"({"ok":true,"action":"stop","clipMonitorOn":false})");
    // Only the "-s" of the line above can have set the pin; the failed verbs before it carried no
    // pin option.
    EXPECT_TRUE(with_state([](HostState& s) { return s.input_routing.clipboard_pinned; }));
    // The settings page was recorded before the window was asked for.
    EXPECT_EQ(with_state([](HostState& s) { return s.last_host_command; }), "setting");
    // The show, toggle and setting verbs queue their events only once the window operation has
    // succeeded, so the failures announce nothing.
    EXPECT_TRUE(event_names().empty());
}

TEST_F(VerbRunner, TheCommandRunnerRunsVerbsWithTheirContext) {
    const VerbCommandRunner runner;
    // Calls go through the base type, the way a caller that knows only `CommandRunner` makes them.
    const CommandRunner& commands = runner;
    // The context must arrive with the line: its target 3 and the automatic run are looked for in
    // the recorded call.
    EXPECT_EQ(dump_json_compact(*commands.run_verb(host_, "clip show",
                                                   RunContext{
                                                       .target_window = 3,
                                                       .automatic_run = true,
                                                   })),
              R"({"ok":true,"action":"show","tab":"","focusSearch":false,"fold":false})");
    EXPECT_EQ(
        calls_.at(0),
        (WindowCall{
            .operation = "remember", .automatic_run = true, .has_target = true, .target = 3}));
    // The hotkey's open leaves the menu to its own thread, which, without a menu service,
    // takes the opening mark back.
    const auto menu = commands.open_super_menu(host_);
    ASSERT_TRUE(menu.has_value()) << menu.error();
    // Bounds the wait, so that a mark that is never taken back fails the test instead of hanging
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The lock is taken anew on each turn and released before the yield, which gives the menu's
    // thread the chance to change the state.
    while (host_.services->super_menu->lock()->super_menu.opening &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // The loop also ends at the deadline, so the mark has to be checked once more.
    EXPECT_FALSE(host_.services->super_menu->lock()->super_menu.opening);
    EXPECT_FALSE(host_.services->super_menu->lock()->super_menu_open);
}

}  // namespace
}  // namespace qm
