#include "ui/super_menu/node_rows.h"

#include "ui/super_menu/super_menu_view.h"

namespace qm {

uikit::AnyElement render_node_row(SuperMenuView&, uikit::Context<SuperMenuView>&, std::size_t,
                                  std::size_t, const Json&, float) {
    return uikit::div();
}

std::optional<uikit::AnyElement> super_menu_icon(const SuperMenuView&, std::string_view, float) {
    return std::nullopt;
}

uikit::Div super_menu_card(const SuperMenuView&, std::string_view) {
    return uikit::div();
}

uikit::Div super_menu_indexed_card(const SuperMenuView&, std::string_view, std::size_t) {
    return uikit::div();
}

uikit::Div super_menu_pill_button(const SuperMenuView&, std::string_view, std::string_view) {
    return uikit::div();
}

uikit::Div super_menu_indexed_pill_button(const SuperMenuView&, std::string_view, std::size_t,
                                          std::string_view) {
    return uikit::div();
}

}  // namespace qm
