#pragma once
// The LAN page as the program shows it: the management window opened at "/main/lan" through the
// process's opener, the page's loads and actions reaching the host's operations as in the
// program (the program's LAN operations), and the first loads applied before a test sets the state
// it wants. The page is a child of the window's root there, so clicks, keys, bounds and pixels go
// the way they go for a user. Pictures go to <test root>/<picture folder>. The page reloads its
// conversations and the selected conversation's messages every 750 ms; once a test has given the
// page its conversations and messages, those reloads are answered with them (as a host that holds
// them would), so a state a test set survives a long wait. Every other operation reaches the host.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/lan/protocol/lan_texts.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "core/util/guarded.h"
#include "tests/support/lan_test_context.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/management/management_window_test_support.h"
#include "tests/ui/management/scripted_lan_page_host.h"
#include "ui/app/core_lan_page_host.h"
#include "ui/management/lan/lan_action_worker.h"
#include "ui/management/lan/lan_page_state.h"

namespace qm::management_test {

// The conversations and messages a test last gave the page (read on the page's load thread).
struct GivenLanConversations {
    std::mutex mutex;
    bool given = false;
    std::vector<Json> conversations;
    std::string conversation_id;
    std::vector<Json> messages;
};
inline GivenLanConversations& given_lan_conversations() {
    static GivenLanConversations given;
    return given;
}

// The program's LAN operations; the conversation reloads answered with what the test gave.
class KeepingGivenLanPageHost final : public lan_test::ForwardingLanPageHost {
public:
    explicit KeepingGivenLanPageHost(HostCore host)
        : ForwardingLanPageHost(core_lan_page_host(std::move(host))) {}

    LanHostReply conversations() const override {
        {
            GivenLanConversations& given = given_lan_conversations();
            std::lock_guard lock(given.mutex);
            if (given.given)
                return Json(given.conversations);
        }
        return ForwardingLanPageHost::conversations();
    }
    LanHostReply messages(const std::string& conversation_id, std::size_t limit) const override {
        {
            GivenLanConversations& given = given_lan_conversations();
            std::lock_guard lock(given.mutex);
            if (given.given && conversation_id == given.conversation_id)
                return Json(given.messages);
        }
        return ForwardingLanPageHost::messages(conversation_id, limit);
    }
};

// A delivery of a message to one device, as the LAN service lists it.
inline Json lan_delivery_row(std::string status, std::uint64_t total, std::uint64_t sent,
                             std::string alias, std::string error = "") {
    return Json{{"status", std::move(status)},
                {"targetAlias", std::move(alias)},
                {"lastError", std::move(error)},
                {"totalBytes", total},
                {"transferredBytes", sent}};
}

// A message of a conversation, as the LAN service lists it, sent by `sender`.
inline Json lan_message_row(std::string id, std::string direction, std::string status,
                            std::string text, Json deliveries, Json attachments,
                            std::string sender) {
    return Json{{"id", std::move(id)},
                {"text", std::move(text)},
                {"status", std::move(status)},
                {"direction", std::move(direction)},
                {"createdAtUtc", "2026-05-01T08:30:00Z"},
                {"senderAlias", std::move(sender)},
                {"deliveries", std::move(deliveries)},
                {"attachments", std::move(attachments)}};
}

class LanPageWindowFixture : public ManagementWindowFixture {
protected:
    explicit LanPageWindowFixture(std::string picture_folder)
        : ManagementWindowFixture(std::move(picture_folder)) {
        // The program's host always has its store: the LAN methods read the messages there.
        auto opened = open_store_connection(host_.core.layout->database);
        if (!opened)
            ADD_FAILURE() << display_core_error(opened.error());
        else
            host_.core.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        // ... and its LAN context is built over that store, as the start builds it.
        (void)test::install_lan_test_context(host_.core);
        forget_given();
        lan_host_ = std::make_shared<const KeepingGivenLanPageHost>(host_.core);
    }
    ~LanPageWindowFixture() override { forget_given(); }

    // The page's conversations and messages are what the host answers its reloads with.
    static void keep_given(const LanManagementPage& p) {
        GivenLanConversations& given = given_lan_conversations();
        std::lock_guard lock(given.mutex);
        given.given = true;
        given.conversations = p.conversations;
        given.conversation_id = p.selected_conversation_id;
        given.messages = p.messages;
    }
    static void forget_given() {
        GivenLanConversations& given = given_lan_conversations();
        std::lock_guard lock(given.mutex);
        given.given = false;
        given.conversations.clear();
        given.conversation_id.clear();
        given.messages.clear();
    }

    // The management window at the LAN page in `language` and theme `dark`, its first loads
    // (status, peers, conversations) applied and no action running.
    void show(UiLanguageCode language = UiLanguageCode::English, bool dark = false) {
        // A new page starts from what the host holds.
        forget_given();
        start(language, dark);
        ASSERT_NO_FATAL_FAILURE(open("/main/lan"));
        ASSERT_TRUE(page().lan.has_value()) << "the management window shows no LAN page";
        ASSERT_TRUE(wait_until([&] {
            return lan().active && !lan().status.is_null() && settled();
        })) << "the LAN page never loaded";
    }

    const LanManagementPage& lan() { return app().read(*page().lan); }
    // No load and no action of the page is running.
    bool settled() {
        const LanManagementPage& p = lan();
        return !p.status_loading && !p.conversations_loading && !p.busy;
    }
    uikit::Entity<LanManagementPage> lan_entity() { return *page().lan; }
    // Runs fn(LanManagementPage&, Context&) inside an update of the page, keeps the page's
    // conversations and messages for its reloads, asks for a redraw and draws the window.
    void with_lan(
        const std::function<void(LanManagementPage&, uikit::Context<LanManagementPage>&)>& fn) {
        app().update(*page().lan, [&](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
            fn(p, cx);
            keep_given(p);
            cx.notify();
        });
        draw();
    }
    // Runs fn(LanManagementPage&, Context&) inside an update of the page and returns its result
    // (no redraw).
    template <class F>
    auto on_lan(F&& fn) {
        return app().update(*page().lan, std::forward<F>(fn));
    }

    // The page's bounds in the window (empty when it is not drawn).
    uikit::Bounds page_bounds() {
        const auto whole = element("lan-page");
        EXPECT_TRUE(whole.has_value()) << "the LAN page is not drawn";
        return whole ? whole->bounds : uikit::Bounds{};
    }
    // A point of the page `dx`, `dy` from its top left corner.
    uikit::Point in_page(float dx, float dy) {
        const uikit::Bounds whole = page_bounds();
        return uikit::Point{whole.origin.x + dx, whole.origin.y + dy};
    }

    // The window's size in logical pixels.
    uikit::Size viewport() {
        return driven_window()
            .update(app(), [](uikit::Window& w, uikit::App&) { return w.viewport_size(); })
            .value_or(uikit::Size{});
    }
    // The window brought to `width` x `height` logical pixels.
    void resize(int width, int height) {
        const float s = scale();
        (void)driven_window().update(app(), [&](uikit::Window& w, uikit::App&) {
            (void)w.native().set_physical_bounds({0, 0, static_cast<std::int32_t>(width * s),
                                                  static_cast<std::int32_t>(height * s)});
        });
        ASSERT_TRUE(wait_until([&] {
            const uikit::Size size = viewport();
            return std::abs(size.width - width) < 0.5f && std::abs(size.height - height) < 0.5f;
        })) << "the window never became "
            << width << " x " << height;
    }

    // Sharing on and running, two paired devices (one online, one whose identity changed, as the
    // host names it) and one to pair; the group and two device conversations with unread
    // counts.
    void fill(LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        p.status = Json{{"enabled", true},
                        {"running", true},
                        {"deviceAlias", "Studio PC"},
                        {"port", 29766},
                        {"certificateFingerprint", "AB:CD:EF:01"},
                        {"pairingCode", {{"code", "482913"}}}};
        p.peers = {
            Json{{"deviceId", "d1"}, {"alias", "Desk"}, {"paired", true}, {"online", true}},
            Json{{"deviceId", "d2"},
                 {"alias", "Laptop" + lan_ui_text(lan_texts::kIdentityChangedSuffix)},
                 {"paired", true},
                 {"online", false}},
            Json{{"deviceId", "d3"}, {"alias", "Phone"}, {"paired", false}, {"online", true}}};
        p.conversations = {
            Json{{"id", "all"},
                 {"kind", "group"},
                 {"title", lan_ui_text(lan_texts::kAllDevices)},
                 {"unreadCount", 3}},
            Json{{"id", "d1"},
                 {"kind", "device"},
                 {"title", "Desk"},
                 {"online", true},
                 {"unreadCount", 12},
                 {"lastMessage", "the slides for tomorrow's meeting are in the shared folder"}},
            Json{{"id", "d2"},
                 {"kind", "device"},
                 {"title", "Laptop" + lan_ui_text(lan_texts::kIdentityChangedSuffix)},
                 {"online", false}}};
        p.selected_conversation_id = "all";
        p.notice.reset();
        apply_status(p, cx);
    }
    // What an applied status does to the page: the code fields follow the peers, the inputs
    // take the status (sharing on: writable) and the settings form its values.
    static void apply_status(LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        sync_pairing_code_inputs(p, cx);
        refresh_page_inputs(p, cx.app());
        fill_form_from_status(p, p.status, cx.app());
    }
    static void set_messages(LanManagementPage& p, std::vector<Json> messages) {
        p.messages = std::move(messages);
        p.message_list.reset(p.messages.size());
        if (!p.messages.empty())
            p.message_list.scroll_to_reveal_item(p.messages.size() - 1);
    }

    // The drawer's panel ends flush with the page's right edge once its slide-in is over (its
    // fade ends with it).
    void wait_for_drawer() {
        ASSERT_TRUE(wait_until([&] {
            const auto panel = element("lan-devices-panel");
            const auto whole = element("lan-page");
            return panel && whole &&
                   std::abs(panel->bounds.right() - whole->bounds.right()) < 0.001f;
        })) << "the drawer never came to rest";
    }

    // A `width` x `height` PNG of one colour written as <test folder>/<name>; its path.
    std::string write_png(const std::string& name, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(40, 130, 200));
        QByteArray out;
        QBuffer target(&out);
        target.open(QIODevice::WriteOnly);
        QImageWriter(&target, "png").write(image);
        const std::filesystem::path file = folder_.path() / name;
        std::ofstream(file, std::ios::binary).write(out.constData(), out.size());
        return file.string();
    }

    test::TempFolder folder_;
};

}  // namespace qm::management_test
