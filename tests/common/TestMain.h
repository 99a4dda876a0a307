#pragma once
// The one main of every test program: it gives the tests a home of their own
// (logs, caches, data, settings, address book and cloud folder in a temporary
// folder), then asks the area for the application object its tests run in.
#include <QGuiApplication>
#include <memory>

namespace sol::test {

// Made once the environment is isolated; lives until the last test ends.
// A plain GUI application unless the area brings its own (the app's widgets
// need a QApplication).
std::unique_ptr<QGuiApplication> makeTestApplication(int& argc, char** argv);

} // namespace sol::test
