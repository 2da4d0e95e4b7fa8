#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class FileSystem;

// The threads that write the downloads' files, so that the copy into the
// page cache leaves the UI thread. The UI thread hands over whole blocks,
// each with its offset; every file is served by one thread, in the order its
// blocks came. Blocks waiting for all files together are bounded: a
// hand-over that finds no room waits for it, so a slow disk slows the
// transfers instead of growing memory. A file's first write error is kept
// with it and no later block of that file is written. Each file knows the
// byte ranges that were really written (the write returned), for a record
// that must name no byte that is still waiting. The file system must
// outlive the writer; the destructor writes what is waiting, then joins.
class FileWriter {
public:
    // One open file of the writer: create by open(), drop after drain().
    class File;
    // Byte ranges [first, end), in order, apart from each other.
    using Ranges = std::vector<std::pair<quint64, quint64>>;

    explicit FileWriter(FileSystem& files, qsizetype maxWaiting = 4 * 1024 * 1024);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // The open descriptor `fd` (opened for writing by position), served from
    // now on; the ranges `held` of it are there already.
    std::shared_ptr<File> open(int fd, const Ranges& held = {});
    // Hands `block` over to be written at `offset` of `file`; waits while
    // the blocks waiting fill the bound.
    void write(const std::shared_ptr<File>& file, quint64 offset, QByteArray block);
    // Waits until every block handed over for `file` is written or dropped.
    void drain(File& file);
    // The errno of the file's first failed write; 0 while none failed.
    int error(const File& file) const;
    // The ranges of the file written so far, those held at open included.
    Ranges written(const File& file) const;
    // The file was cut to `size` bytes: nothing after it is written any more.
    void cut(File& file, quint64 size);

private:
    struct Block {
        std::shared_ptr<File> file;
        quint64 offset;
        QByteArray bytes;
    };
    struct Worker {
        std::deque<Block> blocks;
        std::thread thread;
    };

    void serve(Worker& worker);
    // The errno of writing all of `block`, 0 when it is written.
    int writeBlock(const Block& block) const;
    // Adds [first, end) to the file's written ranges; under the mutex.
    static void markWritten(File& file, quint64 first, quint64 end);

    FileSystem& m_files;
    const qsizetype m_maxWaiting;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Worker>> m_workers;
    qsizetype m_waiting = 0;  // bytes handed over and not written yet
    size_t m_nextWorker = 0;
    bool m_stopping = false;
};

class FileWriter::File {
public:
    File(int fd, FileWriter::Worker& worker)
        : m_fd(fd)
        , m_worker(worker)
    {
    }

private:
    friend class FileWriter;
    const int m_fd;
    FileWriter::Worker& m_worker;
    int m_pending = 0;  // blocks handed over and not done, under the writer's mutex
    int m_error = 0;    // likewise
    std::map<quint64, quint64> m_written;  // likewise: first byte to end, apart from each other
};
