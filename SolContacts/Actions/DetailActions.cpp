/*
 * Keeps the toolbar's and pane's shared state and announces its changes. A setter given the value
 * it already holds stays silent, so two sides that answer each other's signals come to rest; the
 * two request functions have no such test and signal at each call. The member is stored before the
 * signal, so a slot that reads it back finds the new value.
 */
#include "SolContacts/Actions/DetailActions.h"

namespace sol {

DetailActions::DetailActions(QObject* parent) : QObject(parent) {}

void DetailActions::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

void DetailActions::setHasPoster(bool hasPoster)
{
    if (m_hasPoster == hasPoster)
        return;
    m_hasPoster = hasPoster;
    emit hasPosterChanged();
}

void DetailActions::setEditing(bool editing)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
    emit editingChanged();
}

void DetailActions::requestEdit()
{
    ++m_editRequests;
    emit editRequestsChanged();
}

void DetailActions::requestRemovePoster()
{
    ++m_removePosterRequests;
    emit removePosterRequestsChanged();
}

void DetailActions::setChoosingPosterFile(bool choosing)
{
    if (m_choosingPosterFile == choosing)
        return;
    m_choosingPosterFile = choosing;
    emit choosingPosterFileChanged();
}

void DetailActions::setPosterPick(const QStringList& files)
{
    if (m_posterPick == files)
        return;
    m_posterPick = files;
    emit posterPickChanged();
}

} // namespace sol
