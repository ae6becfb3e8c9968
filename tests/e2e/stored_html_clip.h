#pragma once
// An HTML clip stored the way the capture keeps one: the row's columns and, beside them, its
// record as JSON. The live tests insert it with sqlite3 before the program reads the history.

#include <string>

#include "core/util/json.h"

namespace qm::test {

// The INSERT of the clip "html-item" whose HTML is `html` (default "<p><b>bold</b> words</p>")
// and whose text is `text` (default "bold words"), followed by a line break when `line_break` (a
// terminal witness only takes whole lines). Neither may hold a single quote.
inline std::string stored_html_clip_sql(bool line_break,
                                        const std::string& html = "<p><b>bold</b> words</p>",
                                        const std::string& text = "bold words") {
    const std::string body = line_break ? text + "\n" : text;
    const Json record = {{"id", "html-item"},
                         {"kind", "HtmlClipItem"},
                         {"title", nullptr},
                         {"bodyText", body},
                         {"htmlData", html},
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
           "'" + text + "'" + (line_break ? " || char(10)" : "") + ", '" + html +
           "', 1714550950000, 1714550950000, 'browser', "
           "'html-hash', '" +
           dump_json_compact(record) + "')";
}

}  // namespace qm::test
