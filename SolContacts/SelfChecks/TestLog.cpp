#include "SolContacts/SelfChecks/TestLog.h"

#include "Platform/XdgDirs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

namespace sol::TestLog {
namespace {

QMutex& pathMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& pathSlot()
{
    static QString path;
    return path;
}

QString defaultPath()
{
    const QString folder = xdg::stateHome() + QStringLiteral("/SolContacts");
    QDir().mkpath(folder); // a failure shows as lost lines only
    return folder + QStringLiteral("/tests.log");
}

} // namespace

QString path()
{
    QMutexLocker lock(&pathMutex());
    QString& slot = pathSlot();
    if (slot.isEmpty())
        slot = defaultPath();
    return slot;
}

void setPathForTesting(const QString& path)
{
    QMutexLocker lock(&pathMutex());
    pathSlot() = path;
}

QByteArray line(const QTime& utc, const QString& text)
{
    return (utc.toString(QStringLiteral("hh:mm:ss")) + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8();
}

void append(const QString& text)
{
    const QByteArray bytes = line(QDateTime::currentDateTimeUtc().time(), text);
    const QString file = path();
    QFile f(file);
    // Append creates a missing file and never cuts an existing one: a log
    // that cannot be opened loses this line, not the lines before it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
    }
    f.write(bytes); // one write of the whole line
    f.close();
}

void log(const QString& message, const QString& category, Level level)
{
    const QByteArray name = "com.tirnakel.solcontacts." + category.toUtf8();
    const QLoggingCategory logger(name.constData());
    if (level == Level::error) {
        if (logger.isCriticalEnabled())
            QMessageLogger(nullptr, 0, nullptr, logger.categoryName()).critical().noquote() << message;
    } else if (logger.isInfoEnabled()) {
        QMessageLogger(nullptr, 0, nullptr, logger.categoryName()).info().noquote() << message;
    }
    append(category + QLatin1Char(' ') + message);
}

} // namespace sol::TestLog
