#include "uikit/key_dispatch.h"

#include <algorithm>

namespace qm::uikit {

void DispatchTree::clear() {
    nodes_.clear();
    nodes_.emplace_back();
    stack_.assign(1, 0);
    tab_stops_.clear();
    root_element_node_.reset();
}

DispatchNodeId DispatchTree::push_node() {
    DispatchNode node;
    node.parent = stack_.back();
    nodes_.push_back(std::move(node));
    stack_.push_back(nodes_.size() - 1);
    return stack_.back();
}

void DispatchTree::pop_node() {
    // The root stays: an unbalanced pop would otherwise lose it.
    if (stack_.size() > 1)
        stack_.pop_back();
}

void DispatchTree::mark_root_element_node() {
    root_element_node_ = stack_.back();
}

void DispatchTree::set_key_context(const KeyContext& context) {
    auto& node = nodes_[stack_.back()];
    if (node.context) {
        node.context->extend(context);
    } else {
        node.context = context;
    }
}

void DispatchTree::set_focus_handle(const FocusHandle& handle) {
    nodes_[stack_.back()].focus_id = handle.id();
    if (auto index = handle.tab_order())
        tab_stops_.emplace_back(handle.id(), *index);
}

void DispatchTree::on_key_event(KeyListener listener) {
    nodes_[stack_.back()].key_listeners.push_back(std::move(listener));
}

void DispatchTree::on_action(std::string action_name, ActionListener listener) {
    nodes_[stack_.back()].action_listeners.emplace_back(std::move(action_name),
                                                        std::move(listener));
}

std::optional<DispatchNodeId> DispatchTree::focusable_node(FocusId id) const {
    // The last node painted with the id wins (an element painted twice keeps its later copy).
    for (std::size_t i = nodes_.size(); i-- > 0;) {
        if (nodes_[i].focus_id == id)
            return i;
    }
    return std::nullopt;
}

std::vector<DispatchNodeId> DispatchTree::path_to(DispatchNodeId node) const {
    std::vector<DispatchNodeId> path;
    std::optional<DispatchNodeId> at = node;
    while (at) {
        path.push_back(*at);
        at = nodes_[*at].parent;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

std::vector<DispatchNodeId> DispatchTree::dispatch_path(std::optional<FocusId> focused) const {
    if (focused) {
        if (auto node = focusable_node(*focused))
            return path_to(*node);
    }
    if (root_element_node_)
        return path_to(*root_element_node_);
    return {0};
}

std::vector<FocusId> DispatchTree::focus_path(std::span<const DispatchNodeId> path) const {
    std::vector<FocusId> ids;
    for (auto node : path) {
        if (nodes_[node].focus_id)
            ids.push_back(*nodes_[node].focus_id);
    }
    return ids;
}

std::vector<KeyContext> DispatchTree::context_path(std::span<const DispatchNodeId> path) const {
    std::vector<KeyContext> contexts;
    for (auto node : path) {
        if (nodes_[node].context)
            contexts.push_back(*nodes_[node].context);
    }
    return contexts;
}

std::vector<FocusId> DispatchTree::tab_order() const {
    auto stops = tab_stops_;
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<FocusId> ids;
    for (const auto& [id, index] : stops) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    return ids;
}

bool DispatchTree::has_action_listener(std::span<const DispatchNodeId> path,
                                       std::string_view name) const {
    for (auto node : path) {
        for (const auto& [action, listener] : nodes_[node].action_listeners) {
            if (action == name)
                return true;
        }
    }
    return false;
}

}  // namespace qm::uikit
