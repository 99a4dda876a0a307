#include "SolContacts/Merge/DuplicatesView.h"

#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Shell/Fonts.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace sol {

namespace {

// One reason as a capsule: gray for a shared name, green for anything stronger.
class ReasonCapsule : public QLabel
{
public:
    explicit ReasonCapsule(const QString& reason) : QLabel(reason), m_weak(reason == Duplicates::sameName)
    {
        setTextFormat(Qt::PlainText);
        setFont(fonts::ofSize(11));
        setContentsMargins(6, 2, 6, 2);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_weak ? QColor(Qt::gray) : QColor(40, 167, 69);
        fill.setAlphaF(0.2f);
        QPainterPath shape;
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(shape, fill);
        p.end();
        QLabel::paintEvent(event);
    }

private:
    bool m_weak;
};

QWidget* groupRow(PeopleList& list, const DuplicateGroup& group)
{
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(4);
    auto* heading = new QHBoxLayout;
    auto* name = new QLabel(group.people.isEmpty() ? QString() : group.people.first().displayName());
    name->setTextFormat(Qt::PlainText);
    name->setFont(fonts::ofSize(13, QFont::DemiBold));
    heading->addWidget(name);
    auto* count = new QLabel(QStringLiteral("\u00D7 %1").arg(group.people.size()));
    count->setForegroundRole(QPalette::PlaceholderText);
    heading->addWidget(count);
    heading->addStretch(1);
    for (const QString& reason : group.reasons)
        heading->addWidget(new ReasonCapsule(reason));
    layout->addLayout(heading);
    auto* members = new QLabel(DuplicatesView::membersLine(list, group));
    members->setTextFormat(Qt::PlainText);
    members->setWordWrap(true);
    members->setFont(fonts::ofSize(11));
    members->setForegroundRole(QPalette::PlaceholderText);
    members->setMaximumHeight(members->fontMetrics().lineSpacing() * 2 + 2);
    layout->addWidget(members);
    return row;
}

} // namespace

DuplicatesView::DuplicatesView(PeopleList& list, MergeModel::PhotoStore store, QWidget* parent)
    : QDialog(parent), m_list(list), m_store(std::move(store))
{
    setMinimumSize(620, 600);
    auto* outer = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_toggle = new QCheckBox(QStringLiteral("Phone or email matches only"));
    m_toggle->setToolTip(QStringLiteral("Hide groups that only share a name"));
    connect(m_toggle, &QCheckBox::toggled, this, &DuplicatesView::setStrongOnly);
    top->addStretch(1);
    top->addWidget(m_toggle);
    outer->addLayout(top);

    m_pages = new QStackedWidget;
    m_loadingPage = new QWidget;
    {
        auto* l = new QVBoxLayout(m_loadingPage);
        l->addStretch(1);
        auto* busy = new QProgressBar;
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedWidth(160);
        l->addWidget(busy, 0, Qt::AlignHCenter);
        auto* text = new QLabel(QStringLiteral("Looking for duplicates\u2026"));
        text->setAlignment(Qt::AlignCenter);
        l->addWidget(text);
        l->addStretch(1);
    }
    m_emptyPage = new QWidget;
    {
        auto* l = new QVBoxLayout(m_emptyPage);
        l->addStretch(1);
        auto* symbol = new QLabel;
        symbol->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(48, 48));
        symbol->setAlignment(Qt::AlignCenter);
        l->addWidget(symbol);
        auto* title = new QLabel(QStringLiteral("No Duplicates"));
        title->setFont(fonts::ofSize(17, QFont::Bold));
        title->setAlignment(Qt::AlignCenter);
        l->addWidget(title);
        auto* text = new QLabel(QStringLiteral("No two contacts share a name, phone or email."));
        text->setForegroundRole(QPalette::PlaceholderText);
        text->setAlignment(Qt::AlignCenter);
        l->addWidget(text);
        l->addStretch(1);
    }
    m_rows = new QListWidget;
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    m_rows->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_rows, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { openGroup(m_rows->row(item)); });
    m_pages->addWidget(m_loadingPage);
    m_pages->addWidget(m_emptyPage);
    m_pages->addWidget(m_rows);
    outer->addWidget(m_pages, 1);

    auto* buttons = new QDialogButtonBox;
    QPushButton* done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::RejectRole);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    outer->addWidget(buttons);
    refresh();
}

QList<DuplicateGroup> DuplicatesView::visibleGroups() const
{
    if (!m_strongOnly)
        return m_groups;
    QList<DuplicateGroup> strong;
    for (const DuplicateGroup& g : m_groups)
        if (g.hasStrongReason())
            strong << g;
    return strong;
}

QString DuplicatesView::title() const
{
    return QStringLiteral("Duplicates (%1)").arg(m_loading ? 0 : visibleGroups().size());
}

QWidget* DuplicatesView::currentPage() const
{
    return m_pages->currentWidget();
}

void DuplicatesView::setStrongOnly(bool on)
{
    if (m_strongOnly == on)
        return;
    m_strongOnly = on;
    if (m_toggle->isChecked() != on)
        m_toggle->setChecked(on);
    refresh();
}

QString DuplicatesView::membersLine(PeopleList& list, const DuplicateGroup& group)
{
    QStringList parts;
    for (const Person& p : group.people) {
        const QStringList accounts = list.accountNames(p);
        parts << (accounts.isEmpty() ? p.displayName()
                                     : p.displayName() + QStringLiteral(" (") + accounts.join(QStringLiteral(", "))
                                           + QLatin1Char(')'));
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

void DuplicatesView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    search();
}

QCoro::Task<void> DuplicatesView::search()
{
    QPointer<DuplicatesView> self(this);
    QList<Person> candidates;
    for (const Person& p : m_list.people())
        if (!p.hidden() && p.detailed())
            candidates << p;
    auto grouping = tasks::run(tasks::userInitiated(), [candidates] { return Duplicates::groups(candidates); });
    QList<DuplicateGroup> found = co_await std::move(grouping);
    if (!self)
        co_return;
    m_groups = std::move(found);
    m_loading = false;
    refresh();
}

void DuplicatesView::refresh()
{
    setWindowTitle(title());
    if (m_loading) {
        m_pages->setCurrentWidget(m_loadingPage);
        return;
    }
    const QList<DuplicateGroup> visible = visibleGroups();
    m_rows->clear();
    for (const DuplicateGroup& g : visible) {
        auto* item = new QListWidgetItem(m_rows);
        item->setData(Qt::UserRole, g.id());
        QWidget* row = groupRow(m_list, g);
        row->setCursor(Qt::PointingHandCursor);
        item->setSizeHint(row->sizeHint());
        m_rows->setItemWidget(item, row);
    }
    m_pages->setCurrentWidget(visible.isEmpty() ? m_emptyPage : m_rows);
}

MergeSheet* DuplicatesView::openGroup(qsizetype visibleIndex)
{
    const QList<DuplicateGroup> visible = visibleGroups();
    if (visibleIndex < 0 || visibleIndex >= visible.size() || m_sheet)
        return nullptr;
    const DuplicateGroup group = visible[visibleIndex];
    QPointer<DuplicatesView> self(this);
    const QString mergedID = group.id();
    auto* model = new MergeModel(m_list, m_store, group, [self, mergedID](const QString&) {
        if (!self)
            return;
        self->m_groups.removeIf([&mergedID](const DuplicateGroup& g) { return g.id() == mergedID; });
        self->refresh();
    });
    // The window owns the model, so a merge still running when this sheet
    // closes ends in peace.
    model->setParent(parentWidget() ? static_cast<QObject*>(parentWidget()) : static_cast<QObject*>(&m_list));
    m_sheet = MergeSheet::present(model, this);
    return m_sheet;
}

} // namespace sol
