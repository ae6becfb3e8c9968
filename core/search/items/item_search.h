#pragma once
// The per-kind search test of a clip record: which of its texts a query is matched against,
// and how.

#include <string>
#include <string_view>
#include <vector>

#include "core/model/clip_record.h"

namespace qm {

// How a kind of clip is searched by clip_item_matches_search.
enum class ClipSearchMode {
    Texts,           // query_matches_any_text over the texts, in order
    EmptyQueryOnly,  // only a query of length 0 matches (images)
    CommandText,     // plain case-blind containment in the one text (commands)
    Never,           // nothing matches (favorites)
};

// The texts a record is searched by, and how.
struct ClipItemSearchTexts {
    ClipSearchMode mode = ClipSearchMode::Never;
    std::vector<std::string> texts;
};

// What clip_item_matches_search looks at for this record: the body text of text, HTML and
// messenger items; every file path; a link's title and text; a command's text; a step list's
// text and preview; a launcher action's title, description and the action data's title and
// description (an absent text counts as empty).
ClipItemSearchTexts clip_item_search_texts(const ClipRecord& record);

// Whether the (prepared) query finds the record by the texts its kind is searched by. A command
// matches when its lower-cased text contains the lower-cased query; an image matches only the
// empty query; a favorite never matches. Pure; safe on parallel workers.
bool clip_item_matches_search(const ClipRecord& record, std::string_view query);

// The command test: the query is empty, or the command text lower-cased (full mapping of each
// character) contains it lower-cased the same way.
bool command_text_matches(std::string_view lowered_text, std::string_view lowered_query);

}  // namespace qm
