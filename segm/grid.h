#pragma once
// Grid<T>: a two-dimensional array in one contiguous block, row after row, so
// a whole grid fills or copies with one block operation. The block fills
// whole cache lines of its own: the grids of neighbouring segments, written
// by different threads, never share a line.
//
// A grid keeps its storage when it shrinks, so a profile that goes from the
// first, wide search window to the narrow one and back allocates nothing. A
// grid may also live in a slot of a GridBlock, which holds the cells of many
// grids in one allocation: the first build of thousands of profiles then
// costs one allocation (on huge pages) instead of thousands of small ones.

#include "imglib/image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace segm {

// Storage on cache lines of its own. Elements made without a value are left
// uninitialised (for storage whose every element is written before it is
// read).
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
    // The bytes n elements take: whole lines.
    static std::size_t bytes_for(std::size_t n)
    {
        if (n > (SIZE_MAX - kLine) / sizeof(T))
            throw std::bad_array_new_length();
        return (n * sizeof(T) + kLine - 1) / kLine * kLine;
    }
    T* allocate(std::size_t n)
    {
        const std::size_t bytes = bytes_for(n);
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
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    friend bool operator==(const LineAllocator&, const LineAllocator&) { return true; }
};

// A vector on lines of its own whose growth leaves the new elements
// uninitialised.
template <class T>
using LineVector = std::vector<T, LineAllocator<T>>;

// The cells of `slots` grids of up to slot_cells cells of one type each, in
// one allocation (uninitialised), every slot starting a line of its own.
//
// A large block (the profiles of a whole mask) is not given back when it is
// freed but kept, the largest one only, for the next block that fits in it:
// the next reference's first build then finds its pages faulted in and
// zeroed already, which on a fresh allocation costs more than the build's
// arithmetic.
class GridBlock {
public:
    template <class T>
    static std::shared_ptr<GridBlock> Make(std::size_t slots, std::size_t slot_cells)
    {
        static_assert(alignof(T) <= LineAllocator<T>::kLine);
        const std::size_t slot_bytes = LineAllocator<T>::bytes_for(slot_cells);
        if (slots != 0 && slot_bytes > SIZE_MAX / slots)
            throw std::bad_array_new_length();
        return std::shared_ptr<GridBlock>(new GridBlock(slots, slot_bytes, slot_cells));
    }
    ~GridBlock() { give_back(bytes_, size_); }
    GridBlock(const GridBlock&) = delete;
    GridBlock& operator=(const GridBlock&) = delete;

    std::size_t slots() const { return slots_; }
    std::size_t slot_cells() const { return slot_cells_; }
    void* slot(std::size_t i) const { return bytes_ + i * slot_bytes_; }
    // The whole block: bytes() of them from slot 0.
    std::size_t bytes() const { return slots_ * slot_bytes_; }
    // Whether the block came from one kept (its pages faulted in already).
    bool reused() const { return reused_; }

private:
    static constexpr std::size_t kKept = LineAllocator<unsigned char>::kLarge;

    GridBlock(std::size_t slots, std::size_t slot_bytes, std::size_t slot_cells)
        : slots_(slots), slot_bytes_(slot_bytes), slot_cells_(slot_cells)
    {
        size_ = std::max<std::size_t>(1, bytes());
        if (size_ >= kKept) {
            Kept& k = kept();
            const std::lock_guard<std::mutex> lock(k.mutex);
            if (k.bytes && k.size >= size_) {
                bytes_ = std::exchange(k.bytes, nullptr);
                size_ = std::exchange(k.size, 0);
                reused_ = true;
                return;
            }
        }
        bytes_ = LineAllocator<unsigned char>().allocate(size_);
    }
    static void give_back(unsigned char* bytes, std::size_t size) noexcept
    {
        if (size >= kKept) {
            Kept& k = kept();
            const std::lock_guard<std::mutex> lock(k.mutex);
            if (k.size < size)
                std::swap(k.bytes, bytes), std::swap(k.size, size);
        }
        if (bytes)
            LineAllocator<unsigned char>().deallocate(bytes, size);
    }
    // The block kept, for the life of the program.
    struct Kept {
        std::mutex mutex;
        unsigned char* bytes = nullptr;
        std::size_t size = 0;
    };
    static Kept& kept()
    {
        static Kept* k = new Kept; // never destroyed: blocks may be freed during exit
        return *k;
    }

    unsigned char* bytes_ = nullptr;
    std::size_t size_ = 0; // of the allocation, at least bytes()
    std::size_t slots_, slot_bytes_, slot_cells_;
    bool reused_ = false;
};

template <class T>
class Grid {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    Grid() = default;
    Grid(std::uint32_t columns, std::uint32_t rows, T fill) { Resize(columns, rows, fill); }
    // A copy has storage of its own.
    Grid(const Grid& o) { *this = o; }
    Grid(Grid&& o) noexcept { swap(o); }
    Grid& operator=(const Grid& o)
    {
        if (this != &o) {
            Reshape(o.columns_, o.rows_);
            if (o.count() != 0)
                std::memcpy(data_, o.data_, std::size_t(o.count()) * sizeof(T));
        }
        return *this;
    }
    Grid& operator=(Grid&& o) noexcept
    {
        Grid(std::move(o)).swap(*this);
        return *this;
    }
    ~Grid() { Release(); }

    // Every cell becomes fill.
    void Resize(std::uint32_t columns, std::uint32_t rows, T fill)
    {
        Reshape(columns, rows);
        std::fill(data_, data_ + count(), fill);
    }
    // The new size, the cells' values unspecified (for a grid whose every
    // cell is written next): the storage is kept when it holds them.
    void Reshape(std::uint32_t columns, std::uint32_t rows)
    {
        const std::size_t n = std::size_t(columns) * rows;
        if (n > capacity_) {
            T* fresh = LineAllocator<T>().allocate(n);
            Release();
            data_ = fresh;
            capacity_ = n;
        }
        columns_ = columns;
        rows_ = rows;
    }
    // The same in slot i of block, whose slots must hold the cells, in
    // place of the grid's storage.
    void Reshape(std::uint32_t columns, std::uint32_t rows, const std::shared_ptr<GridBlock>& block, std::size_t i)
    {
        const std::size_t n = std::size_t(columns) * rows;
        if (!block || i >= block->slots() || n > block->slot_cells())
            return Reshape(columns, rows);
        Release();
        block_ = block;
        data_ = static_cast<T*>(block->slot(i));
        capacity_ = block->slot_cells();
        columns_ = columns;
        rows_ = rows;
    }
    // Frees the storage.
    void Clear()
    {
        Release();
        columns_ = rows_ = 0;
    }
    void Fill(T fill) { std::fill(data_, data_ + count(), fill); }

    std::uint32_t columns() const { return columns_; }
    std::uint32_t rows() const { return rows_; }
    std::uint32_t count() const { return columns_ * rows_; }
    bool empty() const { return count() == 0; }
    // The cells the storage holds without being made anew.
    std::size_t capacity() const { return capacity_; }

    T* operator[](std::uint32_t row) { return data_ + std::size_t(row) * columns_; }
    const T* operator[](std::uint32_t row) const { return data_ + std::size_t(row) * columns_; }
    T* data() { return data_; }
    const T* data() const { return data_; }

    friend bool operator==(const Grid& a, const Grid& b)
    {
        return a.columns_ == b.columns_ && a.rows_ == b.rows_ && std::equal(a.data_, a.data_ + a.count(), b.data_);
    }

private:
    void swap(Grid& o) noexcept
    {
        std::swap(data_, o.data_);
        std::swap(capacity_, o.capacity_);
        std::swap(columns_, o.columns_);
        std::swap(rows_, o.rows_);
        block_.swap(o.block_);
    }
    void Release() noexcept
    {
        if (block_)
            block_.reset();
        else if (data_)
            LineAllocator<T>().deallocate(data_, capacity_);
        data_ = nullptr;
        capacity_ = 0;
    }

    T* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::uint32_t columns_ = 0;
    std::uint32_t rows_ = 0;
    std::shared_ptr<GridBlock> block_; // holds data_ when it lies in a block
};

using IntGrid = Grid<std::int32_t>;
using DoubleGrid = Grid<double>;

} // namespace segm
