// The LAN page speaks one language at a time: every text the management window lays out while
// it shows the LAN page, in each of the page's states (no LAN service, sharing off, no device
// paired, pairing, one and two paired devices, a changed identity, messages in each delivery
// state with their reasons, the composer's and the settings form's errors, the attach menu and
// the picture preview), is in the UI language, English and Chinese; and a live switch of the
// language reaches what is already shown. Device names are single letters (a Chinese text may
// hold one), so that a program text put beside a name is still read; the messages' texts and
// file names are the test's content.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/lan/protocol/lan_protocol.h"
#include "core/lan/protocol/lan_texts.h"
#include "tests/support/one_language.h"
#include "tests/ui/management/lan_page_window_fixture.h"
#include "ui/management/lan/lan_page_host.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/widgets/multiline_input.h"
#include "ui/widgets/search_input.h"

namespace qm {
namespace {

using uikit::Context;

// The tests loop over both languages inside one test body, so state left by the English round is
// still there when the Chinese one starts unless the round clears it.
constexpr std::array<UiLanguageCode, 2> kBothLanguages{UiLanguageCode::English,
                                                       UiLanguageCode::Chinese};

// Used in failure traces and in the names of saved pictures, where it keeps the second round from
// writing over the first one's picture. It knows two languages: whatever is not English is named
// Chinese.
std::string_view shown_language_name(UiLanguageCode language) {
    return language == UiLanguageCode::English ? "English" : "Chinese";
}

// What the test itself puts on the page: message texts, file names, the last message.
const std::vector<std::string>& lan_content() {
    // Built once and returned by reference. These English texts also stand on the page in the
    // Chinese round, so they are handed to the check as the test's own. A new message text used in
    // these tests belongs in this list too.
    static const std::vector<std::string> texts = {
        "Are the photos ready?",
        "Queued for later",
        "Sending the archive",
        "Delivered to everyone",
        "Partly there",
        "This one failed",
        "Stopped halfway",
        "Kept for later",
        "An odd status",
        "the slides are in",
        "Here is the plan",
        // a status word no version of the program writes
        "mystery",
    };
    return texts;
}

// Puts the alias and the reason ahead of the byte counts, unlike the row builder it calls, so that
// most callers can leave the counts at 0 of 10 sent. An empty error stands for a delivery without
// a reason.
Json shown_delivery(std::string status, std::string alias, std::string error = "",
                    std::uint64_t total = 10, std::uint64_t sent = 0) {
    return management_test::lan_delivery_row(std::move(status), total, sent, std::move(alias),
                                             std::move(error));
}

// Fixes the row builder's last argument to the single letter "B", which fits the rule that device
// names on this page are one letter long.
Json shown_message(std::string id, std::string direction, std::string status, std::string text,
                   Json deliveries = Json::array(), Json attachments = Json::array()) {
    return management_test::lan_message_row(std::move(id), std::move(direction), std::move(status),
                                            std::move(text), std::move(deliveries),
                                            std::move(attachments), "B");
}

// Carries a test through the same cycle: show the page in a language, write a state straight into
// the page's model with with_lan, or click and wait for the answer, then call check. Writing the
// model directly reaches states that would otherwise need real devices on the network; clicks are
// kept for the texts the host itself makes.
class OneLanguageLanPage : public management_test::LanPageWindowFixture {
protected:
    OneLanguageLanPage() : LanPageWindowFixture("management-window") {
        // The host keeps its paired devices in its data folder, as the program's start sets it.
        host_.core.services->lan->state->lock()->peers_file = folder_.path() / "peers.json";
    }

    // Names the state for the failure message and passes the test's own texts along. Bringing the
    // page into that state, and waiting until it is reached, is left to the caller.
    void check(std::string_view state) {
        const std::string where = "LAN page, " + std::string(state);
        drawn_.expect_one_language(where, lan_content());
    }

    // Sharing on, `paired` paired devices (the second one's identity changed, as the host
    // names it) and one to pair; the group and the device conversations.
    void fill_devices(LanManagementPage& p, Context<LanManagementPage>& cx, int paired) {
        // The inherited fill comes first because the lines below replace parts of what it sets up,
        // such as the peers and the conversations.
        fill(p, cx);
        p.status["deviceAlias"] = "S";
        // The pairing code's tooltip is later recognised by the first four digits, 0123, so a
        // change here must be carried over to that hover.
        p.status["certificateFingerprint"] =
            "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
        // d1 is paired. d3 can be paired and carries an address and a fingerprint. d4 is offline
        // and flagged as having the same device id. The three take different ways through the
        // devices list, so their different texts come up for the check.
        p.peers = {Json{{"deviceId", "d1"}, {"alias", "A"}, {"paired", true}, {"online", true}},
                   Json{{"deviceId", "d3"},
                        {"alias", "C"},
                        {"paired", false},
                        {"online", true},
                        {"address", "192.168.1.9"},
                        {"certificateFingerprint",
                         "9876543210fedcba9876543210fedcba9876543210fedcba9876543210fedcba"}},
                   Json{{"deviceId", "d4"},
                        {"alias", "D"},
                        {"paired", false},
                        {"online", false},
                        {"sameDeviceId", true}}};
        // The group's title is looked up when this runs, so the language must be set before the
        // page is filled. The unread counts, 3 and 12, cover one and two digits.
        p.conversations = {Json{{"id", "all"},
                                {"kind", "group"},
                                {"title", lan_ui_text(lan_texts::kAllDevices)},
                                {"unreadCount", 3}},
                           Json{{"id", "d1"},
                                {"kind", "device"},
                                {"title", "A"},
                                {"online", true},
                                {"unreadCount", 12},
                                {"lastMessage", "the slides are in"}}};
        // The second paired device goes in right behind d1, so the order is d1, d2, d3, d4 and the
        // paired ones stay together. It needs a conversation as well, under the same changed name.
        if (paired >= 2) {
            const std::string changed = "B" + lan_ui_text(lan_texts::kIdentityChangedSuffix);
            p.peers.insert(p.peers.begin() + 1, Json{{"deviceId", "d2"},
                                                     {"alias", changed},
                                                     {"paired", true},
                                                     {"online", false},
                                                     {"sameAlias", true}});
            p.conversations.push_back(
                Json{{"id", "d2"}, {"kind", "device"}, {"title", changed}, {"online", false}});
        }
        // Comes last, after the status, peers and conversations are in place, so that what is
        // derived from the status is worked out from the final values.
        apply_status(p, cx);
    }

    // The messages of every delivery state, with the reasons the outbox records, in three
    // screens of three (each fits the list, so every row and its reasons can be pointed at).
    static std::vector<std::vector<Json>> message_screens() {
        // The reply's detail is Chinese in both rounds. In the English round it would stand out as
        // a foreign text if the description passed it on as it came.
        const std::string refusal = describe_peer_http_status_text(
            403, R"({"status":403,"title":"Forbidden","detail":"配对码无效或已过期。"})");
        // A reply with neither a title nor a detail, so the description has nothing but the status
        // number to go by.
        const std::string raw_reply = describe_peer_http_status_text(418, R"({"status":418})");
        // Rebuilt on every call, since the reasons inside are looked up in the language of that
        // moment; a stored copy would carry the first round's language into the second. The
        // message being sent has 100 of 300 and 300 of 300 bytes, so 400 of 600, and one of two
        // deliveries done. Its file of 5,368,709,120 bytes is 5 GiB, more than 32 bits hold.
        return {
            {shown_message("in1", "incoming", "received", "Are the photos ready?"),
             shown_message("q1", "outgoing", "queued", "Queued for later",
                           Json::array({shown_delivery("queued", "A",
                                                       lan_ui_text(lan_texts::kSendInterrupted))})),
             shown_message("s1", "outgoing", "sending", "Sending the archive",
                           Json::array({shown_delivery("sending", "A", "", 300, 100),
                                        shown_delivery("delivered", "B", "", 300, 300)}),
                           Json::array({Json{{"id", "f1"},
                                             {"name", "archive.zip"},
                                             {"mimeType", "application/zip"},
                                             {"localPath", "/tmp/none/archive.zip"},
                                             {"sha256", "aa"},
                                             {"sizeBytes", 5'368'709'120ULL}}}))},
            {shown_message(
                 "d1", "outgoing", "delivered", "Delivered to everyone",
                 Json::array({shown_delivery("delivered", "A"), shown_delivery("delivered", "B")})),
             shown_message("p1", "outgoing", "partial", "Partly there",
                           Json::array({shown_delivery("delivered", "A"),
                                        shown_delivery("failed", "B",
                                                       lan_ui_text(lan_texts::kPeerUnreachable))})),
             shown_message("x1", "outgoing", "failed", "This one failed",
                           Json::array({shown_delivery("failed", "A", refusal),
                                        shown_delivery("failed", "B", raw_reply)}))},
            {shown_message("c1", "outgoing", "canceled", "Stopped halfway",
                           Json::array({shown_delivery(
                               "canceled", "A", lan_ui_text(lan_texts::kDeliveryCanceled))})),
             shown_message("t1", "outgoing", "staged", "Kept for later",
                           Json::array({shown_delivery("staged", "A")})),
             shown_message("u1", "outgoing", "mystery", "An odd status",
                           Json::array({shown_delivery("mystery", "A")}))}};
    }
    // The default, 1, is the middle screen with the delivered, partial and failed messages. The
    // index is not checked and must stay within 0 to 2.
    void fill_messages(LanManagementPage& p, std::size_t screen = 1) {
        set_messages(p, message_screens()[screen]);
    }

    // Types `text` into a single-line input of the page as an input method's commit does.
    void type_into(const std::optional<uikit::Entity<widgets::SearchInput>>& input,
                   std::string_view text) {
        // The page makes its inputs itself, so a missing one stops the helper here, before it is
        // dereferenced below.
        ASSERT_TRUE(input.has_value());
        (void)driven_window().update(app(), [&](uikit::Window& window, uikit::App& a) {
            // The edit runs inside the window's update, because replacing text as an input method
            // does needs the window as well as the field's own context.
            input->update(a, [&](widgets::SearchInput& field, Context<widgets::SearchInput>& icx) {
                // Selecting everything first makes the commit replace the old text. Without it
                // "99999" would be added to the port already there, and an empty text would leave
                // the field as it was.
                widgets::select_all_input_text(field, icx);
                field.ime_replace(std::nullopt, std::string(text), window, icx);
            });
        });
        // Draws once more so the next check or click meets the page with the new text in it.
        draw();
    }

    // Waits for the action the last click started to come back with a notice.
    void wait_for_notice(std::string_view what) {
        // Both parts are needed: busy alone is also false before an action starts, and a notice
        // alone may come from an earlier one. A notice left standing satisfies the wait at once,
        // which is why tests reset it before an action whose own notice they want to see.
        ASSERT_TRUE(wait_until([&] { return !lan().busy && lan().notice.has_value(); }))
            << what << ": no notice came";
    }

    // Hovers `id` until its tooltip shows `text`.
    void hover_for(std::string_view id, std::string_view text) {
        // A fatal assertion in a helper ends the helper and not the test, so this call is wrapped,
        // and callers wrap hover_for in the same way. The text is then polled for, because a
        // tooltip does not come up in the same moment as the pointer.
        ASSERT_NO_FATAL_FAILURE(hover(id));
        ASSERT_TRUE(wait_until([&] { return shows_text(text); }))
            << id << ": its tooltip never showed " << text;
    }

    test::DrawnTexts drawn_;
};

// Uses start and open instead of show, because the host must be replaced before the page is first
// built.
TEST_F(OneLanguageLanPage, WithoutTheLanService) {
    for (const UiLanguageCode language : kBothLanguages) {
        SCOPED_TRACE(shown_language_name(language));
        // Has to come before start, and is set anew in each round, so that the page asks a host
        // without the service from its first request on.
        lan_host_ = unavailable_lan_page_host();
        start(language);
        ASSERT_NO_FATAL_FAILURE(open("/main/lan"));
        // Stops here if the LAN page was not created, since the wait below reads its state.
        ASSERT_TRUE(page().lan.has_value());
        // Waits for three things: the page is active, its loading has settled and a notice is
        // there. Checking earlier would read a page still on its way.
        ASSERT_TRUE(wait_until([&] { return lan().active && settled() && lan().notice; }))
            << "the page never told that the LAN service is missing";
        draw();
        // The failure shows under the loading line.
        EXPECT_TRUE(element("lan-loading-notice").has_value());
        save_picture("lan-one-language-no-service-" + std::string(shown_language_name(language)));
        check("no LAN service");
    }
}

// Takes one page through four states without leaving it. Each step changes the model left by the
// step before, so their order matters.
TEST_F(OneLanguageLanPage, SharingOffAndNoDevicePaired) {
    for (const UiLanguageCode language : kBothLanguages) {
        SCOPED_TRACE(shown_language_name(language));
        ASSERT_NO_FATAL_FAILURE(show(language));
        check("sharing off, as the host starts");

        // A null status is how the page looks before the host's first answer.
        with_lan([](LanManagementPage& p, Context<LanManagementPage>&) { p.status = Json(); });
        check("loading the status");

        with_lan([](LanManagementPage& p, Context<LanManagementPage>& cx) {
            // The whole status is replaced, not just extended, so nothing from the host's own
            // answer, such as an earlier error, is left in it.
            p.status = Json{{"enabled", true}, {"running", true}, {"deviceAlias", "S"}};
            p.peers.clear();
            p.conversations.clear();
            p.messages.clear();
            // The list keeps its own row count, so it is set to 0 together with clearing the
            // messages; otherwise it would ask for rows that are gone.
            p.message_list.reset(0);
            apply_status(p, cx);
            p.devices_drawer_open = true;
        });
        // The drawer needs time to open, and its texts count for the check once it is there.
        ASSERT_NO_FATAL_FAILURE(wait_for_drawer());
        check("sharing on, no device found, drawer open");

        with_lan([](LanManagementPage& p, Context<LanManagementPage>&) {
            // Sharing stays enabled while the listener does not run. That pairing, together with
            // an error text, is what sets this state apart from sharing switched off.
            p.status["running"] = false;
            // As the listener records a port another program holds.
            p.status["error"] =
                lan_listener_failure_text(29766, lan_ui_text(lan_texts::kPortInUse));
            p.devices_drawer_open = false;
        });
        check("the listener failed");
    }
}

// First shows the paired devices with the drawer closed and open, then works the drawer's buttons
// against a host that knows none of these devices, so that its refusals appear in the current
// language.
TEST_F(OneLanguageLanPage, PairingAndPairedDevices) {
    for (const UiLanguageCode language : kBothLanguages) {
        SCOPED_TRACE(shown_language_name(language));
        ASSERT_NO_FATAL_FAILURE(show(language));
        // The round with two devices comes last and leaves the drawer open on the group
        // conversation; the scrolling and the clicks after the loop start from there.
        for (const int paired : {1, 2}) {
            SCOPED_TRACE(paired);
            with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
                // Filled again in each pass, which also drops the changes of the pass before, and
                // the drawer is closed so the conversation is checked by itself first.
                fill_devices(p, cx, paired);
                p.devices_drawer_open = false;
            });
            check(paired == 1 ? "one paired device" : "two paired devices, identity changed");
            with_lan([](LanManagementPage& p, Context<LanManagementPage>&) {
                p.selected_conversation_id = "d1";
            });
            check("a device's conversation");
            with_lan([](LanManagementPage& p, Context<LanManagementPage>&) {
                p.selected_conversation_id = "all";
                p.devices_drawer_open = true;
            });
            ASSERT_NO_FATAL_FAILURE(wait_for_drawer());
            // English has a singular and a plural form here while Chinese uses one form, so counts
            // of 1 and 2 are both compared word for word.
            const bool english = language == UiLanguageCode::English;
            EXPECT_TRUE(shows_text(paired == 1
                                       ? (english ? "1 paired device" : "已配对 1 台设备")
                                       : (english ? "2 paired devices" : "已配对 2 台设备")));
            check(paired == 1 ? "drawer, one paired device"
                              : "drawer, two paired devices, identity changed");
            // Waits for the first digits of the fingerprint set in fill_devices, as proof that the
            // tooltip is up before its texts are checked.
            ASSERT_NO_FATAL_FAILURE(hover_for("lan-pair-code", "0123"));
            check("the pairing code's tooltip");
            // Moves the pointer into the corner so that the tooltip closes and does not turn up in
            // the next check.
            move_to({5, 5});
        }

        // Pairing with a device the host has not discovered: its refusal. The drawer scrolled to
        // the devices first.
        dispatch(uikit::ScrollWheelEvent{element("lan-devices-scroll")->bounds.center(),
                                         {uikit::ScrollDelta::Kind::Pixels, {0, -600}},
                                         {}});
        // A click goes to a place in the window, so the button must lie above the lower edge of
        // the scrolled area first. Both elements are looked up again on each try, because their
        // bounds move while the list scrolls.
        ASSERT_TRUE(wait_until([&] {
            const auto pair = element("lan-pair:d3");
            const auto scroll = element("lan-devices-scroll");
            return pair && scroll && pair->bounds.bottom() <= scroll->bounds.bottom();
        })) << "the drawer never scrolled to its end";
        // The code inputs are kept per device id; the entry is checked before it is used, since d3
        // has one only if the page made it.
        const auto code = lan().pairing_code_inputs.find("d3");
        ASSERT_NE(code, lan().pairing_code_inputs.end());
        type_into(code->second.input, "123456");
        check("a pairing code typed");
        // The host itself never found d3, which exists in the page's model alone, so the request
        // comes back as a refusal and not as a pairing.
        ASSERT_NO_FATAL_FAILURE(click("lan-pair:d3"));
        ASSERT_NO_FATAL_FAILURE(wait_for_notice("pairing"));
        draw();
        check("pairing refused");

        // Unpairing a device the host does not know.
        ASSERT_NO_FATAL_FAILURE(click("lan-forget:d1"));
        // Waits for the action to end without asking for a notice: the one from the refused
        // pairing may still stand and would prove nothing. Scanning and the new code below are
        // waited for in the same way.
        ASSERT_TRUE(wait_until([&] { return !lan().busy; }));
        draw();
        check("unpairing");

        // Scanning and a new code while the host's sharing is off: its refusals.
        ASSERT_NO_FATAL_FAILURE(click("lan-scan"));
        ASSERT_TRUE(wait_until([&] { return !lan().busy; }));
        draw();
        check("scanning");
        ASSERT_NO_FATAL_FAILURE(click("lan-refresh-code"));
        ASSERT_TRUE(wait_until([&] { return !lan().busy; }));
        draw();
        check("a new pairing code");
    }
}

// Covers a value the form refuses and then the emptied fields.
TEST_F(OneLanguageLanPage, TheSettingsFormsErrors) {
    for (const UiLanguageCode language : kBothLanguages) {
        SCOPED_TRACE(shown_language_name(language));
        ASSERT_NO_FATAL_FAILURE(show(language));
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            fill_devices(p, cx, 1);
            p.devices_drawer_open = true;
        });
        ASSERT_NO_FATAL_FAILURE(wait_for_drawer());
        // Ports end at 65535, so 99999 is a number in form but out of range, and it takes the
        // error for the range and not the one for a text that is no number.
        type_into(lan().port_input, "99999");
        ASSERT_NO_FATAL_FAILURE(click("lan-config-save"));
        ASSERT_NO_FATAL_FAILURE(wait_for_notice("a port out of range"));
        draw();
        check("a port out of range");

        // An empty text clears the port and, on the next line, the alias, so what the form shows
        // for empty fields is checked too.
        type_into(lan().port_input, "");
        type_into(lan().alias_input, "");
        check("the settings form emptied");
    }
}

TEST_F(OneLanguageLanPage, MessagesInEachDeliveryState) {
    // Written once before the loop and read in both rounds; it must be a real picture, since the
    // preview further down opens it.
    const std::string photo = write_png("holiday.png", 800, 600);
    for (const UiLanguageCode language : kBothLanguages) {
        SCOPED_TRACE(shown_language_name(language));
        ASSERT_NO_FATAL_FAILURE(show(language));
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            fill_devices(p, cx, 2);
            fill_messages(p);
        });
        // Taken after show has set the language, so the reasons in these messages are in the
        // language now being checked.
        const std::vector<std::vector<Json>> screens = message_screens();
        for (std::size_t screen = 0; screen < screens.size(); ++screen) {
            with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) {
                fill_messages(p, screen);
            });
            check("messages in each delivery state, screen " + std::to_string(screen + 1));
            // The reasons are behind a hover, so the check of the whole screen does not see them;
            // each message that has any is pointed at by itself.
            for (const Json& shown : screens[screen]) {
                const std::string id = shown.at("id").get<std::string>();
                // Most of the messages have no reason and so no element to hover. q1, p1, x1 and
                // c1 are the ones built with a reason.
                if (!element("lan-delivery-error:" + id))
                    continue;
                // In p1 the delivery to A arrived and the one to B failed, so B's line is the one
                // with the reason. The other messages with reasons have one on A's line.
                const std::string alias = id == "p1" ? "B: " : "A: ";
                ASSERT_NO_FATAL_FAILURE(hover_for("lan-delivery-error:" + id, alias));
                save_picture("lan-one-language-reasons-" + id + "-" +
                             std::string(shown_language_name(language)));
                check("the reasons of message " + id);
                // Closes the tooltip before the next message is hovered, so that one message's
                // reasons are not taken for another's.
                move_to({5, 5});
            }
        }
        // u1 is on the last screen, which the loop above leaves in place. The time shows as month
        // and day first, so the date is enough to recognise the tooltip.
        ASSERT_NO_FATAL_FAILURE(hover_for("lan-message:u1", "05/01"));
        check("a message's time");
        move_to({5, 5});

        // Retrying what the host does not hold and opening a file it does not have: its
        // refusals.
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) { fill_messages(p, 1); });
        ASSERT_NO_FATAL_FAILURE(click("lan-retry:x1"));
        ASSERT_NO_FATAL_FAILURE(wait_for_notice("retry"));
        draw();
        check("a retry refused");
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) {
            // Without this the refusal of the retry would still stand and the next wait would end
            // before the answer to the open came.
            p.notice.reset();
            fill_messages(p, 0);
        });
        ASSERT_NO_FATAL_FAILURE(click("lan-open:f1"));
        ASSERT_NO_FATAL_FAILURE(wait_for_notice("open"));
        draw();
        check("an attachment that cannot be opened");

        // A picture, its preview, and one that cannot be read.
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) {
            p.notice.reset();
            // Both attachments have an image type and an image name, so both are taken for
            // pictures; what separates them is whether the file is there. The first is 1536 bytes,
            // 1.5 KiB, so its size does not come out as a whole number of KiB.
            set_messages(p, {shown_message("i1", "incoming", "received", "", Json::array(),
                                           Json::array({Json{{"id", "p1"},
                                                             {"name", "holiday.png"},
                                                             {"mimeType", "image/png"},
                                                             {"localPath", photo},
                                                             {"sha256", "bb"},
                                                             {"sizeBytes", 1536}}})),
                             shown_message("i2", "incoming", "received", "", Json::array(),
                                           Json::array({Json{{"id", "p2"},
                                                             {"name", "gone.png"},
                                                             {"mimeType", "image/png"},
                                                             {"localPath", "/tmp/none/gone.png"},
                                                             {"sha256", "dd"},
                                                             {"sizeBytes", 10}}}))});
        });
        check("pictures loading");
        // The pictures load in the background. The readable one ends as an image, while the
        // missing one ends as a file with an open button, so waiting for both elements means both
        // loads are over.
        ASSERT_TRUE(wait_until([&] {
            return element("lan-image:p1").has_value() && element("lan-open:p2").has_value();
        }));
        check("a picture and an unreadable one");
        ASSERT_NO_FATAL_FAILURE(click("lan-image:p1"));
        ASSERT_TRUE(wait_until([&] { return element("lan-preview-image").has_value(); }));
        check("the picture's preview");
        // Closed again so that the next language's round does not begin under the preview.
        ASSERT_NO_FATAL_FAILURE(click("lan-preview-done"));
        check("the preview closed");
    }
}

// Follows the composer from an empty conversation through the attach menu, a refused send, a send
// under way and failed clip items to sharing switched off.
TEST_F(OneLanguageLanPage, TheComposerAndItsErrors) {
    const std::string photo = write_png("beach.png", 400, 300);
    for (const UiLanguageCode language : kBothLanguages) {
        SCOPED_TRACE(shown_language_name(language));
        ASSERT_NO_FATAL_FAILURE(show(language));
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            fill_devices(p, cx, 2);
            // Comes after fill_devices, whose inherited fill may bring messages along; the list's
            // row count goes to 0 with them.
            p.messages.clear();
            p.message_list.reset(0);
        });
        check("an empty conversation");

        ASSERT_NO_FATAL_FAILURE(click("lan-attach"));
        ASSERT_TRUE(wait_until([&] { return element("lan-pick-files").has_value(); }));
        check("the attach menu");
        // Closes the attach menu, so its entries do not count in the checks that follow and do not
        // lie over the composer.
        press("escape");

        // A text and files sent while the host's sharing is off: its refusal, the composer kept.
        const auto input = lan().composer_input;
        // The input's handle is copied out and checked first, as the update below goes through it
        // without asking again.
        ASSERT_TRUE(input.has_value());
        (void)driven_window().update(app(), [&](uikit::Window& window, uikit::App& a) {
            input->update(
                a, [&](widgets::MultilineInput& field, Context<widgets::MultilineInput>& icx) {
                    field.ime_replace(std::nullopt, "Here is the plan", window, icx);
                });
        });
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) {
            // One file exists and the other does not, so the chips are drawn for both kinds.
            p.composer_files = {photo, (folder_.path() / "missing.txt").string()};
        });
        // The chips are what shows that the page has taken up the files; the send button is not
        // clicked before that.
        ASSERT_TRUE(wait_until([&] { return element("lan-file-chips").has_value(); }));
        check("the composer with a text and files");
        ASSERT_NO_FATAL_FAILURE(click("lan-send"));
        ASSERT_NO_FATAL_FAILURE(wait_for_notice("send"));
        draw();
        check("a send refused");

        // Set by hand, with no request behind it, so the state stands still while it is checked.
        // No answer will clear it, so the line after the check has to.
        with_lan([](LanManagementPage& p, Context<LanManagementPage>&) { p.busy = true; });
        check("the composer while sending");
        with_lan([](LanManagementPage& p, Context<LanManagementPage>&) { p.busy = false; });

        // Clip items sent from the history window that failed: the failed sends' notice.
        const LanSubmission sent =
            send_clip_items_via_lan_worker(lan_host_, host_.core.state, {"17", "18"});
        // A sequence of 0 would mean the items were not taken on; the waits and the discard below
        // look for this request by its number.
        ASSERT_NE(sent.sequence, 0u);
        const LanActionWorker worker = lan().worker;
        // The failure arrives in two steps: the worker records it first, then the page notices it.
        // Waiting for the second as well makes sure the notice is due before the page is drawn.
        ASSERT_TRUE(wait_until([&] { return !snapshot_failed_requests(worker).empty(); }));
        ASSERT_TRUE(wait_until([&] { return lan().seen_failures.contains(sent.sequence); }));
        draw();
        check("clip items that failed to send");
        // Takes the failed request out of the worker, so its notice is gone before the next state
        // and the next round.
        discard_failed_request(worker, sent.sequence);

        with_lan([](LanManagementPage& p, Context<LanManagementPage>& cx) {
            // Both flags are cleared, unlike the failed listener, where sharing stays enabled. The
            // inputs are then refreshed because they depend on the status.
            p.status["enabled"] = false;
            p.status["running"] = false;
            refresh_page_inputs(p, cx.app());
        });
        check("the composer with sharing off");
    }
}

// The language switched while the page shows everything: what was shown before is shown again
// in the new language (the host's texts as it makes them again).
TEST_F(OneLanguageLanPage, ALiveSwitchReachesWhatIsShown) {
    // Switches in both directions, since a text that fails to change shows up as foreign in
    // whichever language comes second.
    for (const UiLanguageCode first : kBothLanguages) {
        const UiLanguageCode second =
            first == UiLanguageCode::English ? UiLanguageCode::Chinese : UiLanguageCode::English;
        SCOPED_TRACE(shown_language_name(first));
        ASSERT_NO_FATAL_FAILURE(show(first));
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            // Everything is filled in the first language and not filled again after the switch, so
            // each text in the old language has to be replaced by the page itself.
            fill_devices(p, cx, 2);
            fill_messages(p);
            p.devices_drawer_open = true;
        });
        ASSERT_NO_FATAL_FAILURE(wait_for_drawer());
        // Brings up an error notice, then empties the fields while it stands, so that the notice
        // and the empty fields are both on the page when the language changes.
        type_into(lan().port_input, "99999");
        ASSERT_NO_FATAL_FAILURE(click("lan-config-save"));
        ASSERT_NO_FATAL_FAILURE(wait_for_notice("a port out of range"));
        type_into(lan().port_input, "");
        type_into(lan().alias_input, "");
        draw();
        check("before the switch");

        // As the settings change does: the language stored, every window drawn again.
        set_language(second);
        (void)driven_window().update(app(), [](uikit::Window& w, uikit::App&) { w.refresh(); });
        draw();
        check("after a live switch, drawer open");
        // The drawer is closed so that it no longer covers the message list and the pointer can
        // reach the row of x1.
        with_lan([](LanManagementPage& p, Context<LanManagementPage>&) {
            p.devices_drawer_open = false;
        });
        // The tooltip is opened after the switch, though its message was stored before it, so
        // reasons recorded in the first language are checked in the second.
        ASSERT_NO_FATAL_FAILURE(hover_for("lan-delivery-error:x1", "A: "));
        check("after a live switch, a message's reasons");
        move_to({5, 5});
    }
}

}  // namespace
}  // namespace qm
