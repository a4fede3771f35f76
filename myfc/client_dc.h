#pragma once
// A device context that draws in a control's local coordinates outside of
// painting: a client DC of the control's host window whose window origin is
// moved so that the control's (0, 0) addresses its own top-left pixel. It
// measures text and draws feedback (XOR lines, rubber rectangles) straight into
// what the window shows. The previous origin comes back when it ends.

#include "platform/ui/window_dc.h"

namespace My {

class Control;

class ClientDC : public ui::ClientDC {
public:
    // The control must sit in a tree with a host window; otherwise this throws
    // std::logic_error rather than draw somewhere else.
    explicit ClientDC(const Control& control);
    ~ClientDC();

    ui::Point getSavedOrigin() const { return savedOrigin; }

private:
    ui::Point savedOrigin;  // the window origin before construction
};

}  // namespace My
