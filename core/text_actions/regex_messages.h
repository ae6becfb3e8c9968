#pragma once
// A message of the regular-expression dialect and the find-and-replace action, in both
// languages. A run that fails returns its message in the UI language of that moment (the message
// reaches the window or the notice of whoever ran the action); the Chinese wording is the one
// the action's other readers and the log know.

#include <string>
#include <string_view>

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

struct RegexMessage {
    std::string_view chinese;
    std::string_view english;

    // The message in the UI language.
    std::string text() const { return process_ui_string(chinese, english); }
};

// A message made of a fixed opening, a detail the run names (a group's name, the engine's own
// text) and a fixed ending, in the UI language.
inline std::string regex_message_with(RegexMessage opening, std::string_view detail,
                                      RegexMessage ending = {}) {
    std::string text = opening.text();
    text += detail;
    text += ending.text();
    return text;
}

}  // namespace qm
