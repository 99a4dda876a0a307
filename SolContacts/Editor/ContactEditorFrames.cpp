/*
 * Puts the contact editor's form into two frames, a window-modal dialog and an inline pane, and
 * shows the editor's questions and errors over them as message boxes. Each frame shares ownership
 * of its editor and keeps no draft itself: buttons and shortcuts call into the editor, and its
 * change signals lead back to refresh() and to the prompts. An answer given in a box returns to
 * the editor as a call or a cleared flag. The shortcut and message box handlers hold the editor
 * weakly, so a pending box or key does not prolong its life.
 */
#include "SolContacts/Editor/ContactEditorFrames.h"

#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorForm.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContactsKit/Tasks.h"
#include "SolContacts/Widgets/QuestionBox.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace sol {

namespace {

// Built on first use and shared by the detached load and Trash tasks below.
const SolLog& framesLog()
{
    static const SolLog log(QString::fromLatin1(SolLog::subsystem), QStringLiteral("editor"));
    return log;
}

// The inline editor's Save: the accent colour filled edge to edge with the
// highlighted-text colour on it, as a selection is drawn. The style's own
// button lightens whatever colour it is given into a pale gradient, on
// which white text cannot be read. Dimmed to the plain button look while
// there is nothing to save.
class AccentButton : public QPushButton
{
public:
    explicit AccentButton(const QString& text) : QPushButton(text)
    {
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        setFont(bold);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The base class's painting is not called, so the disabled, pressed and focused looks all
        // have to be drawn here.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& colours = palette();
        // The Active group is named outright, so the accent does not change when the window loses
        // activation.
        QColor fill = colours.color(QPalette::Active, QPalette::Highlight);
        QColor ink = colours.color(QPalette::Active, QPalette::HighlightedText);
        if (!isEnabled()) {
            fill = colours.color(QPalette::Disabled, QPalette::Button);
            ink = colours.color(QPalette::Disabled, QPalette::ButtonText);
        } else if (isDown()) {
            fill = fill.darker(120);
        }
        // The inset leaves room for the outline and centres its one-pixel pen on whole pixels: a
        // button 100 wide gets a body from 1.5 to 98.5, whose left edge covers 1 to 2.
        const QRectF body = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        // The enabled outline is derived from fill after the pressed darkening, so it follows the
        // pressed shade too.
        p.setPen(isEnabled() ? QPen(fill.darker(115), 1) : QPen(colours.color(QPalette::Mid), 1));
        p.setBrush(fill);
        p.drawRoundedRect(body, 4, 4);
        // The focus ring lies 2 pixels inside the body. The brush is cleared first, so just the
        // dotted line is added.
        if (hasFocus()) {
            p.setPen(QPen(colours.color(QPalette::HighlightedText), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(body.adjusted(2, 2, -2, -2), 3, 3);
        }
        // The pen still has the outline or focus colour at this point, so the ink must be set
        // before the text is drawn.
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

// Save and Cancel by their keys, for as long as the frame has focus inside it.
void addShortcuts(QWidget* frame, const std::shared_ptr<ContactEditor>& editor, bool cancelKey)
{
    // The connections last as long as the frame; a shared pointer in them would keep the editor
    // alive for that whole time.
    std::weak_ptr<ContactEditor> weak = editor;
    auto* save = new QShortcut(QKeySequence::Save, frame);
    save->setContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut stays enabled while the Save button is greyed out, so canSave() has to be asked
    // at the key press.
    QObject::connect(save, &QShortcut::activated, frame, [weak] {
        if (const auto e = weak.lock(); e && e->canSave())
            e->askOrSave();
    });
    // The sheet passes false, since QDialog already turns Escape into reject(), which cancels
    // there. The inline editor is a plain widget and needs a key of its own.
    if (cancelKey) {
        auto* cancel = new QShortcut(QKeySequence::Cancel, frame);
        cancel->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(cancel, &QShortcut::activated, frame, [weak] {
            if (const auto e = weak.lock())
                e->cancel();
        });
    }
}

} // namespace

// ---- Questions and alert -------------------------------------------------------

EditorPrompts::EditorPrompts(std::shared_ptr<ContactEditor> editor, QWidget* over)
    : QObject(over), m_editor(std::move(editor)), m_over(over)
{
    // The signals only say that something changed; each slot reads the current state from the
    // editor, so the same signal both raises and withdraws a prompt. As a child of `over`, this
    // object goes away with that widget, and its connections with it.
    connect(m_editor.get(), &ContactEditor::askAboutJobChanged, this, &EditorPrompts::showJobQuestion);
    connect(m_editor.get(), &ContactEditor::confirmDeleteChanged, this, &EditorPrompts::showTrashConfirmation);
    connect(m_editor.get(), &ContactEditor::errorMessageChanged, this, &EditorPrompts::showError);
}

void EditorPrompts::showJobQuestion()
{
    // The editor no longer asks, so a box still open is closed. m_job becomes null by itself once
    // WA_DeleteOnClose has deleted the box.
    if (!m_editor->askAboutJob()) {
        if (m_job)
            m_job->close();
        return;
    }
    // A repeated signal leaves the existing box alone instead of stacking a second one on it.
    if (m_job || !m_over)
        return;
    auto* box = new QMessageBox(m_over);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(cardtext::windowTitle(m_editor->jobQuestion()));
    box->setText(m_editor->jobQuestion());
    box->setInformativeText(
        QStringLiteral("It goes under Previously on the contact, and searching for it still finds them."));
    cardtext::makePlain(box);
    QPushButton* keep = box->addButton(QStringLiteral("Keep as Previous Job"), QMessageBox::AcceptRole);
    // Offered only when there are work entries to mark; otherwise mark stays null, which the
    // handler below has to allow for.
    QPushButton* mark = nullptr;
    if (!m_editor->workEntries().isEmpty())
        mark = box->addButton(QStringLiteral("Keep, and Mark Its Work Email and Phone ex-"), QMessageBox::AcceptRole);
    QPushButton* dont = box->addButton(QStringLiteral("Don't Keep"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    questions::prepare(*box, keep);
    // Escape counts as Cancel, which ends in setAskAboutJob(false): the question is withdrawn with
    // the old job neither kept nor refused.
    box->setEscapeButton(cancel);
    std::weak_ptr<ContactEditor> weak = m_editor;
    connect(box, &QMessageBox::finished, this, [weak, box, keep, mark, dont] {
        const std::shared_ptr<ContactEditor> editor = weak.lock();
        if (!editor)
            return;
        // This can be null when the box was closed from code rather than by a button. Without the
        // check on mark, a null choice would equal a null mark and keep the job with its entries
        // marked; as written it falls through to the last branch, like Cancel.
        QAbstractButton* chosen = box->clickedButton();
        if (chosen == keep)
            editor->keepPreviousJob(false);
        else if (mark && chosen == mark)
            editor->keepPreviousJob(true);
        else if (chosen == dont)
            editor->dontKeep();
        else
            editor->setAskAboutJob(false);
    });
    // Stored before open(), so that a signal arriving from then on finds this box.
    m_job = box;
    box->open();
}

// Follows the same pattern as showJobQuestion(): the editor's flag decides whether a box should be
// up, and m_trash keeps it to one.
void EditorPrompts::showTrashConfirmation()
{
    if (!m_editor->confirmDelete()) {
        if (m_trash)
            m_trash->close();
        return;
    }
    if (m_trash || !m_over)
        return;
    auto* box = new QMessageBox(m_over);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Move to Trash"));
    box->setText(QStringLiteral("Move this contact to the Trash?"));
    box->setInformativeText(
        QStringLiteral("It's removed from every account it syncs to. You can restore it from Trash until you empty it."));
    QPushButton* move = box->addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole);
    questions::prepare(*box, box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
    std::weak_ptr<ContactEditor> weak = m_editor;
    connect(box, &QMessageBox::finished, this, [weak, box, move] {
        const std::shared_ptr<ContactEditor> editor = weak.lock();
        if (!editor)
            return;
        // The choice is read before the flag is cleared, because a change of the flag leads back
        // to showTrashConfirmation(), which closes the box and can alter its clicked button. The
        // flag goes down for either answer; the move starts only after "Move to Trash".
        const bool confirmed = box->clickedButton() == move;
        editor->setConfirmDelete(false);
        if (confirmed)
            tasks::detach(editor->moveToTrash(), framesLog(), QStringLiteral("editor move to Trash"));
    });
    m_trash = box;
    box->open();
}

// Here the optional message plays the part of the flag: a value raises the alert, and nullopt
// closes it.
void EditorPrompts::showError()
{
    const std::optional<QString>& message = m_editor->errorMessage();
    if (!message) {
        if (m_error)
            m_error->close();
        return;
    }
    if (!m_over)
        return;
    // A further error while the alert is up replaces its text, so the newest message shows in a
    // single box.
    if (m_error) {
        m_error->setInformativeText(*message);
        return;
    }
    auto* box = new QMessageBox(m_over);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Couldn't Save"));
    box->setText(QStringLiteral("Couldn't Save"));
    box->setInformativeText(*message);
    cardtext::makePlain(box);
    questions::prepare(*box, box->addButton(QMessageBox::Ok));
    std::weak_ptr<ContactEditor> weak = m_editor;
    // However the alert is closed, the message is cleared, so the editor's state agrees with what
    // is on screen.
    connect(box, &QMessageBox::finished, this, [weak] {
        if (const std::shared_ptr<ContactEditor> editor = weak.lock())
            editor->setErrorMessage(std::nullopt);
    });
    m_error = box;
    box->open();
}

// ---- The form ------------------------------------------------------------------

QScrollArea* editorScrollArea(const std::shared_ptr<ContactEditor>& editor, ContactEditorForm** form)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    *form = new ContactEditorForm(editor);
    // The scroll area takes ownership of the form here; the pointer handed back through `form` is
    // for access and must not be deleted by the caller.
    scroll->setWidget(*form);
    // Started after the form exists, so there is a form to show what the load brings.
    tasks::detach(editor->loadOriginal(), framesLog(), QStringLiteral("editor load"));
    return scroll;
}

// ---- The sheet -----------------------------------------------------------------

ContactEditorSheet::ContactEditorSheet(std::shared_ptr<ContactEditor> editor, QWidget* parent)
    : QDialog(parent), m_editor(std::move(editor))
{
    setWindowModality(Qt::WindowModal);
    setMinimumSize(480, 600);
    resize(520, 720);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(editorScrollArea(m_editor, &m_form), 1);

    auto* bar = new QWidget;
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(16, 10, 16, 12);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    // Without this, Cancel would become the default button on getting focus, and Enter would
    // cancel instead of save.
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("Save"));
    m_save->setDefault(true);
    m_save->setToolTip(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addWidget(bar);

    connect(m_cancel, &QPushButton::clicked, this, [this] { m_editor->cancel(); });
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_editor->canSave())
            m_editor->askOrSave();
    });
    addShortcuts(this, m_editor, false);
    m_prompts = new EditorPrompts(m_editor, this);

    // The editor can outlive the sheet, as others may share it. The QPointer turns a late dismiss
    // into a no-op, and done() closes the sheet without passing through reject(), so cancel() is
    // not called again.
    QPointer<ContactEditorSheet> self(this);
    m_editor->dismiss = [self] {
        if (self)
            self->done(QDialog::Accepted);
    };
    connect(m_editor.get(), &ContactEditor::draftChanged, this, &ContactEditorSheet::refresh);
    connect(m_editor.get(), &ContactEditor::savingChanged, this, &ContactEditorSheet::refresh);
    // No signal announces the starting state, so the title and the Save button are set once by
    // hand.
    refresh();
}

void ContactEditorSheet::refresh()
{
    setWindowTitle(m_editor->title());
    m_save->setEnabled(m_editor->canSave());
}

void ContactEditorSheet::reject()
{
    // With the dismiss set in the constructor, a cancel that dismisses has hidden the sheet by the
    // next line, and the base call is skipped.
    m_editor->cancel();
    // An editor whose dismiss was replaced still closes its sheet.
    if (isVisible())
        QDialog::reject();
}

// ---- Inline ----------------------------------------------------------------------

InlineContactEditor::InlineContactEditor(std::shared_ptr<ContactEditor> editor, QWidget* parent)
    : QWidget(parent), m_editor(std::move(editor))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("inlineEditorBar"));
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    bar->setFrameShape(QFrame::NoFrame);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    m_heading = new QLabel;
    QFont f = m_heading->font();
    f.setBold(true);
    m_heading->setFont(f);
    m_heading->setTextFormat(Qt::PlainText);
    // The width hint is ignored, so a long name is cut off at the space left rather than widening
    // the pane.
    m_heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_heading, 1);
    m_progress = new QProgressBar;
    // An empty range makes the bar a busy indicator, with no percentage to report.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(48, 8);
    row->addWidget(m_progress);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setAutoDefault(false);
    m_save = new AccentButton(QStringLiteral("Save"));
    m_save->setAutoDefault(false);
    m_save->setToolTip(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText));
    row->addWidget(m_cancel);
    row->addWidget(m_save);
    layout->addWidget(bar);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);
    layout->addWidget(editorScrollArea(m_editor, &m_form), 1);

    connect(m_cancel, &QPushButton::clicked, this, [this] { m_editor->cancel(); });
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_editor->canSave())
            m_editor->askOrSave();
    });
    // Unlike the sheet, this frame sets no dismiss on the editor; taking the pane down is left to
    // whoever owns it.
    addShortcuts(this, m_editor, true);
    m_prompts = new EditorPrompts(m_editor, this);
    connect(m_editor.get(), &ContactEditor::draftChanged, this, &InlineContactEditor::refresh);
    connect(m_editor.get(), &ContactEditor::savingChanged, this, &InlineContactEditor::refresh);
    refresh();
}

void InlineContactEditor::refresh()
{
    // Runs on each draft change, so the heading follows the name while it is typed. The tool tip
    // carries the heading too, for when the bar is too narrow.
    const QString heading = QStringLiteral("Editing %1").arg(cardtext::shown(m_editor->name()));
    cardtext::setPlain(m_heading, heading);
    m_heading->setToolTip(cardtext::toolTip(heading));
    m_progress->setVisible(m_editor->saving());
    m_save->setEnabled(m_editor->canSave());
}

} // namespace sol
