#pragma once
// A message that several layers make and compare, kept in both languages: the shown text is
// chosen by the UI language each time it is read, so a constant can stand where a text is made
// (an error, a card's message) and where a test names it, without fixing one language at start.

#include <ostream>
#include <string_view>

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

struct UiTextPair {
    std::string_view zh;
    std::string_view en;

    // The text in the UI language of the moment.
    std::string_view shown() const { return process_ui_text(zh, en); }
    operator std::string_view() const { return shown(); }

    // Whether `text` is this message as shown now.
    friend bool operator==(const UiTextPair& pair, std::string_view text) {
        return pair.shown() == text;
    }
    friend std::ostream& operator<<(std::ostream& out, const UiTextPair& pair) {
        return out << pair.shown();
    }
};

}  // namespace qm
