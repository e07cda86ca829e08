// Message-box text rules, the recording presenter and the scripted file chooser.
#include <gtest/gtest.h>

#include <QList>

#include "ui/common/message_box.h"

using ui::BoxKind;

namespace {

// One call of rewrite_box and what it should return; the want_ fields hold the title and text
// after rewriting.
struct Case {
    BoxKind kind;
    QString title;
    QString message;
    QString want_title;
    QString want_message;
};

QString repeat(QChar c, int n) { return QString(n, c); }

}  // namespace

// Errors and warnings keep the first line up to its first colon, which drops database details but
// also cuts "10:30" to "10". Information keeps the first line with its colon, and a question keeps
// its whole text, since the user must read it before answering. Where text is shortened, more than
// 160 characters become 157 plus "...". An empty title falls back to a word for the kind, and
// blank text to a stock sentence.
TEST(MessageBoxRules, RewritesTitlesAndTexts) {
    // 150 + 10 + 40 = 200 characters. The cut at 157 keeps the 150 letters and seven blanks;
    // trimming those leaves 150 letters plus "...", 153 in all.
    const QString long_no_colon = repeat('a', 150) + repeat(' ', 10) + repeat('b', 40);  // 200 chars
    const QString long_plain = repeat('x', 200);
    const Case cases[] = {
        {BoxKind::Error, "Save", "Failed to save invoice:\n\nUNIQUE constraint failed: invoices.invoice_no", "Save",
         "Failed to save invoice"},
        {BoxKind::Error, "Save", "Failed to save invoice:\r\n\r\ndatabase is locked", "Save", "Failed to save invoice"},
        // 157 characters would end inside the blanks: they are removed before "...".
        {BoxKind::Error, "E", long_no_colon, "E", repeat('a', 150) + "..."},
        {BoxKind::Error, "E", long_plain, "E", repeat('x', 157) + "..."},
        {BoxKind::Error, "E", repeat('y', 160), "E", repeat('y', 160)},
        {BoxKind::Error, "E", "", "E", "Something went wrong. Please try again."},
        {BoxKind::Error, "E", "  \n\t ", "E", "Something went wrong. Please try again."},
        {BoxKind::Error, "", "Bad", "Error", "Bad"},
        {BoxKind::Error, "E", "Meeting at 10:30 failed", "E", "Meeting at 10"},
        // Nothing before the colon: the text stays whole.
        {BoxKind::Error, "E", ": no prefix", "E", ": no prefix"},
        {BoxKind::Error, "E", "  padded  \nsecond line", "E", "padded"},
        {BoxKind::Warning, "", "Check this: detail", "Warning", "Check this"},
        {BoxKind::Warning, "W", "", "W", "Something went wrong. Please try again."},
        {BoxKind::Information, "Export", "Saved to:\n/tmp/report.pdf", "Export", "Saved to:"},
        {BoxKind::Information, "", "", "Success", "Done."},
        {BoxKind::Information, "I", "Time 10:30", "I", "Time 10:30"},
        {BoxKind::Information, "I", long_plain, "I", repeat('x', 157) + "..."},
        {BoxKind::Question, "Delete", "Delete invoice INV-1?\nThis cannot be undone: really?", "Delete",
         "Delete invoice INV-1?\nThis cannot be undone: really?"},
    };
    for (const auto& c : cases) {
        // Kind, title and message go in together because the fallback title and the treatment of
        // colons both depend on the kind.
        const auto got = ui::rewrite_box(c.kind, c.title, c.message);
        EXPECT_EQ(got.title, c.want_title) << c.message.toStdString();
        EXPECT_EQ(got.message, c.want_message) << c.message.toStdString();
    }
}

TEST(MessageBoxRules, CountsCharactersNotUtf16Units) {
    // 170 emoji: each is two UTF-16 units but one character.
    QString emoji;
    // The length 1 counts code points; the resulting string grows by two QChar units each time.
    for (int i = 0; i < 170; ++i) emoji += QString::fromUcs4(U"\U0001F600", 1);
    const QString got = ui::plain_box_text(emoji, "x");
    // Measured after conversion to UCS-4, since size() on the string itself would count units: 157
    // emoji and three dots are 157 * 2 + 3 = 317 units but 160 characters. Cutting by units could
    // also split an emoji in half.
    EXPECT_EQ(got.toUcs4().size(), 160);
    EXPECT_TRUE(got.endsWith("..."));
}

// While the guard lives, boxes are recorded after rewriting instead of being shown, so the test
// can run without a user and sees the final text.
TEST(MessageBoxPresenter, RecordsRewrittenBoxesAndAnswersQuestions) {
    ui::RecordMessages rec;
    // Questions take these in order, one each. The third question finds the queue empty and gets
    // default_answer.
    rec->answers = {true, false};
    ui::show_error("Error", "Failed to save: locked");
    ui::show_info("", "Saved to:\n/x");
    ui::show_warning("", "");
    EXPECT_TRUE(ui::ask_yes_no("Confirm", "Delete?\nSure: yes"));
    EXPECT_FALSE(ui::ask_yes_no("Confirm", "Again?"));
    rec->default_answer = true;
    EXPECT_TRUE(ui::ask_yes_no("Confirm", "Queue empty"));

    // Three notices and three questions: a question is recorded too, not just answered.
    ASSERT_EQ(rec->boxes.size(), 6u);
    EXPECT_EQ(rec->boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(rec->boxes[0].message, "Failed to save");
    EXPECT_EQ(rec->boxes[1].kind, BoxKind::Information);
    EXPECT_EQ(rec->boxes[1].title, "Success");
    EXPECT_EQ(rec->boxes[1].message, "Saved to:");
    EXPECT_EQ(rec->boxes[2].title, "Warning");
    EXPECT_EQ(rec->boxes[2].message, "Something went wrong. Please try again.");
    EXPECT_EQ(rec->boxes[3].kind, BoxKind::Question);
    EXPECT_EQ(rec->boxes[3].message, "Delete?\nSure: yes");
}

TEST(MessageBoxPresenter, GuardRestoresThePreviousPresenter) {
    ui::RecordMessages outer;
    {
        // Takes over from the outer recorder until the closing brace, when its destructor puts the
        // outer one back. Guards have to end in reverse order of creation, which nested scopes
        // ensure.
        ui::RecordMessages inner;
        ui::show_error("A", "inner");
        EXPECT_EQ(inner->boxes.size(), 1u);
    }
    ui::show_error("A", "outer");
    // Exactly one box: the message sent during the inner scope did not reach the outer recorder as
    // well.
    ASSERT_EQ(outer->boxes.size(), 1u);
    EXPECT_EQ(outer->boxes[0].message, "outer");
}

TEST(FileChooser, ScriptedAnswersAndRecordsRequests) {
    ui::ScriptFileChooser chooser;
    // One queue serves all three kinds of request in call order. The empty string in the middle
    // plays a user who cancels, and it uses up its turn like a path.
    chooser->answers = {"/tmp/a.png", "", "/tmp/out"};
    EXPECT_EQ(ui::choose_open_file(nullptr, "Logo", "/home", "Images (*.png)"), "/tmp/a.png");
    EXPECT_EQ(ui::choose_save_file(nullptr, "Export", "/tmp/x.pdf", "PDF (*.pdf)"), "");
    EXPECT_EQ(ui::choose_folder(nullptr, "Folder"), "/tmp/out");
    EXPECT_EQ(ui::choose_folder(nullptr, "Again"), "");  // empty queue cancels
    // The fourth request is recorded although no answer was left for it.
    ASSERT_EQ(chooser->requests.size(), 4u);
    EXPECT_EQ(chooser->requests[0].kind, ui::ScriptedFileChooser::Kind::Open);
    EXPECT_EQ(chooser->requests[0].filter, "Images (*.png)");
    EXPECT_EQ(chooser->requests[1].kind, ui::ScriptedFileChooser::Kind::Save);
    // For a save request this field holds the full suggested path, file name included.
    EXPECT_EQ(chooser->requests[1].dir, "/tmp/x.pdf");
    EXPECT_EQ(chooser->requests[2].kind, ui::ScriptedFileChooser::Kind::Folder);
}
