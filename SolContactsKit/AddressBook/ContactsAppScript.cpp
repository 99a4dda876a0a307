/*
 * Changes people and reads their notes by writing AppleScript text for the Contacts application
 * and running it. The builders only make text: updateBody() and noteLine() give lines about a
 * person called p, and script() wraps such lines with the statement that sets p. run() and notes()
 * first check isEnabled, then await ensureReady(), which starts the application and asks for
 * permission, and then pass the text to runChecked(). That runs execute() on the script queue,
 * away from the caller's thread, and brings its result or exception back. The remembered
 * permission, automationAllowed, is shared by both paths.
 */
#include "SolContactsKit/AddressBook/ContactsAppScript.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/Tasks.h"

#include <QCoroFuture>
#include <QFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace sol {

const QString ContactsAppScript::Failure::prefix = QStringLiteral(
    "The Contacts scripting peer couldn't make the change: ");
const QString ContactsAppScript::queueLabel = QStringLiteral("com.tirnakel.solcontacts.contacts-script");
const QString ContactsAppScript::notAllowedMessage = QStringLiteral(
    "Solmira Contacts isn't allowed to control the Contacts scripting peer.");
const QString ContactsAppScript::didNotCompileMessage = QStringLiteral("the script didn't compile");
const QString ContactsAppScript::uncarriedChangeMessage = QStringLiteral(
    "Couldn't save the change: this contact has a note, and the address book only takes changes to such a "
    "contact that leave its dates and related names as they are. Nothing was changed. You can change the "
    "dates or related names in another app that edits your address book.");

// The base class is initialized first, so the prefixed text is built from message before message
// is moved into the member, which keeps the bare text.
ContactsAppScript::Failure::Failure(QString message) : Error(prefix + message), m_failureMessage(std::move(message)) {}

// --- builders ---------------------------------------------------------------------------------

QString ContactsAppScript::quoted(const QString& text)
{
    QString out = text;
    // Backslashes must be doubled before quotes are escaped. For a"b the result is a\"b; in the
    // other order the backslash just added would be doubled too, giving a\\"b, and the quote would
    // end the literal early.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// For records that must have a label: absent and empty both become "other". Entries whose label
// may be missing go through optionalLabel() instead.
QString ContactsAppScript::labelText(const std::optional<QString>& label)
{
    if (!label || label->isEmpty())
        return QStringLiteral("other");
    return labels::displayName(*label);
}

namespace {

// ", id:"<identifier>" so the entry the peer makes keeps the identifier of the one it replaces.
QString idPart(const QString& identifier)
{
    // The text brings its own leading comma, so it has to follow another key of the record; an
    // entry without an identifier adds nothing.
    return identifier.isEmpty() ? QString() : QStringLiteral(", id:") + ContactsAppScript::quoted(identifier);
}

// ", key:"value"" for a part that is only written when it holds something.
QString optionalPart(const char* key, const QString& value)
{
    return value.isEmpty()
               ? QString()
               : QStringLiteral(", ") + QLatin1String(key) + QLatin1Char(':') + ContactsAppScript::quoted(value);
}

// "label:"..."" first in the record, only when the entry has a label (profiles and messages).
QString optionalLabel(const std::optional<QString>& label)
{
    // Here the comma trails, so another key must follow; both callers continue with the service
    // name.
    return label && !label->isEmpty()
               ? QStringLiteral("label:") + ContactsAppScript::quoted(labels::displayName(*label))
                     + QStringLiteral(", ")
               : QString();
}

// Replaces a whole list: one line deletes every entry, then each given entry is made anew, so an
// empty list just clears it. An entry 555 without a label and with identifier X1 gives
// {label:"other", value:"555", id:"X1"}. The user's text is appended after arg() has run, so a
// "%1" inside it stays as typed.
template<typename T, typename F>
void simpleEntries(QStringList& lines, const char* singular, const char* plural, const QList<LabeledValue<T>>& entries,
                   F valueText)
{
    lines << QStringLiteral("  delete every %1 of p").arg(QLatin1String(singular));
    for (const auto& e : entries)
        lines << QStringLiteral("  make new %1 at end of %2 of p with properties {label:")
                         .arg(QLatin1String(singular), QLatin1String(plural))
                     + ContactsAppScript::quoted(ContactsAppScript::labelText(e.label)) + QStringLiteral(", value:")
                     + ContactsAppScript::quoted(valueText(e.value)) + idPart(e.identifier) + QLatin1Char('}');
}

} // namespace

// Writes lines only for the groups named in fields; the rest of the person stays untouched. Since
// lists are replaced and empty names cleared, c must hold the full current values of each group
// asked for, or what it lacks is removed. The lines expect p to be set already, which script()
// does.
QString ContactsAppScript::updateBody(const Contact& c, Fields fields)
{
    QStringList lines;
    if (fields.contains(Fields::names())) {
        const std::pair<const char*, QString> names[] = {
            {"title", c.namePrefix()},
            {"first name", c.givenName()},
            {"middle name", c.middleName()},
            {"last name", c.familyName()},
            {"suffix", c.nameSuffix()},
            {"nickname", c.nickname()},
            {"organization", c.organizationName()},
            {"department", c.departmentName()},
            {"job title", c.jobTitle()},
        };
        // An empty name is written as missing value rather than skipped, so that clearing a field
        // reaches the person.
        for (const auto& [property, value] : names)
            lines << QStringLiteral("  set ") + QLatin1String(property) + QStringLiteral(" of p to ")
                         + (value.isEmpty() ? QStringLiteral("missing value") : quoted(value));
    }
    const auto same = [](const QString& s) { return s; };
    if (fields.contains(Fields::phones()))
        simpleEntries(lines, "phone", "phones", c.phoneNumbers(), same);
    if (fields.contains(Fields::emails()))
        simpleEntries(lines, "email", "emails", c.emailAddresses(), same);
    if (fields.contains(Fields::urls()))
        simpleEntries(lines, "url", "urls", c.urlAddresses(), same);
    if (fields.contains(Fields::addresses())) {
        lines << QStringLiteral("  delete every address of p");
        // Street, city, state, zip and country are written even when empty; the other three parts
        // are left out when they hold nothing.
        for (const PostalAddressEntry& e : c.postalAddresses()) {
            const PostalAddress& a = e.value;
            lines << QStringLiteral("  make new address at end of addresses of p with properties {label:")
                         + quoted(labelText(e.label)) + QStringLiteral(", street:") + quoted(a.street)
                         + QStringLiteral(", city:") + quoted(a.city) + QStringLiteral(", state:") + quoted(a.state)
                         + QStringLiteral(", zip:") + quoted(a.postalCode) + QStringLiteral(", country:")
                         + quoted(a.country) + optionalPart("sub locality", a.subLocality)
                         + optionalPart("sub administrative area", a.subAdministrativeArea)
                         + optionalPart("country code", a.isoCountryCode) + idPart(e.identifier) + QLatin1Char('}');
        }
    }
    if (fields.contains(Fields::socialProfiles())) {
        // The links: every social profile and instant-message address, replaced whole, so a
        // profile the contact no longer has is gone rather than left behind half emptied.
        lines << QStringLiteral("  delete every social profile of p");
        for (const SocialProfileEntry& e : c.socialProfiles()) {
            const SocialProfile& s = e.value;
            lines << QStringLiteral("  make new social profile at end of social profiles of p with properties {")
                         + optionalLabel(e.label) + QStringLiteral("service name:") + quoted(s.service)
                         + QStringLiteral(", user name:") + quoted(s.username) + QStringLiteral(", url:")
                         + quoted(s.urlString) + optionalPart("user identifier", s.userIdentifier)
                         + idPart(e.identifier) + QLatin1Char('}');
        }
        // Instant messages have no flag of their own here: asking for social profiles replaces
        // them too, so c needs both lists.
        lines << QStringLiteral("  delete every instant message of p");
        for (const InstantMessageEntry& e : c.instantMessageAddresses()) {
            lines << QStringLiteral("  make new instant message at end of instant messages of p with properties {")
                         + optionalLabel(e.label) + QStringLiteral("service name:") + quoted(e.value.service)
                         + QStringLiteral(", user name:") + quoted(e.value.username) + idPart(e.identifier)
                         + QLatin1Char('}');
        }
    }
    if (fields.contains(Fields::birthday())) {
        const std::optional<DateComponents> b = c.birthday();
        if (!b) {
            lines << QStringLiteral("  set birth date of p to missing value");
        } else if (b->year && b->month && b->day) {
            // The date starts as today, so the day is set to 1 before the month changes. On 31
            // January, a birthday of 10 February would otherwise pass through 31 February, roll
            // over into March and end as 10 March. The time, 43200 seconds after midnight, is
            // noon, as far as possible from a neighbouring day.
            lines << QStringLiteral("  set bd to current date") << QStringLiteral("  set day of bd to 1")
                  << QStringLiteral("  set year of bd to %1").arg(*b->year)
                  << QStringLiteral("  set month of bd to %1").arg(*b->month)
                  << QStringLiteral("  set day of bd to %1").arg(*b->day) << QStringLiteral("  set time of bd to 43200")
                  << QStringLiteral("  set birth date of p to bd");
        } else if (b->month && b->day) {
            // Without a year a record takes the place of a date: 29 February becomes {month:2,
            // day:29}. A birthday lacking its month or day adds no line, and the stored one stays.
            lines << QStringLiteral("  set birth date of p to {month:%1, day:%2}").arg(*b->month).arg(*b->day);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Tells whether an update script can stand for the whole change. updateBody() has no lines for
// dates and related names, so these must be the same before and after.
bool ContactsAppScript::updateCarries(const Contact& before, const Contact& after)
{
    const auto same = [&](ContactKey key, auto list) {
        // Availability is checked before the lists are read. A key held by neither contact counts
        // as unchanged; one held by just one of them can't be compared and counts as a change.
        const bool held = before.isKeyAvailable(key), heldAfter = after.isKeyAvailable(key);
        if (!held && !heldAfter)
            return true;
        return held && heldAfter && list(before) == list(after);
    };
    return same(ContactKey::dates, [](const Contact& c) { return c.dates(); })
           && same(ContactKey::contactRelations, [](const Contact& c) { return c.contactRelations(); });
}

// Repeats the body for each id with p set anew, so two ids give the body twice, and one save at
// the end covers them all.
QString ContactsAppScript::script(const QString& body, const QStringList& ids)
{
    QStringList lines{QStringLiteral("with timeout of 30 seconds"), QStringLiteral("tell application \"Contacts\"")};
    for (const QString& id : ids)
        lines << QStringLiteral("  set p to person id ") + quoted(id) << body;
    lines << QStringLiteral("  save") << QStringLiteral("end tell") << QStringLiteral("end timeout");
    return lines.join(QLatin1Char('\n'));
}

QString ContactsAppScript::updateScript(const Contact& contact, Fields fields, const QStringList& ids)
{
    return script(updateBody(contact, fields), ids);
}

// Replaces the whole note; an empty text removes it. The line speaks of p and so serves as a body
// for script().
QString ContactsAppScript::noteLine(const QString& note)
{
    return QStringLiteral("  set note of p to ") + (note.isEmpty() ? QStringLiteral("missing value") : quoted(note));
}

QString ContactsAppScript::deleteScript(const QString& id)
{
    return QStringList{QStringLiteral("with timeout of 30 seconds"),
                       QStringLiteral("tell application \"Contacts\""),
                       QStringLiteral("  delete person id ") + quoted(id),
                       QStringLiteral("  save"),
                       QStringLiteral("end tell"),
                       QStringLiteral("end timeout")}
        .join(QLatin1Char('\n'));
}

QString ContactsAppScript::readNotesScript(const QStringList& ids)
{
    QStringList lines{QStringLiteral("with timeout of 10 seconds"), QStringLiteral("tell application \"Contacts\""),
                      QStringLiteral("  set out to {}")};
    // Each person has a try block of its own, so an id that can't be read gives an empty text
    // instead of ending the script. The list therefore keeps one item per id, in the order of ids,
    // and notes() can be matched by position.
    for (const QString& id : ids) {
        lines << QStringLiteral("  try") << QStringLiteral("    set n to note of person id ") + quoted(id)
              << QStringLiteral("    if n is missing value then set n to \"\"") << QStringLiteral("  on error")
              << QStringLiteral("    set n to \"\"") << QStringLiteral("  end try")
              << QStringLiteral("  set end of out to n");
    }
    lines << QStringLiteral("  return out") << QStringLiteral("end tell") << QStringLiteral("end timeout");
    return lines.join(QLatin1Char('\n'));
}

// Joins notes in the order first met, with a blank line between them, dropping empty ones and
// repeats. Trimming comes before the comparison, so " Vegan ", "", "Vegan" and "Likes tea" give
// "Vegan" and "Likes tea". Case still counts.
QString ContactsAppScript::mergedNote(const QStringList& notes)
{
    QStringList kept;
    for (const QString& note : notes) {
        const QString t = note.trimmed();
        if (!t.isEmpty() && !kept.contains(t))
            kept << t;
    }
    return kept.join(QStringLiteral("\n\n"));
}

// --- running ----------------------------------------------------------------------------------

QThreadPool& ContactsAppScript::queue()
{
    // Made once and kept for the life of the process.
    static auto* serial = new tasks::SerialQueue(queueLabel);
    // The queue is held by a pointer that is never deleted, so no destructor runs for it at exit
    // while a script may still be working.
    return serial->pool();
}

// Blocks until the script ends, so runChecked() calls it on the queue. Text that doesn't compile
// and standard exceptions from the run both leave as Failure, with one prefix for the user.
ScriptResult ContactsAppScript::execute(const QString& text, const QString& root)
{
    const auto compiled = ContactsApp::compile(text);
    if (!compiled)
        throw Failure(didNotCompileMessage);
    try {
        // The first matching handler wins, so the specific types stand before std::exception,
        // whose what() is the last resort.
        return ContactsApp::execute(**compiled, root);
    } catch (const ScriptError& e) {
        throw Failure(e.message());
    } catch (const Error& e) {
        throw Failure(e.message());
    } catch (const std::exception& e) {
        throw Failure(QString::fromUtf8(e.what()));
    }
}

namespace {

// Carries a script's end across threads; a null error means that result holds the answer.
struct Outcome
{
    ScriptResult result;
    std::exception_ptr error;
};

} // namespace

QCoro::Task<ScriptResult> ContactsAppScript::runChecked(QString script, QString root)
{
    // The lambda owns both strings, so the work on the queue doesn't depend on the coroutine's
    // parameters staying alive.
    QFuture<Outcome> future = QtConcurrent::run(&queue(), [script = std::move(script), root = std::move(root)] {
        Outcome out;
        try {
            out.result = execute(script, root);
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    const Outcome outcome = co_await future;
    // Rethrown on the awaiting side with its type kept, so callers can catch Failure as if
    // execute() had been called directly.
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return outcome.result;
}

QCoro::Task<int> ContactsAppScript::automationPermission()
{
    // Asked on another pool than the scripts use, so the question doesn't queue behind them.
    QFuture<int> future = QtConcurrent::run(&tasks::userInitiated(),
                                            [] { return ContactsApp::automationPermission(); });
    const int status = co_await future;
    co_return status;
}

QCoro::Task<void> ContactsAppScript::ensureReady()
{
    // A permission once given is remembered, but it spares the work only while the application
    // runs; after it quits, the next call starts it and asks again.
    if (automationAllowed && ContactsApp::isRunning())
        co_return;
    // The peer is always there to be started, hidden; a failure to start would be ignored and
    // the script would fail on its own.
    ContactsApp::launchHidden();
    auto permission = automationPermission();
    const int status = co_await std::move(permission);
    if (status == 0) {
        automationAllowed = true;
        co_return;
    }
    // -1743 is the system's code for automation the user has not permitted. Any other status
    // returns quietly and isn't remembered: the script then goes ahead, and the next call asks
    // again.
    if (status == -1743)
        throw Failure(notAllowedMessage);
}

QCoro::Task<ScriptResult> ContactsAppScript::run(QString script, QString root)
{
    // Checked before ensureReady(), so that nothing is started and no permission is asked for
    // while scripting is off.
    if (!isEnabled)
        throw AddressBookError(AddressBookError::Code::hasNote);
    auto ready = ensureReady();
    co_await std::move(ready);
    auto task = runChecked(std::move(script), std::move(root));
    co_return co_await std::move(task);
}

QCoro::Task<QStringList> ContactsAppScript::notes(QStringList ids, QString root)
{
    // Comes before the isEnabled check, so asking for no notes succeeds even when scripting is
    // off.
    if (ids.isEmpty())
        co_return QStringList();
    QString script = readNotesScript(ids);
    if (!isEnabled)
        throw AddressBookError(AddressBookError::Code::hasNote);
    auto ready = ensureReady();
    co_await std::move(ready);
    auto task = runChecked(std::move(script), std::move(root));
    const ScriptResult result = co_await std::move(task);
    QStringList out;
    // A result without items still gives one empty text per id, so callers can pair notes with
    // ids.
    if (result.numberOfItems() < 1) {
        for (qsizetype i = 0; i < ids.size(); ++i)
            out << QString();
        co_return out;
    }
    // AppleScript lists count from 1. An item without text becomes an empty string and keeps its
    // place, so later notes don't shift to the wrong id.
    for (int i = 1; i <= result.numberOfItems(); ++i)
        out << result.itemText(i).value_or(QString());
    co_return out;
}

} // namespace sol
