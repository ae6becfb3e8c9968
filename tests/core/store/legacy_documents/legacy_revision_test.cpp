#include "core/store/legacy_documents/legacy_revision.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

TEST(LegacyRevision, HashesTokenNulAndData) {
    // SHA-256 of "tok", one zero byte and the Data text.
    EXPECT_EQ(compute_legacy_revision(R"({"Id":"a"})", "tok"),
              "baeac537ee4d483869118c819ce832b4353abbab8c2779c87ccbb1b1c94fdacb");
    // No token: the text starts with the zero byte.
    EXPECT_EQ(compute_legacy_revision(R"({"Id":"a"})", std::nullopt),
              "7927e5545093936cfba657d969c7da14320860bbda6b0cbd66e63d55d8a27b82");
    EXPECT_EQ(compute_legacy_revision("", std::nullopt),
              "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
}

TEST(LegacyRevision, MissingTokenCountsAsEmptyAndTheSeparatorKeepsPartsApart) {
    EXPECT_EQ(compute_legacy_revision("d", std::nullopt), compute_legacy_revision("d", ""));
    // Moving a character across the boundary changes the revision.
    EXPECT_NE(compute_legacy_revision("bc", "a"), compute_legacy_revision("c", "ab"));
    // Data holding a zero byte is hashed whole.
    EXPECT_NE(compute_legacy_revision(std::string("x\0y", 3), std::nullopt),
              compute_legacy_revision("x", std::nullopt));
}

}  // namespace
}  // namespace qm
