/*
 * Answers the MenuSessions interface from a map keyed by session id. A test fills the map with
 * open_session and set_node, the code under test looks sessions up or changes them through the
 * overrides, and the test reads the outcome back with session and expanded. One mutex guards the
 * map and the expansion record, and the lookups hand out copies, so no caller keeps a pointer into
 * the map once the lock is released.
 */
#pragma once
// A menu service for tests: the sessions the test opens, with their source windows, nodes and
// open folders; closing one ends it for every later lookup. Thread-safe, so the code under test
// may look sessions up from its workers.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/commands/menu_sessions.h"
#include "core/util/expected.h"

namespace qm::test {

class FakeMenuSessions final : public MenuSessions {
public:
    struct Session {
        // none: the service holds no record of a source window for the session.
        std::optional<std::uint64_t> source_window;
        // By node id; std::less<> lets find take a string_view without building a string.
        std::map<std::string, MenuNodeFields, std::less<>> nodes;
        MenuOpenFolders open_folders;
        // The target window set_menu_session_windows recorded (0: none); the handle lookup
        // answers it when set, else the source window.
        std::uint64_t target_window = 0;
        // The non-zero handles set_menu_session_windows was given, in call order.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> recorded_windows;
    };

    // Opening an id again replaces the whole session, its target window and recorded windows
    // included.
    void open_session(std::string id, Session session) {
        const std::lock_guard lock(mutex_);
        sessions_.insert_or_assign(std::move(id), std::move(session));
    }
    // The session must already be open, since the node goes straight into the entry that find
    // returns. A node with the same id is replaced whole.
    void set_node(std::string_view session_id, std::string node_id, MenuNodeFields node) {
        const std::lock_guard lock(mutex_);
        sessions_.find(session_id)
            ->second.nodes.insert_or_assign(std::move(node_id), std::move(node));
    }
    // Called (without the fake's lock) at every source-window lookup, that is at every session
    // check of the code under test; set it before the code runs.
    std::function<void()> on_source_lookup;

    // Node ids in the order they were expanded, over all sessions and with repeats; closing a
    // session does not remove its entries.
    std::vector<std::string> expanded() const {
        const std::lock_guard lock(mutex_);
        return expanded_;
    }

    Expected<Json, std::string> create_menu_session(const HostCore&,
                                                    const MenuSessionRequest&) const override {
        return std::unexpected(std::string("not in this test"));
    }
    // True only when the session was open, so a second close of the same id answers false. The
    // session's nodes and recorded windows go with it; a test that needs them takes a copy through
    // session() first.
    bool close_menu_session(std::string_view session_id) const override {
        const std::lock_guard lock(mutex_);
        const auto found = sessions_.find(session_id);
        if (found == sessions_.end()) {
            return false;
        }
        sessions_.erase(found);
        return true;
    }
    // 0 means either that the session is not open or that it has no window at all.
    std::uint64_t lookup_menu_node_handle(std::string_view session_id) const override {
        const std::lock_guard lock(mutex_);
        const auto found = sessions_.find(session_id);
        if (found == sessions_.end()) {
            return 0;
        }
        return found->second.target_window != 0 ? found->second.target_window
                                                : found->second.source_window.value_or(0);
    }
    void prune_window_thumbnails(const HostCore&) const override {}
    Expected<std::optional<std::uint64_t>, std::string> menu_session_source_window(
        std::string_view session_id) const override {
        // The hook runs before the lock is taken because the mutex is not recursive: a hook that
        // calls close_menu_session would otherwise deadlock. A session closed by the hook is
        // already gone for the find below.
        if (on_source_lookup) {
            on_source_lookup();
        }
        const std::lock_guard lock(mutex_);
        const auto found = sessions_.find(session_id);
        if (found == sessions_.end()) {
            return std::unexpected(std::string(kMenuSessionNotFoundText));
        }
        // An open session without a source window answers an empty optional, which is distinct
        // from the error for a session that is not open.
        return found->second.source_window;
    }
    Expected<MenuNodeFields, std::string> find_menu_session_node(
        std::string_view session_id, std::string_view node_id) const override {
        const std::lock_guard lock(mutex_);
        // The pointer holds only while the lock does, so the node is copied out before returning.
        QM_ASSIGN_OR_RETURN(const MenuNodeFields* node, find_node(session_id, node_id));
        return *node;
    }
    // Only the session is checked: any node id is accepted and recorded, and the answer has no
    // children.
    Expected<Json, std::string> expand_menu_node(std::string_view session_id,
                                                 std::string_view node_id) const override {
        const std::lock_guard lock(mutex_);
        if (!sessions_.contains(session_id)) {
            return std::unexpected(std::string(kMenuSessionNotFoundText));
        }
        expanded_.emplace_back(node_id);
        return Json{{"id", node_id}, {"children", Json::array()}};
    }
    MenuOpenFolders menu_session_open_folders(std::string_view session_id) const override {
        const std::lock_guard lock(mutex_);
        const auto found = sessions_.find(session_id);
        return found == sessions_.end() ? MenuOpenFolders{} : found->second.open_folders;
    }
    Expected<Json, std::string> set_menu_node_value(std::string_view session_id,
                                                    std::string_view node_id,
                                                    double value) const override {
        const std::lock_guard lock(mutex_);
        QM_ASSIGN_OR_RETURN(auto* node, find_node(session_id, node_id));
        // Only a node that already has a value takes the new one, unclamped: 0.3 set to 0.8
        // answers 0.8, while a node without a value stays without.
        if (node->value) {
            node->value = value;
        }
        return Json{{"id", node_id},
                    {"title", node->title},
                    {"value", node->value ? Json(*node->value) : Json()}};
    }
    Expected<Json, std::string> load_node_children(const HostCore&, std::string_view,
                                                   std::string_view, MenuNodeRequest,
                                                   std::optional<std::string_view>) const override {
        return std::unexpected(std::string("not in this test"));
    }
    void set_menu_session_windows(std::string_view session_id, std::uint64_t source,
                                  std::uint64_t target) const override {
        const std::lock_guard lock(mutex_);
        const auto found = sessions_.find(session_id);
        if (found == sessions_.end()) {
            return;
        }
        // Recorded before the zero checks, so a pair keeps its zeros, as in (0, 9).
        found->second.recorded_windows.emplace_back(source, target);
        // Zero leaves the earlier handle in place: after (5, 0) and then (0, 9) the source is 5,
        // the target is 9 and lookup_menu_node_handle answers 9.
        if (source != 0) {
            found->second.source_window = source;
        }
        if (target != 0) {
            found->second.target_window = target;
        }
    }
    // The node's check state is kept; the node's object is {"id", "title", "isChecked"}.
    Expected<Json, std::string> set_menu_node_checked(std::string_view session_id,
                                                      std::string_view node_id,
                                                      bool checked) const override {
        const std::lock_guard lock(mutex_);
        QM_ASSIGN_OR_RETURN(auto* node, find_node(session_id, node_id));
        node->is_checked = checked;
        return Json{{"id", node_id}, {"title", node->title}, {"isChecked", checked}};
    }
    // A copy of the open session's record.
    std::optional<Session> session(std::string_view session_id) const {
        const std::lock_guard lock(mutex_);
        const auto found = sessions_.find(session_id);
        return found == sessions_.end() ? std::nullopt : std::optional<Session>(found->second);
    }
    std::optional<std::string> window_thumbnail_jpeg(std::int64_t, std::int32_t) const override {
        return std::nullopt;
    }

private:
    // The node of an open session; the caller holds `mutex_`.
    Expected<MenuNodeFields*, std::string> find_node(std::string_view session_id,
                                                     std::string_view node_id) const {
        // The session is looked up first, so a closed session reports the session error whatever
        // the node id.
        const auto found = sessions_.find(session_id);
        if (found == sessions_.end()) {
            return std::unexpected(std::string(kMenuSessionNotFoundText));
        }
        const auto node = found->second.nodes.find(node_id);
        if (node == found->second.nodes.end()) {
            return std::unexpected(std::string(kMenuNodeNotFoundText));
        }
        return &node->second;
    }

    mutable std::mutex mutex_;
    // Mutable because the interface's methods are const yet close sessions and change nodes.
    mutable std::map<std::string, Session, std::less<>> sessions_;
    mutable std::vector<std::string> expanded_;
};

}  // namespace qm::test
