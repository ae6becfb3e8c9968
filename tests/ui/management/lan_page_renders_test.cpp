// The LAN page as the management window draws it (opened at "/main/lan" through the process's
// opener), in each of its states, light and dark, Chinese and English: what every state must
// show, that labels fit their boxes and that nothing is drawn outside the window. Pictures are
// kept under <test root>/artefacts/lan-page (under lan-page-144dpi when the binary runs at
// QT_SCALE_FACTOR=1.5, where the window is also brought to 800 x 600 logical pixels).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lan/protocol/lan_protocol.h"
#include "tests/support/test_root.h"
#include "tests/ui/management/lan_page_window_fixture.h"
#include "ui/management/lan/lan_action_worker.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/management/lan_composer/lan_image_cache.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/multiline_input.h"
#include "uikit/text_system.h"

namespace qm {
namespace {

using uikit::Context;

// One language and theme pair a test draws the page in. The name ends up in failure messages and
// in picture file names, so two looks with the same name would overwrite each other's pictures.
struct Look {
    UiLanguageCode language;
    bool dark;
    std::string_view name;
    bool english() const { return language == UiLanguageCode::English; }
};
// Most tests walk through this whole table and call show() afresh for each entry. The Escape test
// takes kLooks[0], so the first entry decides what it runs in; the test for Chinese text filters
// by english() and does not depend on the order.
constexpr std::array<Look, 4> kLooks{Look{UiLanguageCode::English, false, "en-light"},
                                     Look{UiLanguageCode::English, true, "en-dark"},
                                     Look{UiLanguageCode::Chinese, false, "zh-light"},
                                     Look{UiLanguageCode::Chinese, true, "zh-dark"}};

// A text in both languages; `of` picks the one the look shows.
struct Both {
    std::string_view en;
    std::string_view zh;
    std::string_view of(const Look& look) const { return look.english() ? en : zh; }
};

// Whether the text holds a Chinese character or Chinese punctuation (U+3000-U+303F,
// U+3400-U+9FFF, and the full-width forms of ( ) , : ; ! ?).
bool has_cjk(std::string_view text) {
    // Decodes the UTF-8 by hand, one byte at a time. Continuation bytes have the form 10xxxxxx and
    // never pass the lead-byte test below, so stepping by one instead of by three cannot misread
    // the middle of a character as a new one.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // Only three-byte sequences are decoded, since the ranges looked for all lie between
        // U+0800 and U+FFFF. ASCII, two-byte and four-byte characters are passed over, and so is a
        // sequence cut off by the end of the text, which keeps the reads of i + 1 and i + 2 in
        // range.
        if ((b0 & 0xF0) != 0xE0 || i + 2 >= text.size())
            continue;
        // Takes four bits from the lead byte and six from each of the other two. The bytes E4 B8
        // AD give 0x4000, 0x0E00 and 0x2D, together U+4E2D, which lies in the second range below.
        const std::uint32_t cp = ((b0 & 0x0Fu) << 12) |
                                 ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        // Signs the English page may use, such as the ellipsis (U+2026) and the check mark
        // (U+2713), are three bytes long too, but they lie below U+3000 and do not count.
        if ((cp >= 0x3000 && cp <= 0x303F) || (cp >= 0x3400 && cp <= 0x9FFF) || cp == 0xFF08 ||
            cp == 0xFF09 || cp == 0xFF0C || cp == 0xFF1A || cp == 0xFF1B || cp == 0xFF01 ||
            cp == 0xFF1F)
            return true;
    }
    return false;
}

// One receiver's share of an outgoing message. The numbers are the total first and then the part
// already sent, so ("sending", 300, 100) is a third done. The error stays empty unless a test
// wants a reason shown.
Json delivery(std::string status, std::uint64_t total, std::uint64_t sent, std::string alias,
              std::string error = "") {
    return management_test::lan_delivery_row(std::move(status), total, sent, std::move(alias),
                                             std::move(error));
}

// The id given here comes back in element ids such as "lan-message:x1" and "lan-retry:x1", which
// is how the tests find the row. Left-out deliveries and attachments become empty arrays, not
// null.
Json message(std::string id, std::string direction, std::string status, std::string text,
             Json deliveries = Json::array(), Json attachments = Json::array()) {
    return management_test::lan_message_row(std::move(id), std::move(direction), std::move(status),
                                            std::move(text), std::move(deliveries),
                                            std::move(attachments), "Laptop");
}

// Adds to the window fixture the checks and the picture keeping that the tests below share. A test
// calls show() first, puts the page into a state by writing its fields in with_lan(), waits where
// something loads or moves, and then runs the checks and keep(). Later steps start from what
// earlier ones left, so a test undoes whatever must not carry over.
class LanPageRendersTest : public management_test::LanPageWindowFixture {
protected:
    LanPageRendersTest() : LanPageWindowFixture("management-window") {}

    // The management window at the LAN page in `look`, its first loads applied.
    void show(const Look& look) {
        // A fatal assertion ends only the function it stands in. The wrapper makes this one return
        // as well when the base class fails, and callers wrap show() in the same way so that a
        // test does not go on without a page.
        ASSERT_NO_FATAL_FAILURE(LanPageWindowFixture::show(look.language, look.dark));
        // Compared with a tolerance because the scale is a float. 800 x 600 logical pixels make
        // 1200 x 900 device pixels at this scale; at other scales the window keeps the size the
        // base class gave it.
        if (std::abs(scale() - 1.5f) < 0.01f) {
            // 800 x 600 logical pixels at 144 dpi.
            ASSERT_NO_FATAL_FAILURE(resize(800, 600));
        }
    }

    // ----- Checks every state makes

    // No element of the page reaches past the window's edges. Inside the page's scrolling
    // areas, rows scrolled out of view are fine; they may not stick out sideways.
    void expect_inside_window(std::string_view state) {
        // The closing slash makes an entry match only what lies below the container in the id
        // path. The container's own id ends without it, so the container is itself held to the
        // window's edges on four sides.
        static constexpr std::array<std::string_view, 5> kScrolling{
            "lan-devices-scroll/", "lan-conversations/", "lan-messages/", "lan-file-chips/",
            "lan-preview-image-stage/"};
        const uikit::Size size = viewport();
        // One snapshot serves both the elements and their containers, so the two are compared as
        // they stood in the same frame. The string views taken from the ids below also point into
        // it.
        const std::vector<uikit::InspectedElement> all = elements();
        // Falls back to the whole window when no element has exactly this id, so the caller always
        // gets an area to compare with.
        const auto bounds_of = [&](std::string_view global) {
            for (const uikit::InspectedElement& e : all) {
                if (e.id == global)
                    return e.bounds;
            }
            return uikit::Bounds{{0, 0}, size};
        };
        for (const uikit::InspectedElement& e : all) {
            // The search runs over the full id path, so an element without "lan-" in its own name
            // is still checked when it sits below one that has it. The rest of the management
            // window is left out.
            if (e.id.find("lan-") == std::string::npos)
                continue;
            uikit::Bounds area{{0, 0}, size};
            bool scrolled = false;
            // There is no break: if an id lies below two of the containers, the one later in the
            // list sets the area.
            for (const std::string_view container : kScrolling) {
                if (const auto at = e.id.find(container); at != std::string::npos) {
                    // Cuts the id right after the container's name, without the slash. For
                    // "a/lan-messages/b" the match is at 2 and the entry has 13 characters, so the
                    // first 14 are kept: "a/lan-messages".
                    area = bounds_of(std::string_view(e.id).substr(0, at + container.size() - 1));
                    scrolled = true;
                }
            }
            const uikit::Bounds& b = e.bounds;
            // The tighter of the two edges counts, so a container that itself reached past the
            // window would not widen what its rows may use. The half pixel leaves room for
            // rounding, here and in the other bounds checks.
            EXPECT_GE(b.left(), std::max(area.left(), 0.0f) - 0.5f) << state << ": " << e.id;
            EXPECT_LE(b.right(), std::min(area.right(), size.width) + 0.5f)
                << state << ": " << e.id;
            // Top and bottom are compared only for elements outside the scrolling areas, because a
            // row above or below the visible part has bounds beyond the window by design.
            if (!scrolled) {
                EXPECT_GE(b.top(), -0.5f) << state << ": " << e.id;
                EXPECT_LE(b.bottom(), size.height + 0.5f) << state << ": " << e.id;
            }
        }
    }
    // The label of element `id` (13 px, one line) fits inside it.
    void expect_label_fits(std::string_view id, float font_size = 13) {
        // The label is shaped again with the window's own font on a single line and its width
        // compared with the element's outer box. Padding is not subtracted, so the check is about
        // the text leaving the box and not about the space around it. A label drawn at another
        // size than 13 px needs its font_size passed in.
        const auto found = element(id);
        ASSERT_TRUE(found.has_value()) << "no element " << id;
        const std::string label = found->text.value_or("");
        const float width =
            driven_window()
                .update(app(),
                        [&](uikit::Window& w, uikit::App&) {
                            // The run's length counts bytes, not characters: a label of two
                            // Chinese characters needs 6. It has to cover the whole label for the
                            // measured width to be that of the full text.
                            const uikit::TextRun run{.len = label.size(),
                                                     .font = w.text_style().font};
                            return w.text_system().shape_line(label, font_size, {&run, 1}).width();
                        })
                .value_or(0.0f);
        EXPECT_LE(width, found->bounds.size.width + 0.5f) << id << " \"" << label << "\"";
    }
    // The texts may be parts of what is drawn; the listener test, for one, passes only the
    // beginning of its error. Expectations are not fatal here, so one run reports each missing
    // text together with its look.
    void expect_texts(const Look& look, std::initializer_list<Both> texts) {
        for (const Both& text : texts)
            EXPECT_TRUE(shows_text(text.of(look))) << look.name << ": " << text.of(look);
    }
    void expect_ids(const Look& look, std::initializer_list<std::string_view> ids) {
        for (const std::string_view id : ids)
            EXPECT_TRUE(element(id).has_value()) << look.name << ": " << id;
    }

    // Writes the window's picture as <state>-<look>.png.
    void keep(std::string_view state, const Look& look) {
        // The same test of the scale as in show(), so pictures from a run at 1.5 go to their own
        // folder and do not replace those of a normal run.
        const bool scaled = std::abs(scale() - 1.5f) < 0.01f;
        const std::filesystem::path folder = std::filesystem::path(test::test_root()) /
                                             "artefacts" /
                                             (scaled ? "lan-page-144dpi" : "lan-page");
        std::filesystem::create_directories(folder);
        // State "drawer-devices" in look "zh-dark" gives "drawer-devices-zh-dark.png". The folder
        // is shared by the tests of this binary, so a state name used twice would leave only the
        // later picture.
        const std::string name = std::string(state) + "-" + std::string(look.name) + ".png";
        EXPECT_TRUE(picture().save_png((folder / name).string()).has_value()) << name;
    }
};

// Goes through three states in one window: no status yet, sharing off, sharing on with nobody
// around. The peer list emptied in the second step stays empty in the third.
TEST_F(LanPageRendersTest, SharingOffAndOnWithoutDevices) {
    for (const Look& look : kLooks) {
        ASSERT_NO_FATAL_FAILURE(show(look));
        // Before the first status: the loading line alone, overlays included.
        with_lan([](LanManagementPage& p, Context<LanManagementPage>&) {
            // A null status stands for the time before the first answer. The drawer is flagged
            // open on purpose: neither the Devices button nor the drawer's panel may appear until
            // there is a status to show.
            p.status = Json();
            p.devices_drawer_open = true;
        });
        expect_texts(look, {{"Loading LAN sharing status…", "正在读取局域网互传状态…"}});
        EXPECT_FALSE(element("lan-devices").has_value());
        EXPECT_FALSE(element("lan-devices-panel").has_value());
        expect_inside_window("loading");
        keep("loading", look);
        // Clears the flag before a status arrives; otherwise the drawer would open over the
        // "sharing off" state that is checked and pictured next.
        with_lan([](LanManagementPage& p, Context<LanManagementPage>&) {
            p.devices_drawer_open = false;
        });

        with_lan([](LanManagementPage& p, Context<LanManagementPage>& cx) {
            p.status = Json{{"enabled", false}, {"running", false}, {"deviceAlias", "Studio PC"}};
            p.peers.clear();
            p.conversations.clear();
            p.messages.clear();
            p.notice.reset();
            // Comes last so that it works from the status just set. The same order is kept below
            // when sharing is switched on.
            refresh_page_inputs(p, cx.app());
        });
        expect_texts(look, {{"LAN sharing", "局域网互传"},
                            {"Off", "未开启"},
                            {"Enable", "开启"},
                            {"All devices", "所有设备"},
                            {"Start sharing", "开始传递"},
                            {"Enable LAN sharing to send messages", "开启局域网互传后即可发送"}});
        expect_ids(look, {"lan-devices", "lan-enabled", "lan-conversations", "lan-messages"});
        // The conversation column has a fixed width in logical pixels, so the same number holds at
        // both scales and in both languages.
        EXPECT_FLOAT_EQ(element("lan-conversations")->bounds.size.width, 166);
        expect_label_fits("lan-enabled");
        expect_label_fits("lan-devices");
        expect_inside_window("off");
        keep("sharing-off", look);

        with_lan([](LanManagementPage& p, Context<LanManagementPage>& cx) {
            p.status = Json{{"enabled", true}, {"running", true}, {"deviceAlias", "Studio PC"}};
            refresh_page_inputs(p, cx.app());
        });
        expect_texts(look, {{"Connected", "已连接"}, {"On", "已开启"}});
        // Looks for the beginning of the hint that the off state showed under the composer texts.
        // Once sharing runs, that sentence must be gone and not merely joined by the new ones.
        EXPECT_FALSE(shows_text(Both{"Enable LAN sharing", "开启局域网互传后"}.of(look)));
        expect_inside_window("on");
        keep("sharing-on-no-devices", look);
    }
}

// The Devices and "+" buttons take no keyboard focus, so the window's Escape reaches the page
// from the window's root and closes what they opened.
TEST_F(LanPageRendersTest, EscapeAfterAButtonOpenedAnOverlayClosesIt) {
    ASSERT_NO_FATAL_FAILURE(show(kLooks[0]));
    with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) { fill(p, cx); });
    // Each button opens one of the two overlays, so the assertion after the click accepts either.
    // After Escape both must be closed, which also means the second round starts with nothing
    // open.
    for (const std::string_view button : {"lan-devices", "lan-attach"}) {
        SCOPED_TRACE(button);
        ASSERT_NO_FATAL_FAILURE(click(button));
        ASSERT_TRUE(lan().devices_drawer_open || lan().attach_menu_open);
        press("escape");
        EXPECT_FALSE(lan().devices_drawer_open);
        EXPECT_FALSE(lan().attach_menu_open);
    }
}

// The drawer passes through four states in a fixed order: no devices, the fixture's devices, a
// closed pairing code, and the list scrolled to its end. Each step changes only part of the page,
// so the data from fill() serves the last three.
TEST_F(LanPageRendersTest, DevicesDrawerWithEachKindOfDevice) {
    for (const Look& look : kLooks) {
        ASSERT_NO_FATAL_FAILURE(show(look));
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            p.status = Json{{"enabled", true}, {"running", true}, {"deviceAlias", "Studio PC"}};
            p.peers.clear();
            // Called after the peers are cleared, so it works from the empty list.
            sync_pairing_code_inputs(p, cx);
            p.devices_drawer_open = true;
        });
        ASSERT_NO_FATAL_FAILURE(wait_for_drawer());
        expect_texts(look, {{"Devices and connection", "设备与连接"},
                            {"No paired devices yet", "还没有配对设备"},
                            {"No devices found. Make sure sharing is enabled on the other device.",
                             "暂未发现设备，请确认对方也已开启。"}});
        expect_inside_window("drawer-empty");
        keep("drawer-no-devices", look);

        with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) { fill(p, cx); });
        draw();
        expect_texts(look, {{"2 paired devices", "已配对 2 台设备"},
                            {"Paired", "已配对"},
                            {"Available to pair", "可配对"},
                            {"482913", "482913"},
                            {"Laptop (identity changed)", "Laptop（身份已更改）"}});
        // The ids show how the two groups differ: the paired devices d1 and d2 offer Forget, while
        // d3, which is only available, has a code field and Pair.
        expect_ids(look, {"lan-forget:d1", "lan-forget:d2", "lan-pair:d3", "lan-pair-input:d3",
                          "lan-pair-code", "lan-refresh-code", "lan-scan", "lan-config-save"});
        for (const std::string_view id : {"lan-forget:d1", "lan-pair:d3", "lan-refresh-code",
                                          "lan-scan", "lan-config-save", "lan-devices-close"})
            expect_label_fits(id);
        // The device rows stay inside the panel, 410 px wide; a code field is 106 px.
        const auto panel = element("lan-devices-panel");
        ASSERT_TRUE(panel.has_value());
        EXPECT_FLOAT_EQ(panel->bounds.size.width, 410);
        EXPECT_FLOAT_EQ(element("lan-pair-input:d3")->bounds.size.width, 106);
        // The window check holds these buttons only to the scrolling area and the window, so their
        // right edges are compared with the panel separately.
        for (const std::string_view id : {"lan-forget:d2", "lan-pair:d3"}) {
            const auto button = element(id);
            ASSERT_TRUE(button.has_value()) << id;
            EXPECT_LE(button->bounds.right(), panel->bounds.right() + 0.5f) << id;
        }
        expect_inside_window("drawer");
        // While tries remain, the card must not carry the explanation for a closed code. The next
        // step sets the remaining tries to 0 and expects the explanation.
        EXPECT_FALSE(element("lan-code-closed").has_value());
        keep("drawer-devices", look);

        // A code that strangers' wrong tries closed: still shown, and the card says why it
        // pairs nobody.
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) {
            // Only the count of remaining tries changes. The digits stay in the status, which is
            // why 482913 is still expected next to the explanation.
            p.status["pairingCode"]["attemptsRemaining"] = 0;
        });
        draw();
        expect_texts(look,
                     {{"482913", "482913"},
                      {"Too many wrong tries: this code pairs nobody now. Refresh for a new one.",
                       "错误尝试过多，此配对码已停用；请刷新换一个新配对码。"}});
        expect_inside_window("drawer-code-closed");
        keep("drawer-code-closed", look);
        // Reopens the code, so the explanation is not part of the scrolled state that is checked
        // and pictured next.
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) {
            p.status["pairingCode"]["attemptsRemaining"] = 500;
        });
        draw();

        // Scrolled to its end: the device to pair with its code field and Pair, inside the panel.
        dispatch(uikit::ScrollWheelEvent{element("lan-devices-scroll")->bounds.center(),
                                         {uikit::ScrollDelta::Kind::Pixels, {0, -600}},
                                         {}});
        // Both elements are looked up again on each pass because their bounds change while the
        // list moves. The wait ends once the foot of Pair is level with the foot of the scrolling
        // area or above it, that is, once the button can be seen whole.
        ASSERT_TRUE(wait_until([&] {
            const auto pair = element("lan-pair:d3");
            const auto scroll = element("lan-devices-scroll");
            return pair && scroll && pair->bounds.bottom() <= scroll->bounds.bottom();
        })) << "the drawer never scrolled to its end";
        expect_label_fits("lan-pair:d3");
        expect_inside_window("drawer-scrolled");
        keep("drawer-devices-end", look);
    }
}

// Takes the way a user would: type a port above 65535 into the field, press Save, and read the
// refusal the host sends back. The page's own state is not written for the error.
TEST_F(LanPageRendersTest, ThePortErrorOfTheSettingsForm) {
    for (const Look& look : kLooks) {
        ASSERT_NO_FATAL_FAILURE(show(look));
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            fill(p, cx);
            p.devices_drawer_open = true;
        });
        ASSERT_NO_FATAL_FAILURE(wait_for_drawer());
        const auto port = lan().port_input;
        ASSERT_TRUE(port.has_value());
        (void)driven_window().update(app(), [&](uikit::Window& window, uikit::App& a) {
            port->update(a, [&](widgets::SearchInput& field, Context<widgets::SearchInput>& icx) {
                field.ime_replace(std::nullopt, "99999", window, icx);
            });
        });
        draw();
        ASSERT_NO_FATAL_FAILURE(click("lan-config-save"));
        // Saving is not finished when click() returns. Waiting for busy to end as well as for the
        // notice keeps the picture from catching the page halfway.
        ASSERT_TRUE(wait_until([&] { return lan().notice.has_value() && !lan().busy; }));
        // The host's refusal, in the UI language.
        EXPECT_TRUE(shows_text(
            Both{"The port must be between 1 and 65535.", "端口必须在 1 到 65535 之间。"}.of(look)))
            << lan().notice.value_or("");
        expect_inside_window("port-error");
        keep("drawer-bad-port", look);
    }
}

TEST_F(LanPageRendersTest, ConversationsMessagesAndDeliveryStates) {
    // Written once for all looks. The sizes expected further down, 240 x 180 in the row and 560 x
    // 420 in the preview, follow from its 800 x 600.
    const std::string photo = write_png("holiday.png", 800, 600);
    for (const Look& look : kLooks) {
        ASSERT_NO_FATAL_FAILURE(show(look));
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            fill(p, cx);
            // Each row is built to produce one status text. In s1 one of two receivers is done,
            // hence "Sending 1/2", and 100 + 300 of 300 + 300 is 66.7 percent, shown as "67%". In
            // x1 nobody got the message, hence "Send failed 0/2". The archive's 5,368,709,120
            // bytes are 5 x 1024 x 1024 x 1024, shown as "5.0 GB".
            set_messages(
                p, {message("in1", "incoming", "received", "Are the photos ready?"),
                    message("q1", "outgoing", "queued", "Queued for later",
                            Json::array({delivery("queued", 10, 0, "Desk")})),
                    message("s1", "outgoing", "sending", "Sending the archive",
                            Json::array({delivery("sending", 300, 100, "Desk"),
                                         delivery("delivered", 300, 300, "Phone")}),
                            Json::array({Json{{"id", "f1"},
                                              {"name", "archive-2026-05-01.zip"},
                                              {"mimeType", "application/zip"},
                                              {"localPath", "/tmp/none/archive.zip"},
                                              {"sha256", "aa"},
                                              {"sizeBytes", 5'368'709'120ULL}}})),
                    message("d1", "outgoing", "delivered", "Delivered to everyone",
                            Json::array({delivery("delivered", 1, 1, "Desk"),
                                         delivery("delivered", 1, 1, "Phone")})),
                    message("x1", "outgoing", "failed", "This one failed",
                            Json::array({delivery("failed", 5, 0, "Desk", "connection refused"),
                                         delivery("failed", 5, 0, "Phone")}))});
        });
        expect_texts(look, {{"Messages", "消息"},
                            {"Send to 2 devices", "向 2 台设备发送"},
                            {"the slides for tomorrow", "the slides for tomorrow"},
                            {"12", "12"},
                            {"Queued", "等待发送"},
                            {"Sending 1/2", "发送中 1/2"},
                            {"67%", "67%"},
                            {"✓", "✓"},
                            {"Send failed 0/2", "发送失败 0/2"},
                            {"View reason", "查看原因"},
                            {"5.0 GB", "5.0 GB"}});
        expect_ids(look, {"lan-conversation:all", "lan-conversation:d1", "lan-conversation:d2",
                          "lan-message:x1", "lan-retry:x1", "lan-delivery-error:x1",
                          "lan-reveal:f1", "lan-open:f1"});
        for (const std::string_view id : {"lan-retry:x1", "lan-open:f1", "lan-reveal:f1"})
            expect_label_fits(id);
        expect_inside_window("messages");
        keep("messages-states", look);

        // The reasons, one line per delivery, in a tooltip that stays inside the window.
        ASSERT_NO_FATAL_FAILURE(hover("lan-delivery-error:x1"));
        ASSERT_TRUE(wait_until([&] { return shows_text("Desk: connection refused"); }));
        // The delivery to Phone failed without a reason. It still gets its line in the tooltip,
        // with nothing after the colon.
        EXPECT_TRUE(shows_text("Phone: "));
        // Only the link's tooltip: the row's time does not show over it.
        EXPECT_FALSE(shows_text("05/01")) << "the row's time tooltip shows over the reasons";
        expect_inside_window("reason-tooltip");
        keep("delivery-reasons", look);
        // Takes the pointer off the link, so the tooltip does not stay over the states that
        // follow.
        move_to({5, 5});

        with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) {
            Json picture = message("i1", "incoming", "received", "", Json::array(),
                                   Json::array({Json{{"id", "p1"},
                                                     {"name", "holiday.png"},
                                                     {"mimeType", "image/png"},
                                                     {"localPath", photo},
                                                     {"sha256", "bb"},
                                                     {"sizeBytes", 1536}}}));
            set_messages(
                p, {message("in1", "incoming", "received", "Are the photos ready?"), picture});
        });
        // The picture is read in the background, so its element appears some turns after the
        // message does.
        ASSERT_TRUE(wait_until([&] { return element("lan-image:p1").has_value(); }));
        const auto image = element("lan-image:p1");
        // 800 x 600 scaled by 0.3 gives 240 x 180, the proportions kept.
        EXPECT_NEAR(image->bounds.size.width, 240, 0.5);
        EXPECT_NEAR(image->bounds.size.height, 180, 0.5);
        // A picture that can be shown has no Open button in its row; clicking it opens the preview
        // instead. The unreadable picture at the end of this test gets the button.
        EXPECT_FALSE(element("lan-open:p1").has_value());
        expect_texts(look, {{"holiday.png", "holiday.png"}, {"1.5 KB", "1.5 KB"}});
        expect_inside_window("image");
        keep("messages-image", look);

        click("lan-image:p1");
        ASSERT_TRUE(lan().preview.has_value());
        ASSERT_TRUE(wait_until([&] { return element("lan-preview-image").has_value(); }));
        expect_ids(look, {"lan-preview-close", "lan-preview-open", "lan-preview-reveal",
                          "lan-preview-done", "lan-preview-image-stage"});
        expect_texts(look, {{"Open with system", "用系统打开"}, {"Close", "关闭"}});
        // The card, 720 px wide, names the file and its size.
        const auto card = element("lan-preview-card");
        ASSERT_TRUE(card.has_value());
        EXPECT_FLOAT_EQ(card->bounds.size.width, 720);
        // Searches the card's own text and not the whole window: the message behind the preview
        // shows "1.5 KB" too and would satisfy a general search. The size comes from 1536 / 1024.
        EXPECT_NE(card->text.value_or("").find("1.5 KB"), std::string::npos)
            << card->text.value_or("");
        // 800 x 600 fitted into 680 x 420, proportions kept; where the window leaves the stage
        // less height, the stage scrolls from the picture's top.
        const auto shown = element("lan-preview-image");
        const auto stage = element("lan-preview-image-stage");
        ASSERT_TRUE(stage.has_value());
        // The smaller of 680 / 800 = 0.85 and 420 / 600 = 0.7 decides, so the picture is 800 x 0.7
        // = 560 wide and 600 x 0.7 = 420 high.
        EXPECT_NEAR(shown->bounds.size.width, 560, 0.5);
        EXPECT_NEAR(shown->bounds.size.height, 420, 0.5);
        EXPECT_GE(shown->bounds.top(), stage->bounds.top() - 0.5f);
        for (const std::string_view id :
             {"lan-preview-open", "lan-preview-reveal", "lan-preview-done"})
            expect_label_fits(id);
        expect_inside_window("preview");
        keep("image-preview", look);

        ASSERT_NO_FATAL_FAILURE(click("lan-preview-done"));
        EXPECT_FALSE(lan().preview.has_value());

        // A picture that cannot be read: first the placeholder, then a plain file with Open.
        const std::string missing = (folder_.path() / "gone.png").string();
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) {
            set_messages(p, {message("i2", "outgoing", "delivered", "", Json::array(),
                                     Json::array({Json{{"id", "p2"},
                                                       {"name", "gone.png"},
                                                       {"mimeType", "image/png"},
                                                       {"localPath", missing},
                                                       {"sha256", "dd"},
                                                       {"sizeBytes", 10}}}))});
        });
        // Read at once and stored, because the wait on the next line lets the load finish and the
        // placeholder disappear. It is only judged after the wait.
        const bool loading_seen = shows_text(Both{"Loading image…", "图片加载中…"}.of(look));
        ASSERT_TRUE(wait_until([&] { return element("lan-open:p2").has_value(); }));
        // The first frame asks for the load; its result comes back on a later turn.
        EXPECT_TRUE(loading_seen);
        EXPECT_FALSE(shows_text(Both{"Loading image…", "图片加载中…"}.of(look)));
        EXPECT_FALSE(element("lan-image:p2").has_value());
        expect_inside_window("image-failed");
        keep("messages-image-unreadable", look);
    }
}

TEST_F(LanPageRendersTest, TheListenerErrorAndTheFailedSendsNotices) {
    for (const Look& look : kLooks) {
        ASSERT_NO_FATAL_FAILURE(show(look));
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            fill(p, cx);
            p.status["running"] = false;
            // This is the host's own text and the page shows it unchanged, so both members of the
            // expected pair below are the same Chinese words, in the English looks as well.
            p.status["error"] = "端口 29766 已被其他程序占用，请换一个端口。";
        });
        expect_texts(look, {{"Connection error", "连接异常"},
                            {"端口 29766 已被其他程序占用", "端口 29766 已被其他程序占用"}});
        expect_inside_window("listener-error");
        keep("listener-error", look);

        // The submission goes to the worker directly and not through the composer. The failure
        // then has to reach the page as a notice naming the two items. The sequence number
        // identifies the request and is part of the ids of the notice's Retry and Discard buttons.
        const LanSubmission sent =
            send_clip_items_via_lan_worker(lan_host_, host_.core.state, {"c1", "c2"});
        ASSERT_NE(sent.sequence, 0u);
        const LanActionWorker worker = lan().worker;
        // Watches the worker's list and not the window, so the list may fill before the page has
        // been drawn with it. The draw() that follows closes that gap.
        ASSERT_TRUE(wait_until([&] { return !snapshot_failed_requests(worker).empty(); }));
        draw();
        const std::string seq = std::to_string(sent.sequence);
        expect_texts(look, {{"Send failed: c1, c2", "发送失败: c1, c2"}});
        expect_ids(look, {"lan-history-retry:" + seq, "lan-history-discard:" + seq});
        expect_label_fits("lan-history-retry:" + seq);
        expect_label_fits("lan-history-discard:" + seq);
        expect_inside_window("failed-sends");
        keep("failed-sends", look);
        // Removes the failed request so that the next look's wait for a non-empty list cannot be
        // met by this one.
        discard_failed_request(worker, sent.sequence);
    }
}

TEST_F(LanPageRendersTest, TheComposerEmptyWithTextWithFilesWithItsMenuAndWhileSending) {
    const std::string photo = write_png("beach.png", 400, 300);
    // Only the name at the end of this path matters: it is too long for a chip. The file is not
    // written by the test.
    const std::string report =
        "/home/someone/Documents/Quarterly reports/quarterly-report-final-version-2026.pdf";
    for (const Look& look : kLooks) {
        ASSERT_NO_FATAL_FAILURE(show(look));
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            fill(p, cx);
            p.messages.clear();
            // The list element keeps a row count of its own, so it is set to 0 together with the
            // emptied vector; otherwise it would go on asking for rows that no longer exist.
            p.message_list.reset(0);
        });
        expect_ids(look, {"lan-composer", "lan-attach", "lan-send", "lan-composer-input"});
        EXPECT_FALSE(element("lan-composer-hint").has_value());
        EXPECT_FALSE(element("lan-file-chips").has_value());
        expect_label_fits("lan-send");
        expect_label_fits("lan-attach");
        expect_inside_window("composer-empty");
        keep("composer-empty", look);

        // Typed as a commit of the input method would.
        const auto input = lan().composer_input;
        // The field lives in an entity of its own and is changed through its update(), not through
        // with_lan().
        ASSERT_TRUE(input.has_value());
        (void)driven_window().update(app(), [&](uikit::Window& window, uikit::App& a) {
            input->update(a, [&](widgets::MultilineInput& field,
                                 Context<widgets::MultilineInput>& icx) {
                field.ime_replace(std::nullopt, "Here are the slides for tomorrow", window, icx);
            });
        });
        draw();
        EXPECT_TRUE(shows_text("Here are the slides for tomorrow"));
        expect_inside_window("composer-text");
        keep("composer-text", look);

        with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) {
            p.composer_files = {photo, report};
        });
        // Waits for two things: the chip with its file name, and an entry for the chip's small
        // image in the cache. The entry can arrive after the frame that showed the name, so draw()
        // is called once more before the chips are checked and pictured.
        ASSERT_TRUE(wait_until([&] {
            const auto chip = element("lan-file-chip:" + photo);
            return chip && chip->text.value_or("").find("beach.png") != std::string::npos &&
                   lan().image_cache.contains(lan_image_key(LanImageKind::Chip, photo));
        }));
        draw();
        expect_ids(look, {"lan-file-chips", "lan-file-chip:" + report, "lan-file-remove:" + photo,
                          "lan-file-remove:" + report});
        // A long name is cut inside its chip, at most 230 px wide.
        const auto chip = element("lan-file-chip:" + report);
        ASSERT_TRUE(chip.has_value());
        EXPECT_LE(chip->bounds.size.width, 230.5f);
        // The button that removes the file has to stay inside the chip, which shows that the long
        // name gives way to it and does not push it out.
        const auto remove = element("lan-file-remove:" + report);
        ASSERT_TRUE(remove.has_value());
        EXPECT_LE(remove->bounds.right(), chip->bounds.right() + 0.5f);
        expect_inside_window("composer-chips");
        keep("composer-chips", look);

        ASSERT_NO_FATAL_FAILURE(click("lan-attach"));
        ASSERT_TRUE(lan().attach_menu_open);
        // The flag is set as soon as the click is handled, but the card still moves after that.
        // With the page's foot at 600 the card has to end at 496; the narrow tolerance of 0.001
        // keeps the frames just before the end from passing as the resting place.
        ASSERT_TRUE(wait_until([&] {
            const auto card = element("lan-attach-menu");
            const auto whole = element("lan-page");
            // The pop-in ends 104 px above the page's foot.
            return card && whole &&
                   std::abs(whole->bounds.bottom() - card->bounds.bottom() - 104) < 0.001f;
        })) << "the attach menu never came to rest";
        expect_texts(look, {{"Image · preview inline", "图片 · 直接显示预览"},
                            {"File · send any file type", "文件 · 发送任意类型文件"}});
        expect_label_fits("lan-pick-image");
        expect_label_fits("lan-pick-files");
        expect_inside_window("attach-menu");
        keep("attach-menu", look);

        with_lan([](LanManagementPage& p, Context<LanManagementPage>&) {
            p.attach_menu_open = false;
            // Sets the flag without sending anything. The Send button then carries "Working…", so
            // its label has to be measured a second time.
            p.busy = true;
        });
        expect_texts(look, {{"Working…", "处理中…"}});
        expect_label_fits("lan-send");
        expect_inside_window("composer-sending");
        keep("composer-sending", look);
        // Ends the busy state before the next look begins.
        with_lan([](LanManagementPage& p, Context<LanManagementPage>&) { p.busy = false; });
    }
}

TEST_F(LanPageRendersTest, LongTextsWrapOrAreCutInsideTheirBoxes) {
    // A word without a place to break, far wider than a bubble, so it has to be split inside the
    // word.
    const std::string long_word(160, 'x');
    const std::string hashed_name =
        "218042d1795e401845e3d0b5c363b95abc76b6d619779a798cdde2b5785990cd.png";
    for (const Look& look : kLooks) {
        ASSERT_NO_FATAL_FAILURE(show(look));
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            fill(p, cx);
            // The notice mixes Chinese, which may break between characters, with English, which
            // breaks at spaces, so both ways of wrapping are met in every look.
            p.notice =
                "无法连接到设备：对方拒绝了连接请求，请确认对方已开启局域网互传并且两台设备在同一个"
                "网络中，然后再试一次。The peer refused the connection.";
            // Added to the devices from fill(). Its row in the drawer is only looked at in the
            // last step of this test, as "lan-forget:d9".
            p.peers.push_back(Json{{"deviceId", "d9"},
                                   {"alias",
                                    "A device with a very long name that goes on and on "
                                    "and on beyond any sensible width"},
                                   {"paired", true},
                                   {"online", true}});
            set_messages(
                p, {message("w1", "incoming", "received",
                            "A long message that has to wrap over several lines inside its bubble, "
                            "which is never wider than 440 px, and then a long word: " +
                                long_word),
                    message("w2", "outgoing", "delivered", "",
                            Json::array({delivery("delivered", 1, 1, "Desk")}),
                            Json::array({Json{{"id", "f9"},
                                              {"name",
                                               "a-very-long-file-name-without-any-spaces-"
                                               "that-keeps-going-2026-05-01.tar.gz"},
                                              {"mimeType", "application/gzip"},
                                              {"localPath", "/tmp/none/long.tar.gz"},
                                              {"sha256", "cc"},
                                              {"sizeBytes", 1'048'576}}}))});
        });
        for (const std::string_view id : {"lan-message:w1", "lan-message:w2"}) {
            const auto row = element(id);
            const auto list = element("lan-messages");
            ASSERT_TRUE(row && list) << id;
            EXPECT_LE(row->bounds.right(), list->bounds.right() + 0.5f) << look.name << " " << id;
        }
        expect_label_fits("lan-open:f9");
        expect_label_fits("lan-reveal:f9");
        expect_inside_window("long-texts");
        keep("long-texts", look);

        with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) {
            set_messages(p, {// A picture named by its hash, which no longer exists: a plain chip
                             // whose name has nowhere to break.
                             message("w3", "outgoing", "delivered", "a picture",
                                     Json::array({delivery("delivered", 1, 1, "Desk")}),
                                     Json::array({Json{{"id", "f10"},
                                                       {"name", hashed_name},
                                                       {"mimeType", "image/png"},
                                                       {"localPath", "/tmp/none/" + hashed_name},
                                                       {"sha256", "ff"},
                                                       {"sizeBytes", 579}}}))});
        });
        // Nothing of the hashed name is drawn right of its bubble: the row's right margin shows
        // the page's background alone.
        ASSERT_TRUE(wait_until([&] { return element("lan-open:f10").has_value(); }))
            << "the missing picture never became a plain chip";
        {
            const auto row = element("lan-message:w3");
            ASSERT_TRUE(row.has_value());
            // Element bounds do not tell how far the letters are drawn, so this step looks at the
            // pixels themselves.
            const uikit::RgbaImage shot = picture();
            // Device pixels per logical pixel, taken from the picture: 1200 / 800 = 1.5 in a
            // scaled run. Bounds are logical and have to be multiplied by it before a pixel is
            // read.
            const float s = static_cast<float>(shot.width) / viewport().width;
            const uikit::Rgba page_colour = theme_color_rgba(
                look.dark ? tokens_.themes.dark.background : tokens_.themes.light.background);
            int stray = 0;
            for (float y = row->bounds.top(); y < row->bounds.bottom(); y += 1.0f) {
                // Samples a strip to the right of the row, one point per logical pixel. For a row
                // ending at 700 that is 702 to 713; the first two pixels are left out so that the
                // edge itself does not count.
                for (float x = row->bounds.right() + 2; x < row->bounds.right() + 14; x += 1.0f) {
                    const uikit::Rgba seen =
                        shot.color_at(static_cast<int>(x * s), static_cast<int>(y * s));
                    // A sample counts once, however many of its channels differ. The tolerance
                    // lets small rounding differences in the background colour pass.
                    if (std::abs(seen.r - page_colour.r) > 0.02f ||
                        std::abs(seen.g - page_colour.g) > 0.02f ||
                        std::abs(seen.b - page_colour.b) > 0.02f)
                        ++stray;
                }
            }
            EXPECT_EQ(stray, 0) << look.name << ": the name runs past its bubble";
            // And the name still shows: its bubble is as wide as a row's column may be, so the
            // buttons start near the bubble's left edge, after the size only.
            const auto open = element("lan-open:f10");
            ASSERT_TRUE(open.has_value());
            // An outgoing bubble of the full 440 px begins 440 px left of the row's right edge,
            // and Open must start within 80 px of that. For a row ending at 780 the bubble begins
            // at 340 and the limit is 420. A bubble that had shrunk to its buttons would put Open
            // further right.
            EXPECT_LT(open->bounds.left(), row->bounds.right() - 440.0f + 80.0f)
                << look.name << ": the bubble shrank around a hidden name";
        }
        expect_label_fits("lan-open:f10");
        expect_label_fits("lan-reveal:f10");
        expect_inside_window("long-hashed-name");
        keep("long-hashed-name", look);

        with_lan([](LanManagementPage& p, Context<LanManagementPage>&) {
            p.devices_drawer_open = true;
        });
        ASSERT_NO_FATAL_FAILURE(wait_for_drawer());
        expect_label_fits("lan-forget:d9");
        expect_inside_window("long-alias");
        keep("drawer-long-alias", look);
    }
}

// At the management window's smallest size the drawer, the preview and the composer with its
// chips and menu still stay inside the window.
TEST_F(LanPageRendersTest, AtTheWindowsSmallestSize) {
    // Wider than the stage can be at this window size, so the preview has to scale it down.
    const std::string photo = write_png("wide.png", 1600, 900);
    for (const Look& look : kLooks) {
        ASSERT_NO_FATAL_FAILURE(show(look));
        // Replaces whatever size show() left, including the 800 x 600 of a scaled run. The limits
        // come from the design tokens, so the test follows them when they change.
        ASSERT_NO_FATAL_FAILURE(resize(static_cast<int>(tokens_.settings.min_width),
                                       static_cast<int>(tokens_.settings.min_height)));
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            fill(p, cx);
            p.composer_files = {photo, "/home/someone/notes-for-the-meeting.txt"};
            set_messages(p, {message("s1", "outgoing", "sending", "Sending the archive",
                                     Json::array({delivery("sending", 300, 100, "Desk"),
                                                  delivery("delivered", 300, 300, "Phone")}))});
        });
        expect_inside_window("small");
        keep("small-page", look);

        ASSERT_NO_FATAL_FAILURE(click("lan-attach"));
        ASSERT_TRUE(wait_until([&] {
            const auto card = element("lan-attach-menu");
            const auto whole = element("lan-page");
            return card && whole &&
                   std::abs(whole->bounds.bottom() - card->bounds.bottom() - 104) < 0.001f;
        })) << "the attach menu never came to rest";
        expect_inside_window("small-attach-menu");
        keep("small-attach-menu", look);
        // Closes the menu and opens the drawer in one update, so no frame shows both overlays. The
        // step to the preview below does the same with the drawer.
        with_lan([](LanManagementPage& p, Context<LanManagementPage>&) {
            p.attach_menu_open = false;
            p.devices_drawer_open = true;
        });
        ASSERT_NO_FATAL_FAILURE(wait_for_drawer());
        expect_inside_window("small-drawer");
        keep("small-drawer", look);

        with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) {
            p.devices_drawer_open = false;
            // Opens the preview by writing its state directly, as the message list holds no
            // picture to click here.
            p.preview = Json{{"id", "p1"},
                             {"name", "wide.png"},
                             {"localPath", photo},
                             {"sha256", "ee"},
                             {"sizeBytes", 2048}};
        });
        ASSERT_TRUE(wait_until([&] { return element("lan-preview-image").has_value(); }));
        const auto card = element("lan-preview-card");
        const auto whole = element("lan-page");
        ASSERT_TRUE(card && whole);
        // The card is as wide as the page leaves inside the backdrop's 16 px padding, and the
        // picture no wider than its stage.
        EXPECT_NEAR(card->bounds.size.width, whole->bounds.size.width - 32, 0.5);
        const auto shown = element("lan-preview-image");
        const auto stage = element("lan-preview-image-stage");
        ASSERT_TRUE(stage.has_value());
        // Only the side is compared, since a picture higher than its stage is reached by
        // scrolling.
        EXPECT_LE(shown->bounds.right(), stage->bounds.right() + 0.5f);
        expect_label_fits("lan-preview-open");
        expect_inside_window("small-preview");
        keep("small-preview", look);
    }
}

// In the English UI no laid-out text of the page holds a Chinese character: the host's texts
// (the group's title, a changed identity, a peer's refusal as the outbox records it) included,
// with the devices drawer open and failed deliveries shown.
TEST_F(LanPageRendersTest, TheEnglishPageShowsNoChineseText) {
    for (const Look& look : kLooks) {
        if (!look.english())
            continue;
        ASSERT_NO_FATAL_FAILURE(show(look));
        // Two replies from a peer, one with a Chinese explanation and one with nothing but the
        // status number. Both are used as failure reasons, so the tooltip opened below has to show
        // them without a Chinese character.
        const std::string refusal = describe_peer_http_status_text(
            403, R"({"status":403,"title":"Forbidden","detail":"配对码无效或已过期。"})");
        const std::string raw_reply = describe_peer_http_status_text(403, R"({"status":403})");
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            fill(p, cx);
            set_messages(p,
                         {message("x1", "outgoing", "failed", "hello",
                                  Json::array({delivery("failed", 10, 0, "Desk", refusal),
                                               delivery("failed", 10, 0, "Phone", raw_reply)}))});
            p.devices_drawer_open = true;
        });
        ASSERT_NO_FATAL_FAILURE(wait_for_drawer());
        // The reasons are laid out only while the pointer rests on the link, so the tooltip has to
        // be open before the texts are collected.
        ASSERT_NO_FATAL_FAILURE(hover("lan-delivery-error:x1"));
        ASSERT_TRUE(wait_until([&] { return shows_text("Desk: "); }));
        EXPECT_TRUE(shows_text("All devices"));
        // Accepts the singular and the plural, as this test is about the language of the line and
        // not about the count.
        EXPECT_TRUE(shows_text("1 paired device") || shows_text("2 paired devices"));
        EXPECT_TRUE(shows_text("Laptop (identity changed)"));
        EXPECT_TRUE(shows_text("The device refused the request (403)."));
        // Goes through the whole window and not only the "lan-" elements, so a Chinese text in the
        // frame around the page fails the test too. Elements without a text of their own are
        // skipped.
        for (const uikit::InspectedElement& e : elements()) {
            if (!e.text)
                continue;
            EXPECT_FALSE(has_cjk(*e.text)) << look.name << ": " << e.id << " \"" << *e.text << "\"";
        }
        keep("english-no-chinese", look);
        // Moves the pointer off the link, so the next look does not begin with it resting there.
        move_to({5, 5});
    }
}

}  // namespace
}  // namespace qm
