#include "aehost/host.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numeric>
#include <strings.h>

namespace aehost {

using namespace aegp;

Host* Host::current = nullptr;

// ---------------------------------------------------------------- times

namespace {

bool make_time(long long num, unsigned long long den, Time& out)
{
    if (den == 0)
        return false;
    const long long g = std::gcd(num < 0 ? -num : num, static_cast<long long>(den));
    if (g > 1) {
        num /= g;
        den /= static_cast<unsigned long long>(g);
    }
    if (num < std::numeric_limits<std::int32_t>::min() ||
        num > std::numeric_limits<std::int32_t>::max() ||
        den > std::numeric_limits<std::uint32_t>::max())
        return false;
    out = Time{static_cast<std::int32_t>(num), static_cast<std::uint32_t>(den)};
    return true;
}

} // namespace

bool time_add(Time a, Time b, Time& sum)
{
    if (a.scale == 0 || b.scale == 0)
        return false;
    const long long l = std::lcm(static_cast<long long>(a.scale), static_cast<long long>(b.scale));
    const long long num = static_cast<long long>(a.value) * (l / a.scale) +
                          static_cast<long long>(b.value) * (l / b.scale);
    return make_time(num, static_cast<unsigned long long>(l), sum);
}

bool time_sub(Time a, Time b, Time& difference)
{
    return time_add(a, Time{-b.value, b.scale}, difference);
}

int time_compare(Time a, Time b)
{
    // Each product of a 32-bit value and a 32-bit scale fits in 64 bits.
    const long long l = static_cast<long long>(a.value) * b.scale;
    const long long r = static_cast<long long>(b.value) * a.scale;
    return l < r ? -1 : l > r ? 1 : 0;
}

long long frame_at(Time t, Ratio rate)
{
    // frame = t * rate = value * num / (scale * den)
    if (t.scale == 0 || rate.den == 0)
        return -1;
    const long long n = static_cast<long long>(t.value) * rate.num;
    const unsigned long long ud = static_cast<unsigned long long>(t.scale) * rate.den;
    if (ud > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        return -1;
    const long long d = static_cast<long long>(ud);
    if (n % d != 0)
        return -1;
    return static_cast<long long>(n / d);
}

std::vector<std::string> numbered_siblings(const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path p(path);
    const std::string ext = p.extension().string();
    auto base_of = [](const std::string& stem, std::string& digits) {
        std::size_t end = stem.size();
        while (end > 0 && std::isdigit(static_cast<unsigned char>(stem[end - 1])))
            --end;
        digits = stem.substr(end);
        return stem.substr(0, end);
    };
    std::string digits;
    const std::string base = base_of(p.stem().string(), digits);
    if (digits.empty())
        return {path};
    std::vector<std::pair<unsigned long long, std::string>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(p.parent_path().empty() ? "." : p.parent_path(), ec)) {
        // Names compare without regard to case, as on the host's file system.
        if (!entry.is_regular_file(ec) || strcasecmp(entry.path().extension().c_str(), ext.c_str()) != 0)
            continue;
        std::string d;
        if (strcasecmp(base_of(entry.path().stem().string(), d).c_str(), base.c_str()) != 0 ||
            d.empty() || d.size() > 18)
            continue;
        found.emplace_back(std::stoull(d), (p.parent_path() / entry.path().filename()).string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> files;
    for (auto& f : found)
        files.push_back(std::move(f.second));
    return files;
}

bool picture_size(const std::string& path, int& width, int& height)
{
    unsigned char head[26] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    auto le32 = [&](int at) {
        return static_cast<std::int32_t>(head[at] | head[at + 1] << 8 | head[at + 2] << 16 |
                                         static_cast<std::uint32_t>(head[at + 3]) << 24);
    };
    auto be32 = [&](int at) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(head[at]) << 24 | head[at + 1] << 16 |
                                         head[at + 2] << 8 | head[at + 3]);
    };
    long long w = 0, h = 0;
    if (n >= 26 && head[0] == 'B' && head[1] == 'M') {
        w = le32(18);
        h = le32(22);
        if (h < 0) // stored top-down
            h = -h;
    } else if (n >= 24 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) {
        w = be32(16);
        h = be32(20);
    } else {
        return false;
    }
    if (w <= 0 || h <= 0 || w > 1 << 20 || h > 1 << 20)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// ---------------------------------------------------------------- host

Host::Host() : main_thread_(std::this_thread::get_id())
{
    root_ = std::make_unique<Item>();
    root_->type = item_folder;
    root_->name = "Root";
    // The window menu holds the host's own entries before any plug-in's.
    for (int i = 0; i < 8; ++i)
        menus[menu_window].push_back(MenuEntry{0, "Host entry " + std::to_string(i), true});
    installed_effects = {{"Gaussian Blur", 3}, {"Transform", 11}, {"Corner Pin", 4}};
    current = this;
}

Host::~Host()
{
    release_handles();
    if (current == this)
        current = nullptr;
}

void Host::fail_at(const std::string& function, int n, Err err)
{
    std::lock_guard lock(log_mutex_);
    failures_[function] = {counts_[function] + n, err};
}

void Host::refuse_suite(const std::string& name, std::int32_t version)
{
    refused_.insert({name, version});
}

std::vector<Call> Host::calls() const
{
    std::lock_guard lock(log_mutex_);
    return calls_;
}

int Host::count(const std::string& function) const
{
    std::lock_guard lock(log_mutex_);
    auto it = counts_.find(function);
    return it == counts_.end() ? 0 : it->second;
}

std::vector<Call> Host::calls_off_main_thread() const
{
    std::lock_guard lock(log_mutex_);
    std::vector<Call> off;
    for (const Call& c : calls_)
        if (c.thread != main_thread_)
            off.push_back(c);
    return off;
}

bool Host::suites_balanced() const
{
    return acquired == released;
}

Err Host::enter(const char* function)
{
    std::lock_guard lock(log_mutex_);
    calls_.push_back(Call{function, std::this_thread::get_id()});
    const int n = ++counts_[function];
    auto it = failures_.find(function);
    if (it != failures_.end() && it->second.first == n) {
        const Err err = it->second.second;
        failures_.erase(it);
        return err;
    }
    return err_none;
}

void Host::changed()
{
    if (undo_depth == 0)
        ++changes_outside_group;
}

Item* Host::add_folder(const std::string& name, Item* parent)
{
    auto item = std::make_unique<Item>();
    item->type = item_folder;
    item->name = name;
    item->parent = parent ? parent : root();
    all_items.push_back(std::move(item));
    return all_items.back().get();
}

Item* Host::add_footage(const std::string& name, std::vector<std::string> files, int width,
                        int height, double fps, Item* parent)
{
    Item* item = add_folder(name, parent);
    item->type = item_footage;
    item->width = width;
    item->height = height;
    item->footage = std::make_unique<Footage>();
    item->footage->files = std::move(files);
    item->footage->interp.native_fps = fps * 65536;
    return item;
}

Item* Host::add_solid(const std::string& name, int width, int height, Item* parent)
{
    Item* item = add_folder(name, parent);
    item->type = item_solid;
    item->width = width;
    item->height = height;
    return item;
}

Item* Host::add_comp(const std::string& name, int width, int height, Ratio framerate,
                     Time duration, Item* parent)
{
    Item* item = add_folder(name, parent);
    item->type = item_comp;
    item->width = width;
    item->height = height;
    item->comp = std::make_unique<Comp>();
    item->comp->item = item;
    item->comp->framerate = framerate;
    item->comp->duration = duration;
    return item;
}

Layer* Host::add_layer(Comp* comp, Item* source, ObjectType type)
{
    auto layer = std::make_unique<Layer>();
    layer->type = type;
    layer->source = source;
    layer->comp = comp;
    layer->duration = comp->duration;
    comp->layers.insert(comp->layers.begin(), std::move(layer));
    return comp->layers.front().get();
}

std::vector<Item*> Host::items() const
{
    std::vector<Item*> out;
    for (const auto& i : all_items)
        out.push_back(i.get());
    return out;
}

bool Host::valid_item(ItemH item) const
{
    auto* p = reinterpret_cast<const Item*>(item);
    if (p == root_.get())
        return true;
    return std::any_of(all_items.begin(), all_items.end(),
                       [p](const auto& i) { return i.get() == p; });
}

bool Host::valid_layer(LayerH layer) const
{
    auto* p = reinterpret_cast<const Layer*>(layer);
    for (const auto& i : all_items)
        if (i->comp)
            for (const auto& l : i->comp->layers)
                if (l.get() == p)
                    return true;
    return false;
}

const MenuEntry* Host::command_entry(Command command) const
{
    for (const auto& [id, entries] : menus)
        for (const MenuEntry& e : entries)
            if (e.command == command)
                return &e;
    return nullptr;
}

bool Host::invoke_command(Command command)
{
    bool handled = false;
    for (CommandHook hook : std::vector<CommandHook>(command_hooks)) {
        bool now = false;
        last_result = hook(nullptr, command, hook_before_host, handled, &now);
        handled = handled || now;
    }
    return handled;
}

void Host::update_menus()
{
    for (UpdateMenuHook hook : std::vector<UpdateMenuHook>(update_menu_hooks))
        last_result = hook(nullptr, nullptr, 0);
}

void Host::idle()
{
    for (IdleHook hook : std::vector<IdleHook>(idle_hooks)) {
        std::int32_t sleep = 0;
        last_result = hook(nullptr, &sleep);
    }
}

void Host::shut_down()
{
    if (dead_)
        return;
    dead_ = true;
    for (DeathHook hook : std::vector<DeathHook>(death_hooks))
        last_result = hook(nullptr);
}

Item* Host::import_file(const std::string& path)
{
    const std::string ext = std::filesystem::path(path).extension().string();
    for (const ImportFlavor& f : flavors) {
        bool ours = false;
        for (const FileExtension& e : f.extensions)
            if (ext.size() == 4 && ext[0] == e.pad &&
                std::equal(ext.begin() + 1, ext.end(), e.extension, [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                }))
                ours = true;
        if (!ours)
            continue;
        bool importable = false;
        last_result = f.callbacks.verify_file(f.callbacks.refcon, path.c_str(), &importable);
        if (last_result != 0 || !importable)
            return nullptr;
        imported_item = nullptr;
        last_result = f.callbacks.import_file(f.callbacks.refcon, path.c_str(), this);
        return imported_item;
    }
    return nullptr;
}

} // namespace aehost
