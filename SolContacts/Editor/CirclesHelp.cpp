/*
 * Builds the help window about circles once, in the constructor: a bar with Done above a scrolled
 * column that holds the diagram, a row per circle and sections of text. Small builders return
 * widgets without a parent, and the layouts they are added to give them one. The texts are
 * Paragraph labels, which set their minimum height after a resize; the layouts pass that height
 * up, and so the scrolled page becomes tall enough.
 */
#include "SolContacts/Editor/CirclesHelp.h"

#include "SolContacts/Editor/CirclesDiagram.h"
#include "SolContacts/Editor/EditorMetrics.h"
#include "SolContacts/Widgets/CircleStyle.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/HouseLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sol {

namespace {

// A paragraph as tall as its width needs, never cut short and with no gap
// under it: its minimum height follows its width.
class Paragraph : public QLabel
{
public:
    explicit Paragraph(const QString& text) : QLabel(text) {}
    // The label's own guesses are made for a narrower width than it gets.
    QSize minimumSizeHint() const override { return {editormetrics::paragraphHintWidth, 0}; }
    // The height is the minimum that resizeEvent last set, or a single line before a real width
    // has come.
    QSize sizeHint() const override
    {
        return {editormetrics::paragraphHintWidth, std::max(minimumHeight(), fontMetrics().height())};
    }

protected:
    // Width comes down from the layout and height goes back up: the wrapped height at the new
    // width is measured and set as the minimum, which makes the layout run again.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Widths a layout tries on the way are ignored; a real one is wide.
        if (width() < editormetrics::paragraphMinRealWidth)
            return;
        const int needed = heightForWidth(width());
        // Setting it only on a change ends that round trip, since a second pass at the same width
        // finds the same height. A wider label needs fewer lines, so the minimum can fall as well
        // as rise.
        if (needed > 0 && needed != minimumHeight())
            setMinimumHeight(needed);
    }
};

QLabel* bodyText(const QString& text)
{
    auto* label = new Paragraph(text);
    // Paragraph relies on word wrap: with it, heightForWidth gives more height for less width.
    label->setWordWrap(true);
    // Plain text shows an angle bracket or an ampersand as written.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

QWidget* section(const QString& heading, const QString& body)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(editormetrics::helpSectionSpacing);
    auto* title = new HouseLabel(heading, HouseFace::heading, editormetrics::helpHeadingFontSize);
    title->setAccessibleDescription(QStringLiteral("heading"));
    layout->addWidget(title);
    layout->addWidget(bodyText(body));
    return box;
}

QWidget* circleRow(ContactCircle circle)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(editormetrics::helpCircleRowSpacing);
    // Aligned to the top, the badge stays beside the name when the description wraps to several
    // lines.
    layout->addWidget(new CircleBadge(circle, editormetrics::helpBadgeSize), 0, Qt::AlignTop);
    // This layout has no widget yet, so the labels put in it get row as their parent only when
    // addLayout joins it to the row's layout.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(editormetrics::helpCircleTextSpacing);
    auto* name = new QLabel(title(circle));
    name->setFont(fonts::ofSize(editormetrics::helpCircleNameFontSize, QFont::DemiBold));
    auto* description = bodyText(blurb(circle));
    description->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(name);
    texts->addWidget(description);
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

CirclesHelp::CirclesHelp(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Circles"));
    setObjectName(windowIdentifier);
    setMinimumSize(minimumWidth, minimumHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(editormetrics::helpBarPaddingX, editormetrics::helpBarPaddingY,
                            editormetrics::helpBarPaddingX, editormetrics::helpBarPaddingY);
    auto* heading = new QLabel(QStringLiteral("Circles"));
    heading->setFont(fonts::ofSize(editormetrics::helpHeadingFontSize, QFont::Bold));
    bar->addWidget(heading);
    bar->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setDefault(true);
    // Escape presses the button, so both ways out go through clicked to done.
    done->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(done, &QPushButton::clicked, this, &CirclesHelp::done);
    bar->addWidget(done);
    // The bar is outside the scroll area, so Done stays in view while the text scrolls.
    outer->addLayout(bar);

    auto* scroll = new QScrollArea;
    // The page takes the viewport's width, so the paragraphs wrap to it instead of running on past
    // the edge, where no horizontal bar could reach them.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll, 1);

    // The column is at most 720 wide, margins included, centred in the window.
    auto* page = new QWidget;
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget;
    m_column->setMaximumWidth(columnWidth);
    // Side stretches take what the column cannot, so a wide window centres it.
    centring->addStretch(1);
    // With 100 parts of 102 the column gets nearly all of a narrow window. Once it reaches its
    // maximum the side stretches share the rest: at 1000 wide, 720 for the column and 140 on each
    // side.
    centring->addWidget(m_column, 100);
    centring->addStretch(1);
    scroll->setWidget(page);

    auto* stack = new QVBoxLayout(m_column);
    stack->setContentsMargins(editormetrics::helpColumnPadding, editormetrics::helpColumnPadding,
                              editormetrics::helpColumnPadding, editormetrics::helpColumnPadding);
    stack->setSpacing(editormetrics::helpColumnSpacing);

    m_diagram = new CirclesDiagram;
    stack->addWidget(m_diagram, 0, Qt::AlignHCenter);

    // The sizes in this text are typed in, like those in the diagram's default layers, so neither
    // follows when a circle's limit changes.
    stack->addWidget(section(
        QStringLiteral("What they are"),
        QStringLiteral("The anthropologist Robin Dunbar, studying how people keep in touch, found that people keep "
                       "relationships in layers. Each layer is about three times the one inside it: about 5 closest "
                       "people, 15 good friends, 50 friends, 150 meaningful relationships, 500 people you know, and "
                       "up to 1,500 faces you can put a name to.")));

    auto* circles = new QVBoxLayout;
    circles->setSpacing(editormetrics::helpCircleSpacing);
    // The rows follow the order of allContactCircles, and their words come from the same title and
    // blurb as the badge's tool tip.
    for (const ContactCircle circle : allContactCircles())
        circles->addWidget(circleRow(circle));
    stack->addLayout(circles);

    stack->addWidget(section(
        QStringLiteral("How it works here"),
        QStringLiteral("Put each contact in a circle from their page. A circle's size counts everyone inside it, so "
                       "your 15 includes your 5. When a circle is full, move someone out before adding someone new. "
                       "Acquaintances have no limit.")));
    stack->addWidget(section(
        QStringLiteral("Why the limits"),
        QStringLiteral("They make you choose. Time together is what keeps people close, and the layers reflect how "
                       "much time and attention you really have.")));
    stack->addWidget(section(
        QStringLiteral("Suggestions"),
        QStringLiteral("A small sparkle under a notch is the app's guess, from how often you're in touch and the "
                       "tone of your messages. It never moves anyone by itself. Tap Use to accept it.")));
    stack->addWidget(section(
        QStringLiteral("Archive is separate"),
        QStringLiteral("Archived contacts stay in your accounts, so calls and mail are still recognized. They're "
                       "just left out of your list.")));
    stack->addWidget(section(
        QStringLiteral("Where it's kept"),
        QStringLiteral("A contact's circle is stored in the contact itself and syncs with it to your other devices. "
                       "Other contacts apps don't show it.")));
    // Spare height in a tall window goes here, not between the sections.
    stack->addStretch(1);
}

} // namespace sol
