#include "ui/management/help_documents.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

#include "assets/embedded_assets.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm::help {
namespace {

constexpr std::string_view kNoteClose = "</Note>";
constexpr std::string_view kDefaultNoteTitleChinese = "提示";
constexpr std::string_view kDefaultNoteTitleEnglish = "Note";
constexpr std::size_t kSlugLength = 48;
constexpr std::array<std::string_view, 3> kLinkComponents = {"ExternalLink", "DocExternalButton",
                                                             "DocShellUriLink"};

// The embedded source of one document or of the constants; empty when the file is missing,
// which the build's asset table never allows.
std::string_view embedded_text(std::string_view name) {
    const auto bytes = assets::load_embedded_asset(name);
    if (!bytes) {
        return {};
    }
    return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

// The file of a document or of the constants ("help-" + `stem` + `extension`) in `edition`.
std::string help_source_name(std::string_view stem, std::string_view extension,
                             HelpEdition edition) {
    return "help-" + std::string(stem) + (edition == HelpEdition::English ? ".en" : "") +
           std::string(extension);
}

// The constants never change while the program runs: each edition's are read once.
const std::vector<std::pair<std::string, std::string>>& embedded_constants(HelpEdition edition) {
    static const std::vector<std::pair<std::string, std::string>> chinese = read_doc_constants(
        embedded_text(help_source_name("constants", ".ts", HelpEdition::Chinese)));
    static const std::vector<std::pair<std::string, std::string>> english = read_doc_constants(
        embedded_text(help_source_name("constants", ".ts", HelpEdition::English)));
    return edition == HelpEdition::English ? english : chinese;
}

// Every heading of `blocks` in document order, those inside notes included.
void collect_headings(std::vector<HelpBlock>& blocks, std::vector<HeadingBlock*>& headings) {
    for (HelpBlock& block : blocks) {
        if (auto* heading = std::get_if<HeadingBlock>(&block.value)) {
            headings.push_back(heading);
        } else if (auto* note = std::get_if<NoteBlock>(&block.value)) {
            collect_headings(note->children, headings);
        }
    }
}

// Gives the headings of `translated` the anchors of the same headings of `original`: when both
// have as many headings, at the same levels in the same order (the editions share their
// outline); otherwise `translated` keeps its own.
void share_anchors(std::vector<HelpBlock>& translated, std::vector<HelpBlock> original) {
    std::vector<HeadingBlock*> ours;
    std::vector<HeadingBlock*> theirs;
    collect_headings(translated, ours);
    collect_headings(original, theirs);
    if (ours.size() != theirs.size()) {
        return;
    }
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (ours[i]->level != theirs[i]->level) {
            return;
        }
    }
    for (std::size_t i = 0; i < ours.size(); ++i) {
        ours[i]->anchor = theirs[i]->anchor;
    }
}

// A level-1 heading is the document's own anchor; every other heading gets the document id, "--"
// and its slug, numbered from "-2" on when the document already used that anchor.
std::string heading_anchor(std::string_view doc_id, std::uint8_t level, std::string_view plain,
                           std::set<std::string>& used) {
    if (level == 1) {
        return "doc-" + std::string(doc_id);
    }
    const std::string base = std::string(doc_id) + "--" + heading_slug(plain);
    std::string anchor = base;
    for (int n = 2; used.contains(anchor); ++n) {
        anchor = base + "-" + std::to_string(n);
    }
    used.insert(anchor);
    return anchor;
}

// The heading level of a trimmed line: 1 to 6 "#" followed by a space.
std::optional<std::uint8_t> heading_level(std::string_view line) {
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') {
        ++hashes;
    }
    if (hashes == 0 || hashes > 6 || hashes >= line.size() || line[hashes] != ' ') {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(hashes);
}

bool is_separator_row(std::string_view line) {
    const std::vector<std::string> cells = split_table_row(line);
    if (cells.empty()) {
        return false;
    }
    return std::ranges::all_of(cells, [](const std::string& cell) {
        std::string_view rest = cell;
        while (!rest.empty() && rest.front() == ':') {
            rest.remove_prefix(1);
        }
        while (!rest.empty() && rest.back() == ':') {
            rest.remove_suffix(1);
        }
        rest = trim_unicode(rest);
        return rest.size() >= 3 && std::ranges::all_of(rest, [](char c) { return c == '-'; });
    });
}

std::vector<InlineText> table_cells(std::string_view line) {
    std::vector<InlineText> cells;
    for (const std::string& cell : split_table_row(line)) {
        cells.push_back(parse_inline_text(cell));
    }
    return cells;
}

// "digits. rest" with at least one ASCII digit before the first ". ".
std::optional<std::pair<std::string_view, std::string_view>> numbered_item(std::string_view line) {
    const std::size_t split = line.find(". ");
    if (split == std::string_view::npos || split == 0) {
        return std::nullopt;
    }
    const std::string_view digits = line.substr(0, split);
    if (!std::ranges::all_of(digits, [](char c) { return is_ascii_digit(c); })) {
        return std::nullopt;
    }
    return std::pair{digits, line.substr(split + 2)};
}

bool last_visible_is_semicolon(std::string_view line) {
    const std::string_view trimmed = trim_unicode(line);
    return !trimmed.empty() && trimmed.back() == ';';
}

std::string collapse_white_space(std::string_view text) {
    return collapse_unicode_white_space(text);
}

// Replaces every occurrence of `from` in `text`.
void replace_every(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return;
    }
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// One link component tag after another: "<Tag ...>inner</Tag>" becomes "[inner](href)".
void expand_link_components(std::string& text, std::string_view tag) {
    const std::string open = "<" + std::string(tag) + " ";
    const std::string close = "</" + std::string(tag) + ">";
    for (;;) {
        const std::size_t start = text.find(open);
        if (start == std::string::npos) {
            return;
        }
        const std::size_t open_end = text.find('>', start);
        if (open_end == std::string::npos) {
            return;
        }
        const std::size_t close_at = text.find(close, open_end);
        if (close_at == std::string::npos) {
            return;
        }
        const std::string href =
            help_attribute(std::string_view(text).substr(start, open_end + 1 - start), "href")
                .value_or("");
        const std::string inner = collapse_white_space(
            std::string_view(text).substr(open_end + 1, close_at - open_end - 1));
        text.replace(start, close_at + close.size() - start, "[" + inner + "](" + href + ")");
    }
}

void remove_span_tags(std::string& text) {
    for (;;) {
        const std::size_t start = text.find("<span");
        if (start == std::string::npos) {
            break;
        }
        const std::size_t end = text.find('>', start);
        if (end == std::string::npos) {
            break;
        }
        text.erase(start, end + 1 - start);
    }
    replace_every(text, "</span>", "");
}

bool is_numeric_character(char32_t c) {
    const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string unicode_lower(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string lower;
    unicode.toUTF8String(lower);
    return lower;
}

// Parses the lines of one construct that runs to the end of the document or a closing line:
// the raw lines after the cursor up to the first whose trimmed form begins with `closing`
// (consumed, not collected).
std::vector<std::string_view> collect_until(std::span<const std::string_view> lines,
                                            std::size_t& cursor, std::string_view closing) {
    std::vector<std::string_view> collected;
    while (cursor < lines.size()) {
        const std::string_view raw = lines[cursor++];
        if (trim_unicode(raw).starts_with(closing)) {
            break;
        }
        collected.push_back(raw);
    }
    return collected;
}

}  // namespace

bool NoteBlock::operator==(const NoteBlock&) const = default;

void InlineText::append(std::string_view character, bool bold, bool code,
                        const std::optional<std::string>& link) {
    const std::size_t start = text.size();
    text.append(character);
    if (!runs.empty()) {
        InlineRun& last = runs.back();
        if (last.end == start && last.bold == bold && last.code == code && last.link == link) {
            last.end = text.size();
            return;
        }
    }
    runs.push_back(
        InlineRun{.link = link, .start = start, .end = text.size(), .bold = bold, .code = code});
}

std::vector<std::string_view> split_help_lines(std::string_view source) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < source.size()) {
        std::size_t end = source.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) {
            end = source.size();
        }
        std::string_view line = source.substr(start, end - start);
        if (!last && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = last ? source.size() : end + 1;
    }
    return lines;
}

InlineText parse_inline_text(std::string_view text) {
    InlineText inline_text;
    parse_inline_runs(inline_text, text, false, false, std::nullopt);
    return inline_text;
}

void parse_inline_runs(InlineText& target, std::string_view text, bool bold, bool code,
                       const std::optional<std::string>& link) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = decode_utf8_at(text, i).length;
        if (code) {
            target.append(text.substr(i, length), bold, code, link);
            i += length;
            continue;
        }
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("**")) {
            const std::size_t close = text.find("**", i + 2);
            if (close != std::string_view::npos) {
                parse_inline_runs(target, text.substr(i + 2, close - i - 2), true, false, link);
                i = close + 2;
                continue;
            }
        } else if (rest.front() == '`') {
            const std::size_t close = text.find('`', i + 1);
            if (close != std::string_view::npos) {
                parse_inline_runs(target, text.substr(i + 1, close - i - 1), bold, true, link);
                i = close + 1;
                continue;
            }
        } else if (rest.front() == '[') {
            const std::size_t middle = text.find("](", i + 1);
            const std::size_t close =
                middle == std::string_view::npos ? middle : text.find(')', middle + 2);
            if (close != std::string_view::npos) {
                const std::string target_text(text.substr(middle + 2, close - middle - 2));
                parse_inline_runs(target, text.substr(i + 1, middle - i - 1), bold, false,
                                  target_text);
                i = close + 1;
                continue;
            }
        } else if (rest.front() == '\\' && rest.size() > 1 &&
                   std::string_view("\\`*[]|").find(rest[1]) != std::string_view::npos) {
            target.append(rest.substr(1, 1), bold, code, link);
            i += 2;
            continue;
        }
        target.append(text.substr(i, length), bold, code, link);
        i += length;
    }
}

std::optional<std::string> help_attribute(std::string_view tag_line, std::string_view name) {
    const std::string key = std::string(name) + "=\"";
    const std::size_t at = tag_line.find(key);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t value_start = at + key.size();
    const std::size_t value_end = tag_line.find('"', value_start);
    if (value_end == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(tag_line.substr(value_start, value_end - value_start));
}

std::vector<std::pair<std::string, std::string>> read_doc_constants(std::string_view source) {
    constexpr std::string_view kPrefix = "export const ";
    std::vector<std::pair<std::string, std::string>> constants;
    for (const std::string_view line : split_help_lines(source)) {
        if (!line.starts_with(kPrefix)) {
            continue;
        }
        const std::size_t equals = line.find(" = ", kPrefix.size());
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view right = line.substr(equals + 3);
        if (!right.starts_with('"')) {
            continue;
        }
        const std::size_t quote = right.find('"', 1);
        const std::string_view value =
            right.substr(1, quote == std::string_view::npos ? std::string_view::npos : quote - 1);
        constants.emplace_back(std::string(line.substr(kPrefix.size(), equals - kPrefix.size())),
                               std::string(value));
    }
    std::ranges::stable_sort(constants, {}, &std::pair<std::string, std::string>::first);
    return constants;
}

HelpEdition help_edition_for_ui() {
    return process_ui_is_chinese() ? HelpEdition::Chinese : HelpEdition::English;
}

std::string expand_doc_components(std::string_view text, HelpEdition edition) {
    return expand_doc_components(text, embedded_constants(edition));
}

std::string expand_doc_components(std::string_view text,
                                  std::span<const std::pair<std::string, std::string>> constants) {
    std::string expanded(text);
    for (const auto& [name, value] : constants) {
        replace_every(expanded, "href={" + name + "}", "href=\"" + value + "\"");
        replace_every(expanded, "{" + name + "}", value);
    }
    for (const std::string_view tag : kLinkComponents) {
        expand_link_components(expanded, tag);
    }
    remove_span_tags(expanded);
    return expanded;
}

std::vector<std::string> split_table_row(std::string_view line) {
    std::string_view rest = trim_unicode(line);
    while (!rest.empty() && rest.front() == '|') {
        rest.remove_prefix(1);
    }
    while (!rest.empty() && rest.back() == '|') {
        rest.remove_suffix(1);
    }
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '\\' && i + 1 < rest.size()) {
            if (rest[i + 1] != '|') {
                cell.push_back('\\');
            }
            cell.push_back(rest[i + 1]);
            ++i;
        } else if (c == '|') {
            cells.emplace_back(trim_unicode(cell));
            cell.clear();
        } else {
            cell.push_back(c);
        }
    }
    cells.emplace_back(trim_unicode(cell));
    return cells;
}

// Slug: lower-cased, white space runs to one "-" each (a run ends at any other character, kept
// or dropped), letters, numbers and "-" kept, everything else dropped; 48 characters at most.
std::string heading_slug(std::string_view text) {
    const std::string lower = unicode_lower(trim_unicode(text));
    std::string slug;
    std::size_t characters = 0;
    bool in_white_space = false;
    for (std::size_t i = 0; i < lower.size();) {
        const Utf8Char c = decode_utf8_at(lower, i);
        const std::string_view bytes = std::string_view(lower).substr(i, c.length);
        i += c.length;
        if (is_unicode_whitespace(c.code_point)) {
            if (!in_white_space) {
                slug.append("-");
                ++characters;
            }
            in_white_space = true;
            continue;
        }
        in_white_space = false;
        if (u_hasBinaryProperty(static_cast<UChar32>(c.code_point), UCHAR_ALPHABETIC) ||
            is_numeric_character(c.code_point) || c.code_point == '-') {
            slug.append(bytes);
            ++characters;
        }
    }
    slug = std::string(first_scalars(slug, kSlugLength));
    if (slug.empty()) {
        return "section";
    }
    return slug;
}

std::vector<HelpBlock> parse_help_blocks(std::span<const std::string_view> lines,
                                         std::size_t& cursor, std::string_view doc_id,
                                         std::set<std::string>& used_anchors, HelpEdition edition) {
    std::vector<HelpBlock> blocks;
    while (cursor < lines.size()) {
        const std::string_view raw = lines[cursor];
        const std::string_view line = trim_unicode(raw);
        ++cursor;
        if (line.empty()) {
            continue;
        }
        if (line == kNoteClose) {
            break;
        }
        if (line.starts_with("import ")) {
            // The import runs to the first line, this one included, that ends in a semicolon.
            if (!last_visible_is_semicolon(raw)) {
                while (cursor < lines.size() && !last_visible_is_semicolon(lines[cursor++])) {
                }
            }
            continue;
        }
        if (line.starts_with("<Note ")) {
            std::string title = help_attribute(line, "title")
                                    .value_or(std::string(edition == HelpEdition::English
                                                              ? kDefaultNoteTitleEnglish
                                                              : kDefaultNoteTitleChinese));
            std::vector<HelpBlock> children =
                parse_help_blocks(lines, cursor, doc_id, used_anchors, edition);
            blocks.push_back(
                {NoteBlock{.title = std::move(title), .children = std::move(children)}});
            continue;
        }
        if (line.starts_with("<DocNoteRow ")) {
            const std::string label = help_attribute(line, "label").value_or("");
            std::string body;
            for (const std::string_view row : collect_until(lines, cursor, "</DocNoteRow>")) {
                body.append(row);
                body.push_back(' ');
            }
            const std::string collapsed =
                collapse_white_space(expand_doc_components(body, edition));
            blocks.push_back(
                {ParagraphBlock{parse_inline_text("**" + label + "**: " + collapsed)}});
            continue;
        }
        if (line.starts_with("<ExternalLink ") || line.starts_with("<DocExternalButton ") ||
            line.starts_with("<DocShellUriLink ")) {
            std::string text(line);
            while (text.find("</") == std::string::npos && cursor < lines.size()) {
                text.push_back(' ');
                text.append(lines[cursor++]);
            }
            blocks.push_back(
                {ParagraphBlock{parse_inline_text(expand_doc_components(text, edition))}});
            continue;
        }
        if (line == "<DonateQrGallery />") {
            blocks.push_back({DonationGalleryBlock{}});
            continue;
        }
        if (line == "<DocCommandCatalog />") {
            blocks.push_back({CommandCatalogBlock{}});
            continue;
        }
        if (line == "<SoftwareInfoPanel />") {
            blocks.push_back({SoftwareInfoBlock{}});
            continue;
        }
        if (line.starts_with('<')) {
            continue;
        }
        if (line.starts_with("```")) {
            std::string code;
            bool first = true;
            for (const std::string_view code_line : collect_until(lines, cursor, "```")) {
                if (!first) {
                    code.push_back('\n');
                }
                code.append(code_line);
                first = false;
            }
            blocks.push_back({CodeBlock{std::move(code)}});
            continue;
        }
        if (const auto level = heading_level(line)) {
            const std::string_view heading_text = trim_unicode(line.substr(*level + 1));
            InlineText text = parse_inline_text(heading_text);
            std::string anchor = heading_anchor(doc_id, *level, text.text, used_anchors);
            blocks.push_back({HeadingBlock{
                .anchor = std::move(anchor), .text = std::move(text), .level = *level}});
            continue;
        }
        if (line.starts_with('|') && cursor < lines.size() && is_separator_row(lines[cursor])) {
            TableBlock table{.header = table_cells(line), .rows = {}};
            ++cursor;
            while (cursor < lines.size()) {
                const std::string_view row = trim_unicode(lines[cursor]);
                if (row.empty() || !row.starts_with('|')) {
                    break;
                }
                std::vector<InlineText> cells = table_cells(row);
                cells.resize(table.header.size());
                table.rows.push_back(std::move(cells));
                ++cursor;
            }
            blocks.push_back({std::move(table)});
            continue;
        }
        if (line.starts_with("- ")) {
            blocks.push_back(
                {ListItemBlock{.marker = "•", .text = parse_inline_text(line.substr(2))}});
            continue;
        }
        if (const auto item = numbered_item(line)) {
            blocks.push_back({ListItemBlock{.marker = std::string(item->first) + ".",
                                            .text = parse_inline_text(item->second)}});
            continue;
        }
        blocks.push_back({ParagraphBlock{parse_inline_text(line)}});
    }
    return blocks;
}

std::vector<HelpBlock> parse_help_document(std::string_view source, std::string_view doc_id,
                                           HelpEdition edition) {
    const std::vector<std::string_view> lines = split_help_lines(source);
    std::size_t cursor = 0;
    std::set<std::string> used;
    return parse_help_blocks(lines, cursor, doc_id, used, edition);
}

std::vector<TocEntry> collect_toc(std::span<const HelpDocument> documents) {
    std::vector<TocEntry> toc;
    for (const HelpDocument& document : documents) {
        for (const HelpBlock& block : document.blocks) {
            const auto* heading = std::get_if<HeadingBlock>(&block.value);
            if (heading != nullptr && heading->level <= 4) {
                toc.push_back({heading->anchor, heading->text.text, heading->level});
            }
        }
    }
    return toc;
}

std::pair<std::vector<HelpDocument>, std::vector<TocEntry>> load_help_documents(
    HelpEdition edition) {
    std::vector<HelpDocument> documents;
    for (const std::string_view id : kHelpDocumentIds) {
        const std::string_view source = embedded_text(help_source_name(id, ".mdx", edition));
        std::vector<HelpBlock> blocks = parse_help_document(source, id, edition);
        if (edition != HelpEdition::Chinese) {
            share_anchors(blocks, parse_help_document(embedded_text(help_source_name(
                                                          id, ".mdx", HelpEdition::Chinese)),
                                                      id, HelpEdition::Chinese));
        }
        documents.push_back(
            HelpDocument{.id = std::string(id), .source = source, .blocks = std::move(blocks)});
    }
    std::vector<TocEntry> toc = collect_toc(documents);
    return {std::move(documents), std::move(toc)};
}

}  // namespace qm::help
