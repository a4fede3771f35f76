// "Copy Transforms" and "Export Transforms...": the overlay's keyframe text
// for After Effects, on the clipboard or in a text file, with CR LF line
// ends in both.
//
// The text is made completely before the clipboard is touched, so a failure
// while making it leaves what the clipboard held; a clipboard that cannot be
// opened or set is reported under the operation's name. The file is replaced
// only once the whole text is written.

#include "app/sorvane.h"

#include "imglib/mask_file.h"
#include "mswin/exception.h"
#include "pipe/plugin_link.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/ui_services.h"
#include "sv/model/composition.h"

#include <sstream>

namespace SV {

namespace {

bool hasTransforms(const SVComp* comp) {
    return comp && !comp->IsEmpty() && !comp->GetOverlay().IsEmpty() && comp->GetOverlay().GetLength() >= 1;
}

std::string keyframeText(SVComp& comp) {
    std::ostringstream text;
    comp.WriteKeyframeText(text);
    return text.str();
}

}  // namespace

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void Sorvane::PutTextOnClipboard(const std::string& text, ui::Window* owner) {
    PutRawTextOnClipboard(text.find('\n') == std::string::npos ? text : WithCrLf(text), owner);
}

void Sorvane::PutRawTextOnClipboard(const std::string& text, ui::Window* owner) {
    PushOperation("copying data into the clipboard");
    if (!ui::clipboard::open(owner ? owner : MainWindow()))
        throw xtd::exception("the clipboard is held open by another program");
    struct Close {
        ~Close() { ui::clipboard::close(); }
    } close;
    if (!ui::clipboard::empty() || !ui::clipboard::setTextFormat(text))
        throw xtd::exception("the text could not be put on the clipboard");
    PopOperation();
}

void Sorvane::registerTransformCommands() {
    ui::CommandMap& map = commands();
    auto enabled = [this](ui::CmdUI& c) { c.enable(hasTransforms(GetComposition())); };
    map.on(cmd::CopyTransforms, [this] { OnCopyTransforms(); });
    map.onUpdate(cmd::CopyTransforms, enabled);
    map.on(cmd::ExportTransforms, [this] { OnExportTransforms(); });
    map.onUpdate(cmd::ExportTransforms, enabled);
}

void Sorvane::OnCopyTransforms() {
    SVComp* comp = GetComposition();
    if (!hasTransforms(comp)) return;
    PutTextOnClipboard(keyframeText(*comp), MainWindow());
    if (m_pluginLink) m_pluginLink->SwitchToAfterEffects();
}

void Sorvane::OnExportTransforms() {
    SVComp* comp = GetComposition();
    if (!hasTransforms(comp)) return;
    ui::FileDialogOptions o;
    o.open = false;
    o.title = "Export Transformations";
    o.defaultExtension = "txt";
    o.filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
    o.flags = ui::ofn::HideReadOnly | ui::ofn::PathMustExist | ui::ofn::OverwritePrompt;
    o.owner = MainWindow();
    const auto chosen = ui::uiServices().fileDialog(o);
    if (!chosen) return;
    PushOperation("exporting transformations");
    const std::string text = WithCrLf(keyframeText(*comp));
    img::WriteBinaryStream(chosen->path, [&](std::ostream& out) { out.write(text.data(), std::streamsize(text.size())); });
    PopOperation();
}

}  // namespace SV
