// GoogleTest main for widget tests: one QApplication on the offscreen
// platform, so the tests need no display. With the privilege to, the program
// first moves into a network namespace of its own (loopback only), so that
// tests which start real capture see only their own traffic.

#include <QApplication>

#include <gtest/gtest.h>

#include "support/NetworkNamespace.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    trawlet::testing::EnterOwnNetworkNamespace();  // best effort: the capture tests check
    int qtArgc = 3;
    char arg0[] = "ui_tests", arg1[] = "-platform", arg2[] = "offscreen";
    char* qtArgv[] = {arg0, arg1, arg2, nullptr};
    QApplication app(qtArgc, qtArgv);
    return RUN_ALL_TESTS();
}
