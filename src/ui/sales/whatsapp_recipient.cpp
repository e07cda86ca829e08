// The steps before a WhatsApp send: configuration, phone, prompt and the empty-number refusal.
#include "ui/sales/whatsapp_recipient.h"

#include <exception>

#include "ui/common/kit.h"
#include "utils/documents/whatsapp.h"

namespace ui {

// Finds the phone number an invoice is sent to, or the reason there is none. The search goes from
// configuration to stored phone, prompt and normalising, and returns at the first step that fails.
// It reaches the user only through the dialogs object it is given, one version of which opens real
// boxes over a parent widget.
WhatsappDialogs::~WhatsappDialogs() = default;

void ShownWhatsappDialogs::error(const QString& title, const QString& text) { show_error(title, text, parent_); }

std::optional<QString> ShownWhatsappDialogs::ask_phone(const QString& default_country_code) {
    return prompt_phone_number(parent_, default_country_code);
}

WhatsappRecipient find_whatsapp_recipient(std::int64_t invoice_id, WhatsappDialogs& dialogs) {
    namespace wa = utils::whatsapp;
    const auto [config, config_error] = wa::get_whatsapp_config();
    if (!config) {
        dialogs.error(QStringLiteral("WhatsApp Not Configured"), q(config_error));
        return {{}, q(config_error)};
    }
    const std::string cc = config->default_country_code;
    std::string phone;
    try {
        phone = wa::get_customer_phone_for_invoice(invoice_id, cc);
    } catch (const std::exception& e) {
        dialogs.error(QStringLiteral("WhatsApp Failed"), QString::fromUtf8(e.what()));
        return {{}, QString::fromUtf8(e.what())};
    }
    if (phone.empty()) {
        const std::optional<QString> typed = dialogs.ask_phone(q(cc));
        // A cancel is the user's own choice, so no error box follows; this is the one return that
        // sets cancelled.
        if (!typed) return {{}, WHATSAPP_CANCELLED, true};
        phone = wa::normalize_phone(s(*typed), cc);
    }
    // Catches typed text that normalises to nothing; a stored number that is not empty passes both
    // tests unchanged.
    if (phone.empty()) {
        dialogs.error(QStringLiteral("Missing Phone"), QStringLiteral("Valid customer phone number is required."));
        return {{}, WHATSAPP_MISSING_PHONE};
    }
    return {phone, QString()};
}

}  // namespace ui
