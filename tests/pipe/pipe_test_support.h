#pragma once
// Helpers of the channel tests: a private runtime folder for each test, and
// child processes that talk to a server of the parent.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace pipe_test {

// Points XDG_RUNTIME_DIR at a fresh folder for the test and removes it after,
// so that tests never meet each other's (or a real program's) pipes.
class RuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sv-pipe-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            saved_ = old;
        ::setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
        if (saved_)
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::string base_;

private:
    std::optional<std::string> saved_;
};

// A forked child running `body`; what the body returns (or "throw: " and the
// text of what it threw) comes back through result(). The body may call
// ready() once to let the parent go on (wait_ready).
class Child {
public:
    using Body = std::function<std::string(const std::function<void()>& ready)>;

    explicit Child(const Body& body)
    {
        int out[2], sync[2];
        if (::pipe(out) != 0 || ::pipe(sync) != 0)
            std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(out[0]);
            ::close(sync[0]);
            std::string text;
            try {
                text = body([fd = sync[1]] { [[maybe_unused]] auto n = ::write(fd, "R", 1); });
            } catch (const std::exception& e) {
                text = std::string("throw: ") + e.what();
            } catch (...) {
                text = "throw: ?";
            }
            std::size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = ::write(out[1], text.data() + done, text.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            ::_exit(0); // never back into the test runner, never our destructors
        }
        ::close(out[1]);
        ::close(sync[1]);
        out_ = out[0];
        sync_ = sync[0];
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (pid_ > 0)
            result();
    }

    void wait_ready()
    {
        char c;
        while (::read(sync_, &c, 1) < 0 && errno == EINTR) {
        }
    }

    std::string result()
    {
        if (pid_ <= 0)
            return text_;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text_.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(out_);
        ::close(sync_);
        pid_ = -1;
        return text_;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int sync_ = -1;
    std::string text_;
};

// The text of what f throws, or "no failure".
inline std::string failure_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

// Whether a text ends with the label of the failed call.
inline bool names_call(const std::string& text, const std::string& label)
{
    const std::string tail = "\nas a result of " + label;
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace pipe_test
