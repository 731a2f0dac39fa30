#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include "app/ProcessTree.h"

namespace pdft {
namespace {

TEST(ProcessTree, EndsAChildAndItsDescendants) {
  QProcess shell;
  // A shell that starts a grandchild and reports its id.
  shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $!; wait")});
  ASSERT_TRUE(shell.waitForStarted(5000));
  ASSERT_TRUE(shell.waitForReadyRead(5000));
  const uint32_t grandchild = QString::fromLatin1(shell.readLine()).trimmed().toUInt();
  const uint32_t child = static_cast<uint32_t>(shell.processId());
  ASSERT_GT(grandchild, 0u);
  EXPECT_TRUE(IsProcessRunning(child));
  EXPECT_TRUE(IsProcessRunning(grandchild));
  KillProcessTree(child);
  EXPECT_TRUE(shell.waitForFinished(5000));
  for (int i = 0; i < 50 && IsProcessRunning(grandchild); ++i) QThread::msleep(20);
  EXPECT_FALSE(IsProcessRunning(grandchild));
  EXPECT_FALSE(IsProcessRunning(child));
}

TEST(ProcessTree, UnknownIdsAreLeftAlone) {
  EXPECT_FALSE(IsProcessRunning(0));
  EXPECT_FALSE(IsProcessRunning(4000000000u));
  KillProcessTree(0);
  KillProcessTree(4000000000u);
}

}  // namespace
}  // namespace pdft
