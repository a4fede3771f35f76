#include "trackline/version.h"

#include "mswin/version.h"

#include <sys/utsname.h>

#include <cctype>

namespace trackline {

namespace {

constexpr unsigned Win9xPlatform = 1;
constexpr unsigned NtPlatform = 2;

const VersionRecord& record() {
    // Filled on the first question, on the user-interface thread, and only read after.
    static const VersionRecord r = [] {
        utsname u{};
        return versionFromRelease(uname(&u) == 0 ? u.release : nullptr);
    }();
    return r;
}

}  // namespace

VersionRecord versionFromRelease(const char* release) {
    VersionRecord r;
    if (!release) return r;
    const mswin::kernel_version v = mswin::parse_kernel_release(release);
    r.major = v.major;
    r.minor = v.minor;
    r.platformId = NtPlatform;
    // The third number, after the second dot.
    const char* p = release;
    for (int dots = 0; *p && dots < 2; ++p)
        if (*p == '.') ++dots;
    while (std::isdigit(static_cast<unsigned char>(*p)) != 0) {
        if (r.build < 100000) r.build = r.build * 10 + unsigned(*p - '0');
        ++p;
    }
    return r;
}

bool atLeast(const VersionRecord& r, unsigned platformId, unsigned major, unsigned minor) {
    return r.platformId == platformId && (r.major > major || (r.major == major && r.minor >= minor));
}

bool isWindowsNT() { return mswin::winver_query(); }
bool isWindows2000OrLater() { return mswin::winver_nt5_or_later(); }

void getVersion(unsigned& major, unsigned& minor, unsigned& build, unsigned& platformId) {
    const VersionRecord& r = record();
    major = r.major;
    minor = r.minor;
    build = r.build;
    platformId = r.platformId;
}

bool isWin9xFamily() { return record().platformId == Win9xPlatform; }
bool isWin9xAtLeast410() { return atLeast(record(), Win9xPlatform, 4, 10); }
bool isWin9xAtLeast490() { return atLeast(record(), Win9xPlatform, 4, 90); }
bool isNTAtLeast51() { return atLeast(record(), NtPlatform, 5, 1); }
bool isNTAtLeast52() { return atLeast(record(), NtPlatform, 5, 2); }

}  // namespace trackline
