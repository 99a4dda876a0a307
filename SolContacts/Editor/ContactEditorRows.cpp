#include "SolContacts/Editor/ContactEditorRows.h"

#include "SolContacts/Editor/AddLinkButton.h"

#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/LabelMenu.h"
#include "SolContacts/Page/AddressPaste.h"
#include "SolContactsKit/Model/PastJob.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace sol {

namespace {

QIcon minusIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE5, 0x39, 0x35));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(8, 14, 16, 4), 2, 2);
    return QIcon(pixmap);
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

// The label pop-up of one entry; `changed` gets the label the user chose.
LabelMenu* labelMenu(const QString& label, const QStringList& choices, std::function<void(QString)> changed)
{
    auto* menu = new LabelMenu(choices);
    menu->setLabel(label);
    QObject::connect(menu, &LabelMenu::labelChanged, menu, std::move(changed));
    return menu;
}

QLineEdit* lineEdit(const QString& title, const QString& text, std::function<void(const QString&)> edited)
{
    auto* field = new QLineEdit(text);
    field->setPlaceholderText(title);
    field->setAccessibleName(title);
    QObject::connect(field, &QLineEdit::textEdited, field, std::move(edited));
    return field;
}

} // namespace

// ---- Shared pieces ----------------------------------------------------------

QToolButton* editorRows::removeButton(std::function<void()> action)
{
    auto* button = new QToolButton;
    button->setIcon(minusIcon());
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setAccessibleName(QStringLiteral("Remove"));
    button->setToolTip(QStringLiteral("Remove"));
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QToolButton::clicked, button, std::move(action));
    return button;
}

QDate editorRows::shownBirthday(const DateComponents& birthday)
{
    const QDate date(birthday.year.value_or(2000), birthday.month.value_or(1), birthday.day.value_or(1));
    return date.isValid() ? date : QDate::currentDate();
}

DateComponents editorRows::pickedBirthday(const QDate& date, bool withYear)
{
    DateComponents out;
    if (withYear)
        out.year = date.year();
    out.month = date.month();
    out.day = date.day();
    return out;
}

// ---- Entry rows ---------------------------------------------------------------

FieldSection::FieldSection(std::shared_ptr<ContactEditor> editor, Member list, QStringList labels, QString rowTitle,
                           QString addTitle, QWidget* parent)
    : QWidget(parent), m_editor(std::move(editor)), m_list(list), m_labels(std::move(labels)),
      m_rowTitle(std::move(rowTitle))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_rows);
    m_add = new AddLinkButton(addTitle);
    layout->addWidget(m_add, 0, Qt::AlignLeft);
    connect(m_add, &QPushButton::clicked, this, [this] {
        ContactEditor::addField(entries(), m_labels);
        m_editor->draftEdited();
        rebuild();
    });
    rebuild();
}

QList<ContactDraft::Field>& FieldSection::entries() const
{
    return m_editor->draft().*m_list;
}

void FieldSection::rebuild()
{
    clearLayout(m_rows);
    const int column = labelColumnWidth();
    for (const ContactDraft::Field& entry : std::as_const(entries())) {
        const QString id = entry.id;
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(columnGap);
        // The menus stand in a column of one width, so the values line up.
        auto* menuColumn = new QWidget;
        menuColumn->setObjectName(QStringLiteral("labelColumn"));
        auto* menuLayout = new QHBoxLayout(menuColumn);
        menuLayout->setContentsMargins(0, 0, 0, 0);
        menuLayout->addWidget(labelMenu(entry.label, m_labels, [this, id](const QString& label) {
            for (ContactDraft::Field& f : entries())
                if (f.id == id)
                    f.label = label;
            m_editor->draftEdited();
        }));
        menuLayout->addStretch(1);
        menuColumn->setFixedWidth(column);
        h->addWidget(menuColumn);
        h->addWidget(lineEdit(m_rowTitle, entry.value, [this, id](const QString& text) {
            for (ContactDraft::Field& f : entries())
                if (f.id == id)
                    f.value = text;
            m_editor->draftEdited();
        }), 1);
        h->addWidget(editorRows::removeButton([this, id] {
            ContactEditor::removeField(entries(), id);
            m_editor->draftEdited();
            // Later: the button that called this is among the rows removed.
            QMetaObject::invokeMethod(this, &FieldSection::rebuild, Qt::QueuedConnection);
        }));
        row->setProperty("entryID", id);
        m_rows->addWidget(row);
    }
}

int FieldSection::labelColumnWidth() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& label : std::as_const(m_labels))
        widest = std::max(widest, metrics.horizontalAdvance(ContactDraft::labelName(label)));
    for (const ContactDraft::Field& f : std::as_const(entries()))
        widest = std::max(widest, metrics.horizontalAdvance(ContactDraft::labelName(f.label)));
    // Room for the menu's own arrow and margins.
    return std::max(std::min(widest + 32, 200), m_labelFloor);
}

void FieldSection::setLabelColumnFloor(int width)
{
    m_labelFloor = width;
    const int column = labelColumnWidth();
    for (QWidget* menuColumn : findChildren<QWidget*>(QStringLiteral("labelColumn")))
        menuColumn->setFixedWidth(column);
}

QList<QLineEdit*> FieldSection::valueFields() const
{
    QList<QLineEdit*> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget* row = m_rows->itemAt(i)->widget())
            out << row->findChild<QLineEdit*>();
    return out;
}

QList<QToolButton*> FieldSection::removeButtons() const
{
    QList<QToolButton*> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget* row = m_rows->itemAt(i)->widget())
            for (QToolButton* b : row->findChildren<QToolButton*>())
                if (b->accessibleName() == QStringLiteral("Remove"))
                    out << b;
    return out;
}

// ---- Address blocks -------------------------------------------------------------

namespace {

ContactDraft::Address* addressOf(ContactEditor& editor, const QString& id)
{
    for (ContactDraft::Address& a : editor.draft().addresses)
        if (a.id == id)
            return &a;
    return nullptr;
}

} // namespace

AddressSection::AddressSection(std::shared_ptr<ContactEditor> editor, QWidget* parent)
    : QWidget(parent), m_editor(std::move(editor))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(14);
    layout->addLayout(m_rows);
    m_add = new AddLinkButton(QStringLiteral("Add Address"));
    layout->addWidget(m_add, 0, Qt::AlignLeft);
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_editor->draft().addresses.append(ContactEditor::newAddress());
        m_editor->draftEdited();
        rebuild();
    });
    rebuild();
}

void AddressSection::rebuild()
{
    clearLayout(m_rows);
    m_blocks.clear();
    for (const ContactDraft::Address& address : std::as_const(m_editor->draft().addresses)) {
        const QString id = address.id;
        Block block;
        block.id = id;
        auto* box = new QWidget;
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);

        auto* top = new QHBoxLayout;
        top->addWidget(labelMenu(address.label, ContactDraft::addressLabels(), [this, id](const QString& label) {
            if (ContactDraft::Address* a = addressOf(*m_editor, id))
                a->label = label;
            m_editor->draftEdited();
        }));
        top->addStretch(1);
        top->addWidget(editorRows::removeButton([this, id] {
            m_editor->draft().addresses.removeIf([&](const ContactDraft::Address& a) { return a.id == id; });
            m_editor->draftEdited();
            QMetaObject::invokeMethod(this, &AddressSection::rebuild, Qt::QueuedConnection);
        }));
        v->addLayout(top);

        block.street = new QPlainTextEdit(address.street);
        block.street->setPlaceholderText(QStringLiteral("Street (or paste a whole address)"));
        block.street->setAccessibleName(QStringLiteral("Street"));
        block.street->setTabChangesFocus(true);
        block.street->setFixedHeight(block.street->fontMetrics().lineSpacing() * 3 + 12);
        // textChanged is not raised for the text the block starts with, so a
        // stored street is never handed to the paste helper on first show.
        connect(block.street, &QPlainTextEdit::textChanged, this, [this, id, street = block.street] {
            streetEdited(id, street->toPlainText());
        });
        v->addWidget(block.street);

        auto* line = new QHBoxLayout;
        const auto part = [this, id](QString ContactDraft::Address::*member) {
            return [this, id, member](const QString& text) {
                if (ContactDraft::Address* a = addressOf(*m_editor, id))
                    a->*member = text;
                m_editor->draftEdited();
            };
        };
        block.city = lineEdit(QStringLiteral("City"), address.city, part(&ContactDraft::Address::city));
        block.state = lineEdit(QStringLiteral("State"), address.state, part(&ContactDraft::Address::state));
        block.postalCode =
            lineEdit(QStringLiteral("Zip"), address.postalCode, part(&ContactDraft::Address::postalCode));
        line->addWidget(block.city, 2);
        line->addWidget(block.state, 1);
        line->addWidget(block.postalCode, 1);
        v->addLayout(line);
        block.country = lineEdit(QStringLiteral("Country"), address.country, part(&ContactDraft::Address::country));
        v->addWidget(block.country);

        m_rows->addWidget(box);
        m_blocks << block;
    }
}

void AddressSection::streetEdited(const QString& id, const QString& text)
{
    ContactDraft::Address* a = addressOf(*m_editor, id);
    if (!a)
        return;
    a->street = text;
    m_editor->draftEdited();
    // The helper reads and writes the address through the editor by id: a
    // ZIP found later lands in the address even when this block was redrawn,
    // and in nothing when the address or the editor is gone.
    std::weak_ptr<ContactEditor> weak = m_editor;
    QPointer<AddressSection> self(this);
    AddressBinding binding;
    binding.owner = m_editor.get();
    binding.read = [weak, id]() -> std::optional<ContactDraft::Address> {
        const std::shared_ptr<ContactEditor> editor = weak.lock();
        ContactDraft::Address* found = editor ? addressOf(*editor, id) : nullptr;
        return found ? std::optional<ContactDraft::Address>(*found) : std::nullopt;
    };
    binding.write = [weak, id, self](const ContactDraft::Address& changed) {
        const std::shared_ptr<ContactEditor> editor = weak.lock();
        ContactDraft::Address* found = editor ? addressOf(*editor, id) : nullptr;
        if (!found)
            return;
        *found = changed;
        editor->draftEdited();
        if (self)
            self->refreshBlock(id);
    };
    AddressPaste::streetChanged(text, binding);
}

void AddressSection::refreshBlock(const QString& id)
{
    const ContactDraft::Address* a = addressOf(*m_editor, id);
    if (!a)
        return;
    for (const Block& b : std::as_const(m_blocks)) {
        if (b.id != id)
            continue;
        if (b.street->toPlainText() != a->street) {
            const QSignalBlocker blocker(b.street);
            b.street->setPlainText(a->street);
        }
        b.city->setText(a->city);
        b.state->setText(a->state);
        b.postalCode->setText(a->postalCode);
        b.country->setText(a->country);
    }
}

// ---- Former jobs ------------------------------------------------------------------

JobsSection::JobsSection(std::shared_ptr<ContactEditor> editor, QWidget* parent)
    : QWidget(parent), m_editor(std::move(editor))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(12);
    layout->addLayout(m_rows);
    m_add = new AddLinkButton(QStringLiteral("Add Previous Job"));
    // Former jobs are kept in the cloud folder: without it there is nowhere to put one.
    m_add->setEnabled(m_editor->store() != nullptr);
    layout->addWidget(m_add, 0, Qt::AlignLeft);
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_editor->jobs().append(PastJob(QString(), QString(), QString()));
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
        years->setMaximumWidth(110);
        line->addWidget(years);
        fields->addLayout(line);
        h->addLayout(fields, 1);
        h->addWidget(editorRows::removeButton([this, id] {
            m_editor->jobs().removeIf([&](const PastJob& j) { return j.id == id; });
            QMetaObject::invokeMethod(this, &JobsSection::rebuild, Qt::QueuedConnection);
        }));
        m_rows->addWidget(row);
    }
}

// ---- Birthday -------------------------------------------------------------------------

BirthdaySection::BirthdaySection(std::shared_ptr<ContactEditor> editor, QWidget* parent)
    : QWidget(parent), m_editor(std::move(editor))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toggle = new QCheckBox(QStringLiteral("Birthday"));
    layout->addWidget(m_toggle);
    m_dateRow = new QWidget;
    auto* h = new QHBoxLayout(m_dateRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("Date")));
    m_date = new QDateEdit;
    m_date->setCalendarPopup(true);
    m_date->setAccessibleName(QStringLiteral("Date"));
    h->addWidget(m_date);
    m_year = new QCheckBox(QStringLiteral("Year"));
    m_year->setToolTip(QStringLiteral("Whether the birthday includes the year of birth"));
    h->addWidget(m_year);
    h->addStretch(1);
    layout->addWidget(m_dateRow);

    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        std::optional<DateComponents>& birthday = m_editor->draft().birthday;
        if (on && !birthday)
            birthday = DateComponents{1980, 1, 1};
        else if (!on)
            birthday.reset();
        m_editor->draftEdited();
        rebuild();
    });
    connect(m_date, &QDateEdit::dateChanged, this, &BirthdaySection::datePicked);
    connect(m_year, &QCheckBox::toggled, this, [this] {
        datePicked();
        rebuild();
    });
    rebuild();
}

void BirthdaySection::rebuild()
{
    const std::optional<DateComponents>& birthday = m_editor->draft().birthday;
    const QSignalBlocker a(m_toggle);
    const QSignalBlocker b(m_date);
    const QSignalBlocker c(m_year);
    m_toggle->setChecked(birthday.has_value());
    m_dateRow->setVisible(birthday.has_value());
    if (!birthday)
        return;
    const bool withYear = birthday->year.has_value();
    m_year->setChecked(withYear);
    m_date->setDisplayFormat(withYear ? QStringLiteral("d MMMM yyyy") : QStringLiteral("d MMMM"));
    m_date->setDate(editorRows::shownBirthday(*birthday));
}

void BirthdaySection::datePicked()
{
    if (!m_editor->draft().birthday)
        return;
    m_editor->draft().birthday = editorRows::pickedBirthday(m_date->date(), m_year->isChecked());
    m_editor->draftEdited();
}

} // namespace sol
