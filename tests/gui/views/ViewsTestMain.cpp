// One application object for all view tests (the window system allows one at a time).

#include "gui/shell/toolkit/Forms.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // Headless unless a display is asked for explicitly.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int appArgc = 1;
    static char name[] = "test_views";
    static char* appArgv[] = {name, nullptr};
    int result = 0;
    {
        tk::TApplication application(appArgc, appArgv);
        application.Initialize();
        result = RUN_ALL_TESTS();
    }
    return result;
}
