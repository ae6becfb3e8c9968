#pragma once
// The history window's keyboard: its named actions beside the list's, the one keymap installer
// of the window, the root element's key-down handler (Escape in all its meanings, Tab to the
// favorites page, Left / Right / Space as list steps, Enter to paste) and the small steps every
// handler of the window shares (hover dismissal, the focus policy after the list takes the
// focus back, closing the modal and the list popover).

#include "ui/history/history_list_view.h"
#include "uikit/action.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/input_events.h"
#include "uikit/window.h"

// The window's own actions (the list declares First .. RangeLast in the same namespace).
QM_UIKIT_ACTIONS(clip_preview, FocusSearch, SelectSearchText, Close, Paste, Copy, Delete, Pin)

namespace qm {

class ClipboardPreview;

// Installs the window's key bindings once per App, as one batch in this order: ctrl-f
// FocusSearch, down Next, up Previous, home First, end Last (context "ClipPreview"), the four
// shift ranges ("ClipPreview && !ClipSearchInput"), ctrl-a SelectSearchText, ctrl-c Copy,
// delete Delete, ctrl-p Pin ("ClipPreview"); Close and Paste stay unbound. Registers all
// fifteen actions by name. (A focused search field's own ctrl-a selects its text first.)
void install_history_window_keymap(uikit::App& app);

// Puts the listener of every clip_preview action on the root element (bubble phase).
uikit::Div& add_history_action_listeners(uikit::Div& root, uikit::Context<ClipboardPreview>& cx);

// The root element's key-down listener (bubble phase): see the file comment.
void handle_history_key_down(ClipboardPreview& view, const uikit::KeyDownEvent& event,
                             uikit::Window& window, uikit::Context<ClipboardPreview>& cx);

// Whether the window's keyboard focus is on the view itself: the list or the root element.
bool view_has_focus(const ClipboardPreview& view, const uikit::Window& window);
// Whether the search input has the keyboard focus.
bool search_has_focus(const ClipboardPreview& view, const uikit::Window& window);
// Whether the search input holds an input-method composition.
bool search_composing(const ClipboardPreview& view, uikit::App& app);

// Moves the keyboard focus into the search field (FocusSearch); inert while a modal is up or
// being prepared or a history-action overlay is open.
void focus_search_input(ClipboardPreview& view, uikit::Window& window,
                        uikit::Context<ClipboardPreview>& cx);
// Ctrl+A outside a focused field: selects the whole search text, which the next routed key then
// replaces; false (nothing done) with the field empty (there is no select-all of the rows) or on
// the favorites page, whose own keys take it.
bool select_search_text(ClipboardPreview& view, uikit::Context<ClipboardPreview>& cx);
// Gives the keyboard focus back to the list and reapplies the window's focus policy.
void focus_history_list(ClipboardPreview& view, uikit::Window& window,
                        uikit::Context<ClipboardPreview>& cx);

// Cancels the list's pending hover (the window has no hover previews of its own).
void dismiss_hover(ClipboardPreview& view, uikit::App& app);
// After the list takes the focus back: live, tells the host the window's chrome route and
// applies the host's no-activate flag; design preview, applies the --no-focus flag. A failure
// replaces the error text.
void reapply_window_focus_policy(ClipboardPreview& view, uikit::Window& window);
// Closes the open modal (the process-filter editor or its pending flag); whether one was open.
bool close_modal(ClipboardPreview& view, uikit::Context<ClipboardPreview>& cx);
// Closes the list popover when it is open.
void close_list_popover(ClipboardPreview& view, uikit::Context<ClipboardPreview>& cx);

}  // namespace qm
