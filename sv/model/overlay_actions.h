#pragma once
// The undoable changes of the overlay as a whole: clearing it and importing
// new footage. An import checks the new footage (and asks the alpha
// question) before it clears the old overlay, so a refusal or an unreadable
// file leaves the previous overlay as it was.

#include <string>
#include <vector>

#include "connect/affine.h"
#include "connect/enums.h"
#include "connect/span.h"
#include "sv/model/action_queue.h"

class SVOverlay;

class OverlayClearAction : public Action {
public:
    explicit OverlayClearAction(SVOverlay* overlay) : overlay_(overlay) {}
    bool Do() override;
    // Reloads the saved images and puts back placement, alpha, alignment
    // and selection. A load error propagates (the activity stays for the
    // error report).
    void Undo() override;
    std::string GetName() const override { return "Clear Overlay"; }

private:
    SVOverlay* overlay_;
    std::vector<std::string> images_;
    int source_offset_ = 0;
    My::Span trimming_;
    int match_frame_ = 0;
    My::Span visible_span_;
    types::basic_affine<double> initial_transform_;
    AlphaInterpretation alpha_ = AI_Straight;
    Alignment alignment_ = AL_No;
    bool selected_ = false;
};

class OverlayImportAction : public Action {
public:
    OverlayImportAction(SVOverlay* overlay, std::vector<std::string> images)
        : overlay_(overlay), images_(std::move(images)), clear_(overlay) {}
    bool Do() override;
    void Undo() override;
    std::string GetName() const override { return "Load Overlay"; }

private:
    SVOverlay* overlay_;
    std::vector<std::string> images_;
    bool cleared_ = false;
    OverlayClearAction clear_;
    bool loaded_before_ = false;
};
