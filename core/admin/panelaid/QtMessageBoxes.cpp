/*
 * Shows message boxes with Qt from any thread. On the GUI thread the box runs there directly.
 * Other threads post it to the application object and block until it has been answered. With no
 * application, the request gets NoAnswer's default.
 */
#include "QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace panelaid {

namespace {

BoxAnswer AskOnGuiThread(const BoxRequest& request) {
    QMessageBox box(QApplication::activeWindow());
    // An empty caption is shown as "Holdervane".
    box.setWindowTitle(QString::fromStdString(request.caption.empty() ? std::string("Holdervane") : request.caption));
    box.setText(QString::fromStdString(request.text));
    box.setIcon(request.icon == BoxIcon::Error      ? QMessageBox::Critical
                : request.icon == BoxIcon::Warning  ? QMessageBox::Warning
                : request.icon == BoxIcon::Question ? QMessageBox::Question
                                                    : QMessageBox::NoIcon);
    if (request.buttons == BoxButtons::AbortRetryIgnore)
        box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
    else if (request.buttons == BoxButtons::YesNo)
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    else if (request.buttons == BoxButtons::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // Cancel is made the default so that pressing Enter does not confirm.
        box.setDefaultButton(QMessageBox::Cancel);
    } else
        box.setStandardButtons(QMessageBox::Ok);
    switch (box.exec()) {
    case QMessageBox::Abort: return BoxAnswer::Abort;
    case QMessageBox::Retry: return BoxAnswer::Retry;
    case QMessageBox::Ignore: return BoxAnswer::Ignore;
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    // Ok and any result not listed above map to Ok.
    default: return BoxAnswer::Ok;
    }
}

}  // namespace

BoxAnswer QtMessageBoxes::Ask(const BoxRequest& request) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return NoAnswer(request);
    // A blocking queued call from the GUI thread to itself would deadlock, so the GUI thread shows
    // the box directly.
    if (QThread::currentThread() == app->thread()) return AskOnGuiThread(request);
    BoxAnswer answer = NoAnswer(request);
    // The worker blocks until the GUI thread has run the lambda, so the references to answer and
    // request stay valid while it runs.
    QMetaObject::invokeMethod(app, [&] { answer = AskOnGuiThread(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

}  // namespace panelaid
