#pragma once
// Pictures of the people table's rows. A row asks when it is painted; a
// picture the list already holds is decoded, any other is read by the list,
// and both are decoded and scaled off the GUI thread. `arrived` tells the
// table which row to repaint. The reads asked for during a paint start once
// it is over, so a first paint does not wait for the pool to take them on
// (and start its threads). A change of the list's cards (a new photo)
// forgets every picture, so rows never keep an outdated one.
#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QTimer>

namespace sol {

class PeopleList;

class RowThumbnails : public QObject
{
    Q_OBJECT

public:
    // Pictures are kept at this many device pixels a side.
    static constexpr int side = 96;

    explicit RowThumbnails(PeopleList& list, QObject* parent = nullptr);

    // The picture of the person, or a null image when there is none or it
    // is not here yet (then it is on its way).
    QImage image(const QString& id);
    // Ids whose pictures are being read or decoded now.
    const QSet<QString>& loading() const { return m_loading; }

signals:
    void arrived(const QString& id);

private:
    void startAsked();
    void load(const QString& id, QByteArray bytes, bool haveBytes);
    void forget();

    PeopleList& m_list;
    QCache<QString, QImage> m_images;
    QSet<QString> m_none;
    QSet<QString> m_loading;
    // Asked for since the last start, in the order the rows asked.
    QList<QString> m_asked;
    QTimer m_start;
    quint64 m_generation = 0;
};

} // namespace sol
