// The quick "New Party" window that document forms open from their "+ New" button.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>

class QComboBox;
class QLineEdit;

namespace ui {

// A modal window titled "New Party" (420 x 420) headed "New <party type>", with Name *,
// Phone, Email, Address, GSTIN and Credit Limit. "Save" finds or creates the party of that
// type (an existing party of the same name is reused unchanged) and closes; the values the
// user typed stay readable afterwards.
class NewPartyDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewPartyDialog(QWidget* parent, const QString& party_type = QStringLiteral("CUSTOMER"));

    // Trimmed values as typed.
    QString name() const;
    QString phone() const;
    QString email() const;
    QString address() const;
    QString gstin() const;  // normalised (capitals)
    QString state_code() const;  // the GSTIN's state, else the one chosen; empty for none
    std::optional<std::int64_t> party_id() const { return party_id_; }

private:
    void save();

    QString party_type_;
    QLineEdit* name_;
    QLineEdit* phone_;
    QLineEdit* email_;
    QLineEdit* address_;
    QLineEdit* gstin_;
    QComboBox* state_;
    QLineEdit* credit_;
    std::optional<std::int64_t> party_id_;
};

}  // namespace ui
