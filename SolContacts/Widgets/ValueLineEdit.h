#pragma once
// The line field of a phone number, e-mail or web address, wherever the user
// edits one. A card may hide direction controls in such a value so that it
// reads as another number or address; here, as on the page, every character
// shows in the order it is used: the field holds the value without its
// direction controls, laid out left to right, and a value with right-to-left
// letters starts with a mark and an override that keep those letters in
// stored order too. What the user types or pastes keeps no direction control.
//
// value() gives back the value the field was given, byte for byte, controls
// and all, for as long as the field shows it as given; once the user changed
// it, what the field shows. A field the user did not touch never rewrites the
// card.
#include <QLineEdit>

namespace sol {

class ValueLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit ValueLineEdit(const QString& value = QString(), QWidget* parent = nullptr);

    // Shows another value without announcing it.
    void setValue(const QString& value);
    QString value() const;

    // The value as the field shows it.
    static QString shown(const QString& value);

signals:
    // The user changed the field; the value it now holds.
    void valueEdited(const QString& value);

private:
    QString m_value;
    QString m_shown;
};

} // namespace sol
