#pragma once
// What the tiles, the folder column and the icon buttons keep between renders: the tiles and
// buttons under the pointer, their background fades, whether the folder column is shown and
// where it is scrolled to. (The item rows are the page's: PanelPageState::rows.)

#include <set>
#include <string>

#include "ui/lists/panel_rows.h"
#include "ui/widgets/tween.h"
#include "uikit/scroll_handle.h"

namespace qm {

struct PanelTileState {
    // Element ids of the List tiles and icon buttons the pointer is over.
    std::set<std::string> hovered_tiles;
    // Element id -> the background fade of a List tile or an icon button.
    KeyedTweens<std::string> tile_tweens;
    bool folders_shown = true;
    // The folder column's scroll position; kept while the column is hidden.
    uikit::ScrollHandle folder_scroll;
};

}  // namespace qm
