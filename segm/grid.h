#pragma once
// Grid<T>: a two-dimensional array in one contiguous block, row after row, so
// a whole grid fills or copies with one block operation. The block fills
// whole cache lines of its own: the grids of neighbouring segments, written
// by different threads, never share a line.

#include "imglib/image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace segm {

template <class T>
struct LineAllocator {
    using value_type = T;
    static constexpr std::size_t kLine = 64;

    LineAllocator() = default;
    template <class U>
    LineAllocator(const LineAllocator<U>&) noexcept // NOLINT: rebinding
    {
    }
    // Grids of a frame's size (the label image) are written whole right
    // after they are made, and a fresh page costs a fault each: they take
    // the image blocks' allocation, on 2 MB boundaries with huge pages
    // offered (img::detail::allocate_block, on Linux).
#if defined(__linux__)
    static constexpr std::size_t kLarge = std::size_t(4) << 20;
#else
    static constexpr std::size_t kLarge = SIZE_MAX;
#endif
    T* allocate(std::size_t n)
    {
        if (n > (SIZE_MAX - kLine) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = (n * sizeof(T) + kLine - 1) / kLine * kLine;
        if (bytes >= kLarge)
            return reinterpret_cast<T*>(img::detail::allocate_block(bytes));
        return static_cast<T*>(::operator new(bytes, std::align_val_t(kLine)));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if ((n * sizeof(T) + kLine - 1) / kLine * kLine >= kLarge)
            img::detail::free_block(reinterpret_cast<unsigned char*>(p));
        else
            ::operator delete(p, std::align_val_t(kLine));
    }
    friend bool operator==(const LineAllocator&, const LineAllocator&) { return true; }
};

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
        Storage fresh(std::size_t(columns) * rows, fill);
        values_.swap(fresh);
        columns_ = columns;
        rows_ = rows;
    }
    // Frees the storage.
    void Clear()
    {
        Storage().swap(values_);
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
    using Storage = std::vector<T, LineAllocator<T>>;
    Storage values_;
    std::uint32_t columns_ = 0;
    std::uint32_t rows_ = 0;
};

using IntGrid = Grid<std::int32_t>;
using DoubleGrid = Grid<double>;

} // namespace segm
