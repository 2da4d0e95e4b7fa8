#pragma once

#include <atomic>
#include <string>
#include <thread>

// Serves the files of one folder on 127.0.0.1 with sendfile, one thread per
// connection: a 200 with the whole file, or a 206 with the part that a
// "Range: bytes=a-b" (or "bytes=a-") asks for, each with a strong ETag of the
// file (404 when there is none). With `bytesPerSecond` above 0 every
// connection is paced to that rate, as a remote server would be; 0 sends as
// fast as the loopback takes.
class FileServer {
public:
    explicit FileServer(std::string folder, long bytesPerSecond = 0);
    // Stops accepting; connections being served finish on their own.
    ~FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    int port() const { return m_port; }

private:
    void accept();
    void serve(int fd);
    void send(int fd, int file, long from, long size);

    std::string m_folder;
    long m_bytesPerSecond;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};
