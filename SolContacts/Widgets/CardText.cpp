#include "SolContacts/Widgets/CardText.h"

#include "SolContactsKit/Model/UnicodeText.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

namespace sol::cardtext {

QString shown(QStringView value, Kind kind)
{
    return kind == Kind::address ? text::inStoredOrder(value) : text::isolated(value);
}

void setPlain(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

namespace {
constexpr char kValueProperty[] = "solCardValue";
}

void setValue(QLabel* label, const QString& value, Kind kind)
{
    setPlain(label, shown(value, kind));
    label->setProperty(kValueProperty, value);
}

QString valueOf(const QLabel* label)
{
    return label->property(kValueProperty).toString();
}

void makePlain(QMessageBox* box)
{
    box->setTextFormat(Qt::PlainText);
    // The informative text has a label of its own that the box's format does
    // not reach; it exists once the text is set.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

QString toolTip(const QString& plain)
{
    // A tooltip has no plain format: whatever looks like markup is taken as
    // markup. Given as markup that spells the text, it shows the text.
    return plain.isEmpty() ? QString() : Qt::convertFromPlainText(plain, Qt::WhiteSpaceNoWrap);
}

QString menuText(const QString& plain)
{
    QString out = plain;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    out.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return out;
}

QString windowTitle(const QString& plain)
{
    // "[*]" is where the modified mark goes; doubled, it shows as itself.
    QString out = plain;
    out.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return out;
}

} // namespace sol::cardtext
