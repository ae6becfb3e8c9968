/*
 * Runs the super-menu view against a scripted menu service and a simulated desktop, with gates
 * that hold background calls at chosen points. A test scripts pages, roots and replies first, then
 * publishes a session into the host's state and applies the resulting document to the view. Page
 * loads and category switches reach the service directly, while node invocations arrive through
 * the favorites fake; each of the three passes its own gate before touching the scripts. One mutex
 * guards the scripts and the recorded calls, since tests and background threads use both. Teardown
 * opens the gates and waits for the held callers to leave.
 */
#include "tests/ui/super_menu/super_menu_view_test_host.h"

#include <filesystem>
#include <utility>

#include "assets/embedded_assets.h"
#include "core/config/data_layout.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/menu/service/super_menu_state.h"
#include "core/menu/super_menu_state_record.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "ui/app/window_hosts/core_super_menu_window_host.h"

namespace qm::test {

// Needs no notification: waiters sleep until the gate is open, so closing it can release nobody.
// Callers that already went on are not called back.
void MenuCallGate::close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
}

void MenuCallGate::open() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = false;
    }
    // Notified after the lock is released, so woken threads can take the mutex at once. All are
    // woken because several callers may be held at the same gate.
    changed_.notify_all();
}

// Splits into two locked steps with the callback outside both, because a callback that asked for
// arrived() or passed() under this non-recursive mutex would deadlock. While one caller is held,
// arrived is 1 and passed is 0; after open() both are 1. An open gate still counts, but does not
// block.
void MenuCallGate::pass() {
    {
        std::unique_lock lock(mutex_);
        ++arrived_;
    }
    if (on_change) {
        on_change();
    }
    {
        std::unique_lock lock(mutex_);
        // The predicate is checked before sleeping and after each wake-up, so an open gate lets
        // the caller straight through and a spurious wake-up does not.
        changed_.wait(lock, [this] { return !closed_; });
        ++passed_;
    }
    if (on_change) {
        on_change();
    }
}

std::size_t MenuCallGate::passed() const {
    const std::lock_guard lock(mutex_);
    return passed_;
}

std::size_t MenuCallGate::arrived() const {
    const std::lock_guard lock(mutex_);
    return arrived_;
}

namespace {

// Builds the key under which pages are stored and looked up, so both sides must go through it.
// Node "a" with cursor "c1" gives "a|children|c1"; its first page, with an empty cursor, gives
// "a|children|".
std::string page_key(std::string_view node, bool context_menu, std::string_view cursor) {
    return std::string(node) + "|" + (context_menu ? "context-menu" : "children") + "|" +
           std::string(cursor);
}

}  // namespace

void ScriptedMenuSessions::open_session(const std::string& id) {
    const std::lock_guard lock(mutex_);
    sessions_.insert(id);
}

void ScriptedMenuSessions::set_page(const std::string& node_id, Json page,
                                    const std::string& cursor, bool context_menu) {
    const std::lock_guard lock(mutex_);
    pages_.insert_or_assign(page_key(node_id, context_menu, cursor), std::move(page));
}

void ScriptedMenuSessions::set_page_error(const std::string& node_id, std::string error,
                                          const std::string& cursor) {
    const std::lock_guard lock(mutex_);
    // Shares the map with set_page, so the later of the two calls for the same key wins. Errors
    // can be scripted for the children list only, as the context-menu flag is fixed to false.
    pages_.insert_or_assign(page_key(node_id, false, cursor), std::unexpected(std::move(error)));
}

void ScriptedMenuSessions::set_root(const std::string& kind, Json root) {
    const std::lock_guard lock(mutex_);
    roots_.insert_or_assign(kind, std::move(root));
}

void ScriptedMenuSessions::set_reply(const std::string& node_id,
                                     Expected<Json, std::string> reply) {
    const std::lock_guard lock(mutex_);
    replies_.insert_or_assign(node_id, std::move(reply));
}

// Returns a copy made under the lock, so a test can examine it while background calls keep
// appending.
std::vector<std::string> ScriptedMenuSessions::loads() const {
    const std::lock_guard lock(mutex_);
    return loads_;
}

std::vector<std::string> ScriptedMenuSessions::invoked() const {
    const std::lock_guard lock(mutex_);
    return invoked_;
}

std::vector<std::string> ScriptedMenuSessions::switches() const {
    const std::lock_guard lock(mutex_);
    return switches_;
}

bool ScriptedMenuSessions::session_open(const std::string& id) const {
    const std::lock_guard lock(mutex_);
    return sessions_.contains(id);
}

Expected<Json, std::string> ScriptedMenuSessions::create_menu_session(
    const HostCore&, const MenuSessionRequest& request) const {
    // Passed before the mutex is taken: a caller held here with the lock would block every other
    // method that needs it, including those a test uses meanwhile. The switch is therefore
    // recorded only once it gets through.
    switch_gate.pass();
    const std::lock_guard lock(mutex_);
    switches_.push_back(request.kind);
    // The counter is shared by all kinds: a switch to "x" followed by one to "y" makes "x-1" and
    // "y-2", so no two switches get the same id.
    const std::string id = request.kind + "-" + std::to_string(++made_);
    sessions_.insert(id);
    const auto root = roots_.find(request.kind);
    return Json{{"sessionId", id},
                {"action", request.kind},
                {"style", Json::object()},
                {"root", root == roots_.end() ? menu_page({}) : root->second},
                {"message", ""}};
}

// Reports whether the session was open, so a second close of the same id returns false.
bool ScriptedMenuSessions::close_menu_session(std::string_view session_id) const {
    const std::lock_guard lock(mutex_);
    const auto found = sessions_.find(session_id);
    if (found == sessions_.end()) {
        return false;
    }
    sessions_.erase(found);
    return true;
}

// An open session answers with the editor's handle and an unknown one with 0. Like the methods
// below, it relies on session_open to lock, so it must not hold the mutex itself.
std::uint64_t ScriptedMenuSessions::lookup_menu_node_handle(std::string_view session_id) const {
    return session_open(std::string(session_id)) ? kViewMenuEditor : 0;
}

Expected<std::optional<std::uint64_t>, std::string>
ScriptedMenuSessions::menu_session_source_window(std::string_view session_id) const {
    if (!session_open(std::string(session_id))) {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    return std::optional<std::uint64_t>(kViewMenuEditor);
}

// Ignores the node id: any node of an open session is found, under the same title.
Expected<MenuNodeFields, std::string> ScriptedMenuSessions::find_menu_session_node(
    std::string_view session_id, std::string_view) const {
    if (!session_open(std::string(session_id))) {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    return MenuNodeFields{.title = "node"};
}

// The children are empty whatever set_page scripted; scripted pages come only from
// load_node_children.
Expected<Json, std::string> ScriptedMenuSessions::expand_menu_node(std::string_view session_id,
                                                                   std::string_view node_id) const {
    if (!session_open(std::string(session_id))) {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    return Json{{"id", node_id}, {"children", Json::array()}};
}

// Echoes the value back without storing it, so later page loads still return the scripted value.
Expected<Json, std::string> ScriptedMenuSessions::set_menu_node_value(std::string_view session_id,
                                                                      std::string_view node_id,
                                                                      double value) const {
    if (!session_open(std::string(session_id))) {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    return Json{{"id", node_id}, {"value", value}};
}

Expected<Json, std::string> ScriptedMenuSessions::load_node_children(
    const HostCore&, std::string_view session_id, std::string_view node_id, MenuNodeRequest request,
    std::optional<std::string_view> cursor) const {
    // Sessions and pages are looked up after the wait, so what a test scripts or closes while the
    // load is held decides its result.
    load_gate.pass();
    const std::lock_guard lock(mutex_);
    const std::string key =
        page_key(node_id, request == MenuNodeRequest::ContextMenu, cursor.value_or(""));
    // Recorded before the checks, so requests that fail for a missing session or page appear in
    // loads() too.
    loads_.push_back(key);
    if (!sessions_.contains(session_id)) {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    const auto found = pages_.find(key);
    if (found == pages_.end()) {
        return std::unexpected(std::string(kMenuNodeNotFoundText));
    }
    // Copies the scripted entry, page or error, so repeating the request gives the same answer.
    return found->second;
}

Expected<Json, std::string> ScriptedMenuSessions::set_menu_node_checked(std::string_view session_id,
                                                                        std::string_view node_id,
                                                                        bool checked) const {
    if (!session_open(std::string(session_id))) {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    return Json{{"id", node_id}, {"isChecked", checked}};
}

// Takes no session, so an invocation is answered even after its session closed. While held at the
// gate it counts in arrived() but is not yet in invoked(). A node without a scripted reply asks
// for the menu to close.
Expected<Json, std::string> ScriptedMenuSessions::answer_invocation(
    const std::string& node_id) const {
    invoke_gate.pass();
    const std::lock_guard lock(mutex_);
    invoked_.push_back(node_id);
    const auto found = replies_.find(node_id);
    if (found == replies_.end()) {
        return Json{{"closeMenu", true}};
    }
    return found->second;
}

Json menu_page(const std::vector<Json>& items, bool has_more, Json cursor) {
    Json array = Json::array();
    for (const Json& item : items) {
        array.push_back(item);
    }
    // Read before the array is moved into the result: the braces are evaluated left to right, so
    // asking afterwards would inspect a moved-from value.
    const bool empty = array.empty();
    return Json{{"items", std::move(array)},
                {"status", empty ? "Empty" : "Ready"},
                {"message", ""},
                {"hasMore", has_more},
                {"nextCursor", std::move(cursor)}};
}

Json menu_node(const std::string& id, Json extra) {
    Json node{{"id", id},
              {"kind", "Item"},
              {"title", "Node " + id},
              {"isEnabled", true},
              {"hasChildren", false}};
    // Extra fields go in last and win over the defaults: {"hasChildren", true} replaces the false
    // above, while an unknown key is simply added.
    for (auto& [key, value] : extra.items()) {
        node[key] = value;
    }
    return node;
}

SuperMenuViewTestHost::SuperMenuViewTestHost() {
    host = assemble_host_core(HostState{}, 0);
    host.layout = std::make_shared<const DataLayout>(make_data_layout(folder.path() / "root"));
    host.platform = desktop.platform();
    host.process_mode = std::make_shared<ProcessMode>(nullptr);
    fakes.install(host);
    std::filesystem::create_directories(host.layout->root);
    if (auto opened = open_store_connection(host.layout->database)) {
        host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    } else {
        // Records a failure without leaving the constructor, where GoogleTest's fatal assertions
        // cannot be used.
        ADD_FAILURE() << display_core_error(opened.error());
    }
    desktop.add_window({.handle = kViewMenuEditor,
                        .rect = {0, 0, 800, 600},
                        .process_id = kViewMenuEditorProcess});
    desktop.add_window({.handle = kViewMenuWindow,
                        .rect = {0, 0, 1280, 800},
                        .process_id = platform::SimDesktop::kOwnProcessId});
    desktop.set_foreground(kViewMenuEditor);
    host.foreground->handle_foreground_event(kViewMenuEditor, true);
    replace_service(host, &HostServices::menu_sessions,
                    std::shared_ptr<const MenuSessions>(sessions));
    // Captures the shared pointer by value, so the callback keeps the scripted service alive by
    // itself and does not depend on this object.
    fakes.favorites->on_invoke_menu_node = [sessions =
                                                sessions](const MenuNodeInvocation& invocation) {
        return sessions->answer_invocation(invocation.node_id);
    };
    {
        // The inner scope releases the state lock before the window and its view are made.
        auto state = host.state->lock();
        state->overlay_window = kViewMenuWindow;
        state->history_window_active = true;
    }

    for (MenuCallGate* gate :
         {&sessions->load_gate, &sessions->invoke_gate, &sessions->switch_gate}) {
        // The empty task exists only to wake the foreground loop, so that wait_until looks at its
        // condition again after a gate's counts change. The callback is read without the gate's
        // lock, hence it is set before the view that leads to such calls exists.
        gate->on_change = [poster = app.foreground().poster()] {
            (void)poster.post([](uikit::App&) {});
        };
    }

    uikit::WindowOptions options;
    options.bounds = uikit::Bounds{{0, 0}, {1280, 800}};
    options.show = false;
    options.focus = false;
    options.titlebar = false;
    auto opened =
        app.open_window<SuperMenuView>(options, [this](uikit::Window&, uikit::App& owner) {
            auto made = owner.make<SuperMenuView>([&](uikit::Context<SuperMenuView>&) {
                // The program's validated tokens: the overlay draws with their theme colours.
                return SuperMenuView(
                    core_super_menu_window_host(host), load_design_tokens(assets::design_tokens_document()).value(), false);
            });
            // The view can get its own handle only after make has returned it. It is kept weak
            // because a strong one would let the view keep itself alive. The window handle matches
            // the overlay window set in the host state above.
            made.update(owner, [&owner, weak = made.downgrade()](SuperMenuView& view, auto&) {
                view.app = &owner;
                view.self = weak;
                view.core.window_handle = kViewMenuWindow;
            });
            return made;
        });
    EXPECT_TRUE(opened.has_value());
    window = *opened;
}

// All gates open before the first wait, so no job stays held at a later gate while an earlier one
// is awaited. Equal counts mean that nobody is left waiting at that gate. Members then go in
// reverse order of declaration, the App before the sessions and the host.
SuperMenuViewTestHost::~SuperMenuViewTestHost() {
    // Background jobs may still wait at a gate: let them go before the App does.
    sessions->load_gate.open();
    sessions->invoke_gate.open();
    sessions->switch_gate.open();
    for (MenuCallGate* gate :
         {&sessions->load_gate, &sessions->invoke_gate, &sessions->switch_gate}) {
        (void)wait_until([gate] { return gate->passed() == gate->arrived(); });
    }
}

void SuperMenuViewTestHost::host_shows(const std::string& session_id, std::int32_t generation,
                                       Json root, Json action, std::string message) {
    sessions->open_session(session_id);
    // Held until the method returns, so whoever locks the state sees the new session together with
    // its generation, never a mixture.
    const SuperMenuAccess menu_state = host.services->super_menu->lock();
    menu_state->super_menu_open = true;
    menu_state->super_menu_session_id = session_id;
    menu_state->super_menu.generation = generation;
    menu_state->super_menu.session = Json{{"sessionId", session_id},
                                          {"action", std::move(action)},
                                          {"style", Json::object()},
                                          {"root", std::move(root)},
                                          {"message", std::move(message)}};
    menu_state->super_menu.anchor = ScreenPoint{300, 200};
    menu_state->super_menu.work_area = MenuWorkArea{0, 0, 1280, 800};
}

// Changes the host's state only: the scripted service still counts the session as open, and the
// view keeps it until the new document is applied. Closing after generation 7 publishes 8 without
// a session.
void SuperMenuViewTestHost::host_closes() {
    const SuperMenuAccess menu_state = host.services->super_menu->lock();
    menu_state->super_menu_open = false;
    menu_state->super_menu_session_id.reset();
    menu_state->super_menu.session.reset();
    ++menu_state->super_menu.generation;
}

Json SuperMenuViewTestHost::host_document() {
    return read_super_menu_state(*host.services->super_menu);
}

void SuperMenuViewTestHost::apply_host_document() {
    // Read before the view's update starts, so both the view and the update work from one fixed
    // document.
    const Json document = host_document();
    on_view([&](SuperMenuView& view, uikit::Window&, uikit::Context<SuperMenuView>& cx) {
        apply_super_menu_state(view, document, cx);
    });
}

// Publishing must come first, because applying reads back whatever the host holds at that moment.
void SuperMenuViewTestHost::show(const std::string& session_id, std::int32_t generation, Json root,
                                 Json action, std::string message) {
    host_shows(session_id, generation, std::move(root), std::move(action), std::move(message));
    apply_host_document();
}

}  // namespace qm::test
