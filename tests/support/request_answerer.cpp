/*
 * A timer calls poll() every 5 milliseconds, also within the nested event loop of a modal dialog,
 * so a test that is blocked there still gets its answer. A poll plays at most one button from the
 * script on the active dialog, after recording what that dialog showed. answerAllOnceOpen() holds
 * the script back until enough dialogs are visible.
 */
#include "support/request_answerer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "downloads/download_request.h"

RequestAnswerer::RequestAnswerer()
{
    connect(&m_timer, &QTimer::timeout, this, &RequestAnswerer::poll);
    m_timer.start(5);
}

TDownloadRequest* RequestAnswerer::open() const
{
    auto* dialog = qobject_cast<TDownloadRequest*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

void RequestAnswerer::answerAllOnceOpen(int count, Button button)
{
    m_waitFor = count;
    m_forAll = button;
}

void RequestAnswerer::poll()
{
    if (m_waitFor > 0) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto open = std::count_if(windows.begin(), windows.end(), [](const QWidget* window) {
            return qobject_cast<const TDownloadRequest*>(window) && window->isVisible();
        });
        if (open < m_waitFor)
            return;
        // Asked for 3, this queues three buttons behind those already in the script; the zeroed
        // count makes it happen once.
        m_script.append(QList<Button>(m_waitFor, m_forAll));
        m_waitFor = 0;
    }
    TDownloadRequest* dialog = open();
    if (!dialog)
        return;
    // A property, not the address: the next dialog may live where the last one did.
    if (!dialog->property("recorded").toBool()) {
        dialog->setProperty("recorded", true);
        shown.append({dialog->lbNameTxt->text(), dialog->lbTypeTxt->text(), dialog->lbSizeTxt->text(),
                      dialog->lbFromTxt->text(), dialog->btnOpen->isEnabled(),
                      !dialog->imgIcon->pixmap().isNull()});
        if (onShown)
            onShown(*dialog);
    }
    if (m_script.isEmpty())
        return;
    // Taken off before the click, since the click may run an event loop in which poll() comes
    // again and must not find the same button.
    const Button button = m_script.takeFirst();
    switch (button) {
    case Button::Open: QTest::mouseClick(dialog->btnOpen, Qt::LeftButton); break;
    case Button::Save: QTest::mouseClick(dialog->btnSave, Qt::LeftButton); break;
    case Button::Close: QTest::mouseClick(dialog->btnCancel, Qt::LeftButton); break;
    case Button::Escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
    case Button::CloseBox: dialog->close(); break;
    }
}
