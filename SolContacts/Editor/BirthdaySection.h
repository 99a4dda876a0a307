#pragma once
// The "Birthday" switch and, while a birthday is set, its date. A birthday
// without a year shows and keeps no year until "Year" is ticked.
#include "SolContactsKit/Model/ContactDraft.h"

#include <QDate>
#include <QWidget>
#include <memory>

class QCheckBox;
class QDateEdit;

namespace sol {

class ContactEditor;

namespace editorRows {

// The shown date of a birthday: its day and month in the year it has, or in
// 2000 (a leap year, so 29 February shows) when it has none; 1 for a
// missing month or day; today when no valid date comes of it.
QDate shownBirthday(const DateComponents& birthday);
// The birthday after a date was picked: day and month of the date, and its
// year only when the birthday is to carry one.
DateComponents pickedBirthday(const QDate& date, bool withYear);

} // namespace editorRows

class BirthdaySection : public QWidget
{
    Q_OBJECT

public:
    explicit BirthdaySection(std::shared_ptr<ContactEditor> editor, QWidget* parent = nullptr);

    void rebuild();
    QCheckBox* toggle() const { return m_toggle; }
    QDateEdit* dateEdit() const { return m_date; }
    QCheckBox* yearToggle() const { return m_year; }

private:
    void datePicked();

    std::shared_ptr<ContactEditor> m_editor;
    QCheckBox* m_toggle;
    QWidget* m_dateRow;
    QDateEdit* m_date;
    QCheckBox* m_year;
};

} // namespace sol
