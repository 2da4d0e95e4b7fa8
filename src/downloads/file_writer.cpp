/*
 * Moves file writes off the calling thread onto a few workers. write() queues a block with the
 * file's worker and blocks while too many bytes wait; serve() takes it out, writes it without
 * holding the mutex, then records the range or the error and wakes the waiters. One mutex guards
 * the queues, the counters and each file's state, and one condition variable serves hand-overs,
 * drains and workers alike. error() and written() are final for the blocks handed over only after
 * drain().
 */
#include "downloads/file_writer.h"

#include <algorithm>
#include <iterator>

#include "platform/desktop/file_system.h"

namespace {

// Writing into the page cache is bound by memory copies: a few threads serve
// many downloads; more would only compete for the same memory bandwidth.
constexpr unsigned MaxThreads = 4;

} // namespace

FileWriter::FileWriter(FileSystem& files, qsizetype maxWaiting)
    : m_files(files)
    , m_maxWaiting(maxWaiting)
{
    // hardware_concurrency() may return 0, which the lower bound turns into one thread; 2 gives 1,
    // 6 gives 3, and 8 or more give 4.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, MaxThreads);
    for (unsigned i = 0; i < threads; ++i) {
        m_workers.push_back(std::make_unique<Worker>());
        Worker& worker = *m_workers.back();
        worker.thread = std::thread([this, &worker] { serve(worker); });
    }
}

FileWriter::~FileWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (const auto& worker : m_workers)
        worker->thread.join();
}

std::shared_ptr<FileWriter::File> FileWriter::open(int fd, const Ranges& held)
{
    const std::lock_guard lock(m_mutex);
    // Files are spread over the threads in turn.
    Worker& worker = *m_workers[m_nextWorker++ % m_workers.size()];
    auto file = std::make_shared<File>(fd, worker);
    for (const auto& [first, end] : held)
        markWritten(*file, first, end);
    return file;
}

void FileWriter::write(const std::shared_ptr<File>& file, quint64 offset, QByteArray block)
{
    if (block.isEmpty())
        return;
    std::unique_lock lock(m_mutex);
    // A block larger than the bound still goes when nothing else waits.
    m_changed.wait(lock, [&] { return m_waiting == 0 || m_waiting + block.size() <= m_maxWaiting; });
    m_waiting += block.size();
    ++file->m_pending;
    file->m_worker.blocks.push_back({file, offset, std::move(block)});
    lock.unlock();
    m_changed.notify_all();
}

void FileWriter::drain(File& file)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return file.m_pending == 0; });
}

int FileWriter::error(const File& file) const
{
    const std::lock_guard lock(m_mutex);
    return file.m_error;
}

FileWriter::Ranges FileWriter::written(const File& file) const
{
    const std::lock_guard lock(m_mutex);
    return Ranges(file.m_written.begin(), file.m_written.end());
}

void FileWriter::cut(File& file, quint64 size)
{
    const std::lock_guard lock(m_mutex);
    // Ranges that start at the new size or later go whole. As ranges lie apart, only the last one
    // left can still reach past it: with 0-100 and 200-300, a cut to 250 leaves 0-100 and 200-250.
    auto range = file.m_written.lower_bound(size);
    file.m_written.erase(range, file.m_written.end());
    if (!file.m_written.empty() && file.m_written.rbegin()->second > size)
        file.m_written.rbegin()->second = size;
}

void FileWriter::markWritten(File& file, quint64 first, quint64 end)
{
    if (first >= end)
        return;
    // Joins the ranges it touches or follows on from.
    auto next = file.m_written.upper_bound(first);
    // With 0-100 and 200-300 stored, adding 100-200 steps back to 0-100 and takes over its start;
    // the loop then swallows both, and 0-300 remains.
    if (next != file.m_written.begin() && std::prev(next)->second >= first) {
        --next;
        first = next->first;
    }
    while (next != file.m_written.end() && next->first <= end) {
        end = std::max(end, next->second);
        next = file.m_written.erase(next);
    }
    file.m_written.emplace(first, end);
}

void FileWriter::serve(Worker& worker)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !worker.blocks.empty(); });
        // An empty queue here means the writer is stopping; blocks still queued at that point are
        // written first.
        if (worker.blocks.empty())
            return;
        Block block = std::move(worker.blocks.front());
        worker.blocks.pop_front();
        File& file = *block.file;
        // Once a write has failed, later blocks are dropped but still counted off below, or
        // drain() would wait forever.
        const bool failedBefore = file.m_error != 0;
        lock.unlock();
        const int error = failedBefore ? 0 : writeBlock(block);
        const qsizetype size = block.bytes.size();
        // The bytes are freed before m_waiting falls, so the bound covers memory still held.
        block.bytes = QByteArray();
        lock.lock();
        if (error != 0)
            file.m_error = error;
        else if (!failedBefore)
            markWritten(file, block.offset, block.offset + quint64(size));
        --file.m_pending;
        m_waiting -= size;
        // Hand-overs waiting for room and drains waiting for their file.
        m_changed.notify_all();
    }
}

int FileWriter::writeBlock(const Block& block) const
{
    const char* data = block.bytes.constData();
    qint64 size = block.bytes.size();
    quint64 offset = block.offset;
    while (size > 0) {
        qint64 done = 0;
        // A call may write only part of the block; the loop goes on from there.
        if (const int error = m_files.writeAt(block.file->m_fd, offset, data, size, done))
            return error;
        data += done;
        size -= done;
        offset += quint64(done);
    }
    return 0;
}
