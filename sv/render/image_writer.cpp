#include "sv/render/image_writer.h"

#include "imglib/image_file.h"
#include "mswin/exception.h"
#include "mswin/path.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace SV {

namespace {

// The path with symbolic links and "." or ".." resolved as far as it exists;
// the plain absolute form when even that fails.
std::string Canonical(const std::string& path)
{
    std::error_code error;
    const std::string absolute = mswin::full_path(path);
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(absolute.empty() ? path : absolute, error);
    return error ? (absolute.empty() ? path : absolute) : resolved.string();
}

bool FileId(const std::string& path, std::pair<std::uint64_t, std::uint64_t>& id)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    id = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    return true;
}

} // namespace

// --- UnderlayGuard -------------------------------------------------------------

UnderlayGuard::UnderlayGuard(const std::vector<std::string>& frames) : frames_(frames)
{
    for (const std::string& frame : frames) {
        names_.insert(Canonical(frame));
        std::pair<std::uint64_t, std::uint64_t> id;
        if (FileId(frame, id))
            files_.insert(id);
    }
}

void UnderlayGuard::Check(const std::string& output) const
{
    const std::string name = Canonical(output);
    std::pair<std::uint64_t, std::uint64_t> id;
    const bool same_file = FileId(output, id) && files_.count(id) != 0;
    if (!names_.count(name) && !same_file)
        return;
    // Name the frame as the list spells it.
    std::string frame = name;
    for (const std::string& f : frames_) {
        std::pair<std::uint64_t, std::uint64_t> fid;
        if (Canonical(f) == name || (same_file && FileId(f, fid) && fid == id)) {
            frame = f;
            break;
        }
    }
    throw xtd::exception("The output file " + output + " would overwrite the underlay frame " + frame);
}

// --- AviWriter -------------------------------------------------------------------

namespace {

const std::string& Checked(const std::string& path, const std::vector<std::string>* underlay)
{
    if (underlay)
        UnderlayGuard(*underlay).Check(path);
    return path;
}

} // namespace

AviWriter::AviWriter(const img::avi::compressor& compressor, const std::string& path,
                     const img::avi::frame_format& format, const std::vector<std::string>* underlay)
    : stream_(compressor, Checked(path, underlay), format)
{
}

void AviWriter::Write(const ImageBuffer& frame) { stream_.write(frame); }

void AviWriter::Finish() { stream_.close(); }

// --- DiscreteWriter ----------------------------------------------------------------

DiscreteWriter::DiscreteWriter(std::string drive, std::string directory, std::string format, bool alpha,
                               std::vector<std::string> frames, std::int32_t first)
    : drive_(std::move(drive)), directory_(std::move(directory)), format_(std::move(format)), alpha_(alpha),
      frames_(std::move(frames)), first_(first), guard_(frames_)
{
}

std::string DiscreteWriter::OutputPath(std::int32_t k) const
{
    const std::int64_t index = std::int64_t(first_) + k;
    if (index < 0 || std::size_t(index) >= frames_.size())
        throw xtd::exception("The output frame " + std::to_string(index) + " is past the underlay's " +
                             std::to_string(frames_.size()) + " frames");
    const std::string name = mswin::split_path(frames_[std::size_t(index)]);
    return mswin::make_path(&drive_, &directory_, &name, &format_);
}

void DiscreteWriter::CheckPath(const std::string& path, std::set<std::string>& taken) const
{
    guard_.Check(path);
    if (!taken.insert(Canonical(path)).second)
        throw xtd::exception("The output file " + path + " would overwrite an output frame of the same rendering");
}

void DiscreteWriter::CheckOutputs(std::int32_t k, std::int32_t count) const
{
    std::set<std::string> taken = written_;
    for (std::int32_t i = 0; i < count; ++i)
        CheckPath(OutputPath(k + i), taken);
}

void DiscreteWriter::Write(const ImageBuffer& frame)
{
    const std::int32_t k = next_++;
    const std::string path = OutputPath(k);
    CheckPath(path, written_);
    img::DefaultWriter writer;
    writer.Write(path, format_, frame, alpha_);
}

// --- FieldWriter --------------------------------------------------------------------

FieldWriter::FieldWriter(std::unique_ptr<ImageWriter>& inner, bool upper_first)
    : inner_(std::move(inner)), upper_first_(upper_first), buffer_(0, 0, 4)
{
    if (!inner_)
        throw xtd::exception("The interlacing writer needs a writer to pass its frames to");
    buffer_.SetTopDown(false);
}

void FieldWriter::Clear()
{
    if (buffer_.owns) {
        if (buffer_.width != 0 || buffer_.height != 0)
            buffer_.Resize(0, 0, 4);
    } else {
        ImageBuffer empty(0, 0, 4);
        buffer_.Swap(empty);
    }
}

// Empties the buffer however the pass to the inner writer ends, so that a
// failed pair is never paired again.
struct FieldWriter::ClearOnExit {
    FieldWriter* w;
    ~ClearOnExit() { w->Clear(); }
};

void FieldWriter::Write(const ImageBuffer& frame)
{
    if (buffer_.block == nullptr) {
        buffer_ = frame;
        return;
    }
    ClearOnExit cleared{this};
    if (frame.width != buffer_.width || frame.height != buffer_.height)
        throw xtd::exception("Frames to interlace differ in size: " + std::to_string(buffer_.width) + "x" +
                             std::to_string(buffer_.height) + " and " + std::to_string(frame.width) + "x" +
                             std::to_string(frame.height));
    // The later frame gives the lower field when the upper one comes first.
    for (std::uint32_t y = upper_first_ ? 1u : 0u; y < frame.height; y += 2)
        std::memcpy(buffer_.rows[y], frame.rows[y], frame.RowBytes());
    inner_->Write(buffer_);
}

void FieldWriter::Finish()
{
    // A frame without its pair makes no interlaced frame.
    Clear();
    inner_->Finish();
}

} // namespace SV
