#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal on the event loop, so a
// terminal's Ctrl+C or a session's logout closes the program the normal
// way and its state is saved. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void requested();

private:
    static void handle(int signal);
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};
