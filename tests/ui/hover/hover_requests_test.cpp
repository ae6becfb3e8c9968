// The processing of the registry's requests into show commands: the text cut at 8,192
// characters, the anchor on the screen, the link opener, and the order in which a request meets
// the popup service (first half, anchor, gates, image cache, show), over a recording service.
#include "ui/native_popup/hover_requests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/host/host_core.h"
#include "core/util/image/rgba_image.h"
#include "core/util/text.h"
#include "tests/support/image_store_host.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"
#include "ui/app/window_hosts/core_hover_host.h"
#include "ui/native_popup/hover_image_source.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// --- Text ------------------------------------------------------------------------------------

TEST(HoverRequests, TextIsCutAtTheCharacterLimitWithoutSplittingAPair) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units
    const std::u16string emoji16 = u"\U0001F600";
    // One character short of the limit, so whatever is appended next lands on the last allowed
    // position.
    const std::string a8191(8191, 'a');
    struct Case {
        const char* name;
        std::string text;
        std::u16string expected;
        bool truncated;
    };
    // In the malformed row the literal is split in two because a hex escape takes every hex digit
    // that follows it: written together, \xFFb would be read as one escape and the letter b would
    // be lost.
    const Case cases[] = {
        {"empty", "", u"", false},
        {"exactly the limit", std::string(8192, 'a'), std::u16string(8192, u'a'), false},
        {"one over", std::string(8193, 'a'), std::u16string(8192, u'a'), true},
        // The limit counts characters: an emoji as the last one is kept whole (8193 units).
        {"emoji at the limit", a8191 + emoji, std::u16string(8191, u'a') + emoji16, false},
        {"emoji past the limit", a8191 + "a" + emoji, std::u16string(8192, u'a'), true},
        {"emoji at the limit, more after", a8191 + emoji + emoji,
         std::u16string(8191, u'a') + emoji16, true},
        {"emoji only",
         [&] {
             std::string all;
             // One emoji more than the limit goes in, 8193 x 4 = 32,772 bytes.
             for (int i = 0; i < 8193; ++i)
                 all += emoji;
             return all;
         }(),
         [&] {
             std::u16string all;
             // The result holds 8192 emoji, which is 16,384 UTF-16 units. A limit counted in units
             // or in UTF-8 bytes would cut much earlier, so this row tells the three ways of
             // counting apart.
             for (int i = 0; i < 8192; ++i)
                 all += emoji16;
             return all;
         }(),
         true},
        // A malformed byte counts as one character and shows as the replacement character.
        {"malformed",
         "a\xFF"
         "b",
         u"a\uFFFDb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HoverPopupText cut = hover_popup_text(c.text);
        // The sizes are compared on their own, and the texts only as true or false, so a mismatch
        // reports two numbers and not thousands of characters.
        EXPECT_EQ(cut.text.size(), c.expected.size());
        EXPECT_TRUE(cut.text == c.expected);
        EXPECT_EQ(cut.truncated, c.truncated);
    }
}

// --- Anchor ----------------------------------------------------------------------------------

TEST(HoverRequests, TheAnchorIsConvertedToScreenPixels) {
    // The ends of the 32-bit range serve the saturated row: kMax - 5 + 100 and kMin + 5 - 100 do
    // not fit, and each edge has to stop at the end of the range without wrapping round.
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // An anchor measured from the owner's client area. The position and size are multiplied by the
    // scale, and the owner's origin, already in pixels, is added unscaled: with scale 2 and origin
    // -1920, a width of 100 ends at -1920 + 200 = -1720.
    const auto logical = [](double x, double y, double width, double height, double scale) {
        NativeHoverRequest request;
        request.captured = false;
        request.x = x;
        request.y = y;
        request.width = width;
        request.height = height;
        request.scale = scale;
        return request;
    };
    // An anchor already in screen pixels. Its rows give no origin and still succeed, and an empty
    // or upside-down rectangle has an error text of its own, different from the one for a bad
    // logical anchor.
    const auto captured = [](HoverScreenRect rect) {
        NativeHoverRequest request;
        request.captured = true;
        request.anchor = rect;
        request.x = std::nan("");  // not read for a captured anchor
        return request;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        NativeHoverRequest request;
        std::optional<ScreenPoint> origin;
        Expected<HoverScreenRect, std::string> expected;
    };
    // Builds the failed state in place, so that rows expecting a rectangle and rows expecting an
    // error text share one table and one comparison.
    const auto error = [](std::string_view text) {
        return Expected<HoverScreenRect, std::string>(std::unexpect, std::string(text));
    };
    // The scale 1.5 row also fixes the order of rounding and adding. Its top is 1.5 x 3 = 4.5,
    // rounded to 5, then -50 + 5 = -45. Adding first would give -45.5, which rounds away from zero
    // to -46. The saturated row collapses to a rectangle without area and still succeeds: the size
    // is judged on the request, not on the converted result.
    const Case cases[] = {
        {"scale 1", logical(10, 20, 300, 30, 1), ScreenPoint{100, 200},
         HoverScreenRect{110, 220, 410, 250}},
        // 1.5 x 10.5 = 15.75, 1.5 x 3 = 4.5 (half: away from zero), 1.5 x 30.5 = 45.75, 1.5 x 13
        // = 19.5.
        {"scale 1.5", logical(10.5, 3, 20, 10, 1.5), ScreenPoint{100, -50},
         HoverScreenRect{116, -45, 146, -30}},
        {"negative halves", logical(-1, -3, 1, 1, 1.5), ScreenPoint{0, 0},
         HoverScreenRect{-2, -5, 0, -3}},
        {"negative origin", logical(0, 0, 100, 20, 2), ScreenPoint{-1920, -300},
         HoverScreenRect{-1920, -300, -1720, -260}},
        {"saturated", logical(100, -100, 50, 10, 1), ScreenPoint{kMax - 5, kMin + 5},
         HoverScreenRect{kMax, kMin, kMax, kMin}},
        {"no origin", logical(10, 20, 300, 30, 1), std::nullopt, error(kHoverOwnerUnavailableText)},
        {"not a number", logical(nan, 20, 300, 30, 1), ScreenPoint{},
         error(kInvalidHoverAnchorText)},
        {"infinite", logical(0, 0, inf, 30, 1), ScreenPoint{}, error(kInvalidHoverAnchorText)},
        {"zero width", logical(0, 0, 0, 30, 1), ScreenPoint{}, error(kInvalidHoverAnchorText)},
        {"negative height", logical(0, 0, 30, -1, 1), ScreenPoint{},
         error(kInvalidHoverAnchorText)},
        {"bad scale", logical(0, 0, 30, 10, nan), ScreenPoint{}, error(kInvalidHoverAnchorText)},
        {"zero scale", logical(0, 0, 30, 10, 0), ScreenPoint{}, error(kInvalidHoverAnchorText)},
        {"captured", captured({5, 6, 7, 8}), std::nullopt, HoverScreenRect{5, 6, 7, 8}},
        {"captured empty", captured({5, 6, 5, 8}), std::nullopt,
         error(kInvalidCapturedHoverAnchorText)},
        {"captured upside down", captured({5, 9, 7, 8}), std::nullopt,
         error(kInvalidCapturedHoverAnchorText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hover_request_anchor(c.request, c.origin), c.expected);
    }
}

// --- Link opener ------------------------------------------------------------------------------

HostCore host_with_open_hook(std::vector<std::string>& opened) {
    HostCore host = assemble_host_core(HostState{}, 0);
    // The hook keeps a reference to the caller's vector, so the vector has to outlive the host and
    // any link opener made from it.
    host.operation_hooks = OperationHooks(
        ActionHooks{.open = std::make_shared<const OpenHook>(
                        [&opened](std::string_view target) -> Expected<void, std::string> {
                            // The target is recorded before the hook decides whether to fail, so a
                            // refused link shows up both in the record and as an error.
                            opened.emplace_back(target);
                            if (target.find("refused") != std::string_view::npos)
                                return std::unexpected(std::string("会话已结束。"));
                            return {};
                        })});
    return host;
}

TEST(HoverRequests, TheLinkOpenerOpensCheckedLinksAndPassesErrorsOn) {
    // The expected messages are compared word for word in Chinese, so the language is set before
    // the opener produces any of them.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    std::vector<std::string> opened;
    // Made once and used for every row, so the opener also has to keep working after a row that
    // failed.
    const auto opener = make_hover_link_opener(core_hover_popup_host(host_with_open_hook(opened)));
    struct Case {
        std::string url;
        Expected<void, std::string> expected;
        std::vector<std::string> opened;
    };
    const auto error = [](std::string text) {
        return Expected<void, std::string>(std::unexpect, std::move(text));
    };
    // The second list in each row is what reaches the hook. Surrounding spaces are dropped, an
    // http address keeps its letter case, and a mailto scheme is put in lower case. A link that
    // fails the check has an empty list: the hook is not called for it.
    const Case cases[] = {
        {"https://example.com/a?b=1", {}, {"https://example.com/a?b=1"}},
        {" HTTP://Example.com ", {}, {"HTTP://Example.com"}},
        {"MailTo:a@b.c", {}, {"mailto:a@b.c"}},
        {"ftp://example.com", error("仅支持 mailto、http、https 协议。"), {}},
        {"javascript:alert(1)", error("仅支持 mailto、http、https 协议。"), {}},
        {"example.com", error("需要绝对 URI（例如 mailto:someone@example.com）。"), {}},
        {"", error("uri is required."), {}},
        // The opener's own failure comes back unchanged.
        {"https://refused.example", error("会话已结束。"), {"https://refused.example"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The hook only appends, so without this the targets of earlier rows would be counted
        // against the current one.
        opened.clear();
        EXPECT_EQ((*opener)(c.url), c.expected);
        EXPECT_EQ(opened, c.opened);
    }
}

// --- Processing over a recording service ------------------------------------------------------

// The image jobs of the recording service: a scripted generation check, a cache and the record.
class RecordingImageJobs final : public HoverImageJobs {
public:
    explicit RecordingImageJobs(std::vector<std::string>& log) : log_(log) {}

    // The answers are tried in a fixed order: closed, then stale, then the comparison with the
    // current generation. The counter is raised first, so a limit of 0 takes effect on the very
    // first check, while a limit of 3 lets three checks through and changes the fourth.
    HoverGenerationCheck check_generation(std::uint64_t generation) const override {
        // Checks are counted and not written to the log, which keeps the expected logs down to the
        // steps that have an outside effect.
        ++checks;
        if (closed_after && checks > *closed_after)
            return {HoverGenerationCheck::State::Closed, close_error};
        if (stale_after && checks > *stale_after)
            return {HoverGenerationCheck::State::Stale, {}};
        return {generation == current ? HoverGenerationCheck::State::Current
                                      : HoverGenerationCheck::State::Stale,
                {}};
    }
    // The lookup is logged on a miss as well as on a hit. A miss answers null, which sends the
    // request on to the decode.
    std::shared_ptr<const HoverImage> lookup_image(std::string_view key) const override {
        log_.push_back("lookup");
        const auto found = cache.find(std::string(key));
        return found == cache.end() ? nullptr : found->second;
    }
    // An image stored under an existing key replaces the earlier one.
    void store_image(std::string key, std::shared_ptr<const HoverImage> image) override {
        log_.push_back("store");
        cache[std::move(key)] = std::move(image);
    }

    // begin_show sets this to the generation it hands out. Until then a check for any generation
    // other than 0 answers stale.
    std::uint64_t current = 0;
    // After that many checks the generation is stale, or the service closed.
    std::optional<int> stale_after;
    // Unset means no limit. If both limits have been passed, closed wins over stale.
    std::optional<int> closed_after;
    // May stay empty: the request then fails with the general text for a closed service.
    std::string close_error;
    mutable int checks = 0;
    std::map<std::string, std::shared_ptr<const HoverImage>> cache;

private:
    // Refers to the service's own log, so image steps and service steps end up in one sequence.
    // Being a reference, it can be appended to from the const methods.
    std::vector<std::string>& log_;
};

class RecordingService final : public NativeHoverRequestService {
public:
    Expected<std::optional<std::uint64_t>, std::string> begin_show(WindowHandle owner,
                                                                   std::uint64_t ticket) override {
        log.push_back("begin " + std::to_string(owner) + " " + std::to_string(ticket));
        // Two layers are tested here: first that the answer is no error, then that it holds a
        // generation. Only then do the image jobs accept that generation as current.
        if (begin_answer && *begin_answer)
            jobs.current = **begin_answer;
        return begin_answer;
    }
    Expected<void, std::string> submit_hide(WindowHandle owner, std::uint64_t ticket,
                                            HoverHideReason reason) override {
        // The reason is logged as its number: ticket_cancelled reads as 0 and owner_cleared as 1.
        log.push_back("hide " + std::to_string(owner) + " " + std::to_string(ticket) + " " +
                      std::to_string(static_cast<int>(reason)));
        return {};
    }
    std::optional<ScreenPoint> client_origin(WindowHandle) const override {
        log.push_back("origin");
        return origin;
    }
    Expected<HoverGatePermit, std::string> acquire_gate(HoverGate gate) override {
        const std::string name = gate == HoverGate::fetch ? "fetch" : "decode";
        // Logged before the gate can refuse, so a refused gate leaves an acquire without a
        // matching release.
        log.push_back("acquire " + name);
        if (gate_error)
            return std::unexpected(*gate_error);
        // The release is logged by the permit's callback, so its place in the log shows how long
        // the caller held the gate. The callback uses this service, which therefore has to outlive
        // the permit.
        return HoverGatePermit([this, name] { log.push_back("release " + name); });
    }
    HoverImageJobs& image_jobs() override { return jobs; }
    Expected<bool, std::string> show(HoverShowCommand command) override {
        // The generation is read here, before the next line moves the command away. The command is
        // recorded whatever the scripted answer is.
        log.push_back("show " + std::to_string(command.generation));
        shown.push_back(std::move(command));
        return show_answer;
    }

    mutable std::vector<std::string> log;
    // Declared after log, which it refers to, so the log is constructed before it and destroyed
    // after it.
    RecordingImageJobs jobs{log};
    // Three outcomes can be scripted: a generation, an empty optional for a request that changes
    // nothing, or an error.
    Expected<std::optional<std::uint64_t>, std::string> begin_answer =
        std::optional<std::uint64_t>(7);
    std::optional<ScreenPoint> origin = ScreenPoint{100, 200};
    std::optional<std::string> gate_error;
    // False stands for a show that a newer decision has overtaken; the request still counts as
    // successful.
    Expected<bool, std::string> show_answer = true;
    std::vector<HoverShowCommand> shown;
};

using Log = std::vector<std::string>;

// The host of requests whose links are never clicked.
const std::shared_ptr<const HoverPopupHost> kNoHost =
    core_hover_popup_host(assemble_host_core(HostState{}, 0));

// The base for text and image requests. Owner 42 and ticket 3 are what appear as "begin 42 3" in
// the expected logs.
NativeHoverRequest native_text_request(std::string text) {
    NativeHoverRequest request;
    request.kind = NativeHoverKind::text;
    request.owner = 42;
    request.ticket = 3;
    request.captured = false;
    request.x = 10;
    request.y = 20;
    request.width = 300;
    request.height = 30;
    request.scale = 1.5;
    request.dark = true;
    request.text = std::move(text);
    return request;
}

TEST(HoverRequests, ATextRequestHidesThePreviousPreviewThenShows) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    RecordingService service;
    // A named variable, because the submit writes the generation it was given back into the
    // request.
    NativeHoverRequest request = native_text_request("hello https://example.com");
    ASSERT_TRUE(submit_native_hover_request(service, request, kNoHost));
    EXPECT_EQ(service.log, (Log{"begin 42 3", "origin", "show 7"}));
    EXPECT_EQ(request.popup_generation, 7u);
    ASSERT_EQ(service.shown.size(), 1u);
    const HoverShowCommand& command = service.shown[0];
    EXPECT_EQ(command.owner, 42u);
    // From the origin (100, 200) at scale 1.5: left 100 + 15 = 115, top 200 + 30 = 230, right 100
    // + 1.5 x 310 = 565, bottom 200 + 1.5 x 50 = 275.
    EXPECT_EQ(command.anchor, (HoverScreenRect{115, 230, 565, 275}));
    EXPECT_EQ(command.scale, 1.5);
    ASSERT_TRUE(command.content);
    EXPECT_TRUE(command.content->text == u"hello https://example.com");
    EXPECT_FALSE(command.content->truncated);
    EXPECT_TRUE(command.content->dark);
    EXPECT_FALSE(command.content->image);
    ASSERT_TRUE(command.content->link_opener);
    // The opener goes to the request's host: a refused link comes back with its text.
    const auto refused = (*command.content->link_opener)("ftp://x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "仅支持 mailto、http、https 协议。");
}

TEST(HoverRequests, ALongTextIsShownCutAndMarked) {
    RecordingService service;
    NativeHoverRequest request = native_text_request(std::string(9000, 'x'));
    ASSERT_TRUE(submit_native_hover_request(service, request, kNoHost));
    ASSERT_EQ(service.shown.size(), 1u);
    // The size counts UTF-16 units and the limit counts characters; the two agree here because
    // each x is one unit.
    EXPECT_EQ(service.shown[0].content->text.size(), kHoverTextLimit);
    EXPECT_TRUE(service.shown[0].content->truncated);
}

TEST(HoverRequests, RequestsThatChangeNothingOrFailEarlyStopThere) {
    {
        // An old ticket or a hidden owner: the first half answers no generation.
        RecordingService service;
        // An empty optional inside a successful answer, which is not the same as an error: the
        // submit succeeds and the request keeps generation 0.
        service.begin_answer = std::optional<std::uint64_t>();
        NativeHoverRequest request = native_text_request("x");
        EXPECT_TRUE(submit_native_hover_request(service, request, kNoHost));
        EXPECT_EQ(service.log, (Log{"begin 42 3"}));
        EXPECT_EQ(request.popup_generation, 0u);
    }
    {
        RecordingService service;
        service.begin_answer = std::unexpected(std::string("Native hover service is closed"));
        NativeHoverRequest request = native_text_request("x");
        EXPECT_EQ(submit_native_hover_request(service, request, kNoHost).error(),
                  "Native hover service is closed");
        EXPECT_EQ(service.log, (Log{"begin 42 3"}));
    }
    {
        // The anchor fails after the previous preview was taken down.
        RecordingService service;
        service.origin = std::nullopt;
        NativeHoverRequest request = native_text_request("x");
        EXPECT_EQ(submit_native_hover_request(service, request, kNoHost).error(),
                  kHoverOwnerUnavailableText);
        // The begin comes first in the log, so an owner whose origin is not available still had
        // its begin_show carried out before the request failed.
        EXPECT_EQ(service.log, (Log{"begin 42 3", "origin"}));
    }
    {
        // A captured anchor needs no origin.
        RecordingService service;
        NativeHoverRequest request = native_text_request("x");
        // The logical position and scale set by the helper stay in the request, but they are
        // ignored once the anchor is captured.
        request.captured = true;
        request.anchor = {1, 2, 3, 4};
        EXPECT_TRUE(submit_native_hover_request(service, request, kNoHost));
        EXPECT_EQ(service.log, (Log{"begin 42 3", "show 7"}));
        EXPECT_EQ(service.shown.at(0).anchor, (HoverScreenRect{1, 2, 3, 4}));
    }
    {
        // A newer decision came before the show: nothing more, and no failure.
        RecordingService service;
        service.show_answer = false;
        NativeHoverRequest request = native_text_request("x");
        EXPECT_TRUE(submit_native_hover_request(service, request, kNoHost));
    }
}

TEST(HoverRequests, HideRequestsGoToTheServiceWithTheirReason) {
    RecordingService service;
    // Only the kind, owner, ticket and reason are filled in. A hide goes straight to submit_hide,
    // without a begin_show, an anchor or a gate.
    NativeHoverRequest request;
    request.kind = NativeHoverKind::hide;
    request.owner = 9;
    request.ticket = 11;
    request.hide_reason = HoverHideReason::ticket_cancelled;
    ASSERT_TRUE(submit_native_hover_request(service, request, kNoHost));
    request.hide_reason = HoverHideReason::owner_cleared;
    request.ticket = 12;
    ASSERT_TRUE(submit_native_hover_request(service, request, kNoHost));
    EXPECT_EQ(service.log, (Log{"hide 9 11 0", "hide 9 12 1"}));
}

// Gives each test a real PNG on disk and a host to fetch it through. The fixture is built anew for
// each test, so a test may overwrite the picture without affecting the others.
class ImageRequests : public testing::Test {
protected:
    ImageRequests() {
        RgbaImage image{6, 4, {}};
        // Fills 6 x 4 = 24 opaque pixels of four bytes each. The differing width and height let
        // the test notice if the two were swapped.
        for (int i = 0; i < 6 * 4; ++i)
            image.pixels.append("\x10\x20\x30\xFF", 4);
        picture_ = (folder_ / "picture.png").string();
        test::write_test_file(picture_, png_from_rgba(image).value());
    }

    NativeHoverRequest image_request() {
        NativeHoverRequest request = native_text_request("");
        request.kind = NativeHoverKind::image;
        // An image request carries no text of its own; its caption becomes the text of the popup.
        request.text.reset();
        // The file path travels as a query value, so it is percent-encoded to keep its separators
        // and special characters from being read as part of the address.
        request.image_path = "/api/clip/local-image?path=" + percent_encode_component(picture_);
        request.caption = "picture.png";
        return request;
    }

    test::TempFolder folder_;
    test::ImageStoreHost host_;
    std::string picture_;
};

TEST_F(ImageRequests, AnImageIsFetchedDecodedCachedAndShown) {
    RecordingService service;
    NativeHoverRequest request = image_request();
    ASSERT_TRUE(submit_native_hover_request(service, request, core_hover_popup_host(host_.host)));
    // Each gate is held only while its job runs; the decode stores the image in the cache.
    EXPECT_EQ(service.log, (Log{"begin 42 3", "origin", "acquire fetch", "lookup", "release fetch",
                                "acquire decode", "lookup", "store", "release decode", "show 7"}));
    ASSERT_EQ(service.shown.size(), 1u);
    const auto& content = *service.shown[0].content;
    ASSERT_TRUE(content.image);
    EXPECT_EQ(content.image->width, 6u);
    EXPECT_EQ(content.image->height, 4u);
    EXPECT_TRUE(content.text == u"picture.png");
    EXPECT_TRUE(content.dark);
    EXPECT_TRUE(content.link_opener);
    ASSERT_EQ(service.jobs.cache.size(), 1u);
    // Compares pointers: the popup shows the very object that was cached, not a copy.
    EXPECT_EQ(service.jobs.cache.begin()->second, content.image);

    // The next request of the same picture takes it from the cache: no decode.
    RecordingService again;
    // Copies the map but shares the images, so the pointer comparison at the end proves that the
    // second popup reuses the first one's picture. The hit also depends on both requests producing
    // the same key.
    again.jobs.cache = service.jobs.cache;
    NativeHoverRequest second = image_request();
    ASSERT_TRUE(submit_native_hover_request(again, second, core_hover_popup_host(host_.host)));
    EXPECT_EQ(again.log,
              (Log{"begin 42 3", "origin", "acquire fetch", "lookup", "release fetch", "show 7"}));
    EXPECT_EQ(again.shown.at(0).content->image, content.image);
}

TEST_F(ImageRequests, ASupersededImageRequestEndsWithoutShowing) {
    // Stale at each check in turn: after the fetch gate, inside the fetch, after the decode gate
    // and inside the decode.
    for (int checks = 0; checks < 6; ++checks) {
        SCOPED_TRACE(checks);
        RecordingService service;
        // With 5, five checks pass and the sixth answers stale. Since nothing is shown or stored
        // even then, at least six checks take place, and the sixth still comes before the image
        // enters the cache.
        service.jobs.stale_after = checks;
        NativeHoverRequest request = image_request();
        EXPECT_TRUE(
            submit_native_hover_request(service, request, core_hover_popup_host(host_.host)));
        EXPECT_TRUE(service.shown.empty());
        EXPECT_TRUE(service.jobs.cache.empty());
    }
}

TEST_F(ImageRequests, ImageFailuresAreTheRequestsFailures) {
    {
        RecordingService service;
        // The first check already answers closed, and the stored error text becomes the failure of
        // the request. Unlike a stale generation, a closed service is not a quiet success.
        service.jobs.closed_after = 0;
        service.jobs.close_error = "Hover message dispatch failed: gone";
        NativeHoverRequest request = image_request();
        EXPECT_EQ(submit_native_hover_request(service, request, core_hover_popup_host(host_.host))
                      .error(),
                  "Hover message dispatch failed: gone");
        EXPECT_TRUE(service.shown.empty());
    }
    {
        // Closed without a stored error.
        RecordingService service;
        // Three checks pass and the fourth answers closed. The error text is left empty, so the
        // general text is expected.
        service.jobs.closed_after = 3;
        NativeHoverRequest request = image_request();
        EXPECT_EQ(submit_native_hover_request(service, request, core_hover_popup_host(host_.host))
                      .error(),
                  kHoverServiceClosedText);
    }
    {
        RecordingService service;
        NativeHoverRequest request = image_request();
        request.image_path.reset();
        EXPECT_EQ(submit_native_hover_request(service, request, core_hover_popup_host(host_.host))
                      .error(),
                  kMissingHoverImageText);
        // The missing address is noticed while the fetch gate is held. The release as the last
        // entry shows that the gate is given back on failure too, and that no decode was tried.
        EXPECT_EQ(service.log.back(), "release fetch");
    }
    {
        // The address's own failure text.
        RecordingService service;
        NativeHoverRequest request = image_request();
        // The route without its path parameter.
        request.image_path = "/api/clip/local-image";
        EXPECT_EQ(submit_native_hover_request(service, request, core_hover_popup_host(host_.host))
                      .error(),
                  kMissingImagePathText);
    }
    {
        // A file that does not decode.
        test::write_test_file(picture_, "not a picture");
        RecordingService service;
        NativeHoverRequest request = image_request();
        // The result is kept because the wording of a decoding error is not fixed here: it only
        // has to be present and not empty.
        const auto result =
            submit_native_hover_request(service, request, core_hover_popup_host(host_.host));
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().empty());
        EXPECT_TRUE(service.shown.empty());
        EXPECT_EQ(service.log.back(), "release decode");
    }
    {
        RecordingService service;
        // The picture on disk is still the broken one from the block above. It plays no part,
        // because the request ends at the refused gate before the file is decoded.
        service.gate_error = "Native hover service is closed";
        NativeHoverRequest request = image_request();
        EXPECT_EQ(submit_native_hover_request(service, request, core_hover_popup_host(host_.host))
                      .error(),
                  "Native hover service is closed");
    }
}

}  // namespace
}  // namespace qm
