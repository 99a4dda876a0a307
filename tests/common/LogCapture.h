#pragma once
// The messages Qt logs while a capture lives, from any thread, each with its
// type and category. A capture keeps the messages of one logger (the
// category's last part, "list" for com.tirnakel.solcontacts.list) or, given
// none, every message; what it does not keep goes on to the handler it
// replaced, which it puts back when it goes. Captures nest: the newest one
// is asked first.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace sol::test {

class LogCapture
{
public:
    struct Line
    {
        QtMsgType type;
        QString category;
        QString message;
    };

    explicit LogCapture(const QByteArray& logger = {});
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Line> lines() const;
    // The messages kept so far, in the order they came.
    QStringList messages() const;
    // The messages that begin with the prefix.
    QStringList starting(const QString& prefix) const;
    // Whether a message holds the text.
    bool contains(const QString& text) const;
    // The lines kept so far; the capture then starts afresh.
    QList<Line> take();
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    bool keeps(const char* category) const;

    QByteArray m_suffix;
    QList<Line> m_lines;
    LogCapture* m_outer = nullptr;
    QtMessageHandler m_previous = nullptr;
};

} // namespace sol::test
