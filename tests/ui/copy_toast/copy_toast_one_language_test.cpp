// The copy toast and the sequential-paste preview speak one language at a time: a card of every
// item kind and a notice, each card's context menu, and the results of its actions on the host the
// program ships (a paste without a target, a quick action the card does not have, an item that is
// gone), in English and in Chinese, reading every text the cards and the menu lay out; and cards
// shown in one language redrawn after a switch to the other. The sequential-paste preview opened
// through its opener over the same host: its rows, its empty state and a stale session, with a live
// switch.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/commands/service/host_toast.h"
#include "core/host/host_core.h"
#include "core/surface/service/copy_toast/copy_toast_host.h"
#include "tests/support/one_language.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/copy_toast/toast_card_bench.h"
#include "ui/app/window_hosts/core_history_host.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/copy_toast/copy_toast_actions.h"
#include "ui/copy_toast/copy_toast_card.h"
#include "ui/sequential_paste_preview/sequential_paste_panel.h"
#include "uikit/div.h"

namespace qm {
namespace {

using test::copy_payload;
using test::toast_item;

// The test's own texts: the clips' texts and the source program's name.
const std::vector<std::string> kToastContent = {"mousepad", "copied words", "shown notice", "a.txt",
                                                "Quillmarsh"};

struct ToastKindCase {
    ClipKind kind;
    const char* name;
};
const std::vector<ToastKindCase> kToastKinds = {
    {ClipKind::TextClipItem, "TextClipItem"},     {ClipKind::HtmlClipItem, "HtmlClipItem"},
    {ClipKind::ImageClipItem, "ImageClipItem"},   {ClipKind::FileClipItem, "FileClipItem"},
    {ClipKind::LinkClipItem, "LinkClipItem"},     {ClipKind::StepClipItem, "StepClipItem"},
    {ClipKind::QQRichTextItem, "QQRichTextItem"},
};

class OneLanguageCopyToast : public ::testing::TestWithParam<UiLanguageCode> {
protected:
    void SetUp() override {
        // The host side the program ships, presenting the bench's window.
        auto toast = std::make_shared<HostCopyToast>();
        test::replace_service(bench.t.core, &HostServices::copy_toast_requests,
                              std::shared_ptr<const CopyToastRequests>(toast));
        bench.t.desktop.display().set_monitors(
            {platform::sim_monitor({0, 0, 1920, 1080}, 1.0, 40)});
        bench.t.desktop.set_cursor_position(ScreenPoint{600, 400});
        bench.t.desktop.add_window({.handle = bench.toast_window,
                                    .rect = {0, 0, 476, 720},
                                    .process_id = platform::SimDesktop::kOwnProcessId});
        bench.t.core.services->copy_toast->state->lock()->visible = true;
        bench.on_overlay([&](CopyToastOverlay& o, auto&) {
            ASSERT_EQ(toast->register_copy_toast_presentation(bench.t.core, bench.toast_window,
                                                              o.presentation),
                      std::nullopt);
            o.host = make_core_copy_toast_window_host(bench.t.core);
        });
        for (const ToastKindCase& k : kToastKinds) {
            ClipRecord record = test::test_clip(std::string("id-") + k.name, k.kind);
            record.body_text = "copied words";
            if (k.kind == ClipKind::FileClipItem)
                record.file_paths = {"/nowhere/a.txt"};
            bench.t.insert(record);
        }
    }

    std::uint64_t card_of(const ToastKindCase& k) {
        return bench.add_card(
            copy_payload(toast_item(k.name, std::string("id-") + k.name, "copied words")));
    }
    void run(std::uint64_t id, std::string_view action) {
        (void)bench.window.update(
            bench.app, [&](test::ToastCardBenchView&, uikit::Window& w, auto&) {
                (void)bench.overlay->update(
                    bench.app, [&](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& cx) {
                        run_toast_card_action(o, id, action, w, cx);
                    });
            });
        ASSERT_TRUE(bench.wait_until([&] {
            const ToastCard* card = bench.card(id);
            return card == nullptr || !card->busy;
        }));
        ASSERT_TRUE(bench.wait_until([&] { return bench.tasks_done(); }));
        (void)bench.app.foreground().run_until_idle();
        bench.draw();
    }
    void clear_cards() {
        bench.on_overlay([](CopyToastOverlay& o, auto&) { o.cards.clear(); });
    }
    // Opens the card's context menu with a right press, draws it, and closes it.
    void open_menu(std::uint64_t id) {
        const auto root = bench.element("toast-card", id);
        ASSERT_TRUE(root.has_value());
        const uikit::Point at{root->bounds.origin.x + 30, root->bounds.origin.y + 10};
        bench.send(uikit::MouseMoveEvent{.position = at});
        bench.send(uikit::MouseDownEvent{.button = uikit::MouseButton::Right, .position = at});
        bench.send(uikit::MouseUpEvent{.button = uikit::MouseButton::Right, .position = at});
        ASSERT_TRUE(bench.app.foreground().run_until_idle());
        const ContextMenuSlot& slot = bench.view().menu_popup;
        ASSERT_TRUE(slot.window.has_value());
        uikit::Window* popup = bench.app.window_registry().find(slot.window->window_id());
        ASSERT_NE(popup, nullptr);
        popup->draw(bench.app);
    }
    void close_menu() {
        bench.on_overlay([](CopyToastOverlay& o, auto&) {
            release_toast_menu_lease(o, std::chrono::steady_clock::now());
        });
        (void)bench.app.foreground().run_until_idle();
    }

    test::ScopedProcessLanguage language{GetParam()};
    test::ToastCardBench bench;
    test::DrawnTexts drawn;
};

TEST_P(OneLanguageCopyToast, EveryCardMenuAndActionResult) {
    {
        for (const ToastKindCase& k : kToastKinds) {
            const std::uint64_t id = card_of(k);
            ASSERT_TRUE(bench.wait_until([&] { return bench.tasks_done(); }));
            bench.draw();
            drawn.expect_one_language(std::string("copy toast: ") + k.name + " card",
                                      kToastContent);
            open_menu(id);
            drawn.expect_one_language(std::string("copy toast: ") + k.name + " card's menu",
                                      kToastContent);
            close_menu();
            (void)drawn.take();
            clear_cards();
        }
        // A notice without an item, with the toast's own title.
        emit_toast_event(bench.t.core, "shown notice", "info", std::nullopt, std::nullopt,
                         "bottom-center", std::nullopt);
        const Json shown = bench.t.core.services->copy_toast->state->lock()->current;
        bench.add_card(shown);
        bench.draw();
        drawn.expect_one_language("copy toast: notice", kToastContent);
        clear_cards();

        // The actions' results on the host: a paste with no window to paste into, a quick
        // action the card does not have, the editor and a copy of an item that is gone.
        const std::uint64_t text = card_of(kToastKinds[0]);
        ASSERT_TRUE(bench.wait_until([&] { return bench.tasks_done(); }));
        run(text, "paste");
        drawn.expect_one_language("copy toast: a paste without a target", kToastContent);
        bench.card(text)->quick_actions.clear();
        run(text, "open");
        drawn.expect_one_language("copy toast: a quick action it does not have", kToastContent);
        clear_cards();
        const std::uint64_t gone =
            bench.add_card(copy_payload(toast_item("TextClipItem", "gone-item", "copied words")));
        run(gone, "copy-only");
        drawn.expect_one_language("copy toast: a copy of a gone item", kToastContent);
        run(gone, "favorite");
        drawn.expect_one_language("copy toast: a favorite of a gone item", kToastContent);
        run(gone, "edit");
        drawn.expect_one_language("copy toast: the editor of a gone item", kToastContent);
        clear_cards();
    }
}

TEST_P(OneLanguageCopyToast, ShownCardsFollowASwitchOfTheLanguage) {
    {
        const UiLanguageCode from = GetParam();
        const UiLanguageCode to =
            from == UiLanguageCode::English ? UiLanguageCode::Chinese : UiLanguageCode::English;
        for (const ToastKindCase& k : kToastKinds)
            (void)card_of(k);
        ASSERT_TRUE(bench.wait_until([&] { return bench.tasks_done(); }));
        bench.draw();
        drawn.expect_one_language("copy toast before the switch", kToastContent);
        store_process_ui_language(to, nullptr);
        bench.on_overlay(
            [](CopyToastOverlay&, uikit::Context<CopyToastOverlay>& cx) { cx.notify(); });
        bench.draw();
        drawn.expect_one_language("copy toast after the switch", kToastContent);
        clear_cards();
    }
}

// ----- The sequential-paste preview

constexpr WindowHandle kSequentialPasteOwnerWindow = 0x100;
constexpr std::uint64_t kSequentialPasteOwnerLease = 7;

// The window's side, as the history window holds the preview: it draws it over its list.
struct SequentialPastePanelHolder {
    std::shared_ptr<SequentialPastePreviewPanel> panel;

    uikit::AnyElement render(uikit::Window&, uikit::Context<SequentialPastePanelHolder>&) {
        uikit::Div root = uikit::div();
        root.id("fifo-holder").size_full().relative();
        if (panel)
            root.child(panel->render_sequential_paste_preview());
        return uikit::AnyElement(std::move(root));
    }
};

// The preview opened through its opener over the host the program ships, its rows from the
// host's own preview of the store, in the UI language of the test's parameter.
class OneLanguageSequentialPaste : public ::testing::TestWithParam<UiLanguageCode> {
protected:
    void SetUp() override {
        auto state = host.core.state->lock();
        state->history_window = kSequentialPasteOwnerWindow;
        state->history_window_active = true;
        state->history_surface_live = true;
        InputRoutingState& r = state->input_routing;
        r.history_window_visible = true;
        r.route_owner_surface = "clipboard";
        r.route_owner_token = kSequentialPasteOwnerLease;
        r.route_owner_window = kSequentialPasteOwnerWindow;
    }
    void add(const std::string& id, std::int64_t age) {
        ClipRecord record = test::test_clip(id, ClipKind::TextClipItem);
        record.body_text = "queued words";
        record.create_time = Instant{1714550950 + age, 0};
        record.update_time = record.create_time;
        host.insert(record);
    }
    static Json request_for(std::vector<std::string> ids, std::uint64_t lease = kSequentialPasteOwnerLease) {
        Json request = Json::object();
        request["ids"] = Json(ids);
        request["endId"] = ids.front();
        request["nativeMenuLease"] = lease;
        request["visibleIds"] = Json(ids);
        request["x"] = 20;
        request["y"] = 60;
        return request;
    }
    // Opens the preview in a window of its own; false when the opener refused it.
    bool open(Json request) {
        uikit::WindowOptions options;
        options.centered_size = {360, 560};
        options.show = false;
        options.focus = false;
        auto opened = app.open_window<SequentialPastePanelHolder>(options, [](uikit::Window&, uikit::App& a) {
            return a.make<SequentialPastePanelHolder>(
                [](uikit::Context<SequentialPastePanelHolder>&) { return SequentialPastePanelHolder{}; });
        });
        EXPECT_TRUE(opened.has_value());
        window = *opened;
        auto opener = sequential_paste_panel_opener(core_sequential_paste_panel_host(host.core));
        bool shown = false;
        (void)window.update(app, [&](SequentialPastePanelHolder& holder, uikit::Window& w,
                                     uikit::Context<SequentialPastePanelHolder>& cx) {
            auto panel = opener->open_sequential_paste_preview(
                SequentialPastePreviewRequest{.params = std::move(request),
                                   .tokens = tokens,
                                   .on_end = [](SequentialPastePreviewEnd, const Json&, uikit::App&) {}},
                w, cx.app());
            if (panel) {
                holder.panel = *panel;
                shown = true;
            } else {
                refusal = panel.error();
            }
            cx.notify();
        });
        return shown;
    }
    void draw() {
        (void)app.foreground().run_until_idle();
        (void)window.any().update(app, [&](uikit::Window& w, uikit::App& a) {
            w.refresh();
            w.draw(a);
        });
    }

    test::ScopedProcessLanguage language{GetParam()};
    test::ClipItemTestHost host;
    uikit::App app;
    DesignTokens tokens = load_design_tokens(assets::design_tokens_document()).value();
    uikit::WindowHandle<SequentialPastePanelHolder> window;
    std::string refusal;
    test::DrawnTexts drawn;
};

const std::vector<std::string> kSequentialPasteContent = {"queued words"};

TEST_P(OneLanguageSequentialPaste, ThePreviewItsRowsAndItsRefusals) {
    add("a", 0);
    add("b", 1);
    add("c", 2);
    ASSERT_TRUE(open(request_for({"c", "b", "a"})));
    draw();
    drawn.expect_one_language("sequential paste: the rows", kSequentialPasteContent);

    // The language switches while the preview is open.
    const UiLanguageCode other =
        GetParam() == UiLanguageCode::English ? UiLanguageCode::Chinese : UiLanguageCode::English;
    {
        const test::ScopedProcessLanguage switched(other);
        store_process_ui_language(other, nullptr);
        draw();
        drawn.expect_one_language("sequential paste after a switch of the language", kSequentialPasteContent);
    }
    store_process_ui_language(GetParam(), nullptr);

    // Nothing that can be pasted in sequence: the empty state.
    (void)window.any().update(app, [](uikit::Window& w, uikit::App&) { w.remove_window(); });
    ASSERT_TRUE(open(request_for({"gone"})));
    draw();
    drawn.expect_one_language("sequential paste: nothing to paste", kSequentialPasteContent);

    // A lease that is not the menu's: the opener refuses with the stale session's text.
    (void)window.any().update(app, [](uikit::Window& w, uikit::App&) { w.remove_window(); });
    if (!open(request_for({"c", "b", "a"}, 99))) {
        const std::vector<std::string> texts{refusal};
        const UiLanguageCode in =
            process_ui_is_chinese() ? UiLanguageCode::Chinese : UiLanguageCode::English;
        for (const std::string& found : test::texts_outside_language(texts, in, kSequentialPasteContent))
            ADD_FAILURE() << "sequential paste: a stale session's refusal shows " << found;
    } else {
        draw();
        drawn.expect_one_language("sequential paste: a stale session", kSequentialPasteContent);
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, OneLanguageSequentialPaste,
                         ::testing::Values(UiLanguageCode::English, UiLanguageCode::Chinese),
                         [](const ::testing::TestParamInfo<UiLanguageCode>& param) {
                             return param.param == UiLanguageCode::English ? "English" : "Chinese";
                         });

INSTANTIATE_TEST_SUITE_P(BothLanguages, OneLanguageCopyToast,
                         ::testing::Values(UiLanguageCode::English, UiLanguageCode::Chinese),
                         [](const ::testing::TestParamInfo<UiLanguageCode>& param) {
                             return param.param == UiLanguageCode::English ? "English" : "Chinese";
                         });

}  // namespace
}  // namespace qm
