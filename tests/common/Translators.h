#pragma once
// A translator made in code, installed for the life of the object: it gives
// its own text for the source texts its function answers (a null text for
// the rest, which stay as written), so a test shows that a text goes through
// tr() with its number, and that nothing but the words changes with the
// language shown. Needs the test's application object; GUI thread only.
#include <QCoreApplication>
#include <QString>
#include <QTranslator>

#include <functional>
#include <utility>

namespace sol::test {

class InstalledTranslator : public QTranslator
{
public:
    using Translate = std::function<QString(const QString& source)>;

    explicit InstalledTranslator(Translate translate) : m_translate(std::move(translate))
    {
        QCoreApplication::installTranslator(this);
    }
    ~InstalledTranslator() override { QCoreApplication::removeTranslator(this); }

    QString translate(const char*, const char* sourceText, const char*, int) const override
    {
        return m_translate(QString::fromUtf8(sourceText));
    }
    bool isEmpty() const override { return false; }

private:
    Translate m_translate;
};

} // namespace sol::test
