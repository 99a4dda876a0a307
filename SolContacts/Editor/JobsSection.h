#pragma once
// The editor's former jobs and "Add Previous Job".
#include <QWidget>
#include <memory>

class QPushButton;
class QVBoxLayout;

namespace sol {

class ContactEditor;

class JobsSection : public QWidget
{
    Q_OBJECT

public:
    explicit JobsSection(std::shared_ptr<ContactEditor> editor, QWidget* parent = nullptr);

    void rebuild();
    QPushButton* addButton() const { return m_add; }

private:
    std::shared_ptr<ContactEditor> m_editor;
    QVBoxLayout* m_rows;
    QPushButton* m_add;
};

} // namespace sol
