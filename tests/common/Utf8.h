#pragma once
// Texts from the UTF-8 literals the tests write accented names and other
// scripts in: u("Émile") and utf8List({"Ann", "Zoë"}).
#include <QString>
#include <QStringList>
#include <initializer_list>

namespace sol::test {

inline QString u(const char* s)
{
    return QString::fromUtf8(s);
}

inline QStringList utf8List(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items)
        out << u(s);
    return out;
}

} // namespace sol::test
