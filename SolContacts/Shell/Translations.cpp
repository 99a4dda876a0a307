/*
 * Finds the app's translation on a worker thread and puts it in place on the GUI thread. One
 * future, shared by start() and install(), carries the translator across; install() empties it, so
 * a second call does nothing.
 */
#include "SolContacts/Shell/Translations.h"

#include "SolContactsKit/Tasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QLocale>
#include <QThread>
#include <QTranslator>
#include <QtConcurrent>

#include <memory>

namespace sol::translations {

namespace {

QFuture<QTranslator*>& lookUp()
{
    static QFuture<QTranslator*> future;
    return future;
}

} // namespace

QString folder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/solcontacts/translations"));
}

void start()
{
    QThread* gui = QCoreApplication::instance()->thread();
    lookUp() = QtConcurrent::run(&tasks::userInitiated(), [gui, where = folder()]() -> QTranslator* {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(QLocale(), QStringLiteral("solcontacts"), QStringLiteral("_"), where))
            return nullptr;
        // A QObject can be pushed to another thread only from the one it lives in, so the worker
        // does this before giving the translator up.
        translator->moveToThread(gui);
        return translator.release();
    });
}

void install()
{
    if (!lookUp().isValid())
        return;
    // Waits here if the worker is still looking.
    QTranslator* translator = lookUp().result();
    lookUp() = {};
    if (!translator)
        return;
    translator->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator);
}

} // namespace sol::translations
