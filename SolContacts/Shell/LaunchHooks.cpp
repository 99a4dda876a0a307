/*
 * Drives one window from the process's launch arguments through a single coroutine, run(), which
 * start() sets going without waiting for it. Each flag is looked up by itself, so a missing one
 * skips its step and the rest still run. Steps that need people go through peopleSettled(), which
 * polls the list and then pauses. Every wait may outlive the window or this object, so both are
 * held by QPointer and tested before the next use.
 */
#include "SolContacts/Shell/LaunchHooks.h"

#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Shell/ShellMetrics.h"
#include "SolContacts/Widgets/Appearance.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QApplication>
#include <QCoroTimer>
#include <cmath>

namespace sol {

using namespace std::chrono_literals;

LaunchHooks::LaunchHooks(MainWindow* window)
    : QObject(window), m_window(window), m_arguments(QCoreApplication::arguments())
{
    // The lambda captures nothing and takes the duration by value, so a wait under way depends on
    // nothing in this object.
    m_pause = [](std::chrono::milliseconds duration) -> QCoro::Task<void> { co_await QCoro::sleepFor(duration); };
}

std::optional<QString> LaunchHooks::value(const QStringList& arguments, const QString& flag)
{
    // A flag that comes last has no value: with "-SolPick" at index 3 of 4 arguments, at + 1 is 4
    // and the result is nullopt.
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

namespace {

std::optional<double> size(const QStringList& arguments, const QString& flag)
{
    const std::optional<QString> text = LaunchHooks::value(arguments, flag);
    if (!text || *text != text->trimmed())
        return std::nullopt;
    bool ok = false;
    const double width = text->toDouble(&ok);
    if (!ok || !std::isfinite(width) || width <= 0)
        return std::nullopt;
    return width;
}

} // namespace

std::optional<double> LaunchHooks::width(const QStringList& arguments)
{
    return size(arguments, QStringLiteral("-SolWindowWidth"));
}

std::optional<double> LaunchHooks::height(const QStringList& arguments)
{
    return size(arguments, QStringLiteral("-SolWindowHeight"));
}

void LaunchHooks::start()
{
    run();
}

QCoro::Task<void> LaunchHooks::waitForPeople()
{
    QPointer<LaunchHooks> self(this);
    // Looks first and pauses after, so a list that already has people costs no wait. Running out
    // of rounds ends the same way as success; callers must cope with an empty list.
    for (int round = 0; round < shellmetrics::peopleLooks; ++round) {
        if (!self || !m_window)
            co_return;
        if (!m_window->list().people().isEmpty())
            co_return;
        co_await m_pause(shellmetrics::peopleLookInterval);
    }
}

QCoro::Task<bool> LaunchHooks::peopleSettled()
{
    QPointer<LaunchHooks> self(this);
    co_await waitForPeople();
    if (!self || !m_window)
        co_return false;
    co_await m_pause(shellmetrics::settlePause);
    co_return self&& m_window;
}

// Reads m_window without a test, so call it only straight after peopleSettled() has returned true.
QList<Person> LaunchHooks::peopleNamed(const std::function<bool(const QString&)>& matches) const
{
    QList<Person> found;
    for (const Person& person : m_window->list().people())
        if (matches(person.displayName()))
            found.append(person);
    return found;
}

namespace {

std::function<bool(const QString&)> startsWith(const QString& prefix)
{
    return [prefix](const QString& name) { return name.startsWith(prefix, Qt::CaseSensitive); };
}

} // namespace

QCoro::Task<void> LaunchHooks::run()
{
    QPointer<LaunchHooks> self(this);
    // A copy in the coroutine's own frame, which stays readable across the waits even if the
    // object goes.
    const QStringList args = m_arguments;
    // After every wait: the window may have closed, and then the hooks end.
    auto gone = [&] { return !self || !m_window; };

    if (args.contains(QStringLiteral("-SolDark"))) {
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            appearance::applyDark(*app);
    }

    const std::optional<double> w = width(args);
    const std::optional<double> h = height(args);
    if (w || h) {
        co_await m_pause(shellmetrics::settlePause);
        if (gone())
            co_return;
        // A dimension not given keeps its present value: width 900.6 alone on a window 700 tall
        // gives 901 by 700.
        if (m_window->isVisible())
            m_window->resize(w ? qRound(*w) : m_window->width(), h ? qRound(*h) : m_window->height());
    }

    if (const std::optional<QString> name = value(args, QStringLiteral("-SolMergeOpen"))) {
        if (!co_await peopleSettled())
            co_return;
        const QList<Person> same = peopleNamed([&](const QString& n) { return n == *name; });
        if (same.size() >= 2)
            m_window->setMergingPicked(DuplicateGroup{same, {QStringLiteral("picked")}});
    }

    if (const std::optional<QString> prefix = value(args, QStringLiteral("-SolPick"))) {
        if (!co_await peopleSettled())
            co_return;
        QStringList ids;
        for (const Person& person : peopleNamed(startsWith(*prefix)))
            ids.append(person.id());
        if (ids.size() >= 2)
            m_window->navigation().setPicked(ids);
    }

    if (args.contains(QStringLiteral("-SolFindDuplicates"))) {
        if (!co_await peopleSettled())
            co_return;
        m_window->findDuplicates();
    }

    if (const std::optional<QString> prefix = value(args, QStringLiteral("-SolSelect"))) {
        if (!co_await peopleSettled())
            co_return;
        const QList<Person> chosen = peopleNamed(startsWith(*prefix));
        // With no match the selection is cleared, not left as it was.
        m_window->navigation().setSelection(chosen.isEmpty() ? std::nullopt : std::optional(chosen.first().id()));
        if (args.contains(QStringLiteral("-SolEditOpen"))) {
            co_await m_pause(shellmetrics::settlePause);
            if (gone())
                co_return;
            m_window->detailActions().requestEdit();
        }
    }
    // Reached only when no wait found the window gone; the early returns leave isFinished() false
    // and emit nothing.
    m_finished = true;
    emit finished();
}

} // namespace sol
