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
    // Waits until `count` request dialogs are open at once, then answers
    // each with `button`, the top one first.
    void answerAllOnceOpen(int count, Button button);
    // Whether answerAllOnceOpen() still waits for its dialogs.
    bool waitsForAll() const { return m_waitFor > 0; }
    // Runs with each dialog before it is answered.
    std::function<void(TDownloadRequest&)> onShown;
    // The dialog now open and not answered yet, or null.
    TDownloadRequest* open() const;

    QList<Shown> shown;

private:
    void poll();

    QList<Button> m_script;
    int m_waitFor = 0;        // dialogs to be open at once before answering
    Button m_forAll = Button::Save;
    QTimer m_timer;
};
