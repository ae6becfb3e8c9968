#include "ui/super_menu/node_gestures.h"

#include "ui/super_menu/super_menu_view.h"

namespace qm {

void open_node_column(SuperMenuView&, uikit::Context<SuperMenuView>&, std::size_t, const Json&,
                      std::string_view, float) {}

void start_column_load(SuperMenuView&, uikit::Context<SuperMenuView>&, std::size_t, bool,
                       const SuperMenuSessionRef&, std::uint64_t) {}

void on_column_wheel(SuperMenuView&, uikit::Context<SuperMenuView>&, std::size_t, float) {}

void start_custom_dirs_document_load(SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
    begin_custom_dirs_document_load(view, cx);
}

}  // namespace qm
