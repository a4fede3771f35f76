// Rendering: File > Render > "Composition..." and "Overlay...", the
// rendering preferences (format, alpha, interlaced fields) and the AVI
// compressor with its sub-menu, its options dialog and its state in the
// settings.
//
// A rendering is one modal stretch of the user-interface thread: the output
// is chosen, the writer chain made, the preview set to the rendering's
// display settings, and each frame of the work area shown, waited for (the
// preview pumps the thread's messages meanwhile, so the progress dialog's
// Cancel works) and written; the main window is disabled meanwhile. A frame
// goes into the output only when the preview's image is the composite of
// that very frame; an empty or stale image fails the rendering. Whatever
// ends it (completion, Cancel, an error), the progress dialog goes and the
// main window is enabled, the preview's settings, play mode and displayed
// frame are put back, and the chain is deleted, which closes an AVI file
// with the frames written so far; image files already written stay. An
// error leaves "rendering" on the operation stack for the error report.
//
// Probing every installed encoder takes long, so the compressor list is
// made once per program run, when the AVI sub-menu is first opened or by
// the first AVI rendering, and made again only when asked
// (RefreshAviCoderMenu).

#include "app/render_view.h"
#include "app/rendering_state.h"
#include "app/sorvane.h"

#include "imglib/image_file.h"
#include "mswin/path.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/ui_services.h"
#include "sv/model/composition.h"
#include "sv/render/image_writer.h"

#include <algorithm>
#include <cctype>

namespace SV {

namespace {

constexpr int ProbeWidth = 720;
constexpr int ProbeHeight = 576;

// The installed compressors that take a frame of the probe size, probed
// once for the whole process (several application objects live one after
// another in tests) and again only on refresh.
const std::vector<img::avi::compressor_info>& installedCoders(bool refresh) {
    static std::vector<img::avi::compressor_info> list;
    static bool probed = false;
    if (!probed || refresh) {
        std::vector<img::avi::compressor_info> found;
        img::avi::enumerate_compressors(found, ProbeWidth, ProbeHeight);
        list.swap(found);
        probed = true;
    }
    return list;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool sameText(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// The rendering preferences' key of a compressor's options; empty for a
// code that cannot name a key.
std::string coderStateSection(const std::string& code) {
    if (code.empty() || code.find('\\') != std::string::npos) return {};
    return std::string(Preferences::Section) + "\\AviCoders\\" + code;
}

// The options dialog of a compressor: its description as the title, one
// row per option with its current value. A boolean shows as a check box
// ("1" and "0"), an integer with named values as their list (each giving
// its number), every other option as its text.
ui::OptionsDialogOptions coderOptions(const img::avi::compressor& coder) {
    using kind = img::avi::option_info::kind;
    ui::OptionsDialogOptions o;
    if (coder.info()) o.title = coder.info()->description;
    for (const img::avi::option_info& option : coder.configuration()) {
        ui::OptionField f;
        f.name = option.name;
        f.help = option.help;
        f.value = option.value;
        if (option.type == kind::boolean) {
            f.kind = ui::OptionField::Kind::Boolean;
            const std::string v = lower(option.value);
            f.value = v == "1" || v == "true" ? "1" : "0";  // "auto" shows unchecked
        } else if (option.type == kind::integer && !option.choices.empty()) {
            f.kind = ui::OptionField::Kind::Choice;
            for (const img::avi::option_choice& c : option.choices) {
                const std::string number = std::to_string(c.value);
                f.choices.push_back({c.help.empty() ? c.name : c.name + " (" + c.help + ")", number});
                if (option.value == c.name) f.value = number;
            }
        } else if (option.type == kind::flags && !option.choices.empty()) {
            std::string names;
            for (const img::avi::option_choice& c : option.choices) names += (names.empty() ? "" : ", ") + c.name;
            f.help += (f.help.empty() ? "" : " ") + std::string("(flags: ") + names + ")";
        }
        o.fields.push_back(std::move(f));
    }
    return o;
}

struct FormatCommand {
    std::uint32_t id;
    const char* format;
    const char* alias;  // also marks the item
};

const FormatCommand formatCommands[] = {
    {cmd::FormatBmp, "bmp", nullptr}, {cmd::FormatGif, "gif", nullptr},  {cmd::FormatJpeg, "jpg", "jpeg"},
    {cmd::FormatPng, "png", nullptr}, {cmd::FormatTga, "tga", nullptr}, {cmd::FormatTiff, "tif", "tiff"},
};

// The chosen output of a rendering.
struct Output {
    std::string drive, directory, name, extension;
    bool avi = false;
    std::string format;  // image output: the file format
};

// The preview's settings for a rendering, put back when it ends.
class RenderViewState {
public:
    RenderViewState(RenderView& view, PreviewView* preview, SVComp& comp, bool overlayOnly)
        : view_(view), preview_(preview), comp_(comp), saved_(view.GetDisplaySettings()),
          playMode_(preview ? preview->GetPlayMode() : 0), frame_(comp.GetDisplayFrame()) {
        merge::MergeDetails s = saved_;
        s.underlayVisible = !overlayOnly;
        if (comp.GetTask() == TT_Tracking) s.overlayVisible = true;
        s.maskVisible = false;
        s.overlayOpacity = 1.0f;
        s.interpolation = 1;
        if (overlayOnly) s.background = merge::Pixel{0, 0, 0, 0};
        if (preview_) preview_->SetPlayMode(0);
        view_.SetDisplaySettings(s);
    }
    ~RenderViewState() {
        view_.SetDisplaySettings(saved_);
        if (preview_) preview_->SetPlayMode(playMode_);
        comp_.SetDisplayFrame(frame_, true);
        comp_.Redraw();
    }
    RenderViewState(const RenderViewState&) = delete;
    RenderViewState& operator=(const RenderViewState&) = delete;

private:
    RenderView& view_;
    PreviewView* preview_;
    SVComp& comp_;
    merge::MergeDetails saved_;
    int playMode_;
    int frame_;
};

// The progress dialog over the disabled main window.
class RenderProgressDlg {
public:
    RenderProgressDlg(int total, ui::Window* main) : main_(main), total_(total) {
        dialog_ = ui::uiServices().createProgressDialog("Rendering...", total, main);
        if (main_) main_->enableWindow(false);
        dialog_->setRange(total);
        Show(0);
    }
    ~RenderProgressDlg() {
        if (main_) main_->enableWindow(true);
        dialog_.reset();
    }
    RenderProgressDlg(const RenderProgressDlg&) = delete;
    RenderProgressDlg& operator=(const RenderProgressDlg&) = delete;

    void Show(int done) {
        dialog_->setText(std::to_string(done) + " / " + std::to_string(total_));
        dialog_->setPosition(done);
    }
    bool Visible() const { return dialog_->isVisible(); }

private:
    std::unique_ptr<ui::ProgressDialog> dialog_;
    ui::Window* main_;
    int total_;
};

}  // namespace

// ---- Commands --------------------------------------------------------------------------

void Sorvane::registerRenderCommands() {
    ui::CommandMap& map = commands();
    auto hasFrames = [this] { return m_composition && !m_composition->IsEmpty(); };
    map.on(cmd::RenderComposition, [this] { RenderWorkArea(false); });
    map.onUpdate(cmd::RenderComposition, [hasFrames](ui::CmdUI& c) { c.enable(hasFrames()); });
    map.on(cmd::RenderOverlay, [this] { RenderWorkArea(true); });
    map.onUpdate(cmd::RenderOverlay, [this, hasFrames](ui::CmdUI& c) {
        c.enable(hasFrames() && !m_composition->GetOverlay().IsEmpty());
    });

    for (const FormatCommand& f : formatCommands) {
        map.on(f.id, [this, &f] {
            m_prefs.renderingFormat = f.format;
            UpdateAviMenuMark();
        });
        map.onUpdate(f.id, [this, &f](ui::CmdUI& c) {
            c.setRadio(m_prefs.renderingFormat == f.format || (f.alias && m_prefs.renderingFormat == f.alias));
        });
    }
    map.on(cmd::RenderAlpha, [this] { m_prefs.renderingAlpha = !m_prefs.renderingAlpha; });
    map.onUpdate(cmd::RenderAlpha, [this](ui::CmdUI& c) {
        const std::string& f = m_prefs.renderingFormat;
        const bool on = f != "jpg" && f != "jpeg" && f != "gif";
        c.enable(on);
        c.setCheck(on && m_prefs.renderingAlpha ? 1 : 0);
    });
    for (int field = 0; field <= 2; ++field) {
        const std::uint32_t id = cmd::FieldOff + std::uint32_t(field);
        map.on(id, [this, field] { m_prefs.renderingField = field; });
        map.onUpdate(id, [this, field](ui::CmdUI& c) { c.setRadio(m_prefs.renderingField == field); });
    }
    for (int i = 0; i < RenderingState::MaxCoders; ++i) {
        const std::uint32_t id = cmd::AviCoderFirst + std::uint32_t(i);
        map.on(id, [this, i] { SelectAviCoder(i); });
        map.onUpdate(id, [this, i](ui::CmdUI& c) {
            const RenderingState& r = *m_rendering;
            const img::avi::compressor_info* chosen = r.chosen.info();
            c.setRadio(m_prefs.renderingFormat == "avi" && chosen && std::size_t(i) < r.compressors.size() &&
                       *chosen == r.compressors[std::size_t(i)]);
        });
    }
    // Opening the Rendering Format menu asks its first item, the AVI
    // sub-menu, through that sub-menu's first item: the placeholder.
    map.onUpdate(cmd::AviCoderStub, [this](ui::CmdUI& c) {
        if (!m_rendering->menuBuilt) BuildAviCoderMenu();
        c.enable(true);
    });
}

// ---- The compressor menu ------------------------------------------------------------------

ui::Menu* Sorvane::aviCoderMenu() const {
    ui::Menu* bar = m_frame ? m_frame->frameWindow().menuBar() : nullptr;
    ui::Menu* file = bar ? bar->subMenu(0) : nullptr;
    ui::Menu* prefs = file ? file->subMenu(13) : nullptr;
    ui::Menu* formats = prefs ? prefs->subMenu(1) : nullptr;
    return formats ? formats->subMenu(0) : nullptr;
}

const std::vector<img::avi::compressor_info>& Sorvane::AviCoders() const { return m_rendering->compressors; }

bool Sorvane::AviCoderMenuBuilt() const { return m_rendering->menuBuilt; }

const img::avi::compressor* Sorvane::ChosenAviCoder() const {
    return m_rendering->chosen.is_open() ? &m_rendering->chosen : nullptr;
}

void Sorvane::BuildAviCoderMenu() { fillAviCoderMenu(false); }

void Sorvane::RefreshAviCoderMenu() { fillAviCoderMenu(true); }

void Sorvane::fillAviCoderMenu(bool probeAgain) {
    RenderingState& r = *m_rendering;
    const auto& installed = installedCoders(probeAgain);
    r.compressors.assign(installed.begin(),
                         installed.begin() + std::min<std::ptrdiff_t>(std::ptrdiff_t(installed.size()),
                                                                      RenderingState::MaxCoders));
    if (ui::Menu* avi = aviCoderMenu()) {
        // The placeholder, or the entries of an earlier filling.
        while (avi->itemCount() > 0) avi->deleteItem(0, ui::mf::ByPosition);
        for (std::size_t i = 0; i < r.compressors.size(); ++i) {
            const img::avi::compressor_info& c = r.compressors[i];
            avi->appendItem(cmd::AviCoderFirst + std::uint32_t(i), c.name + (c.has_configuration ? " ..." : ""));
        }
    }
    r.chosen.close();
    const std::string saved = m_profile.getString(Preferences::Section, "AviCoder");
    if (!saved.empty()) {
        for (const img::avi::compressor_info& c : r.compressors) {
            if (c.code != saved) continue;
            try {
                r.chosen.open(c);
                LoadAviCoderState();
            } catch (const std::exception&) {
                r.chosen.close();  // listed, yet it cannot start: none is chosen
            }
            break;
        }
    }
    r.menuBuilt = true;
}

void Sorvane::SelectAviCoder(int index) {
    RenderingState& r = *m_rendering;
    if (index < 0 || std::size_t(index) >= r.compressors.size()) return;
    m_prefs.renderingFormat = "avi";
    UpdateAviMenuMark();
    const img::avi::compressor_info& entry = r.compressors[std::size_t(index)];
    if (!r.chosen.info() || !(*r.chosen.info() == entry)) {
        r.chosen.open(entry);
        LoadAviCoderState();
    }
    if (entry.has_configuration) ConfigureAviCoder();
    SaveAviCoder();
}

void Sorvane::ConfigureAviCoder() {
    img::avi::compressor& chosen = m_rendering->chosen;
    ui::OptionsDialogOptions o = coderOptions(chosen);
    if (o.fields.empty()) return;
    o.owner = MainWindow();
    const auto values = ui::uiServices().optionsDialog(o);
    if (!values) return;
    // All or nothing: a value the compressor refuses puts back the options
    // it had before the dialog.
    std::vector<std::uint8_t> before;
    chosen.get_state(before);
    for (std::size_t i = 0; i < values->size() && i < o.fields.size(); ++i) {
        const auto& [name, value] = (*values)[i];
        if (value == o.fields[i].value) continue;
        try {
            chosen.set_option(name, value);
        } catch (const img::avi::exception&) {
            chosen.set_state(before);
            messageBox(std::string(img::avi::text_option) + " \"" + name + "\": \"" + value + "\"",
                       ui::mb::Ok | ui::mb::IconExclamation);
            return;
        }
    }
}

bool Sorvane::SaveAviCoder() {
    const RenderingState& r = *m_rendering;
    if (!r.chosen.is_open()) return false;
    const std::string& code = r.chosen.info()->code;
    if (!m_profile.writeString(Preferences::Section, "AviCoder", code)) return false;
    const std::string section = coderStateSection(code);
    if (section.empty()) return false;
    std::vector<std::uint8_t> state;
    r.chosen.get_state(state);
    return m_profile.writeBinary(section, "State", std::string(state.begin(), state.end()));
}

bool Sorvane::LoadAviCoderState() {
    RenderingState& r = *m_rendering;
    if (!r.chosen.is_open()) return false;
    const std::string section = coderStateSection(r.chosen.info()->code);
    if (section.empty()) return false;
    const auto bytes = m_profile.getBinary(section, "State");
    if (!bytes) return false;
    return r.chosen.set_state(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
}

std::string Sorvane::AviCoderPrompt(std::uint32_t id) const {
    const RenderingState& r = *m_rendering;
    if (id < cmd::AviCoderFirst || id - cmd::AviCoderFirst >= r.compressors.size()) return {};
    return "Selects AVI as default rendering format, which will encoded using " +
           r.compressors[id - cmd::AviCoderFirst].description + ", and opens coder's configuration dialog";
}

// ---- Rendering ---------------------------------------------------------------------------------

void Sorvane::RenderWorkArea(bool overlayOnly) {
    SVComp* comp = m_composition.get();
    RenderView* view = m_frame ? m_frame->RenderingView() : nullptr;
    if (!comp || comp->IsEmpty() || !view) return;
    const int frames = comp->GetFrameCount();
    const My::Span area = comp->GetWorkArea();
    const int first = std::clamp(area.first, 0, frames);
    const int last = std::clamp(area.last, first, frames);

    if (comp->WorkAreaPending() &&
        messageBox("Rendering range intersect segments that are being processed.\nRendering results may omit data of "
                   "these segments. Proceed?",
                   ui::mb::OkCancel | ui::mb::IconExclamation) != int(ui::id::Ok))
        return;

    const std::string proposedName = mswin::split_path(comp->GetFrames()[std::size_t(std::min(first, frames - 1))]);
    const std::string proposedFormat = m_prefs.renderingFormat;
    img::ExtensionList writable;
    img::DefaultWriter().Extensions(writable);
    Output out;
    for (;;) {
        ui::FileDialogOptions o;
        o.open = false;
        o.title = "Choose Directory for Output Sequence";
        o.fileName = proposedName + "." + proposedFormat;
        o.defaultExtension = proposedFormat;
        o.filter = m_renderFilter;
        o.filterIndex = sameText(proposedFormat, "avi") ? 2 : 1;
        o.flags = ui::ofn::HideReadOnly | ui::ofn::NoChangeDir | ui::ofn::OverwritePrompt | ui::ofn::PathMustExist;
        o.owner = MainWindow();
        const auto chosen = ui::uiServices().fileDialog(o);
        if (!chosen) return;
        mswin::split_path_parts(chosen->path, &out.drive, &out.directory, &out.name, &out.extension);
        if (!out.extension.empty() && out.extension[0] == '.') out.extension.erase(0, 1);
        if (sameText(out.extension, "avi")) {
            out.avi = true;
            break;
        }
        if (!sameText(out.name, proposedName)) {
            messageBox("Change of file name is prohibited,\nyou should point out output directory only.",
                       ui::mb::Ok | ui::mb::IconExclamation);
            continue;
        }
        if (sameText(out.extension, proposedFormat)) {
            out.format = proposedFormat;
            break;
        }
        if (!out.extension.empty() && img::HasExtension(writable, out.extension)) {
            out.format = lower(out.extension);  // for this rendering only
            break;
        }
        messageBox("Entered format (file extension) is not supported.", ui::mb::Ok | ui::mb::IconExclamation);
    }

    comp->EndMaskEditing();
    PreviewView* preview = m_frame->View();
    if (preview) preview->SetPlayMode(0);
    PushOperation("rendering");

    // Destroyed in the reverse order: the dialog, then the preview's
    // settings, then the chain.
    std::unique_ptr<ImageWriter> writer;
    if (out.avi) {
        if (!m_rendering->menuBuilt) BuildAviCoderMenu();
        if (!m_rendering->chosen.is_open()) {
            messageBox("Please choose AVI coder through\nFile|Preferences|Rendering Format|AVI menu.",
                       ui::mb::Ok | ui::mb::IconExclamation);
            PopOperation();
            return;
        }
        img::avi::frame_format format;
        format.width = std::int32_t(comp->GetWidth());
        format.height = std::int32_t(comp->GetHeight());
        format.rate = comp->GetFramerate();
        format.scale = 1;
        format.alpha = m_prefs.renderingAlpha;
        const std::string path = mswin::make_path(&out.drive, &out.directory, &out.name, &out.extension);
        writer = std::make_unique<AviWriter>(m_rendering->chosen, path, format, &comp->GetFrames());
    } else {
        auto images = std::make_unique<DiscreteWriter>(out.drive, out.directory, out.format, m_prefs.renderingAlpha,
                                                       comp->GetFrames(), first);
        // Refused before the first frame: an output that would replace an
        // underlay frame.
        images->CheckOutputs(0, m_prefs.renderingField != 0 ? (last - first) / 2 : last - first);
        writer = std::move(images);
    }
    if (m_prefs.renderingField != 0) {
        std::unique_ptr<ImageWriter> inner = std::move(writer);
        writer = std::make_unique<FieldWriter>(inner, m_prefs.renderingField == 1);
    }

    auto state = std::make_unique<RenderViewState>(*view, preview, *comp, overlayOnly);
    auto progress = std::make_unique<RenderProgressDlg>(last - first, MainWindow());
    const RenderOutcome outcome = RenderFrames(*view, *writer, first, last, [&](std::int32_t done, std::int32_t) {
        progress->Show(done);
        return progress->Visible();
    });
    if (outcome == RenderOutcome::Interrupted)
        messageBox("Rendering interrupted by user.", ui::mb::Ok | ui::mb::IconExclamation);

    PopOperation();
    progress.reset();
    state.reset();
    writer.reset();
    if (outcome == RenderOutcome::Completed)
        messageBox("Rendering completed successfully.", ui::mb::Ok | ui::mb::IconInformation);
}

}  // namespace SV
