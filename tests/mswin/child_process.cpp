#include "child_process.h"

#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

int start_child(const std::string& test, const std::vector<std::string>& env, int* output_fd)
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        throw std::runtime_error("cannot find this test binary");
    exe[n] = '\0';
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    std::string filter = "--gtest_filter=" + test;
    std::vector<char*> argv{exe, filter.data(), nullptr};
    std::vector<std::string> env_strings(env);
    for (char** e = environ; *e != nullptr; ++e)
        env_strings.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, exe, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (rc != 0) {
        close(pipe_fds[0]);
        throw std::runtime_error(std::string("posix_spawn failed: ") + std::strerror(rc));
    }
    *output_fd = pipe_fds[0];
    return pid;
}

child_result finish_child(int pid, int output_fd)
{
    child_result r;
    r.pid = pid;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(output_fd, buffer, sizeof buffer);
        if (got > 0) {
            r.output.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    close(output_fd);
    while (waitpid(pid, &r.status, 0) < 0 && errno == EINTR) {
    }
    return r;
}

child_result run_child(const std::string& test, const std::vector<std::string>& env)
{
    int fd = -1;
    int pid = start_child(test, env, &fd);
    return finish_child(pid, fd);
}

} // namespace test_support
