// The editor's size tokens: the reader's rule on documents with broken groups and values, the
// built-in group, and the one parse per process.

#include "ui/editor/model/editor_style.h"

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/json.h"

namespace qm {
namespace {

// Text that does not parse records a failure and yields a null document, so the remaining cases
// still run.
Json style_parsed(std::string_view text) {
    auto json = parse_json_strict(text);
    EXPECT_TRUE(json.has_value()) << text;
    return json ? *json : Json();
}

struct TokenCase {
    const char* document;
    const char* key;
    float fallback;
    float expected;
};

// The fallbacks are chosen to differ from the number in the document where that matters: the
// string "30" is read with fallback 7, so a reader that converted strings would return 30 and
// fail. Zero is a usable size, a negative number is not. The -0.0 row passes with either sign of
// zero, because the two compare equal.
TEST(EditorDockToken, UsableValuesAndFallbacks) {
    const TokenCase cases[] = {
        {R"({"editorDock":{"controlHeight":0}})", "controlHeight", 30, 0},
        {R"({"editorDock":{"controlHeight":-0.0}})", "controlHeight", 30, 0},
        {R"({"editorDock":{"controlHeight":-5}})", "controlHeight", 30, 30},
        {R"({"editorDock":{"controlHeight":"30"}})", "controlHeight", 7, 7},
        {R"({"editorDock":{"controlHeight":true}})", "controlHeight", 7, 7},
        {R"({"editorDock":{"controlHeight":null}})", "controlHeight", 7, 7},
        {R"({"editorDock":{"controlHeight":[30]}})", "controlHeight", 7, 7},
        {R"({"editorDock":{"controlHeight":{"v":30}}})", "controlHeight", 7, 7},
        {R"({"editorDock":{"contentGap":10}})", "contentGap", 1, 10},
        {R"({"editorDock":{"contentGap":10.0}})", "contentGap", 1, 10},
        {R"({"editorDock":{"contentGap":10.25}})", "contentGap", 1, 10.25f},
        {R"({"editorDock":{"ContentGap":10}})", "contentGap", 3, 3},
        {R"({"editorDock":{}})", "contentGap", 3, 3},
        {R"({"editorDock":[{"contentGap":10}]})", "contentGap", 3, 3},
        {R"({"other":{"contentGap":10}})", "contentGap", 3, 3},
        {R"([{"editorDock":{"contentGap":10}}])", "contentGap", 3, 3},
        {R"(12)", "contentGap", 3, 3},
    };
    for (const TokenCase& c : cases) {
        const Json document = style_parsed(c.document);
        EXPECT_EQ(editor_dock_token_in(document, c.key, c.fallback), c.expected) << c.document;
    }
}

// JSON text has no way to write these numbers, so the documents are built in memory instead of
// parsed.
TEST(EditorDockToken, NonFiniteNumbersReadTheFallback) {
    for (double value :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        const Json document = Json::object({{"editorDock", Json::object({{"width", value}})}});
        EXPECT_EQ(editor_dock_token_in(document, "width", 480), 480) << value;
    }
}

TEST(EditorDockToken, BuiltInGroupHoldsTheFallbacks) {
    // Each reader's fallback is the built-in number, so the built-in group and the fallbacks
    // give the same sizes.
    const std::pair<const char*, float> tokens[] = {
        {"width", 480},
        {"minWidth", 320},
        {"maxWidth", 960},
        {"headerHeight", 36},
        {"controlHeight", 30},
        {"controlPaddingX", 10},
        {"fieldGap", 4},
        {"contentGap", 10},
        {"contentInputHeight", 34},
        {"richPaddingX", 15},
        {"imContentPadding", 14},
        {"fileActionSize", 23},
        {"propRowGap", 12},
        {"imagePercentMinWidth", 38},
    };
    // A negative size is never accepted from a document, so a result of -1 can only mean that the
    // token is missing or unusable.
    for (const auto& [key, value] : tokens) {
        EXPECT_EQ(editor_dock_token(key, -1), value) << key;
    }
    EXPECT_EQ(editor_dock_token("noSuchToken", 17.5f), 17.5f);
    const Json& document = editor_design_token_document();
    // These two checks must stop the test: reading a missing key through a const Json reference is
    // undefined.
    ASSERT_TRUE(document.is_object());
    ASSERT_TRUE(document.contains("editorDock"));
    // The exact count makes adding or removing a token a change that has to be repeated here.
    EXPECT_EQ(document["editorDock"].size(), 94u);
}

TEST(EditorDockToken, FirstReadsFromManyThreadsShareOneDocument) {
    std::vector<const Json*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes only its own element of a vector that no longer grows, so no lock is
        // needed. The index is captured by value because the loop goes on changing it.
        threads.emplace_back([&seen, i] {
            seen[i] = &editor_design_token_document();
            (void)editor_dock_token("width", 0);
        });
    }
    // All threads are joined before the pointers are read, which makes their writes visible here.
    // Equal addresses then show that the threads got one document and not equal copies.
    for (std::thread& thread : threads)
        thread.join();
    for (const Json* document : seen)
        EXPECT_EQ(document, seen.front());
}

}  // namespace
}  // namespace qm
