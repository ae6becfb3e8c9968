#pragma once
// What the popups over the history window share: the backdrop that covers the window and
// closes the popup on a press outside it, and the card's own press, which stays inside.

#include <string>

#include "uikit/div.h"

namespace qm {

// A layer over the whole window (its parent must be positioned) that hides what lies below from
// the pointer; a left press on it outside its children runs `on_press`.
uikit::Div popup_backdrop(std::string id, uikit::MouseDownListener on_press);
// The left-press listener of a popup's card: the press stays there (it neither reaches the
// backdrop, which would close the popup, nor what lies below).
uikit::MouseDownListener keep_press_inside();

}  // namespace qm
