#pragma once
// What the row tests share: rows of each kind, and an offscreen window that draws a list of
// history rows from a context the test sets up (theme, appearance, selection, handlers, the
// content cache with the resources the test stores).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/json.h"
#include "core/util/time.h"
#include "tests/ui/content/body_test_support.h"
#include "ui/content/content_model.h"
#include "ui/content/image_holders.h"
#include "ui/content/row_content_cache.h"
#include "ui/history/history_row.h"
#include "ui/lists/effective_theme.h"
#include "ui/lists/list_appearance.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm::row_test {

// The clock of every row test: rows are created minutes before it.
inline Instant test_now() {
    return from_unix_millis(1'780'000'000'000);
}

// A row of `kind` with `text` as its display text, preview text and title, made `minutes_ago`
// before test_now() by "notepad".
inline HistoryRow make_row(std::string id, std::string kind, std::string text,
                           std::int64_t minutes_ago = 3) {
    HistoryRow row;
    row.item.id = std::move(id);
    row.item.kind = std::move(kind);
    row.item.title = text;
    row.item.display_text = text;
    row.item.summary = text;
    row.item.source_process_name = "notepad";
    row.item.create_time = from_unix_millis(unix_millis(test_now()) - minutes_ago * 60'000);
    row.preview_text = std::move(text);
    return row;
}

inline Json json(std::string_view text) {
    return Json::parse(text);
}

// An offscreen window that draws rows_ as the history list draws them, `width_` wide.
class RowWindowTest : public content_test::BodyWindowTest {
protected:
    void SetUp() override {
        BodyWindowTest::SetUp();
        fresh_cache();
        set_dark(false);
    }

    // An empty content cache bound to the rows' owner.
    void fresh_cache() {
        cache_ = std::make_unique<RowContentCache>(holder_registry(app_));
        reset_content_cache_owner(*cache_, kOwner);
    }

    void set_dark(bool dark) { theme_ = resolve_effective_theme(tokens_, ThemeInputs{dark}); }
    void set_slot(ListAppearanceSlot slot, bool relaxed = false) {
        appearance_.slot = slot;
        appearance_.relaxed = relaxed;
    }

    HistoryRowContext context() const {
        HistoryRowContext context;
        context.theme = &theme_;
        context.appearance = appearance_;
        context.row_appearance = resolve_row_appearance(appearance_);
        context.selection = &selection_;
        context.rows = rows_;
        context.execute_mode = execute_mode_;
        context.live_host = live_host_;
        context.window_width = width_;
        context.scale = scale_;
        context.now = test_now();
        context.content_cache = cache_.get();
        context.content_owner = kOwner;
        context.process_icons = &icons_;
        context.handlers = &handlers_;
        context.list_generation = list_generation_;
        return context;
    }

    // The list: the rows in a column inset by the layout's contentPaddingX.
    uikit::AnyElement list_element() const {
        const HistoryRowContext row_context = context();
        uikit::Div list = uikit::div();
        list.id("list")
            .flex()
            .flex_col()
            .w(uikit::px(width_))
            .px_(uikit::px(tokens_.layout.content_padding_x))
            .pt(uikit::px(8))
            .bg(theme_color_hsla(theme_.palette().background))
            .text_size(tokens_.typography.font_size);
        if (on_list_right_press_)
            list.on_mouse_down(
                uikit::MouseButton::Right,
                [press = on_list_right_press_](const uikit::MouseDownEvent&, uikit::Window&,
                                               uikit::App&) { press(); });
        for (std::size_t i = 0; i < rows_.size(); ++i)
            list.child(render_history_row(rows_[i], i, row_context));
        return uikit::AnyElement(std::move(list));
    }

    void show_rows(float height = 600) {
        open_view([this](uikit::Window&, uikit::App&) { return list_element(); }, {width_, height});
        draw_window();
    }

    // Stores `resources` in the cache as the list's build of the row would.
    void store_resources(const HistoryRow& row, ContentResources resources) {
        const std::uint8_t flag = resolve_row_appearance(appearance_).minimal ? 1 : 0;
        const ItemContentModel model = build_item_content_model(row.item, flag, row.preview_text,
                                                                row.item.highlight_hit_ranges);
        const auto job = request_row_content_build(*cache_, kOwner, row.item.id, model, flag,
                                                   row_content_appearance_key(theme_));
        ASSERT_TRUE(job.has_value()) << row.item.id;
        ASSERT_TRUE(store_built_row_content(*cache_, *job, std::move(resources), true));
    }

    static constexpr std::uint64_t kOwner = 7;
    EffectiveTheme theme_;
    ListAppearance appearance_;
    std::vector<HistoryRow> rows_;
    HistorySelectionState selection_;
    HistoryRowHandlers handlers_;
    ProcessIconMap icons_;
    std::unique_ptr<RowContentCache> cache_;
    float width_ = 420;
    float scale_ = 1;
    std::int32_t execute_mode_ = 1;
    bool live_host_ = true;
    std::uint64_t list_generation_ = 1;
    // A right-button press that reached the list element (outside every row).
    std::function<void()> on_list_right_press_;
};

}  // namespace qm::row_test
