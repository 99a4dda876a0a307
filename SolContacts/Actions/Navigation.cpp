/*
 * Stores the window's navigation values and signals only real changes, after storing them.
 * setSelection() announces the person before it may move the column, so a slot on columnChanged
 * already finds the new selection.
 */
#include "SolContacts/Actions/Navigation.h"

namespace sol {

Navigation::Navigation(QObject* parent) : QObject(parent) {}

void Navigation::setSelection(const std::optional<QString>& id)
{
    if (m_selection != id) {
        m_selection = id;
        emit selectionChanged();
    }
    if (m_selection && m_column != Column::detail)
        setColumn(Column::detail);
}

void Navigation::setColumn(Column column)
{
    if (m_column == column)
        return;
    m_column = column;
    emit columnChanged();
}

void Navigation::setPicked(const QStringList& ids)
{
    if (m_picked == ids)
        return;
    m_picked = ids;
    emit pickedChanged();
}

} // namespace sol
