#include "core/history/service/item_patch.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/clipboard/cf_html/cf_html.h"
#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/history/items/item_requests.h"
#include "core/history/service/item_detail.h"
#include "core/model/item_revision.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

using test::ClipItemTestHost;
using test::test_clip;

// The revision a window holds after reading the item.
std::string revision_of(ClipItemTestHost& host, std::string_view id) {
    return get_clip_item_detail(host.core, Json{{"id", id}}).value()["revision"];
}

Json patch(ClipItemTestHost& host, Json params) {
    const auto answer = patch_clip_item(host.core, params);
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error().message);
    return answer.value_or(Json());
}

TEST(ClipItemPatch, TitleIsClearedByBlankAndKeptWithItsSpaces) {
    ClipItemTestHost host;
    ClipRecord record = test_clip("t", ClipKind::TextClipItem);
    record.title = "old";
    record.body_text = "body";
    host.insert(record);

    Json answer = patch(host, {{"id", "t"}, {"title", "  spaced  "}});
    EXPECT_EQ(answer["title"], "  spaced  ");
    EXPECT_EQ(host.read("t").title, "  spaced  ");

    answer = patch(host, {{"id", "t"}, {"title", " \t\u3000"}});
    EXPECT_EQ(answer["title"], "");
    EXPECT_EQ(host.read("t").title, std::nullopt);
    EXPECT_EQ(host.read("t").body_text, "body");
}

TEST(ClipItemPatch, AnswersTheStoredDetailAndQueuesTheChange) {
    ClipItemTestHost host;
    ClipRecord record = test_clip("t", ClipKind::TextClipItem);
    record.body_text = "before";
    host.insert(record);
    const std::string revision = revision_of(host, "t");

    const Json answer =
        patch(host, {{"id", "t"}, {"expectedRevision", revision}, {"bodyText", "after"}});
    const ClipRecord stored = host.read("t");
    EXPECT_EQ(stored.body_text, "after");
    EXPECT_EQ(stored.content_hash, text_content_hash("after"));
    EXPECT_GT(stored.update_time, record.update_time);
    EXPECT_EQ(answer, get_clip_item_detail(host.core, Json{{"id", "t"}}).value());
    EXPECT_NE(answer["revision"], revision);

    const std::vector<HostEvent> events = host.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "clipChanged");
    EXPECT_EQ(events[0].payload["op"], "delta");
    ASSERT_EQ(events[0].payload["items"].size(), 1u);
    EXPECT_EQ(events[0].payload["items"][0]["id"], "t");
    EXPECT_EQ(events[0].payload["ids"], Json::array());

    // The answer's revision is the one to send next.
    patch(host, {{"id", "t"}, {"expectedRevision", answer["revision"]}, {"title", "x"}});
}

TEST(ClipItemPatch, StaleRevisionChangesNothing) {
    ClipItemTestHost host;
    ClipRecord record = test_clip("t", ClipKind::TextClipItem);
    record.body_text = "body";
    host.insert(record);
    const std::string revision = revision_of(host, "t");
    const Json first = {{"id", "t"}, {"expectedRevision", revision}, {"title", "one"}};
    patch(host, first);
    host.take_events();
    const std::string row = host.raw_row("t");

    for (const Json& params :
         {first, Json{{"id", "t"}, {"expectedRevision", "sha256:00"}, {"bodyText", "lost"}},
          Json{{"id", "t"}, {"expectedRevision", revision}, {"qqRichText", "<x/>"}}}) {
        const auto answer = patch_clip_item(host.core, params);
        ASSERT_FALSE(answer.has_value()) << params.dump();
        EXPECT_EQ(answer.error(),
                  OperationError::write_conflict(write_conflict_message()));
        EXPECT_EQ(host.raw_row("t"), row);
        EXPECT_TRUE(host.take_events().empty());
    }
}

TEST(ClipItemPatch, RevisionThatIsNoStringIsNotChecked) {
    ClipItemTestHost host;
    host.insert(test_clip("t", ClipKind::TextClipItem));
    for (const Json& revision : {Json(12), Json(nullptr), Json::array()}) {
        patch(host, {{"id", "t"}, {"expectedRevision", revision}, {"bodyText", "b"}});
    }
    EXPECT_EQ(host.read("t").body_text, "b");
}

TEST(ClipItemPatch, ConcurrentPatchesWithOneRevisionLetExactlyOneWin) {
    ClipItemTestHost host;
    host.insert(test_clip("t", ClipKind::TextClipItem));
    const std::string revision = revision_of(host, "t");

    std::latch start(2);
    std::vector<OperationResult<Json>> answers(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            answers[i] =
                patch_clip_item(host.core, Json{{"id", "t"},
                                                {"expectedRevision", revision},
                                                {"bodyText", "from " + std::to_string(i)}});
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const int winner = answers[0].has_value() ? 0 : 1;
    ASSERT_TRUE(answers[winner].has_value());
    ASSERT_FALSE(answers[1 - winner].has_value());
    EXPECT_EQ(answers[1 - winner].error(),
              OperationError::write_conflict(write_conflict_message()));
    EXPECT_EQ(host.read("t").body_text, "from " + std::to_string(winner));
    EXPECT_EQ(host.take_events().size(), 1u);
}

TEST(ClipItemPatch, KindsIgnoreFieldsTheyDoNotTakeButAreStillStamped) {
    ClipItemTestHost host;
    ClipRecord image = test_clip("img", ClipKind::ImageClipItem);
    image.image_path = "/p/a.png";
    host.insert(image);
    ClipRecord text = test_clip("txt", ClipKind::TextClipItem);
    text.body_text = "keep";
    host.insert(text);

    const std::string revision = revision_of(host, "img");
    const Json answer = patch(host, {{"id", "img"},
                                     {"bodyText", "ignored"},
                                     {"htmlData", "<b>x</b>"},
                                     {"filePaths", {"/x"}},
                                     {"qqRichText", "<QQRichEditFormat/>"}});
    ClipRecord stored = host.read("img");
    EXPECT_NE(answer["revision"], revision);
    EXPECT_GT(stored.update_time, image.update_time);
    stored.update_time = image.update_time;
    EXPECT_EQ(stored, image);

    patch(host, {{"id", "txt"}, {"filePaths", {"/x"}}, {"htmlSourceUrl", "http://a"}});
    stored = host.read("txt");
    EXPECT_TRUE(stored.file_paths.empty());
    EXPECT_EQ(stored.html_source_url, std::nullopt);
    EXPECT_EQ(stored.content_hash, text.content_hash);
}

TEST(ClipItemPatch, FilePathsKeepTrimmedStringsOnly) {
    ClipItemTestHost host;
    ClipRecord files = test_clip("f", ClipKind::FileClipItem);
    files.file_paths = {"/old"};
    host.insert(files);

    patch(host, {{"id", "f"}, {"filePaths", Json::parse(R"([" /a b.txt ", 3, "", null, "\t"])")}});
    ClipRecord stored = host.read("f");
    EXPECT_EQ(stored.file_paths, (std::vector<std::string>{"/a b.txt"}));
    EXPECT_EQ(stored.content_hash, file_list_content_hash({"/a b.txt"}));

    patch(host, {{"id", "f"}, {"filePaths", Json::array()}});
    stored = host.read("f");
    EXPECT_TRUE(stored.file_paths.empty());
    EXPECT_EQ(stored.content_hash, file_list_content_hash({}));

    // Not an array: no change.
    patch(host, {{"id", "f"}, {"filePaths", "/c"}});
    EXPECT_TRUE(host.read("f").file_paths.empty());
}

TEST(ClipItemPatch, SourceUrlAloneRewritesOnlyAClipboardDocument) {
    ClipItemTestHost host;
    ClipRecord document = test_clip("doc", ClipKind::HtmlClipItem);
    document.html_data = build_cf_html("<p>x</p>", "http://old");
    document.html_source_url = "http://old";
    host.insert(document);
    ClipRecord fragment = test_clip("frag", ClipKind::HtmlClipItem);
    fragment.html_data = "<p>y</p>";
    fragment.html_source_url = "http://old";
    host.insert(fragment);

    patch(host, {{"id", "doc"}, {"htmlSourceUrl", "http://new"}});
    patch(host, {{"id", "frag"}, {"htmlSourceUrl", "http://new"}});
    const ClipRecord doc = host.read("doc");
    EXPECT_EQ(cf_html_source_url(*doc.html_data), "http://new");
    EXPECT_EQ(doc.html_source_url, "http://new");
    const ClipRecord frag = host.read("frag");
    EXPECT_EQ(frag.html_data, "<p>y</p>");
    EXPECT_EQ(frag.html_source_url, "http://new");

    // New HTML becomes a clipboard document; the stored URL stays and, not being new, is not
    // written into the document.
    patch(host, {{"id", "frag"}, {"htmlData", "<p>z</p>"}});
    const ClipRecord edited = host.read("frag");
    EXPECT_EQ(parse_cf_html(*edited.html_data), (ParsedCfHtml{"<p>z</p>", std::nullopt}));
    EXPECT_EQ(edited.html_source_url, "http://new");
}

TEST(ClipItemPatch, MessengerTextKeepsItsPicturesAndReplacesTheBody) {
    ClipItemTestHost host;
    const std::filesystem::path picture = host.folder / "qq cache" / "p1.png";
    test::write_test_file(picture, test::png_like("picture"));
    ClipRecord rich = test_clip("r", ClipKind::QQRichTextItem);
    rich.source_process_name = "QQ.exe";
    rich.body_text = "old";
    rich.qq_rich_text = "<QQRichEditFormat/>";
    host.insert(rich);

    const auto rich_text = [](const std::filesystem::path& path) {
        return "<QQRichEditFormat><EditElement type=\"0\">see</EditElement>"
               "<EditElement type=\"3\" filepath=\"" +
               path.string() + "\"/></QQRichEditFormat>";
    };
    const Json answer = patch(host, {{"id", "r"},
                                     {"expectedRevision", revision_of(host, "r")},
                                     {"bodyText", "typed"},
                                     {"qqRichText", rich_text(picture)}});
    const std::filesystem::path copy = host.images_folder() / "p1.png";
    EXPECT_EQ(test::read_test_file(copy), test::png_like("picture"));
    const ClipRecord stored = host.read("r");
    EXPECT_EQ(stored.qq_rich_text, rich_text(copy));
    EXPECT_EQ(stored.body_text, "see[图片]");
    // The hash is that of the sent body text, not of the rich text's plain text.
    EXPECT_EQ(stored.content_hash, text_content_hash("typed"));
    EXPECT_EQ(answer["imRichSegments"][1]["path"], copy.string());
}

TEST(ClipItemPatch, MessengerTextWithoutPlainTextKeepsTheBody) {
    ClipItemTestHost host;
    ClipRecord rich = test_clip("r", ClipKind::QQRichTextItem);
    rich.body_text = "kept";
    host.insert(rich);
    patch(host, {{"id", "r"}, {"qqRichText", "<QQRichEditFormat></QQRichEditFormat>"}});
    const ClipRecord stored = host.read("r");
    EXPECT_EQ(stored.qq_rich_text, "<QQRichEditFormat></QQRichEditFormat>");
    EXPECT_EQ(stored.body_text, "kept");
}

TEST(ClipItemPatch, NothingIsCopiedForARefusedOrForeignRichText) {
    ClipItemTestHost host;
    const std::filesystem::path picture = host.folder / "cache" / "p.png";
    test::write_test_file(picture, test::png_like("p"));
    const std::string rich_text = "<QQRichEditFormat><EditElement type=\"3\" filepath=\"" +
                                  picture.string() + "\"/></QQRichEditFormat>";
    host.insert(test_clip("r", ClipKind::QQRichTextItem));
    host.insert(test_clip("t", ClipKind::TextClipItem));

    EXPECT_EQ(patch_clip_item(host.core, Json{{"id", "r"},
                                              {"expectedRevision", "sha256:stale"},
                                              {"qqRichText", rich_text}})
                  .error(),
              OperationError::write_conflict(write_conflict_message()));
    patch(host, {{"id", "t"}, {"qqRichText", rich_text}});
    EXPECT_EQ(host.read("t").qq_rich_text, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(host.images_folder()));
}

TEST(ClipItemPatch, FailedUpdateAnswersTheStoreErrorAndStoresNothing) {
    ClipItemTestHost host;
    ClipRecord record = test_clip("t", ClipKind::TextClipItem);
    record.body_text = "before";
    host.insert(record);
    test::exec_sql(host.store->lock()->handle(),
                   "CREATE TRIGGER refuse BEFORE UPDATE ON clip_item "
                   "BEGIN SELECT RAISE(ABORT, 'update refused'); END;");
    const std::string row = host.raw_row("t");

    const auto answer = patch_clip_item(host.core, Json{{"id", "t"}, {"bodyText", "after"}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().message.starts_with("sqlite: ")) << answer.error().message;
    EXPECT_NE(answer.error().message.find("update refused"), std::string::npos)
        << answer.error().message;
    EXPECT_EQ(host.raw_row("t"), row);
    EXPECT_TRUE(host.take_events().empty());
}

TEST(ClipItemPatch, IdErrorsAndMissingItems) {
    ClipItemTestHost host;
    EXPECT_EQ(patch_clip_item(host.core, Json{{"title", "x"}}).error(),
              OperationError::invalid_params("endId is required."));
    EXPECT_EQ(patch_clip_item(host.core, Json::array()).error(),
              OperationError::invalid_params("endId is required."));
    EXPECT_EQ(patch_clip_item(host.core, Json{{"id", "none"}, {"title", "x"}}).error(),
              OperationError::not_found("Item not found."));
    EXPECT_EQ(patch_clip_item(host.core, Json{{"id", "none"}, {"qqRichText", "<x/>"}}).error(),
              OperationError::not_found("Item not found."));
    EXPECT_TRUE(host.take_events().empty());
}

}  // namespace
}  // namespace qm
