#pragma once
// Small callbacks that neighbouring windows create and hand over once: two element
// animations, the deferred close of a secondary window, the favorites window's collected-draft
// job and the editor's per-frame paint probe. None keeps state of its own between calls.

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/util/expected.h"
#include "core/util/guarded.h"
#include "core/util/json.h"
#include "ui/native/native_tasks.h"
#include "uikit/animation.h"
#include "uikit/app.h"
#include "uikit/geometry.h"
#include "uikit/style.h"
#include "uikit/window.h"

namespace qm {

struct HostCore;

// ----- Element animations (with_animation animators: element and eased progress t, 0..1)

// The copy toast's "toast-exit": 380 ms, eased 1 - (1 - t)^5.
uikit::Animation toast_exit_animation();
// The toast fades out: opacity 1 - t.
template <class E>
E toast_exit_fade(E element, float t) {
    element.style().opacity = 1 - t;
    return element;
}

// The LAN page's "lan-attach-menu-in": 120 ms (the page passes it through its reduced-motion
// duration), cubic Bézier (0, 0, 0.58, 1).
uikit::Animation lan_attach_menu_animation();
// The attachment menu fades in while rising from 100 px to 104 px above the bottom: opacity t,
// bottom inset 104 - 4 x (1 - t) px.
template <class E>
E lan_attach_menu_entrance(E element, float t) {
    element.style().opacity = t;
    element.style().inset.bottom = uikit::px(104 - 4 * (1 - t));
    return element;
}

// ----- Closing a secondary window after the current event

// What a secondary window's view shares with the work it starts: the generation that work's
// results are checked against, and the flag kept beside it. UI thread only.
struct ChildWindowGeneration {
    std::uint64_t value = 0;
    bool flag = false;
};

// A view that close_child_window_deferred can retire: it reaches its shared generation.
template <class V>
concept ChildWindowView = requires(V& view) {
    { view.child_window_generation() } -> std::convertible_to<ChildWindowGeneration&>;
};

// Defers, until the current event has been handled, an update of the window's view that moves
// its generation on (clearing the flag) and removes the window, which the framework then
// closes once the update ends. A window that is gone by then is ignored.
template <ChildWindowView V>
void close_child_window_deferred(uikit::App& app, uikit::WindowHandle<V> window) {
    app.defer([window](uikit::App& owner) {
        (void)window.update(owner, [](V& view, uikit::Window& w, uikit::Context<V>&) {
            ChildWindowGeneration& generation = view.child_window_generation();
            ++generation.value;
            generation.flag = false;
            w.remove_window();
        });
    });
}

// ----- The favorites window's collected-draft job

// The texts the collect dialog confirms.
struct CollectedDraft {
    std::string draft_id;
    std::string parent_id;
    std::string title;
    std::string content;
};

// Saves the draft at the first position of its folder: {"draftId", "parentId", "title",
// "content", "insertIndex": 0} to the favorites service's commit_collect_draft, whose reply or
// error ("parentId is required.", "Invalid parent folder.", "Draft not found or expired.") is
// the result unchanged. Runs on the command runner's thread.
Expected<Json, std::string> commit_collected_draft_job(const CollectedDraft& draft,
                                                       const HostCore& host);

// ----- The editor's paint probe

// The editor window's record of the frame being painted, behind its own lock (its probe JSON
// reads it). `Values` are the three values of the editor's render the probe keeps unchanged;
// `Control` is one painted control, added by the controls painted later in the same frame.
template <class Values, class Control>
struct EditorPaintProbe {
    std::string document_kind;
    Values render_values{};
    std::uint64_t paint_frame_id = 0;
    std::optional<std::uint32_t> window;  // the X window; none when it could not be had
    std::vector<Control> controls;
    std::optional<uikit::Bounds> canvas_bounds;
    float scale_factor = 1;
    bool paint_completed = false;
};

// The editor canvas's paint callback for one frame: counts the frame on the shared paint
// counter, then records the document kind, the render's values, the frame number, the X
// window (absent when owned_x11_window fails; its text is dropped), the canvas bounds and the
// window's scale factor, with the controls emptied and the frame not yet completed.
template <class Values, class Control>
auto publish_editor_paint_probe(std::string document_kind,
                                std::shared_ptr<std::atomic<std::uint64_t>> paint_counter,
                                std::shared_ptr<Guarded<EditorPaintProbe<Values, Control>>> probe,
                                Values values) {
    return [document_kind = std::move(document_kind), paint_counter = std::move(paint_counter),
            probe = std::move(probe),
            values = std::move(values)](uikit::Bounds bounds, uikit::Window& window, uikit::App&) {
        const std::uint64_t frame = paint_counter->fetch_add(1) + 1;
        std::optional<std::uint32_t> handle;
        if (auto x11 = owned_x11_window(window))
            handle = *x11;
        auto record = probe->lock();
        record->document_kind = document_kind;
        record->render_values = values;
        record->paint_frame_id = frame;
        record->window = handle;
        record->controls.clear();
        record->canvas_bounds = bounds;
        record->scale_factor = window.scale_factor();
        record->paint_completed = false;
    };
}

}  // namespace qm
