// A date typed whole as YYYY-MM-DD, or picked from a calendar opened by the field's button.
// Unlike a sectioned date editor, what is typed (over a selection or not) is what the field
// holds, and the field may be empty: a date nobody entered reads as none.
#pragma once

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

namespace ui {

class DateField : public QLineEdit {
    Q_OBJECT
public:
    explicit DateField(QWidget* parent = nullptr, const QDate& date = {});

    // The date the text names; invalid when the field is empty or holds no real YYYY-MM-DD date.
    QDate date() const;
    bool is_empty() const { return text().trimmed().isEmpty(); }
    // Shows the date as YYYY-MM-DD; an invalid date empties the field.
    void setDate(const QDate& date);
    // Opens the calendar below the field (its button does the same).
    void open_calendar();
    QCalendarWidget* calendar() const { return calendar_; }

signals:
    // The text became a real date different from the last one it named (typed, picked or set).
    void dateChanged(const QDate& date);

private:
    QDate last_;
    QWidget* popup_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
};

}  // namespace ui
