/*
 * Logs each modal top-level widget as it is shown, through an application-wide event filter that
 * InstallModalWindowLog installs once; the filter only watches and passes every event on.
 */
#include "ModalWindowLog.h"

#include "platform/AppFilterOnce.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QWidget>
#include <glog/logging.h>

namespace platform {
namespace {

class ModalWindowLog : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!w->isWindow() || !w->isModal())
            return false;
        QString text;
        // Only a message box adds its text, cut to 200 characters so that a long message stays one
        // short log line.
        if (auto *box = qobject_cast<QMessageBox *>(w))
            text = box->text().left(200);
        LOG(INFO) << "modal window up: " << w->metaObject()->className() << " \"" << w->objectName().toStdString()
                  << "\" titled \"" << w->windowTitle().toStdString() << "\""
                  << (text.isEmpty() ? std::string() : " saying \"" + text.toStdString() + "\"");
        // Returning false lets the show go ahead untouched.
        return false;
    }
};

}  // namespace

void InstallModalWindowLog()
{
    InstallAppFilterOnce<ModalWindowLog>();
}

}  // namespace platform
