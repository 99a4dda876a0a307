#include "SolContacts/Shell/DetailColumn.h"

#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Merge/PickedView.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/ShellMetrics.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/Icons.h"
#include "SolContacts/Widgets/Panel.h"
#include "SolContactsKit/Activity.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace sol {

namespace {

// What a choice is told by: the people picked, or the person selected.
QString pickedChoice(const QStringList& ids)
{
    return QStringLiteral("picked ") + ids.join(QLatin1Char(' '));
}

QString personChoice(const QString& id)
{
    return QStringLiteral("person ") + id;
}

} // namespace

DetailColumn::DetailColumn(PeopleList& list, Navigation& nav, DetailActions& actions, QWidget* parent)
    : QStackedWidget(parent), m_list(list), m_nav(nav), m_actions(actions)
{
    m_notice = new QWidget;
    auto* noticeLayout = new QVBoxLayout(m_notice);
    noticeLayout->addStretch(1);
    auto* symbol = new QLabel;
    symbol->setPixmap(
        icons::icon(icons::Glyph::person).pixmap(shellmetrics::noticeSymbolSize, shellmetrics::noticeSymbolSize));
    symbol->setAlignment(Qt::AlignCenter);
    noticeLayout->addWidget(symbol);
    auto* noticeTitle = new QLabel(QStringLiteral("No Contact Selected"));
    noticeTitle->setFont(fonts::ofSize(shellmetrics::noticeTitleFontSize, QFont::Bold));
    noticeTitle->setForegroundRole(QPalette::PlaceholderText);
    noticeTitle->setAlignment(Qt::AlignCenter);
    noticeLayout->addWidget(noticeTitle);
    noticeLayout->addStretch(1);
    addWidget(m_notice);

    m_picked = new PickedView(list, {}, [this](const QString& id) {
        m_nav.setPicked({});
        m_nav.setSelection(id);
    });
    addWidget(m_picked);

    connect(&nav, &Navigation::selectionChanged, this, &DetailColumn::refresh);
    connect(&nav, &Navigation::pickedChanged, this, &DetailColumn::refresh);
    connect(&list, &PeopleList::peopleChanged, this, &DetailColumn::refresh);
    // The look-up by id follows the people a moment later.
    connect(&list, &PeopleList::byIDChanged, this, &DetailColumn::refresh);
    refresh();
}

void DetailColumn::refresh()
{
    // Picked people the list no longer holds (moved to the Trash, say) do
    // not count; fewer than two left is no pick.
    QStringList present;
    if (m_nav.picked().size() >= 2)
        for (const QString& id : m_nav.picked())
            if (m_list.person(id))
                present.append(id);
    const std::optional<Person> person = present.size() < 2 && m_nav.selection() ? m_list.person(*m_nav.selection())
                                                                                 : std::nullopt;
    const QString wanted = present.size() >= 2 ? pickedChoice(present)
                           : person            ? personChoice(person->id())
                                               : QString();
    // The page holds typing it could not write (another program deleted
    // the card, or the write failed): it stays with the typing until the
    // user sends or drops it. Each new choice of the user meanwhile is told
    // once why the column stays. A change of the list is no choice: another
    // program's write of the card, or its deletion, tells nothing, and nor
    // does choosing the person shown again.
    if (m_shows == Shows::person && m_pane && m_pane->keepsTyping()) {
        m_keptTyping = true;
        // The page follows the list's changes of the person while it stays.
        if (const std::optional<Person> shown = m_list.person(m_personID))
            m_pane->showPerson(*shown);
        // No one chosen is no try to leave either: the list let go of the
        // person (the section shown left empty by a deletion, the Trash).
        const QString chosen = choice();
        if (chosen.isEmpty() || chosen == personChoice(m_personID)) {
            m_leaveAskedFor.reset();
            return;
        }
        if (m_leaveAskedFor == chosen)
            return;
        m_leaveAskedFor = chosen;
        m_pane->tellWhyKept();
        return;
    }
    m_keptTyping = false;
    if (m_shows == Shows::person && m_pane && m_pane->inlineEditor() && wanted != personChoice(m_personID)) {
        if (m_leaveAskedFor == wanted)
            return;
        m_leaveAskedFor = wanted;
        if (m_pane->leaveEditing() != EditFinish::closed)
            return;
    }
    m_leaveAskedFor.reset();
    if (present.size() >= 2) {
        m_shows = Shows::picked;
        m_personID.clear();
        m_picked->setIDs(present);
        setCurrentWidget(m_picked);
        m_actions.setEnabled(false);
        return;
    }
    if (!person) {
        m_shows = Shows::notice;
        m_personID.clear();
        setCurrentIndex(0);
        m_actions.setEnabled(false);
        return;
    }
    m_shows = Shows::person;
    showPerson(person->id());
    setCurrentWidget(personPane());
    m_actions.setEnabled(true);
}

QString DetailColumn::choice() const
{
    if (m_nav.picked().size() >= 2)
        return pickedChoice(m_nav.picked());
    return m_nav.selection() ? personChoice(*m_nav.selection()) : QString();
}

PersonPane* DetailColumn::personPane()
{
    if (!m_pane) {
        m_pane = new PersonPane(m_list, m_actions);
        if (m_store)
            m_pane->setPhotoStore(m_store);
        // Queued: the editor may close from inside a refresh that asked it to.
        connect(m_pane, &PersonPane::editorClosed, this, &DetailColumn::refresh, Qt::QueuedConnection);
        connect(m_pane, &PersonPane::editorClosed, this, [this] { emit editingEnded(true); });
        connect(m_pane, &PersonPane::editingKept, this, [this] { emit editingEnded(false); });
        // Kept typing sent or dropped lets the column go on.
        connect(m_pane, &PersonPane::typingChanged, this, [this] {
            if (m_keptTyping && !m_pane->keepsTyping()) {
                m_keptTyping = false;
                m_leaveAskedFor.reset();
                QTimer::singleShot(0, this, &DetailColumn::refresh);
            }
        });
        addWidget(m_pane);
        emit personPaneBuilt();
    }
    return m_pane;
}

void DetailColumn::setPhotoStore(std::function<std::shared_ptr<ContactPhotos>()> store)
{
    m_store = store;
    if (m_pane)
        m_pane->setPhotoStore(store);
    m_picked->setPhotoStore(store);
}

void DetailColumn::showPerson(const QString& id)
{
    const ActivityScope showing(QStringLiteral("page shown"));
    m_personID = id;
    personPane()->showPerson(*m_list.person(id));
}

} // namespace sol
