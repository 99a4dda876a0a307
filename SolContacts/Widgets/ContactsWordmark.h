#pragma once
// The app's logo and name at the top of the sidebar: the logo beside the two
// words "Solmira" and "Contacts" in the wordmark lettering, the second line
// tucked slightly under the first. Everything scales with the size.
#include <QWidget>

namespace sol {

class HouseLabel;

class ContactsWordmark : public QWidget
{
    Q_OBJECT

public:
    explicit ContactsWordmark(double size, QWidget* parent = nullptr);

    double logoSide() const { return 2.2 * m_size; }
    double logoRadius() const { return 0.5 * m_size; }
    // How far the second line reaches up into the first.
    double lineOverlap() const { return 0.27 * m_size; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    double m_size;
    HouseLabel* m_first;
    HouseLabel* m_second;
};

} // namespace sol
