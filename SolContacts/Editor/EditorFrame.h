#pragma once
// What the two frames of the contact editor (the sheet that creates a
// contact and the inline editor of the person pane) build alike: the form in
// a scroll area, Save and Cancel by their keys, and the log their detached
// tasks report to.
#include "SolContactsKit/SolLog.h"

#include <functional>
#include <memory>

class QAbstractButton;
class QScrollArea;
class QWidget;

namespace sol {

class ContactEditor;
class ContactEditorForm;
class EditorPrompts;

// The form in a scroll area, and the start of the editor's load.
QScrollArea* editorScrollArea(const std::shared_ptr<ContactEditor>& editor, ContactEditorForm** form);
// Save and Cancel (when cancelKey) by their keys, for as long as the frame has focus inside it.
void addEditorShortcuts(QWidget* frame, const std::shared_ptr<ContactEditor>& editor, bool cancelKey);
// Cancel and Save act on the editor, also by their keys (see addEditorShortcuts); the editor's
// prompts are shown over the frame, and `refresh` runs whenever the draft or the saving changes.
EditorPrompts* connectEditorFrame(QWidget* frame, const std::shared_ptr<ContactEditor>& editor, QAbstractButton* cancel,
                                  QAbstractButton* save, bool cancelKey, const std::function<void()>& refresh);
const SolLog& editorFramesLog();

} // namespace sol
