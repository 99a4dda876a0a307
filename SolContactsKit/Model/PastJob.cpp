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

QList<PastJob> PastJob::rebase(const QList<PastJob>& base, const QList<PastJob>& edited,
                               const QList<PastJob>& current)
{
    const auto find = [](const QList<PastJob>& jobs, const QUuid& id) -> const PastJob* {
        const auto it = std::find_if(jobs.cbegin(), jobs.cend(), [&id](const PastJob& j) { return j.id == id; });
        return it == jobs.cend() ? nullptr : &*it;
    };
    const auto same = [](const PastJob& a, const PastJob& b) {
        return a.company == b.company && a.title == b.title && a.years == b.years;
    };
    QList<PastJob> result;
    for (const PastJob& now : current) {
        const PastJob* was = find(base, now.id);
        if (!was) {
            result << now; // added elsewhere
            continue;
        }
        const PastJob* mine = find(edited, now.id);
        if (!mine)
            continue; // removed by the user
        result << (*mine == *was ? now : *mine);
    }
    // A job the user changed that went elsewhere comes back; jobs the user
    // added go before the job that follows them in the user's list.
    for (qsizetype i = 0; i < edited.size(); ++i) {
        const PastJob& mine = edited[i];
        if (find(result, mine.id))
            continue;
        const PastJob* was = find(base, mine.id);
        if (was && *was == mine)
            continue; // left as it was, removed elsewhere
        if (!was && std::any_of(result.cbegin(), result.cend(), [&](const PastJob& r) { return same(r, mine); }))
            continue; // added on both sides
        qsizetype at = result.size();
        for (qsizetype j = i + 1; j < edited.size() && at == result.size(); ++j)
            for (qsizetype k = 0; k < result.size(); ++k)
                if (result[k].id == edited[j].id) {
                    at = k;
                    break;
                }
        result.insert(at, mine);
    }
    return result;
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
