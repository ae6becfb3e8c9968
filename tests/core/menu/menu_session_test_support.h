#pragma once
// Small helpers the menu-session tests share: a gate a builder waits at until the test opens
// it, a probe of whether a session's lock is held, a stand-in bookmark tree, and sessions whose
// root is a given list of nodes.

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_node.h"
#include "core/menu/sessions/menu_root_builders.h"
#include "core/menu/sessions/menu_session_operations.h"
#include "core/menu/sessions/menu_session_registry.h"
#include "core/util/expected.h"

namespace qm::test {

// A one-shot gate: the builder reports that it arrived and waits until the test opens it.
class BuilderGate {
public:
    void arrive_and_wait() {
        arrived_.set_value();
        opened_future_.wait();
    }
    void wait_arrived() { arrived_future_.wait(); }
    void open() { opened_.set_value(); }

private:
    std::promise<void> arrived_;
    std::shared_future<void> arrived_future_ = arrived_.get_future().share();
    std::promise<void> opened_;
    std::shared_future<void> opened_future_ = opened_.get_future().share();
};

// The failure text of a result; "<succeeded>" when it holds a value, so that a wrong success
// fails the expectation instead of reading an absent error.
template <typename T>
std::string error_of(const Expected<T, std::string>& result) {
    return result ? std::string("<succeeded>") : result.error();
}

// Whether another thread finds the session's lock taken right now.
inline bool menu_session_lock_held(const MenuSessionRegistry& registry,
                                   const std::string& session_id) {
    const std::shared_ptr<SuperMenuSession> session = registry.find(session_id);
    bool held = false;
    std::thread probe([&] { held = !session->tables().try_lock().has_value(); });
    probe.join();
    return held;
}

// A fetched bookmark tree with nothing under its root.
inline std::shared_ptr<const BookmarkNode> empty_bookmark_tree() {
    BookmarkNode root;
    root.id = "0";
    root.name = std::string(kBookmarkTreeTitle);
    return std::make_shared<const BookmarkNode>(std::move(root));
}

// A fetched bookmark tree with one bookmark under its root.
inline std::shared_ptr<const BookmarkNode> one_bookmark_tree() {
    BookmarkNode root = *empty_bookmark_tree();
    BookmarkNode child;
    child.id = "1";
    child.name = "Example";
    child.url = "https://example.com/";
    root.children.push_back(std::move(child));
    return std::make_shared<const BookmarkNode>(std::move(root));
}

// A root builder that gives copies of the nodes.
inline MenuRootBuilder root_of(std::vector<MenuNode> nodes, std::string message = {}) {
    return [nodes = std::move(nodes), message = std::move(message)](const MenuBuildContext&) {
        MenuBuildResult result;
        result.items = nodes;
        result.message = message;
        return result;
    };
}

// A "super" session whose root is the nodes; its id.
inline std::string session_with_root(MenuSessionRegistry& registry, std::vector<MenuNode> nodes,
                                     MenuBuildContext context = {}) {
    MenuRootBuilders builders;
    builders.super_root = root_of(std::move(nodes));
    const Json reply =
        create_menu_session(registry, "super", Json::object(), std::move(context), builders);
    return reply["sessionId"].get<std::string>();
}

}  // namespace qm::test
