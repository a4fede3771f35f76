#pragma once
// The application object: the program's one `Sorvane`. It owns the
// composition and the main frame, reads the preferences and the command line,
// keeps the file associations, serves the After Effects plug-in's pipe, runs
// the message loop and turns every exception that escapes a command into the
// "Error while ..." report, and it is the target at the end of every command
// route: the project, preference, overlay-default and After Effects commands
// are its handlers (their sources are split by subject: sorvane.cpp,
// project_commands.cpp, preference_commands.cpp, after_effects.cpp).
//
// Start-up order: command line ("reg" and "unreg" end the program after
// writing or removing the file associations), the associations at every
// start, the preferences, the composition, the main frame; only then the pipe
// server, so a request of the plug-in never meets a half-built frame; and the
// pipe server stops before the frame goes. Messages that other threads post
// wait in one queue (SV::MainThreadQueue) that the user-interface thread
// drains; what is still queued when the frame goes is dropped unexecuted.
//
// Long operations push a lower-case name ("loading sequence", "opening
// project", "saving project", ...) and pop it when they return normally; an
// escaping exception leaves its name on the stack for the report, which then
// empties it. The same stack serves the composition's activities and the
// After Effects link's status texts.

#include "app/preferences.h"
#include "app/profile.h"
#include "imglib/avi.h"
#include "pipe/app_services.h"
#include "platform/ui/command.h"
#include "platform/ui/menu.h"
#include "sv/model/app_message.h"
#include "sv/model/services.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SVComp;
class Sleeper;

namespace ui {
class AcceleratorTable;
class FrameWindow;
class Window;
}  // namespace ui

namespace SV {

class PluginLink;
class RenderView;
struct RenderingState;
class CacheService;
class Trackline;
class MaskWarpService;

// What the application needs of its main window; the main frame implements
// it, tests may give a frame of their own.
class AppFrame {
public:
    virtual ~AppFrame() = default;
    // The real window: menus, dialogs' owner, the main window of the loop.
    virtual ui::FrameWindow& frameWindow() = 0;
    // Creates the window and shows it; false when it cannot be created.
    virtual bool LoadFrame() = 0;
    virtual void UpdateTitle() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // The preview, the first to get commands; null while it has none.
    virtual PreviewView* View() { return nullptr; }
    // The preview as a rendering drives it; null while it has none.
    virtual RenderView* RenderingView() { return nullptr; }
    // The panel that shows the composition's objects' properties; null for none.
    virtual PropertyPanel* Properties() { return nullptr; }
    // The time line in the bottom bar; null while there is none.
    virtual Trackline* TimeLine() { return nullptr; }
};

// The window title for the composition: "Sorvane" without a sequence, else
// the project's file name without folder and extension (or "(Untitled)"),
// " *" when modified, then " - Sorvane".
std::string FrameTitle(const SVComp& composition);

// Command identifiers of the application's own commands.
namespace cmd {
constexpr std::uint32_t AppAbout = 57664;
constexpr std::uint32_t HelpManual = 33124;
constexpr std::uint32_t AppExit = 57665;
constexpr std::uint32_t FileNew = 57600;
constexpr std::uint32_t FileOpen = 57601;
constexpr std::uint32_t FileClose = 57602;
constexpr std::uint32_t FileSave = 57603;
constexpr std::uint32_t FileSaveAs = 57604;
constexpr std::uint32_t EditClear = 57632;
constexpr std::uint32_t EditUndo = 57643;
constexpr std::uint32_t EditRedo = 57644;
constexpr std::uint32_t FileMru1 = 0xE110;
constexpr std::uint32_t FileMru4 = 0xE113;
constexpr std::uint32_t Cache25 = 32823;
constexpr std::uint32_t Cache50 = 32824;
constexpr std::uint32_t Cache75 = 32825;
constexpr std::uint32_t CachePurge = 32826;
constexpr std::uint32_t HintEnglish = 32879;
constexpr std::uint32_t HintRussian = 32880;
constexpr std::uint32_t AlignTopLeft = 32845;     // ... 32848 bottom-right
constexpr std::uint32_t AlignBottomRight = 32848;
constexpr std::uint32_t AlphaStraight = 32849;    // ... 32852 inverted premultiplied
constexpr std::uint32_t AlphaInvertedPremul = 32852;
// The history sub-menus' entries (text only, never enabled).
constexpr std::uint32_t UndoWatchFirst = 34000;
constexpr std::uint32_t ImportMask = 32804;
constexpr std::uint32_t ExportMask = 32832;
constexpr std::uint32_t CopyTransforms = 33108;
constexpr std::uint32_t ExportTransforms = 33107;
constexpr std::uint32_t RedoWatchFirst = 34500;
constexpr std::uint32_t NewSegment = 32773;
constexpr std::uint32_t NewFromActive = 32854;
constexpr std::uint32_t ActivateBelow = 33122;
constexpr std::uint32_t ActivateAbove = 33123;
constexpr std::uint32_t Process = 32774;
constexpr std::uint32_t CancelProcess = 32814;
constexpr std::uint32_t ProcessAll = 33105;
constexpr std::uint32_t CancelAll = 33106;
constexpr std::uint32_t Trim = 33125;
constexpr std::uint32_t ImportOverlay = 32803;
constexpr std::uint32_t RenderComposition = 32867;
constexpr std::uint32_t RenderOverlay = 32868;
constexpr std::uint32_t FormatBmp = 32835;
constexpr std::uint32_t FormatPng = 32836;
constexpr std::uint32_t FormatTga = 32837;
constexpr std::uint32_t FormatTiff = 32838;
constexpr std::uint32_t FormatJpeg = 32841;
constexpr std::uint32_t FormatGif = 32843;
constexpr std::uint32_t RenderAlpha = 32869;
constexpr std::uint32_t FieldOff = 33102;  // 33103 upper first, 33104 lower first
constexpr std::uint32_t FieldUpper = 33103;
constexpr std::uint32_t FieldLower = 33104;
constexpr std::uint32_t AviCoderFirst = 33000;  // ... 33099
constexpr std::uint32_t AviCoderStub = 33101;
// Time menu.
constexpr std::uint32_t PlayForward = 32771;
constexpr std::uint32_t PlayBackward = 32772;
constexpr std::uint32_t Pause = 32830;
constexpr std::uint32_t TogglePlayForward = 32877;   // Space, Num 0
constexpr std::uint32_t TogglePlayBackward = 32878;  // Alt+Space
constexpr std::uint32_t PreviousFrame = 32872;
constexpr std::uint32_t NextFrame = 32871;
constexpr std::uint32_t FirstFrame = 33110;
constexpr std::uint32_t LastFrame = 33111;
constexpr std::uint32_t WorkAreaStart = 32874;
constexpr std::uint32_t WorkAreaEnd = 32875;
constexpr std::uint32_t SegmentBackEnd = 33112;
constexpr std::uint32_t SegmentFrontEnd = 33113;
constexpr std::uint32_t GoToFrame = 33119;
constexpr std::uint32_t Follow = 32876;
constexpr std::uint32_t AutoFollow = 33126;
constexpr std::uint32_t Loop = 32855;
constexpr std::uint32_t Rate10 = 32818;
constexpr std::uint32_t Rate25 = 32819;
constexpr std::uint32_t Rate30 = 32821;
constexpr std::uint32_t Rate50 = 32820;
// Display menu.
constexpr std::uint32_t DisplayPreview = 32800;
constexpr std::uint32_t EditMask = 32801;
constexpr std::uint32_t EditOverlay = 32802;
constexpr std::uint32_t ShowUnderlay = 32780;
constexpr std::uint32_t ShowOverlay = 32781;
constexpr std::uint32_t ShowMask = 32782;
constexpr std::uint32_t InverseMask = 32816;
constexpr std::uint32_t BackgroundSystem = 32831;
constexpr std::uint32_t BackgroundBlack = 32795;
constexpr std::uint32_t BackgroundRed = 32796;
constexpr std::uint32_t BackgroundGreen = 32797;
constexpr std::uint32_t BackgroundBlue = 32798;
constexpr std::uint32_t BackgroundWhite = 32799;
constexpr std::uint32_t BackgroundCustom = 32833;
constexpr std::uint32_t MaskBlack = 32790;
constexpr std::uint32_t MaskRed = 32791;
constexpr std::uint32_t MaskGreen = 32792;
constexpr std::uint32_t MaskBlue = 32793;
constexpr std::uint32_t MaskWhite = 32794;
constexpr std::uint32_t MaskCustom = 32834;
constexpr std::uint32_t OverlayOpacity10 = 32858;  // ... 32862 100 %
constexpr std::uint32_t MaskOpacity10 = 32784;     // 32786 ... 32789 25 % to 100 %
constexpr std::uint32_t NearestNeighbour = 32839;
constexpr std::uint32_t Bilinear = 32840;
constexpr std::uint32_t TracklineZoomIn = 33114;
constexpr std::uint32_t TracklineZoomOut = 33115;
constexpr std::uint32_t TracklineFit = 33116;
constexpr std::uint32_t BeginWorkArea = 33117;
constexpr std::uint32_t EndWorkArea = 33118;
constexpr std::uint32_t SetSegmentBack = 33120;
constexpr std::uint32_t SetSegmentFront = 33121;
}  // namespace cmd

// Every line feed preceded by a carriage return.
std::string WithCrLf(const std::string& text);

class Sorvane : public ui::CommandTarget, public Shell, public AppServices {
public:
    struct Options {
        // The pipe served for the plug-in; empty: none.
        std::string pipeName;
        // The plug-in's pipe the After Effects commands talk to.
        std::string pluginPipeName;
        // Write the file associations at every start (the program does).
        bool registerFileTypes = true;
        // Null: the program's processor (its worker thread starts on first use).
        ProcessingQueue* processor = nullptr;
        // Null: the program's main frame.
        std::function<std::unique_ptr<AppFrame>(Sorvane&)> createFrame;
        // Options for the program itself: the real pipes.
        static Options program();
    };

    Sorvane();
    explicit Sorvane(Options options);
    ~Sorvane() override;
    Sorvane(const Sorvane&) = delete;
    Sorvane& operator=(const Sorvane&) = delete;

    // The one application object while it exists.
    static Sorvane* instance();

    // ---- Life ----------------------------------------------------------------------
    // Arguments after the program's name. False: end without a message loop.
    bool InitInstance(const std::vector<std::string>& arguments);
    // The message loop, run again after each reported error; returns the exit code.
    int Run();
    // Dispatches what is pending now, with the same error report as Run (tests).
    int RunPending();
    // Stops the pipe server, deletes the frame and the composition, writes the
    // preferences.
    int ExitInstance();

    // ---- Operation names and the error report ---------------------------------------
    void PushOperation(const std::string& name) { PushActivity(name); }
    // The text on the clipboard for the owner (the main window when none),
    // with CR LF line ends, or unchanged; a clipboard that cannot be opened
    // or set raises, under "copying data into the clipboard".
    void PutTextOnClipboard(const std::string& text, ui::Window* owner = nullptr);
    void PutRawTextOnClipboard(const std::string& text, ui::Window* owner = nullptr);
    void PopOperation() { PopActivity(); }
    // "Error while " + the innermost name (or "performing general operation") +
    // ":\n" + text, a full stop unless that ends in a line feed; the stack is
    // emptied; a stop box with OK.
    void ReportError(const std::string& text);

    // ---- State tests (safe from the pipe server's thread) ----------------------------
    bool CanLoadUnderlay() const;
    bool CanImportOverlay() const;
    bool IsOverlayEmpty() const;
    bool IsProjectEmpty() const;

    SVComp* GetComposition() const { return m_composition.get(); }
    AppFrame* GetMainFrame() const { return m_frame.get(); }
    ui::Window* MainWindow() const;
    // Greys or enables the sub-menus that have no command of their own (Render,
    // the history lists, the display settings, the frame rate).
    void EnableFrameMenus(bool enable);
    // The "AVI" item of Rendering Format opens a sub-menu: its radio mark is set
    // here, from the rendering format.
    void UpdateAviMenuMark();
    bool FrameMenusEnabled() const { return m_frameMenusEnabled; }

    // ---- Overlay import (overlay_commands.cpp) ---------------------------------------
    void OnImportOverlay();
    // The files become the overlay (one undoable step) and the user is told
    // what was imported; nothing while no sequence is loaded or a modal
    // window is up.
    void ImportOverlay(const std::vector<std::string>& files);

    // ---- Rendering (render_commands.cpp) --------------------------------------------
    // File > Render: the work area into an AVI file or one image file a frame.
    void RenderWorkArea(bool overlayOnly);
    // Fills the AVI sub-menu with the installed compressors (probed once per
    // run) and opens the one saved in the settings.
    void BuildAviCoderMenu();
    // The same after probing the installed compressors again.
    void RefreshAviCoderMenu();
    // Chooses the compressor; one with options then shows its options dialog.
    void SelectAviCoder(int index);
    bool SaveAviCoder();
    bool LoadAviCoderState();
    // The status prompt of the compressor item 33000 + i.
    std::string AviCoderPrompt(std::uint32_t id) const;
    const std::vector<img::avi::compressor_info>& AviCoders() const;
    bool AviCoderMenuBuilt() const;
    // Null while none is chosen.
    const img::avi::compressor* ChosenAviCoder() const;

    // ---- Project commands -----------------------------------------------------------
    void OnFileNew();
    void OnFileOpen();
    // The close procedure: asks about processing and unsaved changes, then
    // empties the composition. Afterwards a sequence is still loaded exactly
    // when the user cancelled.
    void OnFileClose();
    // True when the project was written (false when there was nothing to
    // save or the user cancelled the file dialog).
    bool OnFileSave();
    bool OnFileSaveAs();
    // Opens a project; false when the user kept the current one.
    bool OpenDocumentFile(const std::string& path);
    void LoadSequence(const std::string& path);
    void OpenSequence(const std::vector<std::string>& files);
    void OpenPluginSequence(const std::vector<std::string>& files, unsigned framerate,
                            const PixelAspectRatio& aspect, int startFrame);
    void OnEditUndo();
    void OnEditRedo();
    void OnEditClear();
    void OnUpdateEditUndo(ui::CmdUI& cmdUI);
    void OnUpdateEditRedo(ui::CmdUI& cmdUI);

    // ---- Preferences ----------------------------------------------------------------
    Preferences& prefs() { return m_prefs; }
    const Profile& profile() const { return m_profile; }
    ui::RecentFileList& recentFiles() { return m_recentFiles; }
    void SetCacheQuota(float quota);

    // ---- Keys -----------------------------------------------------------------------
    // Tables asked before the main frame's own accelerators (the mask editor's,
    // while it edits); a key aimed at an edit field goes to the field first.
    void SetPriorityAccelerators(std::vector<const ui::AcceleratorTable*> tables) {
        m_priorityTables = std::move(tables);
    }

    // ---- Help -------------------------------------------------------------------
    // The user's guide installed beside the program.
    static std::string ManualPath();
    void OnHelpManual();
    // How the manual is shown: the desktop's opener by default; tests record.
    std::function<void(const std::string& path)> openDocument;

    const std::string& imageFilter() const { return m_imageFilter; }
    const std::string& renderFilter() const { return m_renderFilter; }
    PluginLink* pluginLink() const { return m_pluginLink.get(); }
    bool pipeServerRunning() const { return m_pipeServer != nullptr; }
    MainThreadQueue& appQueue() { return m_appQueue; }

    // ---- Shell (the composition's neighbour) -----------------------------------------
    MessageAnswer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override;
    void EnableCompositionMenus(bool enable) override { EnableFrameMenus(enable); }
    void OpenProjectCommand(const std::string& file) override { OpenDocumentFile(file); }
    void OpenSequenceCommand(const std::string& file) override { LoadSequence(file); }
    void SetBusy(bool busy) override;
    int OverlayAlignmentPreference() const override { return m_prefs.overlayAlignment; }
    int OverlayAlphaPreference() const override { return m_prefs.overlayAlpha; }
    void UpdateTitle() override;
    void SetHistoryMenus(const std::vector<std::string>& undoWatch,
                         const std::vector<std::string>& redoWatch) override;

    // ---- AppServices (the After Effects link) ------------------------------------------
    bool app_is_idle() const override { return CanLoadUnderlay(); }
    bool app_ready_for_overlay() const override { return CanImportOverlay(); }
    bool app_has_no_segments() const override { return IsOverlayEmpty(); }
    bool app_has_no_underlay() const override { return IsProjectEmpty(); }
    void load_underlay(const FrameList& frames, unsigned framerate, const PixelAspectRatio& pixelAspect,
                       int startFrame) override;
    void load_overlay(const FrameList& frames) override;
    void fill_transformations_message(Message& message) override;
    void fill_project_message(Message& message) override;
    void post_app_message(std::unique_ptr<SVMessage> message) override;
    std::vector<std::string>& status_texts() override { return MutableActivities(); }
    PossibleActions& possible_actions() override { return m_pluginActions; }
    LaunchCommand after_effects_launch_setting() override;
    void report_listener_error(const std::string& text) override;

    // The frame's window is going: the pipe server stops and nothing posted
    // from now on runs.
    void FrameClosing();
    // Runs the messages queued for the user-interface thread (the frame does
    // this when woken).
    void DrainAppQueue();
    // Re-reads the state the pipe server's thread tests.
    void PublishState();

private:
    void registerCommands();
    void registerProjectCommands();
    void registerPreferenceCommands();
    void registerAfterEffectsCommands();
    void registerMaskCommands();
    void OnImportMask();
    void OnExportMask();
    void registerTransformCommands();
    void registerSegmentCommands();
    void registerRenderCommands();
    void registerOverlayCommands();
    void registerTimeCommands();
    void registerDisplayCommands();
    ui::Menu* aviCoderMenu() const;
    void fillAviCoderMenu(bool probeAgain);
    // The chosen compressor's options dialog; a refused value is reported and
    // leaves the options as they were.
    void ConfigureAviCoder();
    void registerTracklineCommands();
    void OnNewSegment(bool copyActive);
    // step +1: the segment below the active one (the topmost when none is
    // active); -1: the one above (the bottommost when none).
    void OnActivateNext(int step);
    void OnProcess();
    void OnProcessAll();
    void OnCancelProcess();
    void OnCancelAll();
    // With the view's auto-follow on, it follows the tracking, when queued.
    void followIfAsked(bool queued);
    void OnCopyTransforms();
    void OnExportTransforms();
    // The close procedure, then the load, for a new underlay.
    void replaceUnderlay(const std::vector<std::string>& files, const std::function<void(SVComp&)>& load);
    void startPipeServer();
    void stopPipeServer();
    void loadRecentFiles();
    void saveRecentFiles() const;
    void addRecentFile(const std::string& path);
    bool processorIdle() const;
    int messageBox(const std::string& text, std::uint32_t type);
    // Runs fn; an escaping exception becomes the error report.
    template <class F> void guarded(F&& fn);

    Options m_options;
    std::unique_ptr<SVComp> m_composition;
    std::unique_ptr<AppFrame> m_frame;
    std::string m_imageFilter;
    std::string m_renderFilter;
    Preferences m_prefs;
    Profile m_profile;
    ui::RecentFileList m_recentFiles{4};
    std::unique_ptr<::Sleeper> m_pipeServer;
    std::unique_ptr<PluginLink> m_pluginLink;
    PossibleActions m_pluginActions;
    MainThreadQueue m_appQueue;
    std::unique_ptr<ImageFileInfoSource> m_images;
    std::unique_ptr<CacheService> m_cache;
    std::unique_ptr<MaskWarpService> m_warper;
    std::unique_ptr<RenderingState> m_rendering;
    ProcessingQueue* m_processor = nullptr;
    std::vector<const ui::AcceleratorTable*> m_priorityTables;
    bool m_frameMenusEnabled = false;
    bool m_initialised = false;
    // Published by the user-interface thread for the pipe server's thread.
    std::atomic<bool> m_hasFrames{false};
    std::atomic<bool> m_overlayEmpty{true};
    std::atomic<bool> m_acceptPosts{false};
    // Tasks posted to the loop hold it weakly: one that runs after the
    // application object went does nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace SV
