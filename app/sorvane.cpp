#include "app/sorvane.h"

#include "app/app_resources.h"
#include "app/command_line.h"
#include "app/file_types.h"
#include "app/rendering_state.h"
#include "imglib/image_file.h"
#include "mswin/path.h"
#include "pipe/app_server.h"
#include "pipe/plugin_link.h"
#include "platform/desktop_lock.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/ui_services.h"
#include "platform/ui/window.h"
#include "sv/model/composition.h"
#include "sv/model/messages.h"
#include "sv/track/image_cache.h"
#include "sv/track/model_services.h"
#include "sv/track/processor.h"

#include <stdexcept>

namespace SV {

namespace {

Sorvane* the_app = nullptr;

const char* const Caption = "Sorvane";

}  // namespace

std::unique_ptr<AppFrame> CreateMainFrame(Sorvane& app);

Sorvane::Options Sorvane::Options::program() {
    Options o;
    o.pipeName = pipe_name_app;
    o.pluginPipeName = pipe_name_plugin;
    return o;
}

std::string FrameTitle(const SVComp& composition) {
    if (composition.IsEmpty()) return "Sorvane";
    std::string title;
    const std::string& path = composition.GetProjectPath();
    if (path.empty()) {
        title = "(Untitled)";
    } else {
        mswin::split_path_parts(path, nullptr, nullptr, &title, nullptr);
    }
    if (composition.IsModified()) title += " *";
    return title + " - Sorvane";
}

Sorvane::Sorvane() : Sorvane(Options()) {}

Sorvane::Sorvane(Options options) : m_options(std::move(options)), m_rendering(std::make_unique<RenderingState>()) {
    the_app = this;
    // Before any window or control: the grips load their pictures as they are built.
    RegisterProgramResources();
    // The patterns of every readable format, once for each filter.
    const std::string p1 = img::DefaultReader().Filter();
    m_imageFilter = "Image Files (" + p1 + ")|" + p1 + "|ACDSee Sequence (*.ais)|*.ais|All Files (*.*)|*.*||";
    const std::string p2 = img::DefaultReader().Filter();
    m_renderFilter = "Image Files (" + p2 + ")|" + p2 + "|AVI Sequence (*.avi)|*.avi|All Files (*.*)|*.*||";
    m_pluginLink = std::make_unique<PluginLink>(
        *this, m_options.pluginPipeName.empty() ? pipe_name_plugin : m_options.pluginPipeName);
    openDocument = [](const std::string& path) {
        // The desktop's own opener shows the guide in the user's browser; a
        // desktop without one shows nothing, as a missing help viewer did.
        try {
            platform::start_program({"xdg-open", path}, "ShellExecute");
        } catch (const std::exception&) {
        }
    };
    registerCommands();
}

Sorvane::~Sorvane() {
    if (m_initialised) ExitInstance();
    stopPipeServer();
    if (ui::applicationTarget() == this) ui::setApplicationTarget(nullptr);
    if (the_app == this) the_app = nullptr;
}

Sorvane* Sorvane::instance() { return the_app; }

ui::Window* Sorvane::MainWindow() const {
    return m_frame ? &m_frame->frameWindow() : nullptr;
}

// ---- Life ----------------------------------------------------------------------------

bool Sorvane::InitInstance(const std::vector<std::string>& arguments) {
    SVCommandLineInfo info;
    info.Parse(arguments);
    if (info.m_unregister) {
        try {
            UnregisterFileTypes();
        } catch (const std::exception&) {
        }
        return false;
    }
    if (m_options.registerFileTypes || info.m_register) {
        try {
            RegisterFileTypes();
        } catch (const std::exception&) {
            // A user who may not write the associations still gets the program.
        }
    }
    if (info.m_register) return false;

    loadRecentFiles();
    m_prefs.read(m_profile);
    TheCache().SetQuota(m_prefs.cacheQuota);

    m_images = std::make_unique<ImageFileInfoSource>();
    m_cache = std::make_unique<CacheService>(TheCache());
    m_warper = std::make_unique<MaskWarpService>();
    ModelServices services;
    services.shell = this;
    m_processor = m_options.processor ? m_options.processor : &TheProcessor();
    services.processor = m_processor;
    services.cache = m_cache.get();
    services.images = m_images.get();
    services.warper = m_warper.get();
    m_composition = std::make_unique<SVComp>(services);
    ::SetComposition(m_composition.get());

    ui::setApplicationTarget(this);
    m_frame = m_options.createFrame ? m_options.createFrame(*this) : CreateMainFrame(*this);
    if (!m_frame || !m_frame->LoadFrame()) {
        m_frame.reset();
        ::SetComposition(nullptr);
        m_composition.reset();
        throw std::runtime_error("the main window could not be created");
    }
    ui::setMainWindow(&m_frame->frameWindow());
    m_composition->SetPropertyPanel(m_frame->Properties());
    m_initialised = true;
    // Edit fields get their keys (Delete, Ctrl+Z) before any accelerator.
    ui::loop::setPreTranslateHook([this, alive = std::weak_ptr<int>(m_alive)](ui::QueuedMessage& m) {
        if (!alive.lock()) return ui::loop::defaultPreTranslate(m);
        return ui::preTranslateWithPrecedence(m, m_priorityTables);
    });

    // Messages of other threads reach the frame from now on.
    m_appQueue.SetWakeup([this, alive = std::weak_ptr<int>(m_alive)] {
        ui::loop::postTask([this, alive] {
            if (alive.lock()) DrainAppQueue();
        });
    });
    SetAppMessageQueue(&m_appQueue);
    m_acceptPosts = true;
    EnableFrameMenus(!m_composition->IsEmpty());
    UpdateAviMenuMark();
    UpdateTitle();
    PublishState();
    startPipeServer();

    if (!info.m_fileName.empty() && mswin::file_exists(info.m_fileName))
        PostAppMessage(new FileOpenMessage(mswin::full_path(info.m_fileName)));
    return true;
}

template <class F> void Sorvane::guarded(F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        ReportError(e.what());
    }
}

int Sorvane::Run() {
    for (;;) {
        try {
            return ui::loop::run();
        } catch (const std::exception& e) {
            ReportError(e.what());
        }
    }
}

int Sorvane::RunPending() {
    int n = 0;
    for (;;) {
        try {
            return n + ui::loop::runPending();
        } catch (const std::exception& e) {
            ReportError(e.what());
            ++n;
        }
    }
}

int Sorvane::ExitInstance() {
    if (!m_initialised) return 0;
    m_initialised = false;
    FrameClosing();
    ui::loop::setPreTranslateHook({});
    if (m_frame) {
        ui::FrameWindow& w = m_frame->frameWindow();
        if (w.exists()) w.destroyWindow();
        if (ui::mainWindow() == &w) ui::setMainWindow(nullptr);
    }
    if (m_composition) {
        // The processing thread lets go of the segments before they go.
        if (m_composition->AnyQueued() || m_composition->IsProcessing()) m_composition->StopAllProcessing();
        m_composition->SetPropertyPanel(nullptr);
        ::SetComposition(nullptr);
    }
    m_frame.reset();
    m_composition.reset();
    m_appQueue.Discard();
    m_prefs.write(m_profile);
    saveRecentFiles();
    return 0;
}

void Sorvane::FrameClosing() {
    // No request of the plug-in and no posted message may reach a frame that
    // is going away.
    stopPipeServer();
    m_acceptPosts = false;
    if (GetAppMessageQueue() == &m_appQueue) SetAppMessageQueue(nullptr);
    m_appQueue.SetWakeup({});
    m_appQueue.Discard();
}

void Sorvane::startPipeServer() {
    if (m_options.pipeName.empty() || m_pipeServer) return;
    try {
        // A second copy of the program leaves the pipe to the first.
        if (!app_should_listen(m_options.pipeName)) return;
        m_pipeServer = std::make_unique<::Sleeper>(*m_pluginLink, m_options.pipeName);
    } catch (const std::exception&) {
        m_pipeServer.reset();  // the program works without the plug-in
    }
}

void Sorvane::stopPipeServer() {
    if (m_pipeServer) {
        m_pipeServer->stop();
        m_pipeServer.reset();
    }
}

// ---- Error report and message boxes ---------------------------------------------------

void Sorvane::ReportError(const std::string& text) {
    std::vector<std::string>& stack = MutableActivities();
    const std::string message = command_error_text(stack, std::runtime_error(text));
    stack.clear();
    messageBox(message, ui::mb::Ok | ui::mb::IconStop);
}

int Sorvane::messageBox(const std::string& text, std::uint32_t type) {
    return ui::uiServices().messageBox(text, Caption, type, MainWindow());
}

MessageAnswer Sorvane::ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) {
    std::uint32_t type = buttons == MessageButtons::OkCancel ? ui::mb::OkCancel : ui::mb::Ok;
    type |= icon == MessageIcon::Error ? ui::mb::IconStop
            : icon == MessageIcon::Exclamation ? ui::mb::IconExclamation
                                               : ui::mb::IconInformation;
    return messageBox(text, type) == int(ui::id::Cancel) ? MessageAnswer::Cancel : MessageAnswer::Ok;
}

void Sorvane::report_listener_error(const std::string& text) {
    // On the listener's thread: shown later, without holding the listener.
    if (!m_acceptPosts) return;
    ui::loop::postTask([this, text, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock() && m_initialised) ReportError(text);
    });
}

// ---- State ---------------------------------------------------------------------------

bool Sorvane::processorIdle() const {
    return !m_composition || !m_composition->IsProcessing();
}

bool Sorvane::CanLoadUnderlay() const {
    return (!m_processor || m_processor->IsIdle()) && ui::isMainWindowEnabled();
}

bool Sorvane::CanImportOverlay() const { return m_hasFrames && ui::isMainWindowEnabled(); }

bool Sorvane::IsOverlayEmpty() const { return m_overlayEmpty; }

bool Sorvane::IsProjectEmpty() const { return !m_hasFrames; }

void Sorvane::PublishState() {
    if (!m_composition) {
        m_hasFrames = false;
        m_overlayEmpty = true;
        return;
    }
    m_hasFrames = !m_composition->IsEmpty();
    m_overlayEmpty = m_composition->GetOverlay().GetVisibleSpan().length() < 1;
}

void Sorvane::EnableFrameMenus(bool enable) {
    m_frameMenusEnabled = enable;
    PublishState();
    if (!m_frame) return;
    ui::Menu* bar = m_frame->frameWindow().menuBar();
    if (!bar) return;
    const std::uint32_t flags = ui::mf::ByPosition | (enable ? 0u : ui::mf::Grayed | ui::mf::Disabled);
    auto set = [&](int menu, int position) {
        ui::Menu* m = bar->subMenu(menu);
        if (m && position >= 0 && position < m->itemCount()) m->enableItem(std::uint32_t(position), flags);
    };
    auto fromEnd = [&](int menu, int k) {
        ui::Menu* m = bar->subMenu(menu);
        return m ? m->itemCount() - k : -1;
    };
    set(0, 8);  // File > Render
    set(1, fromEnd(1, 2));  // Edit > Undo Watch, Redo Watch
    set(1, fromEnd(1, 1));
    for (int k = 2; k <= 6; ++k) set(3, fromEnd(3, k));  // Display's settings
    set(4, fromEnd(4, 1));  // Time > Frame Rate
}

void Sorvane::UpdateAviMenuMark() {
    ui::Menu* bar = m_frame ? m_frame->frameWindow().menuBar() : nullptr;
    ui::Menu* file = bar ? bar->subMenu(0) : nullptr;
    ui::Menu* prefs = file ? file->subMenu(13) : nullptr;
    ui::Menu* formats = prefs ? prefs->subMenu(1) : nullptr;
    if (!formats || formats->itemCount() == 0) return;
    // A sub-menu's item cannot be marked by a command's update: set by position.
    const std::uint32_t state = formats->state(0, ui::mf::ByPosition) & 0xFF;
    const std::uint32_t checked = m_prefs.renderingFormat == "avi" ? ui::mf::Checked : 0;
    formats->modifyItem(0, ui::mf::ByPosition | ui::mf::Popup | ui::mf::RadioCheck | checked |
                               (state & (ui::mf::Grayed | ui::mf::Disabled)),
                        0, formats->itemText(0, ui::mf::ByPosition));
}

void Sorvane::UpdateTitle() {
    PublishState();
    if (m_frame && m_composition) m_frame->UpdateTitle();
}

void Sorvane::SetBusy(bool busy) {
    if (m_frame) m_frame->SetBusyCursor(busy);
}

void Sorvane::SetHistoryMenus(const std::vector<std::string>& undoWatch, const std::vector<std::string>& redoWatch) {
    if (!m_frame) return;
    ui::Menu* bar = m_frame->frameWindow().menuBar();
    ui::Menu* edit = bar ? bar->subMenu(1) : nullptr;
    if (!edit || edit->itemCount() < 2) return;
    auto fill = [](ui::Menu* sub, const std::vector<std::string>& items, std::uint32_t firstId) {
        if (!sub) return;
        while (sub->itemCount() > 0) sub->deleteItem(0, ui::mf::ByPosition);
        std::uint32_t id = firstId;
        for (const std::string& text : items) sub->appendItem(id++, text, ui::mf::Grayed);
    };
    fill(edit->subMenu(edit->itemCount() - 2), undoWatch, cmd::UndoWatchFirst);
    fill(edit->subMenu(edit->itemCount() - 1), redoWatch, cmd::RedoWatchFirst);
}

// ---- Messages of other threads ---------------------------------------------------------

void Sorvane::post_app_message(std::unique_ptr<SVMessage> message) {
    if (!m_acceptPosts) return;  // the frame is not there (yet, or any more)
    m_appQueue.Post(std::move(message));
}

void Sorvane::DrainAppQueue() {
    if (!m_initialised) return;
    m_appQueue.Drain();
}

// ---- Recent files ----------------------------------------------------------------------

void Sorvane::loadRecentFiles() {
    std::vector<std::string> paths;
    for (int i = 1; i <= m_recentFiles.capacity(); ++i) {
        const std::string p = m_profile.getString("Recent File List", "File" + std::to_string(i));
        if (!p.empty()) paths.push_back(p);
    }
    m_recentFiles.setPaths(std::move(paths));
}

void Sorvane::saveRecentFiles() const {
    for (int i = 0; i < m_recentFiles.capacity(); ++i) {
        const std::string entry = "File" + std::to_string(i + 1);
        if (i < m_recentFiles.size()) m_profile.writeString("Recent File List", entry, m_recentFiles[i]);
        else m_profile.remove("Recent File List", entry);
    }
}

void Sorvane::addRecentFile(const std::string& path) { m_recentFiles.add(path); }

// ---- Help ------------------------------------------------------------------------------

std::string Sorvane::ManualPath() {
    const std::string program = ProgramPath();
    return program.empty() ? std::string() : mswin::directory_of(program) + "sorvane-guide.html";
}

void Sorvane::OnHelpManual() {
    const std::string path = ManualPath();
    if (path.empty() || !mswin::file_exists(path) || !openDocument) return;
    openDocument(path);
}

// ---- The command map ---------------------------------------------------------------------

void Sorvane::registerCommands() {
    ui::CommandMap& map = commands();
    map.on(cmd::AppAbout, [this] { ui::uiServices().about(MainWindow()); });
    map.onUpdate(cmd::AppAbout, [](ui::CmdUI& c) { c.enable(true); });
    map.on(cmd::HelpManual, [this] { OnHelpManual(); });
    map.onUpdate(cmd::HelpManual, [](ui::CmdUI& c) { c.enable(true); });
    map.on(cmd::AppExit, [this] {
        if (ui::Window* w = MainWindow()) w->post(ui::msg::Close);
    });
    map.onUpdate(cmd::AppExit, [](ui::CmdUI& c) { c.enable(true); });
    registerProjectCommands();
    registerPreferenceCommands();
    registerAfterEffectsCommands();
    registerMaskCommands();
    registerTransformCommands();
    registerSegmentCommands();
    registerRenderCommands();
    registerOverlayCommands();
    registerTimeCommands();
    registerDisplayCommands();
    registerTracklineCommands();
}

}  // namespace SV
