// Number checks, phone and e-mail normalisation, yes/no answers.
#include <gtest/gtest.h>

#include <limits>

#include "ui/common/input_rules.h"

using ui::parse_number;

// Each row is one call of parse_number with the label "Quantity", and the rows together fix the
// order of the checks: empty text, number syntax, zero, minimum, maximum. The first check that
// fails supplies the message, so a row that breaks two rules shows which one comes first. Outer
// blanks don't count: " 12 " reads as 12, and three blanks are as empty as "".
TEST(ParseNumber, MessagesAndCheckOrder) {
    struct Case {
        QString text;
        // An absent default makes empty text an error, while a default of 0.0 is a real value and
        // is returned as a success. The two must not be merged into one "zero means none" case.
        std::optional<double> def;
        bool allow_zero;
        std::optional<double> min, max;
        bool ok;
        // Compared only when ok is true, so the -2 or 101 in a failing row documents the input and
        // is not checked.
        double value;
        QString message;
    };
    const auto none = std::nullopt;
    // The number rows accept a sign, an exponent, and a missing digit on one side of the point,
    // but not on both. Text such as 1e999 has valid syntax yet overflows a double, so it gets the
    // same message as the typed word "inf".
    const Case cases[] = {
        {"", none, true, none, none, false, 0, "Quantity is required."},
        {"   ", none, true, none, none, false, 0, "Quantity is required."},
        {"", 0.0, true, none, none, true, 0, ""},
        {"", 5.0, false, 10.0, none, true, 5, ""},  // a default skips every other check
        {" 12 ", none, true, none, none, true, 12, ""},
        {"1e3", none, true, none, none, true, 1000, ""},
        {"-2.5E-1", none, true, none, none, true, -0.25, ""},
        {"+.5", none, true, none, none, true, 0.5, ""},
        {"7.", none, true, none, none, true, 7, ""},
        {"abc", none, true, none, none, false, 0, "Quantity must be a valid number."},
        {"12abc", none, true, none, none, false, 0, "Quantity must be a valid number."},
        {"1,000", none, true, none, none, false, 0, "Quantity must be a valid number."},
        {"nan", none, true, none, none, false, 0, "Quantity must be a valid number."},
        {"NaN", none, true, none, none, false, 0, "Quantity must be a valid number."},
        {"inf", none, true, none, none, false, 0, "Quantity must be a valid number."},
        {"-Infinity", none, true, none, none, false, 0, "Quantity must be a valid number."},
        {"1e999", none, true, none, none, false, 0, "Quantity must be a valid number."},
        {"0x10", none, true, none, none, false, 0, "Quantity must be a valid number."},
        {".", none, true, none, none, false, 0, "Quantity must be a valid number."},
        {"0", none, false, none, none, false, 0, "Quantity must be greater than 0."},
        {"-0.0", none, false, none, none, false, 0, "Quantity must be greater than 0."},
        {"0", none, true, none, none, true, 0, ""},
        // Zero check before the minimum: 0 with a minimum of 1 reports "greater than 0".
        {"0", none, false, 1.0, none, false, 0, "Quantity must be greater than 0."},
        {"-2", none, true, 0.0, none, false, -2, "Quantity must be at least 0."},
        {"0.5", none, true, 2.5, none, false, 0.5, "Quantity must be at least 2.5."},
        // Minimum before maximum.
        {"-5", none, true, 0.0, 3.0, false, -5, "Quantity must be at least 0."},
        {"101", none, true, 0.0, 100.0, false, 101, "Quantity must be at most 100."},
        {"100", none, true, 0.0, 100.0, true, 100, ""},
    };
    for (const auto& c : cases) {
        const auto r = parse_number(c.text, "Quantity", c.def, c.allow_zero, c.min, c.max);
        // The input text is added to each failure because every row runs through the same three
        // checks, and the line number alone would not tell which row broke.
        EXPECT_EQ(r.ok, c.ok) << c.text.toStdString();
        EXPECT_EQ(r.message, c.message) << c.text.toStdString();
        if (c.ok) {
            EXPECT_DOUBLE_EQ(r.value, c.value) << c.text.toStdString();
        }
    }
}

// The key picks the sentence and the label fills its start. A key without a template, here
// "whatever", still gives a readable sentence instead of empty text.
TEST(ParseNumber, TemplatesForEveryKey) {
    EXPECT_EQ(ui::validation_message("required", "Rate"), "Rate is required.");
    EXPECT_EQ(ui::validation_message("number", "Rate"), "Rate must be a valid number.");
    EXPECT_EQ(ui::validation_message("positive", "Rate"), "Rate must be greater than 0.");
    EXPECT_EQ(ui::validation_message("min", "Rate", "1"), "Rate must be at least 1.");
    // The bounds are texts in fixed positions, minimum then maximum, so the empty third argument
    // is needed to reach the maximum.
    EXPECT_EQ(ui::validation_message("max", "Rate", {}, "9"), "Rate must be at most 9.");
    EXPECT_EQ(ui::validation_message("whatever", "Rate"), "Rate is invalid.");
    EXPECT_EQ(ui::format_bound(0), "0");
    // A general six-digit format would print this as 1e+06; the bound has to appear in messages as
    // plain digits.
    EXPECT_EQ(ui::format_bound(1000000), "1000000");
    EXPECT_EQ(ui::format_bound(0.01), "0.01");
}

// Everything that is not a digit goes first, then the last ten digits stay. "+91 98765-43210"
// becomes 919876543210, twelve digits, and loses the leading 91. Shorter input is neither padded
// nor refused, so "12345" passes through.
TEST(Normalize, PhoneKeepsTheLastTenDigits) {
    const std::pair<QString, QString> cases[] = {
        {"+91 98765-43210", "9876543210"},
        {"098765 43210", "9876543210"},
        {"12345", "12345"},
        {"", ""},
        {"(022) 2345 6789", "2223456789"},  // eleven digits: the leading 0 drops off
        {"phone: none", ""},
        {QString::fromUtf8("\u0669\u0668\u0667"), "987"},  // Arabic-Indic digits read as 0-9
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(ui::normalize_phone(in), want) << in.toStdString();
}

TEST(Normalize, EmailIsTrimmedAndLowerCased) {
    EXPECT_EQ(ui::normalize_email("  Ravi.Kumar@Example.COM \t"), "ravi.kumar@example.com");
    EXPECT_EQ(ui::normalize_email(""), "");
}

// Text is compared without case or outer blanks against yes, true and 1. The number 2 is a no, so
// this is not the usual "non-zero is true" conversion, and an unset QVariant is a no as well.
TEST(IsYes, ReadsEveryAnswerForm) {
    const std::pair<QVariant, bool> cases[] = {
        {QVariant(true), true},     {QVariant(false), false},  {QVariant(), false},
        {QVariant("yes"), true},    {QVariant(" YES "), true}, {QVariant("True"), true},
        {QVariant("1"), true},      {QVariant(1), true},       {QVariant(0), false},
        {QVariant("no"), false},    {QVariant("y"), false},    {QVariant(""), false},
        {QVariant(2), false},
    };
    for (const auto& [answer, want] : cases) EXPECT_EQ(ui::is_yes(answer), want) << answer.toString().toStdString();
}
