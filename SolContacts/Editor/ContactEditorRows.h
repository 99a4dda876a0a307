#pragma once
// The rows of the contact editor's form: labelled entries (phones, e-mail
// and web addresses), postal address blocks, former jobs and the birthday.
// Each section widget edits the editor's draft (or its jobs) in place and
// redraws its own rows after it added or removed one; the form rebuilds them
// all when the editor changes the draft itself.
#include "SolContactsKit/Model/ContactDraft.h"

#include <QDate>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace sol {

class ContactEditor;

namespace editorRows {

// The red minus in a circle that removes one row; accessible as "Remove".
QToolButton* removeButton(std::function<void()> action);

// The shown date of a birthday: its day and month in the year it has, or in
// 2000 (a leap year, so 29 February shows) when it has none; 1 for a
// missing month or day; today when no valid date comes of it.
QDate shownBirthday(const DateComponents& birthday);
// The birthday after a date was picked: day and month of the date, and its
// year only when the birthday is to carry one.
DateComponents pickedBirthday(const QDate& date, bool withYear);

} // namespace editorRows

// The rows of one entry list (phones, e-mail or web addresses) and its
// "Add ..." button.
class FieldSection : public QWidget
{
    Q_OBJECT

public:
    using Member = QList<ContactDraft::Field> ContactDraft::*;
    FieldSection(std::shared_ptr<ContactEditor> editor, Member list, QStringList labels, QString rowTitle,
                 QString addTitle, QWidget* parent = nullptr);

    void rebuild();
    QPushButton* addButton() const { return m_add; }
    // The value field of each row, in list order.
    QList<QLineEdit*> valueFields() const;
    QList<QToolButton*> removeButtons() const;
    // The width of the label menus' column: the widest label, at least the
    // floor the form gives so that every value down the form lines up.
    int labelColumnWidth() const;
    void setLabelColumnFloor(int width);
    // The gap between the label column and the values.
    static constexpr int columnGap = 8;

private:
    QList<ContactDraft::Field>& entries() const;

    std::shared_ptr<ContactEditor> m_editor;
    Member m_list;
    QStringList m_labels;
    QString m_rowTitle;
    QVBoxLayout* m_rows;
    QPushButton* m_add;
    int m_labelFloor = 0;
};

// One block per postal address and "Add Address".
class AddressSection : public QWidget
{
    Q_OBJECT

public:
    explicit AddressSection(std::shared_ptr<ContactEditor> editor, QWidget* parent = nullptr);

    void rebuild();
    QPushButton* addButton() const { return m_add; }

    // The fields of one block.
    struct Block
    {
        QString id;
        QPlainTextEdit* street = nullptr;
        QLineEdit* city = nullptr;
        QLineEdit* state = nullptr;
        QLineEdit* postalCode = nullptr;
        QLineEdit* country = nullptr;
    };
    const QList<Block>& blocks() const { return m_blocks; }

private:
    void streetEdited(const QString& id, const QString& text);
    // Shows the address as the draft holds it now, without raising edits.
    void refreshBlock(const QString& id);

    std::shared_ptr<ContactEditor> m_editor;
    QVBoxLayout* m_rows;
    QPushButton* m_add;
    QList<Block> m_blocks;
};

// The editor's former jobs and "Add Previous Job".
class JobsSection : public QWidget
{
    Q_OBJECT

public:
    explicit JobsSection(std::shared_ptr<ContactEditor> editor, QWidget* parent = nullptr);

    void rebuild();
    QPushButton* addButton() const { return m_add; }

private:
    std::shared_ptr<ContactEditor> m_editor;
    QVBoxLayout* m_rows;
    QPushButton* m_add;
};

// The "Birthday" switch and, while a birthday is set, its date. A birthday
// without a year shows and keeps no year until "Year" is ticked.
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
