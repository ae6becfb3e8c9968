// The tray icon on a private session bus, seen by a stand-in watcher and read as a panel reads
// it: registration (at start, when a watcher appears later, again after it restarts), refusal,
// hiding and showing, the properties and the D-Bus menu, clicks on entries and on the icon.
#include "platform/linux/status_notifier_item.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/linux/private_bus.h"
#include "tests/platform/linux/status_notifier_peers.h"
#include "tests/support/temp_folder.h"

namespace qm::platform {
namespace {

using namespace std::chrono_literals;
using test::LayoutEntry;

// Only a hung item would reach it.
constexpr auto kHangGuard = 20s;

// Ids are independent of position: Exit is id 3 but stands last, and id 2 is a separator with an
// empty label. Callbacks report ids, while the label test changes menu[0] and menu[6] by position,
// so reordering the entries affects both.
std::vector<SniMenuEntry> english_menu() {
    return {
        {4, "Open main window"}, {1, "Clipboard"}, {5, "Favorites"}, {6, "Settings"}, {7, "Help"},
        {2, "", true},           {3, "Exit"}};
}

// What the item's callbacks saw, and the appearance the test wants the item to have.
struct Peer {
    // Guards all the members below, which the item's thread and the test's thread share.
    std::mutex lock;
    std::condition_variable changed;
    SniAppearance wanted;
    std::vector<std::string> calls;
    // Holds the name of the thread that made the call at the same index in `calls`.
    std::vector<std::string> threads;
    int ticks = 0;

    void record(std::string call) {
        // Linux limits a thread name to 16 bytes with its NUL, so "stowlark-tray" (13 characters)
        // comes back whole.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
            const std::lock_guard guard(lock);
            calls.push_back(std::move(call));
            threads.emplace_back(name);
        }
        // Notified after the guard is released, so the woken test does not run straight into a
        // held lock.
        changed.notify_all();
    }
    // Returns a copy, which a test can edit freely and then hand back through want().
    SniAppearance appearance() {
        const std::lock_guard guard(lock);
        return wanted;
    }
    void want(SniAppearance next) {
        const std::lock_guard guard(lock);
        wanted = std::move(next);
    }
    // Counts the tick and reads `wanted` under one lock; wait_two_ticks relies on a tick counted
    // after want() having read the new appearance.
    SniAppearance tick() {
        SniAppearance now;
        {
            const std::lock_guard guard(lock);
            ++ticks;
            now = wanted;
        }
        changed.notify_all();
        return now;
    }
    // Waits until the item has ticked twice more, so that one whole tick ran after the call.
    bool wait_two_ticks() {
        std::unique_lock guard(lock);
        // One tick is not enough: with ticks at 5, tick 6 reads the new appearance but may still
        // be applying it when it is counted. Seeing tick 7 begin shows that tick 6 has finished.
        const int target = ticks + 2;
        return changed.wait_for(guard, kHangGuard, [&] { return ticks >= target; });
    }
    // Waits until `call` was seen; false after kHangGuard.
    bool wait_for(const std::string& call) {
        std::unique_lock guard(lock);
        // The condition is checked before sleeping, so a call recorded earlier is found at once.
        // That also means an older call with the same text satisfies it.
        return changed.wait_for(guard, kHangGuard, [&] {
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        });
    }
};

// Tests create the item as a local, so it stops before peer_ and the bus, which its callbacks and
// connection use, are destroyed. The bus is declared before the panel because the panel needs its
// address.
class StatusNotifierItemTest : public ::testing::Test {
protected:
    StatusNotifierItemTest() : bus_(folder_.path()), panel_(bus_.address()) {
        peer_.wanted = {.shown = true,
                        .title = "Quillmarsh",
                        .tooltip = "Quillmarsh · Clipboard",
                        .menu = english_menu()};
    }

    SniOptions options() {
        SniOptions options;
        options.bus_address = bus_.address();
        options.id = "quillmarsh";
        options.icon_name = "edit-paste";
        // One row of two ARGB pixels, ff102030 and 80010203, four bytes each, hence the length of
        // 8. The bytes all differ, so a swapped order would show.
        options.pixmaps = {{2, 1, std::string("\xff\x10\x20\x30\x80\x01\x02\x03", 8)}};
        // Only the appearance at the start; later changes reach the item through on_tick or
        // on_menu_opening.
        options.appearance = peer_.appearance();
        options.thread_name = "stowlark-tray";
        // Short, so that waiting for two ticks takes little time.
        options.tick_period = 20ms;
        options.on_activate = [this](std::int32_t x, std::int32_t y) {
            peer_.record("activate " + std::to_string(x) + "," + std::to_string(y));
        };
        options.on_menu_chosen = [this](std::int32_t id) {
            peer_.record("chosen " + std::to_string(id));
        };
        options.on_menu_opening = [this] {
            peer_.record("opening");
            return peer_.appearance();
        };
        options.on_tick = [this] { return peer_.tick(); };
        return options;
    }

    test::TempFolder folder_;
    test::PrivateBus bus_;
    test::PanelClient panel_;
    Peer peer_;
};

TEST_F(StatusNotifierItemTest, RegistersWithTheWatcherAndShowsItsPropertiesAndMenu) {
    // Started before the item, so that registration can succeed within start() and
    // registered_at_start() is true.
    test::FakeWatcher watcher(folder_.path(), bus_.address());
    auto item = StatusNotifierItem::start(options());
    ASSERT_TRUE(item) << item.error().message;
    EXPECT_TRUE(item->registered_at_start());
    const std::string name = item->bus_name();
    // The name carries the process id: process 4242 gives org.kde.StatusNotifierItem-4242-1.
    EXPECT_EQ(name, "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1");
    EXPECT_EQ(watcher.next_line(), "registered " + name);

    EXPECT_EQ(panel_.item_property(name, "Id"), "quillmarsh");
    EXPECT_EQ(panel_.item_property(name, "Category"), "ApplicationStatus");
    EXPECT_EQ(panel_.item_property(name, "Title"), "Quillmarsh");
    EXPECT_EQ(panel_.item_property(name, "Status"), "Active");
    EXPECT_EQ(panel_.item_property(name, "IconName"), "edit-paste");
    EXPECT_EQ(panel_.tooltip_title(name), "Quillmarsh · Clipboard");
    EXPECT_EQ(panel_.menu_path(name), "/MenuBar");
    const auto pixmaps = panel_.icon_pixmaps(name);
    ASSERT_EQ(pixmaps.size(), 1u);
    EXPECT_EQ(pixmaps[0].width, 2);
    EXPECT_EQ(pixmaps[0].height, 1);
    EXPECT_EQ(pixmaps[0].argb, std::string("\xff\x10\x20\x30\x80\x01\x02\x03", 8));
    EXPECT_EQ(panel_.string_property(name, "/MenuBar", "com.canonical.dbusmenu", "Status"),
              "normal");

    const test::MenuLayout layout = panel_.layout(name);
    // The entries keep their menu order and ids; the separator reads back as "-" although its
    // label is empty.
    EXPECT_EQ(layout.entries, (std::vector<LayoutEntry>{{4, "Open main window"},
                                                        {1, "Clipboard"},
                                                        {5, "Favorites"},
                                                        {6, "Settings"},
                                                        {7, "Help"},
                                                        {2, "-"},
                                                        {3, "Exit"}}));
}

TEST_F(StatusNotifierItemTest, ClicksOnEntriesAndOnTheIconReachTheCallbacksOnTheItemsThread) {
    test::FakeWatcher watcher(folder_.path(), bus_.address());
    auto item = StatusNotifierItem::start(options());
    ASSERT_TRUE(item) << item.error().message;
    const std::string name = item->bus_name();

    // A result of 0 or more means the event was accepted, a negative one that it was refused.
    EXPECT_GE(panel_.menu_event(name, 3, "clicked"), 0);
    EXPECT_TRUE(peer_.wait_for("chosen 3"));
    // Id 0 is the root of the menu, so this is the whole menu opening, not an entry.
    EXPECT_GE(panel_.menu_event(name, 0, "opened"), 0);
    EXPECT_TRUE(peer_.wait_for("opening"));
    panel_.item_call(name, "Activate", 640, 12);
    EXPECT_TRUE(peer_.wait_for("activate 640,12"));
    // A separator, hovering, a middle click and the wheel choose nothing; an unknown entry is
    // refused.
    EXPECT_GE(panel_.menu_event(name, 2, "clicked"), 0);
    EXPECT_GE(panel_.menu_event(name, 5, "hovered"), 0);
    panel_.item_call(name, "SecondaryActivate", 1, 1);
    panel_.item_call(name, "ContextMenu", 1, 1);
    EXPECT_LT(panel_.menu_event(name, 99, "clicked"), 0);
    EXPECT_GE(panel_.menu_event(name, 7, "clicked"), 0);
    // Also serves as a fence: it was sent last, so once it is seen, anything the events before it
    // would have recorded is in the list compared below.
    ASSERT_TRUE(peer_.wait_for("chosen 7"));

    // The item is still running, so the lists are read under the lock. The guard is declared after
    // the item and so is released before the item stops; peer_.wait_for must not be called while
    // it is held.
    const std::lock_guard guard(peer_.lock);
    EXPECT_EQ(peer_.calls,
              (std::vector<std::string>{"chosen 3", "opening", "activate 640,12", "chosen 7"}));
    for (const std::string& thread : peer_.threads) {
        EXPECT_EQ(thread, "stowlark-tray");
    }
}

TEST_F(StatusNotifierItemTest, TheMenuOpensWithTheLabelsItsOwnerGivesThenAndTheTickKeepsUp) {
    test::FakeWatcher watcher(folder_.path(), bus_.address());
    auto item = StatusNotifierItem::start(options());
    ASSERT_TRUE(item) << item.error().message;
    const std::string name = item->bus_name();
    const std::uint32_t first = panel_.layout(name).revision;

    // Unchanged labels: nothing to update.
    EXPECT_EQ(panel_.about_to_show(name, 0), 0);
    SniAppearance chinese = peer_.appearance();
    chinese.menu[0].label = "打开主窗口";
    chinese.menu[6].label = "退出";
    chinese.tooltip = "Quillmarsh · 剪贴板";
    peer_.want(chinese);
    // Opening the menu fetches the current labels through on_menu_opening; 1 tells the panel to
    // read the layout again, where 0 above meant it could keep the one it had.
    EXPECT_EQ(panel_.about_to_show(name, 0), 1);
    const test::MenuLayout layout = panel_.layout(name);
    // The revision has to grow with the labels, as it is how a panel knows that its stored layout
    // is out of date.
    EXPECT_GT(layout.revision, first);
    EXPECT_EQ(layout.entries.front(), (LayoutEntry{4, "打开主窗口"}));
    EXPECT_EQ(layout.entries.back(), (LayoutEntry{3, "退出"}));
    EXPECT_EQ(panel_.tooltip_title(name), "Quillmarsh · 剪贴板");
    // No entry has id 42, so the request is refused, not answered with "nothing to update".
    EXPECT_LT(panel_.about_to_show(name, 42), 0);

    // The tick alone brings a new tooltip and labels too.
    SniAppearance english = chinese;
    english.tooltip = "Quillmarsh · Clipboard";
    english.menu = english_menu();
    peer_.want(english);
    // Nothing opens the menu after this change, so only the tick can deliver it.
    ASSERT_TRUE(peer_.wait_two_ticks());
    EXPECT_EQ(panel_.tooltip_title(name), "Quillmarsh · Clipboard");
    EXPECT_EQ(panel_.layout(name).entries.back(), (LayoutEntry{3, "Exit"}));
}

TEST_F(StatusNotifierItemTest, HidingReleasesTheNameAndShowingRegistersAgain) {
    test::FakeWatcher watcher(folder_.path(), bus_.address());
    auto started = StatusNotifierItem::start(options());
    ASSERT_TRUE(started) << started.error().message;
    // Held in an optional so that the test can stop the item midway; the running item must survive
    // the move.
    std::optional<StatusNotifierItem> item(std::move(*started));
    const std::string name = item->bus_name();
    ASSERT_EQ(watcher.next_line(), "registered " + name);

    SniAppearance hidden = peer_.appearance();
    hidden.shown = false;
    peer_.want(hidden);
    EXPECT_EQ(watcher.next_line(), "unregistered " + name);

    SniAppearance shown = hidden;
    shown.shown = true;
    peer_.want(shown);
    // The same name is taken again, so a panel finds the item where it was before.
    EXPECT_EQ(watcher.next_line(), "registered " + name);
    EXPECT_EQ(panel_.item_property(name, "Status"), "Active");

    // Stopping the item takes the icon away.
    item.reset();
    EXPECT_EQ(watcher.next_line(), "unregistered " + name);
}

TEST_F(StatusNotifierItemTest, AHiddenItemStaysExportedButUnregistered) {
    test::FakeWatcher watcher(folder_.path(), bus_.address());
    // Set before options() copies it, and without the lock because no item thread runs yet.
    peer_.wanted.shown = false;
    auto item = StatusNotifierItem::start(options());
    ASSERT_TRUE(item) << item.error().message;
    // A watcher is running, yet the start succeeds without registering.
    EXPECT_FALSE(item->registered_at_start());
    SniAppearance shown = peer_.appearance();
    shown.shown = true;
    peer_.want(shown);
    // The first line the watcher prints is the registration made once the item is shown.
    EXPECT_EQ(watcher.next_line(), "registered " + item->bus_name());
}

TEST_F(StatusNotifierItemTest, WithoutAWatcherItStartsAndRegistersWhenOneAppearsAndAfterARestart) {
    auto item = StatusNotifierItem::start(options());
    ASSERT_TRUE(item) << item.error().message;
    // A missing watcher is no error: the start succeeds and registration is left for later.
    EXPECT_FALSE(item->registered_at_start());
    const std::string name = item->bus_name();
    {
        // The inner scope ends this watcher before the next one starts, so the item has to
        // register anew with a watcher that knows nothing of it.
        test::FakeWatcher watcher(folder_.path(), bus_.address());
        EXPECT_EQ(watcher.next_line(), "registered " + name);
    }
    test::FakeWatcher restarted(folder_.path(), bus_.address());
    EXPECT_EQ(restarted.next_line(), "registered " + name);
}

TEST_F(StatusNotifierItemTest, AWatcherThatRefusesTheIconFailsTheStart) {
    test::FakeWatcher watcher(folder_.path(), bus_.address(), "refuse");
    auto item = StatusNotifierItem::start(options());
    ASSERT_FALSE(item);
    // An explicit error reply fails the start, unlike a watcher that is absent or silent.
    EXPECT_EQ(item.error().kind, SniStartError::Kind::Refused);
    EXPECT_NE(item.error().message.find("org.kde.StatusNotifierWatcher.Error.Refused"),
              std::string::npos)
        << item.error().message;
    // No item exists to ask for its name here, so the free function supplies the one that was
    // tried.
    EXPECT_EQ(watcher.next_line(), "refused " + status_notifier_item_bus_name());
}

TEST_F(StatusNotifierItemTest, AWatcherThatDoesNotAnswerIsNoRefusalAndIsAskedAgain) {
    test::FakeWatcher watcher(folder_.path(), bus_.address(), "silent");
    SniOptions slow = options();
    // Bounds the wait for the silent watcher, so that start() returns soon and a second request
    // can follow.
    slow.registration_limit = 100ms;
    auto item = StatusNotifierItem::start(std::move(slow));
    ASSERT_TRUE(item) << item.error().message;
    EXPECT_FALSE(item->registered_at_start());
    const std::string name = item->bus_name();
    EXPECT_EQ(watcher.next_line(), "silent " + name);
    // The tick asks again once the first call timed out.
    EXPECT_EQ(watcher.next_line(), "silent " + name);
}

TEST_F(StatusNotifierItemTest, NoBusFailsTheStartAsSuch) {
    SniOptions unreachable = options();
    // Nothing listens at this path, so the connection itself fails, and the caller can tell that
    // from a refusal by its kind.
    unreachable.bus_address = "unix:path=" + (folder_.path() / "no-bus").string();
    auto item = StatusNotifierItem::start(std::move(unreachable));
    ASSERT_FALSE(item);
    EXPECT_EQ(item.error().kind, SniStartError::Kind::NoBus);
}

}  // namespace
}  // namespace qm::platform
