// A save of several cards is whole across a crash: a child process saves pairs of cards again and
// again and is killed at random points; after every kill the store, opened anew, shows every pair
// as one save left it, never one card new and the other old.
#include "Platform/ContactStore/ContactStore.h"
#include "tests/common/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

using namespace sol;

namespace {

constexpr int pairs = 150; // 300 cards, one file each, in two accounts
const char* childRootVariable = "SOL_CRASH_CHILD_ROOT";

QByteArray cardOf(int person, const QString& title)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:p" + QByteArray::number(person) + "\r\nN:Pair;P"
           + QByteArray::number(person) + ";;;\r\nFN:P" + QByteArray::number(person)
           + " Pair\r\nTITLE:" + title.toUtf8() + "\r\nEND:VCARD\r\n";
}

// The titles of every person's two cards, by given name.
QHash<QString, QStringList> titles(const ContactStore& store)
{
    QHash<QString, QStringList> out;
    for (const QString& account : {QStringLiteral("a"), QStringLiteral("b")})
        for (const Contact& c : store.unifiedContacts(ContactPredicate::inContainer(account),
                                                      {ContactKey::givenName, ContactKey::jobTitle}))
            out[c.givenName()] << c.jobTitle();
    return out;
}

} // namespace

// Runs only as the child of the test below: saves both cards of a random person, with a new
// title, until it is killed; a line on standard output after each save.
TEST(ContactStoreCrash, ChildSavesPairsUntilKilled)
{
    const QString root = qEnvironmentVariable(childRootVariable);
    if (root.isEmpty())
        GTEST_SKIP() << "runs only as the child of SaveOfSeveralCardsIsWholeAfterEveryKill";
    ContactStore store(root);
    QHash<QString, QList<Contact>> cards;
    for (const QString& account : {QStringLiteral("a"), QStringLiteral("b")})
        for (const Contact& c : store.unifiedContacts(ContactPredicate::inContainer(account), ContactKeys::all()))
            cards[c.givenName()] << c;
    const QStringList people = cards.keys();
    for (quint64 generation = QRandomGenerator::global()->generate64();; ++generation) {
        const QString who = people.at(QRandomGenerator::global()->bounded(int(people.size())));
        const QList<Contact> both = store.unifiedContacts(
            ContactPredicate::withIdentifiers({cards[who].at(0).identifier(), cards[who].at(1).identifier()}),
            ContactKeys::all());
        SaveRequest r;
        for (Contact c : both) {
            c.setJobTitle(QStringLiteral("generation %1").arg(generation));
            r.updateContact(c);
        }
        store.execute(r);
        std::fputs("saved\n", stdout);
        std::fflush(stdout);
    }
}

TEST(ContactStoreCrash, SaveOfSeveralCardsIsWholeAfterEveryKill)
{
    if (!qEnvironmentVariableIsEmpty(childRootVariable))
        GTEST_SKIP();
    test::TempDir tmp;
    const QString root = tmp.filePath(QStringLiteral("book"));
    for (int i = 0; i < pairs; ++i)
        for (const char* account : {"a", "b"})
            tmp.write(QStringLiteral("book/%1/p%2.vcf").arg(QLatin1String(account)).arg(i),
                      cardOf(i, QStringLiteral("start")));

    int kills = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childRootVariable), root);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ContactStoreCrash.ChildSavesPairsUntilKilled")});
        ASSERT_TRUE(child.waitForStarted());
        // Let it finish a few saves, then kill it somewhere inside a later one: the short random
        // spin only spreads the kills over the phases of a save, nothing waits on it.
        const int saves = 1 + QRandomGenerator::global()->bounded(3);
        QByteArray out;
        while (out.count("saved\n") < saves && child.state() == QProcess::Running)
            if (child.waitForReadyRead(-1))
                out += child.readAllStandardOutput();
        ASSERT_GE(out.count("saved\n"), saves) << out.constData() << child.readAllStandardError().constData();
        const auto spinUntil = std::chrono::steady_clock::now()
                               + std::chrono::microseconds(QRandomGenerator::global()->bounded(4000));
        while (std::chrono::steady_clock::now() < spinUntil)
            QThread::yieldCurrentThread();
        child.kill();
        ASSERT_TRUE(child.waitForFinished(-1));
        ++kills;

        // What another launch sees: every person's two cards carry the title of one save.
        const ContactStore reopened = ContactStore::separateForTesting(root);
        const QHash<QString, QStringList> now = titles(reopened);
        ASSERT_EQ(now.size(), pairs);
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            ASSERT_EQ(it->size(), 2) << it.key().toStdString();
            ASSERT_EQ(it->at(0), it->at(1)) << it.key().toStdString() << " after kill " << kills;
        }
    }
    // Nothing of the interrupted saves is left over once the store has opened.
    EXPECT_TRUE(
        QDir(root + QStringLiteral("/.solcontacts/saves")).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty());
}
