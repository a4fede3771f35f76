#include "platform/ui/ui_services.h"

#include "platform/ui/qt_ui_services.h"

namespace ui {

namespace {
UiServices*& current() {
    static UiServices* s = nullptr;
    return s;
}
}  // namespace

UiServices& uiServices() {
    if (!current()) {
        static QtUiServices qt;
        return qt;
    }
    return *current();
}

void setUiServices(UiServices* services) { current() = services; }

std::vector<FileFilter> parseFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::string piece;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) parts.push_back(piece);
    std::vector<FileFilter> out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty()) break;  // the closing "||"
        out.push_back({parts[i], parts[i + 1]});
    }
    return out;
}

std::vector<std::string> qtNameFilters(const std::string& filter) {
    std::vector<std::string> out;
    for (const FileFilter& f : parseFilter(filter)) {
        // Qt reads the patterns from the last parentheses: give it ours.
        std::string description = f.description;
        const auto open = description.rfind('(');
        if (open != std::string::npos && description.find(')', open) != std::string::npos)
            description = description.substr(0, open);
        while (!description.empty() && description.back() == ' ') description.pop_back();
        std::string patterns = f.patterns;
        for (char& c : patterns)
            if (c == ';') c = ' ';
        out.push_back(description + " (" + patterns + ")");
    }
    return out;
}

}  // namespace ui
