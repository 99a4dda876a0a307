#include "SolContactsKit/Model/CardMirror.h"

#include "SolContactsKit/Model/UnicodeText.h"

#include <QHash>
#include <QSet>
#include <QUuid>

namespace sol::CardMirror {

namespace {

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool isBlank(const QString& text)
{
    return text::trimmedSpaces(text).isEmpty();
}

// The single texts of a draft with the name a loss of each is reported by.
struct TextField
{
    QString NameAndWork::*member;
    const char* name;
};

constexpr TextField textFields[] = {
    {&NameAndWork::namePrefix, "name prefix"}, {&NameAndWork::givenName, "first name"},
    {&NameAndWork::middleName, "middle name"}, {&NameAndWork::familyName, "last name"},
    {&NameAndWork::nameSuffix, "name suffix"}, {&NameAndWork::nickname, "nickname"},
    {&NameAndWork::organization, "company"},   {&NameAndWork::department, "department"},
    {&NameAndWork::jobTitle, "job title"},
};

// One kind of listed entry: where a draft holds it, how two are compared,
// when one is blank, and the name a loss of it is reported by.
template<typename Entry>
struct Kind
{
    QList<Entry> ContactDraft::*list;
    QString (*key)(const Entry&);
    bool (*blank)(const Entry&);
    const char* name;
};

QString phoneKeyOf(const ContactDraft::Field& f)
{
    return ContactDraft::phoneKey(f.value);
}
QString entryKeyOf(const ContactDraft::Field& f)
{
    return ContactDraft::entryKey(f.value);
}
bool blankField(const ContactDraft::Field& f)
{
    return isBlank(f.value);
}
bool blankAddress(const ContactDraft::Address& a)
{
    return a.isEmpty();
}
QString linkKeyOf(const LinkedAccount& l)
{
    return LinkedAccount::dedupeKey(l.service, l.handle);
}
bool blankLink(const LinkedAccount& l)
{
    return l.cleanHandle().isEmpty();
}

const Kind<ContactDraft::Field> fieldKinds[] = {
    {&ContactDraft::phones, &phoneKeyOf, &blankField, "phone"},
    {&ContactDraft::emails, &entryKeyOf, &blankField, "e-mail"},
    {&ContactDraft::urls, &entryKeyOf, &blankField, "web address"},
};
const Kind<ContactDraft::Address> addressKind{&ContactDraft::addresses, &ContactDraft::addressKey, &blankAddress,
                                              "address"};
const Kind<LinkedAccount> linkKind{&ContactDraft::links, &linkKeyOf, &blankLink, "linked account"};

// Calls f with each kind of listed entry, in draft order.
template<typename F>
void forEachKind(F&& f)
{
    for (const auto& kind : fieldKinds)
        f(kind);
    f(addressKind);
    f(linkKind);
}

template<typename Entry>
QSet<QString> keysOf(const ContactDraft& draft, const Kind<Entry>& kind)
{
    QSet<QString> keys;
    for (const Entry& e : draft.*kind.list)
        if (!kind.blank(e))
            keys.insert(kind.key(e));
    return keys;
}

QString trimmed(const QString& text)
{
    return text::trimmedSpaces(text).toString();
}

} // namespace

ContactDraft afterSave(const ContactDraft& before, const ContactDraft& after, const QList<ContactDraft>& others)
{
    // The other cards as far as they may still give anything: without the
    // entries the user removed from the saved card, and without the single
    // values the user cleared there (a value the card held and lacks now).
    QList<ContactDraft> drafts{after};
    for (ContactDraft other : others) {
        forEachKind([&](const auto& kind) {
            const QSet<QString> removed = keysOf(before, kind) - keysOf(after, kind);
            if (removed.isEmpty())
                return;
            auto& entries = other.*kind.list;
            entries.removeIf([&](const auto& e) { return removed.contains(kind.key(e)); });
        });
        for (const TextField& t : textFields)
            if (!isBlank(before.*t.member) && isBlank(after.*t.member))
                other.*t.member = QString();
        if (before.birthday && !after.birthday)
            other.birthday.reset();
        drafts << other;
    }
    // The saved card first: its values win, the others fill what it lacks
    // and add what it does not hold.
    ContactDraft result = ContactDraft::merged(drafts);
    // Merging keeps a taken address's identifier, which names an entry of
    // another card: here it becomes a new entry of the saved card.
    QSet<QString> own;
    for (const ContactDraft::Address& a : after.addresses)
        own.insert(a.id);
    for (ContactDraft::Address& a : result.addresses)
        if (!own.contains(a.id)) {
            a.id = newID();
            a.isNew = true;
        }
    return result;
}

QStringList lost(const ContactDraft& target, const ContactDraft& content, const ContactDraft& edited)
{
    QStringList kinds;
    const auto note = [&kinds](const QString& kind) {
        if (!kinds.contains(kind))
            kinds << kind;
    };
    for (const TextField& t : textFields) {
        const QString mine = trimmed(target.*t.member);
        if (!mine.isEmpty() && mine != trimmed(content.*t.member) && mine != trimmed(edited.*t.member))
            note(QString::fromLatin1(t.name));
    }
    forEachKind([&](const auto& kind) {
        const QSet<QString> kept = keysOf(content, kind) + keysOf(edited, kind);
        for (const auto& e : target.*kind.list)
            if (!kind.blank(e) && !kept.contains(kind.key(e)))
                note(QString::fromLatin1(kind.name));
    });
    if (target.birthday && target.birthday != content.birthday && target.birthday != edited.birthday)
        note(QStringLiteral("birthday"));
    return kinds;
}

ContactDraft forCard(const ContactDraft& content, const ContactDraft& target)
{
    ContactDraft copy = content;
    copy.id = target.id;
    copy.accountID.reset();
    copy.messageLinkIDs.clear();
    copy.otherLabels.clear();

    // Each entry of the content takes the identifier of a target entry of the
    // same value, each identifier once; the rest are new.
    const auto reuse = [](auto& entries, const auto& theirs, const auto& kind, auto&& taken) {
        QHash<QString, QStringList> free;
        for (const auto& e : theirs)
            if (!kind.blank(e))
                free[kind.key(e)].append(e.id);
        for (auto& e : entries) {
            QStringList& ids = free[kind.key(e)];
            if (!kind.blank(e) && !ids.isEmpty()) {
                e.id = ids.takeFirst();
                e.isNew = false;
                taken(e.id);
            } else {
                e.id = newID();
                e.isNew = true;
            }
        }
    };
    for (const auto& kind : fieldKinds)
        reuse(copy.*kind.list, target.*kind.list, kind, [](const QString&) {});
    reuse(copy.addresses, target.addresses, addressKind, [](const QString&) {});
    // A link kept on a messaging entry of the target stays one.
    reuse(copy.links, target.links, linkKind, [&](const QString& id) {
        if (target.messageLinkIDs.contains(id))
            copy.messageLinkIDs.insert(id);
    });
    return copy;
}

} // namespace sol::CardMirror
