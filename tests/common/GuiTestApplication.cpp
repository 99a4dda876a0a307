// The application object of the test areas without widgets.
#include "tests/common/TestMain.h"

namespace sol::test {

std::unique_ptr<QGuiApplication> makeTestApplication(int& argc, char** argv)
{
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace sol::test
