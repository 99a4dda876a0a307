#include "SolContacts/Widgets/ScrollWatch.h"

namespace sol {

void ScrollWatch::watch(QWidget* widget, QObject* filter)
{
    // The nearest scroll area scrolls the widget by moving it, or one of its
    // parents, in its viewport.
    QWidget* inside = widget;
    for (QWidget* w = widget->parentWidget(); w; inside = w, w = w->parentWidget()) {
        if (auto* found = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); found && found->viewport() == w) {
            if (area == found && viewport == w && moved == inside)
                return;
            area = found;
            viewport = w;
            moved = inside;
            w->installEventFilter(filter);
            inside->installEventFilter(filter);
            return;
        }
    }
}

} // namespace sol
