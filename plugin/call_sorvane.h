#pragma once
// The plug-in's side of the link when it takes the initiative: finding the
// program's window and bringing it to the front, finding the installed
// program in the settings and starting it, uploading the active footage and
// asking the program for its transformations or project.

#include <optional>
#include <string>

#include "connect/message.h"
#include "platform/desktop_lock.h"

// A title that ends with "Sorvane" exactly.
bool IsApplicationTitle(const std::string& title);
std::optional<platform::desktop_window> FindApplicationWindow();
bool IsApplicationRunning();
void SwitchToApplication();
// The "Path" the program keeps in the machine settings; looked up until found.
std::string ApplicationPath();
bool IsApplicationKnown();
// "CreateProcess(AE)" when the program cannot be started.
void LaunchApplication();
void UploadUnderlay();
void UploadOverlay();
void SendSequence(SV::MessageType type);
void RequestTransformations();
void RequestProject();
void SendRequest(SV::MessageType type, const std::string& pipe_name);
