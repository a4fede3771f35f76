#pragma once
// Turning a Sorvane project into a composition of the host.

#include "connect/descriptions.h"
#include "platform/aegp/aegp.h"

// The new composition's item; null when the project has no underlay frames.
aegp::ItemH ImportProject(SV::Project& project);
void RegisterImportFlavor();
