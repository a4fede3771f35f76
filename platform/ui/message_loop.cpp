#include "platform/ui/message_loop.h"

#include "platform/ui/input.h"
#include "platform/ui/timer_internal.h"
#include "platform/ui/window.h"
#include "platform/ui/window_internal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace ui {

// ---- Clock ----------------------------------------------------------------------------------

namespace clock {
namespace {
std::atomic<bool> manual{false};
std::atomic<std::uint32_t> manualNow{0};

std::uint32_t realNow() {
    using namespace std::chrono;
    return std::uint32_t(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

std::uint32_t now() { return manual.load() ? manualNow.load() : realNow(); }

void useManualClock(bool on) {
    if (on && !manual.load()) manualNow.store(realNow());
    manual.store(on);
}

void advance(std::uint32_t milliseconds) { manualNow.fetch_add(milliseconds); }
}  // namespace clock

namespace detail {
namespace {

struct SentCall {
    std::uintptr_t window = 0;
    Message message;
    std::promise<std::intptr_t> result;
};

struct Queue {
    std::mutex lock;
    std::deque<QueuedMessage> posted;  // their windows are in postedHandles
    std::deque<std::uintptr_t> postedHandles;
    std::deque<SentCall*> sent;
    bool quit = false;
    int quitCode = 0;
};

Queue& queue() {
    static Queue q;
    return q;
}

std::thread::id& uiThread() {
    static std::thread::id id;
    return id;
}
std::once_flag uiThreadOnce;

void runIncomingSent() {
    for (;;) {
        SentCall* call = nullptr;
        {
            std::lock_guard<std::mutex> g(queue().lock);
            if (queue().sent.empty()) return;
            call = queue().sent.front();
            queue().sent.pop_front();
        }
        std::intptr_t r = 0;
        if (Window* w = Window::fromHandle(call->window)) {
            Message m = call->message;
            try {
                r = callWindowProc(*w, m);
            } catch (...) {
                call->result.set_exception(std::current_exception());
                continue;
            }
        }
        call->result.set_value(r);
    }
}

bool takeAny(QueuedMessage& out, bool remove);

// Takes a message in the platform's order of priority, with its window's handle.
bool take(QueuedMessage& out, bool remove) {
    rethrowDeferredException();
    if (!takeAny(out, remove)) return false;
    out.handle = out.window ? out.window->handle() : 0;
    return true;
}

bool takeAny(QueuedMessage& out, bool remove) {
    runIncomingSent();
    auto& q = queue();
    {
        std::unique_lock<std::mutex> g(q.lock);
        while (!q.posted.empty()) {
            const std::uintptr_t h = q.postedHandles.front();
            Window* w = h ? Window::fromHandle(h) : nullptr;
            if (h && !w) {  // its window is gone
                q.posted.pop_front();
                q.postedHandles.pop_front();
                continue;
            }
            out = q.posted.front();
            out.window = w;
            if (remove) {
                q.posted.pop_front();
                q.postedHandles.pop_front();
            }
            return true;
        }
        if (q.quit) {
            out = QueuedMessage{};
            out.message = {msg::Quit, std::uintptr_t(q.quitCode), 0};
            if (remove) q.quit = false;
            return true;
        }
    }
    if (takeInput(out, remove)) return true;
    if (Window* w = windowNeedingPaint()) {
        out = QueuedMessage{};
        out.window = w;
        out.message = {msg::Paint, 0, 0};
        out.point = state().cursor;
        out.time = clock::now();
        return true;
    }
    return takeTimer(out, remove);
}

std::function<bool(QueuedMessage&)>& preTranslateHook() {
    static std::function<bool(QueuedMessage&)> h;
    return h;
}
std::function<bool(long)>& idleHandler() {
    static std::function<bool(long)> h;
    return h;
}

bool preTranslate(QueuedMessage& m) {
    auto& h = preTranslateHook();
    return h ? h(m) : loop::defaultPreTranslate(m);
}

bool idle(long count) {
    auto& h = idleHandler();
    return h ? h(count) : loop::defaultIdle(count);
}

struct IdleTracker {
    bool haveMove = false;
    Point lastMove;
};
IdleTracker& idleTracker() {
    static IdleTracker t;
    return t;
}

int modalDepth = 0;
bool modalDisabledMain = false;
std::map<std::uintptr_t, std::pair<bool, int>>& modalEnds() {
    static std::map<std::uintptr_t, std::pair<bool, int>> m;
    return m;
}

// Guards runPending against a window that never validates its update region.
constexpr int PendingLimit = 1000000;

}  // namespace

bool onUiThread() {
    std::call_once(uiThreadOnce, [] { uiThread() = std::this_thread::get_id(); });
    return uiThread() == std::this_thread::get_id();
}

std::intptr_t sendFromOtherThread(Window* w, std::uint32_t id, std::uintptr_t wParam,
                                  std::intptr_t lParam) {
    SentCall call;
    call.window = w->handle();
    call.message = {id, wParam, lParam};
    std::future<std::intptr_t> f = call.result.get_future();
    {
        std::lock_guard<std::mutex> g(queue().lock);
        queue().sent.push_back(&call);
    }
    wakeUiThread();
    return f.get();
}

}  // namespace detail

using detail::queue;

bool postMessage(Window* window, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!window) return false;
    const std::uintptr_t h = window->handle();
    if (!h) return false;
    QueuedMessage m;
    m.message = {id, wParam, lParam};
    m.point = detail::state().postedCursor();
    m.time = clock::now();
    {
        std::lock_guard<std::mutex> g(queue().lock);
        queue().posted.push_back(std::move(m));
        queue().postedHandles.push_back(h);
    }
    if (!detail::onUiThread()) detail::wakeUiThread();
    return true;
}

namespace loop {

void postTask(std::function<void()> task) {
    QueuedMessage m;
    m.task = std::move(task);
    m.time = clock::now();
    {
        std::lock_guard<std::mutex> g(queue().lock);
        queue().posted.push_back(std::move(m));
        queue().postedHandles.push_back(0);
    }
    detail::wakeUiThread();
}

void postQuitMessage(int exitCode) {
    {
        std::lock_guard<std::mutex> g(queue().lock);
        queue().quit = true;
        queue().quitCode = exitCode;
    }
    detail::wakeUiThread();
}

bool peekMessage(QueuedMessage& out, bool remove) {
    detail::onUiThread();
    return detail::take(out, remove);
}

bool getMessage(QueuedMessage& out) {
    detail::onUiThread();
    for (;;) {
        if (detail::take(out, true)) return out.message.id != msg::Quit;
        detail::waitForEvents(detail::msUntilNextTimer());
    }
}

namespace {
// The message's window as it is now: false when it had one and it is gone.
bool refresh(QueuedMessage& m) {
    if (!m.handle) return !m.window || m.window->exists();
    m.window = Window::fromHandle(m.handle);
    return m.window != nullptr;
}
}  // namespace

void translateMessage(const QueuedMessage& queued) {
    QueuedMessage m = queued;
    if (!m.window || !m.character || !refresh(m)) return;
    if (m.message.id == msg::KeyDown)
        postMessage(m.window, msg::Char, m.character, m.message.lParam);
    else if (m.message.id == msg::SysKeyDown)
        postMessage(m.window, msg::SysChar, m.character, m.message.lParam);
}

std::intptr_t dispatchMessage(QueuedMessage& m) {
    detail::noteDispatched(m);
    if (!m.window) {
        if (m.task) m.task();
        return 0;
    }
    if (!refresh(m)) return 0;
    if (m.message.id == msg::Timer && m.message.lParam) {
        auto proc = reinterpret_cast<TimerProc>(m.message.lParam);
        proc(m.window, msg::Timer, m.message.wParam, m.time);
        return 0;
    }
    detail::toolTipRelay(m);
    if (!refresh(m)) return 0;
    return detail::callWindowProc(*m.window, m.message);
}

namespace {
QueuedMessage& lastMessage() {
    static QueuedMessage m;
    return m;
}

// One message taken, pre-translated, translated and dispatched.
void handle(QueuedMessage& m) {
    lastMessage() = m;
    if (!detail::preTranslate(m)) {
        translateMessage(m);
        dispatchMessage(m);
    }
}
}  // namespace

bool pumpMessage() {
    QueuedMessage m;
    if (!getMessage(m)) return false;
    handle(m);
    return true;
}

int run() {
    bool idle = true;
    long count = 0;
    QueuedMessage peeked;
    for (;;) {
        while (idle && !peekMessage(peeked, false))
            if (!detail::idle(count++)) idle = false;
        do {
            QueuedMessage m;
            if (!getMessage(m)) return int(m.message.wParam);
            handle(m);
            if (isIdleMessage(m)) {
                idle = true;
                count = 0;
            }
        } while (peekMessage(peeked, false));
    }
}

namespace {
// The idle state of the loop that runPending continues: a settled loop stays settled
// until a message re-arms it.
struct IdleState {
    bool idle = true;
    long count = 0;
};
IdleState& pendingIdle() {
    static IdleState s;
    return s;
}
}  // namespace

int runPending() {
    bool& idle = pendingIdle().idle;
    long& count = pendingIdle().count;
    int dispatched = 0;
    QueuedMessage peeked;
    for (int guard = 0; guard < detail::PendingLimit; ++guard) {
        while (idle && !peekMessage(peeked, false))
            if (!detail::idle(count++)) idle = false;
        if (!peekMessage(peeked, false)) return dispatched;
        if (peeked.message.id == msg::Quit) return dispatched;
        QueuedMessage m;
        peekMessage(m, true);
        handle(m);
        ++dispatched;
        if (isIdleMessage(m)) {
            idle = true;
            count = 0;
        }
    }
    throw std::logic_error("ui::loop::runPending: messages never settle");
}

int dispatchPending() {
    detail::processDisplayEvents();
    int dispatched = 0;
    QueuedMessage m;
    for (int guard = 0; guard < detail::PendingLimit; ++guard) {
        if (!peekMessage(m, false) || m.message.id == msg::Quit) return dispatched;
        peekMessage(m, true);
        handle(m);
        ++dispatched;
    }
    throw std::logic_error("ui::loop::dispatchPending: messages never settle");
}

void setPreTranslateHook(std::function<bool(QueuedMessage&)> hook) {
    detail::preTranslateHook() = std::move(hook);
}

bool defaultPreTranslate(QueuedMessage& m) {
    if (!m.window || !refresh(m)) return false;
    Window* main = mainWindow();
    // By handles: a window's translation may destroy it or its parents (a command closes
    // what it ran in).
    std::uintptr_t h = m.window->handle();
    while (Window* w = Window::fromHandle(h)) {
        const bool isMain = w == main;
        h = w->parent() ? w->parent()->handle() : 0;
        if (w->preTranslateMessage(m.message)) return true;
        if (isMain) break;
    }
    main = mainWindow();
    if (main && main->exists() && refresh(m) && m.window->topLevelParent() != main)
        return main->preTranslateMessage(m.message);
    return false;
}

void setIdleHandler(std::function<bool(long)> handler) {
    detail::idleHandler() = std::move(handler);
}

bool defaultIdle(long count) {
    if (count <= 0) {
        Window* main = mainWindow();
        if (main && main->exists() && main->isWindowVisible()) {
            sendMessage(main, msg::IdleUpdateCmdUI, 1, 0);
            sendMessageToDescendants(main, msg::IdleUpdateCmdUI, 1, 0);
        }
    }
    return count < 1;
}

bool isIdleMessage(const QueuedMessage& m) {
    auto& t = detail::idleTracker();
    if (m.message.id == msg::MouseMove) {
        if (t.haveMove && m.point == t.lastMove) return false;
        t.haveMove = true;
        t.lastMove = m.point;
        return true;
    }
    // WM_PAINT, and the caret's own timer (WM_SYSTIMER) of the platform.
    return m.message.id != msg::Paint && m.message.id != 0x0118;
}

ModalScope::ModalScope() {
    if (detail::modalDepth++ == 0) {
        Window* main = mainWindow();
        detail::modalDisabledMain = main && main->exists() && main->isWindowEnabled();
        if (detail::modalDisabledMain) main->enableWindow(false);
    }
}

ModalScope::~ModalScope() {
    if (--detail::modalDepth == 0 && detail::modalDisabledMain) {
        detail::modalDisabledMain = false;
        if (Window* main = mainWindow(); main && main->exists()) main->enableWindow(true);
    }
}

bool inModalState() { return detail::modalDepth > 0; }

int runModalLoop(Window& window) {
    const std::uintptr_t h = window.handle();
    const detail::WindowWatch watch(&window);
    detail::modalEnds()[h] = {false, 0};
    ModalScope scope;
    bool idle = true;
    long count = 0;
    QueuedMessage peeked;
    int result = -1;
    for (;;) {
        auto it = detail::modalEnds().find(h);
        if (it == detail::modalEnds().end() || it->second.first || !watch.exists()) {
            if (it != detail::modalEnds().end()) {
                if (it->second.first) result = it->second.second;
                detail::modalEnds().erase(it);
            }
            return result;
        }
        while (idle && !peekMessage(peeked, false) && watch.exists()) {
            sendMessage(&window, msg::EnterIdle, 0, 0);
            if (!detail::idle(count++)) idle = false;
        }
        QueuedMessage m;
        if (!getMessage(m)) {
            postQuitMessage(int(m.message.wParam));
            detail::modalEnds().erase(h);
            return -1;
        }
        handle(m);
        if (isIdleMessage(m)) {
            idle = true;
            count = 0;
        }
    }
}

void endModalLoop(Window& window, int result) {
    auto it = detail::modalEnds().find(window.handle());
    if (it == detail::modalEnds().end()) return;
    it->second = {true, result};
    // Make sure the waiting loop wakes to see it.
    postMessage(&window, msg::Null, 0, 0);
}

}  // namespace loop
}  // namespace ui
