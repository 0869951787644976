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
    KeptLogFile file;  // the writer thread's alone

    std::mutex lock;
    std::condition_variable work;   // entries queued, or stopping
    std::condition_variable space;  // a batch done: room in the queue, maybe idle
    std::deque<LogEntries> queue;
    std::size_t queuedEntries = 0;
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
    const std::size_t unwritten = shared->queuedEntries + shared->inBatch;
    shared->lost += unwritten;
    shared->queue.clear();
    shared->queuedEntries = 0;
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
    LogEntries one;
    one.ends.push_back(entry.size());
    one.text = std::move(entry);
    Write(std::move(one));
}

void PacketLogWriter::Write(LogEntries&& entries)
{
    const std::size_t count = entries.ends.size();
    if (count == 0)
        return;
    std::unique_lock guard(shared->lock);
    if (!shared->started) {
        shared->started = true;
        shared->thread = std::thread(Run, shared);
    }
    const std::size_t size = entries.text.size();
    while (shared->bytes > 0 && shared->bytes + size > shared->queueBytes) {
        if (shared->Stuck(Clock::now())) {
            shared->lost += count;
            guard.unlock();
            entries.text.clear();
            entries.ends.clear();
            shared->notices.Lost(count, "the file system does not answer");
            return;
        }
        shared->space.wait_for(guard, std::chrono::milliseconds(100));
    }
    shared->bytes += size;
    shared->queuedEntries += count;
    // The writer sleeps only on an empty queue: wake it for the first entry.
    const bool wake = shared->queue.empty();
    shared->queue.push_back(std::move(entries));
    entries = LogEntries();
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
    std::vector<LogEntries> batch;
    std::vector<std::string_view> views;
    for (;;) {
        s->work.wait(guard, [&] { return !s->queue.empty() || s->stopping; });
        if (s->queue.empty())
            break;
        // A bounded batch: its bytes leave the queue's count only once
        // written, so the bound covers them too.
        std::size_t batchBytes = 0;
        std::size_t batchEntries = 0;
        while (!s->queue.empty() && (batch.empty() || batchBytes + s->queue.front().text.size() <= kBatchBytes)) {
            batchBytes += s->queue.front().text.size();
            batchEntries += s->queue.front().ends.size();
            batch.push_back(std::move(s->queue.front()));
            s->queue.pop_front();
        }
        s->queuedEntries -= batchEntries;
        s->inBatch = batchEntries;
        s->busy = true;
        s->busySince = Clock::now();
        guard.unlock();

        views.clear();
        for (const LogEntries& entries : batch) {
            std::size_t start = 0;
            for (const std::size_t end : entries.ends) {
                views.emplace_back(entries.text.data() + start, end - start);
                start = end;
            }
        }
        const AppendOutcome outcome = s->append(s->fileName, views, s->file);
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
    guard.unlock();
    CloseKept(s->file);
}

}  // namespace trawlet
