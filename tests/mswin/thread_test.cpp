#include "mswin/thread.h"
#include "mswin/work_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// A thread whose body is a function; it records every report.
class test_thread : public mswin::thread {
public:
    test_thread(std::function<void(int run)> body, bool with_restart)
        : mswin::thread(true), body_(std::move(body))
    {
        restart = with_restart;
        thread_resume();
    }
    ~test_thread() override { thread_wait(); }

    std::vector<std::string> reports() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    int runs() const { return runs_.load(); }
    void set_max_restarts(unsigned n) { max_restarts = n; }

protected:
    void run() override { body_(runs_++); }
    void report_error(const char* text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.emplace_back(text);
    }

private:
    std::function<void(int)> body_;
    std::atomic<int> runs_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> reports_;
};

TEST(Thread, GuardedRunsAndReports)
{
    struct row {
        const char* what;
        bool restart;
        int throws;  // runs that throw before one returns (-1: int, not std)
        bool wait_result;
        std::size_t reports;
        int runs;
    };
    const row rows[] = {
        {"returns at once", false, 0, true, 0, 1},
        {"throws, no restart", false, 1, false, 1, 1},
        {"throws once, restart", true, 1, false, 1, 2},
        {"throws three times, restart", true, 3, false, 3, 4},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        int throws = r.throws;
        test_thread t(
            [throws](int run) {
                if (run < throws)
                    throw std::runtime_error("failure " + std::to_string(run));
            },
            r.restart);
        EXPECT_EQ(t.thread_wait(), r.wait_result);
        EXPECT_TRUE(t.thread_finished());
        auto reports = t.reports();
        ASSERT_EQ(reports.size(), r.reports);
        for (std::size_t i = 0; i < reports.size(); ++i)
            EXPECT_EQ(reports[i], "failure " + std::to_string(i));
        EXPECT_EQ(t.runs(), r.runs);
    }
}

TEST(Thread, KeepsFailingStopsAfterBoundedRestarts)
{
    test_thread t([](int) { throw std::runtime_error("always"); }, true);
    EXPECT_FALSE(t.thread_wait());
    auto reports = t.reports();
    // The default bound is 8 restarts: 9 failures, then one closing report.
    ASSERT_EQ(reports.size(), 10u);
    EXPECT_EQ(reports[8], "always");
    EXPECT_NE(reports[9].find("not restarted again"), std::string::npos);
    EXPECT_EQ(t.runs(), 9);
}

TEST(Thread, ExceptionOfAnotherTypeIsReportedAndRestarted)
{
    test_thread t(
        [](int run) {
            if (run == 0)
                throw 42;
        },
        true);
    EXPECT_FALSE(t.thread_wait());
    auto reports = t.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(" caused an Microsoft C++ Exception (int)"), std::string::npos)
        << reports[0];
    EXPECT_EQ(t.runs(), 2);
}

TEST(Thread, FinishedOnlyAfterBodyReturns)
{
    mswin::event release(true, false);
    mswin::event entered(true, false);
    test_thread t(
        [&](int) {
            entered.set();
            release.wait();
        },
        false);
    entered.wait();
    EXPECT_FALSE(t.thread_finished());
    release.set();
    EXPECT_TRUE(t.thread_wait());
    EXPECT_TRUE(t.thread_finished());
}

class never_created : public mswin::thread {
public:
    never_created() : mswin::thread(false) {}

protected:
    void run() override { ADD_FAILURE() << "no thread should run"; }
};

TEST(Thread, WithoutCreateWaitReturnsAtOnce)
{
    never_created t;
    EXPECT_TRUE(t.thread_wait());
    t.thread_resume();  // nothing to resume
}

std::atomic<int> g_half_built_runs{0};

class half_built : public mswin::thread {
public:
    half_built() : mswin::thread(true) { throw std::runtime_error("constructor failed"); }

protected:
    void run() override { ++g_half_built_runs; }
};

TEST(Thread, NeverResumedThreadEndsWithoutRunningBody)
{
    EXPECT_THROW(half_built{}, std::runtime_error);
    EXPECT_EQ(g_half_built_runs.load(), 0);
}

int own_nice()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

TEST(Thread, BelowNormalPriorityAppliesToThatThreadOnly)
{
    // A new thread starts with its creator's priority.
    const int main_before = own_nice();
    std::atomic<int> after{0};
    mswin::event lowered(true, false);
    test_thread t(
        [&](int) {
            lowered.wait();
            after = own_nice();
        },
        false);
    t.thread_priority_below_normal();
    lowered.set();
    EXPECT_TRUE(t.thread_wait());
    EXPECT_EQ(after.load(), std::min(19, main_before + mswin::below_normal_nice_step));
    EXPECT_EQ(own_nice(), main_before);
}

TEST(Event, AutoResetClearsOnWaitManualStays)
{
    mswin::event autoreset(false, true);
    EXPECT_TRUE(autoreset.try_wait());
    EXPECT_FALSE(autoreset.try_wait());
    mswin::event manual(true, true);
    EXPECT_TRUE(manual.wait_for(std::chrono::milliseconds(0)));
    EXPECT_TRUE(manual.wait_for(std::chrono::milliseconds(0)));
    manual.reset();
    EXPECT_FALSE(manual.wait_for(std::chrono::milliseconds(1)));
}

} // namespace
