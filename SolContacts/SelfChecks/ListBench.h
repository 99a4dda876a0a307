#pragma once
// The list bench, started by "-SolBench": steps the list through every sort
// order, first over all accounts and then over the account with the most
// people, one step every 1.5 s, naming each step in the stall watchdog's
// activity so that a stall line says which sort and filter caused it. It
// writes to the app log under "stall", gives no verdicts, and leaves the
// list sorted by last name over all accounts.
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QCoroTask>
#include <optional>

namespace sol {

QCoro::Task<void> runBench(PeopleList& list);

namespace listbench {

// "sort <order>, account" or "sort <order>, all".
QString stepName(PeopleList::SortOrder order, bool account);
// The account with the most people in the list's order; of equal counts
// the earlier wins. Absent when the list has no accounts.
std::optional<QString> biggestAccount(PeopleList& list);

} // namespace listbench
} // namespace sol
