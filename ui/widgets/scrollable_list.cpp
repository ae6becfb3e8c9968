#include "ui/widgets/scrollable_list.h"

#include <utility>

namespace qm {

uikit::Div scrollable_list(uikit::ElementId id, VirtualListState list,
                           uikit::ListRenderItem render_row, ScrollableListBar bar) {
    uikit::AnyElement rows = std::visit(
        [&](auto& state) -> uikit::AnyElement {
            using State = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<State, uikit::ListState>) {
                return uikit::list(state, std::move(render_row)).size_full();
            } else {
                return uikit::uniform_list(state, std::move(render_row)).size_full();
            }
        },
        list);
    ScrollbarTarget target = std::visit([](auto& state) { return ScrollbarTarget(state); }, list);
    // The list comes first: the bar's prepaint reads the rows the list laid out in this frame.
    return uikit::div()
        .id(std::move(id))
        .relative()
        .overflow_hidden()
        .child(std::move(rows))
        .child(build_overlay_scrollbar(bar.state, std::move(bar.id), std::move(target),
                                       bar.owner_token, bar.appearance, std::move(bar.on_change))
                   .absolute()
                   .top(uikit::px(0))
                   .right(uikit::px(0))
                   .bottom(uikit::px(0)));
}

}  // namespace qm
