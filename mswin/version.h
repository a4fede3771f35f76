#pragma once
// Two questions about the running system, answered from one cached query of
// the kernel (uname). The system's own questions were about the Windows
// family and version; here "the supported platform" is a working kernel
// query, and "the newer systems" are kernels from 3.2 on, the oldest that
// the C library supports.

#include <sys/utsname.h>

namespace mswin {

// True when the system answered the version query.
bool winver_query();
// True when the query was answered and the kernel is 3.2 or later.
bool winver_nt5_or_later();

// The parts of a kernel release text ("6.1.0-13-amd64" gives 6 and 1); 0
// where a number is missing.
struct kernel_version {
    unsigned major = 0;
    unsigned minor = 0;
};
kernel_version parse_kernel_release(const char* release);
// The same answers for a given query result (ok false: the query failed).
bool winver_newer(bool ok, const kernel_version& version);

// How many times the system has been asked (it is asked once per process).
unsigned winver_system_queries();

} // namespace mswin
