#pragma once
// The rounded box behind a field panel's rows: a faint tint of the window's
// secondary text colour, or the poster darkened when the page is over one.
#include <QWidget>

namespace sol {

class PanelBox : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    void setOnPoster(bool onPoster);
    bool onPoster() const { return m_onPoster; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_onPoster = false;
};

} // namespace sol
