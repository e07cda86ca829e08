// The quick "New Party" window of the document forms.
#include "ui/masters/new_party_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/masters.h"
#include "ui/common/kit.h"
#include "utils/gst_rules.h"

namespace ui {

// Collects the details of one party in a modal window and finds or creates it in the store. The
// constructor builds the form and connects the buttons; Cancel rejects without storing anything,
// while save() checks the input, stores the party and accepts. Both save() and the caller read the
// fields through the same accessors, so they see the same tidied values. party_id_ stays empty
// until a save has gone through, which makes it the sign that a party was obtained.
NewPartyDialog::NewPartyDialog(QWidget* parent, const QString& party_type)
    : QDialog(parent), party_type_(party_type) {
    setObjectName(QStringLiteral("new_party_dialog"));
    setWindowTitle(QStringLiteral("New Party"));
    setModal(true);
    resize(420, 420);

    QFrame* card = popup_card(this);
    // The cast is unchecked and relies on the popup card having a vertical layout.
    auto* col = static_cast<QVBoxLayout*>(card->layout());
    auto* heading = new QLabel(QStringLiteral("New ") + party_type_, card);
    set_style_class(heading, QStringLiteral("Veltara.Title"));
    col->addWidget(heading);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 12, 0, 12);
    form->setVerticalSpacing(10);
    // Adds one labelled row and returns its edit for the member. Rows appear in the order of the
    // calls, so the state box is inserted between two of them.
    auto field = [&](const QString& label, const char* object_name) {
        auto* e = new QLineEdit(card);
        e->setObjectName(QString::fromLatin1(object_name));
        form->addRow(label, e);
        return e;
    };
    name_ = field(QStringLiteral("Name *"), "party_name");
    phone_ = field(QStringLiteral("Phone"), "party_phone");
    email_ = field(QStringLiteral("Email"), "party_email");
    address_ = field(QStringLiteral("Address"), "party_address");
    gstin_ = field(QStringLiteral("GSTIN"), "party_gstin");
    state_ = state_box(card, "party_state");
    form->addRow(QStringLiteral("State"), state_);
    tie_state_to_gstin(gstin_, state_);
    credit_ = field(QStringLiteral("Credit Limit"), "party_credit_limit");
    credit_->setText(QStringLiteral("0"));
    col->addLayout(form);
    col->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("Save"), card);
    save->setObjectName(QStringLiteral("party_save"));
    // Enter in a field presses Save.
    save->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), card);
    cancel->setObjectName(QStringLiteral("party_cancel"));
    set_style_class(cancel, QStringLiteral("secondary"));
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    col->addLayout(buttons);

    connect(save, &QPushButton::clicked, this, &NewPartyDialog::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The accessors read the widgets at each call, so they work after the window closes for as long as
// the dialog object exists. When an existing party was reused, its stored details may differ from
// what they return.
QString NewPartyDialog::name() const { return name_->text().trimmed(); }
QString NewPartyDialog::phone() const { return phone_->text().trimmed(); }
QString NewPartyDialog::email() const { return email_->text().trimmed(); }
QString NewPartyDialog::address() const { return address_->text().trimmed(); }
QString NewPartyDialog::gstin() const { return q(utils::normalize_gstin(s(gstin_->text()))); }
QString NewPartyDialog::state_code() const { return state_code_of(state_); }

// Each failed check returns before accept(), so the window stays open with the input intact and
// nothing is stored.
void NewPartyDialog::save() {
    if (name().isEmpty()) {
        show_error(QStringLiteral("Validation Error"), QStringLiteral("Name is required."), this);
        return;
    }
    if (const QString problem = gstin_problem(gstin()); !problem.isEmpty()) {
        show_error(QStringLiteral("Validation Error"), problem, this);
        return;
    }
    // A credit limit that is not a number counts as 0.
    const NumberCheck credit = parse_number(credit_->text(), QStringLiteral("Credit Limit"), 0.0);
    // Only a readable number can be refused here: "-5" stops the save, while "abc" passes and is
    // stored as 0.
    if (credit.ok && credit.value < 0) {
        show_error(QStringLiteral("Validation Error"), QStringLiteral("Credit Limit must not be negative."), this);
        return;
    }
    // An existing party of that name (any case) is used as it is; the user is told so.
    if (const auto existing = db::fetch_party_by_name(party_type_.toStdString(), name().toStdString()))
        show_info(QStringLiteral("Party Exists"),
                  QStringLiteral("%1 is already saved as a %2; its saved details are kept.")
                      .arg(q((*existing)[db::party_col::NAME]), party_type_.toLower()),
                  this);
    // The lookup above has to come first; after this call the name exists, and the notice would
    // appear for new parties too.
    party_id_ = db::get_or_create_party(party_type_.toStdString(), name().toStdString(), phone().toStdString(),
                                        email().toStdString(), address().toStdString(), gstin().toStdString(),
                                        credit.ok ? credit.value : 0.0, state_code().toStdString());
    // Comes last, so that party_id_ is set by the time the caller's exec() returns.
    accept();
}

}  // namespace ui
