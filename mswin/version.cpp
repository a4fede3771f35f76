#include "mswin/version.h"

#include <cctype>
#include <mutex>

namespace mswin {
namespace {

struct version_record {
    bool ok = false;
    kernel_version version;
};

unsigned g_queries = 0;

const version_record& record()
{
    static std::once_flag once;
    static version_record r;
    std::call_once(once, [] {
        ++g_queries;
        utsname u{};
        if (uname(&u) == 0) {
            r.ok = true;
            r.version = parse_kernel_release(u.release);
        }
    });
    return r;
}

unsigned read_number(const char*& p)
{
    unsigned n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) != 0) {
        if (n < 100000)
            n = n * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    return n;
}

} // namespace

kernel_version parse_kernel_release(const char* release)
{
    kernel_version v;
    if (release == nullptr)
        return v;
    const char* p = release;
    v.major = read_number(p);
    if (*p == '.') {
        ++p;
        v.minor = read_number(p);
    }
    return v;
}

bool winver_newer(bool ok, const kernel_version& v)
{
    return ok && (v.major > 3 || (v.major == 3 && v.minor >= 2));
}

bool winver_query() { return record().ok; }

bool winver_nt5_or_later()
{
    const version_record& r = record();
    return winver_newer(r.ok, r.version);
}

unsigned winver_system_queries()
{
    record();
    return g_queries;
}

} // namespace mswin
