// The invoice form's save: the customer party, the header, the lines, the batch checks and
// the stock draws of one sales invoice as one store operation.
//
// The customer party is found or created first, on its own connection (it stays even when
// the invoice is then refused). Everything after that runs in one transaction: the header
// (inserted, or updated with the old lines deleted), the free-quantity check of every batch
// the lines name, the lines, the total, and - when the invoice becomes PAID - the draws from
// the batches. A shortage or a failed draw rolls all of it back, so an invoice is never left
// with only part of its stock drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"

namespace db {

struct InvoiceSaveLine {
    std::int64_t product_id = 0;
    double quantity = 0;
    double rate = 0;
    double discount_percent = 0;           // clamped to 0..100 when stored
    std::optional<std::int64_t> batch_id;  // none for services
    double gst_rate = 0;                   // percent, for the stored total
};

struct InvoiceSaveRequest {
    std::optional<std::int64_t> invoice_id;  // none: a new invoice
    std::int64_t business_id = 0;
    std::string customer_name;     // trimmed, not empty
    std::string mobile;            // trimmed; for a new party
    std::string email;             // trimmed; for a new party
    std::string party_address;     // trimmed; for a new party
    std::string gstin;             // normalised and checked; for a new party (its state comes from it)
    std::string customer_address;  // as typed; stored on the invoice
    std::string invoice_date;
    std::string status;        // DRAFT, PAID or CANCELLED
    std::string payment_mode;  // "Cash" or "Online"
    std::optional<std::int64_t> bank_account_id;  // stored only for "Online"
    bool gst_applicable = false;
    // A state code; none or empty: the customer party's state, else the business's.
    std::optional<std::string> place_of_supply;
    std::vector<InvoiceSaveLine> lines;  // in table order
};

enum class InvoiceSaveOutcome {
    Saved,
    MissingBankAccount,  // "Online" without a bank account; nothing written
    NotFound,            // the invoice being edited does not exist; nothing written
    HeaderNotCreated,    // the new header got no id; rolled back
    OutOfStock,          // a batch has less free than the lines need; rolled back
    AllocationFailed,    // a draw was refused; rolled back
};

struct InvoiceSaveResult {
    InvoiceSaveOutcome outcome = InvoiceSaveOutcome::Saved;
    std::int64_t invoice_id = 0;           // the saved invoice (Saved only)
    std::string invoice_number;            // its number (Saved only; the id as text for an older invoice)
    std::optional<std::string> place_of_supply;  // as stored (Saved only)
    std::optional<std::int64_t> batch_id;  // the batch that fell short
    double available = 0;                  // its free quantity (OutOfStock)
};

// Saves the invoice as described above. A new invoice gets the next number of its business's
// series (db/invoices.h) in the same transaction; an edited one keeps its number, and one saved
// before numbers were given keeps showing its id. Stock: DRAFT lines reserve (checked, not drawn);
// an invoice becoming PAID is checked and drawn once; a PAID invoice saved again is neither
// checked nor drawn (its stock left the batches when it became PAID); CANCELLED takes no
// part. Free quantities leave out the edited invoice's own reservations. Store errors throw
// db::Error after the transaction has been rolled back.
InvoiceSaveResult save_invoice(const InvoiceSaveRequest& request);

// One batch (a batch row followed by its product id), whatever its quantity or expiry; none
// when there is no such batch.
namespace batch_record_col {
inline constexpr std::size_t ID = 0, BATCH_NO = 1, EXPIRY_DATE = 2, REMAINING_QTY = 3, SELL_PRICE = 4, PRICE = 5,
                             PRODUCT_ID = 6, COUNT = 7;
}
std::optional<Row> fetch_batch(std::int64_t batch_id);

}  // namespace db
