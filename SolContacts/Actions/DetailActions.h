#pragma once
// The channel between one window's detail toolbar and the person pane. The
// pane says what is possible (enabled, hasPoster) and whether its editor is
// open (editing: Edit then reads Done); the toolbar asks for work
// by raising counters that only grow, so each raise is one request even when
// nobody looked at the value in between.
#include <QObject>
#include <QStringList>

namespace sol {

class DetailActions : public QObject
{
    Q_OBJECT

public:
    explicit DetailActions(QObject* parent = nullptr);

    bool enabled() const { return m_enabled; }
    bool hasPoster() const { return m_hasPoster; }
    bool editing() const { return m_editing; }
    int editRequests() const { return m_editRequests; }
    int removePosterRequests() const { return m_removePosterRequests; }
    bool choosingPosterFile() const { return m_choosingPosterFile; }
    // The picture files chosen for a poster (at most one).
    const QStringList& posterPick() const { return m_posterPick; }

    void setEnabled(bool enabled);
    void setHasPoster(bool hasPoster);
    void setEditing(bool editing);
    void requestEdit();
    void requestRemovePoster();
    void setChoosingPosterFile(bool choosing);
    void setPosterPick(const QStringList& files);

signals:
    void enabledChanged();
    void hasPosterChanged();
    void editingChanged();
    void editRequestsChanged();
    void removePosterRequestsChanged();
    void choosingPosterFileChanged();
    void posterPickChanged();

private:
    bool m_enabled = false;
    bool m_hasPoster = false;
    bool m_editing = false;
    int m_editRequests = 0;
    int m_removePosterRequests = 0;
    bool m_choosingPosterFile = false;
    QStringList m_posterPick;
};

} // namespace sol
