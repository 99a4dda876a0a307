/*
 * Tracks two separate things: rows whose typed value is held, and values sent but not yet seen on
 * a card. A held row goes from hold to sending and leaves through written, release or its own
 * destruction, all of which end in forget. A sent value goes from sent to sentLanded and leaves at
 * cardShown, or leaves early through sentRefused.
 */
#include "SolContacts/Page/PageTyping.h"

#include "SolContacts/Page/FieldRow.h"

#include <algorithm>

namespace sol {

PageTyping::PageTyping(QObject* parent) : QObject(parent) {}

void PageTyping::hold(FieldRow* row, const QString& why)
{
    if (!row)
        return;
    const bool had = m_held.contains(row);
    // Holding a row again replaces its entry and clears the sending mark, so a call to written
    // that follows a refusal leaves it held.
    m_held.insert(row, Held{why, false});
    m_order.removeAll(row);
    m_order.append(row);
    // Connected on the first hold only; forget removes the connection, so a row never has two.
    if (!had)
        // A row that goes (its panel with it) holds nothing any more.
        connect(row, &QObject::destroyed, this, [this, row] { forget(row); });
    emit changed();
}

bool PageTyping::holds(const FieldRow* row) const
{
    const auto it = m_held.constFind(row);
    return it != m_held.cend() && !it->sending;
}

bool PageTyping::holdsInEditor() const
{
    return std::any_of(m_held.cbegin(), m_held.cend(), [](const Held& held) { return !held.sending; });
}

// A value on its way stays held here; only written lets that one go.
void PageTyping::release(const FieldRow* row)
{
    if (holds(row))
        forget(row);
}

void PageTyping::sending(const FieldRow* row)
{
    if (const auto it = m_held.find(row); it != m_held.end())
        it->sending = true;
}

void PageTyping::written(const FieldRow* row)
{
    const auto it = m_held.constFind(row);
    if (it != m_held.cend() && it->sending)
        forget(row);
}

void PageTyping::forget(const FieldRow* row)
{
    if (!m_held.remove(row))
        return;
    m_order.removeAll(row);
    disconnect(row, nullptr, this, nullptr);
    emit changed();
}

void PageTyping::sent(const QString& entryID, const QString& text)
{
    if (!entryID.isEmpty())
        m_sent.append(Sent{entryID, text, std::nullopt});
}

// Removes one matching entry still on its way, so the same text sent twice loses just one.
void PageTyping::sentRefused(const QString& entryID, const QString& text)
{
    const auto it = std::find_if(m_sent.begin(), m_sent.end(),
                                 [&](const Sent& s) { return !s.landedAt && s.entryID == entryID && s.text == text; });
    if (it != m_sent.end())
        m_sent.erase(it);
}

void PageTyping::sentLanded(const QString& entryID, const QString& text, int cardsVersion)
{
    const auto it = std::find_if(m_sent.begin(), m_sent.end(),
                                 [&](const Sent& s) { return !s.landedAt && s.entryID == entryID && s.text == text; });
    if (it != m_sent.end())
        it->landedAt = cardsVersion;
}

void PageTyping::cardShown(int cardsVersion)
{
    // A value landed at version 5 stays when a read begun at 4 is shown, and goes at 5.
    m_sent.removeIf([cardsVersion](const Sent& s) { return s.landedAt && *s.landedAt <= cardsVersion; });
}

std::optional<QString> PageTyping::sentValue(const QString& entryID) const
{
    // Searched from the newest, so "a" then "b" sent for one entry gives "b".
    for (auto it = m_sent.crbegin(); it != m_sent.crend(); ++it)
        if (it->entryID == entryID)
            return it->text;
    return std::nullopt;
}

QString PageTyping::why() const
{
    return m_order.isEmpty() ? QString() : m_held.value(m_order.last()).why;
}

} // namespace sol
