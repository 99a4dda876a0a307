#pragma once
// A tick-box row that holds no state: it draws what its owner passes and,
// on a click anywhere in the row, asks the owner for the opposite state.
// Only the owner changes it. A disabled row ignores clicks and is dimmed.
#include <QWidget>
#include <functional>

namespace sol {

class CheckRow : public QWidget
{
    Q_OBJECT

public:
    CheckRow(bool isOn, bool disabled, std::function<void(bool)> action, QWidget* label, QWidget* parent = nullptr);

    bool isOn() const { return m_isOn; }
    bool isDisabled() const { return m_disabled; }
    QWidget* label() const { return m_label; }
    void setOn(bool on);
    void setDisabled(bool disabled);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void activate();

    bool m_isOn;
    bool m_disabled;
    std::function<void(bool)> m_action;
    QWidget* m_box;
    QWidget* m_label;
};

} // namespace sol
