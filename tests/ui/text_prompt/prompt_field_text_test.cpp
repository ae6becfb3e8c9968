// The edit field's text: editing keys and input-method replacements keep surrogate pairs whole
// and the caret where an editor puts it.
#include "ui/text_prompt/prompt_field_text.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace qm {
namespace {

struct FieldCase {
    const char* name;
    const char* initial;
    std::function<void(PromptFieldText&)> edit;
    const char* text;
    std::size_t caret;
};

class PromptFieldTextCases : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PromptFieldTextCases, EditsTheText) {
    const FieldCase& c = GetParam();
    PromptFieldText field(c.initial);
    c.edit(field);
    EXPECT_EQ(field.utf8(), c.text);
    EXPECT_EQ(field.caret(), c.caret);
}

// "😀" is one code point of two UTF-16 units.
INSTANTIATE_TEST_SUITE_P(
    Edits, PromptFieldTextCases,
    ::testing::Values(
        FieldCase{"BackspaceRemovesAWholeSurrogatePair", "a😀",
                  [](PromptFieldText& f) { f.erase_before_caret(); }, "a", 1},
        FieldCase{"DeleteRemovesAWholeSurrogatePair", "😀b",
                  [](PromptFieldText& f) {
                      f.move_home();
                      f.erase_after_caret();
                  },
                  "b", 0},
        FieldCase{"ArrowsStepOverSurrogatePairs", "a😀b",
                  [](PromptFieldText& f) {
                      f.move_left();
                      f.move_left();
                      f.replace(std::nullopt, "x");
                  },
                  "ax😀b", 2},
        FieldCase{"BackspaceAtTheStartDoesNothing", "ab",
                  [](PromptFieldText& f) {
                      f.move_home();
                      f.erase_before_caret();
                  },
                  "ab", 0},
        // A range starting inside the pair starts at the pair, so no half pair is left.
        FieldCase{"RangeStartInsideAPairTakesTheWholePair", "a😀b",
                  [](PromptFieldText& f) {
                      f.replace(uikit::Utf16Range{2, 3}, "-");
                  },
                  "a-b", 2},
        FieldCase{"CompositionIsReplacedByItsCommit", "名",
                  [](PromptFieldText& f) {
                      f.replace_and_mark(std::nullopt, "ch");
                      f.replace_and_mark(std::nullopt, "cha");
                      f.replace(std::nullopt, "茶");
                  },
                  "名茶", 2}),
    [](const ::testing::TestParamInfo<FieldCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qm
