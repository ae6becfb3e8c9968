// The entries of a text/uri-list.

#include "core/util/uri_list.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace qm {
namespace {

TEST(UriList, EntriesWithAndWithoutTrimmedBlanks) {
    using Entries = std::vector<std::string_view>;
    struct Case {
        std::string_view text;
        Entries plain;    // only a CRLF line end's "\r" dropped
        Entries trimmed;  // spaces and tabs around an entry dropped as well
    };
    const Case cases[] = {
        {"", {}, {}},
        {"file:///a\r\nfile:///b\r\n", {"file:///a", "file:///b"}, {"file:///a", "file:///b"}},
        // No line end after the last entry; a bare "\n" line end.
        {"file:///a\nhttp://h/b", {"file:///a", "http://h/b"}, {"file:///a", "http://h/b"}},
        // Comment lines and empty lines are skipped; "#" inside an entry is not a comment.
        {"# a comment\r\n\r\n\nfile:///a#b\n#\n", {"file:///a#b"}, {"file:///a#b"}},
        // Blanks around an entry.
        {" file:///a \t\r\n\tfile:///b\r",
         {" file:///a \t", "\tfile:///b"},
         {"file:///a", "file:///b"}},
        // A blank line is empty once trimmed; a comment after blanks is one only then.
        {" \t\r\n  # note\n", {" \t", "  # note"}, {}},
        // Only one "\r" goes from the plain form.
        {"file:///a\r\r\n", {"file:///a\r"}, {"file:///a"}},
        // UTF-8 bytes stay as they are.
        {"file:///caf\xC3\xA9\n", {"file:///caf\xC3\xA9"}, {"file:///caf\xC3\xA9"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uri_list_entries(c.text), c.plain) << c.text;
        EXPECT_EQ(uri_list_entries(c.text, {.trim_blanks = true}), c.trimmed) << c.text;
    }
}

}  // namespace
}  // namespace qm
