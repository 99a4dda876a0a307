/*
 * Shows a balloon-shaped popup that edits one part of a contact: a new entry, one address, the
 * name and work texts, or the birthday. The constructor lays out the frame and starts load(),
 * which reads the card into a draft and builds the form for the mode. The form's signals write
 * each change into the draft or the new entry. save() decides whether there is anything to write,
 * version() puts the edited part onto the card as it was loaded, and write() saves that against
 * the loaded copy as base. Loading and saving are coroutines that can outlast the popup, so they
 * check that it still exists after waiting.
 */
#include "SolContacts/Page/QuickEditView.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContacts/Actions/ListAction.h"
#include "SolContacts/Editor/AddressPaste.h"
#include "SolContacts/Editor/EditorMetrics.h"
#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/LabelMenu.h"
#include "SolContacts/Widgets/LineLength.h"
#include "SolContacts/Widgets/PlainTextEdit.h"
#include "SolContacts/Widgets/ValueLineEdit.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QUuid>
#include <QVBoxLayout>

namespace sol {

using namespace pagemetrics;

namespace {

// Holds the popover that present() showed last. The QPointer turns null when that popover is
// deleted, so a caller gets either a live object or null.
QPointer<QuickEditView>& shownLast()
{
    static QPointer<QuickEditView> view;
    return view;
}

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

const QStringList& labelsFor(FieldKind kind)
{
    // Static because the function returns a reference, which must stay valid after the call. A
    // birthday has no labels and gets this empty list.
    static const QStringList none;
    switch (kind) {
    case FieldKind::phone: return ContactDraft::phoneLabels();
    case FieldKind::email: return ContactDraft::emailLabels();
    case FieldKind::url: return ContactDraft::urlLabels();
    case FieldKind::address: return ContactDraft::addressLabels();
    case FieldKind::birthday: return none;
    }
    return none;
}

// The ten name and work texts, in form order; a divider before "Company".
struct NamePart
{
    const char* title;
    QString ContactDraft::*member;
};
// Both buildNamesForm() and version() walk this table, so a text added here is shown and saved
// without further code. The order is the row order, the title doubles as the placeholder that
// field() looks up, and the title "Company" is what places the divider.
const NamePart namePartList[] = {
    {"First", &ContactDraft::givenName},       {"Middle", &ContactDraft::middleName},
    {"Last", &ContactDraft::familyName},       {"Prefix", &ContactDraft::namePrefix},
    {"Suffix", &ContactDraft::nameSuffix},     {"Nickname", &ContactDraft::nickname},
    {"Company", &ContactDraft::organization},  {"Job Title", &ContactDraft::jobTitle},
    {"Department", &ContactDraft::department},
};

// Sets the text at construction, before a caller can connect to the field, so filling it in is
// never taken for an edit.
QLineEdit* lineEdit(const QString& placeholder, const QString& text)
{
    auto* edit = new QLineEdit(text);
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(false);
    linelength::limit(edit);
    return edit;
}

// Writes the user's version of the card onto the card as it is now.
QCoro::Task<void> saveChange(PeopleList& list, ContactDraft edited, ContactDraft base)
{
    auto write = list.edits().save(std::move(edited), std::move(base));
    co_await std::move(write);
}

QDate shownDate(const DateComponents& birthday)
{
    const QDate date(birthday.year.value_or(2000), birthday.month.value_or(1), birthday.day.value_or(1));
    return date.isValid() ? date : QDate::currentDate();
}

} // namespace

QuickEditView::QuickEditView(QuickEditMode mode, QString personID, PeopleList& list, PersonWrites writes,
                             QWidget* parent)
    : QWidget(parent, Qt::Popup), m_mode(std::move(mode)), m_personID(std::move(personID)), m_list(list),
      m_writes(std::move(writes))
{
    // Closing deletes the popover, but only once control is back in the event loop. Code that runs
    // after a close can therefore still find the object, which is why m_closed exists.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("QuickEditView"));
    // The new entries get their IDs once, here, and keep them through every edit until version()
    // appends one of them to the card.
    m_newField = {newID(), QString(), QString(), true};
    m_newAddress = ContactDraft::Address{newID(), labels::home, {}, {}, {}, {}, {}, true};

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(balloonPadding, balloonPadding + balloonArrowDepth, balloonPadding, balloonPadding);
    m_layout->setSpacing(quickEditSpacing);
    auto* heading = new QLabel(title(m_mode));
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    m_layout->addWidget(heading);
    m_busy = new QProgressBar;
    // A range of 0 to 0 makes Qt show a moving busy bar instead of a percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(quickBusyWidth, busyBarHeight);
    m_layout->addWidget(m_busy);
    m_errorLabel = new QLabel;
    m_errorLabel->setWordWrap(true);
    QFont caption = m_errorLabel->font();
    caption.setPointSizeF(caption.pointSizeF() * captionScale);
    m_errorLabel->setFont(caption);
    QPalette red = m_errorLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x1E));
    m_errorLabel->setPalette(red);
    m_errorLabel->hide();
    m_layout->addWidget(m_errorLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_save = new QPushButton(QStringLiteral("Save"));
    m_save->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_save, &QPushButton::clicked, this, &QuickEditView::save);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    m_layout->addLayout(buttons);
    // With the width fixed, the form, a wrapped error or the birthday row can change only the
    // height.
    setFixedWidth(quickEditWidth);
    // Sets the waiting state first, with the busy bar on and Save disabled, because there is no
    // draft until load() has read one.
    refresh();
    // The returned task is dropped on purpose of nothing here waiting for it: the coroutine goes
    // on by itself and guards against the popover's deletion with a QPointer.
    load();
}

QString QuickEditView::title(const QuickEditMode& mode)
{
    // The free function needs its sol:: prefix here, since the member function of the same name
    // hides it.
    if (const auto* add = std::get_if<QuickEditMode::Add>(&mode.mode))
        return QStringLiteral("Add ") + sol::title(add->kind);
    if (std::holds_alternative<QuickEditMode::Address>(mode.mode))
        return QStringLiteral("Address");
    if (std::holds_alternative<QuickEditMode::Names>(mode.mode))
        return QStringLiteral("Name and Work");
    return QStringLiteral("Birthday");
}

QuickEditView* QuickEditView::current()
{
    return shownLast();
}

QuickEditView* QuickEditView::present(const QuickEditMode& mode, const QString& personID, PeopleList& list,
                                      const PersonWrites& writes, QWidget* anchor)
{
    // At most one popover is open: the earlier one is closed before the new one is made, and
    // whatever was typed there without saving is dropped.
    if (QuickEditView* before = shownLast())
        before->close();
    auto* view = new QuickEditView(mode, personID, list, writes, anchor ? anchor->window() : nullptr);
    view->m_anchor = anchor;
    // The size must be settled before place(), which measures it to choose the side and to centre
    // the balloon. Placing comes before showing, so the popover does not appear elsewhere first.
    view->adjustSize();
    view->place();
    view->show();
    shownLast() = view;
    return view;
}

// Works out the side, the position, the arrow and the window's mask together from the anchor and
// the current size. It runs again on every resize, as each of them depends on the size.
void QuickEditView::place()
{
    // Without an anchor the popover takes a fixed position, but only while hidden: one already on
    // screen is not moved when it grows. The constructor's own resizes also end here, as present()
    // sets the anchor later.
    if (!m_anchor) {
        if (!isVisible())
            move(unanchoredPosition, unanchoredPosition);
        return;
    }
    const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    QScreen* screen = m_anchor->screen() ? m_anchor->screen() : QGuiApplication::primaryScreen();
    // With no screen to ask, a wide area around the anchor stands in, so the limits below have
    // room on every side.
    const QRect area = screen ? screen->availableGeometry()
                              : anchor.adjusted(-unboundedScreenReach, -unboundedScreenReach, unboundedScreenReach,
                                                unboundedScreenReach);
    const QSize size = this->size();

    // Under the anchor when it fits; above it when only that fits, or when
    // neither does and above has more room.
    const int roomBelow = area.bottom() - anchor.bottom() - balloonAnchorGap;
    const int roomAbove = anchor.top() - area.top() - balloonAnchorGap;
    // At a height of 300 with 200 below and 250 above, neither side fits and the roomier one above
    // wins. With only 150 above, it stays below and the next limit pushes it up into the screen.
    const bool up = size.height() > roomBelow && (size.height() <= roomAbove || roomAbove > roomBelow);
    int y = up ? anchor.top() - balloonAnchorGap - size.height() : anchor.bottom() + 1 + balloonAnchorGap;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. A popover taller than the screen is thus aligned with the screen's top. The + 1
    // is there because QRect::bottom() is the last row inside the rectangle.
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));

    int x = anchor.center().x() - size.width() / 2;
    // Kept inside the anchor's window when it fits, and always on its screen.
    const QWidget* window = m_anchor->window();
    if (window->width() >= size.width()) {
        const int left = window->mapToGlobal(QPoint()).x();
        // For a window from 100 to 900 and a width of 300, an anchor centred at 850 asks for x =
        // 700 and gets 600. The arrow makes up the difference by sitting at 850 - 600 = 250.
        x = std::clamp(x, left, left + window->width() - size.width());
    }
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));

    if (up != m_above) {
        m_above = up;
        // The arrow's depth moves from one margin to the other, so their sum and the height the
        // layout needs stay the same when the balloon flips.
        m_layout->setContentsMargins(balloonPadding, balloonPadding + (up ? 0 : balloonArrowDepth), balloonPadding,
                                     balloonPadding + (up ? balloonArrowDepth : 0));
    }
    // Keeps the whole base of the arrow on the straight part of the edge, clear of the rounded
    // corners, even when the anchor's centre lies beyond the balloon.
    const int inset = int(balloonRadius) + balloonArrowHalf;
    m_arrowX = std::clamp(anchor.center().x() - x, inset, std::max(inset, size.width() - inset));
    move(x, y);
    // Cuts the window to the balloon's shape, so the corners and the strip beside the arrow are
    // not part of it. It must follow m_above and m_arrowX, which outline() reads.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
    update();
}

QPainterPath QuickEditView::outline() const
{
    // The half-pixel inset centres the one-pixel frame on whole pixels and keeps it inside the
    // widget. On the arrow's side the body also gives up the arrow's depth.
    const QRectF body = QRectF(rect()).adjusted(0.5, m_above ? 0.5 : balloonArrowDepth + 0.5, -0.5,
                                                m_above ? -balloonArrowDepth - 0.5 : -0.5);
    QPainterPath path;
    path.addRoundedRect(body, balloonRadius, balloonRadius);
    const qreal edge = m_above ? body.bottom() : body.top();
    const qreal tip = m_above ? height() - 0.5 : 0.5;
    QPainterPath arrow;
    arrow.moveTo(m_arrowX - balloonArrowHalf, edge);
    arrow.lineTo(m_arrowX, tip);
    arrow.lineTo(m_arrowX + balloonArrowHalf, edge);
    arrow.closeSubpath();
    // Uniting body and arrow leaves a single contour, so the frame drawn along it does not cross
    // the arrow's base.
    return path.united(arrow).simplified();
}

void QuickEditView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor window = palette().color(QPalette::Window);
    // A frame that stands off the page in either appearance.
    const QColor frame = window.lightness() < 128 ? QColor(255, 255, 255, 70) : QColor(0, 0, 0, 80);
    const QPainterPath path = outline();
    p.fillPath(path, window);
    p.setPen(QPen(frame, 1));
    p.drawPath(path);
}

void QuickEditView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The form arrives after the draft: the popover grows and must stay
    // beside its anchor, off the row it edits.
    place();
}

// Finds a form field by its placeholder, which is the field's title in every form. The result is
// null before the form is built, and the street is not found here because it is not a line edit
// and is not in m_fields.
QLineEdit* QuickEditView::field(const QString& placeholder) const
{
    for (QLineEdit* e : m_fields)
        if (e->placeholderText() == placeholder)
            return e;
    return nullptr;
}

// Fills the popover once the card can be read. A missing card or an exception ends up in m_error,
// with no draft and no form, and Save then stays disabled.
QCoro::Task<void> QuickEditView::load()
{
    QPointer<QuickEditView> self(this);
    std::optional<ContactDraft> draft;
    std::optional<QString> error;
    try {
        // A write of the app's own to the person, queued or under way, lands
        // first: the popover starts from what it made, never from the card
        // before it (which its save would then meet as another program's).
        auto earlier = m_writes.ended(m_personID);
        co_await std::move(earlier);
        // The popover may have been closed and deleted during the wait, and m_list and m_personID
        // would be gone with it.
        if (!self)
            co_return;
        auto read = m_list.edits().draft(m_personID);
        draft = co_await std::move(read);
        if (!draft)
            error = QStringLiteral("This contact is gone.");
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    if (!self)
        co_return;
    // A new field starts with the first label of its kind. This has to come before buildForm(),
    // which shows m_newField.label in the menu; a new address got its label in the constructor.
    if (const auto* add = std::get_if<QuickEditMode::Add>(&m_mode.mode); add && add->kind != FieldKind::address) {
        const QStringList& labels = labelsFor(add->kind);
        m_newField.label = labels.isEmpty() ? QString() : labels.first();
    }
    m_draft = std::move(draft);
    // The untouched copy of what was read. Edits go to m_draft, while version(), edited() and
    // write() measure against this one, so it must not change afterwards.
    m_loaded = m_draft;
    m_error = error;
    if (m_draft)
        buildForm();
    refresh();
    // The form has changed the height needed; the resize that follows leads to place(), which
    // moves the balloon back beside its anchor.
    adjustSize();
}

// Derives the busy bar, the error text and the Save button from m_draft, m_error, m_goingHeld and
// m_saving. Call it after changing one of these, since nothing else updates the widgets from them.
void QuickEditView::refresh()
{
    m_busy->setVisible(!m_draft);
    // A failed save's error, and under it why a going was held.
    QStringList lines;
    for (const std::optional<QString>& line : {m_error, m_goingHeld})
        if (line)
            lines << *line;
    m_errorLabel->setVisible(!lines.isEmpty());
    cardtext::setPlain(m_errorLabel, lines.join(QLatin1Char('\n')));
    m_save->setText(m_saving ? QStringLiteral("Saving\u2026") : QStringLiteral("Save"));
    m_save->setEnabled(m_draft && !m_saving);
}

// Needs a loaded draft, as the address, name and birthday forms read it without checking.
void QuickEditView::buildForm()
{
    m_form = new QWidget;
    // Position 1 puts the form directly under the heading, above the busy bar, the error text and
    // the buttons.
    m_layout->insertWidget(1, m_form);
    if (const auto* add = std::get_if<QuickEditMode::Add>(&m_mode.mode)) {
        if (add->kind == FieldKind::address)
            buildAddressForm(m_newAddress);
        else
            buildFieldForm(add->kind);
    } else if (const auto* address = std::get_if<QuickEditMode::Address>(&m_mode.mode)) {
        // The address is looked up by ID, not by position, because the card may have changed since
        // the popover was asked for. If it is missing, a note replaces the form, and Save just
        // closes because version() equals the loaded card.
        const auto it = std::find_if(m_draft->addresses.cbegin(), m_draft->addresses.cend(),
                                     [&](const ContactDraft::Address& a) { return a.id == address->id; });
        if (it != m_draft->addresses.cend()) {
            buildAddressForm(*it);
        } else {
            auto* layout = new QVBoxLayout(m_form);
            layout->setContentsMargins(0, 0, 0, 0);
            m_gone = new QLabel(QStringLiteral("This address is gone. It may have changed elsewhere."));
            m_gone->setWordWrap(true);
            m_gone->setForegroundRole(QPalette::PlaceholderText);
            layout->addWidget(m_gone);
        }
    } else if (std::holds_alternative<QuickEditMode::Names>(m_mode.mode)) {
        buildNamesForm();
    } else {
        buildBirthdayForm();
    }
    m_busy->hide();
    // Typing starts in the form's first text: the street of an address.
    if (m_street)
        m_street->setFocus();
    else if (!m_fields.isEmpty())
        m_fields.first()->setFocus();
}

// Label and value go into m_newField and leave the draft alone; version() appends the entry when
// it is time to save.
void QuickEditView::buildFieldForm(FieldKind kind)
{
    auto* row = new QHBoxLayout(m_form);
    row->setContentsMargins(0, 0, 0, 0);
    m_labelMenu = new LabelMenu(labelsFor(kind));
    m_labelMenu->setLabel(m_newField.label);
    connect(m_labelMenu, &LabelMenu::labelChanged, this, [this](const QString& label) { m_newField.label = label; });
    auto* value = new ValueLineEdit(m_newField.value);
    value->setPlaceholderText(sol::title(kind));
    connect(value, &ValueLineEdit::valueEdited, this, [this](const QString& text) { m_newField.value = text; });
    m_value = value;
    m_fields.append(m_value);
    row->addWidget(m_labelMenu, 0, Qt::AlignVCenter);
    row->addWidget(m_value, 1);
}

// Serves a new address and an existing one alike. The handlers reach the address only through
// editedAddress() and setEditedAddress(), which choose between m_newAddress and the entry in the
// draft.
void QuickEditView::buildAddressForm(const ContactDraft::Address& address)
{
    auto* stack = new QVBoxLayout(m_form);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(quickFormSpacing);
    m_labelMenu = new LabelMenu(ContactDraft::addressLabels());
    m_labelMenu->setLabel(address.label);
    connect(m_labelMenu, &LabelMenu::labelChanged, this, [this](const QString& label) {
        // The address is fetched afresh for each change, not captured when the form is built, so a
        // change to the label does not undo one made to the street or the city.
        if (std::optional<ContactDraft::Address> a = editedAddress()) {
            a->label = label;
            setEditedAddress(*a);
        }
    });
    stack->addWidget(m_labelMenu, 0, Qt::AlignLeft);

    m_street = new PlainTextEdit;
    m_street->setPlaceholderText(QStringLiteral("Street (or paste a whole address)"));
    m_street->setTabChangesFocus(true);
    const int line = m_street->fontMetrics().lineSpacing();
    m_street->setFixedHeight(line * editormetrics::streetLines + editormetrics::streetFrame);
    stack->addWidget(m_street);

    auto* row = new QHBoxLayout;
    row->setSpacing(quickFormSpacing);
    m_city = lineEdit(QStringLiteral("City"), QString());
    m_state = lineEdit(QStringLiteral("State"), QString());
    m_state->setFixedWidth(stateFieldWidth);
    m_zip = lineEdit(QStringLiteral("Zip"), QString());
    m_zip->setFixedWidth(zipFieldWidth);
    row->addWidget(m_city, 1);
    row->addWidget(m_state);
    row->addWidget(m_zip);
    stack->addLayout(row);
    m_country = lineEdit(QStringLiteral("Country"), QString());
    stack->addWidget(m_country);
    m_fields = {m_city, m_state, m_zip, m_country};
    // Filled before the handlers below are connected, so showing the stored address does not count
    // as typing.
    showAddress(address);

    const struct
    {
        QLineEdit* edit;
        QString ContactDraft::Address::*part;
    } parts[] = {{m_city, &ContactDraft::Address::city},
                 {m_state, &ContactDraft::Address::state},
                 {m_zip, &ContactDraft::Address::postalCode},
                 {m_country, &ContactDraft::Address::country}};
    for (const auto& p : parts)
        connect(p.edit, &QLineEdit::textEdited, this, [this, part = p.part](const QString& text) {
            if (std::optional<ContactDraft::Address> a = editedAddress()) {
                (*a).*part = text;
                setEditedAddress(*a);
            }
        });
    connect(m_street, &QPlainTextEdit::textChanged, this, [this] {
        std::optional<ContactDraft::Address> a = editedAddress();
        const QString text = m_street->toPlainText();
        // Stops when the street is already stored, which leaves nothing to save and no paste to
        // look at.
        if (!a || a->street == text)
            return;
        a->street = text;
        setEditedAddress(*a);
        // The new street is stored first, so the binding's getter returns it. The binding's setter
        // stores the changed address and then shows it, which brings the city, state, zip and
        // country fields in line with it.
        AddressPaste::streetChanged(text, AddressBinding{this, [this] { return editedAddress(); },
                                                         [this](const ContactDraft::Address& changed) {
                                                             setEditedAddress(changed);
                                                             showAddress(changed);
                                                         }});
    });
}

// Writes only the texts that differ, because setting a text again would move the cursor of a field
// the user is typing in.
void QuickEditView::showAddress(const ContactDraft::Address& address)
{
    if (m_street->toPlainText() != address.street) {
        // textChanged also fires for changes made by code, so without the blocker the street would
        // run through the paste handling again.
        const QSignalBlocker quiet(m_street);
        m_street->setPlainText(address.street);
        m_street->moveCursor(QTextCursor::End);
    }
    for (const auto& [edit, text] : {std::pair{m_city, address.city}, std::pair{m_state, address.state},
                                     std::pair{m_zip, address.postalCode}, std::pair{m_country, address.country}})
        if (edit->text() != text)
            edit->setText(text);
}

// Returns a copy: a change reaches the form's data only when it is handed to setEditedAddress().
// The result is empty in modes without an address, before the draft is loaded, and when the
// address is not on the card.
std::optional<ContactDraft::Address> QuickEditView::editedAddress() const
{
    if (const auto* add = std::get_if<QuickEditMode::Add>(&m_mode.mode); add && add->kind == FieldKind::address)
        return m_newAddress;
    if (const auto* address = std::get_if<QuickEditMode::Address>(&m_mode.mode); address && m_draft)
        for (const ContactDraft::Address& a : m_draft->addresses)
            if (a.id == address->id)
                return a;
    return std::nullopt;
}

void QuickEditView::setEditedAddress(const ContactDraft::Address& address)
{
    if (std::holds_alternative<QuickEditMode::Add>(m_mode.mode)) {
        m_newAddress = address;
        return;
    }
    if (m_draft)
        for (ContactDraft::Address& a : m_draft->addresses)
            if (a.id == address.id)
                a = address;
}

void QuickEditView::buildNamesForm()
{
    auto* grid = new QGridLayout(m_form);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(quickFormSpacing);
    int row = 0;
    for (const NamePart& part : namePartList) {
        const QString title = QString::fromLatin1(part.title);
        if (title == QLatin1String("Company")) {
            auto* line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            grid->addWidget(line, row++, 0, 1, 2);
        }
        auto* label = new QLabel(title);
        label->setForegroundRole(QPalette::PlaceholderText);
        grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        QLineEdit* edit = lineEdit(title, (*m_draft).*part.member);
        // The member pointer is captured by value because the loop variable is gone by the time
        // the user types. The text goes straight into the draft.
        connect(edit, &QLineEdit::textEdited, this, [this, member = part.member](const QString& text) {
            if (m_draft)
                (*m_draft).*member = text;
        });
        m_fields.append(edit);
        grid->addWidget(edit, row++, 1);
    }
}

void QuickEditView::buildBirthdayForm()
{
    auto* stack = new QVBoxLayout(m_form);
    stack->setContentsMargins(0, 0, 0, 0);
    m_hasBirthday = new QCheckBox(QStringLiteral("Has a birthday"));
    m_hasBirthday->setChecked(m_draft->birthday.has_value());
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Date"));
    m_date = new QDateEdit;
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("d MMMM yyyy"));
    row->addWidget(label);
    row->addWidget(m_date, 1);
    auto* dateRow = new QWidget;
    dateRow->setLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_hasBirthday);
    stack->addWidget(dateRow);
    const auto sync = [this, dateRow] {
        dateRow->setVisible(m_draft && m_draft->birthday);
        if (m_draft && m_draft->birthday) {
            const QSignalBlocker quiet(m_date);
            m_date->setDate(shownDate(*m_draft->birthday));
        }
        adjustSize();
    };
    connect(m_hasBirthday, &QCheckBox::toggled, this, [this, sync](bool on) {
        if (!m_draft)
            return;
        // Ticking the box needs some date for the row to show, so it starts at 1 January 1980.
        // Unticking clears the birthday, which also hides the row.
        if (on && !m_draft->birthday)
            m_draft->birthday = DateComponents{1980, 1, 1};
        else if (!on)
            m_draft->birthday.reset();
        sync();
    });
    connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (m_draft && m_draft->birthday)
            m_draft->birthday = DateComponents{date.year(), date.month(), date.day()};
    });
    sync();
}

// Builds the card to save from the loaded copy plus only the part this mode edits, so nothing else
// can differ from the base. It needs a loaded card: both m_loaded and m_draft are read without a
// check.
ContactDraft QuickEditView::version() const
{
    ContactDraft d = *m_loaded;
    if (const auto* add = std::get_if<QuickEditMode::Add>(&m_mode.mode)) {
        if (add->kind == FieldKind::address)
            d.addresses.append(m_newAddress);
        else if (QList<ContactDraft::Field>* list = fieldsOf(d, add->kind))
            list->append(m_newField);
        return d;
    }
    if (std::holds_alternative<QuickEditMode::Address>(m_mode.mode)) {
        if (const std::optional<ContactDraft::Address> edited = editedAddress())
            for (ContactDraft::Address& a : d.addresses)
                if (a.id == edited->id)
                    a = *edited;
        return d;
    }
    if (std::holds_alternative<QuickEditMode::Names>(m_mode.mode)) {
        for (const NamePart& part : namePartList)
            d.*part.member = (*m_draft).*part.member;
        return d;
    }
    d.birthday = m_draft->birthday;
    return d;
}

// Tells whether closing now would lose something. In the other modes the comparison is by content,
// so a text typed and then put back does not count; for a new field a changed label alone does not
// count either.
bool QuickEditView::edited() const
{
    if (!m_draft)
        return false;
    // Blanks are not a new entry, as Save has it.
    if (const auto* add = std::get_if<QuickEditMode::Add>(&m_mode.mode))
        return add->kind == FieldKind::address ? !m_newAddress.isEmpty() : !m_newField.value.trimmed().isEmpty();
    return version() != *m_loaded;
}

// The text passed in completes the sentence after "before". The message adds a line under a failed
// save's error, so the popover has to be resized.
void QuickEditView::tellGoingHeld(const QString& going)
{
    m_goingHeld = QStringLiteral("Choose Save or Cancel before %1.").arg(going);
    refresh();
    adjustSize();
}

void QuickEditView::save()
{
    // Refuses a second save while one is under way, and a save before there is a draft.
    if (!m_draft || m_saving)
        return;
    if (const auto* add = std::get_if<QuickEditMode::Add>(&m_mode.mode)) {
        const bool empty = add->kind == FieldKind::address ? m_newAddress.isEmpty()
                                                           : m_newField.value.trimmed().isEmpty();
        // Blanks are not a new entry: nothing to write.
        if (empty) {
            close();
            return;
        }
    } else if (!edited()) {
        // Nothing the user changed: the card stays as it is now, whatever
        // another program wrote since the popover read it.
        close();
        return;
    }
    // Set before write() starts, so the button is already disabled and reads as saving while the
    // write waits.
    m_saving = true;
    refresh();
    write();
}

QCoro::Task<void> QuickEditView::write()
{
    QPointer<QuickEditView> self(this);
    // Taken before the wait, because m_list cannot be reached through the popover once that has
    // been deleted.
    PeopleList* list = &m_list;
    // A write can end after the list itself went (the app closing).
    QPointer<PeopleList> listAlive(list);
    // The copy the popover showed is the base: only what the user changed
    // from it goes onto the card as it is when the write reads it.
    ContactDraft base = *m_loaded;
    ContactDraft edited = version();
    std::optional<QString> error;
    try {
        // The closure owns both cards, and saveChange() takes them by value into its own coroutine
        // frame. The save therefore depends neither on this popover nor on the closure staying
        // alive.
        auto run = m_writes.run(m_personID, *list, [edited = std::move(edited), base = std::move(base)](PeopleList& l) {
            return saveChange(l, edited, base);
        });
        co_await std::move(run);
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    // A closed popover can still exist until the event loop deletes it, so a null check alone
    // would put the error on a window that is no longer shown.
    if (!self || self->m_closed) {
        // Nobody sees the popover's error line any more.
        if (error && listAlive)
            listAlive->setActionError(*error);
        co_return;
    }
    // Cleared on failure too, so that refresh() enables Save again and the user can retry with the
    // typed values still in the form.
    m_saving = false;
    if (!error) {
        close();
        co_return;
    }
    m_error = error;
    refresh();
}

void QuickEditView::closeEvent(QCloseEvent* event)
{
    // Covers each way of closing, including a click outside the popup, so write() knows where to
    // report a failure.
    m_closed = true;
    QWidget::closeEvent(event);
}

void QuickEditView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // A default button answers Return by itself only in a QDialog, and this is a plain widget.
    // Asking whether the button is enabled applies the same conditions as a click: a draft is
    // loaded and no save is running.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_save->isEnabled()) {
        save();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace sol
