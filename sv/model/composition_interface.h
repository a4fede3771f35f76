#pragma once
// The SV::Composition face of the composition: what the user interface and
// the time line see and edit, and the composition's sheet for the property
// editor. Getters read the model; every change the user can make is one undo
// step of the composition's queue. It hands out the segments' and the
// overlay's interfaces, holds the one listener and turns the composition's
// change events into its calls.

#include <string>
#include <vector>

#include "connect/enums.h"
#include "connect/pixel_ratio.h"
#include "sv/model/model_interfaces.h"
#include "sv/model/property.h"
#include "sv/model/services.h"

class SVComp;

class SVCompInterface : public SV::Composition, public Editable<SVCompInterface>, private SV::EventSink {
public:
    // Part of its composition; takes the composition's change events.
    explicit SVCompInterface(SVComp* owner);
    ~SVCompInterface() override;
    SVCompInterface(const SVCompInterface&) = delete;
    SVCompInterface& operator=(const SVCompInterface&) = delete;

    SVComp* GetOwner() const { return owner_; }

    bool IsEmpty() const override { return GetFrameCount() == 0; }
    int GetStartFrame() const override;
    void SetStartFrame(int start) override;
    int GetFrameCount() const override;
    void GetWorkArea(My::Span& area) const override;
    void SetWorkArea(int first, int last) override;
    int GetCurrentFrame() const override;
    void SetCurrentFrame(int frame) override;
    int GetDisplayFrame() const override;
    void SetDisplayFrame(int frame) override;
    int GetSegmentCount() const override;
    SV::Segment* GetSegment(int index) override;
    int GetActiveSegment() const override;
    void SetActiveSegment(int index) override;
    SV::Overlay* GetOverlay() override;
    bool IsOverlaySelected() const override;
    void SelectOverlay(bool selected) override;
    void SelectSegment(int index) override;
    void SelectSegments(const std::vector<int>& indices) override;
    void DeselectSegment(int index) override;
    void SelectAllSegments() override;
    void DeselectAllSegments() override;
    void CreateSegment(int key_frame, bool copy) override;
    void DeleteActiveSegment() override;
    void MoveActiveSegment(int position) override;
    void SetEventListener(EventListener* listener) override { listener_ = listener; }
    using SV::Composition::GetWorkArea;

    // The export settings and the task, each set through its own undo step.
    unsigned GetFramerate() const;
    // "Change Framerate"; 0 is no rate and changes nothing.
    void SetFramerate(unsigned framerate);
    const PixelAspectRatio& GetPixelAspectRatio() const;
    // "Change Pixel Aspect Ratio"; a width of 0 or less or a height of 0 is
    // no ratio and changes nothing.
    void SetPixelAspectRatio(const PixelAspectRatio& ratio);
    float GetExportInaccuracy() const;
    // "Change Export Inaccuracy", kept within [0, 10].
    void SetExportInaccuracy(float inaccuracy);
    TaskType GetTaskType() const;
    void SetTaskType(TaskType task);
    ExportModel GetExportModel() const;
    void SetExportModel(ExportModel model);

    // The work area in the time line's numbers (start frame added), for the
    // property editor.
    My::Span GetShownWorkArea() const;
    void SetShownWorkArea(My::Span area);

    // What the property editor shows for the model's choice: the object of
    // the composition, a segment or the overlay; null for nothing.
    EditableObject* EditableFor(const SV::PropertyTarget& target);

    std::string GetCaption() const override { return "Composition"; }
    static void BuildProperties(PropertyMap& map);

private:
    void Raise(int event) override;

    SVComp* owner_;
    EventListener* listener_ = nullptr;
};
