#pragma once
// The quick-edit popover of the person page: adds a phone, e-mail, web or
// postal address, edits an address, the name and work texts, or the
// birthday. It reads the card's draft when it opens and lets the user change
// a copy; Save writes the user's change from the draft as read onto the card
// as it is then (PeopleListEdits::save with that draft as the base), after
// the person's earlier writes, and closes. What another program wrote
// meanwhile stays; where it changed the same entry, its version is kept in
// the Trash first. At most one is open at a time.
// A save that fails shows its error in the popover, or, when the popover
// was closed meanwhile, becomes the list's action error.
// It is drawn as a framed balloon whose arrow points at the row or button
// that asked for it: under it, or above it when the screen has no room
// below, and always on the screen; it keeps that place as its form grows.
#include "SolContacts/Page/FieldEdit.h"
#include "SolContacts/Page/PersonWrites.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <optional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace sol {

class LabelMenu;
class PeopleList;

class QuickEditView : public QWidget
{
    Q_OBJECT

public:
    QuickEditView(QuickEditMode mode, QString personID, PeopleList& list, PersonWrites writes,
                  QWidget* parent = nullptr);

    // Closes the popover shown before, then shows a new one under the anchor.
    static QuickEditView* present(const QuickEditMode& mode, const QString& personID, PeopleList& list,
                                  const PersonWrites& writes, QWidget* anchor);
    // The popover shown last while it is open.
    static QuickEditView* current();

    static QString title(const QuickEditMode& mode);

    const QuickEditMode& mode() const { return m_mode; }
    const QString& personID() const { return m_personID; }
    const std::optional<ContactDraft>& draft() const { return m_draft; }
    bool saving() const { return m_saving; }
    const std::optional<QString>& errorMessage() const { return m_error; }
    bool loaded() const { return m_draft.has_value(); }

    // What the user edits; the widgets of each form.
    const ContactDraft::Field& newField() const { return m_newField; }
    const ContactDraft::Address& newAddress() const { return m_newAddress; }
    LabelMenu* labelMenu() const { return m_labelMenu; }
    QLineEdit* valueField() const { return m_value; }
    QPlainTextEdit* streetField() const { return m_street; }
    QLineEdit* field(const QString& placeholder) const;
    QCheckBox* birthdayToggle() const { return m_hasBirthday; }
    QDateEdit* dateField() const { return m_date; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* errorLabel() const { return m_errorLabel; }

    void save();

    // Whether Save would write something the user typed or chose. Such a
    // popover holds Quit until its Save or Cancel.
    bool edited() const;
    // Quit (or the close of the window) came while the popover held typing:
    // its message line says what lets it go ("quitting").
    void tellGoingHeld(const QString& going);

    // True while the popover sits above its anchor, its arrow on its lower edge.
    bool above() const { return m_above; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> write();
    void buildForm();
    void buildFieldForm(FieldKind kind);
    void buildAddressForm(const ContactDraft::Address& address);
    void buildNamesForm();
    void buildBirthdayForm();
    void showAddress(const ContactDraft::Address& address);
    std::optional<ContactDraft::Address> editedAddress() const;
    void setEditedAddress(const ContactDraft::Address& address);
    void refresh();
    // Moves the popover beside its anchor and points the arrow at it.
    void place();
    // The balloon: the rounded body with the arrow on the anchor's side.
    QPainterPath outline() const;
    // The user's version of the card: the draft as read with what the
    // popover's form changed or adds. Save writes the difference from the
    // draft as read onto the card as it is then.
    ContactDraft version() const;

    QuickEditMode m_mode;
    QString m_personID;
    PeopleList& m_list;
    PersonWrites m_writes;
    std::optional<ContactDraft> m_draft;
    // The draft as read when the popover opened, before the user's changes
    // to m_draft: what the popover showed, the base of Save.
    std::optional<ContactDraft> m_loaded;
    ContactDraft::Field m_newField;
    ContactDraft::Address m_newAddress;
    bool m_saving = false;
    // Closed (Cancel, Escape, a click outside, another popover): a save
    // still running reports its failure to the list instead.
    bool m_closed = false;
    std::optional<QString> m_error;
    // Why a going was held, shown under any error.
    std::optional<QString> m_goingHeld;
    QPointer<QWidget> m_anchor;
    bool m_above = false;
    // The arrow's tip, across the popover from its left edge.
    int m_arrowX = 0;

    QVBoxLayout* m_layout;
    QProgressBar* m_busy;
    QWidget* m_form = nullptr;
    QLabel* m_errorLabel;
    QLabel* m_gone = nullptr;
    QPushButton* m_cancel;
    QPushButton* m_save;
    LabelMenu* m_labelMenu = nullptr;
    QLineEdit* m_value = nullptr;
    QPlainTextEdit* m_street = nullptr;
    QLineEdit* m_city = nullptr;
    QLineEdit* m_state = nullptr;
    QLineEdit* m_zip = nullptr;
    QLineEdit* m_country = nullptr;
    QList<QLineEdit*> m_fields;
    QCheckBox* m_hasBirthday = nullptr;
    QDateEdit* m_date = nullptr;
};

} // namespace sol
