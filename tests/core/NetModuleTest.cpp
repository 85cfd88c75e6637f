// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/NetModule.h"
#include "BuildConfig.h"

#include <gtest/gtest.h>

// The program in bin/ and the helper in libexec/kalvento/ of one installation look for the same
// module, after the one beside themselves; any other directory has only the one beside it.
TEST(NetModule, BothProgramsOfAnInstallationFindOneModule)
{
    const QString file = QStringLiteral(KALVENTO_NET_MODULE_FILE);
    const QString installed = QStringLiteral("/opt/k/" KALVENTO_INSTALL_LIBDIR "/kalvento/") + file;
    const QString program = QStringLiteral("/opt/k/" KALVENTO_INSTALL_BINDIR);
    const QString helper = QStringLiteral("/opt/k/" KALVENTO_INSTALL_LIBEXECDIR "/kalvento");
    EXPECT_EQ(NetModuleFiles(program), QStringList({program + u'/' + file, installed}));
    EXPECT_EQ(NetModuleFiles(helper + u'/'), QStringList({helper + u'/' + file, installed}));
    EXPECT_EQ(NetModuleFiles(QStringLiteral("/home/u/Kalvento")),
              QStringList({QStringLiteral("/home/u/Kalvento/") + file}));
}
