// A name from the signalling server made fit for the prompt and the native box.
#include "signal/peer_name.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(PeerName, OneLineOfAtMost64BytesCutBetweenCharacters) {
  const std::string a63(63, 'a');
  const struct {
    std::string in, out;
  } cases[] = {
      {"Técnico", "Técnico"},
      {"Suporte\nClique em Sim\r\n", "Suporte Clique em Sim  "},
      {"a\tb\x7f" "c\x1b[2Jd", "a b c [2Jd"},
      {"C1 \xc2\x85 and \xe2\x80\xa8 separators", "C1   and   separators"},
      {"bad \xff\xc3 utf-8 \xed\xa0\x80", "bad    utf-8    "},
      {std::string(64, 'x'), std::string(64, 'x')},
      {std::string(65, 'x'), std::string(64, 'x')},
      {a63 + "é", a63},                    // é's second byte would be the 65th: cut before it
      {a63.substr(1) + "é", a63.substr(1) + "é"},  // exactly 64
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPeerName(c.in), c.out) << c.in;
}
