#pragma once
// A centred notice that stands in for a list with nothing to show: a symbol,
// a title and a line that says why or what to do. Every text is shown as
// plain text (a search text or an error message may come from a card or a
// file). The symbol is drawn again when the appearance changes.
#include "SolContacts/Widgets/Icons.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace sol {

class Notice : public QWidget
{
    Q_OBJECT

public:
    explicit Notice(QWidget* parent = nullptr);

    void show(icons::Glyph glyph, const QString& title, const QString& description);
    // Nothing shown, and the notice hidden.
    void clear();

    std::optional<icons::Glyph> glyph() const { return m_glyph; }
    QString title() const;
    QString description() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void drawSymbol();

    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_description;
    std::optional<icons::Glyph> m_glyph;
};

} // namespace sol
