#pragma once
// The process-wide image cache: decoded 32-bit images shared by every thread
// through reference-counted handles. Source images are keyed by their file
// name; derived images (composed from sources) by a request value. Entries
// are kept in least-recently-used order and the unreferenced ones are dropped
// while the bytes held exceed a quota, a share of the machine's memory.
//
// A thread that asks for an image another thread is reading or composing
// waits for that work instead of doing it a second time. The cache's lock is
// never held while a file is read or an image composed.

#include "imglib/image.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace SV {

using ImageBuffer = img::ImageBuffer<img::Bgra>;

class Cache;

// The key and recipe of a derived image. Implementations hold values only
// (file names, a mask's id and revision, numbers), never pointers to objects
// that may go away, so that a key can outlive what it was made from without
// ever matching something else.
class DerivedRequest {
public:
    virtual ~DerivedRequest() = default;
    virtual std::unique_ptr<DerivedRequest> Clone() const = 0;
    // Equal requests describe the same image; requests of other types are
    // never equal.
    virtual bool Equals(const DerivedRequest& other) const = 0;
    // Equal requests hash equally.
    virtual std::size_t Hash() const = 0;
    // A request that amounts to one source image unchanged names that file;
    // such a request never gets an entry of its own. Empty otherwise.
    virtual std::string TrivialSource() const { return {}; }
    // Whether the image shows the mask of that id (any revision).
    virtual bool ShowsMask(std::uint64_t mask_id) const { return false; }
    // Composes the image into output, reading its sources through the cache
    // (at the back of the order). False when the cancel flag was found set;
    // output is then ignored. Runs without the cache's lock.
    virtual bool Build(Cache& cache, const std::atomic<bool>* cancel, ImageBuffer& output) const = 0;
};

namespace detail {
struct CacheNode;
}

// One reference to a cached image, owned by one thread at a time. The image
// it holds is never changed or dropped while it is held. Releasing never
// throws.
class ImageRef {
public:
    ImageRef() = default;
    ImageRef(const ImageRef&) = delete;
    ImageRef& operator=(const ImageRef&) = delete;
    ImageRef(ImageRef&& other) noexcept { Swap(other); }
    ImageRef& operator=(ImageRef&& other) noexcept;
    ~ImageRef() { Release(); }

    // Gives up the image held, then holds the source image of that file,
    // reading it when it is not cached. at_front: a new image goes to the
    // front of the order and a hit moves its entry there; otherwise a new
    // image goes to the back and a hit stays where it is. The reader's
    // exceptions pass out, leaving the handle empty.
    void Load(const std::string& file_name, bool at_front = true);
    void Load(Cache& cache, const std::string& file_name, bool at_front = true);
    // The same for a derived image; false (and an empty handle) when the
    // build saw the cancel flag.
    bool Load(Cache& cache, const DerivedRequest& request, bool at_front, const std::atomic<bool>* cancel);

    void Release() noexcept;
    void Swap(ImageRef& other) noexcept;

    explicit operator bool() const { return node_ != nullptr; }
    bool Empty() const { return node_ == nullptr; }
    // Only while a reference is held.
    const ImageBuffer& Image() const;
    const ImageBuffer* operator->() const { return &Image(); }
    Cache* Owner() const { return cache_; }

private:
    friend class Cache;
    Cache* cache_ = nullptr;
    detail::CacheNode* node_ = nullptr;
};

class Cache {
public:
    // Fills the image from the file or throws (img::io_error,
    // img::unsupported, ...).
    using Reader = std::function<void(const std::string& file_name, ImageBuffer& image)>;

    // Without a reader, the image library's readers are used.
    explicit Cache(Reader reader = {});
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;
    // Waits until no read or build is under way, then frees every entry.
    // Every handle must be gone by then.
    ~Cache();

    // The source image of that file with one reference for the caller (see
    // ImageRef::Load).
    ImageRef Get(const std::string& file_name, bool at_front = true);
    // The derived image of the request; empty when the build was cancelled.
    ImageRef GetDerived(const DerivedRequest& request, bool at_front, const std::atomic<bool>* cancel);

    // Whether some thread is reading that file now.
    bool IsLoading(const std::string& file_name) const;
    // Whether that file's image is cached (no reference, no change of order).
    bool Contains(const std::string& file_name) const;
    // Whether the request's image is cached (for a trivial request: its
    // source); a found entry moves to the front.
    bool ContainsDerived(const DerivedRequest& request);
    // Drops every unreferenced derived image that shows the mask; the
    // referenced ones are no longer found and go with their last reference.
    void ForgetMask(std::uint64_t mask_id);

    // Quota = the machine's physical memory x fraction (a negative or
    // non-number fraction counts as 0), then eviction.
    void SetQuota(double fraction);
    void SetQuotaBytes(std::uint64_t bytes);
    // Drops every unreferenced entry; the quota stays.
    void Trim();

    struct Stats {
        std::uint64_t quota = 0;
        std::int64_t budget = 0;      // quota minus the bytes held; negative when over
        std::uint64_t held_bytes = 0;
        std::size_t entries = 0;      // findable or not
        std::size_t referenced = 0;   // entries with at least one reference
        std::uint64_t reads = 0;      // source reads started
        std::uint64_t builds = 0;     // derived builds started
        std::uint64_t hits = 0;       // lookups served from the cache
        std::size_t waiting = 0;      // threads waiting for another's read or build
    };
    Stats GetStats() const;
    // References held on that file's entry; 0 when it is not cached.
    std::uint32_t RefCount(const std::string& file_name) const;
    // Source file names from the front of the order to the back.
    std::vector<std::string> Order() const;

private:
    friend class ImageRef;
    using List = std::list<detail::CacheNode>;

    void Release(detail::CacheNode* node) noexcept;
    detail::CacheNode* Find(const std::string& file_name, bool at_front);
    detail::CacheNode* FindDerived(const DerivedRequest& request, bool at_front);
    detail::CacheNode* Insert(std::unique_ptr<DerivedRequest> request, std::string file_name,
                              ImageBuffer& image, bool at_front);
    void Hit(detail::CacheNode* node, bool at_front);
    void Evict();
    void Remove(detail::CacheNode* node) noexcept;
    void Unindex(detail::CacheNode* node) noexcept;
    bool LoadingRequest(const DerivedRequest& request) const;

    Reader reader_;
    mutable std::mutex lock_;
    std::uint64_t quota_ = 0;
    std::int64_t budget_ = 0;
    List entries_;  // front: most recently used
    std::unordered_map<std::string, detail::CacheNode*> names_;
    std::unordered_multimap<std::size_t, detail::CacheNode*> requests_;
    std::unordered_set<std::string> loading_names_;
    std::condition_variable names_signal_;
    std::vector<std::unique_ptr<DerivedRequest>> loading_requests_;
    std::condition_variable requests_signal_;
    std::uint64_t reads_ = 0, builds_ = 0, hits_ = 0;
    std::size_t waiting_ = 0;
};

namespace detail {
struct CacheNode {
    std::string file_name;                   // kind file name when request is empty
    std::unique_ptr<DerivedRequest> request; // kind request
    ImageBuffer image;
    std::uint32_t refs = 1;
    bool findable = true;  // false once forgotten: removed with its last reference
    std::list<CacheNode>::iterator self;
};
} // namespace detail

// The machine's physical memory in bytes, lowered to the memory limit of the
// process's control group when there is one.
std::uint64_t PhysicalMemory();

// The program's one cache, built on first use. It outlives the workers that
// use it: they are built after it (they ask for it while they are built) and
// so go before it at exit.
Cache& TheCache();

} // namespace SV
