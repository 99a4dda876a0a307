/*
 * Offers the accounts, circles, archive and trash as rows and turns a click into a filter on the
 * people list. Each row that can be chosen carries a string key: choose() translates the key into
 * a call on the list, and currentKey() translates the list's state back into a key. The list's
 * change signals start a zero timer, and rebuild() then fills the rows anew and marks the one
 * whose key matches.
 */
#include "SolContacts/Shell/SimpleSidebar.h"

#include "SolContacts/Editor/CircleStyle.h"
#include "SolContacts/Shell/ContactsWordmark.h"
#include "SolContacts/Shell/Fonts.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace sol {

namespace {

// These keys share a role with plain account ids; choose() tests for the special keys first and
// takes what remains for an account id.
const QString allKey = QStringLiteral("__all__");
const QString trashKey = QStringLiteral("__trash__");
const QString hiddenKey = QStringLiteral("__hidden__");
constexpr int keyRole = Qt::UserRole;
constexpr int countRole = Qt::UserRole + 1;

// Rows with their count at the trailing end, in the secondary colour.
class CountDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base class paints the row first, so the count lies over its background. Rows without
    // countRole, such as headers and Trash, stop there.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant count = index.data(countRole);
        QStyledItemDelegate::paint(painter, option, index);
        if (!count.isValid())
            return;
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        painter->drawText(option.rect.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter,
                          QString::number(count.toLongLong()));
        painter->restore();
    }
};

// A raw value of 3 gives "circle:3"; choose() reads the number from position 7, just past the
// prefix, so the two must change together.
QString circleKey(ContactCircle circle)
{
    return QStringLiteral("circle:") + QString::number(rawValue(circle));
}

} // namespace

SimpleSidebar::SimpleSidebar(PeopleList& list, std::function<void()> onPick, QWidget* parent)
    : QWidget(parent), m_list(list), m_onPick(std::move(onPick))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addWidget(new ContactsWordmark(17));
    m_rows = new QListWidget;
    m_rows->setFrameShape(QFrame::NoFrame);
    m_rows->setIconSize(QSize(18, 18));
    m_rows->setSpacing(1);
    // A sidebar sits on the window's colour, not on a list's white.
    m_rows->viewport()->setBackgroundRole(QPalette::Window);
    layout->setContentsMargins(6, 8, 0, 0);
    m_rows->setItemDelegate(new CountDelegate(m_rows));
    layout->addWidget(m_rows, 1);

    m_coalesce = new QTimer(this);
    m_coalesce->setSingleShot(true);
    m_coalesce->setInterval(0);
    connect(m_coalesce, &QTimer::timeout, this, &SimpleSidebar::rebuild);
    // The braces deduce a single type, so a signal added here must have the same signature as the
    // others.
    for (auto signal : {&PeopleList::accountsChanged, &PeopleList::peopleChanged, &PeopleList::circleCountsChanged,
                        &PeopleList::accountFilterChanged, &PeopleList::circleFilterChanged,
                        &PeopleList::showingHiddenChanged, &PeopleList::showingTrashChanged,
                        &PeopleList::hiddenCountChanged})
        connect(&list, signal, m_coalesce, qOverload<>(&QTimer::start));
    // itemClicked comes from a mouse click, not from setCurrentRow(), so marking a row in
    // rebuild() chooses nothing.
    connect(m_rows, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(item->data(keyRole).toString()); });
    rebuild();
}

QString SimpleSidebar::currentKey() const
{
    // The first match wins: trash before hidden, then circle, then account, whose id is itself the
    // key.
    if (m_list.showingTrash())
        return trashKey;
    if (m_list.showingHidden())
        return hiddenKey;
    if (m_list.circleFilter())
        return circleKey(*m_list.circleFilter());
    if (m_list.accountFilter())
        return *m_list.accountFilter();
    return allKey;
}

void SimpleSidebar::rebuild()
{
    m_building = true;
    m_rows->clear();
    const double dpr = devicePixelRatioF();
    auto header = [this](const QString& text) {
        auto* item = new QListWidgetItem(text, m_rows);
        // Without flags a header cannot be selected; it also has no key, so choose() ignores it.
        item->setFlags(Qt::NoItemFlags);
        item->setFont(fonts::ofSize(11, QFont::Bold));
        item->setForeground(palette().color(QPalette::PlaceholderText));
        item->setSizeHint(QSize(0, 26));
    };
    auto row = [this](const QString& text, const QString& key, qint64 count, const QIcon& icon = {}) {
        auto* item = new QListWidgetItem(icon, text, m_rows);
        item->setData(keyRole, key);
        // A negative count means none is shown, as for Trash; zero is still drawn.
        if (count >= 0)
            item->setData(countRole, count);
        item->setSizeHint(QSize(0, 26));
    };

    header(QStringLiteral("Accounts"));
    row(QStringLiteral("All Contacts"), allKey, m_list.visibleCount());
    for (const Account& account : m_list.accounts())
        row(account.name, account.id, m_list.count(account.id));
    header(QStringLiteral("Circles"));
    for (const ContactCircle circle : allContactCircles())
        row(title(circle), circleKey(circle), m_list.circleCounts().value(circle),
            QIcon(circleBadgePixmap(circle, 18, dpr)));
    header(QStringLiteral("More"));
    row(QStringLiteral("Archive"), hiddenKey, m_list.hiddenCount());
    row(QStringLiteral("Trash"), trashKey, -1);

    const QString key = currentKey();
    for (int i = 0; i < m_rows->count(); ++i)
        if (m_rows->item(i)->data(keyRole).toString() == key)
            m_rows->setCurrentRow(i);
    m_building = false;
}

void SimpleSidebar::choose(const QString& key)
{
    if (m_building || key.isEmpty())
        return;
    // Starts from the whole list, so a choice replaces the last one instead of adding to it; for
    // All Contacts nothing more follows.
    m_list.showAll();
    if (key == trashKey)
        m_list.setShowingTrash(true);
    else if (key == hiddenKey)
        m_list.setShowingHidden(true);
    else if (key.startsWith(QStringLiteral("circle:")))
        m_list.setCircleFilter(contactCircleFromRawValue(key.mid(7).toInt()));
    else if (key != allKey)
        m_list.setAccountFilter(key);
    // Runs after the list has its new filter; an empty callback is allowed.
    if (m_onPick)
        m_onPick();
}

} // namespace sol
