#pragma once
// The text prompt window: a small window of our own titled "输入文本" / "Enter text" with a
// one-line edit field holding the initial text and the buttons "确认(_S)" / "_Submit" and
// "取消(_C)" / "_Cancel" by the UI language (the letter after "_" is the button's Alt mnemonic,
// the same in both languages, and is drawn underlined). OK (the button, Alt+S, or Enter anywhere
// but on the Cancel button) ends it with the field's text, which may be empty; Cancel (the button,
// Alt+C, Escape) and the window's close box end it with nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "uikit/window.h"

namespace qm {

// The window's title and its buttons' labels in the UI language of the moment.
std::string_view text_prompt_title();
std::string_view text_prompt_ok_label();
std::string_view text_prompt_cancel_label();
// The X11 class of the window (WM_CLASS), so that the desktop and tests can tell it apart.
inline constexpr std::string_view kTextPromptWindowClass = "StowLarkInputText";

// Receives the prompt's outcome once: the text on OK, none on Cancel or close, and none when the
// window goes without either (the App shut down with the prompt open) or could not be opened.
using TextPromptDone = std::move_only_function<void(std::optional<std::string>)>;

// The open window of this App whose X11 id is `x11_window`, if any: the owner a dialog asked
// for by that id is given.
std::optional<uikit::WindowId> own_window_with_x11_id(uikit::App& app, std::uint64_t x11_window);

// Opens and shows the prompt (UI thread only). `owner_x11_window` makes the prompt stay above
// that window when it is one of this App's open windows; any other value is ignored.
Expected<uikit::AnyWindowHandle, std::string> open_text_prompt_window(
    uikit::App& app, std::string_view initial_text, std::optional<std::uint32_t> owner_x11_window,
    TextPromptDone done);

}  // namespace qm
