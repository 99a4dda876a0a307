#pragma once
// The rows of one entry list (phones, e-mail or web addresses) and its
// "Add ..." button.
#include "SolContactsKit/Model/ContactDraft.h"

#include <QWidget>
#include <memory>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace sol {

class ContactEditor;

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

} // namespace sol
