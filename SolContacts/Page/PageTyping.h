#pragma once
// What a person page holds of the user's typing that is not on the card, in
// one place: whether the page has typing at all (the note's, a field row's
// editor), the rows whose value is held after its write was refused and
// why, and whether the person shown is gone. The rows read it to know that
// their editor stays whatever takes the keys (an alert, a click elsewhere);
// the pane reads it to keep the page while it holds typing and to say why.
//
// A held row keeps the value bound to the entries its page showed when the
// typing began: sent again, it is a change of that showing onto the card as
// it is then, never paired anew with what the page shows meanwhile. It is
// held until the value is written (Return, and its write lands) or dropped
// (Escape).
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace sol {

class FieldRow;

class PageTyping : public QObject
{
    Q_OBJECT

public:
    explicit PageTyping(QObject* parent = nullptr);

    // Where the page's typing is read (the note's and the rows' own state),
    // and whether the person shown is one the list still holds: both change
    // outside the page, so they are read when asked.
    using Reading = std::function<bool()>;
    void setSources(Reading typing, Reading personGone)
    {
        m_typingOf = std::move(typing);
        m_goneOf = std::move(personGone);
    }
    // Whether the page holds typing not on the card.
    bool typing() const { return m_typingOf && m_typingOf(); }
    // The person shown is one the list no longer holds (another program
    // deleted the card).
    bool personGone() const { return m_goneOf && m_goneOf(); }

    // The row's open editor holds a value that can't be written now, for
    // the reason given (the write's refusal, or the person gone).
    void hold(FieldRow* row, const QString& why);
    // The row's editor ended: its value was dropped, or sent as one not held.
    void release(const FieldRow* row);
    // The row's editor ended without sending anything: an entry it kept on
    // screen that the card no longer holds goes with it.
    void dropped() { emit editDropped(); }
    // The row's held value is sent again: the page still holds it until its
    // write has landed or been refused (written).
    void sending(const FieldRow* row);
    void written(const FieldRow* row);
    // Whether the row's editor holds a value (not one on its way).
    bool holds(const FieldRow* row) const;
    // Whether the page holds a value, in an editor or on its way.
    bool holdsAny() const { return !m_held.isEmpty(); }
    // Whether an editor holds one (not all are on their way).
    bool holdsInEditor() const;
    // Why the latest held value was refused; empty when none is held.
    QString why() const;

    // Typing that leaving would lose: typing for a person who is gone, or a
    // held value.
    bool keeps() const { return holdsAny() || (personGone() && typing()); }

    // Values sent from the rows and not yet on the card the page shows. The
    // row of such an entry shows the value sent, not the card as read before
    // the write: a reload of the page while the write is on its way (another
    // card changed, the pictures read) must not show the old value again
    // until the write lands. A refused value goes at once, and the page
    // shows what the disk holds; a written one goes once a card read begun
    // after its write is shown.
    void sent(const QString& entryID, const QString& text);
    void sentRefused(const QString& entryID, const QString& text);
    // The write landed; the list's cards were at `cardsVersion` then.
    void sentLanded(const QString& entryID, const QString& text, int cardsVersion);
    // A card read begun at `cardsVersion` is shown now.
    void cardShown(int cardsVersion);
    // Another person is shown: what is on its way for the last one is no
    // longer shown here.
    void forgetSent() { m_sent.clear(); }
    // The value last sent for the entry that is still on its way, if any.
    std::optional<QString> sentValue(const QString& entryID) const;

signals:
    // A value was held or let go. Typing begun or ended in the rows and the
    // note, and a person gone, are told by those.
    void changed();
    // An edit ended with nothing sent (dropped).
    void editDropped();

private:
    void forget(const FieldRow* row);

    Reading m_typingOf;
    Reading m_goneOf;
    struct Held
    {
        QString why;
        bool sending = false;
    };
    QHash<const FieldRow*, Held> m_held;
    // The rows in the order they were held: the latest refusal is the one told.
    QList<const FieldRow*> m_order;
    struct Sent
    {
        QString entryID;
        QString text;
        // The list's card version when the write landed; absent while it
        // is on its way.
        std::optional<int> landedAt;
    };
    // In the order sent.
    QList<Sent> m_sent;
};

} // namespace sol
