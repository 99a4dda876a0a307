#pragma once
// Internal to the write side of SystemAddressBook: the "store" logger and the
// steps every route through the Contacts scripting peer takes.
#include "SolContactsKit/SolLog.h"

#include "Platform/ContactStore/ContactStore.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <exception>

namespace sol::writes {

const SolLog& log();
using sol::describe;
// The scripting switch (AddressBookError hasNote when off), the peer made
// ready, then the script on the script queue, run on the address book at `root`.
QCoro::Task<void> runScript(QString script, QString root);
// One script running `body` on each of the cards, saved once; logs
// "wrote <n> cards through the Contacts scripting peer (contact has a note)".
QCoro::Task<void> writeBodyToCards(QStringList ids, QString body, QString root);
// Saves the request (one retry on the store's passing error); true when the
// store refused it because a card has a note, so the caller takes the
// scripting route. Any other failure is thrown.
bool refusedForNote(ContactStore& store, SaveRequest& request);
// Writes the changed contact (one retry on the store's passing error); true
// when the store refused it because the card has a note, so the caller takes
// the scripting route. Any other failure is thrown.
bool updateRefusedForNote(ContactStore& store, const Contact& contact);
// The note script over the cards and its log line (the notes operation's
// steps after the empty-list test).
QCoro::Task<void> setNoteOn(QString note, QStringList ids, QString root);

} // namespace sol::writes
