/*
 * Builds the label button of an editor row and splits an address pasted into the street field.
 * Both reach the draft only through the callbacks their callers pass in. The label button keeps
 * its own copy of the label, and its menu is built anew from that copy each time it opens.
 */
#include "SolContacts/Editor/EditorBindings.h"

#include "SolContactsKit/Model/AddressParser.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <QMenu>
#include <QToolButton>

namespace sol {

QWidget* editorLabelMenu(const QString& label, const QStringList& choices, std::function<void(QString)> changed)
{
    auto* button = new QToolButton;
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    // Shared by the lambdas below, which outlive this call: set() writes it, while show() and the
    // menu read it, so button and menu agree on the label.
    auto current = std::make_shared<QString>(label);
    const auto show = [button, current] {
        button->setText(ContactDraft::labelName(*current));
        button->setForegroundRole(ExLabel::isFormer(*current) ? QPalette::PlaceholderText : QPalette::Link);
    };
    const auto set = [current, changed, show](const QString& to) {
        *current = to;
        show();
        changed(to);
    };
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, choices, current, set] {
        menu->clear();
        for (const QString& choice : choices)
            QObject::connect(menu->addAction(ContactDraft::labelName(choice)), &QAction::triggered, menu,
                             [set, choice] { set(choice); });
        // A label outside the choices still gets an entry, but one without a handler: picking it
        // leaves the label as it is.
        if (!current->isEmpty() && !choices.contains(*current)) {
            menu->addSeparator();
            menu->addAction(ContactDraft::labelName(*current));
        }
        menu->addSeparator();
        if (ExLabel::isFormer(*current)) {
            QObject::connect(menu->addAction(QStringLiteral("Mark as Current")), &QAction::triggered, menu,
                             [set, current] { set(ExLabel::restored(*current)); });
        } else {
            const QString former = ExLabel::former(*current);
            QObject::connect(menu->addAction(QStringLiteral("Mark as Former (%1)").arg(former)), &QAction::triggered,
                             menu, [set, former] { set(former); });
        }
    });
    show();
    return button;
}

void pasteIntoStreet(const QString& text, std::function<std::optional<ContactDraft::Address>()> read,
                     std::function<void(const ContactDraft::Address&)> write)
{
    // The cheap test comes first because this runs for each new street text: "12 Main St" has
    // neither a comma nor a line break and returns before read() or the parser is called.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('\n')))
        return;
    std::optional<ContactDraft::Address> address = read();
    if (!address || !address->city.isEmpty() || !address->state.isEmpty() || !address->postalCode.isEmpty())
        return;
    const std::optional<AddressParser::Parsed> parsed = AddressParser::parse(text);
    if (!parsed)
        return;
    address->fill(*parsed);
    write(*address);
}

} // namespace sol
