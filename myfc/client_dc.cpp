#include "myfc/client_dc.h"

#include "myfc/control.h"

#include <stdexcept>

namespace My {

namespace {

ui::Window& hostOf(const Control& control) {
    ui::Window* host = control.window();
    if (!host) throw std::logic_error("ClientDC: the control has no host window");
    return *host;
}

}  // namespace

ClientDC::ClientDC(const Control& control) : ui::ClientDC(hostOf(control)) {
    savedOrigin = setWindowOrg(-control.origin());
}

ClientDC::~ClientDC() { setWindowOrg(savedOrigin); }

}  // namespace My
