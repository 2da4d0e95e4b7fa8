#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class TDownloadRequest;

// Answers the request dialogs "Загрузка файла" as they open, each with the
// next button of a script, like a user would, and records what each dialog
// showed. A dialog that opens when the script is empty stays open until
// answer() gives a button.
class RequestAnswerer : public QObject {
    Q_OBJECT
public:
    enum class Button { Open, Save, Close, Escape, CloseBox };
    struct Shown {
        QString name;
        QString type;
        QString size;
        QString from;
        bool openEnabled = false;
        bool hasIcon = false;
    };

    RequestAnswerer();

    void answer(Button button) { m_script.append(button); }
    // Runs with each dialog before it is answered.
    std::function<void(TDownloadRequest&)> onShown;
    // The dialog now open and not answered yet, or null.
    TDownloadRequest* open() const;

    QList<Shown> shown;

private:
    void poll();

    QList<Button> m_script;
    QTimer m_timer;
};
