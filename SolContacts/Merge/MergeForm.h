#pragma once
// The small pieces the merge sheet's form is made of: a section (a heading,
// the content in a box, an optional footer), the plain texts in the form's
// fonts, the slots that hold a part of the form that is made anew, a
// person's line cut to a width, and the one way a merge view changes its
// model later. All texts are shown verbatim.
#include "SolContactsKit/Activity.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <type_traits>

class QFontMetrics;
class QLabel;
class QObject;
class QVBoxLayout;
class QWidget;

namespace sol {
class MergeModel;
}

namespace sol::mergeform {

// Names what the GUI thread does while it lives, for the stall watch's
// lines: "merge", as a merge view opens, builds, scrolls, changes or closes.
// The merge views' scopes nest (an opening sheet builds its rows): only the
// outermost one names the work, once.
class Activity
{
public:
    Activity();
    ~Activity();
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

private:
    std::optional<ActivityScope> m_scope;
};

// Runs change on the model once control returns to the event loop, while
// context lives and only if the model is still there: the model is its
// presenter's and can go first (a sheet closed in between). A control whose
// change redraws the control itself lets its click end first this way.
void later(QObject* context, QPointer<MergeModel> model, std::function<void(MergeModel&)> change);

// A section of the form; without a header there is no heading row.
QWidget* section(const std::optional<QString>& header, QWidget* content,
                 const std::optional<QString>& footer = std::nullopt);
// Text in the caption font and the secondary style.
QLabel* caption(const QString& text);
// Text in the callout font, secondary or not.
QLabel* callout(const QString& text, bool secondary);
// One line of plain text in the callout font that never widens the form: its
// owner sets the text, cut to the width it has.
QLabel* calloutLine();

// A person's name and accounts as MergeModel::accountLine() gives them, cut
// to a width: the name gives way first, and the accounts keep at least half
// the room, so a name however long never hides them.
QString fittedAccountLine(const QString& name, const QStringList& accounts, const QFontMetrics& metrics, int width);

// A layout of its own at the end of `into`, with no margins or spacing, that
// holds one part of the form in its place while that part is made anew.
QVBoxLayout* slot(QVBoxLayout* into);
// Hides `old` and lets it go once control returns to the event loop, and puts
// `now` (if any) in the slot.
void putInSlot(QVBoxLayout* slot, QWidget* old, QWidget* now);

// putInSlot, and `old` then names `now`.
template<typename W>
void replace(QVBoxLayout* slot, W*& old, std::type_identity_t<W>* now)
{
    putInSlot(slot, old, now);
    old = now;
}

} // namespace sol::mergeform
