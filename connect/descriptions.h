#pragma once
// The data of the interchange messages: an image sequence offered as
// underlay or overlay, the description of a whole project, and the flags
// with which each side says which transfers it can take now. Each record has
// one routine that writes it into an XML element or reads it from there, by
// the archive's direction; values equal to their defaults are not written and
// absent values read as their defaults.
//
// The records point at the caller's frame lists without owning them when
// built for writing (they must not outlive those lists); a record that has
// been read points at its own lists.

#include <string>
#include <vector>

#include "connect/pixel_ratio.h"
#include "connect/span.h"
#include "connect/transformations.h"
#include "xml/archive.h"

namespace SV {

using FrameList = std::vector<std::string>;

struct PossibleActions {
    bool underlay = false;        // "Underlay"
    bool overlay = false;         // "Overlay"
    bool still_overlay = false;   // "StillOverlay": the overlay on offer is one frame
    bool transformations = false; // "Transformations"
    bool project = false;         // "Project"

    void clear() { *this = PossibleActions(); }
};

// Each true flag as its attribute with "1"; a false flag is left out. Only
// "1" reads as true.
void possible_actions_xml(XmlArchive& ar, PossibleActions& record);

struct Sequence {
    FrameList* frames;   // the caller's list on writing, own_frames after reading
    FrameList own_frames;
    unsigned framerate = 30;
    PixelAspectRatio pixel_aspect;
    int start_frame = 0;

    Sequence() : frames(&own_frames) {}
    // A copy points at its own list when the original did.
    Sequence(const Sequence& other);
    Sequence& operator=(const Sequence& other);
};

// The frame list ("path", "abs", "Frame" children), "Framerate" (default 30),
// a "PixelAspectRatio" child (default 1:1) and "StartFrame" (default 0).
XmlArchive& sequence_xml(XmlArchive& ar, Sequence& record);

struct Project;

struct ProjectOverlay {
    Project* project;      // the owner: its base path and underlay length
    FrameList own_frames;
    FrameList* frames;     // the caller's list on writing, own_frames after reading
    int source_offset = 0;
    My::Span trimming;     // default [0, overlay_length)

    ProjectOverlay(Project* owner, FrameList* list, int offset, My::Span trim);
    ProjectOverlay(const ProjectOverlay&) = delete;
    ProjectOverlay& operator=(const ProjectOverlay&) = delete;
};

struct Project {
    struct Dim {
        unsigned sx = 0; // width in pixels
        unsigned sy = 0; // height in pixels
    };

    ::Transformations transformations;
    std::string name;
    Dim dim;
    unsigned framerate = 30;
    PixelAspectRatio pixel_aspect;
    FrameList own_underlay;
    FrameList* underlay;
    ProjectOverlay overlay;
    // The project file the record was read from: relative frame paths are
    // resolved against its folder and the default name is its name. Empty
    // when the application builds the record.
    std::string base_path;

    // An empty record to read into.
    Project();
    // A record for writing; it points at the caller's lists.
    Project(const std::string& name, unsigned width, unsigned height, unsigned framerate,
            const PixelAspectRatio& pixel_aspect, FrameList* underlay, FrameList* overlay,
            int overlay_source_offset, My::Span overlay_trimming, int first,
            const ::Transformations::List* transforms, const types::basic_affine<double>& initial_transform,
            float export_inaccuracy, TaskType task, ExportModel export_model);
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;
};

// The overlay's frame count, except that a still (one frame) lasts as long as
// the underlay.
int overlay_length(const ProjectOverlay& overlay);

// "SourceOffset" (default 0), the frame list, a "Trimming" child (default
// [0, overlay_length)), on the current element.
XmlArchive& project_overlay_xml(XmlArchive& ar, ProjectOverlay& record);

// The transformations, then "Dim" (always), "Framerate", "PixelAspectRatio",
// "Underlay", "Name" (default: the name of base_path) and "Overlay".
XmlArchive& project_xml(XmlArchive& ar, Project& record);

} // namespace SV
