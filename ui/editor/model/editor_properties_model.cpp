/*
 * Turns an item's detail object and the editor's working copy into the titled sections of label
 * and value rows that a properties view shows. build_properties_model settles the kind and the
 * folder question first, then has one helper build each section, and each helper adds a row only
 * when its data is fit to show. Details are read through properties_member and properties_string,
 * which turn a missing or mistyped key into null or empty text, so a malformed detail costs rows
 * or leaves values empty. Title, text statistics and file count come from the working copy and
 * follow its edits, while the other values come from the detail or the given image size. Labels
 * are fixed in the interface language at the time of the build, so a change of language needs a
 * new model.
 */
#include "ui/editor/model/editor_properties_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "core/config/ui_language/process_ui_language.h"
#include "core/shell/process_names/process_names.h"
#include "core/util/local_time.h"
#include "core/util/text.h"
#include "core/util/time.h"

namespace qm {

namespace {

std::string properties_text(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

// The member of a detail object, or null when the detail is no object or lacks the key.
const Json* properties_member(const Json& detail, std::string_view key) {
    // The pointer returned below leads into the detail itself, so it holds only while the detail
    // lives unchanged.
    if (!detail.is_object()) {
        return nullptr;
    }
    const auto found = detail.find(key);
    return found == detail.end() ? nullptr : &*found;
}

// The string value of a detail key: the empty string for any other type or a missing key.
std::string_view properties_string(const Json& detail, std::string_view key) {
    const Json* member = properties_member(detail, key);
    if (member == nullptr || !member->is_string()) {
        return {};
    }
    // A view of the string inside the JSON value, not a copy; the rows copy it when they are made.
    return member->get_ref<const std::string&>();
}

bool properties_non_blank(std::string_view text) {
    return !is_blank(text);
}

// The value of "imRichOrigin" as shown: the three stored origin words by their names.
std::string properties_origin_name(std::string_view origin) {
    if (origin == "qq") {
        return "QQ";
    }
    if (origin == "wechat") {
        return properties_text("微信", "WeChat");
    }
    if (origin == "wework") {
        return properties_text("企业微信", "WeCom");
    }
    // An origin without a name here is shown as stored, so a new word still gets its row.
    return std::string(origin);
}

// A JSON number that holds a non-negative integer as an integer (not 2048.0, not 2e3).
std::optional<std::uint64_t> properties_byte_count(const Json* member) {
    if (member == nullptr) {
        return std::nullopt;
    }
    // Tested before the signed case, so that sizes above the signed 64-bit maximum are read whole.
    if (member->is_number_unsigned()) {
        return member->get<std::uint64_t>();
    }
    if (member->is_number_integer()) {
        const auto value = member->get<std::int64_t>();
        if (value >= 0) {
            return static_cast<std::uint64_t>(value);
        }
    }
    return std::nullopt;
}

// The quotient with one decimal place, rounded from its exact binary value with ties to even
// (the C library's conversion does exactly that in the default rounding mode).
std::string properties_one_decimal(double value) {
    // Ample room: the largest 64-bit byte count divided by 1048576 has 14 digits before the point.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

std::string properties_offset_text(int offset_seconds) {
    const char sign = offset_seconds < 0 ? '-' : '+';
    // The sign is taken off first so that division and remainder work on a positive number: -12600
    // seconds are 210 minutes, shown as "-03:30". Seconds beyond a full minute are dropped.
    const int magnitude = std::abs(offset_seconds) / 60;
    return fmt::format("{}{:02}:{:02}", sign, magnitude / 60, magnitude % 60);
}

std::uint64_t properties_char_count(std::string_view text) {
    std::uint64_t count = 0;
    for (const char byte : text) {
        // Counts code points by skipping UTF-8 continuation bytes (binary 10xxxxxx): a two-byte
        // "é" counts once, and so does a four-byte emoji. A letter followed by a separate
        // combining accent counts as two.
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// Line feed, carriage return and the pair of both each end one line, and the text after the last
// break counts even when empty: "a\r\nb" has 2 lines, "a\n" also 2, and empty text 0.
std::uint64_t properties_line_count(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    std::uint64_t lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++lines;
        } else if (text[i] == '\r') {
            ++lines;
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                // Steps over the line feed of a CRLF pair, which would otherwise count as a second
                // break.
                ++i;
            }
        }
    }
    return lines;
}

void properties_add_row(PropertySection& section, std::string_view key, std::string_view label,
                        std::string_view value) {
    section.rows.push_back(new_property_row(key, label, value));
}

// raw_kind picks the rows that belong to one type, while effective_kind only supplies the type
// label. The two differ for a folder whose stored kind is something else: it is labelled as a
// folder and gets the children row in place of the type's own rows.
PropertySection properties_item_section(const Json& detail, bool is_favorite, bool is_folder,
                                        std::string_view raw_kind,
                                        const std::string& effective_kind,
                                        const EditorDraft& working_copy,
                                        const std::optional<EditorImageSize>& image_size) {
    PropertySection section;
    section.title = properties_text("条目信息", "Item information");
    section.key = "item";
    properties_add_row(section, "kind", properties_text("类型", "Type"),
                       clip_kind_label(effective_kind));
    properties_add_row(section, "location", properties_text("位置", "Location"),
                       is_favorite ? properties_text("收藏", "Favorites")
                                   : properties_text("剪贴板历史", "Clipboard history"));
    if (raw_kind == "TextClipItem" && !is_folder) {
        properties_add_row(section, "textStats", properties_text("文本统计", "Text statistics"),
                           property_text_stats(working_copy.body_text));
    }
    if (raw_kind == "FileClipItem" && !is_folder) {
        std::size_t count = 0;
        for (const auto& path : working_copy.file_paths) {
            // Rows left blank in the list do not count: two paths and one blank row give 2.
            count += properties_non_blank(path) ? 1 : 0;
        }
        properties_add_row(section, "fileCount", properties_text("文件数量", "File count"),
                           process_ui_count_text(count, "个", "file", "files"));
    }
    if (raw_kind == "ImageClipItem" && !is_folder) {
        // An unknown size or a zero side leaves the row out instead of showing "0 × 0 px".
        if (image_size && image_size->width != 0 && image_size->height != 0) {
            properties_add_row(section, "dimensions", properties_text("尺寸", "Dimensions"),
                               fmt::format("{} × {} px", image_size->width, image_size->height));
        }
        const std::string_view format = properties_string(detail, "imageFormat");
        if (properties_non_blank(format)) {
            properties_add_row(section, "imageFormat", properties_text("格式", "Format"), format);
        }
        // A stored size of 0 still gets its row, "0 B"; only a missing, negative or non-integer
        // value leaves it out.
        if (const auto bytes = properties_byte_count(properties_member(detail, "imageSizeBytes"))) {
            properties_add_row(section, "imageBytes", properties_text("大小", "Size"),
                               property_byte_size(*bytes));
        }
    }
    if (is_folder) {
        const Json* children = properties_member(detail, "children");
        // An empty array still gives a row with the count 0; a detail without the array gives
        // none.
        if (children != nullptr && children->is_array()) {
            properties_add_row(section, "children", properties_text("子项", "Children"),
                               process_ui_count_text(children->size(), "项", "item", "items"));
        }
    }
    // A favorite gets no pinned row, even when its detail carries the flag.
    if (!is_favorite) {
        const Json* top = properties_member(detail, "isTop");
        if (top != nullptr && top->is_boolean()) {
            properties_add_row(
                section, "isTop", properties_text("置顶", "Pinned"),
                top->get<bool>() ? properties_text("是", "Yes") : properties_text("否", "No"));
        }
    }
    const std::string_view action_title = properties_string(detail, "actionTitle");
    if (properties_non_blank(action_title)) {
        properties_add_row(section, "actionTitle", properties_text("动作", "Action"), action_title);
    }
    const std::string_view origin = properties_string(detail, "imRichOrigin");
    if (properties_non_blank(origin)) {
        properties_add_row(section, "imOrigin", properties_text("图文格式", "Rich format"),
                           properties_origin_name(origin));
    }
    return section;
}

// Whether the source page of an HTML item still describes the working copy: not when its HTML
// was emptied, nor when the HTML is unchanged but the plain text no longer is the stored one.
bool properties_source_page_applies(const Json& detail, std::string_view raw_kind,
                                    const EditorDraft& working_copy) {
    const std::string_view stored_html = properties_string(detail, "htmlData");
    // Without stored HTML, or for another kind, there is nothing to compare, so the page is kept.
    if (raw_kind != "HtmlClipItem" || stored_html.empty()) {
        return true;
    }
    if (working_copy.html_data.empty()) {
        return false;
    }
    if (working_copy.html_data != stored_html) {
        return true;
    }
    // Reached only with the HTML unchanged. With "<b>a</b>" and "a" stored, editing the text alone
    // to "ab" drops the page; had the HTML been edited as well, the test above would have kept it
    // whatever the text.
    return working_copy.body_text == properties_string(detail, "bodyText");
}

PropertySection properties_source_section(const Json& detail, bool is_favorite,
                                          std::string_view raw_kind,
                                          const EditorDraft& working_copy) {
    PropertySection section;
    section.title = properties_text("来源与时间", "Source and time");
    section.key = "source";
    // A history item has this row even without a process name. For a favorite the key's presence
    // decides, so a key holding null still gives the row, with an empty name passed on.
    if (!is_favorite || properties_member(detail, "sourceProcessName") != nullptr) {
        properties_add_row(section, "sourceProcess",
                           properties_text("来源应用", "Source application"),
                           clip_source_display_name(properties_string(detail, "sourceProcessName")));
    }
    // This row is not conditional: without a createTime its value is empty, as format_item_time
    // hands back text it cannot parse.
    properties_add_row(section, "created", properties_text("创建时间", "Created"),
                       format_item_time(properties_string(detail, "createTime")));
    const std::string_view updated = properties_string(detail, "updateTime");
    if (properties_non_blank(updated)) {
        properties_add_row(section, "updated", properties_text("更新时间", "Updated"),
                           format_item_time(updated));
    }
    const std::string_view source_url = properties_string(detail, "htmlSourceUrl");
    if (properties_non_blank(source_url) &&
        properties_source_page_applies(detail, raw_kind, working_copy)) {
        properties_add_row(section, "sourceUrl", properties_text("来源页面", "Source page"),
                           source_url);
    }
    return section;
}

PropertySection properties_identifiers_section(const Json& detail, std::string_view raw_kind) {
    PropertySection section;
    section.title = properties_text("标识", "Identifiers");
    section.key = "identifiers";
    section.collapsible = true;
    // The ID and the raw type are listed even when empty; the parent and action rows below need a
    // value that is not blank.
    properties_add_row(section, "id", properties_text("条目 ID", "Item ID"),
                       properties_string(detail, "id"));
    properties_add_row(section, "rawKind", properties_text("原始类型", "Raw type"), raw_kind);
    const std::string_view parent = properties_string(detail, "parentId");
    if (properties_non_blank(parent)) {
        properties_add_row(section, "parentId", properties_text("父级 ID", "Parent ID"), parent);
    }
    const std::string_view action = properties_string(detail, "actionId");
    if (properties_non_blank(action)) {
        properties_add_row(section, "actionId", properties_text("动作 ID", "Action ID"), action);
    }
    // Has to run after the last row is added, since new_property_row creates each row with
    // monospace off.
    for (auto& row : section.rows) {
        row.monospace = true;
    }
    return section;
}

}  // namespace

// Matches the whole kind with its letter case; an empty or unknown kind falls through to "Other
// item".
std::string clip_kind_label(std::string_view kind) {
    struct KindLabel {
        std::string_view kind;
        std::string_view chinese;
        std::string_view english;
    };
    static constexpr KindLabel kLabels[] = {
        {"TextClipItem", "纯文本", "Plain text"},
        {"HtmlClipItem", "HTML 富文本", "HTML rich text"},
        {"QQRichTextItem", "即时通讯图文", "IM rich content"},
        {"ImageClipItem", "图片", "Image"},
        {"FileClipItem", "文件", "Files"},
        {"LinkClipItem", "链接", "Link"},
        {"CmdClipItem", "命令", "Command"},
        {"ActionClipItem", "Ulvoran 动作", "Ulvoran action"},
        {"StepClipItem", "Ulvoran 步骤", "Ulvoran steps"},
        {"FavoriteClipItem", "收藏夹", "Folder"},
    };
    for (const auto& label : kLabels) {
        if (label.kind == kind) {
            return properties_text(label.chinese, label.english);
        }
    }
    return properties_text("其他条目", "Other item");
}

std::string format_item_time(std::string_view text) {
    const auto instant =
        parse_rfc3339(text, Rfc3339Rules{.signed_years = false, .utc_offset_word = false});
    if (!instant) {
        // Text that is no valid time is shown as stored, so the user still sees the value.
        return std::string(text);
    }
    // The clock time and the offset are both taken for the same instant, so they agree on either
    // side of a daylight-saving change. An instant of 08:30:00 UTC in a zone two hours ahead ends
    // in "10:30:00 (UTC+02:00)".
    const LocalDateTime local = utc_to_local(*instant);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} (UTC{})", local.year, local.month,
                       local.day, local.hour, local.minute, local.second,
                       properties_offset_text(local_utc_offset_seconds(*instant)));
}

std::string property_byte_size(std::uint64_t bytes) {
    if (bytes <= 1023) {
        return fmt::format("{} B", bytes);
    }
    if (bytes <= 1048575) {
        return properties_one_decimal(static_cast<double>(bytes) / 1024.0) + " KB";
    }
    return properties_one_decimal(static_cast<double>(bytes) / 1048576.0) + " MB";
}

std::string property_text_stats(std::string_view text) {
    // Line breaks count as characters as well: "a\r\nb" gives 4 characters and 2 lines.
    return process_ui_count_text(properties_char_count(text), "字符", "character", "characters") +
           " · " + process_ui_count_text(properties_line_count(text), "行", "line", "lines");
}

PropertyRow new_property_row(std::string_view key, std::string_view label, std::string_view value) {
    // Label and value are copied into strings of their own, but the key is passed on as the view
    // it came in. The callers here pass literals, which last as long as the program; a key built
    // at run time would have to outlive the row.
    return PropertyRow{
        .label = std::string(label), .value = std::string(value), .key = key, .monospace = false};
}

PropertiesModel build_properties_model(const std::optional<Json>& detail, bool is_favorite,
                                       const EditorDraft& working_copy,
                                       const std::optional<EditorImageSize>& image_size) {
    // No detail gives a model without sections. A detail that is present but not an object still
    // gives all three, with empty values.
    if (!detail) {
        return {};
    }
    const Json& item = *detail;
    const std::string_view raw_kind = properties_string(item, "kind");
    const Json* folder_flag = properties_member(item, "isFolder");
    // Only a favorite can be a folder, either by a true isFolder flag or by its kind; a history
    // item with the same flag keeps its own kind. A flag of another type than boolean is ignored.
    const bool is_folder =
        is_favorite &&
        ((folder_flag != nullptr && folder_flag->is_boolean() && folder_flag->get<bool>()) ||
         raw_kind == "FavoriteClipItem");

    PropertiesModel model;
    model.effective_kind = is_folder ? std::string("FavoriteClipItem") : std::string(raw_kind);
    model.kind_label = clip_kind_label(model.effective_kind);
    // A title of white space alone counts as untitled; any other is shown untrimmed.
    model.title = properties_non_blank(working_copy.title)
                      ? working_copy.title
                      : properties_text("未命名条目", "Untitled item");
    model.is_favorite = is_favorite;
    model.id = std::string(properties_string(item, "id"));
    model.sections.push_back(properties_item_section(
        item, is_favorite, is_folder, raw_kind, model.effective_kind, working_copy, image_size));
    model.sections.push_back(properties_source_section(item, is_favorite, raw_kind, working_copy));
    model.sections.push_back(properties_identifiers_section(item, raw_kind));
    return model;
}

}  // namespace qm
