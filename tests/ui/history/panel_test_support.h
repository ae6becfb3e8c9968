#pragma once
// What the offscreen tests of the filter panel and the tabs share: a list source that records
// the queries and clip configuration updates it receives, and a window whose root hosts one
// history list view beside the tabs the test asks for.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/history/history_test_support.h"
#include "ui/history/history_list_view.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm::panel_test {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::Window;

// A source of `rows` rows ("r0", "r1", ...) that records what the list asks of it. Called from
// the background executor, so everything it records is behind a mutex.
class RecordingSource final : public HistoryListSource {
public:
    RecordingSource(bool live, std::size_t rows) : live_(live), rows_(rows) {}

    bool is_live() const override { return live_; }
    Expected<HistoryPage, std::string> load_page(const HistoryQuery& query, std::string_view,
                                                 std::uint64_t skip, std::uint64_t take) override {
        std::lock_guard lock(mutex_);
        queries_.push_back(query);
        HistoryPage page = history_test::text_rows_page(rows_, skip, take, "r", "row ");
        page.has_more = page.next_skip < rows_;
        return page;
    }
    Expected<void, std::string> update_clip_config(const Json& fields) override {
        std::lock_guard lock(mutex_);
        updates_.push_back(fields);
        if (update_error_)
            return std::unexpected(*update_error_);
        return {};
    }

    std::vector<HistoryQuery> queries() const {
        std::lock_guard lock(mutex_);
        return queries_;
    }
    std::vector<Json> updates() const {
        std::lock_guard lock(mutex_);
        return updates_;
    }
    void fail_updates_with(std::string text) {
        std::lock_guard lock(mutex_);
        update_error_ = std::move(text);
    }

private:
    const bool live_;
    const std::size_t rows_;
    mutable std::mutex mutex_;
    std::vector<HistoryQuery> queries_;
    std::vector<Json> updates_;
    std::optional<std::string> update_error_;
};

// Builds elements of the list view (tabs, the filter panel) for the host to draw.
using ExtraBuilder =
    std::function<AnyElement(HistoryListView&, Window&, Context<HistoryListView>&)>;

// The window's root, as the history window will be: a bar above the list view and an overlay
// drawn after it (over the whole window).
struct PanelHost {
    Entity<HistoryListView> list;
    ExtraBuilder bar;
    ExtraBuilder overlay;

    AnyElement render(Window& window, Context<PanelHost>& cx) {
        auto build = [&](const ExtraBuilder& builder) {
            return list.update(cx.app(), [&](HistoryListView& view, Context<HistoryListView>& lcx) {
                return builder(view, window, lcx);
            });
        };
        auto root = uikit::div();
        root.id("host").relative().flex().flex_col().size_full();
        if (bar)
            root.child(build(bar));
        root.child(uikit::div()
                       .id("list-area")
                       .flex()
                       .flex_col()
                       .flex_1()
                       .min_h(uikit::px(0))
                       .child(uikit::AnyView(list)));
        if (overlay)
            root.child(build(overlay));
        return AnyElement(std::move(root));
    }
};

class PanelWindowTest : public history_test::ListWindowTest<PanelHost> {
protected:
    // Runs fn(view, window, cx) inside an update of the list view, then draws.
    template <class F>
    auto with_view(F&& fn) {
        auto result = window_.any().update(app_, [&](Window& window, App& app) {
            return list_->update(app, [&](HistoryListView& view, Context<HistoryListView>& cx) {
                return fn(view, window, cx);
            });
        });
        EXPECT_TRUE(result.has_value());
        draw();
        if constexpr (!std::is_void_v<decltype(*result)>)
            return *result;
    }
    // Opens the window with a list over `source`, loads its first page and draws.
    void open(std::shared_ptr<RecordingSource> source, ExtraBuilder bar, ExtraBuilder overlay,
              std::function<void(HistoryListConfig&)> adjust = {}) {
        source_ = std::move(source);
        HistoryListConfig config;
        config.source = source_;
        config.tokens = tokens_;
        config.category_tabs = {{"all", "All", "all", std::nullopt, "list"},
                                {"text", "Text", "text", std::nullopt, "text"}};
        if (adjust)
            adjust(config);
        uikit::WindowOptions options;
        options.centered_size = {480, 520};
        options.show = false;
        options.focus = false;
        auto opened =
            app_.open_window<PanelHost>(options, [config, bar, overlay](Window&, App& app) mutable {
                auto list = app.make<HistoryListView>(
                    [&](Context<HistoryListView>& cx) { return HistoryListView(config, cx); });
                return app.make<PanelHost>([&](Context<PanelHost>&) {
                    return PanelHost{list, bar, overlay};
                });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        list_ = window_.root_view(app_).value().read(app_).list;
        with_view([](HistoryListView& view, Window& window, Context<HistoryListView>& cx) {
            view.reload_history_list(window, cx);
        });
        wait_for_queries(1);
        settle();
    }

    const HistoryListView& view() { return app_.read(*list_); }
    // Whether the list view holds the window's focus.
    bool list_focused() {
        return window_.any()
            .update(app_,
                    [&](Window& window, App&) { return view().focus_handle.is_focused(window); })
            .value_or(false);
    }

    // Lets the pending reloads (70 ms collapse, background load) and tasks finish.
    void settle() {
        app_.foreground().run_until_idle(std::chrono::seconds(5));
        draw();
    }
    void wait_for_queries(std::size_t count) {
        EXPECT_TRUE(app_.foreground().run_until([&] { return source_->queries().size() >= count; },
                                                std::chrono::seconds(5)))
            << "the source got " << source_->queries().size() << " queries, not " << count;
    }

    // Clicks the middle of the element `id`; fails the test when it is not drawn.
    void click(std::string_view id) {
        auto found = element(id);
        ASSERT_TRUE(found.has_value()) << "no element " << id;
        press_at(found->bounds.center());
    }
    bool press_key(std::string_view keystroke) {
        auto parsed = uikit::parse_keystroke(keystroke);
        EXPECT_TRUE(parsed.has_value()) << keystroke;
        return send(uikit::KeyDownEvent{*parsed, false});
    }
    // Types text as key presses that carry it, one character each.
    void type(std::string_view text) {
        for (char c : text) {
            send(uikit::KeyDownEvent{uikit::Keystroke{{}, std::string(1, c), std::string(1, c)},
                                     false});
        }
    }

    std::shared_ptr<RecordingSource> source_;
    std::optional<Entity<HistoryListView>> list_;
};

}  // namespace qm::panel_test
