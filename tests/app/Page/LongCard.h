#pragma once
// The card of one person, Manny Mails, with as many e-mail addresses as a
// test asks: m0@example.org, m1@example.org and so on, each labelled home.
#include <QByteArray>
#include <QString>

namespace sol::test::longcard {

inline const QString name = QStringLiteral("Manny Mails");

inline QString address(int i)
{
    return QStringLiteral("m%1@example.org").arg(i);
}

inline QByteArray vcard(int addresses)
{
    QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Mails;Manny;;;\r\nFN:Manny Mails\r\n";
    for (int i = 0; i < addresses; ++i)
        bytes += "EMAIL;TYPE=HOME:" + address(i).toLatin1() + "\r\n";
    return bytes + "END:VCARD\r\n";
}

} // namespace sol::test::longcard
