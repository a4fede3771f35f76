#pragma once
// File plumbing shared by the image writers and readers.

#include <cstdint>
#include <fstream>
#include <ios>
#include <istream>
#include <memory>
#include <string>

namespace img::detail {

// Output that replaces its target only when complete: the bytes go to a
// temporary file in the target's folder, which Commit flushes, syncs and
// renames over the target. Destroyed without Commit, it removes the temporary
// and the target is untouched.
class AtomicOutput {
public:
    explicit AtomicOutput(std::string target);
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;
    ~AtomicOutput();

    // Create the temporary; false when that is not possible.
    bool Open();
    std::filebuf* buffer() { return &buf_; }
    // Make the written bytes the target; false on failure (the temporary is
    // removed then).
    bool Commit();

private:
    std::string target_;
    std::string temp_;
    std::filebuf buf_;
    bool committed_ = false;
};

// Largest image file read: 2^28 pixels of four 16-bit samples with room for
// headers.
inline constexpr std::uint64_t max_image_file_bytes = std::uint64_t(4) << 30;

// A buffer reading the file, which must be a regular file of at most
// max_image_file_bytes: it is opened without blocking and checked on the
// open descriptor (platform/regular_file.h), so a FIFO or a device in place
// of an image cannot hold the reader. Null when the file cannot be opened or
// is not such a file.
std::unique_ptr<std::streambuf> open_input(const std::string& file);

// Bytes from the current position of a seekable stream to its end; the
// position is restored. Throws what the stream throws.
std::uint64_t remaining_bytes(std::istream& in);

// The stream failure of data that ends early: a std::ios_base::failure
// whose what() is exactly "file ends inside the <what>". It is a failure of
// the stream, not of the format, so no other handler is tried with the file.
class data_ended : public std::ios_base::failure {
public:
    explicit data_ended(const std::string& what);
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// Raises data_ended(what).
[[noreturn]] void truncated(const std::string& what);

// Read exactly n bytes; an early end of the data raises truncated(what).
void read_exact(std::istream& in, void* dst, std::size_t n, const char* what);

} // namespace img::detail
