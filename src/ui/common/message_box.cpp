// Message-box text rules, the default and recording presenters, and the file choosers.
#include "ui/common/message_box.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QList>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>
#include <QWidget>
#include <algorithm>

#include "ui/common/page_pieces.h"

namespace ui {

namespace {

// Turns page messages into short box texts and shows them through a presenter that can be swapped;
// file dialogs go through a chooser that is swapped the same way. The three show functions pass
// through present(), which rewrites title and message before the presenter sees them, while
// questions and the phone prompt reach it unrewritten. The current presenter and chooser each live
// in a function-local slot holding one owning pointer, with a Qt version as the default. The two
// guard classes put a recording or scripted version in the slot and put the previous one back when
// they are destroyed.
constexpr qsizetype MAX_BOX_CHARS = 160;
// Three less than the limit leaves room for the added "...", so a cut text is at most 160
// characters long.
constexpr qsizetype CUT_BOX_CHARS = 157;

QString strip_trailing(const QString& s) {
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1).isSpace()) --end;
    return s.left(end);
}

// A box whose text is shown exactly as given: messages carry names the user typed.
QMessageBox::StandardButton run_box(QMessageBox::Icon icon, QWidget* owner, const QString& title,
                                    const QString& message, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton default_button) {
    QMessageBox box(icon, title, message, buttons, owner);
    // The default format guesses from the content, so a typed name such as "<b>Ann</b>" would be
    // drawn as markup instead of as its characters.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

class QtPresenter : public MessagePresenter {
public:
    void show_box(BoxKind kind, const QString& title, const QString& message, QWidget* parent) override {
        // Without a parent the box belongs to the active window. If no window is active either,
        // the owner is null and the box stands alone.
        QWidget* owner = parent ? parent->window() : QApplication::activeWindow();
        const QMessageBox::Icon icon = kind == BoxKind::Error     ? QMessageBox::Critical
                                       : kind == BoxKind::Warning ? QMessageBox::Warning
                                                                  : QMessageBox::Information;
        run_box(icon, owner, title, message, QMessageBox::Ok, QMessageBox::Ok);
    }
    bool ask(const QString& title, const QString& message, QWidget* parent) override {
        QWidget* owner = parent ? parent->window() : QApplication::activeWindow();
        // No is the default button, so pressing Enter straight away declines. Any result other
        // than Yes counts as no.
        return run_box(QMessageBox::Question, owner, title, message, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No) == QMessageBox::Yes;
    }
    std::optional<QString> ask_phone(const QString& default_country_code, QWidget* parent) override {
        // This has to call run_phone_prompt, which opens the dialog. prompt_phone_number would go
        // through ask_phone_number back to this method without end.
        return run_phone_prompt(parent, default_country_code);
    }
};

// The toolkit's own dialog (where the platform has no native one) opens wide enough for its
// columns: the name column takes the spare width, the others fit their contents.
QString run_file_dialog(QFileDialog& dlg) {
    if (const QScreen* screen = dlg.screen()) {
        // The dialog may take up to nine tenths of the usable screen. On 1920 x 1080 that is 1728
        // x 972, so it opens at 960 x 600; on 800 x 600 it opens at 720 x 540.
        const QSize room = screen->availableSize() * 0.9;
        dlg.resize(std::min(960, room.width()), std::min(600, room.height()));
    }
    // Qt's own dialog names its detail list "treeView". When no such child exists, as with a
    // native dialog, the column set-up is skipped.
    if (auto* tree = dlg.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* head = tree->header();
        // The last column would otherwise stretch as well and share the spare width meant for
        // column 0.
        head->setStretchLastSection(false);
        head->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < head->count(); ++c) head->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    if (dlg.exec() != QDialog::Accepted) return {};
    // value(0) gives an empty string if the list is empty, so callers see the same result as for a
    // cancel.
    return dlg.selectedFiles().value(0);
}

class QtFileChooser : public FileChooser {
public:
    QString open_file(QWidget* parent, const QString& title, const QString& dir, const QString& filter) override {
        QFileDialog dlg(parent, title, dir, filter);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        return run_file_dialog(dlg);
    }
    QString save_file(QWidget* parent, const QString& title, const QString& suggested,
                      const QString& filter) override {
        QFileDialog dlg(parent, title, suggested, filter);
        // AnyFile accepts a name that does not exist yet, which saving a new file needs;
        // ExistingFile would refuse it.
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        return run_file_dialog(dlg);
    }
    QString choose_folder(QWidget* parent, const QString& title, const QString& dir) override {
        QFileDialog dlg(parent, title, dir);
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly, true);
        return run_file_dialog(dlg);
    }
};

// The default is built on first use, which avoids depending on the start-up order of globals. The
// pointer is returned by reference so that set_message_presenter can replace what it holds.
std::unique_ptr<MessagePresenter>& presenter_slot() {
    static std::unique_ptr<MessagePresenter> p = std::make_unique<QtPresenter>();
    return p;
}

std::unique_ptr<FileChooser>& chooser_slot() {
    static std::unique_ptr<FileChooser> c = std::make_unique<QtFileChooser>();
    return c;
}

// The one route for errors, warnings and information, so a presenter receives final texts and the
// recording one stores exactly what a user would read.
void present(BoxKind kind, const QString& title, const QString& message, QWidget* parent) {
    const BoxTexts t = rewrite_box(kind, title, message);
    presenter_slot()->show_box(kind, t.title, t.message, parent);
}

}  // namespace

// Trims, drops carriage returns, keeps the first line and then limits the length. A blank message
// gives the fallback at once. Because of the first trim, leading blank lines do not count as the
// first line.
QString plain_box_text(const QString& message, const QString& fallback) {
    QString text = message.trimmed();
    if (text.isEmpty()) return fallback;
    text.remove(QChar('\r'));
    const qsizetype lf = text.indexOf(QChar('\n'));
    if (lf >= 0) text = text.left(lf).trimmed();
    // Count characters, not UTF-16 units, so a text with emoji is cut where a reader expects.
    const QList<uint> chars = text.toUcs4();
    // A text of exactly 160 characters stays whole. One of 161 keeps its first 157, loses any
    // spaces at that cut, and gets "...".
    if (chars.size() > MAX_BOX_CHARS) {
        text = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), CUT_BOX_CHARS);
        text = strip_trailing(text) + QStringLiteral("...");
    }
    return text.isEmpty() ? fallback : text;
}

// Keeps the part before the first colon, so "Save failed: disk full" becomes "Save failed". With
// ": disk full" nothing stands before the colon, and the whole text stays. The length limit is
// applied first, so the colon is looked for in the text that was already cut.
QString error_box_text(const QString& message) {
    QString text = plain_box_text(message, QStringLiteral("Something went wrong. Please try again."));
    const qsizetype colon = text.indexOf(QChar(':'));
    if (colon >= 0) {
        const QString before = text.left(colon).trimmed();
        if (!before.isEmpty()) text = before;
    }
    return text;
}

// A title given by the caller is kept as it is; the defaults apply to an empty one. Question
// leaves the switch and returns both texts untouched, so a long or multi-line question is shown in
// full.
BoxTexts rewrite_box(BoxKind kind, const QString& title, const QString& message) {
    switch (kind) {
        case BoxKind::Error:
            return {title.isEmpty() ? QStringLiteral("Error") : title, error_box_text(message)};
        case BoxKind::Warning:
            return {title.isEmpty() ? QStringLiteral("Warning") : title, error_box_text(message)};
        case BoxKind::Information:
            return {title.isEmpty() ? QStringLiteral("Success") : title,
                    plain_box_text(message, QStringLiteral("Done."))};
        case BoxKind::Question:
            break;
    }
    return {title, message};
}

MessagePresenter::~MessagePresenter() = default;

std::unique_ptr<MessagePresenter> set_message_presenter(std::unique_ptr<MessagePresenter> presenter) {
    // Moving out leaves the slot null until the next statement fills it. The slot is never left
    // empty, since a null argument puts a new QtPresenter there, so later calls can use it without
    // a check.
    auto previous = std::move(presenter_slot());
    presenter_slot() = presenter ? std::move(presenter) : std::make_unique<QtPresenter>();
    return previous;
}

void show_error(const QString& title, const QString& message, QWidget* parent) {
    present(BoxKind::Error, title, message, parent);
}

void show_info(const QString& title, const QString& message, QWidget* parent) {
    present(BoxKind::Information, title, message, parent);
}

void show_warning(const QString& title, const QString& message, QWidget* parent) {
    present(BoxKind::Warning, title, message, parent);
}

bool ask_yes_no(const QString& title, const QString& message, QWidget* parent) {
    return presenter_slot()->ask(title, message, parent);
}

// Blank input counts as a cancel, so a caller that gets a value has at least one character that is
// not a space.
std::optional<QString> ask_phone_number(const QString& default_country_code, QWidget* parent) {
    std::optional<QString> typed = presenter_slot()->ask_phone(default_country_code, parent);
    if (!typed) return std::nullopt;
    QString text = typed->trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

void RecordingPresenter::show_box(BoxKind kind, const QString& title, const QString& message, QWidget*) {
    boxes.push_back({kind, title, message});
}

bool RecordingPresenter::ask(const QString& title, const QString& message, QWidget*) {
    boxes.push_back({BoxKind::Question, title, message});
    // Answers are taken from the front, one per question. With the queue {true} and default_answer
    // false, the first question gets true and the second false.
    if (answers.empty()) return default_answer;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

std::optional<QString> RecordingPresenter::ask_phone(const QString& default_country_code, QWidget*) {
    boxes.push_back({BoxKind::Question, QStringLiteral("Enter Phone Number"),
                     QStringLiteral("Enter number with country code (default %1).").arg(default_country_code)});
    if (phone_answers.empty()) return std::nullopt;
    const bool sent = phone_answers.front().has_value();
    // The text is copied before pop_front, which destroys the entry it comes from.
    const QString typed = phone_answers.front().value_or(QString());
    phone_answers.pop_front();
    if (!sent) return std::nullopt;
    return typed;
}

RecordMessages::RecordMessages() {
    auto rec = std::make_unique<RecordingPresenter>();
    // The raw pointer is taken before ownership moves to the slot, and it stays usable as long as
    // this presenter is installed.
    rec_ = rec.get();
    previous_ = set_message_presenter(std::move(rec));
}

// The call returns the presenter being replaced, and dropping that result destroys it together
// with its recorded boxes. Nested guards must end in reverse order, as scoped objects do, or the
// wrong presenter is put back.
RecordMessages::~RecordMessages() { set_message_presenter(std::move(previous_)); }

FileChooser::~FileChooser() = default;

std::unique_ptr<FileChooser> set_file_chooser(std::unique_ptr<FileChooser> chooser) {
    // Works as set_message_presenter does: the caller receives ownership of the old chooser and
    // must keep it if it is to be restored later.
    auto previous = std::move(chooser_slot());
    chooser_slot() = chooser ? std::move(chooser) : std::make_unique<QtFileChooser>();
    return previous;
}

QString choose_open_file(QWidget* parent, const QString& title, const QString& dir, const QString& filter) {
    return chooser_slot()->open_file(parent, title, dir, filter);
}

QString choose_save_file(QWidget* parent, const QString& title, const QString& suggested, const QString& filter) {
    return chooser_slot()->save_file(parent, title, suggested, filter);
}

QString choose_folder(QWidget* parent, const QString& title, const QString& dir) {
    return chooser_slot()->choose_folder(parent, title, dir);
}

// The open, save and folder requests share this queue, so answers must be queued in the order the
// code under test will ask, whatever the kind.
QString ScriptedFileChooser::next() {
    if (answers.empty()) return {};
    QString a = answers.front();
    answers.pop_front();
    return a;
}

QString ScriptedFileChooser::open_file(QWidget*, const QString& title, const QString& dir, const QString& filter) {
    // The request is recorded before the answer is taken, so a cancelled one is listed too.
    requests.push_back({Kind::Open, title, dir, filter});
    return next();
}

QString ScriptedFileChooser::save_file(QWidget*, const QString& title, const QString& suggested,
                                       const QString& filter) {
    requests.push_back({Kind::Save, title, suggested, filter});
    return next();
}

QString ScriptedFileChooser::choose_folder(QWidget*, const QString& title, const QString& dir) {
    // Folder requests have no filter, so that field is left empty.
    requests.push_back({Kind::Folder, title, dir, {}});
    return next();
}

ScriptFileChooser::ScriptFileChooser() {
    auto c = std::make_unique<ScriptedFileChooser>();
    chooser_ = c.get();
    previous_ = set_file_chooser(std::move(c));
}

// Destroys the scripted chooser with its requests, so anything to be checked must be read while
// the guard is alive.
ScriptFileChooser::~ScriptFileChooser() { set_file_chooser(std::move(previous_)); }

}  // namespace ui
