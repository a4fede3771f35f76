#pragma once
// File plumbing shared by the image writers and readers.

#include <cstdint>
#include <fstream>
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

// Raises std::ios_base::failure "file ends inside the <what>": data that ends
// early is a failure of the stream, not of the format, so no other handler
// is tried with the file.
[[noreturn]] void truncated(const std::string& what);

// Read exactly n bytes; an early end of the data raises truncated(what).
void read_exact(std::istream& in, void* dst, std::size_t n, const char* what);

} // namespace img::detail
