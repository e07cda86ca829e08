// The steps before an invoice goes out by WhatsApp, as the invoice view and the invoice list
// take them: the gateway's configuration, the customer's phone, the phone prompt when there is
// none, and the refusal of an empty number. The dialogs go through a WhatsappDialogs, so a
// bulk send's worker can hand them to the event loop.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

class QWidget;

namespace ui {

class WhatsappDialogs {
public:
    virtual ~WhatsappDialogs();
    virtual void error(const QString& title, const QString& text) = 0;
    // The phone prompt: the number as typed, or nullopt when cancelled.
    virtual std::optional<QString> ask_phone(const QString& default_country_code) = 0;
};

// The dialogs shown at once on the GUI thread, over parent.
class ShownWhatsappDialogs : public WhatsappDialogs {
public:
    explicit ShownWhatsappDialogs(QWidget* parent) : parent_(parent) {}
    void error(const QString& title, const QString& text) override;
    std::optional<QString> ask_phone(const QString& default_country_code) override;

private:
    QWidget* parent_;
};

// Where to send an invoice, or why not.
struct WhatsappRecipient {
    std::string phone;  // normalised; empty when nothing is to be sent
    // Without a phone, what a bulk send records for the invoice: the configuration's or the
    // store's error text, CANCELLED or MISSING_PHONE.
    QString outcome;
    bool cancelled = false;  // the prompt was cancelled (no box was shown)
};

inline const QString WHATSAPP_CANCELLED = QStringLiteral("Cancelled");
inline const QString WHATSAPP_MISSING_PHONE = QStringLiteral("Missing phone");

// Reads the configuration ("WhatsApp Not Configured" with its error), the customer's phone
// with the default country code (a store error: "WhatsApp Failed"), asks for one when there is
// none (a cancel ends silently), normalises a typed number and refuses an empty one ("Missing
// Phone" / "Valid customer phone number is required."). Any thread may call it; the dialogs
// are the caller's.
WhatsappRecipient find_whatsapp_recipient(std::int64_t invoice_id, WhatsappDialogs& dialogs);

}  // namespace ui
