#pragma once
// Helpers of the tracking tests: gates that hold a thread at a chosen point,
// and a capture of the workers' error reports.

#include "mswin/work_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace track_test {

// Stays shut until opened; Wait blocks until then.
class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> g(m_);
        open_ = true;
        cv_.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return open_; });
    }
    bool IsOpen()
    {
        std::lock_guard<std::mutex> g(m_);
        return open_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Counts arrivals; WaitFor blocks until at least n have arrived.
class Counter {
public:
    void Arrive()
    {
        std::lock_guard<std::mutex> g(m_);
        ++n_;
        cv_.notify_all();
    }
    bool WaitFor(int n, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, limit, [&] { return n_ >= n; });
    }
    int Value()
    {
        std::lock_guard<std::mutex> g(m_);
        return n_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int n_ = 0;
};

// Collects the texts that workers report while it lives.
class ReportCapture {
public:
    ReportCapture()
    {
        mswin::set_work_thread_reporter([this](const char* text) {
            std::lock_guard<std::mutex> g(m_);
            texts_.emplace_back(text);
        });
    }
    ~ReportCapture() { mswin::set_work_thread_reporter({}); }
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> g(m_);
        return texts_;
    }

private:
    std::mutex m_;
    std::vector<std::string> texts_;
};

} // namespace track_test
