#include "sv/track/image_cache.h"

#include "imglib/image_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace SV {

using detail::CacheNode;

// --- ImageRef ------------------------------------------------------------------

ImageRef& ImageRef::operator=(ImageRef&& other) noexcept
{
    if (this != &other) {
        Release();
        Swap(other);
    }
    return *this;
}

void ImageRef::Load(const std::string& file_name, bool at_front) { Load(TheCache(), file_name, at_front); }

void ImageRef::Load(Cache& cache, const std::string& file_name, bool at_front)
{
    Release();
    *this = cache.Get(file_name, at_front);
}

bool ImageRef::Load(Cache& cache, const DerivedRequest& request, bool at_front, const std::atomic<bool>* cancel)
{
    Release();
    *this = cache.GetDerived(request, at_front, cancel);
    return node_ != nullptr;
}

void ImageRef::Release() noexcept
{
    if (node_ != nullptr)
        cache_->Release(node_);
    node_ = nullptr;
    cache_ = nullptr;
}

void ImageRef::Swap(ImageRef& other) noexcept
{
    std::swap(cache_, other.cache_);
    std::swap(node_, other.node_);
}

const ImageBuffer& ImageRef::Image() const
{
    if (node_ == nullptr)
        throw std::logic_error("image reference is empty");
    return node_->image;
}

// --- Cache -------------------------------------------------------------------

namespace {

void ReadWithImageLibrary(const std::string& file_name, ImageBuffer& image)
{
    img::DefaultReader reader;
    reader.Read(file_name, image);
}

std::int64_t Bytes(const CacheNode& n) { return static_cast<std::int64_t>(n.image.size); }

// Removes one element from a loading list and wakes the waiters, however the
// work ended.
template <class Done>
struct LoadingScope {
    std::mutex& lock;
    std::condition_variable& signal;
    Done done;
    ~LoadingScope()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            done();
        }
        signal.notify_all();
    }
};
template <class Done>
LoadingScope(std::mutex&, std::condition_variable&, Done) -> LoadingScope<Done>;

} // namespace

Cache::Cache(Reader reader) : reader_(reader ? std::move(reader) : Reader(ReadWithImageLibrary)) {}

Cache::~Cache()
{
    std::unique_lock<std::mutex> guard(lock_);
    names_signal_.wait(guard, [this] { return loading_names_.empty(); });
    requests_signal_.wait(guard, [this] { return loading_requests_.empty(); });
    names_.clear();
    requests_.clear();
    entries_.clear();
}

CacheNode* Cache::Find(const std::string& file_name, bool at_front)
{
    auto it = names_.find(file_name);
    if (it == names_.end())
        return nullptr;
    Hit(it->second, at_front);
    return it->second;
}

CacheNode* Cache::FindDerived(const DerivedRequest& request, bool at_front)
{
    auto range = requests_.equal_range(request.Hash());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->request->Equals(request)) {
            Hit(it->second, at_front);
            return it->second;
        }
    }
    return nullptr;
}

void Cache::Hit(CacheNode* node, bool at_front)
{
    ++node->refs;
    ++hits_;
    if (at_front)
        entries_.splice(entries_.begin(), entries_, node->self);
}

CacheNode* Cache::Insert(std::unique_ptr<DerivedRequest> request, std::string file_name, ImageBuffer& image,
                         bool at_front)
{
    // Everything that can fail happens before the lists change.
    List fresh;
    CacheNode& node = fresh.emplace_back();
    node.self = fresh.begin();
    const std::size_t hash = request ? request->Hash() : 0;
    if (request)
        requests_.emplace(hash, &node);
    else
        names_.emplace(file_name, &node);
    node.file_name = std::move(file_name);
    node.request = std::move(request);
    node.image.Swap(image);
    entries_.splice(at_front ? entries_.begin() : entries_.end(), fresh);
    budget_ -= Bytes(node);
    Evict();
    return &node;
}

void Cache::Unindex(CacheNode* node) noexcept
{
    if (!node->findable)
        return;
    node->findable = false;
    if (node->request) {
        auto range = requests_.equal_range(node->request->Hash());
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == node) {
                requests_.erase(it);
                break;
            }
        }
    } else {
        names_.erase(node->file_name);
    }
}

void Cache::Remove(CacheNode* node) noexcept
{
    Unindex(node);
    budget_ += Bytes(*node);
    entries_.erase(node->self);
}

void Cache::Evict()
{
    auto it = entries_.end();
    while (budget_ < 0 && it != entries_.begin()) {
        --it;
        if (it->refs == 0) {
            CacheNode* node = &*it;
            it = std::next(it);
            Remove(node);
        }
    }
}

void Cache::Release(CacheNode* node) noexcept
{
    std::lock_guard<std::mutex> guard(lock_);
    if (node->refs == 0) {
        std::clog << "bad release" << std::endl;
        return;
    }
    if (--node->refs == 0 && (budget_ < 0 || !node->findable))
        Remove(node);
}

ImageRef Cache::Get(const std::string& file_name, bool at_front)
{
    ImageRef ref;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        if (CacheNode* node = Find(file_name, at_front)) {
            ref.cache_ = this;
            ref.node_ = node;
            return ref;
        }
        if (!loading_names_.count(file_name))
            break;
        ++waiting_;
        names_signal_.wait(guard);
        --waiting_;
    }
    loading_names_.insert(file_name);
    ++reads_;
    guard.unlock();

    LoadingScope finish{lock_, names_signal_, [&] { loading_names_.erase(file_name); }};
    ImageBuffer image(0, 0, 4);
    reader_(file_name, image);
    std::lock_guard<std::mutex> relock(lock_);
    ref.node_ = Insert(nullptr, file_name, image, at_front);
    ref.cache_ = this;
    return ref;
}

bool Cache::LoadingRequest(const DerivedRequest& request) const
{
    return std::any_of(loading_requests_.begin(), loading_requests_.end(),
                       [&](const std::unique_ptr<DerivedRequest>& r) { return r->Equals(request); });
}

ImageRef Cache::GetDerived(const DerivedRequest& request, bool at_front, const std::atomic<bool>* cancel)
{
    const std::string trivial = request.TrivialSource();
    if (!trivial.empty())
        return Get(trivial, at_front);

    ImageRef ref;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        if (CacheNode* node = FindDerived(request, at_front)) {
            ref.cache_ = this;
            ref.node_ = node;
            return ref;
        }
        if (!LoadingRequest(request))
            break;
        ++waiting_;
        requests_signal_.wait(guard);
        --waiting_;
    }
    loading_requests_.push_back(request.Clone());
    const DerivedRequest* mine = loading_requests_.back().get();
    ++builds_;
    guard.unlock();

    LoadingScope finish{lock_, requests_signal_, [&] {
                            auto it = std::find_if(loading_requests_.begin(), loading_requests_.end(),
                                                   [&](const auto& r) { return r.get() == mine; });
                            loading_requests_.erase(it);
                        }};
    ImageBuffer image(0, 0, 4);
    if (!request.Build(*this, cancel, image))
        return ref;
    std::unique_ptr<DerivedRequest> key = request.Clone();
    std::lock_guard<std::mutex> relock(lock_);
    ref.node_ = Insert(std::move(key), {}, image, at_front);
    ref.cache_ = this;
    return ref;
}

bool Cache::IsLoading(const std::string& file_name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return loading_names_.count(file_name) != 0;
}

bool Cache::Contains(const std::string& file_name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return names_.count(file_name) != 0;
}

bool Cache::ContainsDerived(const DerivedRequest& request)
{
    const std::string trivial = request.TrivialSource();
    std::lock_guard<std::mutex> guard(lock_);
    CacheNode* node = nullptr;
    if (!trivial.empty()) {
        auto it = names_.find(trivial);
        node = it == names_.end() ? nullptr : it->second;
    } else {
        auto range = requests_.equal_range(request.Hash());
        for (auto it = range.first; it != range.second && !node; ++it)
            if (it->second->request->Equals(request))
                node = it->second;
    }
    if (node)
        entries_.splice(entries_.begin(), entries_, node->self);
    return node != nullptr;
}

void Cache::ForgetMask(std::uint64_t mask_id)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        CacheNode* node = &*it;
        ++it;
        if (!node->request || !node->request->ShowsMask(mask_id))
            continue;
        if (node->refs == 0)
            Remove(node);
        else
            Unindex(node);
    }
}

void Cache::SetQuotaBytes(std::uint64_t bytes)
{
    constexpr std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max() / 2);
    bytes = std::min(bytes, limit);
    std::lock_guard<std::mutex> guard(lock_);
    budget_ += static_cast<std::int64_t>(bytes) - static_cast<std::int64_t>(quota_);
    quota_ = bytes;
    Evict();
}

void Cache::SetQuota(double fraction)
{
    if (!(fraction > 0.0))
        fraction = 0.0;
    const double bytes = static_cast<double>(PhysicalMemory()) * fraction;
    const double limit = 9.0e18;
    SetQuotaBytes(static_cast<std::uint64_t>(std::min(bytes, limit)));
}

void Cache::Trim()
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto quota = static_cast<std::int64_t>(quota_);
    budget_ -= quota;
    // With the quota at 0 any byte held puts the budget below 0; entries of
    // no bytes are dropped as well.
    for (auto it = entries_.begin(); it != entries_.end();) {
        CacheNode* node = &*it;
        ++it;
        if (node->refs == 0)
            Remove(node);
    }
    budget_ += quota;
}

Cache::Stats Cache::GetStats() const
{
    std::lock_guard<std::mutex> guard(lock_);
    Stats s;
    s.quota = quota_;
    s.budget = budget_;
    s.entries = entries_.size();
    for (const CacheNode& n : entries_) {
        s.held_bytes += n.image.size;
        s.referenced += n.refs > 0 ? 1 : 0;
    }
    s.reads = reads_;
    s.builds = builds_;
    s.hits = hits_;
    s.waiting = waiting_;
    return s;
}

std::uint32_t Cache::RefCount(const std::string& file_name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = names_.find(file_name);
    return it == names_.end() ? 0 : it->second->refs;
}

std::vector<std::string> Cache::Order() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> names;
    for (const CacheNode& n : entries_)
        if (!n.request)
            names.push_back(n.file_name);
    return names;
}

// --- physical memory -------------------------------------------------------------

namespace {

// A control group limit file holds a number of bytes or "max".
std::uint64_t ReadLimit(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text == "max")
        return 0;
    std::uint64_t value = 0;
    std::istringstream parse(text);
    if (!(parse >> value))
        return 0;
    return value;
}

std::uint64_t CgroupLimit()
{
    std::uint64_t best = 0;
    auto take = [&](std::uint64_t v) {
        if (v != 0 && (best == 0 || v < best))
            best = v;
    };
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    while (std::getline(self, line)) {
        // "0::/path" is the unified hierarchy; "N:memory:/path" (or a list
        // naming memory) the first version's memory controller.
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (controllers.empty()) {
            // Every ancestor's limit applies too.
            for (;;) {
                take(ReadLimit("/sys/fs/cgroup" + path + (path == "/" ? "" : "/") + "memory.max"));
                if (path.empty() || path == "/")
                    break;
                auto cut = path.find_last_of('/');
                path = cut == 0 ? "/" : path.substr(0, cut);
            }
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            take(ReadLimit("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes"));
            take(ReadLimit("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
        }
    }
    return best;
}

} // namespace

std::uint64_t PhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    std::uint64_t total = pages > 0 && page_size > 0 ? std::uint64_t(pages) * std::uint64_t(page_size) : 0;
    const std::uint64_t limit = CgroupLimit();
    if (limit != 0 && (total == 0 || limit < total))
        total = limit;
    return total;
}

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

} // namespace SV
