/*
 * Parses a small, fixed grammar of scripts for the "Contacts" application and runs them directly
 * against a ContactStore. ContactsApp::compile() turns the text into an immutable Compiled through
 * Parser, giving nothing when the text strays from the grammar; execute() then picks a runner by
 * the script's form. Updates and deletions are gathered in memory and sent as one SaveRequest,
 * while note and image scripts just read. Failures while running reach the caller as ScriptError.
 * The root path, running flag, permission and counters live in one process-wide PeerState shared
 * by the ContactsApp functions shown here.
 */
#include "Platform/ContactsApp/ContactsApp.h"

#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactStore/Labels.h"

#include <QDate>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <map>
#include <variant>

namespace sol {

// --- results ----------------------------------------------------------------------------------

ScriptResult ScriptResult::fromList(QStringList items)
{
    ScriptResult r;
    r.m_kind = Kind::list;
    r.m_items = std::move(items);
    return r;
}

ScriptResult ScriptResult::fromBoolean(bool value)
{
    ScriptResult r;
    r.m_kind = Kind::boolean;
    r.m_boolean = value;
    return r;
}

// A result that is not a list counts as having no items, so a caller can loop over it without
// checking its kind first.
int ScriptResult::numberOfItems() const
{
    return m_kind == Kind::list ? int(m_items.size()) : 0;
}

// The index counts from 1, as in the script language. With three items, 1 to 3 give a text, while
// 0 and 4 give nothing; so does any index on a result that is not a list.
std::optional<QString> ScriptResult::itemText(int index) const
{
    if (m_kind != Kind::list || index < 1 || index > m_items.size())
        return std::nullopt;
    return m_items.at(index - 1);
}

// Nothing means "not a boolean result", which is different from a result holding false.
std::optional<bool> ScriptResult::booleanValue() const
{
    if (m_kind != Kind::boolean)
        return std::nullopt;
    return m_boolean;
}

// --- the compiled form ------------------------------------------------------------------------

namespace {

// The kinds of list entries a script can delete and make.
enum class EntryKind {
    phone,
    email,
    url,
    address,
    socialProfile,
    instantMessage,
};

// Ties an entry kind to its wording in scripts. The singular follows "delete every" and "make
// new", the plural follows "at end of", and keys lists the property names that Parser::record()
// accepts for the kind. applyMake() looks values up by these same names, so a key added here has
// no effect until it is read there too.
struct EntryForm
{
    EntryKind kind;
    QString singular;
    QString plural;
    QStringList keys;
};

const QList<EntryForm>& entryForms()
{
    static const QList<EntryForm> forms{
        {EntryKind::phone,
         QStringLiteral("phone"),
         QStringLiteral("phones"),
         {QStringLiteral("label"), QStringLiteral("value"), QStringLiteral("id")}},
        {EntryKind::email,
         QStringLiteral("email"),
         QStringLiteral("emails"),
         {QStringLiteral("label"), QStringLiteral("value"), QStringLiteral("id")}},
        {EntryKind::url,
         QStringLiteral("url"),
         QStringLiteral("urls"),
         {QStringLiteral("label"), QStringLiteral("value"), QStringLiteral("id")}},
        {EntryKind::address,
         QStringLiteral("address"),
         QStringLiteral("addresses"),
         {QStringLiteral("label"), QStringLiteral("street"), QStringLiteral("city"), QStringLiteral("state"),
          QStringLiteral("zip"), QStringLiteral("country"), QStringLiteral("sub locality"),
          QStringLiteral("sub administrative area"), QStringLiteral("country code"), QStringLiteral("id")}},
        {EntryKind::socialProfile,
         QStringLiteral("social profile"),
         QStringLiteral("social profiles"),
         {QStringLiteral("label"), QStringLiteral("service name"), QStringLiteral("user name"), QStringLiteral("url"),
          QStringLiteral("user identifier"), QStringLiteral("id")}},
        {EntryKind::instantMessage,
         QStringLiteral("instant message"),
         QStringLiteral("instant messages"),
         {QStringLiteral("label"), QStringLiteral("service name"), QStringLiteral("user name"), QStringLiteral("id")}},
    };
    return forms;
}

// The text properties of a person a script can set.
const QStringList& textProperties()
{
    static const QStringList props{
        QStringLiteral("title"),        QStringLiteral("first name"), QStringLiteral("middle name"),
        QStringLiteral("last name"),    QStringLiteral("suffix"),     QStringLiteral("nickname"),
        QStringLiteral("organization"), QStringLiteral("department"), QStringLiteral("job title"),
        QStringLiteral("note"),
    };
    return props;
}

// Makes one person the target of the statements that follow, until the next SelectPerson.
struct SelectPerson
{
    QString id;
};
struct SetText
{
    QString property;
    QString value; // empty for missing value
};
struct DeleteEvery
{
    EntryKind kind;
};
// The properties hold just the keys written in the script; a lookup of an omitted key gives an
// empty text.
struct MakeNew
{
    EntryKind kind;
    QHash<QString, QString> properties;
};
// The date variable "bd": made from the current date, then its parts set one by one.
struct DatePart
{
    enum Part {
        fresh,
        day,
        month,
        year,
        time,
    } part;
    qint64 value;
};
// The month and day fields carry a meaning only with monthAndDay. With variable, the date comes
// from "bd" as it stands when the statement runs.
struct SetBirthDate
{
    enum Source {
        missing,
        variable,
        monthAndDay,
    } source;
    int month = 0;
    int day = 0;
};
struct DeletePerson
{
    QString id;
};

using Statement = std::variant<SelectPerson, SetText, DeleteEvery, MakeNew, DatePart, SetBirthDate, DeletePerson>;

// Thrown at the first mismatch and caught in ContactsApp::compile(), so it never leaves this code.
// It carries no position or message because the caller learns just that the text did not compile.
struct SyntaxError
{
};

class Parser
{
public:
    explicit Parser(const QString& text) : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }
    bool peek(QStringView literal) const { return QStringView(m_text).sliced(m_pos).startsWith(literal); }
    // Moves on only after a full match. A failed accept() leaves the position untouched, which is
    // what lets the callers try one alternative after another.
    bool accept(QStringView literal)
    {
        if (!peek(literal))
            return false;
        m_pos += literal.size();
        return true;
    }
    // For text that has to come next: a mismatch abandons the whole script instead of trying an
    // alternative.
    void expect(QStringView literal)
    {
        if (!accept(literal))
            throw SyntaxError{};
    }
    void expectEnd()
    {
        if (!atEnd())
            throw SyntaxError{};
    }

    // A double-quoted text: the inverse of the system's quoting. Only \\ and \" are escapes.
    QString quoted()
    {
        expect(u"\"");
        QString out;
        while (true) {
            if (atEnd())
                throw SyntaxError{};
            const QChar c = m_text.at(m_pos++);
            if (c == u'"')
                return out;
            if (c == u'\\') {
                if (atEnd())
                    throw SyntaxError{};
                const QChar next = m_text.at(m_pos++);
                // The script text "a\"b" reads as a"b. A backslash before any other character, as
                // in \n, rejects the script.
                if (next != u'\\' && next != u'"')
                    throw SyntaxError{};
                out += next;
            } else {
                // A line feed inside the quotes is ordinary text, so a note may span several lines
                // without ending its body line.
                out += c;
            }
        }
    }

    // Reads one to nine ASCII digits. The largest result, 999999999, fits in an int, so the later
    // casts to int lose nothing. A tenth digit, or a digit from another script such as
    // Arabic-Indic, is rejected instead of being left for the next expect().
    qint64 decimal()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && m_text.at(m_pos).isDigit() && m_text.at(m_pos).unicode() < 128 && m_pos - start < 9)
            ++m_pos;
        if (m_pos == start || (!atEnd() && m_text.at(m_pos).isDigit()))
            throw SyntaxError{};
        return QStringView(m_text).sliced(start, m_pos - start).toLongLong();
    }

    // "missing value" gives the empty text.
    QString quotedOrMissing()
    {
        // Only the bare words count as missing. The same words inside quotes are read as an
        // ordinary text.
        if (accept(u"missing value"))
            return QString();
        return quoted();
    }

    // {key:"value", key:"value"} with keys from `allowed`, each at most once.
    QHash<QString, QString> record(const QStringList& allowed)
    {
        expect(u"{");
        QHash<QString, QString> out;
        bool first = true;
        // Reading {label:"home", value:"x"} gives two entries, and {} gives none. A key must
        // follow each comma, so a trailing one leaves the key empty and fails below.
        while (!accept(u"}")) {
            if (!first)
                expect(u", ");
            first = false;
            QString key;
            for (const QString& k : allowed) {
                if (peek(QString(k + QLatin1Char(':'))) && k.size() > key.size())
                    key = k;
            }
            if (key.isEmpty() || out.contains(key))
                throw SyntaxError{};
            // Skips the key and its colon; the opening quote must come straight after, with no
            // blank between.
            m_pos += key.size() + 1;
            out.insert(key, quoted());
        }
        return out;
    }

private:
    // Held by reference, so the text must outlive the parser.
    const QString& m_text;
    qsizetype m_pos = 0;
};

// Consumes the name but leaves the blank after it, since the callers expect that blank as the
// start of " of p" or " at end of ". Requiring the blank also keeps "phone" from matching the
// start of "phones". The result is never null and points into the static table, so it stays valid.
const EntryForm* entryFormNamed(Parser& p, bool plural)
{
    // Longest names first, so "social profile" is not taken for something shorter.
    const EntryForm* best = nullptr;
    for (const EntryForm& f : entryForms()) {
        const QString& name = plural ? f.plural : f.singular;
        if (p.peek(QString(name + QLatin1Char(' ')))
            && (!best || name.size() > (plural ? best->plural : best->singular).size()))
            best = &f;
    }
    if (!best)
        throw SyntaxError{};
    p.expect(plural ? best->plural : best->singular);
    return best;
}

// One body line after its two blanks, without its line feed.
Statement bodyStatement(Parser& p)
{
    if (p.accept(u"delete every ")) {
        const EntryForm* f = entryFormNamed(p, false);
        p.expect(u" of p");
        return DeleteEvery{f->kind};
    }
    if (p.accept(u"make new ")) {
        const EntryForm* f = entryFormNamed(p, false);
        p.expect(u" at end of ");
        // The plural has to belong to the same kind as the singular, so "make new phone at end of
        // emails" is rejected.
        p.expect(f->plural);
        p.expect(u" of p with properties ");
        return MakeNew{f->kind, p.record(f->keys)};
    }
    if (p.accept(u"set bd to current date"))
        return DatePart{DatePart::fresh, 0};
    static const QList<std::pair<QString, DatePart::Part>> parts{
        {QStringLiteral("set day of bd to "), DatePart::day},
        {QStringLiteral("set month of bd to "), DatePart::month},
        {QStringLiteral("set year of bd to "), DatePart::year},
        {QStringLiteral("set time of bd to "), DatePart::time},
    };
    for (const auto& [prefix, part] : parts) {
        if (p.accept(prefix))
            return DatePart{part, p.decimal()};
    }
    if (p.accept(u"set birth date of p to ")) {
        if (p.accept(u"missing value"))
            return SetBirthDate{SetBirthDate::missing};
        if (p.accept(u"bd"))
            return SetBirthDate{SetBirthDate::variable};
        p.expect(u"{month:");
        const int month = int(p.decimal());
        p.expect(u", day:");
        const int day = int(p.decimal());
        p.expect(u"}");
        return SetBirthDate{SetBirthDate::monthAndDay, month, day};
    }
    // This general form has to come after the "bd" and birth date forms: accept() consumes "set ",
    // and when no text property matches, the script is rejected with no way back to the other
    // forms.
    if (p.accept(u"set ")) {
        for (const QString& prop : textProperties()) {
            if (p.accept(QString(prop + QStringLiteral(" of p to "))))
                return SetText{prop, p.quotedOrMissing()};
        }
    }
    throw SyntaxError{};
}

} // namespace

// The form decides which list is filled. An image query holds exactly one identifier, which
// imageQuery() relies on when it takes the first; a note script may hold none.
class ContactsApp::Compiled
{
public:
    enum class Form {
        update,
        remove,
        readNotes,
        imageQuery,
    };
    Form form = Form::update;
    QList<Statement> statements; // update and delete
    QStringList ids;             // read notes, image query
};

namespace {

using Compiled = ContactsApp::Compiled;

// The timeout is part of the fixed wording and is only compared, not applied. Its value also tells
// the forms apart: 10 seconds for reading notes, 30 for changes.
void parseEnvelopeHead(Parser& p, int seconds)
{
    p.expect(QString(QStringLiteral("with timeout of ") + QString::number(seconds) + QStringLiteral(" seconds\n")));
    p.expect(u"tell application \"Contacts\"\n");
}

// No line feed may follow "end timeout"; any text after it makes the script invalid.
void parseEnvelopeTail(Parser& p)
{
    p.expect(u"end tell\nend timeout");
    p.expectEnd();
}

// Recognises the form by its opening words, then requires the remaining text to match exactly,
// blanks and line feeds included. Throws SyntaxError on the first difference.
Compiled parse(const QString& text)
{
    Compiled c;
    Parser p(text);
    if (p.accept(u"tell application \"Contacts\" to return (image of person id ")) {
        c.form = Compiled::Form::imageQuery;
        c.ids << p.quoted();
        p.expect(u") is not missing value");
        p.expectEnd();
        return c;
    }
    // Peeks instead of accepting, because parseEnvelopeHead() reads this same line again.
    if (p.peek(u"with timeout of 10 seconds\n")) {
        c.form = Compiled::Form::readNotes;
        parseEnvelopeHead(p, 10);
        p.expect(u"  set out to {}\n");
        // One block for each person. The error handling written in the script is matched as fixed
        // text here; readNotes() supplies its effect.
        while (p.accept(u"  try\n    set n to note of person id ")) {
            c.ids << p.quoted();
            p.expect(u"\n    if n is missing value then set n to \"\"\n  on error\n    set n to \"\"\n  end try\n"
                     u"  set end of out to n\n");
        }
        p.expect(u"  return out\n");
        parseEnvelopeTail(p);
        return c;
    }
    parseEnvelopeHead(p, 30);
    if (p.accept(u"  delete person id ")) {
        c.form = Compiled::Form::remove;
        c.statements << DeletePerson{p.quoted()};
        p.expect(u"\n  save\n");
        parseEnvelopeTail(p);
        return c;
    }
    c.form = Compiled::Form::update;
    // For person "A" with the line "set note of p to missing value", this gives SelectPerson{A}
    // and then SetText{note, empty}. Zero cards are accepted as well, leaving no statements.
    while (p.accept(u"  set p to person id ")) {
        c.statements << SelectPerson{p.quoted()};
        p.expect(u"\n");
        // The body: lines up to the next card or the closing save. An empty body is one empty line.
        while (!p.peek(u"  set p to person id ") && !p.peek(u"  save\n")) {
            if (p.accept(u"\n"))
                continue;
            // Text that breaks off inside a body ends here with a SyntaxError, so the loop cannot
            // run on past the end.
            p.expect(u"  ");
            c.statements << bodyStatement(p);
            p.expect(u"\n");
        }
    }
    p.expect(u"  save\n");
    parseEnvelopeTail(p);
    return c;
}

// --- running ----------------------------------------------------------------------------------

QString cantGet(const QString& id)
{
    return QStringLiteral("Can't get person id \"%1\".").arg(id);
}

// An absent or empty label means no label. A known display name is turned into its raw form, and
// any other text is kept as written, as a custom label.
std::optional<QString> labelFrom(const QHash<QString, QString>& props)
{
    const QString text = props.value(QStringLiteral("label"));
    if (text.isEmpty())
        return std::nullopt;
    if (const auto raw = labels::fromDisplayName(text))
        return *raw;
    return text;
}

// An "id" in the script replaces the identifier that create() gave the entry. This matters when a
// list is deleted and made again: writeFields() matches entries by identifier, so keeping the old
// one lets the entry be changed in place.
template<typename T>
LabeledValue<T> entryFrom(const QHash<QString, QString>& props, T value)
{
    auto entry = LabeledValue<T>::create(labelFrom(props), std::move(value));
    if (const QString id = props.value(QStringLiteral("id")); !id.isEmpty())
        entry.identifier = id;
    return entry;
}

// An empty value, which is also what "missing value" is read as, is passed to the setter like any
// other text.
void applyText(Contact& c, const SetText& s)
{
    const QString& v = s.value;
    const QString& prop = s.property;
    if (prop == u"title")
        c.setNamePrefix(v);
    else if (prop == u"first name")
        c.setGivenName(v);
    else if (prop == u"middle name")
        c.setMiddleName(v);
    else if (prop == u"last name")
        c.setFamilyName(v);
    else if (prop == u"suffix")
        c.setNameSuffix(v);
    else if (prop == u"nickname")
        c.setNickname(v);
    else if (prop == u"organization")
        c.setOrganizationName(v);
    else if (prop == u"department")
        c.setDepartmentName(v);
    else if (prop == u"job title")
        c.setJobTitle(v);
    else if (prop == u"note")
        c.setNote(v);
}

// Empties the whole list on the held contact. A script can replace a list by following this with
// "make new" statements, which then append to the empty list.
void applyDelete(Contact& c, EntryKind kind)
{
    switch (kind) {
    case EntryKind::phone: c.setPhoneNumbers({}); break;
    case EntryKind::email: c.setEmailAddresses({}); break;
    case EntryKind::url: c.setUrlAddresses({}); break;
    case EntryKind::address: c.setPostalAddresses({}); break;
    case EntryKind::socialProfile: c.setSocialProfiles({}); break;
    case EntryKind::instantMessage: c.setInstantMessageAddresses({}); break;
    }
}

// Appends one entry to the present list and sets the list back, so entries end up in the order of
// their statements.
void applyMake(Contact& c, const MakeNew& m)
{
    const auto& pr = m.properties;
    // An omitted property comes out as an empty text, so a partial address leaves its other parts
    // empty.
    const auto v = [&pr](const char* key) { return pr.value(QLatin1String(key)); };
    switch (m.kind) {
    case EntryKind::phone: c.setPhoneNumbers(c.phoneNumbers() << entryFrom(pr, v("value"))); break;
    case EntryKind::email: c.setEmailAddresses(c.emailAddresses() << entryFrom(pr, v("value"))); break;
    case EntryKind::url: c.setUrlAddresses(c.urlAddresses() << entryFrom(pr, v("value"))); break;
    case EntryKind::address: {
        PostalAddress a;
        a.street = v("street");
        a.city = v("city");
        a.state = v("state");
        a.postalCode = v("zip");
        a.country = v("country");
        a.subLocality = v("sub locality");
        a.subAdministrativeArea = v("sub administrative area");
        a.isoCountryCode = v("country code");
        c.setPostalAddresses(c.postalAddresses() << entryFrom(pr, a));
        break;
    }
    case EntryKind::socialProfile: {
        SocialProfile s;
        s.service = v("service name");
        s.username = v("user name");
        s.urlString = v("url");
        s.userIdentifier = v("user identifier");
        c.setSocialProfiles(c.socialProfiles() << entryFrom(pr, s));
        break;
    }
    case EntryKind::instantMessage: {
        InstantMessageAddress im;
        im.service = v("service name");
        im.username = v("user name");
        c.setInstantMessageAddresses(c.instantMessageAddresses() << entryFrom(pr, im));
        break;
    }
    }
}

// The note, image and change runners all get their store here, so they work with the same setting.
ContactStore peerStore(const QString& root)
{
    ContactStore store(root);
    store.setMayChangeNotedCards(true);
    return store;
}

// Runs an update or delete script: every change is held until "save", then written in one request.
ScriptResult runChanges(const Compiled& script, const QString& root)
{
    ContactStore store = peerStore(root);
    QStringList order;
    // Holds one working copy per person. Selecting A, then B, then A again goes on with the first
    // copy of A, including its earlier changes, instead of fetching it anew.
    std::map<QString, Contact> held; // node-based: `current` stays valid while cards are added
    QSet<QString> deleted;
    Contact* current = nullptr;
    DateComponents bd;
    // Fetches every key because a later statement may touch any field, and applyMake() needs the
    // present list to append to. A missing person is reported in the script's own wording; other
    // store errors keep their message.
    const auto fetch = [&store](const QString& id) {
        try {
            return store.unifiedContact(id, ContactKeys::all());
        } catch (const ContactStoreError& e) {
            if (e.code() == ContactStoreError::recordDoesNotExist)
                throw ScriptError(cantGet(id));
            throw ScriptError(e.message());
        }
    };
    for (const Statement& st : script.statements) {
        if (const auto* sel = std::get_if<SelectPerson>(&st)) {
            if (!held.count(sel->id)) {
                held.emplace(sel->id, fetch(sel->id));
                order << sel->id;
            }
            current = &held[sel->id];
        } else if (const auto* del = std::get_if<DeletePerson>(&st)) {
            // The person is fetched even though it will be deleted: an unknown identifier then
            // fails here, and the request needs the contact itself.
            if (!held.count(del->id)) {
                held.emplace(del->id, fetch(del->id));
                order << del->id;
            }
            deleted.insert(del->id);
        } else if (const auto* part = std::get_if<DatePart>(&st)) {
            switch (part->part) {
            case DatePart::fresh: {
                const QDate today = QDate::currentDate();
                bd = DateComponents{today.year(), today.month(), today.day()};
                break;
            }
            // The parts are stored one by one without any check or carry-over, so a passing state
            // such as 31 February does no harm. Only the date present at "set birth date" has to
            // be real.
            case DatePart::day: bd.day = int(part->value); break;
            case DatePart::month: bd.month = int(part->value); break;
            case DatePart::year: bd.year = int(part->value); break;
            // The time is parsed but dropped, as a birthday keeps just the year, month and day.
            case DatePart::time: break;
            }
        } else {
            // Text, list and birth date statements need a selected person; the date variable does
            // not, which is why it is handled before this check.
            if (!current)
                throw ScriptError(QStringLiteral("The variable p is not defined."));
            if (const auto* set = std::get_if<SetText>(&st)) {
                applyText(*current, *set);
            } else if (const auto* d = std::get_if<DeleteEvery>(&st)) {
                applyDelete(*current, d->kind);
            } else if (const auto* m = std::get_if<MakeNew>(&st)) {
                applyMake(*current, *m);
            } else if (const auto* b = std::get_if<SetBirthDate>(&st)) {
                if (b->source == SetBirthDate::missing) {
                    current->setBirthday(std::nullopt);
                } else {
                    // A copy, so later changes to "bd" do not reach a birthday already set. The
                    // month and day form leaves the year out.
                    const DateComponents date = b->source == SetBirthDate::variable
                                                    ? bd
                                                    : DateComponents{std::nullopt, b->month, b->day};
                    // A day without a year is checked against a leap year, so 29 February stands.
                    const bool real = date.isValid()
                                      && QDate(date.year.value_or(2000), *date.month, *date.day).isValid();
                    // 29 February passes without a year but fails with the year 2023. Throwing
                    // here, like any earlier failure in the loop, drops the changes for all
                    // persons, because nothing has been sent to the store yet.
                    if (!real)
                        throw ScriptError(QStringLiteral("Invalid date and time."));
                    current->setBirthday(date);
                }
            }
        }
    }
    // Adds each person once, in the order first named. A deletion wins over held changes, so the
    // same contact is not both updated and deleted.
    SaveRequest request;
    for (const QString& id : std::as_const(order)) {
        if (deleted.contains(id))
            request.deleteContact(held.at(id));
        else
            request.updateContact(held.at(id));
    }
    try {
        store.execute(request);
    } catch (const ContactStoreError& e) {
        throw ScriptError(e.message());
    }
    return {};
}

// Gives exactly one item per identifier, in the script's order. A failed read adds an empty text
// instead of stopping, so item 3 still belongs to the third person; an empty item therefore cannot
// be told apart from an empty note.
ScriptResult readNotes(const Compiled& script, const QString& root)
{
    ContactStore store = peerStore(root);
    QStringList out;
    for (const QString& id : script.ids) {
        try {
            out << store.unifiedContact(id, ContactKeys{ContactKey::note}).note();
        } catch (const std::exception&) {
            out << QString();
        }
    }
    return ScriptResult::fromList(out);
}

ScriptResult imageQuery(const Compiled& script, const QString& root)
{
    ContactStore store = peerStore(root);
    const QString& id = script.ids.first();
    try {
        const auto image = store.unifiedContact(id, ContactKeys{ContactKey::imageData}).imageData();
        // An image that is present but has no bytes counts as no image.
        return ScriptResult::fromBoolean(image && !image->isEmpty());
    } catch (const ContactStoreError& e) {
        if (e.code() == ContactStoreError::recordDoesNotExist)
            throw ScriptError(cantGet(id));
        throw ScriptError(e.message());
    }
}

// The mutex guards rootPath alone. The other members are atomics, each read and changed without
// the lock.
struct PeerState
{
    QMutex mutex;
    QString rootPath;
    std::atomic<bool> running{true};
    std::atomic<int> permission{0};
    std::atomic<int> launches{0};
    std::atomic<int> queries{0};
};

// Created on first use; the language makes that initialisation happen once even when several
// threads arrive together.
PeerState& state()
{
    static PeerState s;
    return s;
}

} // namespace

// An empty optional means the text is not in the accepted grammar. No store is touched here, so an
// unknown person comes to light only in execute(). The result is const and can be executed
// repeatedly.
std::optional<std::shared_ptr<const ContactsApp::Compiled>> ContactsApp::compile(const QString& text)
{
    try {
        return std::make_shared<const Compiled>(parse(text));
    } catch (const SyntaxError&) {
        return std::nullopt;
    }
}

ScriptResult ContactsApp::execute(const Compiled& script)
{
    return execute(script, rootPath());
}

ScriptResult ContactsApp::execute(const Compiled& script, const QString& root)
{
    // An empty root means the process-wide one, read afresh on each call, so a compiled script
    // follows later changes made by setRootPath().
    const QString store = root.isEmpty() ? rootPath() : root;
    switch (script.form) {
    case Compiled::Form::update:
    case Compiled::Form::remove: return runChanges(script, store);
    case Compiled::Form::readNotes: return readNotes(script, store);
    case Compiled::Form::imageQuery: return imageQuery(script, store);
    }
    return {};
}

// The emptiness test and the copy happen under one lock, so a concurrent setRootPath() cannot slip
// in between. defaultRootPath() is called with the lock held and must not call back into this
// function, as QMutex is not recursive.
QString ContactsApp::rootPath()
{
    QMutexLocker lock(&state().mutex);
    return state().rootPath.isEmpty() ? ContactStore::defaultRootPath() : state().rootPath;
}

// An empty path brings back the store's default root.
void ContactsApp::setRootPath(const QString& path)
{
    QMutexLocker lock(&state().mutex);
    state().rootPath = path;
}

bool ContactsApp::isRunning()
{
    return state().running;
}

// Starts no process: it counts the call and sets the running flag. Calls made while already
// running are counted too.
void ContactsApp::launchHidden()
{
    ++state().launches;
    state().running = true;
}

// Counts every call, so asking for the permission is itself visible in permissionQueryCount(). The
// status is 0 until setAutomationPermissionForTesting() changes it.
int ContactsApp::automationPermission()
{
    ++state().queries;
    return state().permission;
}

// Changes the flag without touching the launch count, so launchCount() reflects calls to
// launchHidden() alone.
void ContactsApp::setRunningForTesting(bool running)
{
    state().running = running;
}

void ContactsApp::setAutomationPermissionForTesting(int status)
{
    state().permission = status;
}

int ContactsApp::launchCount()
{
    return state().launches;
}

int ContactsApp::permissionQueryCount()
{
    return state().queries;
}

} // namespace sol
