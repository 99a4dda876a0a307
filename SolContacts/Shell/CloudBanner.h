#pragma once
// The notice over the people list while the app has no cloud folder: photos,
// posters, history and the Trash live there, so the user should know why
// they are missing. A soft orange box with the crossed-out cloud and one
// wrapped line of small text.
#include <QWidget>

class QLabel;

namespace sol {

class CloudBanner : public QWidget
{
    Q_OBJECT

public:
    explicit CloudBanner(QWidget* parent = nullptr);

    static QString message();
    QLabel* label() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int outerInset = 10;
    QLabel* m_text;
};

} // namespace sol
