#include "core/menu/nodes/menu_build_context.h"

#include "core/shell/file_menu/file_menu_config.h"

namespace qm {

MenuBuildContext default_menu_source_snapshot() {
    MenuBuildContext context;
    context.file_menu = default_file_menu_config();
    context.menu = MenuGlobalSettings{};
    return context;
}

}  // namespace qm
