/*
 * Draws one row of widgets per linked account in the editor's draft and writes each change back to
 * the draft, then calls draftEdited() on the editor. The draft holds the data and the rows are a
 * throwaway view: rebuild() deletes them and draws them again when links are added or removed,
 * when a service changes, or when the contact gains its first number or loses its last. Handlers
 * carry a link's id and look the link up at the moment they run. Those that sit inside a row queue
 * the rebuild, because it deletes the widget that called them.
 */
#include "SolContacts/Editor/LinksEditorSection.h"

#include "SolContacts/Editor/AddLinkButton.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorRows.h"
#include "SolContacts/Editor/EditorMetrics.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/ServiceLogo.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace sol {

namespace {

// An empty string is blank too, as the loop has nothing to reject. Only spaces and tabs are passed
// over, so "-" counts as a number.
bool isBlankNumber(const QString& value)
{
    for (const QChar c : value)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

// takeAt() hands over the item, so both it and its widget are deleted here, at once and not
// through the event loop. A handler of a widget in the layout must not reach this directly.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// The widest service name and the menu's arrow.
int serviceColumnWidth(const QFont& font)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const LinkService service : allLinkServices())
        widest = std::max(widest, metrics.horizontalAdvance(displayName(service)));
    return widest + editormetrics::serviceMenuRoom;
}

// Tries two theme names in turn. The result is null when the theme has neither, and rebuild() then
// shows a text character instead.
QIcon phoneIcon()
{
    return QIcon::fromTheme(QStringLiteral("call-start"), QIcon::fromTheme(QStringLiteral("phone")));
}

} // namespace

LinksEditorSection::LinksEditorSection(std::shared_ptr<ContactEditor> editor, QWidget* parent)
    : QWidget(parent), m_editor(std::move(editor))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_rows);
    m_add = new AddLinkButton(QStringLiteral("Add Linked Account"));
    auto* menu = new QMenu(m_add);
    for (const LinkService service : allLinkServices())
        connect(menu->addAction(displayName(service)), &QAction::triggered, this, [this, service] {
            addLink(m_editor->draft(), service);
            m_editor->draftEdited();
            // Called directly: the add button and its menu are not part of m_rows, so they survive
            // the redraw.
            rebuild();
        });
    m_add->setMenu(menu);
    layout->addWidget(m_add, 0, Qt::AlignLeft);
    // The number menus come and go with the contact's numbers: redraw when
    // the first number is typed or the last one goes, not on every keystroke.
    connect(m_editor.get(), &ContactEditor::draftChanged, this, [this] {
        // True only when the state has flipped. With m_hadNumbers false and one number now typed,
        // isEmpty() is false and the two match; with a second number typed, m_hadNumbers is true,
        // isEmpty() is still false, and nothing is redrawn.
        if (phoneNumbers(m_editor->draft()).isEmpty() == m_hadNumbers)
            QMetaObject::invokeMethod(this, &LinksEditorSection::rebuild, Qt::QueuedConnection);
    });
    rebuild();
}

// Collects two lists in one pass and joins them. Phones of home "555 1", mobile "555 2" and iPhone
// " " give "555 2", "555 1". A number entered twice is listed twice.
QStringList LinksEditorSection::phoneNumbers(const ContactDraft& draft)
{
    QStringList mobile;
    QStringList others;
    for (const ContactDraft::Field& phone : draft.phones) {
        if (isBlankNumber(phone.value))
            continue;
        const bool isMobile = phone.label == labels::phoneMobile || phone.label == labels::phoneIPhone;
        (isMobile ? mobile : others) << phone.value;
    }
    return mobile + others;
}

void LinksEditorSection::addLink(ContactDraft& draft, LinkService service)
{
    // value(0) gives an empty handle when the contact has no number, where at(0) would need a
    // non-empty list.
    const QString handle = usesPhoneNumber(service) ? phoneNumbers(draft).value(0) : QString();
    draft.links.append(LinkedAccount{ContactEditor::newID(), service, handle, true});
}

void LinksEditorSection::removeLink(ContactDraft& draft, const QString& id)
{
    draft.links.removeIf([&](const LinkedAccount& l) { return l.id == id; });
}

// The pointer leads into the draft's own list, so use it at once and do not keep it across a
// change to the links. It is null when the link has been removed since the row was drawn, and
// callers must check for that.
LinkedAccount* LinksEditorSection::link(const QString& id) const
{
    for (LinkedAccount& l : m_editor->draft().links)
        if (l.id == id)
            return &l;
    return nullptr;
}

void LinksEditorSection::rebuild()
{
    clearLayout(m_rows);
    // These entries point to the widgets just deleted, so they go together with them.
    m_rowWidgets.clear();
    // Kept for the draftChanged handler, which compares it with the draft to tell whether the
    // number menus must appear or vanish.
    m_hadNumbers = !phoneNumbers(m_editor->draft()).isEmpty();
    for (const LinkedAccount& account : std::as_const(m_editor->draft().links)) {
        // Copied, because the handlers below run long after this loop's reference has ended.
        const QString id = account.id;
        Row r;
        r.id = id;
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new ServiceLogo(account.service, editormetrics::linkLogoSize, false));

        r.service = new QToolButton;
        r.service->setText(displayName(account.service));
        r.service->setForegroundRole(QPalette::Link);
        r.service->setPopupMode(QToolButton::InstantPopup);
        r.service->setAutoRaise(true);
        r.service->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

        auto* services = new QMenu(r.service);
        for (const LinkService service : allLinkServices())
            connect(services->addAction(displayName(service)), &QAction::triggered, this, [this, id, service] {
                LinkedAccount* l = link(id);
                // Picking the service already set does not count as an edit. A real change keeps
                // the handle as it is.
                if (!l || l->service == service)
                    return;
                l->service = service;
                m_editor->draftEdited();
                QMetaObject::invokeMethod(this, &LinksEditorSection::rebuild, Qt::QueuedConnection);
            });
        r.service->setMenu(services);
        // The service names stand in a column of one width, so the handles line up.
        auto* serviceColumn = new QWidget;
        auto* serviceLayout = new QHBoxLayout(serviceColumn);
        serviceLayout->setContentsMargins(0, 0, 0, 0);
        serviceLayout->addWidget(r.service);
        serviceLayout->addStretch(1);
        serviceColumn->setFixedWidth(serviceColumnWidth(r.service->font()));
        h->addWidget(serviceColumn);

        r.handle = new QLineEdit(account.handle);
        r.handle->setPlaceholderText(placeholder(account.service));
        r.handle->setAccessibleName(displayName(account.service));
        // textEdited fires for the user's typing but not for setText(), so the number menu below
        // has to write its choice to the draft itself.
        connect(r.handle, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            if (LinkedAccount* l = link(id))
                l->handle = text;
            m_editor->draftEdited();
        });
        h->addWidget(r.handle, 1);

        const QStringList numbers = phoneNumbers(m_editor->draft());
        if (usesPhoneNumber(account.service) && !numbers.isEmpty()) {
            r.numbers = new QToolButton;
            const QIcon icon = phoneIcon();
            if (icon.isNull())
                r.numbers->setText(QStringLiteral("\u260E"));
            else
                r.numbers->setIcon(icon);
            r.numbers->setToolTip(QStringLiteral("Use one of this contact's numbers"));
            r.numbers->setPopupMode(QToolButton::InstantPopup);
            r.numbers->setAutoRaise(true);
            auto* menu = new QMenu(r.numbers);
            // The numbers are read again each time the menu opens: phones may
            // have changed since the row was drawn.
            connect(menu, &QMenu::aboutToShow, this, [this, menu, id, handle = r.handle] {
                // Clearing deletes the actions of the last opening along with their connections,
                // so numbers do not pile up.
                menu->clear();
                // The menu shows a display form of the number, while the handler captures the
                // number as typed and stores that. The captured handle field belongs to the same
                // row as the menu, so the two are deleted together.
                for (const QString& number : phoneNumbers(m_editor->draft()))
                    connect(menu->addAction(cardtext::menuText(cardtext::shown(number, cardtext::Kind::address))),
                            &QAction::triggered, this, [this, id, number, handle] {
                                if (LinkedAccount* l = link(id))
                                    l->handle = number;
                                handle->setText(number);
                                m_editor->draftEdited();
                            });
            });
            r.numbers->setMenu(menu);
            h->addWidget(r.numbers);
        }

        h->addWidget(editorRows::removeButton([this, id] {
            removeLink(m_editor->draft(), id);
            m_editor->draftEdited();
            QMetaObject::invokeMethod(this, &LinksEditorSection::rebuild, Qt::QueuedConnection);
        }));
        m_rows->addWidget(row);
        m_rowWidgets << r;
    }
}

} // namespace sol
