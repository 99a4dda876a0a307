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
