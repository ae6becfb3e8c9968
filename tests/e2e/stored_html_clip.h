#pragma once
// An HTML clip stored the way the capture keeps one: the row's columns and, beside them, its
// record as JSON. The live tests insert it with sqlite3 before the program reads the history.

#include <string>

#include "core/util/json.h"

namespace qm::test {

// The INSERT of the clip "html-item" whose HTML is "<p><b>bold</b> words</p>" and whose text is
// "bold words", followed by a line break when `line_break` (a terminal witness only takes whole
// lines).
inline std::string stored_html_clip_sql(bool line_break) {
    const std::string body = line_break ? "bold words\n" : "bold words";
    const Json record = {{"id", "html-item"},
                         {"kind", "HtmlClipItem"},
                         {"title", nullptr},
                         {"bodyText", body},
                         {"htmlData", "<p><b>bold</b> words</p>"},
                         {"htmlSourceUrl", nullptr},
                         {"qqRichText", nullptr},
                         {"filePaths", Json::array()},
                         {"imagePath", nullptr},
                         {"isTop", false},
                         {"subIndex", 0},
                         {"createTime", "2024-05-01T08:09:10Z"},
                         {"updateTime", "2024-05-01T08:09:10Z"},
                         {"sourceProcessName", "browser"},
                         {"contentHash", "html-hash"},
                         {"lastAccess", nullptr},
                         {"usageCount", 0},
                         {"executeParam", ""},
                         {"description", ""},
                         {"perceptualHash", ""}};
    return std::string(
               "INSERT INTO clip_item (id, kind, body_text, html_data, create_time, "
               "update_time, source_process, content_hash, extra_json) VALUES "
               "('html-item', 'HtmlClipItem', ") +
           (line_break ? "'bold words' || char(10)" : "'bold words'") +
           ", '<p><b>bold</b> words</p>', 1714550950000, 1714550950000, 'browser', "
           "'html-hash', '" +
           dump_json_compact(record) + "')";
}

}  // namespace qm::test
