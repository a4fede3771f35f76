#pragma once
// The SV::Overlay face of the composition's overlay: what the time line's
// overlay row and the user interface see and edit, and the overlay's sheet
// for the property editor. Every edit is one undo step of the composition's
// queue; it holds the one listener and turns the overlay's change events
// into its calls.

#include <string>

#include "sv/model/model_interfaces.h"
#include "sv/model/property.h"
#include "sv/model/services.h"

class SVOverlay;

class SVOverlayInterface : public SV::Overlay, public Editable<SVOverlayInterface>, private SV::EventSink {
public:
    // Part of its overlay; takes the overlay's change events.
    explicit SVOverlayInterface(SVOverlay* owner);
    ~SVOverlayInterface() override;
    SVOverlayInterface(const SVOverlayInterface&) = delete;
    SVOverlayInterface& operator=(const SVOverlayInterface&) = delete;

    SVOverlay* GetOwner() const { return owner_; }

    void Load(const std::vector<std::string>& files) override;
    void Clear() override;
    bool IsEmpty() const override;
    bool IsStill() const override;
    bool IsSelected() const override;
    int GetSourceOffset() const override;
    void SetSourceOffset(int offset) override;
    int GetLength() const override;
    void GetTrimming(My::Span& trimming) const override;
    void SetTrimming(int first, int last) override;
    void GetVisibleSpan(My::Span& span) const override;
    int GetMatchFrame() const override;
    void SetMatchFrame(int frame) override;
    bool IsReserved() const override { return false; }
    void Reserved1() override {}
    void Reserved2() override {}
    const Affine& GetTransform() const override;
    void SetTransform(const Affine& transform) override;
    Alignment GetAlignment() const override;
    void SetAlignment(Alignment alignment) override;
    AlphaInterpretation GetAlphaInterpretation() const override;
    void SetAlphaInterpretation(AlphaInterpretation alpha) override;
    void SetEventListener(EventListener* listener) override { listener_ = listener; }
    using SV::Overlay::GetTrimming;

    // For the property editor: match frame and source offset in the time
    // line's numbers (start frame added), trimming as a value, the kind.
    int GetShownMatchFrame() const;
    void SetShownMatchFrame(int frame);
    int GetShownSourceOffset() const;
    void SetShownSourceOffset(int offset);
    My::Span GetTrimmingSpan() const { return GetTrimming(); }
    void SetTrimmingSpan(My::Span trimming) { SetTrimming(trimming.first, trimming.last); }
    Still GetStillness() const { return Still(IsStill()); }

    std::string GetCaption() const override { return "Overlay"; }
    static void BuildProperties(PropertyMap& map);

private:
    void Raise(int event) override;
    long long start_frame() const;

    SVOverlay* owner_;
    EventListener* listener_ = nullptr;
};
