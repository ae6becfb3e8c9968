#pragma once
// The X11 witnesses for a desktop test: a shell command that fails (xdotool, xprop, xclip, ...)
// and a terminal that does not come up fail the running test.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "tests/support/x11_witness.h"

namespace qm::test {

// Runs the command with its output left to the test's own.
inline void run(const std::string& command) {
    EXPECT_TRUE(command_succeeds(command)) << command;
}

// Runs the command and returns what it printed ("" when it failed).
inline std::string checked_output(const std::string& command) {
    std::optional<std::string> output = command_output(command);
    EXPECT_TRUE(output.has_value()) << command;
    return output.value_or("");
}

// An xterm witness that fails the test when it does not come up as asked.
class CheckedXterm : public XtermWitness {
public:
    explicit CheckedXterm(XtermOptions options) : XtermWitness(std::move(options)) {
        EXPECT_TRUE(ready()) << error();
    }

    // Waits until cat has ended (Ctrl+D on an empty line) and returns everything it wrote.
    std::string typed_after_end() const {
        EXPECT_TRUE(wait_until_cat_ended())
            << "cat never saw the end of input; the file holds \"" << typed() << "\"";
        return typed();
    }
};

}  // namespace qm::test
