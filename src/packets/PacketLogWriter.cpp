#include "packets/PacketLogWriter.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/LogNotices.h"

namespace trawlet {

using Clock = std::chrono::steady_clock;

// Everything the writer thread touches. Owned jointly by the writer object
// and the thread, so a thread left behind at the end never reaches freed
// memory.
struct PacketLogWriter::Shared {
    Shared(std::string name, Append appendFunction, std::size_t capacity, std::chrono::milliseconds stuck)
        : fileName(std::move(name)), append(appendFunction), queueBytes(capacity), stuckAfter(stuck), notices(fileName)
    {
    }

    // Under lock.
    bool Stuck(Clock::time_point now) const { return busy && now - busySince >= stuckAfter; }

    const std::string fileName;
    const Append append;
    const std::size_t queueBytes;
    const std::chrono::milliseconds stuckAfter;
    LogNotices notices;
    LogFileIdentity lastWritten;  // the writer thread's alone

    std::mutex lock;
    std::condition_variable work;   // entries queued, or stopping
    std::condition_variable space;  // a batch done: room in the queue, maybe idle
    std::deque<std::string> queue;
    std::size_t bytes = 0;    // queued and in the batch under way
    std::size_t inBatch = 0;  // entries of the batch under way
    bool busy = false;        // inside append
    Clock::time_point busySince;
    bool started = false;
    bool stopping = false;
    bool finished = false;
    bool abandoned = false;
    std::uint64_t written = 0;
    std::uint64_t lost = 0;
    std::thread thread;
};

PacketLogWriter::PacketLogWriter(std::string fileName, Append append, std::size_t queueBytes,
                                 std::chrono::milliseconds stuckAfter)
    : shared(std::make_shared<Shared>(std::move(fileName), append, queueBytes, stuckAfter))
{
}

PacketLogWriter::~PacketLogWriter()
{
    std::unique_lock guard(shared->lock);
    if (!shared->started)
        return;
    shared->stopping = true;
    shared->work.notify_one();
    while (!shared->finished && !shared->Stuck(Clock::now()))
        shared->space.wait_for(guard, std::chrono::milliseconds(20));
    if (shared->finished) {
        guard.unlock();
        shared->thread.join();
        return;
    }
    // The thread may come back from its call at any time, or never: it
    // finds `abandoned` and ends without writing more.
    shared->abandoned = true;
    const std::size_t unwritten = shared->queue.size() + shared->inBatch;
    shared->lost += unwritten;
    shared->queue.clear();
    shared->thread.detach();
    guard.unlock();
    shared->notices.GivenUp(unwritten);
}

void PacketLogWriter::SetNotice(std::function<void(const std::string& line)> notice)
{
    shared->notices.SetTell(std::move(notice));
}

void PacketLogWriter::Write(std::string entry)
{
    std::unique_lock guard(shared->lock);
    if (!shared->started) {
        shared->started = true;
        shared->thread = std::thread(Run, shared);
    }
    while (shared->bytes > 0 && shared->bytes + entry.size() > shared->queueBytes) {
        if (shared->Stuck(Clock::now())) {
            ++shared->lost;
            guard.unlock();
            shared->notices.Lost(1, "the file system does not answer");
            return;
        }
        shared->space.wait_for(guard, std::chrono::milliseconds(100));
    }
    shared->bytes += entry.size();
    // The writer sleeps only on an empty queue: wake it for the first entry.
    const bool wake = shared->queue.empty();
    shared->queue.push_back(std::move(entry));
    if (wake)
        shared->work.notify_one();
}

void PacketLogWriter::WaitUntilWritten()
{
    std::unique_lock guard(shared->lock);
    shared->space.wait(guard, [this] { return shared->bytes == 0 || shared->abandoned; });
}

std::uint64_t PacketLogWriter::Written() const
{
    std::lock_guard guard(shared->lock);
    return shared->written;
}

std::uint64_t PacketLogWriter::Lost() const
{
    std::lock_guard guard(shared->lock);
    return shared->lost;
}

void PacketLogWriter::Run(std::shared_ptr<Shared> s)
{
    pthread_setname_np(pthread_self(), "trawlet-log");
    std::unique_lock guard(s->lock);
    std::vector<std::string> batch;
    for (;;) {
        s->work.wait(guard, [&] { return !s->queue.empty() || s->stopping; });
        if (s->queue.empty())
            break;
        // A bounded batch: its bytes leave the queue's count only once
        // written, so the bound covers them too.
        std::size_t batchBytes = 0;
        while (!s->queue.empty() && (batch.empty() || batchBytes + s->queue.front().size() <= kBatchBytes)) {
            batchBytes += s->queue.front().size();
            batch.push_back(std::move(s->queue.front()));
            s->queue.pop_front();
        }
        s->inBatch = batch.size();
        s->busy = true;
        s->busySince = Clock::now();
        guard.unlock();

        const AppendOutcome outcome = s->append(s->fileName, batch, s->lastWritten);
        batch.clear();
        // Still counted busy: a stderr that blocks is a writer that is stuck.
        s->notices.Report(outcome);

        guard.lock();
        s->busy = false;
        s->inBatch = 0;
        if (s->abandoned)
            break;  // already counted as lost
        s->bytes -= batchBytes;
        s->written += outcome.written;
        s->lost += outcome.lost;
        s->space.notify_all();
    }
    s->finished = true;
    s->space.notify_all();
}

}  // namespace trawlet
