// The input queue: keys in the order they were typed, a paste far longer
// than the queue taken without loss while the program takes keys, a flood
// that the program does not take dropped whole keys at a time, Ctrl-C ahead
// of whatever waits, and the Esc delay counted from the time the bytes were
// read.
#include "keys/input_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace console {
namespace {

using Keys = std::vector<Key>;

void add(InputQueue& q, std::string_view bytes, std::int64_t now = 0) {
  q.add_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), now);
}

Keys take_all(InputQueue& q) {
  Keys keys;
  while (q.key_waiting()) keys.push_back(q.take_key());
  return keys;
}

Keys text(std::string_view s) {
  Keys keys;
  for (char c : s) keys.push_back(plain(static_cast<std::uint8_t>(c)));
  return keys;
}

TEST(InputQueue, KeysComeOutInTheOrderTheyWereRead) {
  InputQueue q;
  add(q, "ab\x1b[Bc");
  add(q, "\x1b[6~d");
  EXPECT_EQ(take_all(q), (Keys{plain('a'), plain('b'), scan(scancode::DOWN), plain('c'),
                               scan(scancode::PGDN), plain('d')}));
}

TEST(InputQueue, APasteLongerThanTheQueueIsTakenWholeOnceTheProgramTakesKeys) {
  InputQueue q;
  std::string sent;
  std::size_t reads = 0;
  // Bytes go in while there is room; the rest would wait in the kernel.
  while (q.can_take_bytes()) {
    std::string chunk;
    for (std::size_t i = 0; i < InputQueue::kChunkBytes; ++i) {
      chunk.push_back(static_cast<char>('A' + (sent.size() + i) % 26));
    }
    add(q, chunk);
    sent += chunk;
    ++reads;
  }
  EXPECT_GE(reads, InputQueue::kChunks);
  EXPECT_EQ(q.keys(), InputQueue::kKeyCapacity - KeyDecoder::kMaxOut + 1);
  std::string got;
  while (q.key_waiting()) {
    got.push_back(static_cast<char>(q.take_key().code));
    if (q.can_take_bytes() && sent.size() < 400'000) {
      add(q, "Z");
      sent += "Z";
    }
  }
  EXPECT_EQ(got, sent);
}

TEST(InputQueue, CtrlCDropsEverythingThatWaitsBeforeIt) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    Keys want;
  };
  const Case cases[] = {
      {"in the same read", {"aaaa\x03", "b"}, {plain(3), plain('b')}},
      {"in a later read", {"aaaa", "\x1b[B", "x\x03y"}, {plain(3), plain('y')}},
      {"ending a sequence that waits", {"a\x1b[", "\x03"}, {plain(3)}},
      {"the last of two",
       {"a\x03"
        "b\x03"},
       {plain(3)}},
      // NUL is Ctrl-@, the extended key 3, and drops nothing.
      {"not NUL", {"a", std::string(1, '\0')}, {plain('a'), scan(3)}},
  };
  for (const Case& c : cases) {
    InputQueue q;
    for (const std::string& r : c.reads) add(q, r);
    EXPECT_EQ(take_all(q), c.want) << c.name;
  }
}

TEST(InputQueue, CtrlCIsSeenBehindThousandsOfWaitingKeys) {
  InputQueue q;
  // The keys fill up, and the terminal is read on into the byte store.
  for (std::size_t i = 0; i < InputQueue::kChunks / 2; ++i) {
    add(q, std::string(InputQueue::kChunkBytes, 'a'));
  }
  ASSERT_GT(q.keys(), 4000u);
  ASSERT_TRUE(q.can_take_bytes());
  add(q,
      "aa\x03"
      "b");
  EXPECT_EQ(take_all(q), (Keys{plain(3), plain('b')}));
}

TEST(InputQueue, AFloodBeyondBothStoresDropsWholeKeys) {
  // Mouse reports, whose coordinates ";" and "@" are the codes of F1 and F6,
  // in reads that cut them anywhere, far more than both stores hold, while
  // the program takes no key. The decoder sees every byte, so the keys kept
  // are whole reports, never the tail of one.
  InputQueue q;
  std::string flood;
  while (flood.size() < 3 * InputQueue::kChunks * InputQueue::kChunkBytes) flood += "\x1b[M ;@";
  const std::size_t read_size = InputQueue::kChunkBytes - 3;
  for (std::size_t at = 0; at < flood.size(); at += read_size) {
    add(q, std::string_view(flood).substr(at, read_size));
  }
  EXPECT_GT(q.dropped_reads(), InputQueue::kChunks) << "the flood filled both stores";
  EXPECT_FALSE(q.can_take_bytes());
  // A Ctrl-C behind it all is the next key.
  add(q, "\x1b[M ;\x03");
  EXPECT_EQ(q.take_key(), plain(3));
  EXPECT_FALSE(q.key_waiting());
  // Without the Ctrl-C, every key kept is one unknown report.
  InputQueue r;
  for (std::size_t at = 0; at < flood.size(); at += read_size) {
    add(r, std::string_view(flood).substr(at, read_size));
  }
  std::size_t taken = 0;
  while (r.key_waiting()) {
    ASSERT_EQ(r.take_key(), plain(UNKNOWN)) << "key " << taken;
    ++taken;
  }
  EXPECT_GT(taken, InputQueue::kKeyCapacity);
}

TEST(InputQueue, EscDelayCountsFromTheRead) {
  InputQueue q(25);
  add(q, "\x1b", 1000);
  EXPECT_EQ(q.deadline(), 1025);
  q.expire(1024);
  EXPECT_FALSE(q.key_waiting());
  q.expire(1025);
  EXPECT_EQ(take_all(q), Keys{plain(27)});
  EXPECT_EQ(q.deadline(), std::nullopt);
  // Within the delay the bytes still make one sequence.
  add(q, "\x1b", 2000);
  add(q, "[A", 2020);
  EXPECT_EQ(take_all(q), Keys{scan(scancode::UP)});
}

TEST(InputQueue, NoDeadlineWhileTheKeysOfWhatWaitsFindNoRoom) {
  // The key store is as full as a read may leave it, and an Esc waits in the
  // decoder: a deadline now would wake the wait at once, again and again,
  // for as long as the keys wait.
  InputQueue q(25);
  add(q, std::string(InputQueue::kKeyCapacity - KeyDecoder::kMaxOut, 'a') + "\xc3\x1b", 1000);
  ASSERT_EQ(q.keys(), InputQueue::kKeyCapacity - KeyDecoder::kMaxOut + 1);
  EXPECT_EQ(q.deadline(), std::nullopt);
  // Once a key is taken the Esc is completed as usual.
  q.take_key();
  EXPECT_EQ(q.deadline(), 1025);
  q.expire(1025);
  EXPECT_EQ(q.keys(), InputQueue::kKeyCapacity - KeyDecoder::kMaxOut + 1);
}

TEST(InputQueue, ClearDropsKeysAndBytes) {
  InputQueue q;
  add(q, "abc");
  q.clear();
  EXPECT_FALSE(q.key_waiting());
  add(q, "d");
  EXPECT_EQ(take_all(q), text("d"));
}

TEST(InputQueue, AWholeKeyFollowsWhatWasReadBeforeItAndCtrlCStillGoesFirst) {
  InputQueue q;
  add(q, "a\x1b", 0);
  q.add_key(scan(scancode::F9));
  q.add_key(plain('b'));
  EXPECT_EQ(take_all(q), (Keys{plain('a'), plain(27), scan(scancode::F9), plain('b')}));
  q.add_key(plain('c'));
  q.add_key(plain(InputQueue::kCtrlC));
  EXPECT_TRUE(q.ctrl_c_next());
  EXPECT_EQ(take_all(q), (Keys{plain(InputQueue::kCtrlC)}));
}

}  // namespace
}  // namespace console
