#pragma once
// A composition for the time line's tests: a length, a work area and a current frame,
// with a log of the calls the control makes on it.

#include "sv/model/model_interfaces.h"

#include <string>
#include <vector>

namespace trackline_testing {

class FakeComposition : public SV::Composition {
public:
    explicit FakeComposition(int frames = 0) : frames(frames) {}

    bool IsEmpty() const override { return frames == 0; }
    int GetStartFrame() const override { return 0; }
    void SetStartFrame(int start) override { record("SetStartFrame(" + std::to_string(start) + ")"); }
    int GetFrameCount() const override { return frames; }
    void GetWorkArea(My::Span& area) const override { area = work; }
    void SetWorkArea(int first, int last) override {
        record("SetWorkArea(" + std::to_string(first) + "," + std::to_string(last) + ")");
    }
    int GetCurrentFrame() const override { return current; }
    void SetCurrentFrame(int frame) override { record("SetCurrentFrame(" + std::to_string(frame) + ")"); }
    int GetDisplayFrame() const override { return current; }
    void SetDisplayFrame(int frame) override { record("SetDisplayFrame(" + std::to_string(frame) + ")"); }
    int GetSegmentCount() const override { return 0; }
    SV::Segment* GetSegment(int) override { return nullptr; }
    int GetActiveSegment() const override { return -1; }
    void SetActiveSegment(int index) override { record("SetActiveSegment(" + std::to_string(index) + ")"); }
    SV::Overlay* GetOverlay() override { return nullptr; }
    bool IsOverlaySelected() const override { return false; }
    void SelectOverlay(bool) override { record("SelectOverlay"); }
    void SelectSegment(int) override { record("SelectSegment"); }
    void SelectSegments(const std::vector<int>&) override { record("SelectSegments"); }
    void DeselectSegment(int) override { record("DeselectSegment"); }
    void SelectAllSegments() override { record("SelectAllSegments"); }
    void DeselectAllSegments() override { record("DeselectAllSegments"); }
    void CreateSegment(int, bool) override { record("CreateSegment"); }
    void DeleteActiveSegment() override { record("DeleteActiveSegment"); }
    void MoveActiveSegment(int) override { record("MoveActiveSegment"); }
    void SetEventListener(EventListener* l) override {
        listener = l;
        record(l ? "SetEventListener(control)" : "SetEventListener(null)");
    }

    // Raises the notifications as the real composition does, to whoever listens.
    void open() { if (listener) listener->OnOpen(); }
    void close() { if (listener) listener->OnClose(); }

    int frames;
    My::Span work{0, 0};
    int current = 0;
    EventListener* listener = nullptr;
    std::vector<std::string> log;

private:
    void record(std::string call) { log.push_back(std::move(call)); }
};

}  // namespace trackline_testing
