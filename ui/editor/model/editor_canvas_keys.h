#pragma once
// The key table of the editor's text canvases, under the editor's names: the table is the text
// canvas's own (ui/widgets/native_canvas_keys.h).

#include "ui/widgets/native_canvas_keys.h"

namespace qm {

using CanvasKeyPress = widgets::CanvasKeyPress;
using CanvasKeyFacts = widgets::CanvasKeyFacts;
using CanvasKeyEffect = widgets::CanvasKeyEffect;
using CanvasKeyDecision = widgets::CanvasKeyDecision;
using widgets::decide_canvas_key;

}  // namespace qm
