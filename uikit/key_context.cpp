#include "uikit/key_context.h"

#include <algorithm>

#include "core/util/expected.h"
#include "core/util/text.h"

namespace qm::uikit {
namespace {

bool is_name_char(char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == ':' || c == '.' || c == '-';
}

bool is_valid_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), is_name_char);
}

// A value as the parsers read it back: bare when it is a name, else in the quote it lacks.
std::string value_text(const std::string& value) {
    if (is_valid_name(value))
        return value;
    const char quote = value.find('"') == std::string::npos ? '"' : '\'';
    return quote + value + quote;
}

}  // namespace

// ---- KeyContext ----

Expected<KeyContext, std::string> KeyContext::parse(std::string_view text) {
    KeyContext context;
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_ascii_white_space(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_name_char(text[end]))
            ++end;
        const std::string_view name = text.substr(i, end - i);
        if (name.empty()) {
            return std::unexpected("unexpected character '" + std::string(1, text[i]) +
                                   "' at offset " + std::to_string(i) + " in key context " +
                                   double_quoted(text));
        }
        if (end < text.size() && text[end] == '=') {
            std::size_t value_start = end + 1;
            std::string value;
            if (value_start < text.size() &&
                (text[value_start] == '"' || text[value_start] == '\'')) {
                const char quote = text[value_start];
                const std::size_t close = text.find(quote, value_start + 1);
                if (close == std::string_view::npos) {
                    return std::unexpected("unterminated quoted value at offset " +
                                           std::to_string(value_start) + " in key context " +
                                           double_quoted(text));
                }
                value = std::string(text.substr(value_start + 1, close - value_start - 1));
                end = close + 1;
            } else {
                std::size_t value_end = value_start;
                while (value_end < text.size() && is_name_char(text[value_end]))
                    ++value_end;
                if (value_end == value_start) {
                    return std::unexpected("missing value for " + double_quoted(name) +
                                           " in key context " + double_quoted(text));
                }
                value = std::string(text.substr(value_start, value_end - value_start));
                end = value_end;
            }
            context.set(std::string(name), std::move(value));
        } else {
            context.add(std::string(name));
        }
        if (end < text.size() && !is_ascii_white_space(text[end])) {
            return std::unexpected("unexpected character '" + std::string(1, text[end]) +
                                   "' at offset " + std::to_string(end) + " in key context " +
                                   double_quoted(text));
        }
        i = end;
    }
    return context;
}

void KeyContext::add(std::string identifier) {
    if (std::find(identifiers_.begin(), identifiers_.end(), identifier) == identifiers_.end())
        identifiers_.push_back(std::move(identifier));
}

void KeyContext::set(std::string key, std::string value) {
    for (auto& [k, v] : pairs_) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    pairs_.emplace_back(std::move(key), std::move(value));
}

void KeyContext::extend(const KeyContext& other) {
    for (const auto& identifier : other.identifiers_)
        add(identifier);
    for (const auto& [k, v] : other.pairs_)
        set(k, v);
}

bool KeyContext::contains(std::string_view name) const {
    return std::any_of(identifiers_.begin(), identifiers_.end(),
                       [&](const std::string& id) { return id == name; }) ||
           std::any_of(pairs_.begin(), pairs_.end(),
                       [&](const auto& pair) { return pair.first == name; });
}

std::optional<std::string_view> KeyContext::get(std::string_view key) const {
    for (const auto& [k, v] : pairs_) {
        if (k == key)
            return std::string_view(v);
    }
    return std::nullopt;
}

std::string KeyContext::text() const {
    std::string out;
    for (const auto& identifier : identifiers_) {
        if (!out.empty())
            out += ' ';
        out += identifier;
    }
    for (const auto& [k, v] : pairs_) {
        if (!out.empty())
            out += ' ';
        out += k;
        out += '=';
        out += value_text(v);
    }
    return out;
}

// ---- KeyBindingContextPredicate ----

struct KeyBindingContextPredicate::Node {
    enum class Kind { Identifier, Equal, NotEqual, Not, And, Or, Child };
    Kind kind = Kind::Identifier;
    std::string name;   // identifier, or the key of == / !=
    std::string value;  // the value of == / !=
    std::shared_ptr<const Node> left;
    std::shared_ptr<const Node> right;
};

namespace {

using Node = KeyBindingContextPredicate::Node;
using NodePtr = std::shared_ptr<const Node>;

// Binding strength for printing: a child binds tighter than its parent operator.
int precedence(Node::Kind kind) {
    switch (kind) {
        case Node::Kind::Child:
            return 1;
        case Node::Kind::Or:
            return 2;
        case Node::Kind::And:
            return 3;
        case Node::Kind::Equal:
        case Node::Kind::NotEqual:
            return 4;
        case Node::Kind::Not:
            return 5;
        case Node::Kind::Identifier:
            return 6;
    }
    return 6;
}

class PredicateParser {
public:
    explicit PredicateParser(std::string_view text) : text_(text) {}

    Expected<NodePtr, std::string> parse() {
        auto node = parse_child();
        if (!node)
            return node;
        skip_space();
        if (pos_ < text_.size())
            return fail("unexpected " + describe_here());
        return node;
    }

private:
    // a > b > c: left-associative, the loosest operator.
    Expected<NodePtr, std::string> parse_child() {
        auto left = parse_or();
        if (!left)
            return left;
        while (take(">")) {
            auto right = parse_or();
            if (!right)
                return right;
            left = binary(Node::Kind::Child, std::move(*left), std::move(*right));
        }
        return left;
    }

    Expected<NodePtr, std::string> parse_or() {
        auto left = parse_and();
        if (!left)
            return left;
        while (take("||")) {
            auto right = parse_and();
            if (!right)
                return right;
            left = binary(Node::Kind::Or, std::move(*left), std::move(*right));
        }
        return left;
    }

    Expected<NodePtr, std::string> parse_and() {
        auto left = parse_unary();
        if (!left)
            return left;
        while (take("&&")) {
            auto right = parse_unary();
            if (!right)
                return right;
            left = binary(Node::Kind::And, std::move(*left), std::move(*right));
        }
        return left;
    }

    Expected<NodePtr, std::string> parse_unary() {
        skip_space();
        if (peek("!") && !peek("!=")) {
            ++pos_;
            auto operand = parse_unary();
            if (!operand)
                return operand;
            auto node = std::make_shared<Node>();
            node->kind = Node::Kind::Not;
            node->left = std::move(*operand);
            return NodePtr(std::move(node));
        }
        if (take("(")) {
            auto inner = parse_child();
            if (!inner)
                return inner;
            if (!take(")"))
                return fail("expected \")\" but found " + describe_here());
            return inner;
        }
        auto name = take_name();
        if (!name)
            return fail("expected an identifier but found " + describe_here());
        skip_space();
        Node::Kind kind = Node::Kind::Identifier;
        if (take("==")) {
            kind = Node::Kind::Equal;
        } else if (take("!=")) {
            kind = Node::Kind::NotEqual;
        }
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->name = std::move(*name);
        if (kind != Node::Kind::Identifier) {
            auto value = take_name();
            if (!value)
                return fail("expected a value but found " + describe_here());
            node->value = std::move(*value);
        }
        return NodePtr(std::move(node));
    }

    static NodePtr binary(Node::Kind kind, NodePtr left, NodePtr right) {
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    std::optional<std::string> take_name() {
        skip_space();
        if (pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\'')) {
            const char quote = text_[pos_];
            const std::size_t close = text_.find(quote, pos_ + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            std::string value(text_.substr(pos_ + 1, close - pos_ - 1));
            pos_ = close + 1;
            return value;
        }
        const std::size_t start = pos_;
        while (pos_ < text_.size() && is_name_char(text_[pos_]))
            ++pos_;
        if (pos_ == start)
            return std::nullopt;
        return std::string(text_.substr(start, pos_ - start));
    }

    void skip_space() {
        while (pos_ < text_.size() && is_ascii_white_space(text_[pos_]))
            ++pos_;
    }

    bool peek(std::string_view token) {
        skip_space();
        return text_.substr(pos_).starts_with(token);
    }

    bool take(std::string_view token) {
        if (!peek(token))
            return false;
        pos_ += token.size();
        return true;
    }

    std::string describe_here() {
        skip_space();
        if (pos_ >= text_.size())
            return "the end";
        return "\"" + std::string(text_.substr(pos_, 1)) + "\" at offset " + std::to_string(pos_);
    }

    std::unexpected<std::string> fail(std::string message) const {
        return std::unexpected("invalid key context predicate " + double_quoted(text_) + ": " +
                               std::move(message));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool eval_node(const Node& node, std::span<const KeyContext> path) {
    switch (node.kind) {
        case Node::Kind::Identifier:
            return std::any_of(path.begin(), path.end(),
                               [&](const KeyContext& c) { return c.contains(node.name); });
        case Node::Kind::Equal:
        case Node::Kind::NotEqual: {
            bool equal = false;
            for (auto it = path.rbegin(); it != path.rend(); ++it) {
                if (auto value = it->get(node.name)) {
                    equal = *value == node.value;
                    break;
                }
            }
            return node.kind == Node::Kind::Equal ? equal : !equal;
        }
        case Node::Kind::Not:
            return !eval_node(*node.left, path);
        case Node::Kind::And:
            return eval_node(*node.left, path) && eval_node(*node.right, path);
        case Node::Kind::Or:
            return eval_node(*node.left, path) || eval_node(*node.right, path);
        case Node::Kind::Child:
            for (std::size_t split = 1; split < path.size(); ++split) {
                if (eval_node(*node.left, path.first(split)) &&
                    eval_node(*node.right, path.subspan(split))) {
                    return true;
                }
            }
            return false;
    }
    return false;
}

void print_node(const Node& node, std::string& out) {
    auto operand = [&](const Node& child, bool right_side) {
        const int mine = precedence(node.kind);
        const int theirs = precedence(child.kind);
        // Left-associative operators need parentheses for an equal-precedence right operand.
        const bool parens = theirs < mine || (right_side && theirs == mine);
        if (parens)
            out += '(';
        print_node(child, out);
        if (parens)
            out += ')';
    };
    switch (node.kind) {
        case Node::Kind::Identifier:
            out += node.name;
            break;
        case Node::Kind::Equal:
            out += node.name + " == " + value_text(node.value);
            break;
        case Node::Kind::NotEqual:
            out += node.name + " != " + value_text(node.value);
            break;
        case Node::Kind::Not:
            out += '!';
            operand(*node.left, false);
            break;
        case Node::Kind::And:
        case Node::Kind::Or:
        case Node::Kind::Child:
            operand(*node.left, false);
            out += node.kind == Node::Kind::And  ? " && "
                   : node.kind == Node::Kind::Or ? " || "
                                                 : " > ";
            operand(*node.right, true);
            break;
    }
}

bool same_node(const Node* a, const Node* b) {
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return a->kind == b->kind && a->name == b->name && a->value == b->value &&
           same_node(a->left.get(), b->left.get()) && same_node(a->right.get(), b->right.get());
}

}  // namespace

KeyBindingContextPredicate::KeyBindingContextPredicate(std::shared_ptr<const Node> root)
    : root_(std::move(root)) {}

Expected<KeyBindingContextPredicate, std::string> KeyBindingContextPredicate::parse(
    std::string_view text) {
    auto root = PredicateParser(text).parse();
    if (!root)
        return std::unexpected(std::move(root.error()));
    return KeyBindingContextPredicate(std::move(*root));
}

bool KeyBindingContextPredicate::eval(std::span<const KeyContext> path) const {
    return eval_node(*root_, path);
}

std::optional<std::size_t> KeyBindingContextPredicate::depth_of(
    std::span<const KeyContext> path) const {
    if (!eval(path))
        return std::nullopt;
    // Walk the prefixes from the full path upwards while the predicate keeps holding; the last
    // one that holds is where the binding starts to apply.
    std::size_t start = path.size();
    while (start > 1 && eval(path.first(start - 1)))
        --start;
    return start;
}

std::string KeyBindingContextPredicate::text() const {
    std::string out;
    print_node(*root_, out);
    return out;
}

bool KeyBindingContextPredicate::operator==(const KeyBindingContextPredicate& other) const {
    return same_node(root_.get(), other.root_.get());
}

}  // namespace qm::uikit
