#pragma once
// The interface of the tests' second deliverable: plain functions, the only
// symbols it exports.

#include "myfc/control.h"

#include <string>
#include <vector>

#define OTHER_API extern "C" __attribute__((visibility("default")))

namespace My {
class Container;
}

using OtherLog = std::vector<std::string>;

// A control of the other deliverable that logs its press, moves and update-UI.
OTHER_API My::Control* otherMakeProbe(OtherLog* log, ui::Rect bounds);
// A container of the other deliverable, with its routing.
OTHER_API My::Container* otherMakeBox(ui::Rect bounds);
OTHER_API void otherFree(My::Control* control);
// Builds an update-UI event there and hands it to the control.
OTHER_API void otherSendUpdateUI(My::Control* target);
