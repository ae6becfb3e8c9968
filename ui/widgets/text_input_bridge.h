#pragma once
// The input-method handler of a text field view: what the window's input method calls while the
// field is focused and painted, turned into updates of the field's entity. The four common
// operations read the view's TextEditState (text_edit.h); the edits and the two layout queries
// go to the view's own methods, so each field adds its steps (counting, announcing, dropping its
// layout) around the shared core.
//
// A view V offers:
//   const TextEditState& edit_state() const;
//   void ime_replace(std::optional<Utf16Range>, std::string_view, Window&, Context<V>&);
//   void ime_replace_and_mark(std::optional<Utf16Range>, std::string_view,
//                             std::optional<Utf16Range>, Window&, Context<V>&);
//   void ime_commit_marked(Window&, Context<V>&);
//   std::optional<uikit::Bounds> ime_bounds_for_range(Utf16Range, uikit::Bounds, Window&,
//                                                     Context<V>&);
//   std::optional<std::size_t> ime_index_at_point(uikit::Point, Window&, Context<V>&);
// The handler holds the view weakly: once the view is released it answers none and does
// nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/widgets/text_edit.h"
#include "uikit/app.h"
#include "uikit/input_handler.h"
#include "uikit/window.h"

namespace qm::widgets {

template <class V>
class TextInputBridge final : public uikit::InputHandler {
public:
    explicit TextInputBridge(uikit::WeakEntity<V> view) : view_(std::move(view)) {}

    std::optional<std::string> text_for_range(Utf16Range range,
                                              std::optional<Utf16Range>& adjusted_range,
                                              uikit::Window&, uikit::App& app) override {
        const auto view = view_.upgrade();
        if (!view) {
            return std::nullopt;
        }
        Utf16Range adjusted;
        std::string text = text_for_utf16_range(app.read(*view).edit_state(), range, adjusted);
        adjusted_range = adjusted;
        return text;
    }
    std::optional<Utf16Selection> selected_text_range(uikit::Window&, uikit::App& app) override {
        const auto view = view_.upgrade();
        if (!view) {
            return std::nullopt;
        }
        return selected_utf16_range(app.read(*view).edit_state());
    }
    std::optional<Utf16Range> marked_text_range(uikit::Window&, uikit::App& app) override {
        const auto view = view_.upgrade();
        if (!view) {
            return std::nullopt;
        }
        return marked_utf16_range(app.read(*view).edit_state());
    }
    void unmark_text(uikit::Window& window, uikit::App& app) override {
        (void)view_.update(app,
                           [&](V& v, uikit::Context<V>& cx) { v.ime_commit_marked(window, cx); });
    }
    void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                               uikit::Window& window, uikit::App& app) override {
        (void)view_.update(
            app, [&](V& v, uikit::Context<V>& cx) { v.ime_replace(range, text, window, cx); });
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view new_text,
                                        std::optional<Utf16Range> new_selected_range,
                                        uikit::Window& window, uikit::App& app) override {
        (void)view_.update(app, [&](V& v, uikit::Context<V>& cx) {
            v.ime_replace_and_mark(range, new_text, new_selected_range, window, cx);
        });
    }
    std::optional<uikit::Bounds> bounds_for_range(Utf16Range range, uikit::Bounds element_bounds,
                                                  uikit::Window& window, uikit::App& app) override {
        auto result = view_.update(app, [&](V& v, uikit::Context<V>& cx) {
            return v.ime_bounds_for_range(range, element_bounds, window, cx);
        });
        return result ? *result : std::nullopt;
    }
    std::optional<std::size_t> character_index_for_point(uikit::Point point, uikit::Window& window,
                                                         uikit::App& app) override {
        auto result = view_.update(app, [&](V& v, uikit::Context<V>& cx) {
            return v.ime_index_at_point(point, window, cx);
        });
        return result ? *result : std::nullopt;
    }

private:
    uikit::WeakEntity<V> view_;
};

}  // namespace qm::widgets
