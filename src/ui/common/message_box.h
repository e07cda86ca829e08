// Message boxes, yes/no questions and file choosers for every page.
//
// Pages never open QMessageBox or QFileDialog themselves: they call the functions below,
// which normalise the texts (error and warning: first line, at most 160 characters, before
// the first colon; information: first line) and hand the box to a replaceable presenter.
// Tests install a recording presenter and a scripted file chooser so nothing ever blocks.
#pragma once

#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace ui {

enum class BoxKind { Error, Information, Warning, Question };

struct BoxTexts {
    QString title;
    QString message;
};

// The information rule: first line, trimmed, at most 160 characters (157 plus "..."),
// or fallback when nothing is left.
QString plain_box_text(const QString& message, const QString& fallback);
// The error rule: the plain rule with the fallback "Something went wrong. Please try again.",
// then the text before the first colon, trimmed, unless that is empty.
QString error_box_text(const QString& message);
// The title and message a box of this kind actually shows. Questions pass unchanged.
BoxTexts rewrite_box(BoxKind kind, const QString& title, const QString& message);

// Shows boxes to the user. The default one uses QMessageBox.
class MessagePresenter {
public:
    virtual ~MessagePresenter();
    // title and message are already rewritten; kind is never Question here.
    virtual void show_box(BoxKind kind, const QString& title, const QString& message, QWidget* parent) = 0;
    // True for "Yes".
    virtual bool ask(const QString& title, const QString& message, QWidget* parent) = 0;
    // The phone prompt (prompt_phone_number): the number as typed, or nullopt when cancelled.
    virtual std::optional<QString> ask_phone(const QString& default_country_code, QWidget* parent) = 0;
};

// Replaces the process's presenter (nullptr restores the default); returns the previous one.
std::unique_ptr<MessagePresenter> set_message_presenter(std::unique_ptr<MessagePresenter> presenter);

void show_error(const QString& title, const QString& message, QWidget* parent = nullptr);
void show_info(const QString& title, const QString& message, QWidget* parent = nullptr);
void show_warning(const QString& title, const QString& message, QWidget* parent = nullptr);
// Yes/no question, shown in full. True when the user answered yes.
bool ask_yes_no(const QString& title, const QString& message, QWidget* parent = nullptr);
// The phone prompt through the presenter: the trimmed number when one was typed and sent,
// otherwise nullopt. Pages call it as prompt_phone_number (page_pieces.h).
std::optional<QString> ask_phone_number(const QString& default_country_code, QWidget* parent = nullptr);

// Presenter for tests: records every box and answers questions from a queue
// (default_answer once the queue is empty). A phone prompt is recorded as a question titled
// "Enter Phone Number" and answered from phone_answers (nullopt, a cancel, once it is empty).
class RecordingPresenter : public MessagePresenter {
public:
    struct Box {
        BoxKind kind;
        QString title;
        QString message;
    };
    void show_box(BoxKind kind, const QString& title, const QString& message, QWidget* parent) override;
    bool ask(const QString& title, const QString& message, QWidget* parent) override;
    std::optional<QString> ask_phone(const QString& default_country_code, QWidget* parent) override;

    std::vector<Box> boxes;  // every box and question, in order
    std::deque<bool> answers;
    std::deque<std::optional<QString>> phone_answers;
    bool default_answer = false;
};

// Installs a RecordingPresenter for the guard's life and restores the previous presenter after.
class RecordMessages {
public:
    RecordMessages();
    ~RecordMessages();
    RecordMessages(const RecordMessages&) = delete;
    RecordMessages& operator=(const RecordMessages&) = delete;
    RecordingPresenter& operator*() { return *rec_; }
    RecordingPresenter* operator->() { return rec_; }

private:
    RecordingPresenter* rec_;
    std::unique_ptr<MessagePresenter> previous_;
};

// File and folder choosers. Each returns the chosen path, or empty text when cancelled.
// filter uses Qt's form, such as "Images (*.png *.jpg);;All files (*)".
class FileChooser {
public:
    virtual ~FileChooser();
    virtual QString open_file(QWidget* parent, const QString& title, const QString& dir, const QString& filter) = 0;
    // suggested is a folder or a proposed file path.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& suggested,
                              const QString& filter) = 0;
    virtual QString choose_folder(QWidget* parent, const QString& title, const QString& dir) = 0;
};

// Replaces the process's file chooser (nullptr restores the default QFileDialog one).
std::unique_ptr<FileChooser> set_file_chooser(std::unique_ptr<FileChooser> chooser);

QString choose_open_file(QWidget* parent, const QString& title, const QString& dir = {}, const QString& filter = {});
QString choose_save_file(QWidget* parent, const QString& title, const QString& suggested = {},
                         const QString& filter = {});
QString choose_folder(QWidget* parent, const QString& title, const QString& dir = {});

// Chooser for tests: answers every request from one queue of paths (empty text = cancel;
// an empty queue also cancels) and records what was asked.
class ScriptedFileChooser : public FileChooser {
public:
    enum class Kind { Open, Save, Folder };
    struct Request {
        Kind kind;
        QString title;
        QString dir;  // dir or suggested path
        QString filter;
    };
    QString open_file(QWidget* parent, const QString& title, const QString& dir, const QString& filter) override;
    QString save_file(QWidget* parent, const QString& title, const QString& suggested,
                      const QString& filter) override;
    QString choose_folder(QWidget* parent, const QString& title, const QString& dir) override;

    std::deque<QString> answers;
    std::vector<Request> requests;

private:
    QString next();
};

// Installs a ScriptedFileChooser for the guard's life.
class ScriptFileChooser {
public:
    ScriptFileChooser();
    ~ScriptFileChooser();
    ScriptFileChooser(const ScriptFileChooser&) = delete;
    ScriptFileChooser& operator=(const ScriptFileChooser&) = delete;
    ScriptedFileChooser& operator*() { return *chooser_; }
    ScriptedFileChooser* operator->() { return chooser_; }

private:
    ScriptedFileChooser* chooser_;
    std::unique_ptr<FileChooser> previous_;
};

}  // namespace ui
