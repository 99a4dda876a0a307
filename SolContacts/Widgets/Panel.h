#pragma once
// The titled box in which the person page groups its content: an optional
// heading row (title at the start, an accessory at the end), then the
// content in a box with rounded corners. Over a poster picture the box takes
// a frosted fill instead of the faint grey one.
#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace sol {

class Panel : public QWidget
{
    Q_OBJECT

public:
    // Without a title and without an accessory there is no heading row at all.
    Panel(std::optional<QString> title, QWidget* accessory, QWidget* content, QWidget* parent = nullptr);

    bool hasHeadingRow() const { return m_headingRow != nullptr; }
    QWidget* headingRow() const { return m_headingRow; }
    QWidget* box() const { return m_box; }

    bool onPoster() const { return m_onPoster; }
    // Set by whoever places the panel over a poster.
    void setOnPoster(bool onPoster);
    // The fill of the box as it is painted now.
    QColor boxFill() const;

private:
    QWidget* m_headingRow = nullptr;
    QWidget* m_box = nullptr;
    bool m_onPoster = false;
};

} // namespace sol
