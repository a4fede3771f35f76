#include "sv/project/project_record.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "connect/frame_record.h"
#include "mswin/path.h"
#include "mswin/timing_xml.h"

namespace SV {

namespace {

using Affine = ProjectAffine;

std::string number(long long v) { return std::to_string(v); }

// A frame list on the archive's current element, against the project's
// directory; on reading every entry must be a regular file (frames_xml).
void frame_list(xml::archive& ar, std::vector<std::string>& files, const std::string& project_path)
{
    std::vector<std::string> list = ar.loading ? std::vector<std::string>() : files;
    FrameRecord record(&list, project_path);
    frames_xml(ar, record);
    if (ar.loading)
        files = std::move(list);
}

// The span of a child element: always written, a missing child reads [0, 0).
void span_element(xml::archive& ar, const std::string& name, My::Span& span) { xml::element(ar, name, span); }

// "Dim": "sx" and "sy", each left out when 0.
void dim_element(xml::archive& ar, unsigned& sx, unsigned& sy)
{
    serialize_in_child(ar, "Dim", [&](xml::archive& a) {
        xml::optional_unsigned_attribute(a, "sx", sx, 0u);
        xml::optional_unsigned_attribute(a, "sy", sy, 0u);
    });
}

// "PixelAspectRatio" (left out for 1 : 1): "num" and "den" always written,
// both required when present; a width or height that is not positive is no
// ratio (checked_pixel_aspect).
void pixel_aspect_element(xml::archive& ar, PixelAspectRatio& ratio)
{
    if (!ar.loading) {
        if (ratio == PixelAspectRatio())
            return;
        serialize_in_child(ar, "PixelAspectRatio", [&](xml::archive& a) {
            a.current.write_attribute("num", ratio.num);
            a.current.write_attribute("den", ratio.den);
        });
        return;
    }
    xml::node child = ar.current.child(xml::filter("PixelAspectRatio"));
    if (child.is_null()) {
        ratio = PixelAspectRatio();
        return;
    }
    // The messages' reading, so that both take the same ratios.
    xml::archive a(std::move(child), true);
    serialize_fields(a, ratio);
}

void affine_list(xml::archive& ar, const std::string& name, std::vector<Affine>& list, std::size_t limit,
                 const std::string& what)
{
    if (ar.loading) {
        const std::size_t count = ar.current.children(xml::filter(name)).size();
        if (count > limit)
            throw std::runtime_error(what + " (" + number(static_cast<long long>(count)) +
                                     ") exceed the composition's frames (" +
                                     number(static_cast<long long>(limit)) + ")");
    }
    xml::element_list(ar, name, list);
}

int timing_depth(const xml::node& element, int depth)
{
    if (depth > max_timing_depth)
        return depth;
    int deepest = depth;
    for (const xml::node& child : element.children(xml::filter("node")))
        deepest = std::max(deepest, timing_depth(child, depth + 1));
    return deepest;
}

void timing_element(xml::archive& ar, SegmentRecord& segment)
{
    if (!ar.loading) {
        if (segment.idle)
            serialize_in_child(ar, "TimingTree",
                               [&](xml::archive& a) { mswin::timing_tree_xml(a, segment.timing); });
        return;
    }
    segment.timing = mswin::timing_tree();
    xml::node child = ar.current.child(xml::filter("TimingTree"));
    if (child.is_null())
        return;
    if (timing_depth(child, 0) > max_timing_depth)
        throw std::runtime_error("timing tree nested deeper than " + number(max_timing_depth) + " levels");
    xml::archive a(std::move(child), true);
    mswin::timing_tree tree;
    mswin::timing_tree_xml(a, tree);
    segment.timing = tree;
}

int clamp_frame(int frame, int frames)
{
    if (frames <= 0)
        return -1;
    return std::clamp(frame, 0, frames - 1);
}

} // namespace

int CompositionRecord::OverlayLength() const
{
    return overlay.IsStill() ? FrameCount() : static_cast<int>(overlay.images.size());
}

xml::archive& SerializeParams(xml::archive& ar, segm::TrackingParams& params)
{
    if (ar.loading)
        params = segm::ParamDefaults();
    xml::unsigned_attribute(ar, "InitialSearchRadius", params.InitialSearchRadius);
    xml::unsigned_attribute(ar, "MaxAcceleration", params.MaxAcceleration);
    xml::unsigned_attribute(ar, "ImageBlockSize", params.ImageBlockSize);
    xml::unsigned_attribute(ar, "MaskGenerationPitch", params.MaskGenerationPitch);
    xml::attribute(ar, "OriginalMaskInAllFrames", params.OriginalMaskInAllFrames);
    xml::optional_keyword(ar, "MotionEstimation", params.MotionEstimation, segm::Normal);
    xml::optional_keyword(ar, "MotionModel", params.MotionModel, segm::Affine);
    if (ar.loading)
        params = segm::ApplyParamRanges(params);
    return ar;
}

xml::archive& SerializeSegment(xml::archive& ar, SegmentRecord& segment, const CompositionRecord& owner)
{
    const int frames = owner.FrameCount();
    xml::attribute(ar, "Origin", segment.key_frame);
    const int key = segment.key_frame;
    if (ar.loading && (key < 0 || key >= frames))
        throw std::runtime_error("segment origin (" + number(key) + ") out of the composition");
    span_element(ar, "TimeSpan", segment.time_span);
    if (ar.loading) {
        // The segment's own rule: inside the frames, and holding its key.
        My::Span& span = segment.time_span;
        span.first = std::min(std::clamp(span.first, 0, frames), key);
        span.last = std::max(std::clamp(span.last, 0, frames), key + 1);
    }
    serialize_in_child(ar, "Param", [&](xml::archive& a) { SerializeParams(a, segment.params); });
    const MaskSize expected{owner.width, owner.height};
    serialize_in_child(ar, "Mask", [&](xml::archive& a) { SerializeBitmap(a, segment.mask, &expected); });

    const std::size_t before = ar.loading ? static_cast<std::size_t>(key) : 0;
    const std::size_t after = ar.loading ? static_cast<std::size_t>(frames - key) : 0;
    affine_list(ar, "BackwardTransform", segment.backward, before, "backward transformations");
    affine_list(ar, "ForwardTransform", segment.forward, after, "forward transformations");
    if (ar.loading && segment.forward.empty())
        segment.forward.push_back(Affine());
    timing_element(ar, segment);
    return ar;
}

xml::archive& SerializeOverlay(xml::archive& ar, OverlayRecord& overlay, const CompositionRecord& owner,
                               const ReadOptions& options)
{
    if (!ar.loading) {
        // No images, no overlay: its alpha and alignment are only the
        // preferences a new overlay takes, and stay out of the file.
        if (overlay.images.empty())
            return ar;
        xml::optional_attribute(ar, "SourceOffset", overlay.source_offset, 0);
        frame_list(ar, overlay.images, owner.project_path);
        const My::Span whole(0, owner.OverlayLength());
        xml::optional_element(ar, "Trimming", overlay.trimming, whole);
        xml::optional_attribute(ar, "Match", overlay.match_frame, 0);
        if (overlay.width != 0 || overlay.height != 0)
            dim_element(ar, overlay.width, overlay.height);
        xml::optional_attribute(ar, "AlphaInterpretation", overlay.alpha, AI_Premul);
        xml::optional_attribute(ar, "Alignment", overlay.alignment, AL_No);
        return ar;
    }

    OverlayRecord read;
    try {
        const int frames = owner.FrameCount();
        xml::optional_attribute(ar, "SourceOffset", read.source_offset, 0);
        frame_list(ar, read.images, owner.project_path);
        if (!read.images.empty() && frames == 0)
            throw std::runtime_error("overlay without underlay frames");
        const int length = read.IsStill() ? frames : static_cast<int>(read.images.size());
        xml::optional_element(ar, "Trimming", read.trimming, My::Span(0, length));
        xml::optional_attribute(ar, "Match", read.match_frame, 0);
        dim_element(ar, read.width, read.height);
        xml::optional_attribute(ar, "AlphaInterpretation", read.alpha, AI_Premul);
        xml::optional_attribute(ar, "Alignment", read.alignment, AL_No);

        // The overlay's own rules.
        read.match_frame = read.match_frame < 0 ? 0 : std::min(read.match_frame, std::max(frames - 1, 0));
        My::Span& trim = read.trimming;
        trim.last = std::max(trim.last, trim.first);
        trim.first = std::clamp(trim.first, 0, length);
        trim.last = std::clamp(trim.last, 0, length);
        if (read.IsStill() || read.images.empty())
            read.source_offset = 0;
        else
            read.source_offset = std::min(std::max(read.source_offset, -trim.last), frames - trim.first);
    } catch (const std::exception& error) {
        const std::string text =
            std::string("Overlay loading error:\n") + error.what() + "\n\nOpen project without overlay?";
        if (!options.ask_without_overlay)
            throw;
        if (!options.ask_without_overlay(text))
            throw std::runtime_error("operation canceled");
        read = OverlayRecord();
        read.alpha = overlay.alpha;
        read.alignment = overlay.alignment;
    }
    overlay = std::move(read);
    return ar;
}

xml::archive& SerializeComposition(xml::archive& ar, CompositionRecord& record, const ReadOptions& options)
{
    if (ar.loading) {
        // Everything is read into a fresh record, which replaces the given
        // one only when the whole document was read.
        CompositionRecord read;
        read.project_path = record.project_path;
        CompositionRecord& r = read;

        span_element(ar, "WorkArea", r.work_area);
        xml::attribute(ar, "CurrentTime", r.current_frame);
        xml::attribute(ar, "PreviewTime", r.display_frame);
        xml::attribute(ar, "OverlayActive", r.overlay_selected);
        xml::attribute(ar, "ActiveSegment", r.active_segment);
        dim_element(ar, r.width, r.height);
        xml::optional_unsigned_attribute(ar, "Framerate", r.framerate, 30u);
        if (r.framerate == 0)
            r.framerate = 30;
        pixel_aspect_element(ar, r.pixel_aspect);
        xml::optional_attribute(ar, "StartFrame", r.start_frame, 0);
        xml::optional_attribute(ar, "ExportInaccuracy", r.export_inaccuracy, 0.0f);
        // The export setting's own range, [0, 10]; not a number gives 0.
        r.export_inaccuracy = r.export_inaccuracy >= 0.0f ? std::min(r.export_inaccuracy, 10.0f) : 0.0f;
        xml::optional_attribute(ar, "Task", r.task, TT_Tracking);
        xml::optional_attribute(ar, "ExportModel", r.export_model, EM_Auto);
        serialize_in_child(ar, "Underlay", [&](xml::archive& a) { frame_list(a, r.frames, r.project_path); });
        // The frames themselves are not read: footage that was changed or
        // cannot be decoded any more must not keep the project from opening.
        // Each frame's error is reported when that frame is shown.
        const int frames = r.FrameCount();
        serialize_in_child(ar, "Overlay", [&](xml::archive& a) { SerializeOverlay(a, r.overlay, r, options); });

        const std::vector<xml::node> segment_elements = ar.current.children(xml::filter("Segment"));
        // Every segment holds a mask of the frame size; a short file must
        // not make the masks of thousands of huge frames.
        const unsigned long long mask_bytes = ((static_cast<unsigned long long>(r.width) + 31) / 32) * 4 * r.height;
        if (mask_bytes * segment_elements.size() > max_mask_bytes)
            throw std::runtime_error("too many segments (" + number(static_cast<long long>(segment_elements.size())) +
                                     ") for masks of " + number(r.width) + " x " + number(r.height));
        r.segments.resize(segment_elements.size());
        for (std::size_t i = 0; i < segment_elements.size(); ++i) {
            xml::archive a(segment_elements[i], true);
            SerializeSegment(a, r.segments[i], r);
        }

        if (!r.overlay.images.empty()) {
            xml::optional_attribute(ar, "first", r.overlay.visible_first, 0);
            xml::optional_element(ar, "InitialTransform", r.overlay.initial_transform, Affine());
            affine_list(ar, "Transform", r.overlay.transforms, static_cast<std::size_t>(frames),
                        "overlay transformations");
            const long long first = r.overlay.visible_first;
            const long long count = static_cast<long long>(r.overlay.transforms.size());
            if (first < 0 || first + count > frames)
                throw std::runtime_error("overlay transformations [" + number(first) + ", " +
                                         number(first + count) + ") out of the composition");
        }

        r.work_area.first = std::clamp(r.work_area.first, 0, frames);
        r.work_area.last = std::clamp(r.work_area.last, 0, frames);
        r.work_area.last = std::max(r.work_area.last, r.work_area.first);
        r.current_frame = clamp_frame(r.current_frame, frames);
        r.display_frame = clamp_frame(r.display_frame, frames);
        const int segments = static_cast<int>(r.segments.size());
        if (r.active_segment != -1)
            r.active_segment = segments == 0 ? -1 : std::clamp(r.active_segment, 0, segments - 1);
        if (r.overlay.images.empty() || r.active_segment >= 0)
            r.overlay_selected = false;

        record = std::move(read);
        return ar;
    }

    CompositionRecord& r = record;
    span_element(ar, "WorkArea", r.work_area);
    xml::attribute(ar, "CurrentTime", r.current_frame);
    xml::attribute(ar, "PreviewTime", r.display_frame);
    xml::attribute(ar, "OverlayActive", r.overlay_selected);
    xml::attribute(ar, "ActiveSegment", r.active_segment);
    dim_element(ar, r.width, r.height);
    xml::optional_unsigned_attribute(ar, "Framerate", r.framerate, 30u);
    pixel_aspect_element(ar, r.pixel_aspect);
    xml::optional_attribute(ar, "StartFrame", r.start_frame, 0);
    xml::optional_attribute(ar, "ExportInaccuracy", r.export_inaccuracy, 0.0f);
    xml::optional_attribute(ar, "Task", r.task, TT_Tracking);
    xml::optional_attribute(ar, "ExportModel", r.export_model, EM_Auto);
    serialize_in_child(ar, "Underlay", [&](xml::archive& a) { frame_list(a, r.frames, r.project_path); });
    serialize_in_child(ar, "Overlay", [&](xml::archive& a) { SerializeOverlay(a, r.overlay, r, options); });
    for (SegmentRecord& segment : r.segments)
        serialize_in_child(ar, "Segment", [&](xml::archive& a) { SerializeSegment(a, segment, r); });
    xml::optional_attribute(ar, "first", r.overlay.visible_first, 0);
    xml::optional_element(ar, "InitialTransform", r.overlay.initial_transform, Affine());
    xml::element_list(ar, "Transform", r.overlay.transforms);
    return ar;
}

std::string WriteProjectText(CompositionRecord& record)
{
    xml::spirit document;
    document.create("Sorvane");
    xml::archive ar(document.root(), false);
    SerializeComposition(ar, record);
    std::ostringstream out(std::ios::out | std::ios::binary);
    document.write(out);
    return out.str();
}

CompositionRecord ReadProjectText(const std::string& text, const std::string& project_path,
                                  const ReadOptions& options)
{
    xml::spirit document;
    document.parse(text);
    CompositionRecord record;
    record.project_path = project_path;
    xml::archive ar(document.root(), true);
    SerializeComposition(ar, record, options);
    return record;
}

} // namespace SV
