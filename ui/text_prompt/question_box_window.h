#pragma once
// The question box: a small window of our own with the question's caption as its title, its
// text, and the buttons "是" / "Yes" and "否" / "No" (by the UI language). Yes (the button,
// Enter) and No (the button, Escape) end it with their answer; the close box ends it
// unanswered. UikitMessageBoxes serves the host's MessageBoxes through it: the asking thread
// waits while the window runs on the UI thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "core/config/data_location_change.h"
#include "core/util/expected.h"
#include "uikit/executor.h"
#include "uikit/window.h"

namespace qm {

// The X11 class of the window (WM_CLASS), so that the desktop and tests can tell it apart.
inline constexpr std::string_view kQuestionBoxWindowClass = "StowLarkQuestion";

// Receives the answer once; NotAnswered when the window goes without one.
using QuestionBoxDone = std::move_only_function<void(DialogAnswer)>;

// Opens and shows the question box (UI thread only); `box.owner_window` (an X11 id of one of
// this App's windows) keeps it above that window.
Expected<uikit::AnyWindowHandle, std::string> open_question_box_window(uikit::App& app,
                                                                       const QuestionBox& box,
                                                                       QuestionBoxDone done);

class UikitMessageBoxes final : public MessageBoxes {
public:
    // `ui_thread` posts to the App's UI thread; `ui_thread_id` is that thread.
    UikitMessageBoxes(uikit::Poster ui_thread, std::thread::id ui_thread_id);

    // Opens the box on the UI thread and waits for the answer. Asked on the UI thread itself
    // (which the wait would block), or once the App is gone: NotAnswered.
    DialogAnswer ask_yes_no(const QuestionBox& box) override;

private:
    uikit::Poster ui_thread_;
    std::thread::id ui_thread_id_;
};

}  // namespace qm
