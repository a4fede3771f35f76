#pragma once
// A composition, its segments and its overlay for the time line's tests. Getters answer
// the public fields; every operation that would change the model only appends its call
// to one log shared by the three (so the order across them shows), and changes nothing:
// a test sets the fields and raises the notifications itself, as the model would after
// performing an action. Listener registrations are logged too, naming the listener by
// what it is ("control", "row", "null").

#include "sv/model/model_interfaces.h"

#include <memory>
#include <string>
#include <vector>

namespace trackline_testing {

using Log = std::vector<std::string>;

inline std::string call(const std::string& name, int a) { return name + "(" + std::to_string(a) + ")"; }
inline std::string call(const std::string& name, int a, int b) {
    return name + "(" + std::to_string(a) + "," + std::to_string(b) + ")";
}

class FakeSegment : public SV::Segment {
public:
    FakeSegment(Log& log, std::string name) : log(log), name(std::move(name)) {}

    bool IsActive() const override { return active; }
    bool IsCurrent() const override { return active; }
    int GetKeyFrame() const override { return key; }
    void GetTimeSpan(My::Span& s) const override { s = span; }
    void SetTimeSpan(int first, int last) override { record(call("SetTimeSpan", first, last)); }
    void GetDataSpan(My::Span& s) const override { s = data; }
    bool IsQueued() const override { return queued; }
    bool Process() override {
        record("Process");
        return true;
    }
    void StopProcessingAndWait() override { record("StopProcessingAndWait"); }
    bool IsEdited() const override { return edited; }
    void EditMask() override { record("EditMask"); }
    void EndEditMask() override { record("EndEditMask"); }
    const segm::TrackingParams& GetParams() const override { return params; }
    void SetParams(const segm::TrackingParams&) override { record("SetParams"); }
    const img::Bitmap& GetMask() const override { return mask; }
    void SetMask(const img::Bitmap&) override { record("SetMask"); }
    void SetEventListener(EventListener* l) override {
        listener = l;
        record(l ? "SetEventListener(listener)" : "SetEventListener(null)");
    }
    void TrimData() override { record("TrimData"); }

    Log& log;
    std::string name;
    bool active = false;
    int key = 0;
    My::Span span{0, 0};
    My::Span data{0, 0};
    bool queued = false;
    bool edited = false;
    segm::TrackingParams params;
    img::Bitmap mask;
    EventListener* listener = nullptr;

private:
    void record(const std::string& what) { log.push_back(name + "." + what); }
};

class FakeOverlay : public SV::Overlay {
public:
    explicit FakeOverlay(Log& log) : log(log) {}

    void Load(const std::vector<std::string>&) override { record("Load"); }
    void Clear() override { record("Clear"); }
    bool IsEmpty() const override { return frames == 0; }
    bool IsStill() const override { return still; }
    bool IsSelected() const override { return selected; }
    int GetSourceOffset() const override { return offset; }
    void SetSourceOffset(int o) override { record(call("SetOffset", o)); }
    int GetLength() const override { return frames; }
    void GetTrimming(My::Span& t) const override { t = trimming; }
    void SetTrimming(int first, int last) override { record(call("SetTrimming", first, last)); }
    void GetVisibleSpan(My::Span& s) const override { s = visible; }
    int GetMatchFrame() const override { return match; }
    void SetMatchFrame(int frame) override { record(call("SetMatchFrame", frame)); }
    bool IsReserved() const override { return false; }
    void Reserved1() override {}
    void Reserved2() override {}
    const Affine& GetTransform() const override { return transform; }
    void SetTransform(const Affine&) override { record("SetTransform"); }
    Alignment GetAlignment() const override { return alignment; }
    void SetAlignment(Alignment a) override { alignment = a; }
    AlphaInterpretation GetAlphaInterpretation() const override { return alpha; }
    void SetAlphaInterpretation(AlphaInterpretation a) override { alpha = a; }
    void SetEventListener(EventListener* l) override {
        listener = l;
        record(l ? "SetEventListener(listener)" : "SetEventListener(null)");
    }

    Log& log;
    int frames = 0;
    bool still = false;
    bool selected = false;
    int offset = 0;
    My::Span trimming{0, 0};
    My::Span visible{0, 0};
    int match = 0;
    Affine transform;
    Alignment alignment{};
    AlphaInterpretation alpha{};
    EventListener* listener = nullptr;

private:
    void record(const std::string& what) { log.push_back("overlay." + what); }
};

class FakeComposition : public SV::Composition {
public:
    explicit FakeComposition(int frames = 0) : frames(frames), work{0, frames} {}

    bool IsEmpty() const override { return frames == 0; }
    int GetStartFrame() const override { return start; }
    void SetStartFrame(int s) override { record(call("SetStartFrame", s)); }
    int GetFrameCount() const override { return frames; }
    void GetWorkArea(My::Span& area) const override { area = work; }
    void SetWorkArea(int first, int last) override { record(call("SetWorkArea", first, last)); }
    int GetCurrentFrame() const override { return current; }
    void SetCurrentFrame(int frame) override { record(call("SetCurrentFrame", frame)); }
    int GetDisplayFrame() const override { return display; }
    void SetDisplayFrame(int frame) override {
        // The displayed frame is view state the control reads back at once (the ruler's
        // cell, a released thumb): it is kept as well as logged.
        display = frame;
        record(call("SetDisplayFrame", frame));
    }
    int GetSegmentCount() const override { return int(segments.size()); }
    SV::Segment* GetSegment(int index) override {
        return index >= 0 && index < GetSegmentCount() ? segments[std::size_t(index)].get() : nullptr;
    }
    int GetActiveSegment() const override { return activeSegment; }
    void SetActiveSegment(int index) override { record(call("SetActiveSegment", index)); }
    SV::Overlay* GetOverlay() override { return &overlay; }
    bool IsOverlaySelected() const override { return overlay.selected; }
    void SelectOverlay(bool s) override { record(s ? "SelectOverlay(true)" : "SelectOverlay(false)"); }
    void SelectSegment(int i) override { record(call("SelectSegment", i)); }
    void SelectSegments(const std::vector<int>&) override { record("SelectSegments"); }
    void DeselectSegment(int i) override { record(call("DeselectSegment", i)); }
    void SelectAllSegments() override { record("SelectAllSegments"); }
    void DeselectAllSegments() override { record("DeselectAllSegments"); }
    void CreateSegment(int key, bool) override { record(call("CreateSegment", key)); }
    void DeleteActiveSegment() override { record("DeleteActiveSegment"); }
    void MoveActiveSegment(int position) override { record(call("MoveSegment", position)); }
    void SetEventListener(EventListener* l) override {
        listener = l;
        record(l ? "SetEventListener(control)" : "SetEventListener(null)");
    }

    // A segment named "segment<i>", keyed and spanning as given.
    FakeSegment& addSegment(int key, My::Span span) {
        segments.push_back(std::make_unique<FakeSegment>(log, "segment" + std::to_string(segments.size())));
        segments.back()->key = key;
        segments.back()->span = span;
        return *segments.back();
    }

    // Raises the notifications as the real composition does, to whoever listens.
    void open() { if (listener) listener->OnOpen(); }
    void close() { if (listener) listener->OnClose(); }

    Log log;
    int frames;
    int start = 0;
    My::Span work;
    int current = 0;
    int display = 0;
    int activeSegment = -1;
    std::vector<std::unique_ptr<FakeSegment>> segments;
    FakeOverlay overlay{log};
    EventListener* listener = nullptr;

private:
    void record(const std::string& what) { log.push_back(what); }
};

}  // namespace trackline_testing
