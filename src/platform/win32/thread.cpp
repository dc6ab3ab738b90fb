// Threads over std::thread, each with a reserve signal stack. The thread object and its handle
// share one state block, so that a handle closed while the thread still runs leaves the thread
// to finish and free it.
#include "platform/win32/thread.h"

#include "platform/dbghelp/fault_signals.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
// Runs each Win32-style thread as a std::thread whose result travels through a state block held by
// both the handle object and the thread's own lambda. CreateThread builds the handle object, the
// lambda stores the routine's return value and wakes the waiters, and the wait, exit-code and
// close calls reach the object through its HANDLE. The mutex in the block guards the done flag and
// the exit code. CloseHandle deletes the object, so a handle must not be used after it.
struct TThreadState
{
    std::mutex mLock;
    std::condition_variable mEnded;
    bool mDone = false;
    DWORD mExitCode = STILL_ACTIVE;
};

class CThreadObject : public CWin32Object
{
public:
    CThreadObject(LPTHREAD_START_ROUTINE start, LPVOID argument)
        : mState(std::make_shared<TThreadState>())
    {
        // The lambda captures this copy and not the object itself, because Close may delete the
        // object while the routine is still running.
        std::shared_ptr<TThreadState> state = mState;
        mThread = StartThread(
            [state, start, argument]()
            {
                DWORD code = start(argument);
                std::lock_guard<std::mutex> guard(state->mLock);
                state->mExitCode = code;
                state->mDone = true;
                state->mEnded.notify_all();
            });
    }

    DWORD Wait(DWORD milliseconds) override
    {
        std::unique_lock<std::mutex> guard(mState->mLock);
        // The flag is tested before sleeping and after each wake, so a thread that has already
        // ended answers at once and a spurious wake is not taken for an end.
        auto done = [this]() { return mState->mDone; };
        if (milliseconds == INFINITE)
        {
            mState->mEnded.wait(guard, done);
        }
        else if (!mState->mEnded.wait_for(guard, std::chrono::milliseconds(milliseconds), done))
        {
            return WAIT_TIMEOUT;
        }
        return WAIT_OBJECT_0;
    }

    void Close() override
    {
        bool done;
        {
            // The inner scope drops the lock before delete this, which may free the state block
            // and the mutex in it.
            std::lock_guard<std::mutex> guard(mState->mLock);
            done = mState->mDone;
        }
        // Destroying a std::thread that is neither joined nor detached ends the program, so one of
        // the two must come before the delete.
        if (done)
        {
            mThread.join();
        }
        else
        {
            mThread.detach();
        }
        delete this;
    }

    DWORD ExitCode()
    {
        std::lock_guard<std::mutex> guard(mState->mLock);
        return mState->mExitCode;
    }

private:
    std::shared_ptr<TThreadState> mState;
    std::thread mThread;
};

CWin32Object* AsObject(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    {
        return nullptr;
    }
    return static_cast<CWin32Object*>(handle);
}
} // namespace

std::thread StartThread(std::function<void()> body)
{
    return std::thread(
        [body = std::move(body)]()
        {
            // Built inside the lambda so that it belongs to the new thread and outlives the whole
            // of body.
            CReserveStack reserve;
            body();
        });
}

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, LPVOID argument, DWORD flags,
                    DWORD* threadId)
{
    if (start == nullptr || (flags & CREATE_SUSPENDED) != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    static std::atomic<DWORD> nextId{1};
    CThreadObject* thread = new CThreadObject(start, argument);
    if (threadId != nullptr)
    {
        *threadId = nextId++;
    }
    // Converted to the base before it turns into a void pointer, because AsObject casts the void
    // pointer straight back to CWin32Object.
    return static_cast<CWin32Object*>(thread);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    CWin32Object* object = AsObject(handle);
    if (object == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode)
{
    // The dynamic_cast gives null for a kernel object of another kind, which is then refused like
    // a null handle.
    CThreadObject* thread = dynamic_cast<CThreadObject*>(AsObject(handle));
    if (thread == nullptr || exitCode == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = thread->ExitCode();
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    CWin32Object* object = AsObject(handle);
    if (object == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->Close();
    return TRUE;
}
