// The home folder and the XDG base folders: HOME decides the home when set, the user database
// otherwise; a relative XDG value is ignored wherever the variable is read.
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/XdgDirs.h"

#include <QDir>
#include <QFile>
#include <pwd.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace sol;

namespace {

// Sets a variable for one scope and puts the old value back.
class EnvScope
{
public:
    EnvScope(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        // The initialisers have already read the old value and whether it was set, so overwriting
        // it here loses nothing.
        qputenv(name, value);
    }
    ~EnvScope()
    {
        // qgetenv gives an empty array for an unset variable as well as for an empty one, so only
        // this flag tells whether to restore "" or remove the variable.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept, not copied: the name must outlive the scope, as string literals do.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(XdgDirs, ARelativeValueIsIgnoredAndAnAbsoluteOneCleaned)
{
    struct Case
    {
        const char* variable;
        QString (*folder)(const QString&);
        const char* fallback;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME", &xdg::dataHome, "/home/u/.local/share"},
        {"XDG_STATE_HOME", &xdg::stateHome, "/home/u/.local/state"},
        {"XDG_CACHE_HOME", &xdg::cacheHome, "/home/u/.cache"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.variable);
        {
            EnvScope env(tc.variable, "relative/dir");
            EXPECT_EQ(tc.folder(QStringLiteral("/home/u")), QLatin1String(tc.fallback));
        }
        {
            EnvScope env(tc.variable, "");
            EXPECT_EQ(tc.folder(QStringLiteral("/home/u")), QLatin1String(tc.fallback));
        }
        {
            // An absolute value replaces the whole fallback, so nothing of /home/u remains:
            // "/data/x//y/" loses its doubled and trailing slashes and gives "/data/x/y".
            EnvScope env(tc.variable, "/data/x//y/");
            EXPECT_EQ(tc.folder(QStringLiteral("/home/u")), "/data/x/y");
        }
    }
}

TEST(XdgDirs, TheAddressBookIgnoresARelativeDataHome)
{
    // Emptied so that a value from the caller's environment cannot decide the root in place of the
    // data folder.
    EnvScope book("SOLCONTACTS_ADDRESSBOOK", "");
    EnvScope data("XDG_DATA_HOME", "relative/share");
    EXPECT_EQ(ContactStore::defaultRootPath(), QDir::homePath() + QStringLiteral("/.local/share/contacts"));
}

TEST(XdgDirs, TheHomeIsHomeWhenSetElseTheUserDatabase)
{
    EnvScope data("XDG_DATA_HOME", "");
    {
        EnvScope home("HOME", "/elsewhere//me/");
        EXPECT_EQ(xdg::home(), "/elsewhere/me");
        EXPECT_EQ(xdg::dataHome(), "/elsewhere/me/.local/share");
    }
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_TRUE(entry && entry->pw_dir && entry->pw_dir[0]);
    // Copied into a string at once, because getpwuid may reuse its static storage on a later call.
    const QString fromDatabase = QDir::cleanPath(QFile::decodeName(entry->pw_dir));
    {
        EnvScope home("HOME", "");
        EXPECT_EQ(xdg::home(), fromDatabase);
    }
    {
        // The scope is here for its destructor: it saves HOME before the bare unset below and puts
        // it back afterwards.
        EnvScope home("HOME", "");
        qunsetenv("HOME");
        EXPECT_EQ(xdg::home(), fromDatabase);
    }
}
