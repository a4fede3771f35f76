#include "pipe/app_services.h"

namespace SV {

std::string command_error_text(const std::vector<std::string>& status_texts, const std::exception& error)
{
    std::string text = "Error while ";
    text += status_texts.empty() ? std::string("performing general operation") : status_texts.back();
    text += ":\n";
    const std::string what = error.what();
    text += what;
    if (what.empty() || what.back() != '\n')
        text += ".";
    return text;
}

} // namespace SV
