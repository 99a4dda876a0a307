/*
 * Shows the editor's former jobs as rows of three fields and writes edits straight back into the
 * editor's job list. That list is the only state: rebuild() drops the rows and draws them anew
 * from it after an add, a remove or jobsChanged. Row handlers find their job by its id, so they do
 * not depend on its place in the list.
 */
#include "SolContacts/Editor/JobsSection.h"

#include "SolContacts/Editor/AddLinkButton.h"
#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorRows.h"
#include "SolContacts/Editor/EditorMetrics.h"
#include "SolContactsKit/Model/PastJob.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace sol {

using namespace editorRows;

JobsSection::JobsSection(std::shared_ptr<ContactEditor> editor, QWidget* parent)
    : QWidget(parent), m_editor(std::move(editor))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(editormetrics::jobSpacing);
    layout->addLayout(m_rows);
    m_add = new AddLinkButton(QStringLiteral("Add Previous Job"));
    // Former jobs are kept in the cloud folder: without it there is nowhere to put one.
    m_add->setEnabled(m_editor->store() != nullptr);
    layout->addWidget(m_add, 0, Qt::AlignLeft);
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_editor->jobs().append(PastJob(QString(), QString(), QString()));
        // The add button stands outside m_rows, so the rows can be redrawn from within its click.
        rebuild();
    });
    connect(m_editor.get(), &ContactEditor::jobsChanged, this, &JobsSection::rebuild);
    rebuild();
}

void JobsSection::rebuild()
{
    clearLayout(m_rows);
    for (const PastJob& job : std::as_const(m_editor->jobs())) {
        const QUuid id = job.id;
        // Makes the callback for one field: given &PastJob::title, it sets the title of the job
        // with this id. It keeps the id rather than a reference, since the list may move or lose
        // the job; with no match nothing is written. No rebuild follows, so the field being edited
        // stays in place.
        const auto edit = [this, id](QString PastJob::*member) {
            return [this, id, member](const QString& text) {
                for (PastJob& j : m_editor->jobs())
                    if (j.id == id)
                        j.*member = text;
            };
        };
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* fields = new QVBoxLayout;
        fields->addWidget(lineEdit(QStringLiteral("Company"), job.company, edit(&PastJob::company)));
        auto* line = new QHBoxLayout;
        line->addWidget(lineEdit(QStringLiteral("Title"), job.title, edit(&PastJob::title)), 1);
        QLineEdit* years = lineEdit(QStringLiteral("Years"), job.years, edit(&PastJob::years));
        years->setMaximumWidth(editormetrics::jobYearsMaxWidth);
        line->addWidget(years);
        fields->addLayout(line);
        h->addLayout(fields, 1);
        h->addWidget(editorRows::removeButton([this, id] {
            m_editor->jobs().removeIf([&](const PastJob& j) { return j.id == id; });
            // Queued, because rebuild() clears the row whose button is still handling this click.
            QMetaObject::invokeMethod(this, &JobsSection::rebuild, Qt::QueuedConnection);
        }));
        m_rows->addWidget(row);
    }
}

} // namespace sol
