// The businesses' names read once, for whole-table reads that show each row's business by
// name: a join looked the business up again for every row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "db/connection.h"

namespace db {

class BusinessNames {
public:
    explicit BusinessNames(Connection& c) {
        c.for_each_row("SELECT id, name FROM businesses", {},
                       [&](const RowReader& r) { names_.emplace(r.stored_int(0), r.value(1)); });
    }
    // The name of the business whose id the row's column holds; null when no business has
    // that id (an inner join on the id leaves such a row out).
    const Value* find(const RowReader& r, std::size_t column) const {
        const auto id = r.int_at(column);
        if (!id) return nullptr;
        const auto it = names_.find(*id);
        return it == names_.end() ? nullptr : &it->second;
    }

    // Adds to rows a row of r's columns [0, end) with the name in place of the business id its
    // column `column` holds, and room for count columns; null (and no row) when no business
    // has that id.
    Row* add_row(const RowReader& r, std::size_t column, std::size_t end, std::size_t count, Rows& rows) const {
        const Value* name = find(r, column);
        if (!name) return nullptr;
        Row& row = rows.emplace_back();
        row.reserve(count);
        r.append_to(row, 0, column);
        row.push_back(*name);
        r.append_to(row, column + 1, end - column - 1);
        return &row;
    }
    // Every business's id, lowest first.
    std::vector<std::int64_t> ids() const {
        std::vector<std::int64_t> out;
        out.reserve(names_.size());
        for (const auto& [id, name] : names_) out.push_back(id);
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::unordered_map<std::int64_t, Value> names_;
};

}  // namespace db
