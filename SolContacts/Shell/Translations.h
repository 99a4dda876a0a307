#pragma once
// The app's translation for the user's language, when one is installed:
// solcontacts_<language>.qm in share/solcontacts/translations beside the
// program, the user's languages tried in their order. None ships, so every
// text shows in English as the code writes it, each count in the form
// English gives it; a translation put there takes every text that goes
// through tr(), each count with the plural forms of its language.
//
// GUI thread. start() looks on a worker, right after the application object
// is made; install() puts what it found in place before the first window
// forms its texts, by when the few names the look-up tries have long been
// tried.
#include <QString>

namespace sol::translations {

// "<program's folder>/../share/solcontacts/translations".
QString folder();
void start();
void install();

} // namespace sol::translations
