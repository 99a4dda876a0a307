#pragma once
// How the editor's rows reach the label menu and the pasted-address helper:
// both work on one value of the draft through a getter and a setter, so a
// row never holds a reference into a list that may change under it.
#include "SolContactsKit/Model/ContactDraft.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace sol {

// The label pop-up at the front of an entry row or address block: shows the
// label and sets another through `changed`.
QWidget* editorLabelMenu(const QString& label, const QStringList& choices, std::function<void(QString)> changed);

// Called with each new street text: splits a pasted whole address into the
// address's parts when its city, state and ZIP are empty. `read` gives the
// address as it is now (absent once it is gone), `write` stores it.
void pasteIntoStreet(const QString& text, std::function<std::optional<ContactDraft::Address>()> read,
                     std::function<void(const ContactDraft::Address&)> write);

} // namespace sol
