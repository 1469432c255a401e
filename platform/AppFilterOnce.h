#pragma once
// One application-wide event filter of a kind, made and installed at the first call while the
// application lives; the application owns it, and a new application object gets its own.
#include <QCoreApplication>
#include <QPointer>

namespace platform {

template <class Filter>
void InstallAppFilterOnce()
{
    static QPointer<QObject> installed;
    if (installed || !qApp)
        return;
    installed = new Filter(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace platform
