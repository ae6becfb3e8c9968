#pragma once
// A copy-toast overlay over a host on the simulated desktop, with a window (never shown) whose
// root view draws the overlay's cards one under the other with render_toast_card: the card view
// as the toast draws it, without the stack's own layout. The host's copy-toast service is a
// recording double: each claim, run and message is kept and answered as the test says.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/commands/copy_toast_requests.h"
#include "core/surface/service/copy_toast/copy_toast_actions.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/large_png.h"
#include "tests/support/test_root.h"
#include "ui/app/copy_toast/core_copy_toast_window_host.h"
#include "ui/content/image_holders.h"
#include "ui/copy_toast/copy_toast_actions.h"
#include "ui/copy_toast/copy_toast_card.h"
#include "ui/copy_toast/copy_toast_overlay.h"
#include "ui/native/native_host.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/executor.h"
#include "uikit/window.h"

namespace qm::test {

// The host's copy-toast side as the test programs it; every call is recorded.
class RecordingCopyToastRequests final : public CopyToastRequests {
public:
    struct Claim {
        std::uint64_t window = 0;
        bool needs_target = false;
    };

    Json handle_copy_toast_request(const HostCore&, const Json& request) const override {
        const std::lock_guard guard(mutex_);
        messages.push_back(request);
        return message_reply;
    }
    std::optional<std::string> register_copy_toast_presentation(
        const HostCore&, std::uint64_t, const CopyToastFlag&) const override {
        return std::nullopt;
    }
    void store_copy_toast_deadline(const HostCore&, std::uint64_t, bool,
                                   std::uint64_t) const override {}
    Expected<std::shared_ptr<const CopyToastActionContext>, std::string> begin_copy_toast_action(
        const HostCore&, std::uint64_t window, const CopyToastFlag&,
        bool needs_target) const override {
        const std::lock_guard guard(mutex_);
        claims.push_back({window, needs_target});
        if (claim_refusal)
            return std::unexpected(*claim_refusal);
        return std::make_shared<const CopyToastActionContext>();
    }
    Expected<Json, std::string> run_toast_action_task(
        const HostCore&, const Json& request,
        const std::shared_ptr<const CopyToastActionContext>&) const override {
        std::function<Expected<Json, std::string>(const Json&)> answer;
        {
            const std::lock_guard guard(mutex_);
            runs.push_back(request);
            answer = on_run;
        }
        if (answer)
            return answer(request);
        return Json{{"ok", true}, {"consumed", false}};
    }

    std::size_t run_count() const {
        const std::lock_guard guard(mutex_);
        return runs.size();
    }

    mutable std::mutex mutex_;
    mutable std::vector<Json> messages;
    mutable std::vector<Claim> claims;
    mutable std::vector<Json> runs;
    Json message_reply = Json{{"ok", true}, {"route", "/quick-edit?id=x"}};
    std::optional<std::string> claim_refusal;
    std::function<Expected<Json, std::string>(const Json&)> on_run;
};

// The view that draws the overlay's cards.
struct ToastCardBenchView {
    uikit::Entity<CopyToastOverlay> overlay;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<ToastCardBenchView>& cx) {
        uikit::Div column = uikit::div();
        column.id("bench").size_full().flex().flex_col().gap(uikit::px(8)).p(uikit::px(12));
        std::vector<uikit::AnyElement> cards;
        (void)overlay.update(cx.app(),
                             [&](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& ocx) {
                                 column.bg(theme_color_rgba(toast_palette(o).background));
                                 for (const ToastCard& card : o.cards)
                                     cards.push_back(render_toast_card(window, o, card, ocx));
                             });
        column.children(std::move(cards));
        return column;
    }
};

struct ToastCardBench {
    ToastCardBench() {
        requests = std::make_shared<RecordingCopyToastRequests>();
        replace_service(t.core, &HostServices::copy_toast_requests,
                        std::shared_ptr<const CopyToastRequests>(requests));
        tokens = load_design_tokens(assets::design_tokens_document()).value();
        // The cards' fades step through the test's own time.
        app.set_clock([this] { return motion_now; });
        overlay = app.make<CopyToastOverlay>([&](uikit::Context<CopyToastOverlay>&) {
            return CopyToastOverlay(t.core.services->copy_toast,
                                    make_core_copy_toast_window_host(t.core), tokens, false, 1,
                                    holder_registry(app));
        });
        uikit::WindowOptions options;
        options.bounds = uikit::Bounds{{0, 0}, {476, 720}};
        options.show = false;
        options.focus = false;
        options.titlebar = false;
        auto opened =
            app.open_window<ToastCardBenchView>(options, [this](uikit::Window&, uikit::App& owner) {
                return owner.make<ToastCardBenchView>([&](uikit::Context<ToastCardBenchView>&) {
                    return ToastCardBenchView{*overlay};
                });
            });
        EXPECT_TRUE(opened.has_value());
        window = *opened;
        // The bench window stands in for the toast window: its native handle is the one the
        // overlay registers (the owner of the cards' menu popup).
        toast_window = host_window_handle(*app.window_registry().find(window.window_id()));
        overlay->update(app, [&](CopyToastOverlay& o, auto&) { o.window_handle = toast_window; });
    }

    // Runs fn(overlay, cx) in an update of the overlay.
    template <class F>
    auto on_overlay(F&& fn) {
        return overlay->update(app, [&](CopyToastOverlay& o, uikit::Context<CopyToastOverlay>& cx) {
            return fn(o, cx);
        });
    }
    const CopyToastOverlay& view() { return overlay->read(app); }

    // Adds a card for the payload as the toast does (newest first), without its tasks.
    std::uint64_t add_card(Json payload) {
        return on_overlay([&](CopyToastOverlay& o, auto&) {
            return add_toast_card(o, std::move(payload), ToastClock::now());
        });
    }
    ToastCard* card(std::uint64_t id) {
        ToastCard* found = nullptr;
        on_overlay([&](CopyToastOverlay& o, auto&) {
            for (ToastCard& c : o.cards)
                if (c.id == id)
                    found = &c;
        });
        return found;
    }
    // What a task of the card captures now.
    ToastCardRef ref_of(std::uint64_t id) {
        return on_overlay([&](CopyToastOverlay& o, auto&) {
            for (const ToastCard& c : o.cards)
                if (c.id == id)
                    return capture_toast_card(o, c);
            ADD_FAILURE() << "no card " << id;
            return ToastCardRef{};
        });
    }
    void set_dark(bool dark) {
        on_overlay([&](CopyToastOverlay& o, auto&) { o.dark = dark; });
    }

    void draw() {
        (void)window.update(app,
                            [&](ToastCardBenchView&, uikit::Window& w, auto&) { w.draw(app); });
    }
    std::vector<uikit::InspectedElement> inspect() {
        draw();
        return *window.update(
            app, [&](ToastCardBenchView&, uikit::Window& w, auto&) { return w.inspect(); });
    }
    // The element whose id ends in `name.index` (its last id).
    std::optional<uikit::InspectedElement> element(std::string_view name, std::uint64_t index) {
        const std::string suffix = std::string(name) + "." + std::to_string(index);
        for (const uikit::InspectedElement& e : inspect()) {
            if (e.id == suffix || e.id.ends_with("/" + suffix))
                return e;
        }
        return std::nullopt;
    }
    // Every text drawn inside the element and its descendants.
    std::vector<std::string> texts_under(std::string_view name, std::uint64_t index) {
        const std::string part = std::string(name) + "." + std::to_string(index);
        std::vector<std::string> texts;
        for (const uikit::InspectedElement& e : inspect()) {
            if ((e.id == part || e.id.find(part) != std::string::npos) && e.text)
                texts.push_back(*e.text);
        }
        return texts;
    }
    void send(const uikit::InputEvent& event) {
        (void)window.update(app, [&](ToastCardBenchView&, uikit::Window& w, auto&) {
            w.dispatch_input(event, app);
        });
        draw();
    }
    void click_at(uikit::Point at, std::size_t count = 1) {
        send(uikit::MouseMoveEvent{.position = at});
        send(uikit::MouseDownEvent{
            .button = uikit::MouseButton::Left, .position = at, .click_count = count});
        send(uikit::MouseUpEvent{
            .button = uikit::MouseButton::Left, .position = at, .click_count = count});
    }
    void click(std::string_view name, std::uint64_t index, std::size_t count = 1) {
        const auto found = element(name, index);
        ASSERT_TRUE(found.has_value()) << name << "." << index;
        const uikit::Bounds b = found->bounds;
        click_at({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, count);
    }
    // Every background task of the overlay has finished (its outcome applied or dropped).
    bool tasks_done() {
        const CopyToastOverlay& o = view();
        for (const auto& [serial, task] : o.tasks)
            if (!task.is_done())
                return false;
        return true;
    }
    bool wait_until(const std::function<bool()>& condition) {
        return app.foreground().run_until(condition, std::chrono::seconds(10));
    }
    // Moves the motion clock on and draws the frame of that moment.
    void advance_motion(std::chrono::milliseconds step) {
        motion_now += step;
        draw();
    }
    // The colour drawn at a point of the window now.
    uikit::Rgba colour_at(float x, float y) {
        const uikit::RgbaImage image = *window.update(
            app, [&](ToastCardBenchView&, uikit::Window& w, auto&) { return w.render_to_image(); });
        return image.color_at(static_cast<int>(x), static_cast<int>(y));
    }
    // A picture of the cards once their fades have ended.
    std::filesystem::path save_picture(const std::string& name) {
        const std::filesystem::path folder =
            std::filesystem::path(test_root()) / "copy-toast-cards";
        std::filesystem::create_directories(folder);
        draw();
        advance_motion(std::chrono::seconds(1));
        const uikit::RgbaImage image = *window.update(
            app, [&](ToastCardBenchView&, uikit::Window& w, auto&) { return w.render_to_image(); });
        const std::filesystem::path file = folder / (name + ".png");
        EXPECT_TRUE(image.save_png(file.string()).has_value()) << file;
        return file;
    }

    ClipItemTestHost t;
    uikit::Instant motion_now = std::chrono::steady_clock::now();
    uikit::App app;
    std::shared_ptr<RecordingCopyToastRequests> requests;
    DesignTokens tokens;
    std::optional<uikit::Entity<CopyToastOverlay>> overlay;
    uikit::WindowHandle<ToastCardBenchView> window;
    WindowHandle toast_window = 0;
};

// A picture holder over a real PNG of that size.
inline ImageHolder png_holder(std::uint32_t width, std::uint32_t height) {
    const std::string png = two_colour_png(width, height);
    return make_image_holder(
        uikit::Image(std::vector<std::uint8_t>(png.begin(), png.end()), uikit::ImageFormat::Png));
}

// A "clipItem" row of the kind with an id and a display text.
inline Json toast_item(std::string_view kind, std::string_view id, std::string_view text) {
    return Json{
        {"id", id}, {"kind", kind}, {"displayText", text}, {"sourceProcessName", "mousepad"}};
}

// The payload of the copy notification for the item.
inline Json copy_payload(Json item) {
    return Json{{"kind", "success"},
                {"placement", "bottom-center"},
                {"durationMs", 3200},
                {"clipItem", std::move(item)}};
}

}  // namespace qm::test
