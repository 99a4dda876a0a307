#pragma once
// The rows of one entry list (phones, e-mail or web addresses) and its
// "Add ..." button. A card may hold thousands of entries: the section keeps
// the height of every row, but makes row views only for the entries near
// what its scroll area shows (and for the row that holds the focus), so
// opening and closing the editor costs a few screens of rows whatever the
// card holds. Row views are pooled: made when more are needed than before,
// hidden and handed to other entries as the form scrolls.
#include "SolContactsKit/Model/ContactDraft.h"

#include "SolContacts/Widgets/ScrollWatch.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QAbstractScrollArea;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace sol {

class ContactEditor;
class LabelMenu;
class ValueLineEdit;

class FieldSection : public QWidget
{
    Q_OBJECT

public:
    using Member = QList<ContactDraft::Field> ContactDraft::*;
    FieldSection(std::shared_ptr<ContactEditor> editor, Member list, QStringList labels, QString rowTitle,
                 QString addTitle, QWidget* parent = nullptr);
    ~FieldSection() override;

    // Reads the entry list again and shows it.
    void rebuild();
    QPushButton* addButton() const { return m_add; }
    int entryCount() const { return m_count; }
    // The value fields of the rows made now, in list order: every row of a
    // short list; of a long one, those near what is shown.
    QList<QLineEdit*> valueFields() const;
    QList<QToolButton*> removeButtons() const;
    // The value field of an entry, its row made and placed now if it had none.
    ValueLineEdit* valueField(int entry);
    // Every row view made so far, in use or not.
    int rowViews() const { return int(m_pool.size()); }
    // The width of the label menus' column: the widest label, at least the
    // floor the form gives so that every value down the form lines up.
    int labelColumnWidth() const;
    void setLabelColumnFloor(int width);
    // The gap between the label column and the values.
    static constexpr int columnGap = 8;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Row
    {
        QWidget* view = nullptr;
        QWidget* menuColumn = nullptr;
        LabelMenu* menu = nullptr;
        ValueLineEdit* value = nullptr;
        QToolButton* remove = nullptr;
        int entry = -1; // -1: free
        QString id;
    };

    QList<ContactDraft::Field>& entries() const;
    ContactDraft::Field* entryWithID(const QString& id) const;
    Row* makeRow();
    void bind(Row* row, int entry);
    void release(Row* row);
    // Gives views to the entries near what is shown, takes them from the others.
    void bindRows();
    void placeRow(Row* row) const;
    // The rows in use, in list order.
    QList<Row*> boundRows() const;
    void orderTabs();
    int pitch() const;
    void watchScrollArea();

    std::shared_ptr<ContactEditor> m_editor;
    Member m_list;
    QStringList m_labels;
    QString m_rowTitle;
    QWidget* m_host;
    QPushButton* m_add;
    int m_count = 0;
    int m_labelFloor = 0;
    int m_column = 0; // the label column's width
    int m_rowHeight = 0;
    std::vector<std::unique_ptr<Row>> m_pool;
    ScrollWatch m_scroll; // the scroll area around the rows
};

} // namespace sol
