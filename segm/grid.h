#pragma once
// Grid<T>: a two-dimensional array in one contiguous block, row after row, so
// a whole grid fills or copies with one block operation.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace segm {

template <class T>
class Grid {
public:
    Grid() = default;
    Grid(std::uint32_t columns, std::uint32_t rows, T fill) { Resize(columns, rows, fill); }

    // Same size: only refills. Otherwise the storage is made anew.
    void Resize(std::uint32_t columns, std::uint32_t rows, T fill)
    {
        if (columns == columns_ && rows == rows_) {
            std::fill(values_.begin(), values_.end(), fill);
            return;
        }
        std::vector<T> fresh(std::size_t(columns) * rows, fill);
        values_.swap(fresh);
        columns_ = columns;
        rows_ = rows;
    }
    // Frees the storage.
    void Clear()
    {
        std::vector<T>().swap(values_);
        columns_ = rows_ = 0;
    }
    void Fill(T fill) { std::fill(values_.begin(), values_.end(), fill); }

    std::uint32_t columns() const { return columns_; }
    std::uint32_t rows() const { return rows_; }
    std::uint32_t count() const { return columns_ * rows_; }
    bool empty() const { return values_.empty(); }

    T* operator[](std::uint32_t row) { return values_.data() + std::size_t(row) * columns_; }
    const T* operator[](std::uint32_t row) const { return values_.data() + std::size_t(row) * columns_; }
    T* data() { return values_.data(); }
    const T* data() const { return values_.data(); }

    friend bool operator==(const Grid&, const Grid&) = default;

private:
    std::vector<T> values_;
    std::uint32_t columns_ = 0;
    std::uint32_t rows_ = 0;
};

using IntGrid = Grid<std::int32_t>;
using DoubleGrid = Grid<double>;

} // namespace segm
