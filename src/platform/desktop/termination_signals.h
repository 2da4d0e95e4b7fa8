#pragma once

#include <QList>
#include <QObject>

#include <csignal>

class QSocketNotifier;

// Turns termination signals (SIGTERM and SIGINT unless others are named)
// into a Qt signal on the event loop, so a terminal's Ctrl+C or a session's
// logout closes the program the normal way and its state is saved. One
// instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(const QList<int>& watched = {SIGTERM, SIGINT}, QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    // `number`: the signal that came.
    void requested(int number);

private:
    static void handle(int signal);
    void readPipe();

    QList<int> m_watched;
    QSocketNotifier* m_notifier = nullptr;
};
