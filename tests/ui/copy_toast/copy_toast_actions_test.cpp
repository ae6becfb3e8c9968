// The copy toast's card actions and card tasks: labels, menu entries and requests; the runner
// against the host's copy-toast side (claims, refusals, the editor, replies, warnings, cards
// that leave or went away meanwhile); the item task's quick actions with the screenshot tools
// that run; and the rules that drop late or stale outcomes.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "core/commands/service/host_toast.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/surface/copy_toast/toast_state.h"
#include "core/util/screen_point.h"
#include "platform/sim/sim_display.h"
#include "tests/support/large_png.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/copy_toast/toast_card_bench.h"
#include "ui/app/copy_toast/core_copy_toast_window_host.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/copy_toast/copy_toast_actions.h"
#include "ui/copy_toast/copy_toast_tasks.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"
#include "ui/native/native_host.h"

namespace qm {
namespace {

using test::copy_payload;
using test::ScopedProcessLanguage;
using test::toast_item;
using test::ToastCardBench;

// Sets just the kind and the provider and leaves the other fields at their defaults, so the same
// value serves as input to the label and request tests and as the expected action in the tests
// with a running tool.
RowAction quick_pin(std::string provider) {
    return RowAction{.kind = std::string(kRowActionPin), .pin_provider = std::move(provider)};
}
RowAction quick_simulate() {
    return RowAction{.kind = std::string(kRowActionSimulate)};
}
// The kind is "uri" or "path" here. In a request it becomes targetKind, and the target becomes
// value.
RowAction quick_open(std::string target, std::string kind) {
    return RowAction{.kind = std::string(kRowActionOpen),
                     .open_target = std::move(target),
                     .open_target_kind = std::move(kind)};
}

// Reduces the entries to their action ids in order, so one comparison covers count, order and ids;
// the labels depend on the language and are checked apart.
std::vector<std::string> toast_entry_actions(const std::vector<ToastMenuEntry>& entries) {
    std::vector<std::string> actions;
    for (const ToastMenuEntry& entry : entries)
        actions.push_back(entry.action);
    return actions;
}

TEST(ToastQuickActions, LabelsInBothLanguages) {
    struct Case {
        RowAction action;
        std::string chinese;
        std::string english;
    };
    const std::vector<Case> cases{
        {quick_pin("snipaste"), "Snipaste 贴图", "Snipaste Pin image"},
        {quick_pin("pixpin"), "PixPin 贴图", "PixPin Pin image"},
        // Only "snipaste" names Snipaste; any other provider reads PixPin.
        {quick_pin("Snipaste"), "PixPin 贴图", "PixPin Pin image"},
        {quick_simulate(), "模拟输入", "Simulate typing"},
        {quick_open("https://example.org", "uri"), "打开", "Open"},
        {quick_open("/tmp/a.txt", "path"), "打开", "Open"},
    };
    // The inner block ends the Chinese override before the English one begins, so each label is
    // read under just one override.
    for (const Case& c : cases) {
        {
            const ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
            EXPECT_EQ(toast_quick_action_label(c.action), c.chinese) << c.action.kind;
        }
        const ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(toast_quick_action_label(c.action), c.english) << c.action.kind;
    }
}

TEST(ToastQuickActions, AnImageItemIsPinnedOnlyWithARunningTool) {
    ToastItemSummary image;
    image.kind = "ImageClipItem";
    image.file_paths = {"/data/Image/a.png"};
    const std::vector<RowAction> with_tool = toast_item_quick_actions(image, "pixpin");
    // Has to stop the test, because front() on an empty vector is undefined.
    ASSERT_FALSE(with_tool.empty());
    EXPECT_EQ(with_tool.front(), quick_pin("pixpin"));
    // The list may still hold other actions without a tool, or be empty; the one thing ruled out
    // is a pin.
    for (const RowAction& action : toast_item_quick_actions(image, std::nullopt))
        EXPECT_NE(action.kind, kRowActionPin);
}

TEST(ToastCardMenu, EntriesFollowTheItemAndItsQuickActions) {
    const ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const std::vector<RowAction> text_actions{quick_simulate()};
    const auto text = toast_card_menu_entries("TextClipItem", text_actions);
    // Five standing entries come first and the card's quick actions follow, so the one quick
    // action of this text item sits at index 5.
    EXPECT_EQ(toast_entry_actions(text),
              (std::vector<std::string>{"paste", "paste-enter", "copy-only", "edit", "favorite",
                                        "simulate"}));
    EXPECT_EQ(text[0].label, "粘贴");
    EXPECT_EQ(text[1].label, "回车粘贴");
    EXPECT_EQ(text[2].label, "复制");
    EXPECT_EQ(text[3].label, "编辑");
    EXPECT_EQ(text[4].label, "收藏");
    EXPECT_EQ(text[5].label, "模拟输入");

    const std::vector<RowAction> file_actions{quick_open("/tmp/a.txt", "path")};
    const auto file = toast_card_menu_entries("FileClipItem", file_actions);
    // Five standing entries, one quick action and the folder entry make seven. The quick action
    // keeps index 5 and the folder entry closes the list, as it does for the image item below.
    ASSERT_EQ(file.size(), 7u);
    EXPECT_EQ(file[5].action, "open");
    EXPECT_EQ(file.back().action, "reveal-folder");
    EXPECT_EQ(file.back().label, "打开所在文件夹");

    const std::vector<RowAction> image_actions{quick_pin("pixpin")};
    const auto image = toast_card_menu_entries("ImageClipItem", image_actions);
    ASSERT_EQ(image.size(), 7u);
    EXPECT_EQ(image[5].label, "PixPin 贴图");
    EXPECT_EQ(image.back().action, "reveal-folder");

    // Declared while the Chinese override is still in scope. The later override is the one in
    // force from here, and the two are destroyed in reverse order at the end of the test.
    const ScopedProcessLanguage english(UiLanguageCode::English);
    // Without quick actions a link gets the five standing entries alone, so no folder entry is
    // added for it.
    const auto link = toast_card_menu_entries("LinkClipItem", {});
    EXPECT_EQ(link.size(), 5u);
    EXPECT_EQ(link[1].label, "Paste and Enter");
    EXPECT_EQ(link[4].label, "Favorite");
}

TEST(ToastActionRequest, CarriesTheQuickActionsData) {
    const std::vector<RowAction> actions{quick_pin("pixpin"), quick_simulate(),
                                         quick_open("https://example.org/a b", "uri"),
                                         quick_open("/second", "path")};
    // Comparing the serialized text checks the set of keys, their order and their values together.
    // The list holds pin and open data as well, yet a paste carries just the action and the id.
    EXPECT_EQ(build_toast_action_request("paste", "x", actions)->dump(),
              R"({"action":"paste","id":"x"})");
    EXPECT_EQ(build_toast_action_request("pin", "x", actions)->dump(),
              R"({"action":"pin","id":"x","provider":"pixpin"})");
    EXPECT_EQ(build_toast_action_request("simulate", "x", actions)->dump(),
              R"({"action":"simulate","id":"x"})");
    // The first open action is the one that runs; the keys keep their order.
    EXPECT_EQ(build_toast_action_request("open", "x", actions)->dump(),
              R"({"action":"open","id":"x","targetKind":"uri","value":"https://example.org/a b"})");
    {
        const ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        // There is no open action to take a target from, so the answer is an error text in the
        // language in force instead of a request with empty fields.
        const auto missing = build_toast_action_request("open", "x", {});
        ASSERT_FALSE(missing.has_value());
        EXPECT_EQ(missing.error(), "该快捷操作当前不可用。");
    }
    const ScopedProcessLanguage english(UiLanguageCode::English);
    const std::vector<RowAction> no_pin{quick_simulate()};
    // An action of another kind does not stand in: the list is not empty, but it has no pin and so
    // no provider to send.
    EXPECT_EQ(build_toast_action_request("pin", "x", no_pin).error(),
              "This shortcut action is unavailable.");
}

TEST(ToastActionRequest, OnlyTheInputActionsNeedATarget) {
    // The claims recorded by the card tests below carry the same answer: needs_target is true for
    // "paste" and false for "copy-only".
    for (const std::string_view action : {"paste", "paste-enter", "simulate"})
        EXPECT_TRUE(toast_action_needs_target(action)) << action;
    for (const std::string_view action :
         {"copy-only", "favorite", "pin", "open", "reveal-folder", "edit"})
        EXPECT_FALSE(toast_action_needs_target(action)) << action;
}

// Runs card actions on an overlay whose host requests are recorded and answered by the bench. A
// test first sets the reply in on_run, claim_refusal or message_reply, then adds a card, starts an
// action with run and waits for the reply to be applied before it reads the card.
class ToastCardActionTest : public ::testing::Test {
protected:
    // The action needs the overlay, its context and the window at once, so the overlay's update is
    // nested in the window's. An action that has a reply to wait for is still pending when this
    // returns.
    void run(std::uint64_t id, std::string_view action) {
        (void)bench.window.update(
            bench.app, [&](test::ToastCardBenchView&, uikit::Window& w, auto&) {
                (void)bench.overlay->update(
                    bench.app, [&](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& cx) {
                        run_toast_card_action(o, id, action, w, cx);
                    });
            });
    }
    // Waits for the action task to have applied its reply: the card no longer busy.
    bool settled(std::uint64_t id) {
        // Looks the card up anew on each poll instead of keeping a pointer, since the overlay's
        // cards can change in between. A card that is gone counts as settled, so the wait does not
        // run out on it.
        return bench.wait_until([&] {
            const ToastCard* card = bench.card(id);
            return card == nullptr || !card->busy;
        });
    }
    // The argument is the clip item's id, which appears in requests. The returned number is the
    // card's own id, which run, settled and the bench's lookups take.
    std::uint64_t text_card(std::string id = "c1") {
        return bench.add_card(copy_payload(toast_item("TextClipItem", id, "hello")));
    }

    ToastCardBench bench;
};

TEST_F(ToastCardActionTest, APasteClaimsTheTargetPausesTheCardAndLeavesWhenConsumed) {
    // It is "consumed" that makes the card leave: a reply with ok alone keeps it, as the table in
    // the next test shows.
    bench.requests->on_run = [](const Json&) -> Expected<Json, std::string> {
        return Json{{"ok", true}, {"consumed", true}};
    };
    const std::uint64_t id = text_card();
    run(id, "paste");
    ASSERT_EQ(bench.requests->claims.size(), 1u);
    EXPECT_EQ(bench.requests->claims[0].window, bench.toast_window);
    EXPECT_TRUE(bench.requests->claims[0].needs_target);
    // Either the card is no longer busy or it is already on its way out; the wait after this one
    // then insists on the latter.
    ASSERT_TRUE(settled(id) || bench.card(id)->leaving());
    ASSERT_TRUE(bench.wait_until([&] { return bench.card(id)->leaving(); }));
    EXPECT_EQ(bench.requests->runs.at(0).dump(), R"({"action":"paste","id":"c1"})");
}

TEST_F(ToastCardActionTest, RepliesThatKeepTheCard) {
    // An error of nullopt means that the card must show no error text at all after the reply.
    struct Case {
        std::string name;
        Expected<Json, std::string> reply;
        std::optional<std::string> error;
    };
    const ScopedProcessLanguage english(UiLanguageCode::English);
    // A reply without "consumed" counts as not consumed: the card stays and shows no error. A
    // refusal shows its message, or a general text if it has none. Only a boolean true is accepted
    // as ok, so the string "true" is a failure even though consumed is true beside it.
    const std::vector<Case> cases{
        {"copied", Json{{"ok", true}, {"consumed", false}}, std::nullopt},
        {"no keys", Json{{"ok", true}}, std::nullopt},
        {"refused without message", Json{{"ok", false}}, "The action failed."},
        {"refused with message", Json{{"ok", false}, {"message", "no clip"}}, "no clip"},
        {"ok of another type", Json{{"ok", "true"}, {"consumed", true}}, "The action failed."},
        {"error text", std::unexpected(std::string("粘贴目标已变化，已停止输入。")),
         "粘贴目标已变化，已停止输入。"},
    };
    for (const Case& c : cases) {
        // The handler is called from the card's task, so it keeps its own copy of the reply rather
        // than a reference to the loop's case.
        bench.requests->on_run = [reply = c.reply](const Json&) { return reply; };
        const std::uint64_t id = text_card("c-" + c.name);
        run(id, "copy-only");
        // Two conditions, because they mark different moments: a recorded run shows that the
        // request reached the handler, and the cleared busy flag shows that its reply has been
        // applied to the card.
        ASSERT_TRUE(bench.wait_until([&] {
            return bench.requests->run_count() > 0 && !bench.card(id)->busy;
        })) << c.name;
        const ToastCard* card = bench.card(id);
        EXPECT_FALSE(card->leaving()) << c.name;
        EXPECT_EQ(card->error_text, c.error) << c.name;
        EXPECT_FALSE(card->paused) << c.name;
        EXPECT_FALSE(bench.requests->claims.back().needs_target) << c.name;
        // Resets for the next case. With the recorded runs cleared as well, the next wait cannot
        // be met by this case's run. The claims are left to grow, which is why the check above
        // reads the last one.
        bench.on_overlay([](CopyToastOverlay& o, auto&) { o.cards.clear(); });
        bench.requests->runs.clear();
    }
}

TEST_F(ToastCardActionTest, AWarningShowsAWarningToastAndTheCardStillLeaves) {
    // The toast state is marked visible by hand before the action starts; the warning is read back
    // from the same state below.
    bench.t.core.services->copy_toast->state->lock()->visible = true;
    bench.requests->on_run = [](const Json&) -> Expected<Json, std::string> {
        return Json{{"ok", true}, {"consumed", true}, {"warning", "粘贴已完成，但追加回车失败：x"}};
    };
    const ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const std::uint64_t id = text_card();
    run(id, "paste-enter");
    // The warning does not hold the card back: consumed is true, so it leaves just as after a
    // plain paste.
    ASSERT_TRUE(bench.wait_until([&] { return bench.card(id)->leaving(); }));
    // The temporary lock lasts to the end of this statement and the toast is copied out under it,
    // so the checks below work on a snapshot and hold no lock.
    const Json toast = bench.t.core.services->copy_toast->state->lock()->current;
    // A key that is absent yields the default given here, so it shows up as a failed comparison
    // instead of an exception.
    EXPECT_EQ(toast.value("kind", ""), "warning");
    EXPECT_EQ(toast.value("title", ""), "复制提示");
    EXPECT_EQ(toast.value("message", ""), "粘贴已完成，但追加回车失败：x");
    EXPECT_EQ(toast.value("durationMs", 0), 4200);
}

TEST_F(ToastCardActionTest, ARefusedClaimBecomesTheCardsErrorAndRunsNothing) {
    bench.requests->claim_refusal = "找不到可接收输入的目标窗口。";
    const std::uint64_t id = text_card();
    run(id, "paste");
    // No wait is needed: the claim is answered within run itself, so the refusal is on the card as
    // soon as run returns, the card is not busy and nothing has reached the handler.
    const ToastCard* card = bench.card(id);
    EXPECT_EQ(card->error_text, std::optional<std::string>("找不到可接收输入的目标窗口。"));
    EXPECT_FALSE(card->busy);
    EXPECT_EQ(bench.requests->run_count(), 0u);
}

TEST_F(ToastCardActionTest, AMissingQuickActionOrItemIdRunsNothing) {
    const ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const std::uint64_t id = text_card();
    // Without quick actions there is no target for "open" and the request cannot be built. The
    // empty claims list shows that this is found out before a claim is made, so a paste target is
    // not taken for an action that cannot run.
    bench.card(id)->quick_actions.clear();
    run(id, "open");
    EXPECT_EQ(bench.card(id)->error_text, std::optional<std::string>("该快捷操作当前不可用。"));
    EXPECT_TRUE(bench.requests->claims.empty());

    // A card whose item has an empty id. Neither the editor message nor a paste can name an item,
    // so both end before they reach the host, and without an error text on the card.
    Json no_id = toast_item("TextClipItem", "", "hello");
    const std::uint64_t blank = bench.add_card(copy_payload(no_id));
    run(blank, "edit");
    run(blank, "paste");
    EXPECT_TRUE(bench.requests->claims.empty());
    EXPECT_TRUE(bench.requests->messages.empty());
    EXPECT_EQ(bench.card(blank)->error_text, std::nullopt);
}

TEST_F(ToastCardActionTest, EditAsksTheHostAndShowsItsRefusal) {
    // The space in the id shows that it reaches the message as it is, without being escaped.
    const std::uint64_t id = text_card("a b");
    run(id, "edit");
    ASSERT_EQ(bench.requests->messages.size(), 1u);
    EXPECT_EQ(bench.requests->messages[0].dump(), R"({"action":"openEdit","itemId":"a b"})");
    EXPECT_EQ(bench.card(id)->error_text, std::nullopt);
    // Editing goes through a message to the host and not through the claim and run of the other
    // actions, so it takes no target.
    EXPECT_TRUE(bench.requests->claims.empty());

    // A refusal with a reason but no message: the reason code is not shown, and the card gets the
    // general text in the interface language.
    bench.requests->message_reply = Json{{"ok", false}, {"reason", "missing-item-id"}};
    {
        const ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        run(id, "edit");
        EXPECT_EQ(bench.card(id)->error_text, std::optional<std::string>("无法打开编辑器。"));
    }
    bench.requests->message_reply = Json{{"ok", false}, {"message", "编辑器忙"}};
    // This time the refusal brings its own message, which is shown as it came and replaces the
    // error text left by the attempt before.
    run(id, "edit");
    EXPECT_EQ(bench.card(id)->error_text, std::optional<std::string>("编辑器忙"));
}

TEST_F(ToastCardActionTest, AReplyForACardThatWentAwayChangesNothing) {
    // Holds the handler's reply back until the card has been dismissed. That fixes the order of
    // dismissal and reply, which would otherwise depend on thread timing.
    std::promise<void> release;
    // A shared future, because the handler captures it by copy and a plain future can only be
    // moved.
    std::shared_future<void> released = release.get_future().share();
    bench.requests->on_run = [released](const Json&) -> Expected<Json, std::string> {
        released.wait();
        return std::unexpected(std::string("late failure"));
    };
    const std::uint64_t first = text_card("c1");
    const std::uint64_t second = text_card("c2");
    run(first, "copy-only");
    // Makes sure the action is still under way when the card is dismissed; after a finished action
    // the rest of the test would show nothing.
    ASSERT_TRUE(bench.card(first)->busy);
    bench.on_overlay([&](CopyToastOverlay& o, auto&) {
        dismiss_toast_card(o, first, std::chrono::steady_clock::now());
    });
    release.set_value();
    // Waits for the tasks and not for settled(first): settled is also true once the card is gone,
    // which could be before the late reply was handled.
    ASSERT_TRUE(bench.wait_until([&] { return bench.tasks_done(); }));
    // The late failure must not land on another card either, so the error text of each card still
    // listed is checked, and the second card must still be there.
    for (const ToastCard& card : bench.view().cards)
        EXPECT_EQ(card.error_text, std::nullopt) << card.id;
    ASSERT_NE(bench.card(second), nullptr);
}

TEST_F(ToastCardActionTest, TheItemTaskFindsTheRunningScreenshotTool) {
    // Builds the job anew from the card's present state. The alive member refers to a flag and is
    // not a plain value, so the job can see the flag change after the job was made. The payload
    // must hold a clip item, since the result is dereferenced without a check.
    const auto job_for = [&](std::uint64_t id) {
        const ToastCard* card = bench.card(id);
        return CardQuickActionsJob{.presentation = bench.view().presentation,
                                   .alive = card->alive,
                                   .clip_item = *toast_clip_item(card->payload),
                                   .content = std::nullopt,
                                   .color = "#000000"};
    };
    Json image = toast_item("ImageClipItem", "i1", "");
    image["filePaths"] = Json::array({"/data/Image/i1.png"});
    const std::uint64_t id = bench.add_card(copy_payload(image));
    // No tool runs yet, so the first action for the picture is to open it. Once a tool runs, the
    // pin takes that first place.
    EXPECT_EQ(
        compute_card_quick_actions(*make_core_copy_toast_window_host(bench.t.core), job_for(id))
            .actions.front()
            .kind,
        std::string(kRowActionOpen));

    // Processes stay on the simulated desktop once added, so the order of the steps matters: no
    // tool, then this one alone, then both.
    bench.t.desktop.processes().add_process({701, "PixPin.exe"}, "/opt/tools/PixPin.exe");
    EXPECT_EQ(
        compute_card_quick_actions(*make_core_copy_toast_window_host(bench.t.core), job_for(id))
            .actions.front(),
        quick_pin("pixpin"));
    // With both tools running Snipaste is the one.
    bench.t.desktop.processes().add_process({702, "Snipaste.exe"}, "/opt/tools/Snipaste.exe");
    EXPECT_EQ(
        compute_card_quick_actions(*make_core_copy_toast_window_host(bench.t.core), job_for(id))
            .actions.front(),
        quick_pin("snipaste"));

    // Nothing is computed for a card that started leaving.
    CardQuickActionsJob gone = job_for(id);
    // The job is otherwise the same as those that gave a pin above, so the empty result can come
    // from the cleared flag alone.
    gone.alive->store(false);
    const CardQuickActions none =
        compute_card_quick_actions(*make_core_copy_toast_window_host(bench.t.core), gone);
    EXPECT_TRUE(none.actions.empty());
    EXPECT_FALSE(none.resources.has_value());
}

TEST_F(ToastCardActionTest, TheItemTaskReplacesTheQuickActionsOfACurrentCardOnly) {
    const std::uint64_t id = text_card();
    // Taken while the card is current and used again after the dismissal, as a task would that
    // started early and finished late.
    const ToastCardRef ref = bench.ref_of(id);
    CardQuickActions outcome;
    outcome.actions = {quick_pin("pixpin")};
    // The outcome is applied directly, with no task in between, so the test decides whether it
    // comes before or after the dismissal.
    bench.on_overlay([&](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& cx) {
        apply_card_quick_actions(o, ref, toast_text_color(o), outcome, cx);
    });
    EXPECT_EQ(bench.card(id)->quick_actions, outcome.actions);
    // Checks the drawn card as well as its data: the new action must have its own button.
    EXPECT_TRUE(bench.element("pin", id).has_value());

    // Once the card leaves, a late list is dropped.
    bench.on_overlay([&](CopyToastOverlay& o, auto&) {
        dismiss_toast_card(o, id, std::chrono::steady_clock::now());
    });
    outcome.actions = {quick_simulate()};
    bench.on_overlay([&](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& cx) {
        apply_card_quick_actions(o, ref, toast_text_color(o), outcome, cx);
    });
    // A dismissed card stays in the list while it leaves, so its actions can still be read. They
    // are the pin from the first outcome, not the later list.
    EXPECT_EQ(bench.card(id)->quick_actions, std::vector<RowAction>{quick_pin("pixpin")});
}

TEST_F(ToastCardActionTest, ContentPicturesOfAnOldColourOrGenerationAreDropped) {
    const std::uint64_t id = bench.add_card(copy_payload(toast_item("StepClipItem", "s1", "")));
    // Gives the card step content by hand, with no icons prepared yet, so that pictures found on
    // it later must come from one of the calls below.
    bench.card(id)->content = ItemContentModel(StepPresentation{});
    const ToastCardRef ref = bench.ref_of(id);
    ContentResources resources;
    resources.icons.emplace("fa:Light_ListOl", ContentImage{test::png_holder(8, 8), 8, 8});
    const std::string light =
        bench.on_overlay([](CopyToastOverlay& o, auto&) { return toast_text_color(o); });

    // Generation 1 is the item task's: an icon job of generation 2 was started since.
    bench.card(id)->content_job_generation = 2;
    bench.card(id)->pending_color = light;
    // Both outcomes are in the right colour and differ from the card just in their generation: the
    // item task's belongs to generation 1, as does the icon call, while the card now waits for 2.
    // Applying either would put older pictures in the place of those still being made.
    bench.on_overlay([&](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& cx) {
        CardQuickActions outcome;
        outcome.resources = resources;
        apply_card_quick_actions(o, ref, light, outcome, cx);
        // A stale generation.
        apply_card_icons(o, ref, light, 1, resources, cx);
    });
    EXPECT_TRUE(bench.card(id)->content_resources.icons.empty());
    EXPECT_EQ(bench.card(id)->prepared_color, "");

    // The theme went dark while the job ran: its light pictures are dropped.
    bench.set_dark(true);
    bench.on_overlay([&](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& cx) {
        // The reverse case: generation 2 is the awaited one, but the colour no longer matches the
        // text colour of the dark theme.
        apply_card_icons(o, ref, light, 2, resources, cx);
    });
    EXPECT_TRUE(bench.card(id)->content_resources.icons.empty());

    bench.set_dark(false);
    bench.on_overlay([&](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& cx) {
        // The very call that was refused in the dark theme. In the light one both generation and
        // colour match, so the pictures are taken over, the prepared colour is set and the pending
        // one is cleared.
        apply_card_icons(o, ref, light, 2, resources, cx);
    });
    const ToastCard* card = bench.card(id);
    EXPECT_EQ(card->content_resources, resources);
    EXPECT_EQ(card->prepared_color, light);
    EXPECT_FALSE(card->pending_color.has_value());
    // The card must also hold a lease on the pictures; the registry check after it shows that the
    // icon is retained.
    ASSERT_NE(card->content_lease, nullptr);
    EXPECT_TRUE(is_image_retained(*holder_registry(bench.app),
                                  image_key(resources.icons.begin()->second.image)));
}

TEST_F(ToastCardActionTest, AFailedPreviewIsTheCardsErrorAndALateOneIsDropped) {
    const std::uint64_t id = bench.add_card(copy_payload(toast_item("ImageClipItem", "i1", "")));
    const std::uint64_t other = bench.add_card(copy_payload(toast_item("ImageClipItem", "i2", "")));
    const ToastCardRef first = bench.ref_of(id);
    const ToastCardRef second = bench.ref_of(other);
    {
        const ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        bench.on_overlay([&](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& cx) {
            // A preview of nullopt stands for a load that failed; on a current card it becomes the
            // error text.
            apply_card_preview(o, first, std::nullopt, cx);
        });
        EXPECT_EQ(bench.card(id)->error_text, std::optional<std::string>("图片预览加载失败。"));
    }
    bench.on_overlay([&](CopyToastOverlay& o, auto&) {
        dismiss_toast_card(o, other, std::chrono::steady_clock::now());
    });
    // A valid picture this time, so it can be dropped for one reason only: its card has started to
    // leave.
    CardPreview late;
    late.image = test::png_holder(4, 4);
    late.width = 4;
    late.height = 4;
    bench.on_overlay([&](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& cx) {
        apply_card_preview(o, second, late, cx);
    });
    // Dropped without a trace: a late result sets neither the picture nor an error text.
    EXPECT_EQ(bench.card(other)->preview_image, nullptr);
    EXPECT_EQ(bench.card(other)->error_text, std::nullopt);
}

// The card's context menu in the popup: a right press takes the host's keyboard route for the
// copy toast under a new lease (the card pauses), the popup opens after the press, and a choice
// gives the route back before its action runs.
class ToastCardMenuTest : public ToastCardActionTest {
protected:
    void SetUp() override {
        // Opening the popup fails when there is no monitor to place the menu on, so one is set up
        // before the first press.
        bench.t.desktop.display().set_monitors(
            {platform::sim_monitor({0, 0, 1920, 1080}, 1.0, 40)});
        bench.t.desktop.set_cursor_position(ScreenPoint{600, 400});
        bench.t.core.services->copy_toast->state->lock()->visible = true;
    }
    // Presses 30 to the right of and 10 below the card's top left corner. The move comes first, so
    // the pointer is over the card when the button goes down. If the card is not found, the ASSERT
    // leaves this helper alone and the calling test goes on.
    void right_press(std::uint64_t id) {
        const auto root = bench.element("toast-card", id);
        ASSERT_TRUE(root.has_value());
        const uikit::Point at{root->bounds.origin.x + 30, root->bounds.origin.y + 10};
        bench.send(uikit::MouseMoveEvent{.position = at});
        bench.send(uikit::MouseDownEvent{.button = uikit::MouseButton::Right, .position = at});
        bench.send(uikit::MouseUpEvent{.button = uikit::MouseButton::Right, .position = at});
    }
    // Null both before a menu was first opened and after its window has gone from the registry, so
    // callers have to check it.
    uikit::Window* popup() {
        const ContextMenuSlot& slot = bench.view().menu_popup;
        return slot.window ? bench.app.window_registry().find(slot.window->window_id()) : nullptr;
    }
    bool shown() { return context_menu_popup_shown(bench.view().menu_popup, bench.app); }
    // The ids of the popup's entries, in order.
    std::vector<std::string> entries() {
        std::vector<std::string> ids;
        uikit::Window* window = popup();
        if (window == nullptr)
            return ids;
        // The elements are read from a drawing made now, so the list matches the menu's present
        // content.
        window->draw(bench.app);
        const std::string prefix = "context-menu-card/";
        for (const uikit::InspectedElement& e : window->inspect()) {
            // Keeps the card's direct children. The prefix is 18 characters long, so
            // "context-menu-card/paste" gives "paste", while an id with another slash after
            // position 18 belongs to something nested and is skipped. The card's own id has no
            // slash at its end and does not match the prefix.
            if (e.id.starts_with(prefix) && e.id.find('/', prefix.size()) == std::string::npos)
                ids.push_back(e.id.substr(prefix.size()));
        }
        return ids;
    }
    // Draws the popup, finds the entry by its full id and clicks its centre with a move, a press
    // and a release. It returns right after the click, so the failure at the end is reached just
    // when no element has that id.
    void choose(std::string_view id) {
        uikit::Window* window = popup();
        ASSERT_NE(window, nullptr);
        window->draw(bench.app);
        for (const uikit::InspectedElement& e : window->inspect()) {
            if (e.id == "context-menu-card/" + std::string(id)) {
                const uikit::Point at = e.bounds.center();
                window->dispatch_input(uikit::MouseMoveEvent{.position = at}, bench.app);
                window->dispatch_input(
                    uikit::MouseDownEvent{.button = uikit::MouseButton::Left, .position = at},
                    bench.app);
                window->dispatch_input(
                    uikit::MouseUpEvent{.button = uikit::MouseButton::Left, .position = at},
                    bench.app);
                return;
            }
        }
        ADD_FAILURE() << "no entry " << id;
    }
    // Returns a copy made under the state's lock; nullopt means that no surface owns the route.
    std::optional<std::string> route_owner() {
        return bench.t.core.state->lock()->input_routing.route_owner_surface;
    }
};

TEST_F(ToastCardMenuTest, AChoiceGivesTheRouteBackAndRunsItsAction) {
    const std::uint64_t id = text_card();
    right_press(id);
    // A copy, because the overlay's own lease is cleared by the choice further down while its
    // number is still compared here.
    const std::optional<ToastMenuLease> lease = bench.view().menu_lease;
    ASSERT_TRUE(lease.has_value());
    EXPECT_EQ(lease->card_id, id);
    EXPECT_EQ(route_owner(), std::optional<std::string>("copy-toast"));
    // The lease number doubles as the route's token. That ties the two together: a route taken
    // later under another number is not this menu's.
    EXPECT_EQ(bench.t.core.state->lock()->input_routing.route_owner_token, lease->lease);
    EXPECT_TRUE(bench.card(id)->paused);
    // The popup opens once the press has been handled.
    ASSERT_TRUE(bench.app.foreground().run_until_idle());
    ASSERT_TRUE(shown());
    // A press anywhere but on the menu ends the route (and so the menu).
    ASSERT_NE(popup(), nullptr);
    const WindowHandle menu_window = host_window_handle(*popup());
    EXPECT_NE(menu_window, 0U);
    EXPECT_EQ(bench.t.core.state->lock()->input_routing.route_owner_hit_window, menu_window);
    // The pointer goes to the menu: the card stays paused by the lease alone.
    bench.send(uikit::MouseMoveEvent{.position = {5, 710}});
    EXPECT_TRUE(bench.card(id)->paused);
    EXPECT_EQ(entries(), (std::vector<std::string>{"paste", "paste-enter", "copy-only", "edit",
                                                   "favorite", "simulate"}));

    // The click is delivered to the popup's window, not to the toast's, so the pointer last seen
    // by the toast is still the one at (5, 710).
    choose("copy-only");
    // Waits, because the choice is handed over after the click's dispatch and not within it.
    ASSERT_TRUE(bench.wait_until([&] { return !shown(); }));
    EXPECT_FALSE(bench.view().menu_lease.has_value());
    // By now the route has no owner. It has to be given back and not merely left to a dead menu,
    // or the keyboard would stay with a popup that is no longer shown.
    EXPECT_EQ(route_owner(), std::nullopt);
    ASSERT_EQ(bench.requests->claims.size(), 1u);
    EXPECT_FALSE(bench.requests->claims[0].needs_target);
    ASSERT_TRUE(settled(id));
    EXPECT_EQ(bench.requests->runs.at(0).dump(), R"({"action":"copy-only","id":"c1"})");
    // With the lease gone and the pointer away from the card, nothing is left to keep it paused.
    EXPECT_FALSE(bench.card(id)->paused);
}

TEST_F(ToastCardMenuTest, AMenuWhoseRouteWentRunsNothingAndClosesWithItsLease) {
    const std::uint64_t id = text_card();
    right_press(id);
    ASSERT_TRUE(bench.app.foreground().run_until_idle());
    ASSERT_TRUE(shown());
    // Moves the pointer off the card, so that the pause checked at the end depends on the lease
    // alone.
    bench.send(uikit::MouseMoveEvent{.position = {5, 710}});
    // A press elsewhere ended the route: the choice is refused.
    {
        // The lock is confined to this block and released before the choice, which has to look at
        // the route in the same state.
        auto state = bench.t.core.state->lock();
        state->input_routing.route_owner_surface.reset();
        state->input_routing.route_owner_token = 0;
    }
    choose("paste");
    ASSERT_TRUE(bench.app.foreground().run_until_idle());
    // The popup was still on the screen when the entry was clicked, so it is the check of the
    // route that stops the paste, before a target is claimed.
    EXPECT_TRUE(bench.requests->claims.empty());
    // Ending the lease (what the tick does once it sees the route gone) closes the popup.
    bench.on_overlay([](CopyToastOverlay& o, auto&) {
        release_toast_menu_lease(o, std::chrono::steady_clock::now());
    });
    EXPECT_FALSE(shown());
    EXPECT_FALSE(bench.card(id)->paused);
}

// The pointer the desktop last reported (600, 400) is not where the press was: the menu opens
// at the press, its corner on the press's place on the screen.
TEST_F(ToastCardMenuTest, TheMenuOpensWhereThePressWasNotWhereThePointerWasLastRead) {
    const std::uint64_t id = text_card();
    bench.t.desktop.set_cursor_position(ScreenPoint{600, 400});
    const auto root = bench.element("toast-card", id);
    ASSERT_TRUE(root.has_value());
    // Has to be the same offset as in right_press, since the expected corner of the menu is worked
    // out from it.
    const uikit::Point at{root->bounds.origin.x + 30, root->bounds.origin.y + 10};
    right_press(id);
    ASSERT_TRUE(bench.app.foreground().run_until_idle());
    ASSERT_TRUE(shown());
    uikit::Window* toast = bench.app.window_registry().find(bench.window.window_id());
    ASSERT_NE(toast, nullptr);
    const uikit::PhysicalBounds frame = toast->native().physical_bounds();
    const float scale = toast->scale_factor();
    // The press is in logical units within the toast's window. Scaled, rounded and added to the
    // window's physical origin it becomes a place on the screen: at scale 1.5, x = 46 in a window
    // at 1000 gives 1000 + 69 = 1069.
    const ScreenPoint pressed{frame.x + static_cast<std::int32_t>(std::lround(at.x * scale)),
                              frame.y + static_cast<std::int32_t>(std::lround(at.y * scale))};
    // Were the press to fall on the pointer's reported place, a menu opened at the wrong one of
    // the two would pass unnoticed.
    ASSERT_NE(pressed, (ScreenPoint{600, 400}));
    const uikit::PhysicalBounds menu = popup()->native().physical_bounds();
    EXPECT_EQ((ScreenPoint{menu.x, menu.y}), pressed)
        << "the menu's corner is at " << menu.x << "," << menu.y;
}

TEST_F(ToastCardMenuTest, ABusyCardOrAFileCardsMenu) {
    const std::uint64_t busy = text_card("c1");
    // Set by hand instead of by a running action. A press on a busy card takes neither a lease nor
    // the route, so there is no menu that could start a second action.
    bench.card(busy)->busy = true;
    right_press(busy);
    EXPECT_FALSE(bench.view().menu_lease.has_value());
    EXPECT_EQ(route_owner(), std::nullopt);

    Json files = toast_item("FileClipItem", "f1", "");
    files["filePaths"] = Json::array({"/home/u/a.txt"});
    files["fileCount"] = 1;
    const std::uint64_t file = bench.add_card(copy_payload(files));
    right_press(file);
    ASSERT_TRUE(bench.app.foreground().run_until_idle());
    // Checks just the two ends of the list; the quick actions of a file item come between them.
    const std::vector<std::string> ids = entries();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), "reveal-folder");
    EXPECT_EQ(ids.front(), "paste");
}

TEST_F(ToastCardActionTest, AnImageItemsCardLoadsItsStoredPicture) {
    // A stored screenshot of 1920 x 1080 inside the data root's image folder.
    const std::filesystem::path file = bench.t.images_folder() / "shot.png";
    // The image folder may not exist yet, and opening a file for writing does not create its
    // folders.
    std::filesystem::create_directories(file.parent_path());
    {
        // Binary mode keeps the PNG's bytes unchanged, and the block closes the file, so that all
        // of it is written before the card's task reads it.
        std::ofstream out(file, std::ios::binary);
        out << test::two_colour_png(1920, 1080);
    }
    ClipRecord record = test::test_clip("i1", ClipKind::ImageClipItem);
    record.image_path = file.string();
    // The payload below names the item by id and has no path, so the record must be stored before
    // the card's tasks look for the picture.
    bench.t.insert(record);

    const std::uint64_t id =
        bench.on_overlay([](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& cx) {
            return add_toast_card_with_tasks(
                o, copy_payload(Json{{"id", "i1"}, {"kind", "ImageClipItem"}, {"displayText", ""}}),
                cx);
        });
    ASSERT_TRUE(bench.wait_until([&] { return bench.card(id)->preview_image != nullptr; }));
    const ToastCard* card = bench.card(id);
    EXPECT_EQ(card->error_text, std::nullopt);
    // The picture's own size, which the card's preview line shows.
    EXPECT_EQ(card->preview_width, 1920u);
    EXPECT_EQ(card->preview_height, 1080u);
    // The picture has to be leased as well as set: the lease is what the registry check after it
    // relies on.
    ASSERT_NE(card->preview_lease, nullptr);
    EXPECT_TRUE(is_image_retained(*holder_registry(bench.app), image_key(card->preview_image)));

    // An image item whose stored file is gone shows the failure on its card.
    const ScopedProcessLanguage english(UiLanguageCode::English);
    ClipRecord missing = test::test_clip("i2", ClipKind::ImageClipItem);
    // Points into the image folder at a file that was not written, so the record is found but its
    // picture cannot be loaded.
    missing.image_path = (bench.t.images_folder() / "gone.png").string();
    bench.t.insert(missing);
    const std::uint64_t broken =
        bench.on_overlay([](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& cx) {
            return add_toast_card_with_tasks(
                o, copy_payload(Json{{"id", "i2"}, {"kind", "ImageClipItem"}, {"displayText", ""}}),
                cx);
        });
    ASSERT_TRUE(bench.wait_until([&] { return bench.card(broken)->error_text.has_value(); }));
    EXPECT_EQ(bench.card(broken)->error_text,
              std::optional<std::string>("Could not load the image preview."));
    EXPECT_EQ(bench.card(broken)->preview_image, nullptr);
}

TEST_F(ToastCardActionTest, AStepCardsIconsFollowTheThemeThroughItsTasks) {
    Json steps = toast_item("StepClipItem", "s1", "");
    steps["stepPresentation"] =
        Json{{"previewLines", Json::array({Json{{"title", "Open"}, {"icon", "fa:Light_ListOl"}}})},
             {"previewText", ""},
             {"statsLabel", ""}};
    const std::uint64_t id =
        bench.on_overlay([&](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& cx) {
            return add_toast_card_with_tasks(o, copy_payload(steps), cx);
        });
    const std::string light = bench.tokens.themes.light.text;
    const std::string dark = bench.tokens.themes.dark.text;
    // If the two colours were equal, the later wait for the dark one would be met at once by the
    // light icons and show nothing.
    ASSERT_NE(light, dark);
    // The item task prepares the step icons in the light text colour.
    ASSERT_TRUE(bench.wait_until([&] { return bench.card(id)->prepared_color == light; }));
    const ToastCard* card = bench.card(id);
    ASSERT_EQ(card->content_resources.icons.count("fa:Light_ListOl"), 1u);
    // Keeps the light picture at hand, since the card's entry under this name is replaced when the
    // theme changes and the two are compared afterwards.
    const ImageHolder light_icon = card->content_resources.icons.at("fa:Light_ListOl").image;
    ASSERT_NE(light_icon, nullptr);
    EXPECT_NE(card->content_lease, nullptr);

    // Dark: an icon job draws them again in the dark text colour and replaces the light ones.
    bench.on_overlay([&](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& cx) {
        apply_toast_appearance(o, bench.tokens, true, cx);
    });
    ASSERT_TRUE(bench.wait_until([&] { return bench.card(id)->prepared_color == dark; }));
    // Looked up again after the wait, because the tasks that ran meanwhile may have changed the
    // overlay's cards.
    card = bench.card(id);
    EXPECT_FALSE(card->pending_color.has_value());
    const ImageHolder dark_icon = card->content_resources.icons.at("fa:Light_ListOl").image;
    ASSERT_NE(dark_icon, nullptr);
    // The icon's name is the same in both themes, so a differing key is what shows that it was
    // drawn again and not kept.
    EXPECT_NE(image_key(dark_icon), image_key(light_icon));
    EXPECT_TRUE(is_image_retained(*holder_registry(bench.app), image_key(dark_icon)));
    // Lets the remaining tasks finish before the registry is asked. The local light_icon still
    // holds the old picture, so the check after this is about the lease and not about whether the
    // picture exists.
    ASSERT_TRUE(bench.wait_until([&] { return bench.tasks_done(); }));
    // The light pictures' lease went back once they were replaced.
    EXPECT_FALSE(is_image_retained(*holder_registry(bench.app), image_key(light_icon)));
}

TEST(ToastImageReference, ImageItemsByIdAndSingleImageFilesByPath) {
    // An image item is referred to by its id and the path stays empty; for a file item it is the
    // other way round. With an empty id there is nothing to look up, so there is no reference.
    EXPECT_EQ(toast_image_reference(Json{{"kind", "ImageClipItem"}, {"id", "i1"}}),
              (ToastImageReference{.path = {}, .item_id = "i1"}));
    EXPECT_EQ(toast_image_reference(Json{{"kind", "ImageClipItem"}, {"id", ""}}), std::nullopt);
    // The ending is matched without regard to case, so ".PNG" counts as an image.
    EXPECT_EQ(toast_image_reference(
                  Json{{"kind", "FileClipItem"}, {"filePaths", Json::array({"/home/u/a.PNG"})}}),
              (ToastImageReference{.path = "/home/u/a.PNG", .item_id = {}}));
    // Two files give no reference even though both are images: a card previews a file item just
    // when it holds a single one.
    EXPECT_EQ(toast_image_reference(
                  Json{{"kind", "FileClipItem"}, {"filePaths", Json::array({"/a.png", "/b.png"})}}),
              std::nullopt);
    EXPECT_EQ(toast_image_reference(
                  Json{{"kind", "FileClipItem"}, {"filePaths", Json::array({"/a.txt"})}}),
              std::nullopt);
    EXPECT_EQ(toast_image_reference(Json{{"kind", "TextClipItem"}, {"id", "t"}}), std::nullopt);
}

}  // namespace
}  // namespace qm
