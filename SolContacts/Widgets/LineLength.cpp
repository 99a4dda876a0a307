/*
 * Caps a one-line field's text through a validator that shortens it in place and accepts every
 * result.
 */
#include "SolContacts/Widgets/LineLength.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>
#include <limits>

namespace sol::linelength {

namespace {

class Cut : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        linelength::cut(input, pos);
        return Acceptable;
    }
};

} // namespace

void cut(QString& input, int& pos)
{
    const qsizetype over = input.size() - longest;
    if (over <= 0)
        return;
    // With 32,770 characters and pos 110, over is 3: characters 107 to 109 go and pos becomes 107.
    const qsizetype from = std::clamp<qsizetype>(pos - over, 0, longest);
    input.remove(from, over);
    pos = int(from);
}

void takeWhole(QLineEdit* edit)
{
    edit->setMaxLength(std::numeric_limits<int>::max());
}

void limit(QLineEdit* edit)
{
    edit->setValidator(new Cut(edit));
    takeWhole(edit);
}

} // namespace sol::linelength
