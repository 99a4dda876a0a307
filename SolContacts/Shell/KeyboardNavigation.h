#pragma once
// Left and right arrows move keyboard focus between a main window's areas,
// in their order on screen: sidebar, headings column, people list, contact
// page. Up and down typed in the search field move the people table's
// selection, and an arrow pressed while nothing in the window has focus puts
// focus on the people list. One application event filter does it all; each
// window registers its own areas, so the keys work in every window.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;

namespace sol {

class PeopleTable;

class KeyNav : public QObject
{
    Q_OBJECT

public:
    enum class Area { sidebar, headings, list, page };
    static QString name(Area area);

    struct Areas
    {
        QPointer<QWidget> sidebar;
        QPointer<QWidget> headings;
        QPointer<PeopleTable> table;
        QPointer<QWidget> page;
        QPointer<QLineEdit> search;
        // Whether the page shows somebody, so that it can take focus.
        std::function<bool()> pageReady;
    };

    static KeyNav& shared();
    // Installs the filter once; later calls do nothing.
    void install();
    void registerWindow(QWidget* window, const Areas& areas);

    // True when the key was used here and must go no further.
    bool handle(QKeyEvent* event, QWidget* window);
    void focus(Area area, QWidget* window);
    // The areas present in the window, in order: shown and wider than 20.
    QList<Area> areas(QWidget* window) const;
    std::optional<Area> area(const QWidget* widget) const;
    // One line for the keyboard check: the sidebar's and the headings
    // column's frames, every list view with its visible rectangle (the
    // people table marked), and the focused widget.
    QString describe(QWidget* window) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyNav() = default;
    const Areas* areasOf(const QWidget* window) const;
    QWidget* widgetOf(const Areas& areas, Area area) const;

    QHash<const QWidget*, Areas> m_windows;
    // The copy of a key being handed to the people table, while it is.
    QKeyEvent* m_handedOn = nullptr;
    bool m_installed = false;
};

} // namespace sol
