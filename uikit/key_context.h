#pragma once
// Key contexts: each element of the focus path may name a context ("ClipPreview", or
// "ClipPreview mode=full" with key=value pairs). Key bindings carry a predicate over the
// contexts of the focused path ("ClipPreview && !ClipSearchInput").

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/expected.h"

namespace qm::uikit {

// The context one element declares: identifiers and key=value pairs, in the order added.
class KeyContext {
public:
    KeyContext() = default;
    // Parses white-space separated identifiers and key=value pairs ("ClipPreview mode=full").
    // Identifiers, keys and values are [A-Za-z0-9_:.-]+ (values may also be quoted '…' or "…").
    static Expected<KeyContext, std::string> parse(std::string_view text);

    // Adds an identifier (ignored when already present).
    void add(std::string identifier);
    // Sets a key=value pair (replacing an earlier value of the key).
    void set(std::string key, std::string value);
    // Adds everything of another context (its pairs replace ours of the same key).
    void extend(const KeyContext& other);

    // True when the identifier, or a pair with this key, is present.
    bool contains(std::string_view name) const;
    // The value of a key=value pair.
    std::optional<std::string_view> get(std::string_view key) const;
    bool empty() const { return identifiers_.empty() && pairs_.empty(); }
    const std::vector<std::string>& identifiers() const { return identifiers_; }
    const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }
    // "Ident1 Ident2 key=value" (parse reads it back).
    std::string text() const;

    bool operator==(const KeyContext&) const = default;

private:
    std::vector<std::string> identifiers_;
    std::vector<std::pair<std::string, std::string>> pairs_;
};

// A predicate over a context path (root..leaf: the contexts of the focused element and of its
// ancestors that declare one). Grammar, loosest first: `a > b`, `a || b`, `a && b`,
// `x == v` / `x != v`, `!a`, `(a)`, `identifier`.
// Meaning against a path: an identifier holds when some context of the path contains it (as an
// identifier or a key); `x == v` when the innermost context defining x gives it the value v;
// `x != v` is its negation; `a > b` holds when the path splits into ancestors where a holds and
// descendants (down to the leaf) where b holds. So "ClipPreview && !ClipSearchInput" is false
// anywhere inside the search input of the preview.
class KeyBindingContextPredicate {
public:
    // Parses a predicate; fails with a text naming the position of the problem.
    static Expected<KeyBindingContextPredicate, std::string> parse(std::string_view text);

    // True when the predicate holds for the path.
    bool eval(std::span<const KeyContext> path) const;
    // How deep the binding reaches into the path: 1 + the smallest index i such that the
    // predicate holds for every prefix path[0..=j], j >= i (so it holds from level i down to
    // the leaf). nullopt when it does not hold for the whole path. A binding whose predicate
    // names a deeper context gets a larger depth and wins over one naming only an ancestor.
    std::optional<std::size_t> depth_of(std::span<const KeyContext> path) const;

    // The canonical text ("ClipPreview && !ClipSearchInput"), fully parenthesised where needed.
    std::string text() const;

    bool operator==(const KeyBindingContextPredicate& other) const;

    struct Node;  // the parsed expression tree (defined in key_context.cpp)

private:
    explicit KeyBindingContextPredicate(std::shared_ptr<const Node> root);
    std::shared_ptr<const Node> root_;
};

}  // namespace qm::uikit
