/*
 * Runs a small loopback HTTP server in three stages. The constructor opens the listening socket,
 * and one thread loops in accept(), handing each connection to a detached thread running serve().
 * That reads the request head, opens the named file, sends the status and headers, and passes a
 * byte span to send(), which paces it. Those threads share the folder and the rate, which stay
 * unchanged after construction; the atomic stop flag belongs to the accept loop.
 */
#include "file_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A paced connection sends this much at a time.
constexpr long PaceSlice = 64 * 1024;

// The asked range [first, last] of a file of `size` bytes; false without a
// plain one that fits.
bool askedRange(const std::string& request, long size, long& first, long& last)
{
    std::string lower = request;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Lowering keeps the length, so the position found here also holds in the original request.
    // The leading line break ties the match to the start of a header line.
    const size_t at = lower.find("\r\nrange: bytes=");
    if (at == std::string::npos)
        return false;
    const char* text = request.c_str() + at + std::strlen("\r\nrange: bytes=");
    char* end = nullptr;
    first = std::strtol(text, &end, 10);
    // "bytes=-500" ends here: strtol takes the minus as a sign, so no dash follows the number.
    if (end == text || *end != '-')
        return false;
    const char* lastText = end + 1;
    last = std::strtol(lastText, &end, 10);
    // No digits after the dash means up to the end: for 1000 bytes, "900-" gives 900 to 999, and
    // "900-5000" is cut to the same by the next step.
    if (end == lastText)
        last = size - 1;
    last = std::min(last, size - 1);
    return first >= 0 && first <= last;
}

} // namespace

FileServer::FileServer(std::string folder, long bytesPerSecond)
    : m_folder(std::move(folder))
    , m_bytesPerSecond(bytesPerSecond)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Room for every connection of a parallel run at once: a refused SYN
    // would cost the client a second before it tries again.
    ::listen(m_listen, 256);
    // Port 0 in the zeroed address lets the kernel choose a free one, which is read back here.
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { accept(); });
}

FileServer::~FileServer()
{
    // The flag is set before shutdown wakes the blocked accept4, so the loop ends and join can
    // return.
    m_stop = true;
    ::shutdown(m_listen, SHUT_RDWR);
    ::close(m_listen);
    m_thread.join();
}

void FileServer::accept()
{
    while (!m_stop) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::thread([this, fd] { serve(fd); }).detach();
    }
}

void FileServer::serve(int fd)
{
    std::string request;
    char buffer[4096];
    ssize_t got;
    while (request.find("\r\n\r\n") == std::string::npos && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        request.append(buffer, size_t(got));
    // For "GET /a.bin HTTP/1.1" start is 4 and the next space is at 10, leaving "/a.bin".
    const size_t start = request.find(' ') + 1;
    const std::string path = m_folder + request.substr(start, request.find(' ', start) - start);
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file < 0 || ::fstat(file, &info) != 0) {
        const char* missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::send(fd, missing, std::strlen(missing), MSG_NOSIGNAL);
    } else {
        const long size = long(info.st_size);
        // Appended piece by piece: GCC 12 takes a literal before a moved
        // string for an overlapping copy (-Wrestrict) at -O3.
        std::string tag = "\"";
        tag += std::to_string(info.st_ino);
        tag += '-';
        tag += std::to_string(size);
        tag += '-';
        tag += std::to_string(info.st_mtime);
        tag += '"';
        long first = 0;
        long last = size - 1;
        const bool part = askedRange(request, size, first, last);
        const std::string head = (part ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first)
                                             + "-" + std::to_string(last) + "/" + std::to_string(size) + "\r\n"
                                       : std::string("HTTP/1.1 200 OK\r\n"))
            + "Content-Length: " + std::to_string(last - first + 1) + "\r\nAccept-Ranges: bytes\r\nETag: " + tag
            + "\r\nConnection: close\r\n\r\n";
        (void)!::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        send(fd, file, first, last - first + 1);
    }
    if (file >= 0)
        ::close(file);
    ::shutdown(fd, SHUT_WR);
    // Reads until the client closes: closing with unread input could reset the connection and lose
    // data still on its way.
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
}

void FileServer::send(int fd, int file, long from, long size)
{
    const auto begin = std::chrono::steady_clock::now();
    off_t offset = from;
    const off_t end = from + size;
    while (offset < end) {
        long slice = end - offset;
        if (m_bytesPerSecond > 0) {
            // Due times count from the start, so delays do not add up: at 1048576 bytes a second,
            // offset 65536 is due after 62500 microseconds.
            std::this_thread::sleep_until(begin
                                          + std::chrono::microseconds((offset - from) * 1000000LL / m_bytesPerSecond));
            slice = std::min(slice, PaceSlice);
        }
        // sendfile advances offset by what it really sent, so a short send just continues; an
        // error or early end of file stops the transfer.
        if (::sendfile(fd, file, &offset, size_t(slice)) <= 0)
            return;
    }
}
