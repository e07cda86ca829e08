// A set of row ids for whole-table passes: ids up to DENSE_LIMIT are bits in a vector (ids
// handed out by SQLite count up from 1, so this is nearly always all of them), any other
// id goes into a hash set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace db {

class IdSet {
public:
    static constexpr std::int64_t DENSE_LIMIT = std::int64_t{1} << 24;

    void insert(std::int64_t id) {
        if (id >= 0 && id < DENSE_LIMIT) {
            const auto word = static_cast<std::size_t>(id >> 6);
            if (word >= bits_.size()) bits_.resize(word + 1 + bits_.size() / 2, 0);
            bits_[word] |= std::uint64_t{1} << (id & 63);
        } else {
            other_.insert(id);
        }
    }
    bool contains(std::int64_t id) const {
        if (id >= 0 && id < DENSE_LIMIT) {
            const auto word = static_cast<std::size_t>(id >> 6);
            return word < bits_.size() && (bits_[word] >> (id & 63) & 1) != 0;
        }
        return other_.count(id) != 0;
    }

private:
    std::vector<std::uint64_t> bits_;
    std::unordered_set<std::int64_t> other_;
};

}  // namespace db
