#pragma once
// The circle control of the person page: seven notches on a scale from no
// circle to the closest, each with its badge text and how full the circle
// is; a full circle is refused with the reason; the stored suggestion can be
// taken with one press. Every change goes through the list; everything shown
// is read from the list on each refresh.
#include "SolContactsKit/Model/ContactCircle.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace sol {

class PeopleList;

class CirclePicker : public QWidget
{
    Q_OBJECT

public:
    CirclePicker(PeopleList& list, QString personID, std::optional<CircleSuggestion> suggestion,
                 QWidget* parent = nullptr);

    // A new person clears the message of the previous one.
    void setPerson(const QString& personID, std::optional<CircleSuggestion> suggestion);

    // Runs a write of the person through the list once the person's earlier
    // writes, from any window, have ended: the page gives its queue. Without
    // one a pick writes at once.
    using Write = std::function<QCoro::Task<void>(PeopleList& list)>;
    using WriteQueue = std::function<QCoro::Task<void>(QString personID, Write write)>;
    void setWriteQueue(WriteQueue queue) { m_queue = std::move(queue); }

    // The notches from left to right: no circle, then acquaintance .. closest.
    static const QList<std::optional<ContactCircle>>& order();
    static double notchDiameter(std::optional<ContactCircle> c);

    std::optional<ContactCircle> current() const;
    bool room(std::optional<ContactCircle> c) const;
    void pick(std::optional<ContactCircle> c);

    std::optional<QString> message() const;
    // "Suggests <title> · <percent>%", empty without a suggestion row.
    QString suggestionText() const;
    bool suggestionShown() const;
    QPushButton* useButton() const { return m_use; }
    QString notchToolTip(std::optional<ContactCircle> c) const;
    QString countText(std::optional<ContactCircle> c) const;
    // Where the notch of order()[index] is drawn, and takes a click.
    QRectF notchRect(int index) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void helpRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void layoutRows();
    // The id the list keys the person by, whichever card the id names.
    QString leadID() const;

    PeopleList& m_list;
    QString m_personID;
    std::optional<CircleSuggestion> m_suggestion;
    std::optional<QString> m_message;
    QLabel* m_title;
    QToolButton* m_help;
    QWidget* m_suggestionRow;
    QLabel* m_suggestionLabel;
    QLabel* m_reasons;
    QPushButton* m_use;
    QLabel* m_messageLabel;
    WriteQueue m_queue;
};

// "<percent>" of a confidence: × 100, halves away from zero, clamped to 0..100.
int suggestionPercent(double confidence);

} // namespace sol
