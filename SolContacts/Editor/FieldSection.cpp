#include "SolContacts/Editor/FieldSection.h"

#include "SolContacts/Editor/AddLinkButton.h"
#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorRows.h"
#include "SolContacts/Editor/LabelMenu.h"
#include "SolContacts/Widgets/ValueLineEdit.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace sol {

using namespace editorRows;

FieldSection::FieldSection(std::shared_ptr<ContactEditor> editor, Member list, QStringList labels, QString rowTitle,
                           QString addTitle, QWidget* parent)
    : QWidget(parent), m_editor(std::move(editor)), m_list(list), m_labels(std::move(labels)),
      m_rowTitle(std::move(rowTitle))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_rows);
    m_add = new AddLinkButton(addTitle);
    layout->addWidget(m_add, 0, Qt::AlignLeft);
    connect(m_add, &QPushButton::clicked, this, [this] {
        ContactEditor::addField(entries(), m_labels);
        m_editor->draftEdited();
        rebuild();
    });
    rebuild();
}

QList<ContactDraft::Field>& FieldSection::entries() const
{
    return m_editor->draft().*m_list;
}

void FieldSection::rebuild()
{
    clearLayout(m_rows);
    const int column = labelColumnWidth();
    for (const ContactDraft::Field& entry : std::as_const(entries())) {
        const QString id = entry.id;
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(columnGap);
        // The menus stand in a column of one width, so the values line up.
        auto* menuColumn = new QWidget;
        menuColumn->setObjectName(QStringLiteral("labelColumn"));
        auto* menuLayout = new QHBoxLayout(menuColumn);
        menuLayout->setContentsMargins(0, 0, 0, 0);
        menuLayout->addWidget(labelMenu(entry.label, m_labels, [this, id](const QString& label) {
            for (ContactDraft::Field& f : entries())
                if (f.id == id)
                    f.label = label;
            m_editor->draftEdited();
        }));
        menuLayout->addStretch(1);
        menuColumn->setFixedWidth(column);
        h->addWidget(menuColumn);
        h->addWidget(valueEdit(m_rowTitle, entry.value, [this, id](const QString& text) {
            for (ContactDraft::Field& f : entries())
                if (f.id == id)
                    f.value = text;
            m_editor->draftEdited();
        }), 1);
        h->addWidget(editorRows::removeButton([this, id] {
            ContactEditor::removeField(entries(), id);
            m_editor->draftEdited();
            // Later: the button that called this is among the rows removed.
            QMetaObject::invokeMethod(this, &FieldSection::rebuild, Qt::QueuedConnection);
        }));
        row->setProperty("entryID", id);
        m_rows->addWidget(row);
    }
}

int FieldSection::labelColumnWidth() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& label : std::as_const(m_labels))
        widest = std::max(widest, metrics.horizontalAdvance(ContactDraft::labelName(label)));
    for (const ContactDraft::Field& f : std::as_const(entries()))
        widest = std::max(widest, metrics.horizontalAdvance(ContactDraft::labelName(f.label)));
    // Room for the menu's own arrow and margins.
    return std::max(std::min(widest + 32, 200), m_labelFloor);
}

void FieldSection::setLabelColumnFloor(int width)
{
    m_labelFloor = width;
    const int column = labelColumnWidth();
    for (QWidget* menuColumn : findChildren<QWidget*>(QStringLiteral("labelColumn")))
        menuColumn->setFixedWidth(column);
}

QList<QLineEdit*> FieldSection::valueFields() const
{
    QList<QLineEdit*> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget* row = m_rows->itemAt(i)->widget())
            out << row->findChild<QLineEdit*>();
    return out;
}

QList<QToolButton*> FieldSection::removeButtons() const
{
    QList<QToolButton*> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget* row = m_rows->itemAt(i)->widget())
            for (QToolButton* b : row->findChildren<QToolButton*>())
                if (b->accessibleName() == QStringLiteral("Remove"))
                    out << b;
    return out;
}

} // namespace sol
