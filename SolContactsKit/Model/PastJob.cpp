#include "SolContactsKit/Model/PastJob.h"

#include "Platform/Coding.h"
#include "SolContactsKit/Model/Fold.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <algorithm>

namespace sol {
namespace {

// Blanks (space separators) and the tab; line breaks are not trimmed.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool isBlankOrEmpty(const QString& text)
{
    return std::all_of(text.begin(), text.end(), isBlank);
}

// The job of `in` that is `job` in another version of the list: the one of the same identity.
// The one place jobs are paired.
const PastJob* pairOf(const PastJob& job, const QList<PastJob>& in)
{
    const auto it = std::find_if(in.cbegin(), in.cend(), [&job](const PastJob& j) { return j.id == job.id; });
    return it == in.cend() ? nullptr : &*it;
}

// The same company, title and years, whatever the identity.
bool sameContent(const PastJob& a, const PastJob& b)
{
    return a.company == b.company && a.title == b.title && a.years == b.years;
}

} // namespace

PastJob::PastJob(QString company, QString title, QString years)
    : id(QUuid::createUuid()), company(std::move(company)), title(std::move(title)), years(std::move(years))
{
}

bool PastJob::isEmpty() const
{
    return isBlankOrEmpty(company) && isBlankOrEmpty(title);
}

QString PastJob::summary() const
{
    QStringList parts;
    if (!title.isEmpty())
        parts << title;
    if (!company.isEmpty())
        parts << company;
    QString text = parts.join(QStringLiteral(", "));
    if (!years.isEmpty())
        text += QStringLiteral(" \u00B7 ") + years;
    return text;
}

QString PastJob::searchText(const QList<PastJob>& jobs)
{
    QStringList parts;
    parts.reserve(jobs.size() * 2);
    for (const PastJob& job : jobs)
        parts << job.company << job.title;
    return fold(parts.join(QLatin1Char('\n')));
}

PastJob::Rebased PastJob::rebase(const QList<PastJob>& base, const QList<PastJob>& edited,
                                 const QList<PastJob>& current)
{
    Rebased out;
    QList<PastJob>& result = out.jobs;
    for (const PastJob& now : current) {
        const PastJob* was = pairOf(now, base);
        if (!was) {
            result << now; // added elsewhere
            continue;
        }
        const bool changedElsewhere = !sameContent(now, *was);
        const PastJob* mine = pairOf(now, edited);
        if (!mine) {
            // Removed by the user: a version changed meanwhile goes with it.
            if (changedElsewhere)
                out.clashes << now;
            continue;
        }
        if (*mine == *was) {
            result << now;
            continue;
        }
        if (changedElsewhere && !sameContent(*mine, now))
            out.clashes << now;
        result << *mine;
    }
    // A job the user changed that went elsewhere comes back; jobs the user
    // added go before the job that follows them in the user's list.
    for (qsizetype i = 0; i < edited.size(); ++i) {
        const PastJob& mine = edited[i];
        if (pairOf(mine, result))
            continue;
        const PastJob* was = pairOf(mine, base);
        if (was && *was == mine)
            continue; // left as it was, removed elsewhere
        if (!was && std::any_of(result.cbegin(), result.cend(), [&](const PastJob& r) { return sameContent(r, mine); }))
            continue; // added on both sides
        qsizetype at = result.size();
        for (qsizetype j = i + 1; j < edited.size() && at == result.size(); ++j)
            if (const PastJob* next = pairOf(edited[j], result))
                at = next - result.constData();
        result.insert(at, mine);
    }
    return out;
}

QJsonObject PastJob::toJson() const
{
    return {
        {QStringLiteral("company"), company},
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("title"), title},
        {QStringLiteral("years"), years},
    };
}

PastJob PastJob::fromJson(const QJsonObject& o)
{
    static const QRegularExpression uuidForm(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString idText = coding::requireString(o, QStringLiteral("id"));
    if (!uuidForm.match(idText).hasMatch())
        throw DecodingError(QStringLiteral("The data couldn't be read: \"id\" is not a UUID."));
    PastJob job;
    job.id = QUuid::fromString(idText);
    job.company = coding::requireString(o, QStringLiteral("company"));
    job.title = coding::requireString(o, QStringLiteral("title"));
    job.years = coding::requireString(o, QStringLiteral("years"));
    return job;
}

size_t qHash(const PastJob& job, size_t seed) noexcept
{
    return qHashMulti(seed, job.id, job.company, job.title, job.years);
}

} // namespace sol
