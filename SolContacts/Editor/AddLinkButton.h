#pragma once
// The editor's "Add Phone", "Add Email", "Add Linked Account"... links: a
// flat button drawn as link-coloured text that starts at the button's left
// edge plus one fixed margin, whatever its width or text, so a column of
// them lines up. With a menu, a click opens the menu.
#include <QPushButton>

namespace sol {

class AddLinkButton : public QPushButton
{
    Q_OBJECT

public:
    explicit AddLinkButton(const QString& text, QWidget* parent = nullptr);

    // Room left of the text: the same for every link.
    static constexpr int margin = 6;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace sol
