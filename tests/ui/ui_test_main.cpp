// main() of the window tests: one QApplication on the offscreen platform
// (unless another platform is asked for) with user folders of its own, then
// every test.
#include <gtest/gtest.h>

#include <QApplication>

#include "isolated_user_folders.h"

int main(int argc, char** argv) {
    const QTemporaryDir userFolders;
    if (!orvek::test::isolateUserFolders(userFolders)) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
