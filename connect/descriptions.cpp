#include "connect/descriptions.h"

#include "connect/frame_record.h"
#include "connect/transformations_xml.h"
#include "mswin/path.h"

namespace SV {

void possible_actions_xml(XmlArchive& ar, PossibleActions& record)
{
    serialize_value(ar, "Underlay", record.underlay, false);
    serialize_value(ar, "Overlay", record.overlay, false);
    serialize_value(ar, "StillOverlay", record.still_overlay, false);
    serialize_value(ar, "Transformations", record.transformations, false);
    serialize_value(ar, "Project", record.project, false);
}

Sequence::Sequence(const Sequence& other)
    : frames(other.frames == &other.own_frames ? &own_frames : other.frames),
      own_frames(other.own_frames),
      framerate(other.framerate),
      pixel_aspect(other.pixel_aspect),
      start_frame(other.start_frame)
{
}

Sequence& Sequence::operator=(const Sequence& other)
{
    if (this != &other) {
        own_frames = other.own_frames;
        frames = other.frames == &other.own_frames ? &own_frames : other.frames;
        framerate = other.framerate;
        pixel_aspect = other.pixel_aspect;
        start_frame = other.start_frame;
    }
    return *this;
}

XmlArchive& sequence_xml(XmlArchive& ar, Sequence& record)
{
    if (ar.loading)
        record.frames = &record.own_frames;
    FrameRecord frames(record.frames, std::string());
    frames_xml(ar, frames);
    serialize_value(ar, "Framerate", record.framerate, 30u);
    // As in a project file: a rate of 0 is no rate, the default stands.
    if (ar.loading && record.framerate == 0)
        record.framerate = 30;
    serialize_child(ar, "PixelAspectRatio", record.pixel_aspect, PixelAspectRatio());
    serialize_value(ar, "StartFrame", record.start_frame, 0);
    return ar;
}

ProjectOverlay::ProjectOverlay(Project* owner, FrameList* list, int offset, My::Span trim)
    : project(owner), frames(list ? list : &own_frames), source_offset(offset), trimming(trim)
{
}

Project::Project()
    : underlay(&own_underlay), overlay(this, nullptr, 0, My::Span())
{
}

Project::Project(const std::string& name_, unsigned width, unsigned height, unsigned framerate_,
                 const PixelAspectRatio& pixel_aspect_, FrameList* underlay_, FrameList* overlay_,
                 int overlay_source_offset, My::Span overlay_trimming, int first,
                 const ::Transformations::List* transforms, const types::basic_affine<double>& initial_transform,
                 float export_inaccuracy, TaskType task, ExportModel export_model)
    : transformations(first, transforms, initial_transform, export_inaccuracy, task, export_model),
      name(name_),
      dim{width, height},
      framerate(framerate_),
      pixel_aspect(pixel_aspect_),
      underlay(underlay_ ? underlay_ : &own_underlay),
      overlay(this, overlay_, overlay_source_offset, overlay_trimming)
{
}

int overlay_length(const ProjectOverlay& overlay)
{
    const std::size_t frames = overlay.frames ? overlay.frames->size() : 0;
    if (frames == 1 && overlay.project && overlay.project->underlay)
        return static_cast<int>(overlay.project->underlay->size());
    return static_cast<int>(frames);
}

XmlArchive& project_overlay_xml(XmlArchive& ar, ProjectOverlay& record)
{
    if (ar.loading)
        record.frames = &record.own_frames;
    serialize_value(ar, "SourceOffset", record.source_offset, 0);
    FrameRecord frames(record.frames, record.project ? record.project->base_path : std::string());
    frames_xml(ar, frames);
    // The default depends on both frame lists, so it is worked out only now
    // that they are in place.
    serialize_child(ar, "Trimming", record.trimming, My::Span(0, overlay_length(record)));
    return ar;
}

XmlArchive& project_xml(XmlArchive& ar, Project& record)
{
    transformations_xml(ar, record.transformations);
    if (ar.loading)
        record.underlay = &record.own_underlay;
    serialize_in_child(ar, "Dim", [&](XmlArchive& a) { serialize_dim(a, record.dim.sx, record.dim.sy); });
    // A rate of 0 stays: the plug-in refuses such a project by name.
    serialize_value(ar, "Framerate", record.framerate, 30u);
    serialize_child(ar, "PixelAspectRatio", record.pixel_aspect, PixelAspectRatio());
    serialize_in_child(ar, "Underlay", [&](XmlArchive& a) {
        FrameRecord frames(record.underlay, record.base_path);
        frames_xml(a, frames);
    });
    const std::string default_name = record.base_path.empty() ? std::string() : mswin::split_path(record.base_path);
    serialize_attribute(ar, "Name", record.name, default_name);
    serialize_in_child(ar, "Overlay", [&](XmlArchive& a) { project_overlay_xml(a, record.overlay); });
    return ar;
}

} // namespace SV
