#pragma once
// A small stand-in for the After Effects host: it offers the suites of
// platform/aegp over an in-memory project and records what a plug-in did
// with them (calls and their threads, suites acquired and released, undo
// groups, menu commands, reports, keyframes), so that SorvaneAE can be loaded
// and driven without the real host.
//
// One host exists at a time: the suites' functions reach it through
// Host::current. Its project is not locked: every host function is meant to
// be called on the host's main thread (the thread that made the host), and
// the call log says which thread each call came from.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/aegp/aegp.h"

namespace aehost {

struct Item;
struct Comp;
struct Layer;

struct Keyframe {
    aegp::Time time; // composition time
    double v[3] = {0, 0, 0};
};

// The keyframes of one stream, sorted by time.
using KeyframeList = std::vector<Keyframe>;

struct AppliedEffect {
    std::string name;
    std::map<int, KeyframeList> parameters; // by parameter index
    bool disposed = false;                  // the plug-in's reference to it
};

struct Layer {
    aegp::ObjectType type = aegp::object_av;
    Item* source = nullptr;
    Comp* comp = nullptr;
    aegp::Time offset{0, 1};   // composition time of layer time 0
    aegp::Time in_point{0, 1}; // layer time
    aegp::Time duration{0, 1};
    std::map<int, KeyframeList> streams; // by layer stream
    std::vector<std::unique_ptr<AppliedEffect>> effects;
};

struct Comp {
    Item* item = nullptr;
    aegp::Ratio framerate{30, 1};
    aegp::Time duration{0, 1};
    std::vector<std::unique_ptr<Layer>> layers; // the first is on top
};

struct Footage {
    std::vector<std::string> files; // one a frame; a movie is one file
    aegp::FootageInterp interp;
};

struct Item {
    aegp::ItemType type = aegp::item_none;
    std::string name;
    int width = 0;
    int height = 0;
    Item* parent = nullptr;
    bool selected = false;
    std::unique_ptr<Footage> footage; // footage items
    std::unique_ptr<Comp> comp;       // composition items
};

struct MenuEntry {
    aegp::Command command = 0; // 0 for the host's own entries
    std::string name;
    bool enabled = true;
};

struct Call {
    std::string function;
    std::thread::id thread;
};

struct Installed {
    std::string name;
    int parameters = 0;
};

struct ImportFlavor {
    std::string name;
    std::vector<aegp::FileType> types;
    std::vector<aegp::FileExtension> extensions;
    std::int32_t flags = 0;
    aegp::ImportCallbacks callbacks;
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    static Host* current;

    const aegp::BasicSuite* basic_suite() const;
    aegp::PluginID plugin_id = 7;

    // --- failures and refusals
    // The n-th call (from 1) of the function from now on returns err.
    void fail_at(const std::string& function, int n, aegp::Err err = aegp::err_generic);
    // The suite of that name and version is refused.
    void refuse_suite(const std::string& name, std::int32_t version);

    // --- records
    std::vector<Call> calls() const;
    int count(const std::string& function) const;
    // Calls that did not come from the host's main thread.
    std::vector<Call> calls_off_main_thread() const;
    std::thread::id main_thread() const { return main_thread_; }
    // Acquisitions and releases of suite "name/version".
    std::map<std::string, int> acquired, released;
    bool suites_balanced() const;
    std::vector<std::string> reports;
    // Undo groups: names opened, depth now, how many changes were made
    // outside any group.
    std::vector<std::string> undo_groups;
    int undo_depth = 0;
    int undo_ends = 0;
    int changes_outside_group = 0;
    int streams_open = 0;
    int effects_open = 0;
    int bulk_open = 0;

    // --- the project
    bool project_open = true;
    Item* root() { return root_.get(); }
    Item* add_folder(const std::string& name, Item* parent = nullptr);
    Item* add_footage(const std::string& name, std::vector<std::string> files, int width,
                      int height, double fps = 30, Item* parent = nullptr);
    Item* add_solid(const std::string& name, int width, int height, Item* parent = nullptr);
    Item* add_comp(const std::string& name, int width, int height, aegp::Ratio framerate,
                   aegp::Time duration, Item* parent = nullptr);
    Layer* add_layer(Comp* comp, Item* source, aegp::ObjectType type = aegp::object_av);
    std::vector<Item*> items() const;
    Item* active_item = nullptr;
    Layer* active_layer = nullptr;
    void* main_window = reinterpret_cast<void*>(0x1);
    std::vector<Installed> installed_effects;

    // --- menus and hooks
    std::map<int, std::vector<MenuEntry>> menus;
    const MenuEntry* command_entry(aegp::Command command) const;
    // Runs the command hooks; true when one of them handled the command.
    bool invoke_command(aegp::Command command);
    void update_menus();
    // One idle call of every idle hook.
    void idle();
    // The death hooks, once.
    void shut_down();
    bool dead() const { return dead_; }
    // The code the last hook or callback returned.
    aegp::Err last_result = 0;

    // --- the plug-in's windows, scripted
    // The path the file dialog returns; none cancels it.
    std::function<std::optional<std::string>()> file_dialog;
    std::vector<std::string> message_boxes;
    // The progress window's texts in order; Cancel is pressed at the n-th
    // pump (from 1; 0 never).
    std::vector<std::string> progress_texts;
    int cancel_at_pump = 0;
    int pumps = 0;
    bool progress_open = false;

    // --- import
    std::vector<ImportFlavor> flavors;
    // Offers the file to the flavor registered for its extension; the item
    // it imported, or null.
    Item* import_file(const std::string& path);
    Item* imported_item = nullptr;

    // Used by the suites.
    aegp::Err enter(const char* function);
    void changed();
    bool valid_item(aegp::ItemH item) const;
    bool valid_layer(aegp::LayerH layer) const;
    bool refused_suite(const std::string& name, std::int32_t version) const;

    aegp::Command next_command = 100;
    std::vector<aegp::CommandHook> command_hooks;
    std::vector<aegp::UpdateMenuHook> update_menu_hooks;
    std::vector<aegp::IdleHook> idle_hooks;
    std::vector<aegp::DeathHook> death_hooks;
    std::vector<std::unique_ptr<Footage>> loose_footage;
    std::vector<std::unique_ptr<Item>> all_items;

private:
    mutable std::mutex log_mutex_;
    std::vector<Call> calls_;
    std::map<std::string, std::pair<int, aegp::Err>> failures_;
    std::map<std::string, int> counts_;
    std::set<std::pair<std::string, std::int32_t>> refused_;
    std::thread::id main_thread_;
    std::unique_ptr<Item> root_;
    bool dead_ = false;
};

// Forgets the streams, bulk additions and effect references handed out.
void release_handles();

// Exact arithmetic on host times. False when the result does not fit.
bool time_add(aegp::Time a, aegp::Time b, aegp::Time& sum);
bool time_sub(aegp::Time a, aegp::Time b, aegp::Time& difference);
// -1, 0 or 1.
int time_compare(aegp::Time a, aegp::Time b);
// The frame (counted from 0) at which time t falls at the given rate, when
// it falls exactly on one; -1 otherwise.
long long frame_at(aegp::Time t, aegp::Ratio rate);

// The numbered siblings of a file: the files of its folder whose names are
// the same but for the digits before the extension (without regard to case),
// in frame order.
std::vector<std::string> numbered_siblings(const std::string& path);

// The width and height in the header of a BMP or PNG file; false (and the
// values untouched) for anything else.
bool picture_size(const std::string& path, int& width, int& height);

} // namespace aehost
