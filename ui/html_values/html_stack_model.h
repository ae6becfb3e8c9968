#pragma once
// A model of the HTML5 tree builder's stack of open elements, run in one linear pass over HTML
// text without building a tree. The tree builder's cost grows with the depth of its stack (every
// scope check walks it) and with the attributes of one tag (each new one is compared with all
// before it), so callers that hand text to it first go over the text with this model and decide,
// token by token, what the tree builder may see: the HTML preview finds where its node and depth
// limits are first passed and where parsing must stop; the plain text of an HTML item leaves out
// the start and end tags that would nest too deep.
//
// The model reads the text as the tokenizer does (tags and their attributes, comments, doctypes,
// CDATA sections, the content of script, style, title and the other elements whose content is
// text, with the script escapes) and follows the tree builder's rules that change the stack: the
// head before the body, the implied ends of paragraphs, list items, options, ruby parts, cells,
// rows and table sections, the implied table sections and rows, the insertion modes of tables,
// templates and select content, end tags that stop at scope boundaries and special elements, the
// form element pointer, the formatting elements that stay active when an outer end tag pops them
// and are made again before the next content (up to the list's markers), the formatting end tags
// that move a block out of its formatting element, foster parenting beside tables, foreign (SVG
// and MathML) content with its integration points and break-outs, and the attributes merged onto
// the html and body elements. Where the tree builder in use departs from the HTML standard (its
// older rules for moving a block, the element names it does not know, which it tells apart by
// nothing) the model follows the tree builder. It estimates the nodes made and the depth each
// node gets (the document 0, html 1, body 2). Where a rule is not followed exactly (the
// document's quirks, a frameset replacing the body, formatting elements compared by the text of
// their attributes), the model keeps elements open that the tree builder closes, never the
// reverse, so a document never nests deeper than the model says.
//
// Step by step: next() reads a token against the state left by the tokens before it; the caller
// then keeps it (the tree builder will see it) or drops it (the model goes on as if its bytes
// were not in the text). The work per token is bounded by the stack's depth, which the caller
// bounds by dropping or stopping. Single-threaded; the text must outlive the model.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qm {

enum class HtmlStackTokenKind : std::uint8_t {
    Text,  // character data up to the next markup, a CDATA section, or the content of an
           // element whose content is text
    StartTag,
    EndTag,
    Comment,     // a comment, or markup the tokenizer reads as one (`<?...>`, `</ x>`, `<!x>`)
    Doctype,     // a doctype, or `</>`: no node
    Unfinished,  // a tag (or attribute value) that the text ends inside: the tree builder drops it
};

struct HtmlStackToken {
    HtmlStackTokenKind kind = HtmlStackTokenKind::Text;
    std::size_t begin = 0;  // the token's bytes: [begin, end)
    std::size_t end = 0;
    // Tags (unfinished ones included): the name in ASCII lower case and the attributes.
    std::string name;
    std::size_t attribute_count = 0;
    // When the tag has more attributes than the model's attribute limit: just past the last
    // attribute within the limit, and where the first one past it starts (after the white space
    // or "/" that separates them). Both are `end` otherwise.
    std::size_t limit_end = 0;
    std::size_t excess_begin = 0;
    bool self_closing = false;  // the tag ends in "/>"
    // Start tags, as the state before the tag tells:
    bool opens = false;            // keeping it may leave an element open after the tag
    bool content_is_text = false;  // its content up to its end tag is text (script, title, ...)
    bool formatting = false;       // an HTML formatting element (a, b, font, ...)
    // An SVG or MathML element named like an HTML table part, select, template or document
    // element. The tree builder in use takes it for the HTML one when it works out its
    // insertion mode again and can then abort the whole process; no real document has one,
    // and callers never let the tree builder see it.
    bool unsafe = false;
};

class HtmlStackModel {
public:
    // `attribute_limit` only sets where `limit_end` and `excess_begin` fall.
    explicit HtmlStackModel(std::string_view text,
                            std::size_t attribute_limit = std::numeric_limits<std::size_t>::max());

    // Reads the next token, keeping the one before if it was neither kept nor dropped; false at
    // the end of the text.
    bool next();
    const HtmlStackToken& token() const { return token_; }
    // The tree builder sees the token.
    void keep();
    // The token's bytes are left out of the text.
    void drop();
    // A start tag is left out with everything up to and through its matching end tag (same-name
    // tags nested in it are counted; the text's end when there is none).
    void drop_element();

    // The stack of open elements, html and body included.
    std::size_t open_elements() const { return stack_.size(); }
    // The estimated nodes made so far (the document, html, head and body included) and the
    // greatest depth any of them got.
    std::size_t nodes() const { return nodes_; }
    std::uint32_t max_depth() const { return max_depth_; }
    // The depth of the node the last kept token made (a start tag's element, a text's node);
    // zero when it made none.
    std::uint32_t placed_depth() const { return placed_depth_; }
    // The active formatting elements after the last marker.
    std::size_t active_formatting() const;
    // The attributes merged onto the html and the body element by their start tags.
    std::size_t html_attributes() const { return html_attributes_; }
    std::size_t body_attributes() const { return body_attributes_; }

private:
    enum class Space : std::uint8_t { Html, Svg, MathMl };
    enum class TableMode : std::uint8_t {
        None,
        Template,
        Table,
        Section,
        Row,
        Cell,
        Caption,
        ColumnGroup
    };
    struct Open {
        std::string name;
        std::uint32_t depth = 0;
        std::uint64_t id = 0;
        Space space = Space::Html;
        bool formatting = false;
        bool marker = false;
        bool special = false;
        bool scope_boundary = false;
        bool html_integration = false;  // foreign content whose start tags and text are HTML
        bool text_integration = false;  // MathML text: the same, but for mglyph and malignmark
        bool unknown = false;           // an HTML element the tree builder does not know
        bool select_in_table = false;   // a select opened in a table part
        // A template: the mode its first start tag chose for its content (Template: none yet;
        // None: as the body).
        TableMode template_mode = TableMode::Template;
    };
    // An entry of the list of active formatting elements: a marker, or an element by id.
    struct Active {
        bool marker = false;
        std::string name;
        std::string_view attributes;
        std::uint64_t id = 0;
    };
    // Where the tokenizer is inside a script's content.
    enum class ScriptState : std::uint8_t { Data, Escaped, DoubleEscaped };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };

    // Reading.
    void read_token();
    void read_text();
    void read_markup_declaration();
    void read_bogus_comment(std::size_t from);
    void read_tag(std::size_t name_begin, bool end_tag);
    void classify_start_tag();
    void find_raw_text_end(std::size_t from, ScriptState state);
    std::size_t script_word_end(std::size_t at) const;
    bool is_script_word(std::size_t begin, std::size_t end) const;
    bool token_is(std::uint32_t classes) const { return (token_classes_ & classes) != 0; }
    bool foreign_rules_for(std::string_view name) const;
    bool breaks_out(std::string_view name) const;

    // The tree's side.
    const Open& top() const { return stack_.back(); }
    Open& top_mutable() { return stack_.back(); }
    const Open& current_select() const;
    bool template_of_columns() const;
    bool is_open(std::string_view name) const;
    std::uint32_t insertion_depth(bool fostered) const;
    std::uint32_t table_depth(std::size_t below) const;
    void note_node(std::uint32_t depth);
    void insert_leaf(bool fostered);
    void push(std::string name, Space space, std::string_view attributes, bool fostered);
    void count_open(const Open& open, int change);
    void pop_one();
    void pop_to(std::size_t index);
    void clear_to_marker();
    bool close_cell(bool caption);
    void erase_open(std::size_t index);
    Active* active_of(std::uint64_t id);
    void erase_active(std::uint64_t id);
    void erase_active_at(std::size_t index);
    void relist(std::uint64_t from, std::uint64_t to);
    template <typename Match, typename Boundary>
    std::optional<std::size_t> find_open(Match match, Boundary boundary) const;
    std::optional<std::size_t> in_scope(std::string_view name, bool button = false,
                                        bool list_item = false) const;
    std::optional<std::size_t> in_table_scope(std::string_view name) const;
    void reconstruct();
    bool in_select() const;

    void text_token();
    void start_tag();
    void html_start_tag();
    bool table_start_tag();
    TableMode table_mode() const;
    void clear_to(std::initializer_list<std::string_view> parts);
    bool select_start_tag();
    bool in_head_phase() const;
    void leave_head();
    bool head_start_tag();
    bool head_end_tag();
    void end_tag();
    void html_end_tag();
    void table_end_tag();
    bool select_end_tag();
    void any_other_end(std::string_view name);
    void adoption(std::string_view name);
    void close_list_parts(std::string_view name);

    std::string_view text_;
    std::size_t attribute_limit_;
    std::size_t pos_ = 0;
    HtmlStackToken token_;
    std::string_view attributes_;      // the current tag's text between its name and its ">"
    std::uint32_t token_classes_ = 0;  // what the current tag's name is (see the .cpp)
    bool pending_ = false;
    // Set while the content of an element whose content is text is to be read: where it ends
    // and the script state there.
    std::optional<std::size_t> raw_end_;
    ScriptState raw_end_state_ = ScriptState::Data;
    bool raw_text_token_ = false;  // the current token is such content
    // Where the end tag that ends such content starts; whether the current token is that end
    // tag (its content goes on when it is dropped), and the script state there.
    std::size_t raw_close_at_ = std::string_view::npos;
    bool token_closes_raw_ = false;
    ScriptState token_closes_raw_state_ = ScriptState::Data;

    std::vector<Open> stack_;
    std::vector<Active> active_;
    std::unordered_set<std::uint64_t> listed_;           // the elements in `active_`
    std::unordered_set<std::uint64_t> open_formatting_;  // formatting elements on the stack
    std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> open_counts_;
    std::size_t unknown_open_ = 0;
    std::uint64_t next_id_ = 0;
    std::uint64_t form_id_ = 0;   // the form element pointer (0: none)
    bool before_body_ = true;     // no content has started the body yet
    bool frameset_ok_ = true;     // a frameset start tag may still replace the body
    bool head_noscript_ = false;  // the current node is a noscript in the head
    std::size_t nodes_ = 0;
    std::uint32_t max_depth_ = 0;
    std::uint32_t placed_depth_ = 0;
    bool last_was_text_ = false;
    std::size_t html_attributes_ = 0;
    std::size_t body_attributes_ = 0;
};

}  // namespace qm
