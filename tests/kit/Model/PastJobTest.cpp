/*
 * Checks the past-job value: when it counts as empty, how its texts join into a summary and a
 * search text, and how it is coded as JSON. Constructing a job gives it an identity of its own,
 * which a copy keeps. That identity takes part in equality, so the coding test compares a decoded
 * job with the very job that was coded, not with a second one built from the same texts.
 */
#include "SolContactsKit/Model/PastJob.h"

#include "Platform/Coding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

using namespace sol;

// The years have no say here: "2019–2021" beside two blank texts still counts as empty.
TEST(PastJob, EmptyWhenCompanyAndTitleAreBlank)
{
    struct Row
    {
        const char* company;
        const char* title;
        const char* years;
        bool empty;
    };
    const Row rows[] = {
        {"", "", "", true},
        {"  ", "\t ", "2019–2021", true},
        {"\u00A0", "\u2003", "", true}, // no-break and em spaces are blanks too
        {"", "Engineer", "", false},
        {"Acme", "", "", false},
        {"\n", "", "", false}, // line breaks are not trimmed
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.company);
        EXPECT_EQ(
            PastJob(QString::fromUtf8(r.company), QString::fromUtf8(r.title), QString::fromUtf8(r.years)).isEmpty(),
            r.empty);
    }
}

TEST(PastJob, SummaryLeavesOutEmptyParts)
{
    struct Row
    {
        const char* company;
        const char* title;
        const char* years;
        const char* summary;
    };
    // The middle dot is added with the years, not with the text before them, so "2019" alone gives
    // " · 2019".
    const Row rows[] = {
        {"Acme", "Engineer", "2019–2021", "Engineer, Acme · 2019–2021"},
        {"Acme", "", "2019–2021", "Acme · 2019–2021"},
        {"Acme", "Engineer", "", "Engineer, Acme"},
        {"Acme", "", "", "Acme"},
        {"", "", "2019", " · 2019"},
        {"", "", "", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(
            PastJob(QString::fromUtf8(r.company), QString::fromUtf8(r.title), QString::fromUtf8(r.years)).summary(),
            QString::fromUtf8(r.summary));
}

TEST(PastJob, SearchTextIsCompanyAndTitleOfEachJobFolded)
{
    EXPECT_EQ(PastJob::searchText({}), "");
    // The first job's empty title still takes its line, so "muller gmbh\n" is joined by a further
    // "\n" to "acme\ncto"; the year 2010 is left out.
    const QList<PastJob> jobs = {PastJob("Müller GmbH", "", "2010"), PastJob("Acme", "CTO", "")};
    EXPECT_EQ(PastJob::searchText(jobs), "muller gmbh\n\nacme\ncto");
}

TEST(PastJob, EveryJobGetsItsOwnIdentity)
{
    const PastJob a("Acme", "CTO", "2020"), b("Acme", "CTO", "2020");
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.id.isNull());
    PastJob copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(qHash(copy), qHash(a));
    copy.years = "2021";
    EXPECT_NE(copy, a);
    EXPECT_EQ(QSet<PastJob>({a, b, a}).size(), 2);
}

TEST(PastJob, CodedFormRoundTripsAndRejectsBadRecords)
{
    const PastJob job("Acme", "Engineer", "2019–2021");
    const QJsonObject coded = job.toJson();
    EXPECT_EQ(coded.keys(), QStringList({"company", "id", "title", "years"}));
    const QString idText = coded.value("id").toString();
    // 32 hex digits and 4 hyphens, without the braces QUuid writes by default.
    EXPECT_EQ(idText.size(), 36);
    EXPECT_EQ(idText, idText.toUpper());
    EXPECT_EQ(PastJob::fromJson(coded), job);

    // Lower-case identities written elsewhere read too; extra keys are ignored.
    QJsonObject lower = coded;
    lower["id"] = idText.toLower();
    lower["extra"] = 1;
    EXPECT_EQ(PastJob::fromJson(lower), job);

    const auto without = [&](const char* key) {
        QJsonObject o = coded;
        o.remove(key);
        return o;
    };
    const auto with = [&](const char* key, const QJsonValue& v) {
        QJsonObject o = coded;
        o[key] = v;
        return o;
    };
    // Each entry spoils one thing. The last keeps the length of 36 and fails because G is no hex
    // digit; the braced form, which QUuid itself would parse, is refused too.
    const QJsonObject bad[] = {
        without("id"),
        without("company"),
        without("title"),
        without("years"),
        with("years", QJsonValue::Null),
        with("title", 3),
        with("id", "not-a-uuid"),
        with("id", "{" + idText + "}"),
        with("id", idText.left(35) + "G"),
    };
    for (const QJsonObject& o : bad)
        EXPECT_THROW(PastJob::fromJson(o), DecodingError) << QJsonDocument(o).toJson().toStdString();
}
