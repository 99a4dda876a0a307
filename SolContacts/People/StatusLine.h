#pragma once
// One line of small text under the people table: how many contacts are
// shown, the progress of a running move or refresh (or, while the app waits
// to quit, what it waits for), and the timings of the last read
// ("120 contacts · full read in 840 ms · cache 35 ms").
//
// A line too wide for the pane keeps its progress figures ("471 of 1,645")
// whole: the count gives way first, then what follows the progress, then
// the leading words of its sentence, then its words after the figures; a
// sentence is cut at a word, with "…". The label's own text stays the whole
// line, for screen readers and a tooltip.
#include <QLabel>
#include <QList>

class QTimer;

namespace sol {

class PeopleList;

class StatusLine : public QLabel
{
    Q_OBJECT

public:
    explicit StatusLine(PeopleList& list, QWidget* parent = nullptr);

    static QString text(const PeopleList& list);
    // What the line shows at its present width.
    const QString& shownText() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The line in the pieces that give way in turn.
    struct Pieces
    {
        QString count;
        // The sentence of the work under way around its figures, which stay
        // whole: "Quitting when the move ends: " "22 of 1,645" "".
        QString lead;
        QString figures;
        QString tail;
        // What follows: timings, a sentence without figures, a notice of
        // what a write did beside what was asked.
        struct Part
        {
            QString text;
            // Whether it may be cut at a word; a timing is whole or gone.
            bool cut = false;
        };
        QList<Part> after;

        // The sentence, with its figures `done` and `total` kept whole.
        void setSentence(const QString& sentence, const QString& done, const QString& total);
        QString whole() const;
    };

    static Pieces pieces(const PeopleList& list);
    static QString fitted(const Pieces& pieces, const QFontMetrics& metrics, int width);
    static QString keepFrom(QString line, const QList<Pieces::Part>& parts, const QFontMetrics& metrics, int width);
    void refresh();
    void fit();

    PeopleList& m_list;
    QTimer* m_coalesce;
    Pieces m_pieces;
    QString m_shown;
};

} // namespace sol
