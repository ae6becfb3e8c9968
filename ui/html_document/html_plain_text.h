#pragma once
// The plain text of an HTML item: what is stored beside its markup so that the item can be
// searched, previewed and pasted as text. The markup is parsed by the HTML5 tree builder and the
// body is written out roughly as a reader sees it: block elements on lines of their own, table
// cells separated by tabs, images as their alternative text in brackets, rules as a dashed line,
// scripts, styles, media and templates left out, preformatted text kept as written.
//
// Any text is accepted and the work stays linear in its length: the tree is walked with an
// explicit stack, and markup nested deeper than kHtmlPlainTextMaxDepth has its deeper start and
// end tags left out before parsing (the text inside them is kept), because the tree builder's
// cost grows with the depth of the tree. Invalid UTF-8 becomes U+FFFD.
//
// Markup nested as the tree builder would nest it (as an editor or a mail writer makes it) is not
// parsed into a tree: one pass over it writes the same text (html_plain_text_stream.h), and the
// tree is built only for markup that pass does not take.

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// The deepest nesting of elements the parser is given; deeper elements lose their tags but not
// their text. No document a person writes or copies comes near it.
inline constexpr std::size_t kHtmlPlainTextMaxDepth = 256;

// The plain text of an HTML text: a CF_HTML clipboard document's fragment, or else the whole
// text, parsed as a complete HTML5 document. Never fails; the empty text for markup without
// content. Runs on the calling thread.
std::string html_to_plain_text(std::string_view html);

// The same text, always read from the tree: what the one pass is held to.
std::string html_to_plain_text_by_tree(std::string_view html);

}  // namespace qm
