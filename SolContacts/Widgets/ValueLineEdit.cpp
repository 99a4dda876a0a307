#include "SolContacts/Widgets/ValueLineEdit.h"

#include "SolContacts/Widgets/LineLength.h"
#include "SolContactsKit/Model/UnicodeText.h"

#include <QValidator>

namespace sol {

namespace {

// Starts a value with right-to-left letters: a strong left-to-right mark, so
// the line runs left to right, and an override that lays every letter out in
// stored order. Never part of the value.
constexpr QChar kMark(0x200E);
constexpr QChar kOverride(0x202D);

bool hasRightToLeftLetters(QStringView s)
{
    bool found = false;
    text::forEachCodePoint(s, [&](char32_t c, qsizetype, qsizetype) {
        const QChar::Direction d = QChar::direction(c);
        found = found || d == QChar::DirR || d == QChar::DirAL;
    });
    return found;
}

// The text without direction controls, with the lead when it needs one; the
// position moves with the characters it stood between.
QString inUsedOrder(QStringView in, int* pos)
{
    QString out;
    out.reserve(in.size() + 2);
    int at = pos ? *pos : 0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (text::isBidiControl(in[i].unicode())) {
            if (pos && i < *pos)
                --at;
            continue;
        }
        out.append(in[i]);
    }
    if (hasRightToLeftLetters(out)) {
        out.prepend(kOverride);
        out.prepend(kMark);
        at += 2;
    }
    if (pos)
        *pos = std::clamp(at, 0, int(out.size()));
    return out;
}

// Keeps whatever is typed, pasted or set in the order it is used, and no
// longer than a line field holds.
class UsedOrder : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        QString fixed = inUsedOrder(input, &pos);
        linelength::cut(fixed, pos);
        if (fixed != input)
            input = fixed;
        return Acceptable;
    }
};

} // namespace

ValueLineEdit::ValueLineEdit(const QString& value, QWidget* parent) : QLineEdit(parent)
{
    setValidator(new UsedOrder(this));
    linelength::takeWhole(this);
    setLayoutDirection(Qt::LeftToRight);
    setValue(value);
    connect(this, &QLineEdit::textEdited, this, [this] { emit valueEdited(this->value()); });
}

QString ValueLineEdit::shown(const QString& value)
{
    return inUsedOrder(value, nullptr);
}

void ValueLineEdit::setValue(const QString& value)
{
    m_value = value;
    m_shown = shown(value);
    setText(m_shown);
}

QString ValueLineEdit::value() const
{
    const QString now = text();
    return now == m_shown ? m_value : text::withoutBidiControls(now);
}

} // namespace sol
