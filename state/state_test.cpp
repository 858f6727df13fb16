#include "state/state.h"

#include <gtest/gtest.h>

namespace state {
namespace {

// The globals as a test leaves them, then the snapshot taken before put back.
TEST(SnapshotTest, RestorePutsBackEveryChangedGlobal) {
  const Snapshot before = Snapshot::take();
  SEX = 200;
  KBKEY = 81;
  UPDATED = !before.UPDATED;
  STATLINE = "changed";
  TMPPATH = "OTHER.TXT";
  VIDEOSEG = before.VIDEOSEG == MONOSEG ? COLORSEG : MONOSEG;
  PROGRAMPATH = "/elsewhere/lisero";
  PROGRAMDIR.fd = before.PROGRAMDIR.fd + 100;

  before.restore();

  EXPECT_EQ(SEX, before.SEX);
  EXPECT_EQ(KBKEY, before.KBKEY);
  EXPECT_EQ(UPDATED, before.UPDATED);
  EXPECT_EQ(STATLINE.view(), before.STATLINE.view());
  EXPECT_EQ(TMPPATH.view(), before.TMPPATH.view());
  EXPECT_EQ(VIDEOSEG, before.VIDEOSEG);
  EXPECT_EQ(PROGRAMPATH, before.PROGRAMPATH);
  EXPECT_EQ(PROGRAMDIR.fd, before.PROGRAMDIR.fd);
}

// initial() is the state a run starts with: the pager's first page in colour,
// nothing loaded, no program file known.
TEST(SnapshotTest, InitialIsTheStartOfARun) {
  const Snapshot start = Snapshot::initial();
  EXPECT_EQ(start.SEX, 1);
  EXPECT_EQ(start.KEX, 0);
  EXPECT_EQ(start.KBKEY, 0);
  EXPECT_FALSE(start.UPDATED);
  EXPECT_EQ(start.STATLINE.size(), 0u);
  EXPECT_EQ(start.VIDEOSEG, COLORSEG);
  EXPECT_TRUE(start.PROGRAMPATH.empty());
  EXPECT_EQ(start.PROGRAMDIR.fd, -1);
  EXPECT_EQ(start.PROGRAMDIR.started, -1);
}

}  // namespace
}  // namespace state
