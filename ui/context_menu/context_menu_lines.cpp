#include "ui/context_menu/context_menu_lines.h"

#include <utility>

namespace qm {

ContextMenuLine ContextMenuLine::action(std::string label, std::string id, bool danger,
                                        bool quick) {
    ContextMenuLine line;
    line.item = ContextMenuItem{std::move(label), std::move(id), danger, quick};
    return line;
}

ContextMenuLine ContextMenuLine::separator() {
    ContextMenuLine line;
    line.kind = Kind::Separator;
    return line;
}

ContextMenuLine ContextMenuLine::section(std::string title) {
    ContextMenuLine line;
    line.kind = Kind::Header;
    line.header = std::move(title);
    return line;
}

}  // namespace qm
