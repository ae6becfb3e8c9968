#pragma once
// The help documents: four embedded sources in a small line-oriented markup (a Markdown subset
// plus a few component tags), parsed into blocks of run-annotated text, with heading anchors and
// a table of contents. Parsing never fails: malformed markup degrades to literal text, ignored
// lines or a construct that takes the rest of the document.
//
// Every source exists in a Chinese and an English edition ("help-about.mdx" and
// "help-about.en.mdx", the constants too); the UI language picks one. The English edition's
// headings take the anchors of the Chinese edition's headings in order, so an anchor (a jump, a
// link, the active directory entry) names the same place in both.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qm::help {

// One stretch of an InlineText with one set of attributes; byte offsets into the text.
struct InlineRun {
    std::optional<std::string> link;
    std::size_t start = 0;
    std::size_t end = 0;  // exclusive
    bool bold = false;
    bool code = false;

    bool operator==(const InlineRun&) const = default;
};

// Plain text with its markup removed and runs covering every byte exactly once; adjacent runs
// never share all of bold, code and link.
struct InlineText {
    std::string text;
    std::vector<InlineRun> runs;

    // Appends one character (its UTF-8 bytes) with the given attributes, extending the last run
    // when it matches.
    void append(std::string_view character, bool bold, bool code,
                const std::optional<std::string>& link);

    bool operator==(const InlineText&) const = default;
};

struct HelpBlock;

struct HeadingBlock {
    std::string anchor;
    InlineText text;
    std::uint8_t level = 1;  // 1..6
    bool operator==(const HeadingBlock&) const = default;
};
struct ParagraphBlock {
    InlineText text;
    bool operator==(const ParagraphBlock&) const = default;
};
struct ListItemBlock {
    std::string marker;  // "•" or the digits followed by "."
    InlineText text;
    bool operator==(const ListItemBlock&) const = default;
};
struct TableBlock {
    std::vector<InlineText> header;
    std::vector<std::vector<InlineText>> rows;  // each exactly as wide as the header
    bool operator==(const TableBlock&) const = default;
};
struct NoteBlock {
    std::string title;
    std::vector<HelpBlock> children;
    bool operator==(const NoteBlock&) const;
};
struct CodeBlock {
    std::string text;  // the fenced lines joined with "\n"
    bool operator==(const CodeBlock&) const = default;
};
struct CommandCatalogBlock {
    bool operator==(const CommandCatalogBlock&) const = default;
};
struct SoftwareInfoBlock {
    bool operator==(const SoftwareInfoBlock&) const = default;
};
struct DonationGalleryBlock {
    bool operator==(const DonationGalleryBlock&) const = default;
};

// One block of a document, in the order the docs page dispatches on.
struct HelpBlock {
    std::variant<HeadingBlock, ParagraphBlock, ListItemBlock, TableBlock, NoteBlock, CodeBlock,
                 CommandCatalogBlock, SoftwareInfoBlock, DonationGalleryBlock>
        value;
    bool operator==(const HelpBlock&) const = default;
};

// One entry of the table of contents: a heading of level 1 to 4 at a document's top level.
struct TocEntry {
    std::string anchor;
    std::string title;
    std::uint8_t level = 1;
    bool operator==(const TocEntry&) const = default;
};

// One embedded document: its id (the prefix of its anchors), its source and its blocks.
struct HelpDocument {
    std::string id;
    std::string_view source;
    std::vector<HelpBlock> blocks;
};

// Which edition of the documents (and of the command catalogue) is shown.
enum class HelpEdition : std::uint8_t { Chinese, English };

// The edition of the process's UI language at this moment.
HelpEdition help_edition_for_ui();

// The document ids, in the order of the table of contents and the docs page.
inline constexpr std::string_view kHelpDocumentIds[] = {"clip-usage", "commands", "software-info",
                                                        "about"};

// The embedded sources of `edition` parsed in the fixed order, and their table of contents.
std::pair<std::vector<HelpDocument>, std::vector<TocEntry>> load_help_documents(
    HelpEdition edition);

// The lines of a source: split at "\n", a "\r" before it removed, no empty line after a final
// line break.
std::vector<std::string_view> split_help_lines(std::string_view source);

// Parses from `cursor` to the end of the lines or to a closing note line (consumed); advances the
// cursor. `used_anchors` is the document's set, shared with nested notes. The edition gives the
// default note title and the constants.
std::vector<HelpBlock> parse_help_blocks(std::span<const std::string_view> lines,
                                         std::size_t& cursor, std::string_view doc_id,
                                         std::set<std::string>& used_anchors,
                                         HelpEdition edition = HelpEdition::Chinese);

// A whole document source, with its own anchor set.
std::vector<HelpBlock> parse_help_document(std::string_view source, std::string_view doc_id,
                                           HelpEdition edition = HelpEdition::Chinese);

// Appends `text` with its inline markup (bold, code, links, escapes) resolved; the attributes
// are inherited from the enclosing markup.
void parse_inline_runs(InlineText& target, std::string_view text, bool bold, bool code,
                       const std::optional<std::string>& link);
// The inline markup of one paragraph, line or cell.
InlineText parse_inline_text(std::string_view text);

// The value of the double-quoted attribute `name` in a tag line.
std::optional<std::string> help_attribute(std::string_view tag_line, std::string_view name);

// The name-value pairs of a constants source (lines `export const NAME = "VALUE";`).
std::vector<std::pair<std::string, std::string>> read_doc_constants(std::string_view source);

// Substitutes the document constants (of the edition's embedded constants source) and turns
// link components into Markdown links; removes span tags.
std::string expand_doc_components(std::string_view text,
                                  HelpEdition edition = HelpEdition::Chinese);
// The same with the given constants, which must be in ascending order of name.
std::string expand_doc_components(std::string_view text,
                                  std::span<const std::pair<std::string, std::string>> constants);

// The cells of a pipe-table line.
std::vector<std::string> split_table_row(std::string_view line);

// The anchor slug of a heading's plain text (before the document prefix and de-duplication).
std::string heading_slug(std::string_view text);

// Headings of level 1 to 4 of every document's top level, in order.
std::vector<TocEntry> collect_toc(std::span<const HelpDocument> documents);

}  // namespace qm::help
