/*
 * Builds the scrolling form of a contact editor and ties the widgets around it to the editor.
 * editorScrollArea() makes the form and starts the load, while connectEditorFrame() joins buttons,
 * shortcuts and prompts to the editor. Changes come back through the editor's signals, which run
 * the caller's refresh.
 */
#include "SolContacts/Editor/EditorFrame.h"

#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorForm.h"
#include "SolContacts/Editor/EditorPrompts.h"
#include "SolContactsKit/Activity.h"
#include "SolContactsKit/Tasks.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QScrollArea>
#include <QShortcut>

namespace sol {

const SolLog& editorFramesLog()
{
    static const SolLog log(QString::fromLatin1(SolLog::subsystem), QStringLiteral("editor"));
    return log;
}

QScrollArea* editorScrollArea(const std::shared_ptr<ContactEditor>& editor, ContactEditorForm** form)
{
    const ActivityScope opening(QStringLiteral("editor opened"));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    *form = new ContactEditorForm(editor);
    // The scroll area takes ownership of the form, so the pointer handed back through form is good
    // only while the scroll area keeps it.
    scroll->setWidget(*form);
    tasks::detach(editor->loadOriginal(), editorFramesLog(), QStringLiteral("editor load"));
    return scroll;
}

void addEditorShortcuts(QWidget* frame, const std::shared_ptr<ContactEditor>& editor, bool cancelKey)
{
    // The shortcuts hold the editor weakly and don't prolong its life; once it is gone, a key
    // press does nothing.
    std::weak_ptr<ContactEditor> weak = editor;
    auto* save = new QShortcut(QKeySequence::Save, frame);
    save->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(save, &QShortcut::activated, frame, [weak] {
        // The key doesn't go through the Save button, so a disabled button wouldn't stop it;
        // canSave() has to be asked here too.
        if (const auto e = weak.lock(); e && e->canSave())
            e->askOrSave();
    });
    if (cancelKey) {
        auto* cancel = new QShortcut(QKeySequence::Cancel, frame);
        cancel->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(cancel, &QShortcut::activated, frame, [weak] {
            if (const auto e = weak.lock())
                e->cancel();
        });
    }
}

EditorPrompts* connectEditorFrame(QWidget* frame, const std::shared_ptr<ContactEditor>& editor, QAbstractButton* cancel,
                                  QAbstractButton* save, bool cancelKey, const std::function<void()>& refresh)
{
    // The raw pointer is good while the prompts made below live: they hold the editor's shared
    // pointer and are a child of frame.
    ContactEditor* e = editor.get();
    QObject::connect(cancel, &QAbstractButton::clicked, frame, [e] { e->cancel(); });
    QObject::connect(save, &QAbstractButton::clicked, frame, [e] {
        if (e->canSave())
            e->askOrSave();
    });
    addEditorShortcuts(frame, editor, cancelKey);
    auto* prompts = new EditorPrompts(editor, frame);
    QObject::connect(e, &ContactEditor::draftChanged, frame, refresh);
    QObject::connect(e, &ContactEditor::savingChanged, frame, refresh);
    return prompts;
}

} // namespace sol
