#pragma once
// ContactsAppScript: the one place that talks to the Contacts scripting peer
// (Platform/ContactsApp), which changes cards the contact store refuses to
// change because they carry a note, and reads and writes notes.
//
// The builders make the script texts: every card identifier, label and value
// goes in through quoted(), so any text (quotes, backslashes, line feeds,
// script words) stays a value and never becomes script. Scripts run one at a
// time, in submission order, on the script queue
// "com.tirnakel.solcontacts.contacts-script"; the caller is suspended, not
// blocked. Every failure becomes a ContactsAppScript::Failure whose message
// the user can read.
//
// The update body rewrites the chosen field groups of the card held in "p"
// from a contact without losing anything the contact holds: entries keep
// their identifiers, addresses all their parts, the link group carries social
// profiles and instant-message addresses in full, and a contact without a
// birthday clears the card's. The peer knows no dates or related names, so
// no body carries them: an edit that changes them can't go through it, and
// updateCarries() says so before anything is written.
#include "Platform/ContactStore/Contact.h"
#include "Platform/ContactsApp/ContactsApp.h"
#include "Platform/Error.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <optional>

namespace sol {

class ContactsAppScript
{
public:
    // The field groups an update script rewrites, in the order their lines are emitted.
    struct Fields
    {
        quint32 rawValue = 0;

        static constexpr quint32 namesValue = 1;
        static constexpr quint32 phonesValue = 2;
        static constexpr quint32 emailsValue = 4;
        static constexpr quint32 urlsValue = 8;
        static constexpr quint32 addressesValue = 16;
        static constexpr quint32 socialProfilesValue = 32;
        static constexpr quint32 birthdayValue = 64;
        static constexpr quint32 allValue = 127;

        static constexpr Fields names() { return {namesValue}; }
        static constexpr Fields phones() { return {phonesValue}; }
        static constexpr Fields emails() { return {emailsValue}; }
        static constexpr Fields urls() { return {urlsValue}; }
        static constexpr Fields addresses() { return {addressesValue}; }
        static constexpr Fields socialProfiles() { return {socialProfilesValue}; }
        static constexpr Fields birthday() { return {birthdayValue}; }
        static constexpr Fields all() { return {allValue}; }

        constexpr Fields unite(Fields o) const { return {rawValue | o.rawValue}; }
        constexpr Fields intersection(Fields o) const { return {rawValue & o.rawValue}; }
        constexpr Fields symmetricDifference(Fields o) const { return {rawValue ^ o.rawValue}; }
        constexpr Fields subtracting(Fields o) const { return {rawValue & ~o.rawValue}; }
        constexpr void insert(Fields o) { rawValue |= o.rawValue; }
        constexpr void remove(Fields o) { rawValue &= ~o.rawValue; }
        constexpr void update(Fields o) { rawValue |= o.rawValue; }
        constexpr bool contains(Fields o) const { return (rawValue & o.rawValue) == o.rawValue; }
        constexpr bool isEmpty() const { return rawValue == 0; }
        constexpr bool isDisjoint(Fields o) const { return (rawValue & o.rawValue) == 0; }
        constexpr Fields operator|(Fields o) const { return unite(o); }
        constexpr Fields operator&(Fields o) const { return intersection(o); }
        static constexpr Fields of(std::initializer_list<Fields> members)
        {
            Fields f;
            for (Fields m : members)
                f.rawValue |= m.rawValue;
            return f;
        }
        constexpr bool operator==(const Fields&) const = default;
    };

    // The error of a script. message() is the text the user reads; failureMessage() the bare
    // message behind it.
    class Failure : public Error
    {
    public:
        explicit Failure(QString message);
        const QString& failureMessage() const noexcept { return m_failureMessage; }
        static const QString prefix;

    private:
        QString m_failureMessage;
    };

    static const QString queueLabel;             // "com.tirnakel.solcontacts.contacts-script"
    static const QString notAllowedMessage;      // the refused automation permission
    static const QString didNotCompileMessage;   // "the script didn't compile"
    static const QString uncarriedChangeMessage; // an edit the update body can't carry

    // Whether the scripting route may be used at all; true from start.
    static inline std::atomic<bool> isEnabled{true};
    // The automation permission once answered "allowed"; only ever goes from false to true.
    static inline std::atomic<bool> automationAllowed{false};

    // --- builders (pure) ---
    static QString quoted(const QString& text);
    static QString labelText(const std::optional<QString>& label);
    // The contact must hold the keys of the chosen groups.
    static QString updateBody(const Contact& contact, Fields fields);
    // Whether the update body of `all` written from `after` makes every change from `before`
    // (the card as fetched) to `after`: false when a date or related name differs.
    static bool updateCarries(const Contact& before, const Contact& after);
    static QString script(const QString& body, const QStringList& ids);
    static QString updateScript(const Contact& contact, Fields fields, const QStringList& ids);
    static QString noteLine(const QString& note);
    static QString deleteScript(const QString& id);
    static QString readNotesScript(const QStringList& ids);
    static QString mergedNote(const QStringList& notes);

    // --- running ---
    // The single-thread executor of the scripts.
    static QThreadPool& queue();
    // Compiles and runs the text on the address book at `root` (the peer's own when empty);
    // blocking, for the queue only. Throws Failure.
    static ScriptResult execute(const QString& script, const QString& root = QString());
    // Runs execute() on the queue and resumes the caller with its result or error.
    static QCoro::Task<ScriptResult> runChecked(QString script, QString root = QString());
    // Makes sure the peer runs and automation is allowed (Failure when refused).
    static QCoro::Task<void> ensureReady();
    static QCoro::Task<int> automationPermission();
    // isEnabled (else AddressBookError hasNote), ensureReady(), runChecked().
    static QCoro::Task<ScriptResult> run(QString script, QString root = QString());
    // The notes of the cards of the address book at `root`, one text per card; "" for a card without one.
    static QCoro::Task<QStringList> notes(QStringList ids, QString root = QString());
};

} // namespace sol
