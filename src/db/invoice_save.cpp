// The invoice form's save as one transaction, composed of the invoice and stock writers.
#include "db/invoice_save.h"

#include "db/invoice_math.h"
#include "db/invoices.h"
#include "db/masters.h"
#include "db/stock.h"

namespace db {

namespace {

// Checks a sales invoice and writes it through the invoice and stock writers on one connection.
// Control runs from the refusals that need no write, through the party, to a transaction in which
// the header, number, stock check, lines, total and draws follow each other. A return before the
// commit leaves the transaction to be rolled back, so the checks may come after the first writes.
InvoiceSaveResult refused(InvoiceSaveOutcome outcome, std::optional<std::int64_t> batch = std::nullopt,
                          double available = 0) {
    InvoiceSaveResult r;
    r.outcome = outcome;
    r.batch_id = batch;
    r.available = available;
    return r;
}

}  // namespace

InvoiceSaveResult save_invoice(const InvoiceSaveRequest& rq) {
    const bool online = rq.payment_mode == "Online";
    if (online && !rq.bank_account_id) return refused(InvoiceSaveOutcome::MissingBankAccount);
    // A bank account sent with a mode other than "Online" is dropped, so the header stores null
    // for it.
    const std::optional<std::int64_t> bank = online ? rq.bank_account_id : std::nullopt;
    const int gst_flag = rq.gst_applicable ? 1 : 0;

    auto c = get_connection();
    // An edit of an invoice that is not there would write lines (and draw stock) for no header.
    if (rq.invoice_id && !fetch_invoice_status(c, *rq.invoice_id)) return refused(InvoiceSaveOutcome::NotFound);

    // Committed on its own: the party stays even when the invoice below is refused.
    const auto party_id =
        get_or_create_party("CUSTOMER", rq.customer_name, rq.mobile, rq.email, rq.party_address, rq.gstin);

    Transaction tx(c);

    std::optional<std::string> place_of_supply;
    if (rq.place_of_supply && !trim_name(*rq.place_of_supply).empty()) place_of_supply = trim_name(*rq.place_of_supply);
    // NULLIF turns a blank state code into null, so a party without a state falls through to the
    // business's code.
    if (!place_of_supply && party_id)
        place_of_supply = c.scalar("SELECT NULLIF(TRIM(state_code), '') FROM parties WHERE id = ?", {*party_id})
                              .opt_text();
    if (!place_of_supply)
        place_of_supply = c.scalar("SELECT NULLIF(TRIM(state_code), '') FROM businesses WHERE id = ?",
                                   {rq.business_id})
                              .opt_text();

    std::optional<std::string> previous_status;
    std::int64_t invoice_id = 0;
    if (rq.invoice_id) {
        invoice_id = *rq.invoice_id;
        // Read before the header update overwrites it: the old status decides below whether the
        // stock was already drawn.
        previous_status = fetch_invoice_status(c, invoice_id);
        if (!previous_status) return refused(InvoiceSaveOutcome::NotFound);
        update_invoice_header(c, invoice_id, rq.business_id, rq.customer_name, rq.customer_address, rq.invoice_date,
                              rq.status, rq.payment_mode, bank, party_id, gst_flag, place_of_supply);
        // All lines are inserted afresh below, so without this an edit would leave the old set
        // beside the new one.
        delete_invoice_items(c, invoice_id);
    } else {
        invoice_id = create_invoice_header(c, rq.business_id, rq.customer_name, rq.customer_address, rq.invoice_date,
                                           rq.status, rq.payment_mode, bank, party_id, gst_flag, place_of_supply);
        if (invoice_id <= 0) return refused(InvoiceSaveOutcome::HeaderNotCreated);
    }
    // This has to follow the header insert, because assign_invoice_number reads the business and
    // the date from the stored row.
    const std::string number =
        rq.invoice_id ? c.scalar("SELECT COALESCE(invoice_number, CAST(id AS TEXT)) FROM invoices WHERE id = ?",
                                 {invoice_id})
                            .to_text()
                      : assign_invoice_number(c, invoice_id);

    std::vector<BatchDemand> demand;
    demand.reserve(rq.lines.size());
    for (const auto& l : rq.lines) demand.push_back({l.batch_id, l.quantity});
    // Summed per batch, so lines of 6 and 5 from a batch with 10 free count as 11 and are refused,
    // though each would fit alone.
    const auto required = required_per_batch(demand);

    const bool was_paid = previous_status && *previous_status == INVOICE_PAID;
    const bool draws = rq.status == INVOICE_PAID && !was_paid;
    const bool reserves = rq.status == INVOICE_DRAFT;
    if (draws || reserves) {
        std::vector<std::int64_t> batches;
        batches.reserve(required.size());
        for (const auto& entry : required) batches.push_back(entry.first);
        const auto free = fetch_batches_available(c, batches, rq.invoice_id);
        // The map runs in batch-id order, so of several short batches the one with the lowest id
        // is reported.
        for (const auto& [batch, qty] : required) {
            const double batch_free = free.at(batch);
            if (qty > batch_free) return refused(InvoiceSaveOutcome::OutOfStock, batch, batch_free);
        }
    }

    std::vector<TotalsInput> totals;
    totals.reserve(rq.lines.size());
    for (const auto& l : rq.lines) {
        // The same clamped percent goes into the stored line and the total. add_invoice_item takes
        // its percent as given, so 120 would otherwise store a negative amount.
        const double disc = clamp_discount(l.discount_percent);
        add_invoice_item(c, invoice_id, l.product_id, l.quantity, l.rate, disc, l.batch_id);
        totals.push_back({l.quantity, l.rate, compute_line(l.quantity, l.rate, disc).amount, l.gst_rate});
    }
    // A new header starts with total 0 and an updated one still has its old total, so this call
    // brings either in line with the lines.
    set_invoice_total(c, invoice_id, compute_totals(totals, rq.gst_applicable).total);

    // All batches at once, each product's stock total rewritten once.
    if (draws) {
        // A returned batch id names the batch that could not be drawn; leaving before the commit
        // undoes the header, number and lines too.
        if (const auto short_batch = allocate_stock_from_batches(c, required))
            return refused(InvoiceSaveOutcome::AllocationFailed, short_batch);
    }
    tx.commit();

    InvoiceSaveResult ok;
    ok.invoice_id = invoice_id;
    ok.invoice_number = number;
    ok.place_of_supply = place_of_supply;
    return ok;
}

std::optional<Row> fetch_batch(std::int64_t batch_id) {
    auto c = get_connection();
    return c.query_one(
        "SELECT id, batch_no, expiry_date, remaining_qty, sell_price, price, product_service_id "
        "FROM purchase_items WHERE id = ?",
        {batch_id});
}

}  // namespace db
