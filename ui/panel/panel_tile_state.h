#pragma once
// What the tiles, the folder column and the icon buttons keep between renders: the tiles and
// buttons under the pointer, their background fades, and whether the folder column is shown.

#include <set>
#include <string>

#include "ui/widgets/tween.h"

namespace qm {

struct PanelTileState {
    // Element ids of the tiles the pointer is over.
    std::set<std::string> hovered_tiles;
    // Element id -> the background fade of a List tile or an icon button.
    KeyedTweens<std::string> tile_tweens;
    bool folders_shown = true;
};

}  // namespace qm
