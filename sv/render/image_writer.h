#pragma once
// The outputs of rendering: composed frames arrive one after another, in
// time order, and an ImageWriter puts them into the output. AviWriter appends
// them to one AVI file, DiscreteWriter writes one image file per frame named
// after the underlay frame it was composed from, and FieldWriter, in front
// of either, interlaces each two consecutive frames into one.
//
// A chain lives for one rendering. When the rendering completes, the caller
// calls Finish on the outermost writer, which closes the output and reports
// every failure; a chain deleted without Finish (interrupted or failed
// rendering) keeps what was written so far. Either way an interlacing writer
// drops a frame left without its pair.
//
// No writer overwrites a frame of the underlay it was composed from, and no
// two outputs of one rendering take the same file: such a write fails with
// an xtd::exception before anything is written. Files are written under a
// temporary name and renamed into place when complete.

#include "imglib/avi.h"
#include "sv/track/image_cache.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace SV {

class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    // Takes one composed frame (not kept).
    virtual void Write(const ImageBuffer& frame) = 0;
    // Ends the output: closes the file and throws what failed. Nothing may
    // be written after it.
    virtual void Finish() {}
};

// Refuses (xtd::exception "The output file <path> would overwrite the
// underlay frame <frame>") an output path that names one of the frame files,
// by name or, when both exist, as the same file reached another way.
class UnderlayGuard {
public:
    explicit UnderlayGuard(const std::vector<std::string>& frames);
    void Check(const std::string& output) const;

private:
    std::set<std::string> names_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> files_; // device, inode
    std::vector<std::string> frames_;
};

class AviWriter : public ImageWriter {
public:
    // The compressor must be open and outlive the writer. With a frame list,
    // a path naming one of its files is refused. Throws img::avi::exception
    // when the file cannot be started; nothing is written then.
    AviWriter(const img::avi::compressor& compressor, const std::string& path,
              const img::avi::frame_format& format, const std::vector<std::string>* underlay = nullptr);
    // Finishes the file (failures are swallowed; Finish reports them).
    ~AviWriter() override = default;

    void Write(const ImageBuffer& frame) override;
    void Finish() override;
    std::uint32_t FrameCount() const { return stream_.frame_count(); }

private:
    img::avi::writer stream_;
};

class DiscreteWriter : public ImageWriter {
public:
    // Output frame k is written to drive + directory + the bare name of
    // frames[first + k] + "." + format (which also chooses the file format),
    // with the alpha channel when alpha is set. Behind an interlacing writer
    // too: output k of frames 2k and 2k + 1 takes the name of frame first + k.
    DiscreteWriter(std::string drive, std::string directory, std::string format, bool alpha,
                   std::vector<std::string> frames, std::int32_t first);

    // The index advances even when the write fails. An index past the frame
    // list, an output naming an underlay frame or one written before by this
    // writer throws xtd::exception before anything is written.
    void Write(const ImageBuffer& frame) override;

    // The path output frame k goes to (no check).
    std::string OutputPath(std::int32_t k) const;
    // Checks the paths of output frames k to k + count - 1 as Write would, so
    // a rendering can be refused before it starts.
    void CheckOutputs(std::int32_t k, std::int32_t count) const;

private:
    void CheckPath(const std::string& path, std::set<std::string>& taken) const;

    std::string drive_;
    std::string directory_;
    std::string format_;
    bool alpha_;
    std::vector<std::string> frames_;
    std::int32_t first_;
    std::int32_t next_ = 0; // output frames written so far
    UnderlayGuard guard_;
    std::set<std::string> written_;
};

class FieldWriter : public ImageWriter {
public:
    // upper_first: the earlier frame of each pair gives rows 0, 2, 4, ...
    // and the later one rows 1, 3, 5, ...; otherwise the other way round.
    // Takes the inner writer over (the pointer is left empty).
    FieldWriter(std::unique_ptr<ImageWriter>& inner, bool upper_first);

    // Frames 2k and 2k + 1 become output frame k. A later frame of another
    // size than the earlier one throws xtd::exception (and the pair is
    // dropped).
    void Write(const ImageBuffer& frame) override;
    // Drops an odd last frame, then the inner writer finishes.
    void Finish() override;

    bool Holding() const { return !buffer_.Empty(); }

private:
    struct ClearOnExit;
    void Clear();

    std::unique_ptr<ImageWriter> inner_;
    bool upper_first_;
    ImageBuffer buffer_;
};

} // namespace SV
