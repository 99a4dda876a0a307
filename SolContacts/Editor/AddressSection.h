#pragma once
// One block per postal address and "Add Address".
#include <QWidget>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace sol {

class ContactEditor;

class AddressSection : public QWidget
{
    Q_OBJECT

public:
    explicit AddressSection(std::shared_ptr<ContactEditor> editor, QWidget* parent = nullptr);

    void rebuild();
    QPushButton* addButton() const { return m_add; }

    // The fields of one block.
    struct Block
    {
        QString id;
        QPlainTextEdit* street = nullptr;
        QLineEdit* city = nullptr;
        QLineEdit* state = nullptr;
        QLineEdit* postalCode = nullptr;
        QLineEdit* country = nullptr;
    };
    const QList<Block>& blocks() const { return m_blocks; }

private:
    void streetEdited(const QString& id, const QString& text);
    // Shows the address as the draft holds it now, without raising edits.
    void refreshBlock(const QString& id);

    std::shared_ptr<ContactEditor> m_editor;
    QVBoxLayout* m_rows;
    QPushButton* m_add;
    QList<Block> m_blocks;
};

} // namespace sol
