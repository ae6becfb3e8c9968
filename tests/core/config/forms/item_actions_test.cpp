#include "core/config/forms/item_actions.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ItemActions, PasteAndCopyAreRecognisedInAnyCaseAndSpacingElseOpen) {
    struct Case {
        const char* text;
        const char* action;
    };
    const Case cases[] = {
        {"Paste", "Paste"},
        {"  PASTE ", "Paste"},
        {"copy", "Copy"},
        {"\tCoPy\n", "Copy"},
        {"\xE3\x80\x80"
         "Copy\xC2\xA0",
         "Copy"},  // ideographic and no-break spaces around it
        {"Open", "Open"},
        {"Delete", "Open"},
        {"", "Open"},
        {"   ", "Open"},
        {"paste it", "Open"},
        {"co py", "Open"},
        // Only ASCII letters fold: a fullwidth word is another word.
        {"\xEF\xBD\x90\xEF\xBD\x81\xEF\xBD\x93\xEF\xBD\x94\xEF\xBD\x85", "Open"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_item_action(c.text), c.action) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace qm
