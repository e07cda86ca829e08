// The GST returns' records of one business and period, read from the store: the GSTR-1
// input (invoices with their lines, sales returns as credit notes, deleted drafts' numbers)
// and the purchases and purchase returns of GSTR-3B table 4.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/gstr1.h"
#include "utils/gstr3b.h"

namespace utils::gstr {

struct ReturnData {
    std::string business_name;
    Input sales;
    std::vector<InwardDocument> purchases;
    std::vector<InwardDocument> purchase_returns;
};

// Sales returns have no series of their own: a credit note is numbered "CN-" and the
// return's id.
std::string credit_note_number(std::int64_t return_id);

// Throws db::Error when the store cannot be read, or for a business that does not exist.
ReturnData load_return_data(std::int64_t business_id, const Period& period);

}  // namespace utils::gstr
