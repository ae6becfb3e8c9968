/*
 * Decides whether a query finds a clip record, in two steps: the record's kind picks a mode and
 * the strings to look in, then the mode picks the test run on them. clip_item_matches_search
 * drives both steps and keeps nothing between calls, so the strings are gathered anew for each
 * record and query.
 */
#include "core/search/items/item_search.h"

#include "core/model/clip_text_forms.h"
#include "core/model/launcher_action_data.h"
#include "core/search/matching/search_predicates.h"
#include "core/search/matching/text_match.h"

namespace qm {

ClipItemSearchTexts clip_item_search_texts(const ClipRecord& record) {
    ClipItemSearchTexts out;
    // Kinds that set no mode below rely on this; the struct's own default, Never, would hide them
    // from every query.
    out.mode = ClipSearchMode::Texts;
    switch (record.kind) {
        case ClipKind::TextClipItem:
        case ClipKind::HtmlClipItem:
        case ClipKind::QQRichTextItem:
            out.texts = {record.body_text.value_or("")};
            break;
        case ClipKind::ImageClipItem:
            out.mode = ClipSearchMode::EmptyQueryOnly;
            break;
        case ClipKind::FileClipItem:
            out.texts = record.file_paths;
            break;
        case ClipKind::LinkClipItem:
            out.texts = {record.title.value_or(""), record.body_text.value_or("")};
            break;
        case ClipKind::CmdClipItem:
            out.mode = ClipSearchMode::CommandText;
            // Exactly one entry, even without a body text: the CommandText test reads
            // texts.front().
            out.texts = {record.body_text.value_or("")};
            break;
        case ClipKind::StepClipItem:
            out.texts = {record.body_text.value_or(""), clip_item_plain_text(record)};
            break;
        case ClipKind::ActionClipItem: {
            // The parse result and each field in it can be absent, so both are tested before the
            // field is read.
            const auto data = parse_action_item_data(record.body_text.value_or(""));
            out.texts = {record.title.value_or(""), record.description,
                         data && data->title ? *data->title : std::string(),
                         data && data->description ? *data->description : std::string()};
            break;
        }
        case ClipKind::FavoriteClipItem:
            out.mode = ClipSearchMode::Never;
            break;
    }
    return out;
}

bool command_text_matches(std::string_view lowered_text, std::string_view lowered_query) {
    // Compares bytes as given, so the caller must lower-case both sides. The query is one piece,
    // spaces included: "t p" is found in "git push", "push git" is not.
    return lowered_query.empty() || lowered_text.find(lowered_query) != std::string_view::npos;
}

bool clip_item_matches_search(const ClipRecord& record, std::string_view query) {
    const ClipItemSearchTexts search = clip_item_search_texts(record);
    switch (search.mode) {
        case ClipSearchMode::Texts:
            return query_matches_any_text(query, search.texts);
        case ClipSearchMode::EmptyQueryOnly:
            // Length alone counts: a query of one space matches no image.
            return query.empty();
        case ClipSearchMode::CommandText:
            // Testing for an empty query first spares lower-casing the whole command text.
            return query.empty() || command_text_matches(lower_case_chars(search.texts.front()),
                                                         lower_case_chars(query));
        case ClipSearchMode::Never:
            return false;
    }
    return false;
}

}  // namespace qm
