/*
 * Carries signals from an asynchronous handler to the event loop: the handler writes the signal
 * number as one byte into a pipe, and a notifier on the other end reads it and emits requested().
 * The pipe is shared by the whole process.
 */
#include "platform/desktop/termination_signals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

// The self-pipe that the signal handler writes to; a handler can reach
// nothing else safely.
int pipeEnds[2] = {-1, -1};

} // namespace

TerminationSignals::TerminationSignals(const QList<int>& watched, QObject* parent)
    : QObject(parent)
    , m_watched(watched)
{
    // Non-blocking on both ends: the handler cannot hang on a full pipe, and the loop in
    // readPipe() ends once it is empty.
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = &TerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : m_watched)
        sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // Handlers go first, so none writes to a closed pipe.
    for (const int number : m_watched)
        signal(number, SIG_DFL);
    delete m_notifier;
    for (int& end : pipeEnds) {
        if (end >= 0)
            close(end);
        end = -1;
    }
}

void TerminationSignals::handle(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
}

void TerminationSignals::readPipe()
{
    char bytes[16];
    char last = 0;
    // Signals waiting together give one report, the latest: bytes 2 and 15 emit requested(15).
    for (ssize_t got; (got = read(pipeEnds[0], bytes, sizeof bytes)) > 0;)
        last = bytes[got - 1];
    emit requested(int(last));
}
