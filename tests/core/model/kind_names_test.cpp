#include "core/model/kind_names.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qm {
namespace {

TEST(StoredKindName, ReadsTheTenNamesAndTheShortForms) {
    for (const ClipKind kind : kAllClipKinds) {
        EXPECT_EQ(parse_stored_kind_name(clip_kind_name(kind)), kind) << clip_kind_name(kind);
    }
    struct Case {
        std::string_view name;
        ClipKind kind;
    };
    const Case cases[] = {
        {"html", ClipKind::HtmlClipItem},     {"rich", ClipKind::HtmlClipItem},
        {"richtext", ClipKind::HtmlClipItem}, {"image", ClipKind::ImageClipItem},
        {"file", ClipKind::FileClipItem},     {"step", ClipKind::StepClipItem},
        {"other", ClipKind::StepClipItem},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_stored_kind_name(c.name), c.kind) << c.name;
    }
}

TEST(StoredKindName, AnythingElseIsTextWithoutFoldingCaseOrBlanks) {
    for (const std::string_view name :
         {"", "text", "Html", "HTML", "htmlclipitem", "HTMLCLIPITEM", " image", "image ",
          "RichText", "link", "cmd", "directory", "url"}) {
        EXPECT_EQ(parse_stored_kind_name(name), ClipKind::TextClipItem) << name;
    }
}

}  // namespace
}  // namespace qm
