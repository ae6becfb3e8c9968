#include "core/model/item_revision.h"

#include <gtest/gtest.h>

#include <string>

#include "core/model/clip_record.h"
#include "core/model/favor_record.h"

namespace qm {
namespace {

std::string clip_revision(const ClipRecord& record) {
    return compute_item_revision(serialize_clip_record(record).value());
}

ClipRecord sample_revision_clip() {
    ClipRecord record;
    record.id = "c";
    record.body_text = "text";
    record.create_time = Instant{1714552215, 0};
    record.update_time = record.create_time;
    return record;
}

TEST(ItemRevision, IsUpperCaseSha256OfTheBytes) {
    EXPECT_EQ(compute_item_revision(""),
              "sha256:E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
    EXPECT_EQ(compute_item_revision("abc"),
              "sha256:BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

TEST(ItemRevision, IsAlways71CharactersWithoutLowerCaseHex) {
    for (const std::string& input :
         {std::string(), std::string("\0\xff", 2), std::string(100000, 'x'), std::string("中")}) {
        const std::string revision = compute_item_revision(input);
        ASSERT_EQ(revision.size(), 71u);
        EXPECT_EQ(revision.substr(0, 7), "sha256:");
        EXPECT_EQ(revision.find_first_of("abcdef", 7), std::string::npos) << revision;
    }
}

TEST(ItemRevision, FollowsEveryWrittenFieldOfAClip) {
    const ClipRecord base = sample_revision_clip();

    ClipRecord used = base;
    used.usage_count = 1;
    EXPECT_NE(clip_revision(used), clip_revision(base));

    ClipRecord accessed = base;
    accessed.last_access = base.create_time;
    EXPECT_NE(clip_revision(accessed), clip_revision(base));

    ClipRecord other_storage = base;
    other_storage.storage_revision = "legacy";
    EXPECT_EQ(clip_revision(other_storage), clip_revision(base));
}

TEST(ItemRevision, NullAndEmptyTextDiffer) {
    ClipRecord untitled = sample_revision_clip();
    ClipRecord empty_title = sample_revision_clip();
    empty_title.title = "";
    EXPECT_NE(clip_revision(untitled), clip_revision(empty_title));

    FavorRecord favorite;
    favorite.id = "f";
    FavorRecord empty_body = favorite;
    empty_body.body_text = "";
    EXPECT_NE(compute_item_revision(serialize_favor_record(favorite).value()),
              compute_item_revision(serialize_favor_record(empty_body).value()));
}

}  // namespace
}  // namespace qm
