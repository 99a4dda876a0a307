#pragma once
// The nearest scroll area around a widget, as a lazily made list of rows
// needs it: the area, its viewport and the widget the area moves in that
// viewport. An event filter compares what it watches against these kept
// pointers and never asks the area: while the area is being destroyed its
// viewport and children still send events.
#include <QAbstractScrollArea>
#include <QPointer>

namespace sol {

struct ScrollWatch
{
    QPointer<QAbstractScrollArea> area;
    QPointer<QWidget> viewport;
    QPointer<QWidget> moved;

    // Finds the area around `widget`; when it differs from the one kept,
    // keeps it and installs `filter` on its viewport and on the moved widget.
    void watch(QWidget* widget, QObject* filter);
    // Whether `watched` is the viewport or the moved widget.
    bool watches(const QObject* watched) const { return watched && (watched == viewport || watched == moved); }
};

} // namespace sol
