#pragma once

#include <Korvane/Exceptions.h>

#include <atomic>
#include <functional>
#include <thread>

// One request on a worker thread of its own. An error of the exception family is kept as its Clone for
// the requesting thread to show; anything else becomes "Unknown error", since an exception that leaves
// a thread ends the program.
template <typename Result>
class RequestThread
{
public:
    RequestThread(std::function<Result()> request, Result failure)
        : m_request(std::move(request)), m_result(failure), m_failure(failure)
    {
    }
    ~RequestThread() { Join(); }
    RequestThread(const RequestThread&) = delete;
    RequestThread& operator=(const RequestThread&) = delete;

    void Run()
    {
        m_thread = std::thread([this] { Body(); });
    }
    bool IsRunning() const { return !m_finished; }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // Valid after Join: the error, or null when the request succeeded.
    const Korvane::LocalException* GetError() const { return m_error.Get(); }
    Result GetResult() const { return m_error ? m_failure : m_result; }

private:
    void Body()
    {
        try {
            try {
                m_result = m_request();
            } catch (const Korvane::LocalException& e) {
                m_error = e.Clone();
            }
        } catch (...) {
            m_error = Korvane::UniquePtr<Korvane::LocalException>(new Korvane::LocalException(L"Unknown error"));
        }
        m_finished = true;
    }

    std::function<Result()> m_request;
    Result m_result;
    const Result m_failure;
    Korvane::UniquePtr<Korvane::LocalException> m_error;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};
