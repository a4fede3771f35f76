#pragma once
// A listener whose requests a test answers with a function; it keeps what it
// reported.

#include "pipe/sleeper.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace pipe_test {

class TestListener : public SV::Sleeper {
public:
    using Handler = std::function<bool(SV::Message&)>;
    TestListener(const std::string& name, Handler handler) : SV::Sleeper(name), handler_(std::move(handler))
    {
        thread_resume();
    }
    ~TestListener() override { stop(); }

    std::vector<std::string> reports()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return reports_;
    }

protected:
    bool handle(SV::Message& message) override { return handler_(message); }
    void report_error(const char* text) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        reports_.push_back(text);
    }

private:
    Handler handler_;
    std::mutex lock_;
    std::vector<std::string> reports_;
};

} // namespace pipe_test
