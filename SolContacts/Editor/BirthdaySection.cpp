/*
 * Edits the draft's optional birthday with a switch, a date field and a year box. User changes go
 * into the draft first, and rebuild() then sets the widgets from it with their signals blocked. A
 * plain date change needs no rebuild, as the field already shows it.
 */
#include "SolContacts/Editor/BirthdaySection.h"

#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorRows.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace sol {

using namespace editorRows;

QDate editorRows::shownBirthday(const DateComponents& birthday)
{
    // A birthday of 29 February without a year becomes 29 February 2000. With the year 2023 the
    // same day is no valid date, so today is shown instead.
    const QDate date(birthday.year.value_or(2000), birthday.month.value_or(1), birthday.day.value_or(1));
    return date.isValid() ? date : QDate::currentDate();
}

DateComponents editorRows::pickedBirthday(const QDate& date, bool withYear)
{
    DateComponents out;
    if (withYear)
        out.year = date.year();
    out.month = date.month();
    out.day = date.day();
    return out;
}

BirthdaySection::BirthdaySection(std::shared_ptr<ContactEditor> editor, QWidget* parent)
    : QWidget(parent), m_editor(std::move(editor))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toggle = new QCheckBox(QStringLiteral("Birthday"));
    layout->addWidget(m_toggle);
    m_dateRow = new QWidget;
    auto* h = new QHBoxLayout(m_dateRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("Date")));
    m_date = new QDateEdit;
    m_date->setCalendarPopup(true);
    m_date->setAccessibleName(QStringLiteral("Date"));
    h->addWidget(m_date);
    m_year = new QCheckBox(QStringLiteral("Year"));
    m_year->setToolTip(QStringLiteral("Whether the birthday includes the year of birth"));
    h->addWidget(m_year);
    h->addStretch(1);
    layout->addWidget(m_dateRow);

    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        std::optional<DateComponents>& birthday = m_editor->draft().birthday;
        // A birthday already in the draft is kept; 1 January 1980 is only the starting point for a
        // new one. Switching off drops the date for good.
        if (on && !birthday)
            birthday = DateComponents{1980, 1, 1};
        else if (!on)
            birthday.reset();
        m_editor->draftEdited();
        rebuild();
    });
    connect(m_date, &QDateEdit::dateChanged, this, &BirthdaySection::datePicked);
    connect(m_year, &QCheckBox::toggled, this, [this] {
        datePicked();
        rebuild();
    });
    rebuild();
}

void BirthdaySection::rebuild()
{
    const std::optional<DateComponents>& birthday = m_editor->draft().birthday;
    // All three stay blocked until the function returns. Otherwise setChecked() and setDate()
    // would raise the same signals as a user's edit, and datePicked() would write half-updated
    // widgets into the draft.
    const QSignalBlocker a(m_toggle);
    const QSignalBlocker b(m_date);
    const QSignalBlocker c(m_year);
    m_toggle->setChecked(birthday.has_value());
    m_dateRow->setVisible(birthday.has_value());
    if (!birthday)
        return;
    const bool withYear = birthday->year.has_value();
    m_year->setChecked(withYear);
    m_date->setDisplayFormat(withYear ? QStringLiteral("d MMMM yyyy") : QStringLiteral("d MMMM"));
    m_date->setDate(editorRows::shownBirthday(*birthday));
}

void BirthdaySection::datePicked()
{
    if (!m_editor->draft().birthday)
        return;
    // Both widgets are read together, so this serves a new date and a toggled year alike. Ticking
    // "Year" stores the year the date field holds, which rebuild() sets to 2000 for a birthday
    // without one.
    m_editor->draft().birthday = editorRows::pickedBirthday(m_date->date(), m_year->isChecked());
    m_editor->draftEdited();
}

} // namespace sol
