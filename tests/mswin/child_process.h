#pragma once
// Runs one test of this binary again in a child process, so that a test can
// crash it or race it against another process.

#include <string>
#include <vector>

namespace test_support {

struct child_result {
    int pid = -1;
    int status = 0;       // from waitpid
    std::string output;   // standard error and output of the child
};

// Starts this binary with --gtest_filter=<test> and the extra environment
// entries ("NAME=value"); returns without waiting.
int start_child(const std::string& test, const std::vector<std::string>& env,
                int* output_fd);
// Waits for a child started by start_child and collects its output.
child_result finish_child(int pid, int output_fd);
// Both at once.
child_result run_child(const std::string& test, const std::vector<std::string>& env);

} // namespace test_support
