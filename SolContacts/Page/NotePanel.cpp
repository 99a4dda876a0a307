#include "SolContacts/Page/NotePanel.h"

#include "SolContacts/Actions/ListAction.h"
#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/Panel.h"
#include "SolContacts/Widgets/PlainTextEdit.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace sol {

namespace {

// White space and line breaks at both ends.
QString trimmedNote(const QString& text)
{
    return text.trimmed();
}

// A note write waits behind the person's earlier writes; by the time its turn
// comes the list may be gone (the app closing), and then there is nothing
// left to write to. `base` is the note as the panel showed it, so that a note
// another program wrote meanwhile is not written over unseen.
QCoro::Task<void> setNoteWhileListLives(QPointer<PeopleList> list, QString text, QString id,
                                        std::optional<QString> base)
{
    if (!list)
        co_return;
    co_await list->edits().setNote(std::move(text), std::move(id), std::move(base));
}

} // namespace

NotePanel::NotePanel(PeopleList& list, PersonWrites writes, QWidget* parent)
    : QWidget(parent), m_list(list), m_writes(std::move(writes))
{
    m_content = new QWidget;
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(pagemetrics::noteSpacing);
    m_loading = new QLabel(QStringLiteral("Loading\u2026"));
    m_loading->setForegroundRole(QPalette::PlaceholderText);
    content->addWidget(m_loading);
    m_editor = new PlainTextEdit;
    m_editor->setPlaceholderText(QStringLiteral("Add a note"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setBackgroundVisible(false);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_editor->setGrowsWithText(true);
    m_editor->installEventFilter(this);
    content->addWidget(m_editor);
    // While the note is read, its place is as tall as an empty note's: the
    // page below does not move when the read ends, most often with a note of
    // a line or none. Its words sit where the note's text begins.
    const int margin = qRound(m_editor->document()->documentMargin());
    m_loading->setContentsMargins(margin, margin, 0, 0);
    m_loading->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_loading->setFixedHeight(editorHeight(1));
    m_failedLabel = new QLabel;
    m_failedLabel->setWordWrap(true);
    QFont caption = m_failedLabel->font();
    caption.setPointSizeF(caption.pointSizeF() * pagemetrics::captionScale);
    m_failedLabel->setFont(caption);
    QPalette red = m_failedLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x1E));
    m_failedLabel->setPalette(red);
    content->addWidget(m_failedLabel);

    m_accessory = new QWidget;
    auto* accessory = new QHBoxLayout(m_accessory);
    accessory->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar;
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(pagemetrics::noteBusyWidth, pagemetrics::busyBarHeight);
    m_revert = new QPushButton(QStringLiteral("Revert"));
    m_save = new QPushButton(QStringLiteral("Save"));
    for (QPushButton* b : {m_revert, m_save})
        b->setFlat(true);
    accessory->addWidget(m_progress);
    accessory->addWidget(m_revert);
    accessory->addWidget(m_save);
    connect(m_revert, &QPushButton::clicked, this, &NotePanel::revert);
    connect(m_save, &QPushButton::clicked, this, &NotePanel::save);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Panel(QStringLiteral("Note"), m_accessory, m_content));

    // A long note is laid out piece by piece; the field grows with each.
    connect(m_editor, &PlainTextEdit::linesLaidOut, this, &NotePanel::fitEditor);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        fitEditor();
        refresh();
    });
    refresh();
}

NotePanel::~NotePanel()
{
    // Going away with unsaved text saves it; the write does not need the panel.
    if (holdsUnsentTyping()) {
        QPointer<PeopleList> list(&m_list);
        const QString text = trimmedNote(m_editor->text());
        const QString id = m_personID;
        const std::optional<QString> base = m_queued ? m_queued : m_base;
        startListAction(m_list, [writes = m_writes, list, text, id, base] {
            return writes.run(id, [list, text, id, base] { return setNoteWhileListLives(list, text, id, base); });
        });
    }
}

QString NotePanel::text() const
{
    return m_editor->text();
}

bool NotePanel::isDirty() const
{
    return m_saved && m_editor->text() != *m_saved;
}

bool NotePanel::holdsUnsentTyping() const
{
    return isDirty() && !(m_saving > 0 && m_queued == trimmedNote(m_editor->text()));
}

QStringList NotePanel::heldPeople() const
{
    QStringList people;
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
        if (m_list.person(it.key()))
            people << it.key();
    return people;
}

void NotePanel::setPerson(const QString& personID, int version)
{
    if (personID == m_personID && version == m_version)
        return;
    if (personID != m_personID) {
        // The unsaved text belongs to the person it was typed for. The panel
        // leaves that person before the write starts, so however soon the
        // write ends, its outcome is the leaving person's.
        const quint64 leaving = m_personGeneration++;
        // A save of this very text already on its way (the editor lost the
        // focus to the click that chose the other person) is the leaving
        // person's: it is sent once, and a refusal is told once.
        if (holdsUnsentTyping())
            write(trimmedNote(m_editor->text()), m_personID, leaving);
        m_saving = 0;
        m_saved.reset();
        m_base.reset();
        m_queued.reset();
        m_failed.reset();
        m_goingHeld.reset();
        const QSignalBlocker quiet(m_editor);
        m_editor->setLongText({});
    }
    m_personID = personID;
    m_version = version;
    refresh();
    load(++m_loadGeneration);
}

QCoro::Task<void> NotePanel::load(quint64 generation)
{
    QPointer<NotePanel> self(this);
    std::optional<QString> note;
    std::optional<QString> error;
    try {
        auto read = m_list.edits().note(m_personID);
        note = co_await std::move(read);
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    if (!self || self->m_loadGeneration != generation)
        co_return;
    if (error) {
        m_failed = QStringLiteral("Couldn't read the note: ") + *error;
    } else {
        const QString read = note.value_or(QString());
        // Typing made during the read stays, and so does the note it was
        // typed over; Revert then shows the note just read.
        if (!isDirty()) {
            const QSignalBlocker quiet(m_editor);
            m_editor->setLongText(read);
        }
        m_saved = read;
        if (!isDirty())
            m_base = read;
        m_failed.reset();
        restoreHeld();
    }
    fitEditor();
    refresh();
}

void NotePanel::restoreHeld()
{
    const auto it = m_held.constFind(m_personID);
    // Typing made since is the user's latest word: the held text waits.
    if (it == m_held.cend() || !m_saved || isDirty())
        return;
    const Held held = *it;
    m_held.erase(it);
    {
        const QSignalBlocker quiet(m_editor);
        m_editor->setLongText(held.text);
    }
    // The note it was typed over stays the write's base, so that the note
    // another program wrote is met again, not taken for the one typed over.
    m_base = held.base;
    m_failed = held.why;
    fitEditor();
    refresh();
    emit typingChanged();
}

void NotePanel::tellGoingHeld(const QString& going)
{
    m_goingHeld = QStringLiteral("Choose Save or Revert before %1.").arg(going);
    refresh();
}

void NotePanel::save()
{
    startSave(false);
}

void NotePanel::saveBeforeClosing()
{
    startSave(true);
}

void NotePanel::startSave(bool alertOnFailure)
{
    if (!m_saved)
        return;
    const QString text = trimmedNote(m_editor->text());
    ++m_saving;
    refresh();
    write(text, m_personID, m_personGeneration, alertOnFailure);
}

QCoro::Task<void> NotePanel::write(QString text, QString personID, quint64 personGeneration, bool alertOnFailure)
{
    // The note this write replaces: the one the typing began from, or the
    // one this panel's earlier write still on its way leaves.
    const std::optional<QString> base = m_queued ? m_queued : m_base;
    m_queued = text;
    QPointer<NotePanel> self(this);
    // A write can end after the list itself went (the app closing).
    QPointer<PeopleList> listAlive(&m_list);
    std::optional<QString> error;
    try {
        // After the person's earlier writes, notes and field edits alike.
        auto run = m_writes.run(personID, [listAlive, text, personID, base] {
            return setNoteWhileListLives(listAlive, text, personID, base);
        });
        co_await std::move(run);
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    // Another person is shown now (or the panel is gone): the panel can't
    // show the failure, so the window's alert does, as for the save made
    // when the panel goes away.
    if (!self || self->m_personGeneration != personGeneration || alertOnFailure) {
        if (error && listAlive)
            listAlive->setActionError(QStringLiteral("Couldn't save the note: ") + *error);
        if (!self || self->m_personGeneration != personGeneration) {
            // What was typed is kept for the person it was typed for, and
            // shown again with the reason when they are.
            if (error && self) {
                self->m_held.insert(personID, Held{text, base, QStringLiteral("Couldn't save the note: ") + *error});
                if (self->m_personID == personID)
                    self->restoreHeld();
                emit self->typingChanged();
            }
            co_return;
        }
    }
    m_saving = std::max(0, m_saving - 1);
    // With no write of the panel left on its way, the next one starts from
    // the note shown (a failed write left the card as it was).
    if (m_saving == 0)
        m_queued.reset();
    if (error) {
        m_failed = QStringLiteral("Couldn't save the note: ") + *error;
    } else if (base && trimmedNote(*base) == text) {
        // Typed back to the note it began from: nothing was written, and
        // the note as last read (another program's, maybe) stands.
        m_base = m_saved;
        m_goingHeld.reset();
        if (trimmedNote(m_editor->text()) == text && m_saved) {
            const QSignalBlocker quiet(m_editor);
            m_editor->setLongText(*m_saved);
            fitEditor();
        }
        m_failed.reset();
    } else {
        m_saved = text;
        m_base = text;
        m_goingHeld.reset();
        // The person's latest word is on the card: typing held from before
        // is past.
        if (m_held.remove(personID) > 0)
            emit typingChanged();
        if (trimmedNote(m_editor->text()) == text && m_editor->text() != text) {
            const QSignalBlocker quiet(m_editor);
            m_editor->setLongText(text);
            fitEditor();
        }
        m_failed.reset();
    }
    refresh();
}

void NotePanel::revert()
{
    {
        const QSignalBlocker quiet(m_editor);
        m_editor->setLongText(m_saved.value_or(QString()));
    }
    m_base = m_saved;
    m_goingHeld.reset();
    if (m_held.remove(m_personID) > 0)
        emit typingChanged();
    m_editor->clearFocus();
    fitEditor();
    refresh();
}

void NotePanel::refresh()
{
    m_loading->setVisible(!m_saved && !m_failed);
    m_editor->setVisible(m_saved.has_value());
    QStringList lines;
    if (m_failed)
        lines << *m_failed;
    if (m_goingHeld)
        lines << *m_goingHeld;
    m_failedLabel->setVisible(!lines.isEmpty());
    cardtext::setPlain(m_failedLabel, lines.join(QLatin1Char('\n')));
    m_progress->setVisible(saving());
    const bool buttons = !saving() && isDirty();
    m_revert->setVisible(buttons);
    m_save->setVisible(buttons);
    updateGeometry();
    if (isDirty() != m_typing) {
        m_typing = isDirty();
        emit typingChanged();
    }
}

void NotePanel::fitEditor()
{
    // The editor grows with its text instead of scrolling.
    const int h = editorHeight(m_editor->textLines());
    if (m_editor->height() != h) {
        m_editor->setFixedHeight(h);
        updateGeometry();
    }
}

int NotePanel::editorHeight(int lines) const
{
    return std::max(pagemetrics::minNoteHeight, lines * m_editor->fontMetrics().lineSpacing() + pagemetrics::noteFrame);
}

bool NotePanel::eventFilter(QObject* watched, QEvent* event)
{
    // A person the list no longer holds has no card to save to: the typing
    // stays, and the window's alert has said why.
    if (watched == m_editor && event->type() == QEvent::FocusOut && isDirty() && m_list.person(m_personID))
        save();
    return QWidget::eventFilter(watched, event);
}

void NotePanel::hideEvent(QHideEvent* event)
{
    if (isDirty() && m_list.person(m_personID))
        save();
    QWidget::hideEvent(event);
}

} // namespace sol
