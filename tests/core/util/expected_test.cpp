/*
 * Single-character digit parsers that either succeed or fail feed QM_ASSIGN_OR_RETURN, QM_TRY and
 * QM_TRY_ASSIGN, and the tests observe where control leaves the function. The helpers report
 * progress through reference parameters, a list of step names or an evaluation counter, so an
 * early return can be told from a full run. The last test leaves the macros aside and checks that
 * Expected and std::expected convert and compare alike.
 */
#include "core/util/expected.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

Expected<int, std::string> parse_digit(char c) {
    if (c < '0' || c > '9') {
        return std::unexpected(std::string("not a digit: ") + c);
    }
    return c - '0';
}

// The value is move-only, so a macro that copied it out of the result would not compile in
// two_digits.
Expected<std::unique_ptr<int>, std::string> boxed_digit(char c) {
    if (c < '0' || c > '9') {
        return std::unexpected(std::string("not a digit: ") + c);
    }
    return std::make_unique<int>(c - '0');
}

// Two digits as a number; `steps` records how far the work got.
Expected<int, std::string> two_digits(char a, char b, std::vector<std::string>& steps) {
    // A failure here returns before "tens" is recorded; for '4', '2' the function goes on to 4 *
    // 10 + 2 = 42.
    QM_ASSIGN_OR_RETURN(const int tens, parse_digit(a));
    steps.push_back("tens");
    QM_ASSIGN_OR_RETURN(std::unique_ptr<int> ones, boxed_digit(b));
    steps.push_back("ones");
    return tens * 10 + *ones;
}

// Checks both digits, then records the call.
Expected<void, std::string> check_digits(char a, char b, std::vector<std::string>& steps) {
    // The digit is dropped, but its error string still has to pass into a result whose value type
    // is void.
    QM_TRY(parse_digit(a));
    steps.push_back("first");
    QM_TRY(parse_digit(b));
    steps.push_back("second");
    return {};
}

// Assigns to a variable declared before, and counts how often the expression runs.
Expected<int, std::string> counted(char c, int& evaluations) {
    int value = -1;
    // The inner parentheses make the comma expression one macro argument. A macro that pasted it
    // twice would raise the counter twice.
    QM_ASSIGN_OR_RETURN(value, (++evaluations, parse_digit(c)));
    return value + 100;
}

// QM_TRY_ASSIGN is one statement: it stands under case labels that others follow.
Expected<int, std::string> by_mode(int mode, char c, int& evaluations) {
    int value = -1;
    switch (mode) {
        case 0:
            // A macro that expanded to an initialized declaration in this scope would not compile,
            // because the later case labels would jump past it.
            QM_TRY_ASSIGN(value, (++evaluations, parse_digit(c)));
            break;
        case 1:
            QM_TRY_ASSIGN(value, (++evaluations, parse_digit(c)));
            value *= 10;
            break;
        default:
            break;
    }
    return value;
}

TEST(ExpectedMacros, PassTheValueOnAndStopAtTheFirstFailure) {
    std::vector<std::string> steps;
    EXPECT_EQ(two_digits('4', '2', steps), 42);
    EXPECT_EQ(steps, (std::vector<std::string>{"tens", "ones"}));

    steps.clear();
    EXPECT_EQ(two_digits('x', '2', steps).error(), "not a digit: x");
    EXPECT_TRUE(steps.empty());

    steps.clear();
    EXPECT_EQ(two_digits('4', 'y', steps).error(), "not a digit: y");
    EXPECT_EQ(steps, std::vector<std::string>{"tens"});

    steps.clear();
    EXPECT_TRUE(check_digits('1', '2', steps).has_value());
    EXPECT_EQ(steps, (std::vector<std::string>{"first", "second"}));

    steps.clear();
    EXPECT_EQ(check_digits('1', 'z', steps).error(), "not a digit: z");
    EXPECT_EQ(steps, std::vector<std::string>{"first"});
}

TEST(ExpectedMacros, EvaluateTheExpressionOnce) {
    int evaluations = 0;
    EXPECT_EQ(counted('7', evaluations), 107);
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(counted('q', evaluations).error(), "not a digit: q");
    EXPECT_EQ(evaluations, 2);

    EXPECT_EQ(by_mode(0, '4', evaluations), 4);
    EXPECT_EQ(by_mode(1, '4', evaluations), 40);
    EXPECT_EQ(by_mode(1, 'w', evaluations).error(), "not a digit: w");
    EXPECT_EQ(by_mode(2, '4', evaluations), -1);
    // Two evaluations come from counted and three from by_mode, the failing ones included; mode 2
    // takes the default branch and adds none.
    EXPECT_EQ(evaluations, 5);
}

TEST(Expected, ConvertsToAndFromTheStandardTypeAndComparesLikeIt) {
    const std::expected<int, std::string> standard = parse_digit('3');
    const Expected<int, std::string> back = standard;
    EXPECT_EQ(back, parse_digit('3'));
    EXPECT_NE(back, parse_digit('4'));
    EXPECT_EQ(parse_digit('a'), std::unexpected(std::string("not a digit: a")));
    EXPECT_EQ(back, 3);

    Expected<int, std::string> assigned;
    // Default construction holds a value-initialized int, not an error.
    EXPECT_EQ(assigned, 0);
    assigned = std::unexpected(std::string("gone"));
    EXPECT_EQ(assigned.error(), "gone");
    assigned = standard;
    EXPECT_EQ(assigned, 3);
}

}  // namespace
}  // namespace qm
