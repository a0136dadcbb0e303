#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class QThread;

namespace parlivo {

// One dedicated thread that runs work items one at a time, in the order they were queued.
class SerialQueue
{
public:
    // label names the thread.
    explicit SerialQueue(const QString &label);
    // Runs every item already queued, then ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void async(std::function<void()> work);
    // True on the queue's own thread.
    bool isCurrentThread() const;

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_items;
    bool m_stopping = false;
    QThread *m_thread = nullptr;
};

}  // namespace parlivo
