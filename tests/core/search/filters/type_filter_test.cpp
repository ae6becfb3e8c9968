/*
 * Pins down the vocabulary of filter types and what each filter lets through. The first tests turn
 * texts into masks, masks into names and synonyms into canonical names, and then choose between a
 * tab's filter and the one in the request. The later tests apply filters to clips: passing_kinds
 * runs one filter over the kinds in kAllClipKinds, and the result is compared with the named kind
 * sets. The last test covers the predicate that tells whether a filter looks for links. Spelling
 * matters across the tests, since the functions do not treat the case of the mask prefix alike.
 */
#include "core/search/filters/type_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qm {
namespace {

// The prefix with its colon is enough to be known: "mask:" and "Mask:abc" pass although no number
// can be read from them. Full-width letters are not folded to ASCII, so "ｕｒｌ" stays unknown.
TEST(IsKnownFilterType, NamesAndEveryMaskForm) {
    const std::pair<std::string_view, bool> cases[] = {
        {"", false},       {"  \t", false},    {"all", true},
        {" IMAGE ", true}, {"Default", true},  {"star", true},
        {"plain", true},   {"Step", true},     {"\u3000html\u00a0", true},
        {"mask:", true},   {"Mask:abc", true}, {"MASK:4", true},
        {"foo", false},    {"urls", false},    {"ｕｒｌ", false},
        {"mask", false},   {"masks:1", false},
    };
    for (const auto& [text, known] : cases) {
        EXPECT_EQ(is_known_filter_type(text), known) << "`" << text << "`";
    }
}

// The fallback is 1, the mask of "all", so an unreadable filter hides nothing. "mask:0" is
// readable and gives 0, not the fallback. A number may have one sign and must fit 32 bits:
// 2147483647 is kept, 2147483648 falls back to 1.
TEST(FilterTypeMask, NamesMasksAndFallbacks) {
    const std::pair<std::string_view, ClipTypeMask> cases[] = {
        {"", 1},
        {"   ", 1},
        {"all", 1},
        {"default", 1},
        {"star", 1},
        {"foo", 1},
        {"text", 2},
        {"PLAIN", 32},
        {"plaintext", 32},
        {"Rich", 64},
        {" HTML ", 64},
        {"richtext", 64},
        {"image", 4},
        {"file", 8},
        {"other", 16},
        {"step", 16},
        {"url", 128},
        {"mask:4", 4},
        {"Mask:4", 4},  // the mask reader folds the prefix; the clip test does not
        {"mask:+8", 8},
        {"mask:0", 0},
        {"mask:-1", -1},
        {" mask:12 ", 12},
        {"mask:2147483647", std::numeric_limits<std::int32_t>::max()},
        {"mask:-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"mask:2147483648", 1},
        {"mask:-2147483649", 1},
        {"mask:+", 1},
        {"mask:-", 1},
        {"mask:", 1},
        {"mask: 4", 1},
        {"mask:4x", 1},
        {"mask:+-4", 1},
        {"mask:0x10", 1},
    };
    for (const auto& [text, mask] : cases) {
        EXPECT_EQ(filter_type_mask(text), mask) << "`" << text << "`";
    }
}

// This is not an exact inverse of filter_type_mask: 0 and 1 both become "all", which reads back as
// 1. A name needs exactly one known bit, so 3 (1 + 2) and 6 (2 + 4) stay numbers, and so does 256,
// a single bit without a name.
TEST(FilterTypeForMask, SingleKnownBitsAreNamedOthersAreMaskForms) {
    const std::pair<ClipTypeMask, std::string_view> cases[] = {
        {0, "all"},        {1, "all"},
        {2, "text"},       {4, "image"},
        {8, "file"},       {16, "other"},
        {32, "plaintext"}, {64, "richtext"},
        {128, "url"},      {3, "mask:3"},
        {6, "mask:6"},     {-5, "mask:-5"},
        {256, "mask:256"}, {std::numeric_limits<std::int32_t>::min(), "mask:-2147483648"},
    };
    for (const auto& [mask, text] : cases) {
        EXPECT_EQ(filter_type_for_mask(mask), text) << mask;
    }
}

// Texts outside the synonyms are just trimmed and lower-cased. "mask:+4" keeps its plus sign
// because the number is not rewritten. Folding touches ASCII letters alone: "ÄB" becomes "Äb".
TEST(CanonicalFilterType, SynonymsBecomeTheirCanonicalNames) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {" HTML ", "richtext"}, {"rich", "richtext"},     {"RichText", "richtext"},
        {"Step", "other"},      {"plain", "plaintext"},   {"default", "all"},
        {"star", "star"},       {"url", "url"},           {"Foo", "foo"},
        {"MASK:X", "mask:x"},   {" Mask:+4 ", "mask:+4"}, {"", ""},
        {" \t ", ""},           {"ＵＲＬ", "ＵＲＬ"},     {"ÄB", "Äb"},
    };
    for (const auto& [text, canonical] : cases) {
        EXPECT_EQ(canonical_filter_type(text), canonical) << "`" << text << "`";
    }
}

TEST(ResolveFilterType, TabTypeThenTabMaskThenTheRequestsOwnType) {
    // Sets the two members that the choice depends on and leaves the rest of the tab at its
    // defaults.
    const auto tab = [](std::string type, ClipTypeMask item_type) {
        ClipFilterItemDto item;
        item.type = std::move(type);
        item.item_type = item_type;
        return item;
    };
    // Without a tab the request's text comes back untouched, blanks and case included; a tab's own
    // type is made canonical, as the next cases show.
    EXPECT_EQ(resolve_filter_type(" URL ", nullptr), " URL ");
    EXPECT_EQ(resolve_filter_type(std::nullopt, nullptr), std::nullopt);
    // The tab's type beats both its own mask of 4 and the request's "image".
    const ClipFilterItemDto rich = tab(" Rich ", 4);
    EXPECT_EQ(resolve_filter_type("image", &rich), "richtext");
    // A type outside the vocabulary still counts as a type, so it is returned in lower case and
    // not skipped.
    const ClipFilterItemDto foo = tab("Foo", 0);
    EXPECT_EQ(resolve_filter_type(std::nullopt, &foo), "foo");
    // A type of blanks counts as none, so the mask decides: 6 has no name and gives "mask:6",
    // again ahead of the request.
    const ClipFilterItemDto mask = tab("  ", 6);
    EXPECT_EQ(resolve_filter_type("text", &mask), "mask:6");
    const ClipFilterItemDto url_mask = tab("", 128);
    EXPECT_EQ(resolve_filter_type(std::nullopt, &url_mask), "url");
    // With a blank type and mask 0 the tab says nothing, and the request's own type, or its
    // absence, is passed on.
    const ClipFilterItemDto blank = tab(" ", 0);
    EXPECT_EQ(resolve_filter_type(" Image ", &blank), " Image ");
    EXPECT_EQ(resolve_filter_type(std::nullopt, &blank), std::nullopt);
}

using KindSet = std::set<ClipKind>;

const KindSet kEveryKind(kAllClipKinds.begin(), kAllClipKinds.end());
// The sets overlap on purpose. The two rich kinds are also text kinds, so "text" finds them while
// "plaintext" takes TextClipItem alone.
const KindSet kTextKinds = {ClipKind::TextClipItem, ClipKind::HtmlClipItem,
                            ClipKind::QQRichTextItem};
const KindSet kRichKinds = {ClipKind::HtmlClipItem, ClipKind::QQRichTextItem};
// LinkClipItem is here and in kUrlKinds, so both "other" and "url" can select it.
const KindSet kOtherKinds = {ClipKind::LinkClipItem, ClipKind::CmdClipItem, ClipKind::StepClipItem,
                             ClipKind::ActionClipItem, ClipKind::FavoriteClipItem};
const KindSet kUrlKinds = {ClipKind::TextClipItem, ClipKind::HtmlClipItem, ClipKind::QQRichTextItem,
                           ClipKind::LinkClipItem};

// Gives each kind the same text and pinned state, so any difference in the result comes from the
// kind. A text of nullopt means that none was given.
KindSet passing_kinds(std::string_view filter, std::optional<std::string_view> text,
                      bool is_top = false) {
    KindSet kinds;
    for (const ClipKind kind : kAllClipKinds) {
        if (clip_matches_type_filter(kind, is_top, text, filter)) {
            kinds.insert(kind);
        }
    }
    return kinds;
}

// The text passed below holds a link, so the url rows show the choice by kind alone. Masks add up:
// 12 is 4 + 8 and takes images and files, and 130 is 128 + 2. Bit 0 opens the filter, as in
// "mask:3", and so does a mask that cannot be read. "mask:256" can be read but has no known bit,
// so nothing passes. "MASK:4" is read as a mask here, unlike "Mask:4".
TEST(ClipMatchesTypeFilter, KindsSelectedByNamesAndMasks) {
    const std::pair<std::string_view, KindSet> cases[] = {
        {"", kEveryKind},
        {" \t", kEveryKind},
        {"all", kEveryKind},
        {"default", kEveryKind},
        {"foo", kEveryKind},
        {"Mask:4", kEveryKind},  // a name outside the vocabulary
        {"mask:x", kEveryKind},
        {"mask:", kEveryKind},
        {"mask:+", kEveryKind},
        {"mask:2147483648", kEveryKind},
        {"mask:0", kEveryKind},
        {"mask:-1", kEveryKind},
        {"mask:3", kEveryKind},
        {"mask:-2", kEveryKind},
        {"text", kTextKinds},
        {" TEXT ", kTextKinds},
        {"mask:2", kTextKinds},
        {"plain", {ClipKind::TextClipItem}},
        {"PlainText", {ClipKind::TextClipItem}},
        {"mask:32", {ClipKind::TextClipItem}},
        {"rich", kRichKinds},
        {"html", kRichKinds},
        {"richtext", kRichKinds},
        {"mask:64", kRichKinds},
        {"image", {ClipKind::ImageClipItem}},
        {"\u3000image", {ClipKind::ImageClipItem}},
        {"MASK:4", {ClipKind::ImageClipItem}},
        {"mask:4", {ClipKind::ImageClipItem}},
        {"file", {ClipKind::FileClipItem}},
        {"mask:+8", {ClipKind::FileClipItem}},
        {"MASK:+8", {ClipKind::FileClipItem}},
        {"mask:12", {ClipKind::ImageClipItem, ClipKind::FileClipItem}},
        {"other", kOtherKinds},
        {"step", kOtherKinds},
        {"mask:16", kOtherKinds},
        {"url", kUrlKinds},
        {"mask:128", kUrlKinds},
        {"mask:130", kUrlKinds},
        {"mask:256", {}},
        {"star", {}},
    };
    for (const auto& [filter, kinds] : cases) {
        EXPECT_EQ(passing_kinds(filter, "see https://example.com"), kinds) << "`" << filter << "`";
    }
}

TEST(ClipMatchesTypeFilter, UrlTestsNeedAGivenTextThatHoldsAWebLink) {
    // Without a link in the text, mask 130 keeps its text kinds and loses the link clips.
    EXPECT_EQ(passing_kinds("mask:130", "no link here"), kTextKinds);
    EXPECT_EQ(passing_kinds("url", "no link here"), KindSet{});
    EXPECT_EQ(passing_kinds("url", "C:\\dir\\file.txt"), KindSet{});
    EXPECT_EQ(passing_kinds("url", std::nullopt), KindSet{});
    EXPECT_EQ(passing_kinds("mask:128", std::nullopt), KindSet{});
    EXPECT_EQ(passing_kinds("url", "www.example.org"), kUrlKinds);
    // A link clip whose body holds no link passes when its title does (the caller's retry).
    EXPECT_FALSE(clip_matches_type_filter(ClipKind::LinkClipItem, false, "Example", "url"));
    // This is the question to ask before the second try: testing the title again makes sense only
    // for a filter that looks for links.
    EXPECT_TRUE(filter_selects_urls("url"));
    EXPECT_TRUE(clip_matches_type_filter(ClipKind::LinkClipItem, false, "example.com", "url"));
}

TEST(ClipMatchesTypeFilter, StarSelectsPinnedClipsOfAnyKind) {
    // The pinned flag alone decides: the clips pass without a text and whatever their kind. The
    // same filter in the table above, with the flag at its default of false, selects nothing.
    EXPECT_EQ(passing_kinds("star", std::nullopt, true), kEveryKind);
    EXPECT_EQ(passing_kinds(" STAR ", std::nullopt, true), kEveryKind);
    EXPECT_TRUE(clip_matches_type_filter(ClipKind::ImageClipItem, true, std::nullopt, "star"));
    EXPECT_FALSE(clip_matches_type_filter(ClipKind::TextClipItem, false, "text", "star"));
    // Pinned clips get no special treatment from the other filters.
    EXPECT_EQ(passing_kinds("image", std::nullopt, true), KindSet{ClipKind::ImageClipItem});
}

struct UrlFilterCase {
    std::string_view filter;
    bool selects_urls;
};

// The answer is two bits: 128 must be set and 1 must be clear, so 130 passes and 129 does not.
// 2147483520 is the 32-bit maximum less 127, which clears the low seven bits and leaves bit 7 set.
// Numbers out of range must be refused, not wrapped: -2147483776 cut to 32 bits would be
// 2147483520 and turn its answer to true. A leading zero does not change the base, so "mask:0128"
// is 128.
TEST(FilterSelectsUrls, UrlNameOrMaskWithTheUrlBitAndWithoutTheAllBit) {
    const UrlFilterCase cases[] = {
        {"url", true},
        {"  URL\t", true},
        {"\u3000url\u00a0", true},  // Unicode white space is trimmed
        {"mask:128", true},
        {"Mask:+130", true},  // text and links
        {"MASK:128", true},
        {"mask:-128", true},  // two's complement: bit 7 set, bit 0 clear
        {"mask:2147483520", true},
        {" mask:128 ", true},
        {"mask:0128", true},
        {"mask:129", false},  // bit 0 selects everything
        {"mask:-1", false},
        {"mask:64", false},
        {"mask:0", false},
        {"mask:", false},
        {"mask:+", false},
        {"mask:-", false},
        {"mask:+-128", false},
        {"mask:-+128", false},
        {"mask:++128", false},
        {"mask: 128", false},
        {"mask:128x", false},
        {"mask:0x80", false},
        {"mask:128.0", false},
        {"mask:2147483648", false},   // beyond 32 bits
        {"mask:-2147483776", false},  // beyond 32 bits below zero
        {"mask128", false},
        {"urls", false},
        {"u rl", false},
        {"", false},
        {"   ", false},
        {"text", false},
        {"all", false},
        {"star", false},
    };
    for (const UrlFilterCase& c : cases) {
        EXPECT_EQ(filter_selects_urls(c.filter), c.selects_urls) << "`" << c.filter << "`";
    }
}

}  // namespace
}  // namespace qm
