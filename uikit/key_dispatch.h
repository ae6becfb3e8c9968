#pragma once
// The dispatch tree of one frame: a node per element that declares a key context, tracks a
// focus handle or listens for keys or actions. Key events and actions travel along the path
// from the root node to the focused element's node: capture root->focused, then bubble
// focused->root.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uikit/focus.h"
#include "uikit/input_events.h"
#include "uikit/key_context.h"

namespace qm::uikit {

class Action;
class App;
class Window;

// Receives KeyDownEvent, KeyUpEvent and ModifiersChangedEvent.
using KeyListener = std::function<void(const InputEvent&, DispatchPhase, Window&, App&)>;
using ActionListener = std::function<void(const Action&, DispatchPhase, Window&, App&)>;
using DispatchNodeId = std::size_t;

struct DispatchNode {
    std::optional<DispatchNodeId> parent;
    std::optional<KeyContext> context;
    std::optional<FocusId> focus_id;
    std::vector<KeyListener> key_listeners;
    std::vector<std::pair<std::string, ActionListener>> action_listeners;  // by action name
};

// Built during paint: elements push a node, fill it and pop it. Node 0 is the root.
class DispatchTree {
public:
    DispatchTree() { clear(); }

    // Forgets every node and starts again with a bare root node.
    void clear();
    DispatchNodeId push_node();
    void pop_node();
    DispatchNodeId current_node() const { return stack_.back(); }
    const DispatchNode& node(DispatchNodeId id) const { return nodes_[id]; }
    std::size_t node_count() const { return nodes_.size(); }

    // The current node gets a context (merged with one set earlier on the same node).
    void set_key_context(const KeyContext& context);
    // The current node tracks a focus handle; tab stops are remembered in paint order.
    void set_focus_handle(const FocusHandle& handle);
    void on_key_event(KeyListener listener);
    void on_action(std::string action_name, ActionListener listener);

    // The node tracking a focus id, if one was painted.
    std::optional<DispatchNodeId> focusable_node(FocusId id) const;
    // Root..node.
    std::vector<DispatchNodeId> path_to(DispatchNodeId node) const;
    // The current node is the one of the window's root element (the element the root view
    // renders, outermost); the window marks it while painting.
    void mark_root_element_node();
    std::optional<DispatchNodeId> root_element_node() const { return root_element_node_; }
    // Root..the focused node. When nothing painted is focused: root..the root element's node,
    // so that the root view's contexts and listeners hear the keys of an unfocused window;
    // just the root when the root element has no node. A descendant's node (say a text field
    // that is not focused) is never on this path.
    std::vector<DispatchNodeId> dispatch_path(std::optional<FocusId> focused) const;
    // The focus ids along a path, outermost first.
    std::vector<FocusId> focus_path(std::span<const DispatchNodeId> path) const;
    // The contexts along a path, outermost first (nodes without one are skipped).
    std::vector<KeyContext> context_path(std::span<const DispatchNodeId> path) const;
    // The tab stops in tab order: by tab index, equal indices in paint order.
    std::vector<FocusId> tab_order() const;
    // Whether a node along the path has a listener for this action.
    bool has_action_listener(std::span<const DispatchNodeId> path, std::string_view name) const;

private:
    std::vector<DispatchNode> nodes_;
    std::vector<DispatchNodeId> stack_;
    std::vector<std::pair<FocusId, int>> tab_stops_;  // in paint order
    std::optional<DispatchNodeId> root_element_node_;
};

}  // namespace qm::uikit
