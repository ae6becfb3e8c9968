// Message rows of the LAN page drawn in a window: which buttons each delivery state offers,
// what their clicks start (nothing while a page action runs), the failure link, the progress
// bar, the three looks of a picture attachment, and pictures of the rows in both themes and
// languages (kept under <test root>/lan-message-rows).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/settings/window_driver_support.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/management/lan/lan_message_row.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/image.h"

namespace qm {
namespace {

using uikit::test_support::FnView;

// One recipient's share of a message as JSON. The byte arguments go total first, then sent, so
// row_delivery("queued", 3, 1) means 1 of 3 bytes. An empty error is still written as "lastError",
// which lets tests check that an empty reason offers no failure link.
Json row_delivery(std::string status, std::uint64_t total, std::uint64_t sent,
                  std::string alias = "Desk", std::string error = "") {
    return Json{{"status", std::move(status)},
                {"targetAlias", std::move(alias)},
                {"lastError", std::move(error)},
                {"totalBytes", total},
                {"transferredBytes", sent}};
}

// A message whose text carries its status, so rows can be told apart in saved pictures. Deliveries
// and attachments default to empty arrays rather than null.
Json row_message(std::string id, std::string direction, std::string status,
                 Json deliveries = Json::array(), Json attachments = Json::array()) {
    // Braced initializers run left to right, so "text" copies the status before the next entry
    // moves it out. With those two entries swapped, the text could be built from a moved-from
    // string.
    return Json{{"id", std::move(id)},
                {"text", "hello " + status},
                {"status", std::move(status)},
                {"direction", std::move(direction)},
                {"createdAtUtc", "2026-05-01T08:30:00Z"},
                {"senderAlias", "Laptop"},
                {"deliveries", std::move(deliveries)},
                {"attachments", std::move(attachments)}};
}

// The MIME type is taken as given and never derived from the name, so a test can pair a picture's
// name with an empty type.
Json row_attachment(std::string id, std::string name, std::string mime) {
    // Built before id is moved into the object below. Each attachment gets a path of its own, "a1"
    // giving "/tmp/none/a1", which lets a test tell from the path which attachment asked for its
    // picture.
    std::string path = "/tmp/none/" + id;
    return Json{
        {"id", std::move(id)},          {"name", std::move(name)}, {"mimeType", std::move(mime)},
        {"localPath", std::move(path)}, {"sha256", "ab"},          {"sizeBytes", 2048}};
}

// Draws message rows from the fixture's own fields and records what clicks ask for. The fields are
// read again on each draw, so a test changes one, calls draw() and sees the new look in the same
// window. The callbacks only record: a clicked Retry or Cancel leaves messages_ as it was.
class LanMessageRowTest : public settings_test::WindowDriverFixture {
protected:
    LanMessageRowTest() : WindowDriverFixture("lan-message-rows") {}
    // The app is inherited and would otherwise outlive the members declared here. Its view holds
    // closures over this object, so it is torn down while messages_ and the other fields still
    // exist.
    ~LanMessageRowTest() override { app_.reset(); }

    // Directs the inherited helpers at the window opened last, as open_rows replaces window_ on
    // each success.
    uikit::AnyWindowHandle driven_window() const override { return window_; }

    // Opens a window drawing every message of `messages_` as a row, with the current inputs.
    void open_rows(bool dark = false) {
        // A test may open rows several times; the later windows share the first call's app.
        if (!app_)
            app_.emplace();
        // Set before the window opens, because build() picks the palette from it whenever the
        // first draw happens.
        dark_ = dark;
        uikit::WindowOptions options;
        options.centered_size = uikit::Size{640, 900};
        options.show = false;
        options.focus = false;
        // The view holds no rows itself. It calls build() again for each draw, which is why
        // changed fields show up without opening another window.
        auto opened = app_->open_window<FnView>(options, [this](uikit::Window&, uikit::App& app) {
            return app.make<FnView>([this](uikit::Context<FnView>&) {
                return FnView{[this](uikit::Window&, uikit::App&) { return build(); }};
            });
        });
        // A failed open returns from here before the result is dereferenced, and window_ keeps its
        // former value.
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        // Draws once so that the test can look up elements as soon as open_rows returns.
        draw();
    }

    // Gathers the current fields into row inputs and stacks the rows in one column.
    uikit::AnyElement build() {
        // A reference into the fixture's tokens, not a copy: the inputs below take its address, so
        // it has to stay valid beyond this call.
        const ThemeTokens& palette = dark_ ? tokens_.themes.dark : tokens_.themes.light;
        LanMessageRowInputs inputs;
        inputs.messages = messages_;
        inputs.conversations = conversations_;
        inputs.selected_conversation_id = selected_;
        inputs.busy = busy_;
        inputs.palette = &palette;
        inputs.theme = &tokens_;
        inputs.dark = dark_;
        // Stands in for the image cache. Whatever path is asked for, the answer is picture_, so
        // two pictures in one test share one state.
        inputs.picture = [this](const std::string& path, const std::string&) {
            asked_paths_.push_back(path);
            return picture_;
        };
        // The id's meaning depends on the action: the message's id for Retry and Cancel, the
        // attachment's id for OpenAttachment.
        inputs.act = [this](LanRowAction action, const std::string& id, uikit::App&) {
            actions_.emplace_back(action, id);
        };
        inputs.open_preview = [this](const Json& attachment, uikit::App&) {
            previews_.push_back(attachment);
        };
        uikit::Div column = uikit::div();
        column.flex()
            .flex_col()
            .size_full()
            .text_size(13)
            .bg(theme_color_hsla(palette.background))
            .text_color(theme_color_hsla(palette.text));
        // Runs one index past the last message, so the builder is also asked for index
        // messages_.size(). With two messages it is called for 0, 1 and 2, and with none it is
        // still called for 0.
        for (std::size_t i = 0; i <= messages_.size(); ++i)
            column.child(build_lan_message_row(inputs, i));
        return column;
    }

    bool has(std::string_view id) { return element(id).has_value(); }

    std::vector<Json> messages_;
    std::vector<Json> conversations_{Json{{"id", "all"}, {"kind", "group"}},
                                     Json{{"id", "dev"}, {"kind", "device"}}};
    // Names an entry of conversations_. The group "all" makes incoming rows show their sender; a
    // test of a one-device conversation sets "dev" before opening.
    std::string selected_ = "all";
    bool busy_ = false;
    bool dark_ = false;
    // Left at its default, it stands for a picture still loading.
    LanAttachmentPicture picture_;
    // Grows with each draw and is never cleared, so tests check which paths occur, not how many
    // times.
    std::vector<std::string> asked_paths_;
    std::vector<std::pair<LanRowAction, std::string>> actions_;
    std::vector<Json> previews_;
    uikit::AnyWindowHandle window_;
};

TEST_F(LanMessageRowTest, EachDeliveryStateOffersItsButtons) {
    set_language(UiLanguageCode::English);
    // Two of the three deliveries of "partial" are delivered, hence the 2/3 expected below.
    // "queued" and "staged" have no deliveries, so their buttons follow from the message status
    // alone.
    messages_ = {
        row_message("partial", "outgoing", "partial",
                    Json::array({row_delivery("delivered", 1, 1), row_delivery("delivered", 1, 1),
                                 row_delivery("failed", 1, 0)})),
        row_message("queued", "outgoing", "queued"),
        row_message("staged", "outgoing", "staged"),
        row_message("done", "outgoing", "delivered",
                    Json::array({row_delivery("delivered", 1, 1), row_delivery("delivered", 1, 1),
                                 row_delivery("delivered", 1, 1)})),
        row_message("in", "incoming", "failed"),
    };
    open_rows();
    EXPECT_TRUE(has("lan-retry:partial"));
    EXPECT_FALSE(has("lan-cancel:partial"));
    EXPECT_TRUE(shows_text("Partially delivered 2/3"));
    EXPECT_TRUE(has("lan-cancel:queued"));
    EXPECT_FALSE(has("lan-retry:queued"));
    EXPECT_TRUE(shows_text("Staged"));
    EXPECT_FALSE(has("lan-retry:staged"));
    EXPECT_FALSE(has("lan-cancel:staged"));
    EXPECT_TRUE(shows_text("✓"));
    // Once everything has arrived the check mark replaces the count.
    EXPECT_FALSE(shows_text("Delivered 3/3"));
    // An incoming message has no status line, whatever its status says.
    EXPECT_TRUE(has("lan-message:in"));
    EXPECT_FALSE(has("lan-retry:in"));
    // No outgoing message here has the status "failed", so this text could only come from the
    // incoming row.
    EXPECT_FALSE(shows_text("Send failed"));
    // Incoming in the conversation of all devices: sender above the bubble.
    EXPECT_TRUE(shows_text("Laptop"));

    click("lan-retry:partial");
    click("lan-cancel:queued");
    EXPECT_EQ(actions_, (std::vector<std::pair<LanRowAction, std::string>>{
                            {LanRowAction::Retry, "partial"}, {LanRowAction::Cancel, "queued"}}));
    save_picture("delivery-states-light-en");
}

TEST_F(LanMessageRowTest, WhileAnActionRunsButtonsAndPreviewsDoNothing) {
    set_language(UiLanguageCode::English);
    picture_.state = LanAttachmentPicture::State::Ready;
    // Four RGBA bytes per pixel, 800 x 600 x 4 = 1,920,000 in total.
    const std::vector<std::uint8_t> pixels(std::size_t{800} * 600 * 4, 200);
    auto decoded = uikit::render_image_from_rgba(800, 600, pixels);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    picture_.image = *decoded;
    picture_.width = 800;
    picture_.height = 600;
    // The upper-case type must still count as a picture: the image element for a1 is looked up
    // below.
    messages_ = {row_message("f", "outgoing", "failed", Json::array(),
                             Json::array({row_attachment("a1", "a.PNG", "IMAGE/PNG"),
                                          row_attachment("a2", "notes.txt", "text/plain")}))};
    busy_ = true;
    open_rows();
    for (const char* id : {"lan-retry:f", "lan-reveal:a1", "lan-open:a2", "lan-image:a1"})
        click(id);
    EXPECT_TRUE(actions_.empty());
    EXPECT_TRUE(previews_.empty());

    // The same window is drawn again with only this flag changed, so clicks that now work show
    // that the flag alone held them back.
    busy_ = false;
    draw();
    // 800 x 600 is drawn 240 x 180.
    const auto image = element("lan-image:a1");
    ASSERT_TRUE(image.has_value());
    // Both sides shrink by 0.3, which keeps the 4:3 shape.
    EXPECT_FLOAT_EQ(image->bounds.size.width, 240);
    EXPECT_FLOAT_EQ(image->bounds.size.height, 180);
    // A picture shown as an image has no Open button; every attachment has Reveal.
    EXPECT_FALSE(has("lan-open:a1"));
    // A picture goes to open_preview with its whole attachment object, while Open on a file goes
    // to act with only the id.
    click("lan-image:a1");
    click("lan-open:a2");
    ASSERT_EQ(previews_.size(), 1u);
    EXPECT_EQ(previews_[0].value("id", ""), "a1");
    EXPECT_EQ(
        actions_,
        (std::vector<std::pair<LanRowAction, std::string>>{{LanRowAction::OpenAttachment, "a2"}}));
}

TEST_F(LanMessageRowTest, PictureLooksFollowTheCache) {
    set_language(UiLanguageCode::English);
    // Both names end in .png, but a2 has no MIME type and is treated as a plain file: the type
    // decides, not the extension.
    messages_ = {row_message("p", "incoming", "received", Json::array(),
                             Json::array({row_attachment("a1", "shot.png", "image/png"),
                                          row_attachment("a2", "shot.png", "")}))};
    open_rows();
    // Still loading: the placeholder, no Open; only the real picture asks the cache.
    EXPECT_TRUE(shows_text("Loading image…"));
    EXPECT_FALSE(has("lan-open:a1"));
    EXPECT_TRUE(has("lan-open:a2"));
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(asked_paths_.empty());
    for (const std::string& path : asked_paths_)
        EXPECT_EQ(path, "/tmp/none/a1");
    // Failed: a plain chip with Open and Reveal, no error text.
    picture_.state = LanAttachmentPicture::State::Failed;
    draw();
    EXPECT_FALSE(shows_text("Loading image…"));
    EXPECT_TRUE(has("lan-open:a1"));
    EXPECT_TRUE(has("lan-reveal:a1"));
    EXPECT_FALSE(has("lan-image:a1"));
}

// Two received files of one name are filed under two names: each row shows the name its file
// has on disk, the one the user finds on Reveal. An outgoing file shows the name the user chose,
// not its staged copy's.
TEST_F(LanMessageRowTest, ReceivedFilesOfOneNameShowTheirNamesOnDisk) {
    set_language(UiLanguageCode::English);
    // The declared name stays "dup.txt" throughout, so differing names in the rows can only come
    // from the path and the direction.
    const auto filed = [](std::string id, std::string path) {
        Json attachment = row_attachment(std::move(id), "dup.txt", "text/plain");
        attachment["localPath"] = std::move(path);
        return attachment;
    };
    messages_ = {
        row_message("in1", "incoming", "received", Json::array(),
                    Json::array({filed("c1", "/data/LanShare/Inbox/2027-01/dup.txt"),
                                 filed("d1", "/data/LanShare/Inbox/2027-01/d1-dup.txt")})),
        row_message("in2", "incoming", "received", Json::array(),
                    Json::array({filed("e1", "/data/LanShare/Inbox/2027-01/e1-2-dup.txt"),
                                 filed("f1", "")})),
        row_message("out", "outgoing", "delivered", Json::array(),
                    Json::array({filed("g1", "/data/LanShare/Outbox/out/g1-dup.txt")})),
    };
    open_rows();
    // Returns an empty string for a missing element, so the comparison fails too instead of
    // reading an empty optional.
    const auto shown_name = [&](const std::string& id) {
        const auto name = element("lan-file-name:" + id);
        EXPECT_TRUE(name.has_value()) << id;
        return name ? name->text.value_or("") : std::string();
    };
    EXPECT_EQ(shown_name("c1"), "dup.txt");
    EXPECT_EQ(shown_name("d1"), "d1-dup.txt");
    EXPECT_EQ(shown_name("e1"), "e1-2-dup.txt");
    // Without a path the declared name is all there is.
    EXPECT_EQ(shown_name("f1"), "dup.txt");
    EXPECT_EQ(shown_name("g1"), "dup.txt");
}

TEST_F(LanMessageRowTest, ProgressAndFailureReasons) {
    set_language(UiLanguageCode::English);
    // The deliveries of "s" add up to 1 of 3 bytes, 33%; the 0 of 0 adds nothing. "Sending 1/2"
    // counts delivered statuses instead, so Desk counts although its bytes are incomplete.
    messages_ = {
        row_message("s", "outgoing", "sending",
                    Json::array({row_delivery("delivered", 3, 1, "Desk", "refused"),
                                 row_delivery("sending", 0, 0, "Laptop")})),
        row_message("q", "outgoing", "queued", Json::array({row_delivery("queued", 3, 1)}))};
    selected_ = "dev";
    open_rows();
    EXPECT_TRUE(shows_text("33%"));
    EXPECT_TRUE(shows_text("Sending 1/2"));
    EXPECT_TRUE(has("lan-delivery-error:s"));
    EXPECT_FALSE(has("lan-delivery-error:q"));
    // A queued message never shows a bar, even with bytes sent.
    const auto queued = element("lan-message:q");
    ASSERT_TRUE(queued.has_value());
    // Searches this row's own text, since the other row in the window does show a percentage.
    EXPECT_EQ(queued->text.value_or("").find('%'), std::string::npos);
    const auto sending = element("lan-message:s");
    ASSERT_TRUE(sending.has_value());
    EXPECT_NE(sending->text.value_or("").find("33%"), std::string::npos);
    // The reasons appear on hover and not necessarily at once, hence the wait.
    hover("lan-delivery-error:s");
    EXPECT_TRUE(wait_until([&] { return shows_text("Desk: refused"); }));
    // A recipient without an error is listed as well, with nothing after the colon.
    EXPECT_TRUE(shows_text("Laptop: "));
}

TEST_F(LanMessageRowTest, PicturesInBothThemesAndLanguages) {
    messages_ = {
        row_message("in", "incoming", "received"),
        row_message("s", "outgoing", "sending",
                    Json::array({row_delivery("sending", 10, 4, "Desk", "slow"),
                                 row_delivery("delivered", 10, 10, "Laptop")}),
                    Json::array({row_attachment("a2", "report.pdf", "application/pdf")})),
        row_message("p", "outgoing", "partial",
                    Json::array({row_delivery("delivered", 1, 1), row_delivery("failed", 1, 0)})),
        row_message("d", "outgoing", "delivered"),
    };
    for (const bool dark : {false, true}) {
        for (const UiLanguageCode language : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
            // Set before the rows are built, so their texts come out in this language.
            set_language(language);
            open_rows(dark);
            // One of two deliveries arrived. Checking the text first ties the saved picture's name
            // to the language really drawn.
            EXPECT_TRUE(shows_text(language == UiLanguageCode::English ? "Partially delivered 1/2"
                                                                       : "部分送达 1/2"));
            save_picture(std::string("rows-") + (dark ? "dark" : "light") + "-" +
                         (language == UiLanguageCode::English ? "en" : "zh"));
        }
    }
}

}  // namespace
}  // namespace qm
