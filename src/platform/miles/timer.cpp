// The timer service: each started timer calls its callback with its user word once a period, on
// a thread of its own, as Miles's timer thread does. In manual mode (tests) a started timer runs
// no thread and ticks only when MilesStepTimers is called.
#include "platform/miles/miles_control.h"
#include "platform/miles/miles_internal.h"
#include "platform/win32/thread.h"

#include <array>
#include <chrono>

namespace
{
constexpr size_t MAX_TIMERS = 16;
// The shortest period a timer runs at, so a period of 0 does not spin.
constexpr U32 MIN_PERIOD_MICROSECONDS = 1000;

struct TTimer
{
    bool used = false;
    AILTIMERCB callback = nullptr;
    uintptr_t user = 0;
    U32 period = MIN_PERIOD_MICROSECONDS;
    bool running = false;
    bool stop = false;
    std::thread thread;
    std::condition_variable wake;
};

std::mutex gTimerLock;
std::array<TTimer, MAX_TIMERS> gTimers;
bool gManualTimers = false;

TTimer* Find(HTIMER timer)
{
    if (timer < 0 || static_cast<size_t>(timer) >= MAX_TIMERS || !gTimers[timer].used)
    {
        return nullptr;
    }
    return &gTimers[timer];
}

void TimerLoop(TTimer* timer)
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> hold(gTimerLock);
    Clock::time_point next = Clock::now() + std::chrono::microseconds(timer->period);
    while (!timer->stop)
    {
        if (timer->wake.wait_until(hold, next, [timer] { return timer->stop; }))
        {
            break;
        }
        AILTIMERCB callback = timer->callback;
        uintptr_t user = timer->user;
        hold.unlock();
        callback(user);
        hold.lock();
        next += std::chrono::microseconds(timer->period);
        // After a long stall the timer goes on from now rather than ticking to catch up.
        if (next < Clock::now())
        {
            next = Clock::now() + std::chrono::microseconds(timer->period);
        }
    }
}

void Stop(HTIMER handle)
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> hold(gTimerLock);
        TTimer* timer = Find(handle);
        if (timer == nullptr || !timer->running)
        {
            return;
        }
        timer->running = false;
        timer->stop = true;
        timer->wake.notify_all();
        thread = std::move(timer->thread);
    }
    if (!thread.joinable())
    {
        return;
    }
    if (thread.get_id() == std::this_thread::get_id())
    {
        // Stopped from its own callback: the loop ends once the callback returns.
        thread.detach();
        return;
    }
    thread.join();
}
} // namespace

HTIMER AIL_register_timer(AILTIMERCB callback)
{
    std::lock_guard<std::mutex> hold(gTimerLock);
    for (size_t i = 0; i < MAX_TIMERS; ++i)
    {
        if (!gTimers[i].used && !gTimers[i].thread.joinable())
        {
            gTimers[i].used = true;
            gTimers[i].callback = callback;
            gTimers[i].user = 0;
            gTimers[i].period = MIN_PERIOD_MICROSECONDS;
            return static_cast<HTIMER>(i);
        }
    }
    return AIL_NO_TIMER;
}

void AIL_set_timer_user(HTIMER timer, uintptr_t user)
{
    std::lock_guard<std::mutex> hold(gTimerLock);
    if (TTimer* found = Find(timer))
    {
        found->user = user;
    }
}

void AIL_set_timer_period(HTIMER timer, U32 microseconds)
{
    std::lock_guard<std::mutex> hold(gTimerLock);
    if (TTimer* found = Find(timer))
    {
        found->period = std::max(microseconds, MIN_PERIOD_MICROSECONDS);
    }
}

void AIL_start_timer(HTIMER timer)
{
    std::lock_guard<std::mutex> hold(gTimerLock);
    TTimer* found = Find(timer);
    if (found == nullptr || found->running || found->callback == nullptr)
    {
        return;
    }
    found->running = true;
    found->stop = false;
    if (!gManualTimers)
    {
        found->thread = StartThread([found]() { TimerLoop(found); });
    }
}

void AIL_stop_timer(HTIMER timer)
{
    Stop(timer);
}

void AIL_release_timer_handle(HTIMER timer)
{
    Stop(timer);
    std::lock_guard<std::mutex> hold(gTimerLock);
    if (TTimer* found = Find(timer))
    {
        found->used = false;
        found->callback = nullptr;
    }
}

void MilesStopTimers()
{
    for (size_t i = 0; i < MAX_TIMERS; ++i)
    {
        AIL_release_timer_handle(static_cast<HTIMER>(i));
    }
}

void MilesSetManualTimers(bool manual)
{
    std::lock_guard<std::mutex> hold(gTimerLock);
    gManualTimers = manual;
}

void MilesStepTimers()
{
    std::array<std::pair<AILTIMERCB, uintptr_t>, MAX_TIMERS> due{};
    size_t count = 0;
    {
        std::lock_guard<std::mutex> hold(gTimerLock);
        for (TTimer& timer : gTimers)
        {
            if (timer.used && timer.running && !timer.thread.joinable())
            {
                due[count++] = {timer.callback, timer.user};
            }
        }
    }
    for (size_t i = 0; i < count; ++i)
    {
        due[i].first(due[i].second);
    }
}
