#pragma once
// What the circles of closeness are: the drawing, the six circles with their
// badges, how the limits work and why, what a suggestion is, how the archive
// differs and where a circle is kept. Fixed text, no data. Shown as the
// "Circles" window and as the circle picker's sheet; "Done" closes whichever
// holds it.
#include <QWidget>

namespace sol {

class CirclesDiagram;

class CirclesHelp : public QWidget
{
    Q_OBJECT

public:
    // The window's identifier; there is only ever one such window.
    static inline const QString windowIdentifier = QStringLiteral("circles-help");
    static constexpr int minimumWidth = 640;
    static constexpr int minimumHeight = 720;
    static constexpr int columnWidth = 720;

    explicit CirclesHelp(QWidget* parent = nullptr);

    CirclesDiagram* diagram() const { return m_diagram; }
    QWidget* column() const { return m_column; }

signals:
    void done();

private:
    CirclesDiagram* m_diagram;
    QWidget* m_column;
};

} // namespace sol
