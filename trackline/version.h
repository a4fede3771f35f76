#pragma once
// The library's own questions about the running system, answered from one record
// filled on first use and kept for the life of the library. The system's record
// named a platform family and a version; here the family is "the supported
// platform" (identifier 2) when the kernel answers its version query and none (0)
// when it does not, and the version is the kernel's release (major, minor, and the
// third number as the build). The first two questions mean what the program's own
// ones mean; the others are kept for completeness and compare the kernel's numbers.

namespace trackline {

bool isWindowsNT();
bool isWindows2000OrLater();
void getVersion(unsigned& major, unsigned& minor, unsigned& build, unsigned& platformId);
bool isWin9xFamily();
bool isWin9xAtLeast410();
bool isWin9xAtLeast490();
bool isNTAtLeast51();
bool isNTAtLeast52();

struct VersionRecord {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    unsigned platformId = 0;
};
// The record a kernel release text gives ("6.1.0-13-amd64": 6, 1, 0; platform 2), or
// the empty one (platform 0) for a failed query (null).
VersionRecord versionFromRelease(const char* release);
// The family and at least the version, by (major, minor) order.
bool atLeast(const VersionRecord& record, unsigned platformId, unsigned major, unsigned minor);

}  // namespace trackline
