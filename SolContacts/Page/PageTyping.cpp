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
    m_held.insert(row, Held{why, false});
    m_order.removeAll(row);
    m_order.append(row);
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

QString PageTyping::why() const
{
    return m_order.isEmpty() ? QString() : m_held.value(m_order.last()).why;
}

} // namespace sol
