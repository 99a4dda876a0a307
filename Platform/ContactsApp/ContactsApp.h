#pragma once
// The Contacts scripting peer: the stand-in for the desktop's Contacts app and its scripting. It
// takes the script text the system sends, compiles it, and runs it in-process on the contact
// store, with the store's right to change cards that carry a note.
//
// It understands exactly the script forms the system builds and nothing else; any other text
// does not compile. The forms (every value a double-quoted text in which a backslash and a double
// quote are escaped by one backslash and every other character, line feeds included, stands for
// itself):
//
//   update:     "with timeout of 30 seconds" / "tell application "Contacts"" / for each card
//               "  set p to person id <id>" followed by body lines / "  save" / "end tell" /
//               "end timeout". Body lines set name texts, the note and the birth date, delete every
//               phone, e-mail, URL, address, social profile or instant message of "p", and make
//               new ones "with properties {key:value, ...}".
//   delete:     the same envelope around "  delete person id <id>" and "  save".
//   read notes: "with timeout of 10 seconds" ... one guarded note read per card ... "  return out".
//   image:      the one line
//               tell application "Contacts" to return (image of person id "<id>") is not missing value
//
// Changes are held while a script runs and written at "save" in one save request, so a script
// either changes everything it names or nothing. Card identifiers are resolved through the
// store's index. Labels arrive as display texts and map back through the label table.
//
// Everything here blocks; the caller runs it off the GUI thread, one script at a time.
#include "Platform/Error.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace sol {

// The answer of a script: nothing, a list of texts (read notes) or a Boolean (image query).
class ScriptResult
{
public:
    enum class Kind {
        nothing,
        list,
        boolean,
    };

    ScriptResult() = default;
    static ScriptResult fromList(QStringList items);
    static ScriptResult fromBoolean(bool value);

    Kind kind() const { return m_kind; }
    // The number of items of a list result; 0 for any other result.
    int numberOfItems() const;
    // The text of item `index`, counted from 1; absent outside the list or for a non-list result.
    std::optional<QString> itemText(int index) const;
    // The value of a Boolean result; absent for any other result.
    std::optional<bool> booleanValue() const;

private:
    Kind m_kind = Kind::nothing;
    QStringList m_items;
    bool m_boolean = false;
};

// A script that compiled but failed while running. message() is the peer's error message.
class ScriptError : public Error
{
public:
    using Error::Error;
};

class ContactsApp
{
public:
    class Compiled;

    // The parsed script, or absent when the text is none of the forms above.
    static std::optional<std::shared_ptr<const Compiled>> compile(const QString& text);
    // Runs a compiled script on the store at rootPath(). Throws ScriptError.
    static ScriptResult execute(const Compiled& script);
    // Runs a compiled script on the store at `root` (rootPath() when empty): the peer serves the
    // address book of whoever sends the script. Throws ScriptError.
    static ScriptResult execute(const Compiled& script, const QString& root);

    // The store root the peer works on: the one set, else ContactStore::defaultRootPath() at the
    // time of the call.
    static QString rootPath();
    static void setRootPath(const QString& path);

    // Whether the peer is "running"; yes unless a test said otherwise. launchHidden() starts it.
    static bool isRunning();
    static void launchHidden();
    // The automation permission: 0 allowed (the default), -1743 refused, anything else undecided.
    static int automationPermission();

    // Test hooks.
    static void setRunningForTesting(bool running);
    static void setAutomationPermissionForTesting(int status);
    static int launchCount();
    static int permissionQueryCount();
};

} // namespace sol
